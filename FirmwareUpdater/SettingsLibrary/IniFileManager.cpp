#include "SettingsLibrary/IniFileManager.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define QN_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int kOk = 0;
constexpr int kAbsent = 1;
constexpr int kFailed = -1;
constexpr int kTooSmall = -2;
constexpr int kBadHandle = -3;

constexpr const char* kDefaultGroup = "Settings";
constexpr const char* kFileGroup = "File";
constexpr const char* kArrayPrefix = "Array:";
constexpr const char* kCountKey = "Count";
// Settings files hold a few keys; a file past this size is not one of ours, and reading it
// whole would cost the program seconds and gigabytes at every start.
constexpr goffset kMaxFileBytes = 4 * 1024 * 1024;
// As many links as the kernel follows in one lookup; a chain longer than this is a loop.
constexpr int kMaxLinkHops = 40;

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct OpenFile {
    std::string path;
    KeyFilePtr keys;
};

std::mutex gLock;
std::map<int, OpenFile> gFiles;
int gNextHandle = 1;

OpenFile* Find(int handle)
{
    const auto it = gFiles.find(handle);
    return it == gFiles.end() ? nullptr : &it->second;
}

// Every export works on one open file under the library's lock; an unknown handle is refused.
template <class Work>
int WithFile(int handle, Work&& work)
{
    std::lock_guard lock(gLock);
    OpenFile* file = Find(handle);
    return file ? work(file) : kBadHandle;
}

// "Group/Name" -> ("Group", "Name"); no "/" -> the default group.
std::pair<std::string, std::string> SplitKey(const char* key)
{
    const std::string text = key ? key : "";
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return {kDefaultGroup, text};
    return {text.substr(0, slash), text.substr(slash + 1)};
}

std::string ArrayGroup(const char* name)
{
    return std::string(kArrayPrefix) + (name ? name : "");
}

bool ValidName(const std::string& text)
{
    if (text.empty() || text.find_first_of("[]=") != std::string::npos)
        return false;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// A key the file would read back as a comment or without its outer blanks is lost on reload.
bool ValidKey(const std::string& text)
{
    return ValidName(text) && text.front() != '#' && text.front() != ' ' && text.back() != ' ';
}

// The file holds UTF-8 only: any other text would be written and then never read back.
bool ValidText(const char* text)
{
    return text && g_utf8_validate(text, -1, nullptr);
}

// The items of an array that the file holds below `count`, by index: a count read from a file
// may be far larger than what it stores.
std::vector<int> StoredItems(GKeyFile* keys, const std::string& group, int count)
{
    std::vector<int> items;
    gchar** names = g_key_file_get_keys(keys, group.c_str(), nullptr, nullptr);
    for (gchar** name = names; name && *name; ++name) {
        char* end = nullptr;
        errno = 0;
        const long index = std::strtol(*name, &end, 10);
        if (errno == 0 && *end == 0 && index >= 0 && index < count && std::to_string(index) == *name)
            items.push_back(int(index));
    }
    g_strfreev(names);
    std::sort(items.begin(), items.end());
    return items;
}

std::string TakeString(char* text)
{
    std::string taken = text ? text : "";
    g_free(text);
    return taken;
}

// The file that a write replaces: the path itself or, when it is a link, the file at the end of
// its chain, which need not exist yet. Renaming over the link would cut it off and leave its
// target stale. False for a loop or a link that cannot be read.
bool FollowLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(info.st_mode))
            return true;
        const std::string next = TakeString(g_file_read_link(target.c_str(), nullptr));
        if (next.empty())
            return false;
        // A relative link is read from the link's own folder, not from ours.
        target = g_path_is_absolute(next.c_str())
                     ? next
                     : TakeString(g_build_filename(TakeString(g_path_get_dirname(target.c_str())).c_str(),
                                                   next.c_str(), nullptr));
    }
    return false;
}

bool WriteAll(int fd, const char* data, gsize length)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= gsize(written);
    }
    return true;
}

// The new file takes over what the user set on the one it replaces. The owner goes first: a
// change of owner clears the set-id bits that the mode then puts back. Giving a file away is
// root's alone (and an owner outside this user namespace cannot be named), so anyone else keeps
// at least the group where they may, else the file becomes theirs, as any editor's save makes it.
bool TakeOver(int fd, const struct stat& old)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, uid_t(-1), old.st_gid) != 0 &&
        errno != EPERM && errno != EINVAL)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Written to a temporary file beside the file it replaces (one folder, so the rename is atomic)
// and renamed over it, so a crash never leaves half a file behind. A fresh file gets the mode
// the umask gives; a replacement stays private until it carries the old file's mode, since it
// may hold what the user kept from others' eyes.
bool Replace(const std::string& path, const char* data, gsize length)
{
    std::string target;
    if (!FollowLinks(path, target))
        return false;
    struct stat old {};
    const bool existed = stat(target.c_str(), &old) == 0;
    if (!existed && errno != ENOENT)
        return false;
    std::string temp = target + ".XXXXXX";
    const int fd = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, existed ? 0600 : 0666);
    if (fd < 0)
        return false;
    bool done = WriteAll(fd, data, length) && (!existed || TakeOver(fd, old)) && fsync(fd) == 0;
    done = close(fd) == 0 && done;
    done = done && rename(temp.c_str(), target.c_str()) == 0;
    if (!done)
        unlink(temp.c_str());
    return done;
}

