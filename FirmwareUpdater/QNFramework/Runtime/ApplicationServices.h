#pragma once
// IApplicationServices: what every layer asks of the running application (its one clock, its
// folders, its start-up error text). The application object installs its own implementation;
// until then, and after it is gone, built-in defaults answer.
#include <cstdint>
#include <string>

#include "QNFramework/Utilities/Storage/StringT.h"

namespace Platform {
class IClock;
}

namespace QN {

// The folders the application knows, with the numbers the settings use.
enum class FolderId : int {
    Program = 0,      // the folder of the program file
    Resources = 1,    // the built-in resources
    SharedSettings = 2,
    UserSettings = 3,
    Documents = 4,
};

// A folder as the system names it (UTF-8), in wide text; empty when it is not UTF-8. Cut at
// the first byte that is not, it would name another folder.
WString FolderFromUtf8(const std::string& path);

class IApplicationServices {
public:
    // The application clock in milliseconds: a 32-bit count that wraps.
    virtual std::uint32_t GetMilliseconds() = 0;
    // The same clock in seconds.
    virtual double GetTime() = 0;
    // Waits `ms` of the application clock on the calling thread.
    virtual void Sleep(std::uint32_t ms) = 0;
    // The program's folder; any other kind: empty.
    virtual WString GetFolder(FolderId kind) = 0;
    // The start-up error text for an error code; never fails.
    virtual WString FormatExceptionIdText(int code) = 0;
    // A text of the framework's string table by id; empty when there is none (the caller then
    // uses its built-in English text).
    virtual WString GetFrameworkString(const WString& id);
    // A message box with an OK button and no owner, the exclamation icon when `warning`. The
    // defaults print the caption and the text to stderr.
    virtual void ShowErrorBox(const WString& caption, const WString& text, bool warning);
    // The face name of the system's font: what text falls back to when a face is missing.
    // The default: "DejaVu Sans".
    virtual WString GetSystemFontFace();

protected:
    ~IApplicationServices() = default;
};

// The defaults: a monotonic clock (or the one given), the program's folder and the built-in
// English start-up error text.
class DefaultApplicationServices : public IApplicationServices {
public:
    DefaultApplicationServices();
    explicit DefaultApplicationServices(const Platform::IClock& clock) : mClock(clock) {}

    std::uint32_t GetMilliseconds() override;
    double GetTime() override;
    void Sleep(std::uint32_t ms) override;
    WString GetFolder(FolderId kind) override;
    WString FormatExceptionIdText(int code) override;

private:
    const Platform::IClock& mClock;
};

// The installed services, else the defaults.
IApplicationServices& GetApplicationServices();
// The application object passes itself when it is made and null when it goes; tests pass fakes.
void SetApplicationServices(IApplicationServices* services);

// GetApplicationServices().FormatExceptionIdText(code).
WString FormatExceptionIdText(int code);

// The start-up error text from a string-table text: its first "%d" becomes the code and
// "%%" a single "%"; nothing else is interpreted, so a table text is never used as a format.
// An empty text gives the built-in one.
WString ExpandExceptionIdText(const WString& text, int code);

}
