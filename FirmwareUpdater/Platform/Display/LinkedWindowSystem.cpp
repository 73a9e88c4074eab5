// The window system linked into the program, for test programs that link the platform code
// itself instead of loading the display module.
#include "Platform/Window/Window.h"

namespace Platform::Window {

std::unique_ptr<WindowSystem> OpenWindowSystem(const SystemHooks& hooks, std::string* error)
{
    return CreateSdlWindowSystem(error, hooks);
}

}
