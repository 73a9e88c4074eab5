#pragma once
// A library loaded at run time (dlopen): by bare name it is looked for beside the program
// (RUNPATH $ORIGIN) and then where the system looks.
#include <string>

namespace Platform::Settings {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { Close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Open(const std::string& path);
    // false when the system refused to unload it; the handle is dropped either way.
    bool Close();
    bool IsOpen() const { return mHandle != nullptr; }
    // Null when the library does not export the name.
    void* Find(const char* name) const;

private:
    void* mHandle = nullptr;
};

}
