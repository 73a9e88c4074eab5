// Whether a display is named: asked before anything of the window is loaded.
#include "Platform/Window/Window.h"

#include <cstdlib>

namespace Platform::Window {

bool IsDisplayConfigured()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}
