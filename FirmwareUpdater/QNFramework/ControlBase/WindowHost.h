#pragma once
// IWindowHost: what a native window needs of the application that owns it (idle passes, the
// list of root windows, the main window's identity, the work area, the saved placement, the
// exit request, a second instance's command line). The application installs one; without it a
// window still works but has no idle passes and saves nothing.
#include <array>
#include <cstdint>

#include "QNFramework/ObjectBase/RCPtr.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LRootWindow;

// The saved placement of the main window: 44 bytes, little-endian, as the profile keeps it
// ("WP", in the section of the main window class). rcNormal is the restored window rectangle
// (the client area grown by the window manager's frame) in workspace coordinates, that is
// screen coordinates minus the work area's origin; the reader undoes exactly that.
struct WindowPlacementRecord {
    static constexpr std::uint32_t kSize = 44;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 1; // 1 normal, 2 minimised, 3 maximised
    // Our choice: the system picks these positions, so none is kept.
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;

    std::array<std::uint8_t, kSize> Encode() const;
    // Only a record of exactly 44 bytes with a length field of 44, a rectangle that is not
    // empty and coordinates within +-2^24 is taken.
    static bool Decode(const std::uint8_t* bytes, std::size_t size, WindowPlacementRecord& out);
};

class IWindowHost {
public:
    virtual ~IWindowHost() = default;

    // One idle pass of the application; `firstPass` at the start of an idle period. true
    // while it has more to do.
    virtual bool ProcessIdle(bool firstPass) = 0;
    // The application's main root window is this one.
    virtual bool IsMainRootWindow(const LRootWindow* rootWindow) = 0;
    virtual void AddRootWindow(const RCPtr<LRootWindow>& rootWindow) = 0;
    virtual void RemoveRootWindow(const RCPtr<LRootWindow>& rootWindow) = 0;
    // Screen coordinates.
    virtual RectT<int> GetWorkArea() = 0;
    // A later instance's command line, on the UI thread, while the main window takes input.
    virtual void OnCommandLineFromOtherInstance(const WString& commandLine) = 0;
    // Writes "WP" for the main window (by temp file and rename).
    virtual void SaveWindowPlacement(const WindowPlacementRecord& record) = 0;
    // The main window's close: "NID_APP_EXIT_REQ" without data, posted to the application's
    // default notification center (the application may refuse to exit).
    virtual void PostExitRequest() = 0;
};

// Null until the application installs its host; the caller keeps it alive while installed.
void SetWindowHost(IWindowHost* host);
IWindowHost* GetWindowHost();

}
