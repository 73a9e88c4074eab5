#include "Platform/Profile/Profile.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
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

// Once per process: the start reads the profile and the exit writes it, and both find the same.
void SayRefused(const std::string& path, const std::string& why)
{
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    std::cerr << "tolvar-updater: the profile " << path << " " << why
              << "; the saved window placement is not used and the file is left as it is" << std::endl;
}

struct Loaded {
    KeyFilePtr file;
    bool refused = false;
};

// The profile as it stands. Opened without blocking, so a FIFO in its place never holds up the
// start; only a regular file within the limit is read. An unreadable or broken file counts as
// empty, so one bad write by another program costs the saved state, not the program's start.
Loaded Load(const std::string& path)
{
    Loaded loaded{KeyFilePtr(g_key_file_new())};
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return loaded;
    std::string text;
    struct stat info{};
    const std::string tooLarge = "is larger than " + std::to_string(kProfileSizeLimit / 1024) + " KiB";
    const char* refusal = nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        refusal = "is not a regular file";
    else if (std::uint64_t(info.st_size) > kProfileSizeLimit)
        refusal = tooLarge.c_str();
    else {
        // One byte past the limit tells a file that grew since it was looked at.
        text.resize(kProfileSizeLimit + 1);
        std::size_t length = 0;
        while (length < text.size()) {
            const ssize_t got = read(fd, text.data() + length, text.size() - length);
            if (got > 0)
                length += std::size_t(got);
            else if (got == 0 || errno != EINTR)
                break;
        }
        text.resize(length);
        if (length > kProfileSizeLimit)
            refusal = tooLarge.c_str();
    }
    close(fd);
    if (refusal) {
        SayRefused(path, refusal);
        loaded.refused = true;
        return loaded;
    }
    if (!g_key_file_load_from_data(loaded.file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        loaded.file.reset(g_key_file_new());
    return loaded;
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
    const Loaded loaded = Load(path);
    std::unique_ptr<char, GFree> value(g_key_file_get_string(loaded.file.get(), section.c_str(), key.c_str(), nullptr));
    if (!value)
        return std::nullopt;
    return FromHex(value.get());
}

SaveResult WriteBinary(const std::string& section, const std::string& key, std::span<const std::uint8_t> bytes)
{
    const std::string folder = GetProfileFolder();
    if (folder.empty() || g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return SaveResult::Failed;
    const std::string path = GetProfilePath();
    const Loaded loaded = Load(path);
    // Whoever put it there may want it: the rename would replace it.
    if (loaded.refused)
        return SaveResult::Refused;
    g_key_file_set_string(loaded.file.get(), section.c_str(), key.c_str(), ToHex(bytes).c_str());
    gsize length = 0;
    std::unique_ptr<char, GFree> data(g_key_file_to_data(loaded.file.get(), &length, nullptr));
    if (!data)
        return SaveResult::Failed;
    // CONSISTENT: written to a temporary file, flushed, then renamed over the old one.
    return g_file_set_contents_full(path.c_str(), data.get(), gssize(length), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                                    nullptr)
               ? SaveResult::Saved
               : SaveResult::Failed;
}

}
