/*
 * Builds the keyboard's replies and takes apart what it receives. SplitSysEx cuts a received
 * buffer into SysEx messages. An Identity Request is recognised by its fixed six bytes, and
 * ParseUpdateFrame checks an update frame's header, 7-bit bytes and length. DecodeDataBlock
 * rebuilds a data block's bytes and verifies its sum. Each reply is assembled into a fresh vector.
 */
#include "Platform/Midi/Virtual/SimKeyboardProtocol.h"

#include <algorithm>

#include "Platform/Midi/MidiBytes.h"

namespace Platform::Midi::SimProtocol {

namespace {

// Non-commercial id: the keyboard's maker has only a three-byte id, used in the long form.
constexpr std::uint8_t kShortManufacturer = 0x7D;
constexpr std::array<std::uint8_t, 4> kFamilyAndMember = {0x01, 0x00, 0x01, 0x00};
constexpr std::size_t kFrameOverhead = 13; // F0, header, command, two length bytes, F7

// SysEx data bytes must have the top bit clear.
bool Is7Bit(std::uint8_t byte)
{
    return byte < 0x80;
}

} // namespace

bool IsIdentityRequest(std::span<const std::uint8_t> message)
{
    // message[2], the device id, is not checked, so a request addressed to any device matches.
    return message.size() == 6 && message[0] == kSysExStart && message[1] == 0x7E && message[3] == 0x06 &&
           message[4] == 0x01 && message[5] == kSysExEnd;
}

Bytes IdentityReply(const SimVersion& version, bool longForm)
{
    Bytes reply;
    // The long form needs 5 + 3 + 4 + 1 + 3 + 1 = 17 bytes; the short form needs 15.
    reply.reserve(17);
    reply.insert(reply.end(), {kSysExStart, 0x7E, 0x7F, 0x06, 0x02});
    if (longForm)
        reply.insert(reply.end(), kUpdateHeader.begin(), kUpdateHeader.begin() + 3);
    else
        reply.push_back(kShortManufacturer);
    reply.insert(reply.end(), kFamilyAndMember.begin(), kFamilyAndMember.end());
    reply.push_back(0x00);
    for (const int digit : {version.major, version.minor, version.build})
        reply.push_back(static_cast<std::uint8_t>('0' + digit));
    reply.push_back(kSysExEnd);
    return reply;
}

Bytes UpdateReply(Command command)
{
    Bytes reply;
    reply.reserve(13);
    reply.push_back(kSysExStart);
    reply.insert(reply.end(), kUpdateHeader.begin(), kUpdateHeader.end());
    // The zero length bytes make 1 + 8 + 1 + 2 + 1 = 13 bytes.
    reply.insert(reply.end(), {command, 0x00, 0x00, kSysExEnd});
    return reply;
}

// Bytes outside any F0 are skipped, and an F0 found before its F7 stays inside the current
// message. For example, 90 3C F0 01 F7 F0 02 gives F0 01 F7 and F0 02.
std::vector<std::span<const std::uint8_t>> SplitSysEx(std::span<const std::uint8_t> buffer)
{
    std::vector<std::span<const std::uint8_t>> messages;
    auto start = std::find(buffer.begin(), buffer.end(), kSysExStart);
    while (start != buffer.end()) {
        auto end = std::find(start + 1, buffer.end(), kSysExEnd);
        if (end != buffer.end())
            ++end;
        messages.emplace_back(start, end);
        // When the last message ran to the end, this find returns the end and the loop stops.
        start = std::find(end, buffer.end(), kSysExStart);
    }
    return messages;
}

std::optional<UpdateFrame> ParseUpdateFrame(std::span<const std::uint8_t> message, bool& malformed)
{
    malformed = false;
    if (message.size() < 1 + kUpdateHeader.size() || message[0] != kSysExStart ||
        !std::equal(kUpdateHeader.begin(), kUpdateHeader.end(), message.begin() + 1))
        return std::nullopt;
    // From here on the header matched, so every failure below is flagged as malformed.
    malformed = true;
    if (message.size() < kFrameOverhead || message.back() != kSysExEnd)
        return std::nullopt;
    // Layout: F0 at 0, the header at 1 to 8, the command at 9, the length at 10 (low) and 11
    // (high), the payload from 12, and F7 last.
    const std::uint8_t low = message[10];
    const std::uint8_t high = message[11];
    if (!Is7Bit(message[9]) || !Is7Bit(low) || !Is7Bit(high))
        return std::nullopt;
    // 14-bit length: low 0x10 and high 0x01 give 16 + 128 = 144, so the whole message must be 157
    // bytes.
    const std::size_t length = low | (std::size_t{high} << 7);
    if (message.size() != kFrameOverhead + length)
        return std::nullopt;
    malformed = false;
    // The payload span points into `message` and lives only as long as that buffer.
    return UpdateFrame{message[9], message.subspan(12, length)};
}

std::optional<Bytes> DecodeDataBlock(std::span<const std::uint8_t> payload)
{
    // The payload is `count` pairs followed by four sum groups, so it must be even and at least 6
    // bytes long, which means at least one data byte.
    if (payload.size() < 6 || payload.size() % 2 != 0)
        return std::nullopt;
    // A 10-byte payload holds (10 - 4) / 2 = 3 data bytes; 512 bytes, the most allowed, take 1028.
    const std::size_t count = (payload.size() - 4) / 2;
    if (count > kMaxBlockBytes)
        return std::nullopt;
    Bytes block;
    block.reserve(count);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t low = payload[2 * i];
        const std::uint8_t high = payload[2 * i + 1];
        // Each pair carries seven low bits and one high bit, so the high byte may only be 0 or 1.
        if (!Is7Bit(low) || high > 1)
            return std::nullopt;
        const auto byte = static_cast<std::uint8_t>(low | (high << 7));
        block.push_back(byte);
        sum += byte;
    }
    std::uint32_t sent = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t group = payload[2 * count + i];
        if (!Is7Bit(group))
            return std::nullopt;
        // The four groups, lowest first, make 28 bits, which are compared with the byte sum taken
        // modulo 2^28.
        sent |= std::uint32_t{group} << (7 * i);
    }
    if (sent != (sum & 0x0FFFFFFF))
        return std::nullopt;
    return block;
}

}
