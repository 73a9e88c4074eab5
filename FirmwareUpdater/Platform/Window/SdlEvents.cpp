/*
 * Converts each SDL2 event into zero or more window-layer events, appending them to a caller's
 * vector. TranslateSdlEvent dispatches by type: key events go through TranslateKey, which records
 * the modifier state in SdlTranslation before emitting a Key event and any control character;
 * TextInput events then read that stored state, because they carry none of their own. Virtual keys
 * come from the key's symbol for letters and digits, from a Num Lock–dependent keypad table, or
 * from the scancode. Mouse and wheel events take their modifiers from SDL's live state.
 */
#include "Platform/Window/SdlEvents.h"

#include <algorithm>
#include <cmath>

namespace Platform::Window {
namespace {

// Modifier-word bits: each general bit (kCtrl, kShift, kAlt, kWin) is set together with the bit
// for the side that was pressed.
constexpr std::uint32_t kCtrl = 0x1, kLeftCtrl = 0x2, kRightCtrl = 0x4;
constexpr std::uint32_t kShift = 0x8, kLeftShift = 0x10, kRightShift = 0x20;
constexpr std::uint32_t kAlt = 0x40, kLeftAlt = 0x80, kRightAlt = 0x100;
constexpr std::uint32_t kWin = 0x200, kLeftWin = 0x400, kRightWin = 0x800;

int KeypadKey(SDL_Scancode code, bool numLock)
{
    // With Num Lock off the digit keys are the navigation keys they are labelled with.
    struct Pair { SDL_Scancode code; int on; int off; };
    // Linear search over fifteen entries; a key that gives the same code in both states has equal
    // columns.
    static constexpr Pair kKeypad[] = {
        {SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_1, 97, 35},  {SDL_SCANCODE_KP_2, 98, 40},
        {SDL_SCANCODE_KP_3, 99, 34},  {SDL_SCANCODE_KP_4, 100, 37}, {SDL_SCANCODE_KP_5, 101, 0},
        {SDL_SCANCODE_KP_6, 102, 39}, {SDL_SCANCODE_KP_7, 103, 36}, {SDL_SCANCODE_KP_8, 104, 38},
        {SDL_SCANCODE_KP_9, 105, 33}, {SDL_SCANCODE_KP_PERIOD, 110, 46},
        {SDL_SCANCODE_KP_MULTIPLY, 106, 106}, {SDL_SCANCODE_KP_PLUS, 107, 107},
        {SDL_SCANCODE_KP_MINUS, 109, 109}, {SDL_SCANCODE_KP_DIVIDE, 111, 111},
    };
    for (const Pair& pair : kKeypad)
        if (pair.code == code)
            return numLock ? pair.on : pair.off;
    // -1 rather than 0 marks a non-keypad key, since 0 is a valid result (keypad 5 with Num Lock
    // off).
    return -1;
}

// The virtual key a key is labelled with; a letter or a digit is its character.
int ScancodeKey(SDL_Scancode code)
{
    // F-keys are contiguous in both numberings, e.g. F3 gives 112 + 2 = 114; F13 to F24 give 124
    // to 135.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return 112 + (code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return 124 + (code - SDL_SCANCODE_F13);
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return 'A' + (code - SDL_SCANCODE_A);
    // SDL orders the digit scancodes 1..9 and then 0, so 0 is outside this range and handled in
    // the switch.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return '1' + (code - SDL_SCANCODE_1);
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_SPACE: return 32;
    // Both sides give the one key; the sides travel in the modifier word.
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return kVirtualKeyShift;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return kVirtualKeyControl;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return kVirtualKeyAlt;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    // 0 means no virtual key; the key event is still sent with it.
    default: return 0;
    }
}

// The characters SDL never sends as text (it drops everything below a blank).
std::uint32_t ControlCharacter(const SDL_Keysym& key, std::uint32_t modifiers)
{
    const bool ctrl = (modifiers & kCtrl) != 0;
    switch (key.scancode) {
    // Ctrl changes what these keys produce: Ctrl+Backspace gives 127 and Ctrl+Enter 10, and
    // Ctrl+Tab gives 0, which the caller reads as no character.
    case SDL_SCANCODE_BACKSPACE: return ctrl ? 127 : 8;
    case SDL_SCANCODE_TAB: return ctrl ? 0 : 9;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return ctrl ? 10 : 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
    }
    if (!ctrl)
        return 0;
    // Ctrl+letter goes by symbol, so it follows the layout: Ctrl+C gives 'c' - 'a' + 1 = 3.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return std::uint32_t(key.sym - SDLK_a + 1);
    switch (key.sym) {
    // Ctrl+[ gives the same 27 as Escape.
    case SDLK_LEFTBRACKET: return 27;
    case SDLK_BACKSLASH: return 28;
    case SDLK_RIGHTBRACKET: return 29;
    default: return 0;
    }
}

// Windows sends no character while a Win key is held, and Alt alone makes system characters
// that nothing handles; Ctrl+Alt is AltGr there and does type.
bool DropsCharacters(std::uint16_t mod)
{
    if (mod & KMOD_GUI)
        return true;
    return (mod & KMOD_ALT) && !(mod & KMOD_CTRL);
}

// Unlike KeyModifiers: general Shift, Ctrl and Alt bits only, with no side bits and no Win bit.
std::uint32_t CharacterModifiers(std::uint16_t mod)
{
    std::uint32_t word = 0;
    if (mod & KMOD_SHIFT)
        word |= kShift;
    if (mod & KMOD_CTRL)
        word |= kCtrl;
    if (mod & KMOD_ALT)
        word |= kAlt;
    return word;
}

// A turn in 1/120 units, bounded: the X server's value is input, and a wild one must not overflow
// the window's accumulator (a real wheel moves a few notches at a time).
int WheelUnits(float notches)
{
    constexpr double kLimit = 120.0 * 10000.0;
    const double units = double(notches) * 120.0;
    // Only NaN is unequal to itself; it becomes no movement instead of reaching lround.
    if (!(units == units))
        return 0;
    // E.g. 1.5 notches give 180 units; anything beyond ±10000 notches stops at ±1,200,000.
    return int(std::lround(std::clamp(units, -kLimit, kLimit)));
}

// Only left, middle and right get a bit; other buttons give 0 and are ignored by the caller.
int ButtonBit(std::uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_RIGHT: return 4;
    default: return 0;
    }
}