int Save(OpenFile& file)
{
    gsize length = 0;
    char* data = g_key_file_to_data(file.keys.get(), &length, nullptr);
    // A file past the size that OpenIniFile takes would lose every setting at the next start.
    const bool saved = data && goffset(length) <= kMaxFileBytes && Replace(file.path, data, length);
    g_free(data);
    return saved ? kOk : kFailed;
}

int CopyOut(const std::string& text, char* buffer, int bufferSize, int* needed)
{
    const std::size_t size = text.size() + 1;
    if (size > std::size_t(INT_MAX))
        return kFailed;
    if (needed)
        *needed = int(size);
    if (!buffer || bufferSize < int(size))
        return kTooSmall;
    std::memcpy(buffer, text.c_str(), size);
    return kOk;
}

// The integer stored under (group, key), or nothing.
bool ReadInt(GKeyFile* keys, const std::string& group, const std::string& key, int& out)
{
    GError* error = nullptr;
    const gint value = g_key_file_get_integer(keys, group.c_str(), key.c_str(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    out = value;
    return true;
}

bool ReadText(GKeyFile* keys, const std::string& group, const std::string& key, std::string& out)
{
    char* value = g_key_file_get_string(keys, group.c_str(), key.c_str(), nullptr);
    if (!value)
        return false;
    out = value;
    g_free(value);
    return true;
}

int ArrayCount(GKeyFile* keys, const std::string& group)
{
    int count = 0;
    return ReadInt(keys, group, kCountKey, count) && count > 0 ? count : 0;
}

}

extern "C" {

QN_EXPORT int OpenIniFile(const char* path, const char* settingsVersion,
                                                      const char* productName, int* handle)
{
    if (handle)
        *handle = 0;
    if (!path || !*path || !handle)
        return kFailed;
    // Only a regular file of a settings file's size (or none yet): a pipe would stall the load
    // until some writer came.
    GStatBuf info;
    if (g_stat(path, &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes))
        return kFailed;
    KeyFilePtr keys(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(keys.get(), path, G_KEY_FILE_KEEP_COMMENTS, &error)) {
        const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        g_error_free(error);
        // A file that exists but cannot be read is left alone rather than overwritten.
        if (!missing)
            return kFailed;
    }
    if (settingsVersion)
        g_key_file_set_string(keys.get(), kFileGroup, "SettingsVersion", settingsVersion);
    if (productName)
        g_key_file_set_string(keys.get(), kFileGroup, "Product", productName);
    std::lock_guard lock(gLock);
    const int id = gNextHandle++;
    gFiles[id] = OpenFile{path, std::move(keys)};
    *handle = id;
    return kOk;
}

QN_EXPORT int WriteIniFile(int handle)
{
    return WithFile(handle, [](OpenFile* file) { return Save(*file); });
}

QN_EXPORT int CloseIniFile(int handle, int writeFirst)
{
    return WithFile(handle, [&](OpenFile* file) {
        const int saved = writeFirst ? Save(*file) : kOk;
        gFiles.erase(handle);
        return saved;
    });
}

QN_EXPORT bool DoesNodeExist(int handle, const char* node)
{
    std::lock_guard lock(gLock);
    OpenFile* file = Find(handle);
    if (!file || !node)
        return false;
    const std::string name = *node ? node : kDefaultGroup;
    return g_key_file_has_group(file->keys.get(), name.c_str());
}

QN_EXPORT int GetIniValueInt(int handle, const char* key, int defaultValue, int* value)
{
    if (value)
        *value = defaultValue;
    return WithFile(handle, [&](OpenFile* file) {
        if (!value)
            return kFailed;
        const auto [group, name] = SplitKey(key);
        return ReadInt(file->keys.get(), group, name, *value) ? kOk : kAbsent;
    });
}

QN_EXPORT int SetIniValueInt(int handle, const char* key, int value)
{
    return WithFile(handle, [&](OpenFile* file) {
        const auto [group, name] = SplitKey(key);
        if (!ValidName(group) || !ValidKey(name))
            return kFailed;
        // Writing the same value again costs a disk flush and changes nothing.
        int stored = 0;
        if (ReadInt(file->keys.get(), group, name, stored) && stored == value)
            return kOk;
        g_key_file_set_integer(file->keys.get(), group.c_str(), name.c_str(), value);
        return Save(*file);
    });
}

QN_EXPORT int GetIniValueStr(int handle, const char* key, const char* defaultValue,
                                                         char* buffer, int bufferSize, int* needed)
{
    return WithFile(handle, [&](OpenFile* file) {
        const auto [group, name] = SplitKey(key);
        std::string text = defaultValue ? defaultValue : "";
        const bool found = ReadText(file->keys.get(), group, name, text);
        const int copied = CopyOut(text, buffer, bufferSize, needed);
        return copied == kOk && !found ? kAbsent : copied;
    });
}

QN_EXPORT int SetIniValueStr(int handle, const char* key, const char* value)
{
    return WithFile(handle, [&](OpenFile* file) {
        const auto [group, name] = SplitKey(key);
        if (!ValidName(group) || !ValidKey(name) || !ValidText(value))
            return kFailed;
        std::string stored;
        if (ReadText(file->keys.get(), group, name, stored) && stored == value)
            return kOk;
        g_key_file_set_string(file->keys.get(), group.c_str(), name.c_str(), value);
        return Save(*file);
    });
}

QN_EXPORT int GetKeyCount(int handle, const char* node, int* count)
{
    if (count)
        *count = 0;
    return WithFile(handle, [&](OpenFile* file) {
        if (!count)
            return kFailed;
        const std::string group = node && *node ? node : kDefaultGroup;
        gsize length = 0;
        char** keys = g_key_file_get_keys(file->keys.get(), group.c_str(), &length, nullptr);
        if (!keys)
            return kAbsent;
        g_strfreev(keys);
        *count = int(length);
        return kOk;
    });
}

QN_EXPORT int GetKeyNameAt(int handle, const char* node, int index, char* buffer,
                                                       int bufferSize, int* needed)
{
    return WithFile(handle, [&](OpenFile* file) {
        const std::string group = node && *node ? node : kDefaultGroup;
        gsize length = 0;
        char** keys = g_key_file_get_keys(file->keys.get(), group.c_str(), &length, nullptr);
        if (!keys)
            return kFailed;
        const bool inRange = index >= 0 && gsize(index) < length;
        const std::string name = inRange ? keys[index] : "";
        g_strfreev(keys);
        return inRange ? CopyOut(name, buffer, bufferSize, needed) : kFailed;
    });
}

QN_EXPORT int GetArrayCount(int handle, const char* name, int* count)
{
    if (count)
        *count = 0;
    return WithFile(handle, [&](OpenFile* file) {
        if (!count)
            return kFailed;
        *count = ArrayCount(file->keys.get(), ArrayGroup(name));
        return kOk;
    });
}

QN_EXPORT int SetArrayCount(int handle, const char* name, int count)
{
    return WithFile(handle, [&](OpenFile* file) {
        const std::string group = ArrayGroup(name);
        if (!ValidName(group) || count < 0)
            return kFailed;
        GKeyFile* keys = file->keys.get();
        for (const int index : StoredItems(keys, group, ArrayCount(keys, group))) {
            if (index >= count)
                g_key_file_remove_key(keys, group.c_str(), std::to_string(index).c_str(), nullptr);
        }
        g_key_file_set_integer(keys, group.c_str(), kCountKey, count);
        return Save(*file);
    });
}

QN_EXPORT int GetArrayItemAt(int handle, const char* name, int index, char* buffer,
                                                         int bufferSize, int* needed)
{
    return WithFile(handle, [&](OpenFile* file) {
        const std::string group = ArrayGroup(name);
        if (index < 0 || index >= ArrayCount(file->keys.get(), group))
            return kFailed;
        std::string text;
        ReadText(file->keys.get(), group, std::to_string(index), text);
        return CopyOut(text, buffer, bufferSize, needed);
    });
}

QN_EXPORT int SetArrayItemAt(int handle, const char* name, int index, const char* value)
{
    return WithFile(handle, [&](OpenFile* file) {
        const std::string group = ArrayGroup(name);
        GKeyFile* keys = file->keys.get();
        if (!ValidText(value) || index < 0 || index >= ArrayCount(keys, group))
            return kFailed;
        g_key_file_set_string(keys, group.c_str(), std::to_string(index).c_str(), value);
        return Save(*file);
    });
}

QN_EXPORT int RemoveArrayItemAt(int handle, const char* name, int index)
{
    return WithFile(handle, [&](OpenFile* file) {
        const std::string group = ArrayGroup(name);
        GKeyFile* keys = file->keys.get();
        const int count = ArrayCount(keys, group);
        if (index < 0 || index >= count)
            return kFailed;
        // Items past the last stored one are empty already; each stored item moves down one.
        g_key_file_remove_key(keys, group.c_str(), std::to_string(index).c_str(), nullptr);
        for (const int stored : StoredItems(keys, group, count)) {
            if (stored <= index)
                continue;
            std::string text;
            ReadText(keys, group, std::to_string(stored), text);
            g_key_file_set_string(keys, group.c_str(), std::to_string(stored - 1).c_str(), text.c_str());
            g_key_file_remove_key(keys, group.c_str(), std::to_string(stored).c_str(), nullptr);
        }
        g_key_file_set_integer(keys, group.c_str(), kCountKey, count - 1);
        return Save(*file);
    });
}

}
