/*
 * Supplies the built-in answers of IApplicationServices, namely an error box printed to stderr, a
 * fixed font face, the clock and the program folder, together with the global accessor for
 * installed services. It also expands start-up error text.
 */
#include "QNFramework/Runtime/ApplicationServices.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "Platform/Clock/Clock.h"
#include "Platform/Folders/Folders.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

// The built-in text holds a single %d for the code.
constexpr const wchar_t* kBuiltInExceptionText =
    L"The application encountered problems during startup and will now close.  (Error code = %d)";

}

WString IApplicationServices::GetFrameworkString(const WString&)
{
    return {};
}

void IApplicationServices::ShowErrorBox(const WString& caption, const WString& text, bool)
{
    // Caption and text become one UTF-8 line, "caption: text", and the warning flag plays no part.
    std::string line;
    ToUtf8(caption, line);
    std::string body;
    ToUtf8(text, body);
    line += ": " + body + "\n";
    std::fputs(line.c_str(), stderr);
}

WString IApplicationServices::GetSystemFontFace()
{
    return L"DejaVu Sans";
}

DefaultApplicationServices::DefaultApplicationServices() : mClock(Platform::GetSystemClock()) {}

std::uint32_t DefaultApplicationServices::GetMilliseconds()
{
    return mClock.GetMilliseconds();
}

double DefaultApplicationServices::GetTime()
{
    // Seconds come from the 32-bit millisecond count, so they wrap together with it.
    return GetMilliseconds() / 1000.0;
}

void DefaultApplicationServices::Sleep(std::uint32_t ms)
{
    mClock.Sleep(ms);
}

WString FolderFromUtf8(const std::string& path)
{
    // The IsUtf8 check runs first, so a partly converted path is never returned.
    return IsUtf8(path) ? FromUtf8(path, Utf8Errors::Stop) : WString();
}

WString DefaultApplicationServices::GetFolder(FolderId kind)
{
    if (kind != FolderId::Program)
        return {};
    return FolderFromUtf8(Platform::Folders::GetProgramFolder());
}

WString DefaultApplicationServices::FormatExceptionIdText(int code)
{
    return ExpandExceptionIdText(WString(), code);
}

IApplicationServices& GetApplicationServices()
{
    // The load happens on every call, so a later SetApplicationServices takes effect at once.
    if (IApplicationServices* installed = GetFrameworkGlobals().mApplicationServices.load())
        return *installed;
    // The defaults are built on first use, only once no services are installed.
    static DefaultApplicationServices defaults;
    return defaults;
}

void SetApplicationServices(IApplicationServices* services)
{
    GetFrameworkGlobals().mApplicationServices.store(services);
}

WString FormatExceptionIdText(int code)
{
    return GetApplicationServices().FormatExceptionIdText(code);
}

WString ExpandExceptionIdText(const WString& text, int code)
{
    // An empty text selects the built-in text.
    const std::wstring_view source = text.IsEmpty() ? std::wstring_view(kBuiltInExceptionText)
                                                    : std::wstring_view(text.GetBuffer(), std::size_t(text.GetLength()));
    std::wstring out;
    bool codeDone = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // A "%" in the last position is copied as it is. "Code %d (%d) 100%%" with code 7 gives
        // "Code 7 (%d) 100%".
        const bool percent = source[i] == L'%' && i + 1 < source.size();
        if (percent && source[i + 1] == L'%') {
            out += L'%';
            ++i;
        } else if (percent && source[i + 1] == L'd' && !codeDone) {
            out += std::to_wstring(code);
            codeDone = true;
            ++i;
        } else {
            out += source[i];
        }
    }
    return WString(out.c_str());
}

}