void TranslateKey(const SDL_KeyboardEvent& key, SdlTranslation& state, std::vector<Event>& out)
{
    // Stored before anything else so that text events following this key see its modifiers.
    state.lastKeyMod = key.keysym.mod;
    const std::uint32_t modifiers = KeyModifiers(key.keysym.mod);
    const bool down = key.type == SDL_KEYDOWN;
    out.push_back(Event{.type = EventType::Key,
                        .windowId = key.windowID,
                        .modifiers = modifiers,
                        .virtualKey = VirtualKeyOf(key.keysym),
                        .down = down,
                        .repeat = !down || key.repeat != 0,
                        .system = (key.keysym.mod & KMOD_ALT) != 0});
    // Printable characters come later as TextInput; here only control characters, which SDL never
    // sends as text.
    if (!down || DropsCharacters(key.keysym.mod))
        return;
    if (const std::uint32_t character = ControlCharacter(key.keysym, modifiers))
        out.push_back(Event{.type = EventType::Character,
                            .windowId = key.windowID,
                            .modifiers = CharacterModifiers(key.keysym.mod),
                            .character = character});
}

void TranslateText(const SDL_TextInputEvent& text, SdlTranslation& state, std::vector<Event>& out)
{
    // The same drop rule as key events, judged by the last key's modifiers.
    if (DropsCharacters(state.lastKeyMod))
        return;
    // SDL's own decoder; glibc's iconv knows no "UCS-4-INTERNAL", so the byte order is named.
    const char* wide = SDL_BYTEORDER == SDL_LIL_ENDIAN ? "UTF-32LE" : "UTF-32BE";
    // The length includes the terminator, so the converted buffer ends in a zero code point that
    // stops the loop below.
    Uint32* points = reinterpret_cast<Uint32*>(SDL_iconv_string(wide, "UTF-8", text.text, SDL_strlen(text.text) + 1));
    // A failed conversion sends nothing for the whole string.
    if (!points)
        return;
    for (const Uint32* p = points; *p; ++p) {
        // Wide text is UTF-32 here but a character event holds 16 bits: drop what does not fit.
        if (*p > 0xFFFF)
            continue;
        out.push_back(Event{.type = EventType::Character,
                            .windowId = text.windowID,
                            .modifiers = CharacterModifiers(state.lastKeyMod),
                            .character = *p});
    }
    SDL_free(points);
}

std::uint32_t PointerModifiers()
{
    // Mouse events carry no modifier state of their own, so the current state is queried.
    return CharacterModifiers(std::uint16_t(SDL_GetModState()));
}

void TranslateWindow(const SDL_WindowEvent& window, std::vector<Event>& out)
{
    Event event{.type = EventType::Window, .windowId = window.windowID};
    switch (window.event) {
    case SDL_WINDOWEVENT_SHOWN: event.change = WindowChange::Shown; break;
    case SDL_WINDOWEVENT_HIDDEN: event.change = WindowChange::Hidden; break;
    case SDL_WINDOWEVENT_EXPOSED: event.change = WindowChange::Exposed; break;
    case SDL_WINDOWEVENT_MOVED: event.change = WindowChange::Moved; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: event.change = WindowChange::SizeChanged; break;
    case SDL_WINDOWEVENT_MINIMIZED: event.change = WindowChange::Minimized; break;
    case SDL_WINDOWEVENT_MAXIMIZED: event.change = WindowChange::Maximized; break;
    case SDL_WINDOWEVENT_RESTORED: event.change = WindowChange::Restored; break;
    case SDL_WINDOWEVENT_ENTER: event.change = WindowChange::Enter; break;
    case SDL_WINDOWEVENT_LEAVE: event.change = WindowChange::Leave; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: event.change = WindowChange::FocusGained; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: event.change = WindowChange::FocusLost; break;
    case SDL_WINDOWEVENT_CLOSE:
        // Close becomes a request alone, with no Window event.
        out.push_back(Event{.type = EventType::CloseRequest, .windowId = window.windowID});
        return;
    // Window event kinds not listed produce nothing.
    default: return;
    }
    // data1 and data2 are copied for every change; their meaning depends on the kind (e.g.
    // position for Moved, size for SizeChanged).
    event.data = {window.data1, window.data2};
    out.push_back(event);
}

} // namespace

