#include "Platform/Settings/SharedLibrary.h"

#include <dlfcn.h>

#include "Platform/Files/FileSystem.h"

namespace Platform::Settings {

bool SharedLibrary::Open(const std::string& path)
{
    Close();
    // The program's folder is tried by hand as well as through RUNPATH: a sanitizer that wraps
    // dlopen becomes the caller, and its own search path does not hold $ORIGIN.
    if (path.find('/') == std::string::npos) {
        const std::string program = Files::GetProgramPath();
        const std::size_t slash = program.rfind('/');
        if (slash != std::string::npos) {
            const std::string beside = program.substr(0, slash + 1) + path;
            if (Files::GetPathKind(beside) == Files::PathKind::File)
                mHandle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    if (!mHandle)
        mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return mHandle != nullptr;
}

bool SharedLibrary::Close()
{
    if (!mHandle)
        return true;
    const bool closed = dlclose(mHandle) == 0;
    mHandle = nullptr;
    return closed;
}

void* SharedLibrary::Find(const char* name) const
{
    return mHandle ? dlsym(mHandle, name) : nullptr;
}

}
