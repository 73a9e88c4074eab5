/*
 * Parses the settings text into a SimKeyboardConfig. Entries are split on ';', trimmed and cut at
 * the first '='; each key is checked against kKeys and for repeats, then handed to Apply, which
 * routes it to a small parser for that key. All of this works on a fresh default config, which is
 * copied into the caller's only once every entry has passed, so a failed parse leaves the caller's
 * config as it was. Error sentences quote the offending entry, key or value and, for a bad value,
 * the form Apply expected.
 */
#include "Platform/Midi/Virtual/SimKeyboardConfig.h"

#include <charconv>
#include <optional>
#include <set>

namespace Platform::Midi {

namespace {

// Upper limit for ack-delay-ms: 600000 ms is ten minutes.
constexpr unsigned kMaxDelayMs = 600000;
constexpr unsigned kMaxFaultBlocks = 1000000;

// Strips only spaces and tabs from both ends, so "  mode = update " gives "mode = update"; text
// that is all blanks gives an empty view.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The nine-digit cap keeps any accepted text below 1000000000, which fits in unsigned, so the
// result of from_chars needs no overflow check. Signs, blanks and the empty string are refused,
// and leading zeros are accepted, so "007" gives 7.
std::optional<unsigned> ParseCount(std::string_view text, unsigned limit)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > limit)
        return std::nullopt;
    return value;
}

// Needs exactly five characters, digits at 0, 2 and 4 and dots at 1 and 3: "1.0.8" gives {1, 0,
// 8}, while "1.10.0" and "v1.0.8" are refused.
std::optional<SimVersion> ParseVersion(std::string_view text)
{
    if (text.size() != 5 || text[1] != '.' || text[3] != '.')
        return std::nullopt;
    for (const std::size_t i : {0, 2, 4})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    return SimVersion{text[0] - '0', text[2] - '0', text[4] - '0'};
}

std::optional<SimMode> ParseMode(std::string_view text)
{
    if (text == "normal")
        return SimMode::Normal;
    if (text == "update")
        return SimMode::Update;
    if (text == "absent")
        return SimMode::Absent;
    return std::nullopt;
}

// The two forms without a count also reset faultBlocks to 0. Every other form is "kind:K":
// "abort-after:3" gives AbortAfter with 3. The count is parsed before the kind is looked at, and
// config is written only after both have passed.
bool ParseFault(std::string_view text, SimKeyboardConfig& config)
{
    if (text == "none" || text == "no-start-ack") {
        config.fault = text == "none" ? SimFault::None : SimFault::NoStartAck;
        config.faultBlocks = 0;
        return true;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view kind = text.substr(0, colon);
    const auto blocks = ParseCount(text.substr(colon + 1), kMaxFaultBlocks);
    if (!blocks)
        return false;
    if (kind == "stop-after")
        config.fault = SimFault::StopAfter;
    else if (kind == "abort-after")
        config.fault = SimFault::AbortAfter;
    else if (kind == "abort-instead")
        config.fault = SimFault::AbortInstead;
    else if (kind == "vanish-after")
        config.fault = SimFault::VanishAfter;
    else
        return false;
    config.faultBlocks = *blocks;
    return true;
}

// Sets one key; false with the expected form in `expected` when the value does not fit.
bool Apply(std::string_view key, std::string_view value, SimKeyboardConfig& config, std::string& expected)
{
    // Both keys share one parser; the ternary picks which field receives the mode.
    if (key == "mode" || key == "after-update") {
        expected = "normal, update or absent";
        const auto mode = ParseMode(value);
        if (mode)
            (key == "mode" ? config.mode : config.afterUpdate) = *mode;
        return mode.has_value();
    }
    if (key == "version" || key == "new-version") {
        expected = "X.Y.Z with a single digit in each place, such as 1.0.8";
        const auto version = ParseVersion(value);
        if (version)
            (key == "version" ? config.version : config.newVersion) = *version;
        return version.has_value();
    }
    if (key == "ports") {
        expected = "plain or numbered";
        if (value != "plain" && value != "numbered")
            return false;
        config.ports = value == "plain" ? SimPorts::Plain : SimPorts::Numbered;
        return true;
    }
    if (key == "identity") {
        expected = "reply, silent or long";
        if (value == "reply")
            config.identity = SimIdentity::Reply;
        else if (value == "silent")
            config.identity = SimIdentity::Silent;
        else if (value == "long")
            config.identity = SimIdentity::Long;
        else
            return false;
        return true;
    }
    if (key == "ack-delay-ms") {
        expected = "a whole number of milliseconds from 0 to 600000";
        const auto delay = ParseCount(value, kMaxDelayMs);
        if (delay)
            config.ackDelayMs = *delay;
        return delay.has_value();
    }
    if (key == "answers") {
        expected = "send or hold";
        if (value != "send" && value != "hold")
            return false;
        config.holdAnswers = value == "hold";
        return true;
    }
    if (key == "access") {
        expected = "open, busy or denied";
        if (value == "open")
            config.access = SimAccess::Open;
        else if (value == "busy")
            config.access = SimAccess::Busy;
        else if (value == "denied")
            config.access = SimAccess::Denied;
        else
            return false;
        return true;
    }
    if (key == "fault") {
        expected = "none, no-start-ack, stop-after:K, abort-after:K, abort-instead:K or vanish-after:K "
                   "with K a whole number of blocks";
        return ParseFault(value, config);
    }
    // Only record, log and control reach this point, because ParseSimKeyboardConfig passes on keys
    // from kKeys alone; any key not matched above is written to controlPath.
    expected = "a file path";
    if (value.empty())
        return false;
    std::string& path = key == "record" ? config.recordPath : key == "log" ? config.logPath : config.controlPath;
    path = value;
    return true;
}

// Must name every key that Apply handles, because a key missing here is refused as unknown before
// Apply sees it. The views point at string literals, so they stay valid for the whole program.
const std::set<std::string_view> kKeys = {"mode", "version", "ports", "identity", "ack-delay-ms", "answers",
                                          "fault", "after-update", "new-version", "record", "log", "control",
                                          "access"};

} // namespace

bool ParseSimKeyboardConfig(std::string_view text, SimKeyboardConfig& config, std::string& error)
{
    SimKeyboardConfig parsed;
    // Holds views into the caller's text, which stay valid for this call.
    std::set<std::string_view> seen;
    while (!text.empty()) {
        const auto end = text.find(';');
        const std::string_view entry = Trim(text.substr(0, end));
        // When no ';' is left, the entry is the rest of the text and the loop ends after it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Skips empty entries such as the gap in "a=1;;b=2" or the one after a trailing ';'.
        if (entry.empty())
            continue;
        // Splits at the first '=', so a value may itself hold '=', as a path such as "log=a=b"
        // does.
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            error = "entry \"" + std::string(entry) + "\" is not of the form key=value";
            return false;
        }
        const std::string_view key = Trim(entry.substr(0, equals));
        const std::string_view value = Trim(entry.substr(equals + 1));
        if (!kKeys.contains(key)) {
            error = "unknown key \"" + std::string(key) + "\"";
            return false;
        }
        // A repeated key is refused even when both values are the same.
        if (!seen.insert(key).second) {
            error = "key \"" + std::string(key) + "\" is given twice";
            return false;
        }
        std::string expected;
        if (!Apply(key, value, parsed, expected)) {
            error = "bad value \"" + std::string(value) + "\" for " + std::string(key) + " (expected " + expected + ")";
            return false;
        }
    }
    // Reached only when every entry passed.
    config = parsed;
    return true;
}

}
