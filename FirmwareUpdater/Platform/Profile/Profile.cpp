#include "Platform/Profile/Profile.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <memory>

#include "Platform/Folders/Folders.h"

namespace Platform::Profile {
namespace {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

struct GFree {
    void operator()(void* p) const { g_free(p); }
};

std::string GetProfileFolder()
{
    const std::string state = Folders::GetStateFolder();
    return state.empty() ? std::string() : state + "/Quendra/Tolvar";
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The profile as it stands; an unreadable or broken file counts as empty, so one bad write by
// another program costs the saved state, not the program's start.
KeyFilePtr Load(const std::string& path)
{
    KeyFilePtr file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        file.reset(g_key_file_new());
    }
    return file;
}

}

std::string GetProfilePath()
{
    const std::string folder = GetProfileFolder();
    return folder.empty() ? std::string() : folder + "/Profile.ini";
}

std::string ToHex(std::span<const std::uint8_t> bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> FromHex(const std::string& digits)
{
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        const int high = HexValue(digits[at]);
        const int low = HexValue(digits[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(std::uint8_t(high << 4 | low));
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ReadBinary(const std::string& section, const std::string& key)
{
    const std::string path = GetProfilePath();
    if (path.empty())
        return std::nullopt;
    KeyFilePtr file = Load(path);
    std::unique_ptr<char, GFree> value(g_key_file_get_string(file.get(), section.c_str(), key.c_str(), nullptr));
    if (!value)
        return std::nullopt;
    return FromHex(value.get());
}

bool WriteBinary(const std::string& section, const std::string& key, std::span<const std::uint8_t> bytes)
{
    const std::string folder = GetProfileFolder();
    if (folder.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return false;
    const std::string path = GetProfilePath();
    KeyFilePtr file = Load(path);
    g_key_file_set_string(file.get(), section.c_str(), key.c_str(), ToHex(bytes).c_str());
    gsize length = 0;
    std::unique_ptr<char, GFree> data(g_key_file_to_data(file.get(), &length, nullptr));
    if (!data)
        return false;
    // CONSISTENT: written to a temporary file, flushed, then renamed over the old one.
    return g_file_set_contents_full(path.c_str(), data.get(), gssize(length), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                                    nullptr);
}

}
