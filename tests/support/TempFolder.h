#pragma once
// A private temporary folder for one test, removed with its content at the end.
#include <string>
#include <utility>
#include <vector>

namespace QNTest {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    // Writes bytes to a file inside the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string mPath;
};

// Makes HOME and every XDG folder inside `root` (mode 0700) and answers (variable, path) pairs,
// so that nothing a test runs touches the real home folder or /etc.
std::vector<std::pair<std::string, std::string>> MakePrivateHome(const std::string& root);

}
