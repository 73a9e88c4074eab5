#pragma once
// Turns SDL2 events into the window layer's events. Kept apart from the window system so that
// the translation rules (keys, characters, buttons, wheel) are tested without a display.
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "Platform/Window/Window.h"

namespace Platform::Window {

struct SdlTranslation {
    std::uint32_t wakeEvent = 0; // the registered user event types
    std::uint32_t quitEvent = 0;
    // The modifiers of the last key event: text events carry none of their own.
    std::uint16_t lastKeyMod = 0;
};

// The framework's virtual key of a key, or 0.
int VirtualKeyOf(const SDL_Keysym& key);
// The modifier word of a key event's own modifier state, sides included.
std::uint32_t KeyModifiers(std::uint16_t mod);

// Appends what `event` means (nothing, or one or more events) to `out`.
void TranslateSdlEvent(const SDL_Event& event, SdlTranslation& state, std::vector<Event>& out);

}
