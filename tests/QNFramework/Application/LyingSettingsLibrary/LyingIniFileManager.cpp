// A settings library that misreports the room its texts need, for the proxy's tests. The key
// chooses the lie; every other export just fails.
#include <climits>
#include <cstring>
#include <string>

// Exports with C linkage and default visibility, so each function can be looked up by its plain
// name once the library is loaded.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Sets needed to the text length plus its terminator. If size is smaller, it returns -2 without
// writing; otherwise it copies the text with its terminator. Example: 4999 'g' characters need
// 5000, so a size of 4999 fails and 5000 succeeds.
int Fill(const std::string& text, char* buffer, int size, int* needed)
{
    *needed = int(text.size()) + 1;
    if (size < *needed)
        return -2;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

}

EXPORT int GetIniValueStr(int, const char* key, const char*, char* buffer, int size, int* needed)
{
    const std::string lie = key;
    if (lie == "grow")
        return Fill(std::string(4999, 'g'), buffer, size, needed);
    // Always claims 10 whatever size was given, so a retry with that room still fails.
    if (lie == "shrinking") {
        *needed = 10;
        return -2;
    }
    if (lie == "huge") {
        *needed = INT_MAX;
        return -2;
    }
    // Always asks for one more than it was just given, so it never settles.
    if (lie == "endless") {
        *needed = size + 1;
        return -2;
    }
    // Fills the whole buffer with no terminator and still reports success.
    if (lie == "unterminated") {
        std::memset(buffer, 'u', std::size_t(size));
        return 0;
    }
    return -1;
}

// Opening succeeds with handle 1 so that the getter above can be reached; every export below
// fails.
EXPORT int OpenIniFile(const char*, const char*, const char*, int* handle)
{
    *handle = 1;
    return 0;
}
EXPORT int WriteIniFile(int) { return -1; }
EXPORT int CloseIniFile(int, int) { return -1; }
EXPORT bool DoesNodeExist(int, const char*) { return false; }
EXPORT int GetIniValueInt(int, const char*, int, int*) { return -1; }
EXPORT int SetIniValueInt(int, const char*, int) { return -1; }
EXPORT int SetIniValueStr(int, const char*, const char*) { return -1; }
EXPORT int GetKeyCount(int, const char*, int*) { return -1; }
EXPORT int GetKeyNameAt(int, const char*, int, char*, int, int*) { return -1; }
EXPORT int GetArrayCount(int, const char*, int*) { return -1; }
EXPORT int SetArrayCount(int, const char*, int) { return -1; }
EXPORT int GetArrayItemAt(int, const char*, int, char*, int, int*) { return -1; }
EXPORT int SetArrayItemAt(int, const char*, int, const char*) { return -1; }
EXPORT int RemoveArrayItemAt(int, const char*, int) { return -1; }
