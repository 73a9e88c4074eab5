#pragma once
// A stand-in for the desktop's dialog helpers (zenity, kdialog): a script in a private folder that
// is the whole PATH, recording each call's argv and answering with a set reply and exit status.
// While one lives, the process looks interactive (a display is named, QN_NONINTERACTIVE unset).
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace QNTest {

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

class FakeDesktop {
public:
    FakeDesktop() = default;

    // Installs a tool of that name; `body` is shell text run after the call is recorded, with
    // $D the tool's folder. The default prints the file "reply" and exits with "status".
    void AddTool(const std::string& name,
                 const std::string& body = "cat \"$D/reply\" 2>/dev/null; exit \"$(cat \"$D/status\" 2>/dev/null || echo 0)\"")
    {
        const std::string script = "#!/bin/sh\n"
                                   "PATH=/usr/bin:/bin\n"
                                   "D='" + mFolder.Path() + "'\n"
                                   "n=$(ls \"$D/calls\" | wc -l)\n"
                                   "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > \"$D/calls/$n\"\n" +
                                   body + "\n";
        const std::string path = mFolder.Write("bin/" + name, script);
        chmod(path.c_str(), 0755);
    }
    void Answer(const std::string& reply, int status = 0)
    {
        mFolder.Write("reply", reply);
        mFolder.Write("status", std::to_string(status));
    }
    // Each call's argv; the program is named by its base name.
    std::vector<std::vector<std::string>> Calls() const
    {
        std::vector<std::vector<std::string>> calls;
        for (int i = 0;; ++i) {
            std::ifstream in(mFolder.File("calls/" + std::to_string(i)), std::ios::binary);
            if (!in)
                return calls;
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::vector<std::string> argv;
            std::stringstream split(bytes);
            for (std::string item; std::getline(split, item, '\0');)
                argv.push_back(item);
            if (!argv.empty())
                argv[0] = argv[0].substr(argv[0].rfind('/') + 1);
            calls.push_back(argv);
        }
    }
    const TempFolder& Folder() const { return mFolder; }

private:
    TempFolder mFolder;
    bool mMade = MakeFolders();
    EnvironmentVariable mPath{"PATH", (mFolder.Path() + "/bin").c_str()};
    EnvironmentVariable mDisplay{"DISPLAY", ":0"};
    EnvironmentVariable mWayland{"WAYLAND_DISPLAY", nullptr};
    EnvironmentVariable mQuiet{"QN_NONINTERACTIVE", nullptr};

    bool MakeFolders()
    {
        mkdir(mFolder.File("bin").c_str(), 0700);
        mkdir(mFolder.File("calls").c_str(), 0700);
        return true;
    }
};

}