int VirtualKeyOf(const SDL_Keysym& key)
{
    // Letters and top-row digits go by symbol, so they follow the keyboard layout; keypad digits
    // have their own symbols and fall through to the table.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return 'A' + (key.sym - SDLK_a);
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9)
        return '0' + (key.sym - SDLK_0);
    const int keypad = KeypadKey(key.scancode, (key.mod & KMOD_NUM) != 0);
    if (keypad >= 0)
        return keypad;
    return ScancodeKey(key.scancode);
}

// Both sides may be held at once; e.g. only Right Ctrl gives kCtrl | kRightCtrl = 0x5.
std::uint32_t KeyModifiers(std::uint16_t mod)
{
    std::uint32_t word = 0;
    if (mod & KMOD_LSHIFT)
        word |= kShift | kLeftShift;
    if (mod & KMOD_RSHIFT)
        word |= kShift | kRightShift;
    if (mod & KMOD_LCTRL)
        word |= kCtrl | kLeftCtrl;
    if (mod & KMOD_RCTRL)
        word |= kCtrl | kRightCtrl;
    if (mod & KMOD_LALT)
        word |= kAlt | kLeftAlt;
    if (mod & KMOD_RALT)
        word |= kAlt | kRightAlt;
    if (mod & KMOD_LGUI)
        word |= kWin | kLeftWin;
    if (mod & KMOD_RGUI)
        word |= kWin | kRightWin;
    return word;
}

void TranslateSdlEvent(const SDL_Event& event, SdlTranslation& state, std::vector<Event>& out)
{
    // The registered types are checked first since they fall outside the switch; a 0 type means
    // unregistered and is skipped.
    if (state.wakeEvent && event.type == state.wakeEvent) {
        out.push_back(Event{.type = EventType::Wake});
        return;
    }
    if (state.quitEvent && event.type == state.quitEvent) {
        out.push_back(Event{.type = EventType::Quit});
        return;
    }
    switch (event.type) {
    // SDL_QUIT carries no window, so the event's windowId stays at its default.
    case SDL_QUIT:
        // The session or a signal asks: treated as the main window's close, never a quit.
        out.push_back(Event{.type = EventType::CloseRequest});
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key, state, out);
        return;
    case SDL_TEXTINPUT:
        TranslateText(event.text, state, out);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = ButtonBit(event.button.button);
        // Events SDL synthesizes from touch are dropped, as are unmapped buttons.
        if (!button || event.button.which == SDL_TOUCH_MOUSEID)
            return;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // X counts clicks on and on; Windows pairs them, so the third is a plain press.
        out.push_back(Event{.type = EventType::MouseButton,
                            .windowId = event.button.windowID,
                            .modifiers = PointerModifiers(),
                            .down = down,
                            .button = button,
                            .doubleClick = down && event.button.clicks >= 2 && event.button.clicks % 2 == 0,
                            .position = {event.button.x, event.button.y}});
        return;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            return;
        out.push_back(Event{.type = EventType::MouseMove,
                            .windowId = event.motion.windowID,
                            .modifiers = PointerModifiers(),
                            .position = {event.motion.x, event.motion.y}});
        return;
    case SDL_MOUSEWHEEL: {
        // With flipped direction both axes are negated, so content moves as the user expects.
        const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        // Precise values keep fractional scrolling; e.g. 0.5 notches give 60 units.
        const int y = sign * WheelUnits(event.wheel.preciseY);
        const int x = sign * WheelUnits(event.wheel.preciseX);
        // A movement that rounds to nothing on both axes sends no event.
        if (x == 0 && y == 0)
            return;
        out.push_back(Event{.type = EventType::Wheel,
                            .windowId = event.wheel.windowID,
                            .modifiers = PointerModifiers(),
                            .position = {event.wheel.mouseX, event.wheel.mouseY},
                            .wheelX = x,
                            .wheelY = y});
        return;
    }
    case SDL_WINDOWEVENT:
        TranslateWindow(event.window, out);
        return;
    case SDL_DISPLAYEVENT:
        // Any display event, whatever its kind, becomes one DisplayChanged.
        out.push_back(Event{.type = EventType::DisplayChanged});
        return;
    case SDL_CLIPBOARDUPDATE:
        out.push_back(Event{.type = EventType::ClipboardChanged});
        return;
    // Every other SDL event type is ignored.
    default:
        return;
    }
}

}
