// The program's side of the display module: loading it, and the window system it makes.
#include "Platform/Display/DisplayEntries.h"
#include "Platform/Settings/SharedLibrary.h"

namespace Platform::Display {

const Entries* GetEntries(std::string* error)
{
    struct Loaded {
        const Entries* entries = nullptr;
        std::string reason;
    };
    // Never closed: windows, fonts and canvases made by the module live until the process ends.
    static Settings::SharedLibrary* const library = new Settings::SharedLibrary;
    static const Loaded loaded = [] {
        if (!library->Open(kModuleName))
            return Loaded{.reason = std::string("the display module ") + kModuleName + " cannot be loaded"};
        using EntryFunction = const Entries* (*)();
        const auto entry = reinterpret_cast<EntryFunction>(library->Find(kEntryName));
        const Entries* entries = entry ? entry() : nullptr;
        if (!entries || entries->version != kEntriesVersion)
            return Loaded{.reason = std::string("the display module ") + kModuleName + " is not this program's"};
        return Loaded{.entries = entries, .reason = {}};
    }();
    if (!loaded.entries && error)
        *error = loaded.reason;
    return loaded.entries;
}

}

namespace Platform::Window {

std::unique_ptr<WindowSystem> OpenWindowSystem(const SystemHooks& hooks, std::string* error)
{
    const Display::Entries* entries = Display::GetEntries(error);
    return std::unique_ptr<WindowSystem>(entries ? entries->openWindowSystem(hooks, error) : nullptr);
}

}
