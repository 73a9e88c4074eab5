// SDL's events as the window layer translates them, built by hand: no display is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Window/SdlEvents.h"

using namespace Platform::Window;

namespace {

// The two event types every fresh translation state is given as its own. SDL_USEREVENT is the
// first type SDL leaves to programs, so neither can clash with an event SDL sends itself.
constexpr std::uint32_t kWake = SDL_USEREVENT, kQuit = SDL_USEREVENT + 1;

// Starts from a zeroed SDL_Event, so each field left unset reads 0. Every key goes to window 7,
// which the Ctrl+A check reads back as windowId 7.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = 7;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

// TranslateSdlEvent appends to `out`, and this returns only what one event produced. `state` is
// taken by reference, so what one event leaves in it reaches the next, as the Alt-then-text case
// relies on.
std::vector<Event> Translate(const SDL_Event& event, SdlTranslation& state)
{
    std::vector<Event> out;
    TranslateSdlEvent(event, state, out);
    return out;
}

// Each test builds its own state, so nothing one test leaves behind reaches another.
SdlTranslation Fresh()
{
    return SdlTranslation{.wakeEvent = kWake, .quitEvent = kQuit};
}

// Letters and digits follow the keysym and fall back to the US key under the scancode. Function
// keys run on from 112, so F24 is 112 + 23 = 135. Keypad 7 reads 103 with Num Lock and 36 (Home)
// without it. Caps Lock maps to 0.
TEST(SdlEvents, VirtualKeys)
{
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        int expected;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0, 65},
        {SDL_SCANCODE_Q, SDLK_a, 0, 65},   // letters follow the layout (the keysym)
        {SDL_SCANCODE_0, SDLK_0, 0, 48},
        // A layout whose key gives no Latin letter or digit: the key as labelled on a US board.
        {SDL_SCANCODE_1, SDLK_AMPERSAND, 0, '1'},
        {SDL_SCANCODE_9, SDLK_LEFTPAREN, 0, '9'},
        {SDL_SCANCODE_0, SDLK_RIGHTPAREN, 0, '0'},
        {SDL_SCANCODE_A, 0x0444, 0, 'A'},  // Cyrillic ef
        {SDL_SCANCODE_Z, 0x044F, 0, 'Z'},  // Cyrillic ya
        {SDL_SCANCODE_F1, SDLK_F1, 0, 112}, // not 116: that is F5
        {SDL_SCANCODE_F5, SDLK_F5, 0, 116},
        {SDL_SCANCODE_F24, SDLK_F24, 0, 135},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 37},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, 16},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, 17},
        {SDL_SCANCODE_RALT, SDLK_RALT, 0, 18},
        {SDL_SCANCODE_RGUI, SDLK_RGUI, 0, 92},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, 103},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, 36},    // Num Lock off: Home
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 46},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 186},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0, 226},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, 0},
    };
    // Keys go straight to VirtualKeyOf, with no event around them. The scancode's name labels the
    // failing row.
    for (const Case& c : cases) {
        SDL_Keysym key{};
        key.scancode = c.scancode;
        key.sym = c.sym;
        key.mod = c.mod;
        EXPECT_EQ(VirtualKeyOf(key), c.expected) << SDL_GetScancodeName(c.scancode);
    }
}

TEST(SdlEvents, KeysCarryTheirOwnModifiersAndSynthesiseControlCharacters)
{
    SdlTranslation state = Fresh();
    // Left Ctrl gives the key 0x1 | 0x2 and gives its character only 0x1. Ctrl with a letter types
    // the letter's place in the alphabet: A is 1, and below Z is 26.
    std::vector<Event> ctrlA = Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), state);
    ASSERT_EQ(ctrlA.size(), 2u);
    EXPECT_EQ(ctrlA[0].type, EventType::Key);
    EXPECT_EQ(ctrlA[0].virtualKey, 65);
    EXPECT_EQ(ctrlA[0].modifiers, 0x1u | 0x2u);
    EXPECT_EQ(ctrlA[0].windowId, 7u);
    EXPECT_EQ(ctrlA[1].type, EventType::Character);
    EXPECT_EQ(ctrlA[1].character, 1u);
    EXPECT_EQ(ctrlA[1].modifiers, 0x1u); // characters carry no sides

    std::vector<Event> shift = Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), state);
    ASSERT_EQ(shift.size(), 1u);
    EXPECT_EQ(shift[0].virtualKey, 16);
    EXPECT_EQ(shift[0].modifiers, 0x8u | 0x10u);

    // Caps Lock and Num Lock set no modifier bits; Alt makes a system key.
    std::vector<Event> alt = Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_RALT | KMOD_CAPS | KMOD_NUM), state);
    ASSERT_EQ(alt.size(), 1u);
    EXPECT_EQ(alt[0].modifiers, 0x40u | 0x100u);
    EXPECT_TRUE(alt[0].system);

    // A key-up is sent with SDL's repeat at 0 and is still expected to read repeat.
    std::vector<Event> release = Translate(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0), state);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_TRUE(release[0].repeat);

    // A row's character is 0 when no second event follows the key.
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        std::uint32_t character; // 0: none
    };
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, 127},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0, 9},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RCTRL, 10},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, 26},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, 27},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, KMOD_LCTRL, 28},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, KMOD_LCTRL, 29},
        {SDL_SCANCODE_A, SDLK_a, 0, 0},                   // SDL's text gives it
        {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL | KMOD_LGUI, 0}, // nothing while a Win key is held
        {SDL_SCANCODE_A, SDLK_a, KMOD_LALT, 0},          // Alt alone: an unhandled system character
    };
    for (const Case& c : cases) {
        std::vector<Event> out = Translate(KeyEvent(SDL_KEYDOWN, c.scancode, c.sym, c.mod, 1), state);
        const std::uint32_t got = out.size() == 2 ? out[1].character : 0;
        EXPECT_EQ(got, c.character) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
    }
}

TEST(SdlEvents, TextBecomesOneEventPerBasicPlaneCodePoint)
{
    SdlTranslation state = Fresh();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = 7;
    std::strcpy(text.text.text, "a\xC3\xA9\xF0\x9D\x84\x9E"); // a, e acute, a code point past U+FFFF
    std::vector<Event> out = Translate(text, state);
    // Only two events are expected, so the code point past U+FFFF yields none.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].character, std::uint32_t('a'));
    EXPECT_EQ(out[1].character, 0xE9u);

    // After a key with Alt alone held nothing is typed; Ctrl+Alt (AltGr) types.
    Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, KMOD_LALT), state);
    EXPECT_TRUE(Translate(text, state).empty());
    Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, KMOD_LALT | KMOD_LCTRL), state);
    std::vector<Event> altGr = Translate(text, state);
    ASSERT_EQ(altGr.size(), 2u);
    EXPECT_EQ(altGr[0].modifiers, 0x1u | 0x40u);
}

TEST(SdlEvents, ButtonsClicksAndWheel)
{
    SdlTranslation state = Fresh();
    struct Case {
        Uint8 button;
        Uint8 clicks;
        int expectedButton; // 0: dropped
        bool doubleClick;
    };
    // Buttons map to 1, 2 and 4; X1 is dropped. An even click count is a double click and an odd
    // one a plain press, so 4 clicks reads double again.
    const Case cases[] = {
        {SDL_BUTTON_LEFT, 1, 1, false},
        {SDL_BUTTON_LEFT, 2, 1, true},
        {SDL_BUTTON_LEFT, 3, 1, false}, // the third click is a plain press
        {SDL_BUTTON_LEFT, 4, 1, true},
        {SDL_BUTTON_MIDDLE, 1, 2, false},
        {SDL_BUTTON_RIGHT, 1, 4, false},
        {SDL_BUTTON_X1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = c.button;
        press.button.clicks = c.clicks;
        press.button.x = 3;
        press.button.y = 4;
        std::vector<Event> out = Translate(press, state);
        if (c.expectedButton == 0) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].button, c.expectedButton);
        EXPECT_EQ(out[0].doubleClick, c.doubleClick) << "clicks " << int(c.clicks);
        EXPECT_EQ(out[0].position, (Point{3, 4}));
    }

    // The precise amounts are read, at 120 units a step: 0.5 gives 60 and -1.0 gives -120. The
    // position comes from mouseX and mouseY.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 0.5f;
    wheel.wheel.preciseX = -1.0f;
    wheel.wheel.mouseX = 11;
    wheel.wheel.mouseY = 12;
    std::vector<Event> out = Translate(wheel, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].wheelY, 60);
    EXPECT_EQ(out[0].wheelX, -120);
    EXPECT_EQ(out[0].position, (Point{11, 12}));
    // A flipped wheel negates both axes.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    out = Translate(wheel, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].wheelY, -60);
    EXPECT_EQ(out[0].wheelX, 120);

    // A wild value from the server is bounded, and no number is nothing.
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    // 3e38 comes out as 1200000, which is 10000 steps of 120. NaN gives 0.
    wheel.wheel.preciseY = 3e38f;
    wheel.wheel.preciseX = std::nanf("");
    out = Translate(wheel, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].wheelY, 1200000);
    EXPECT_EQ(out[0].wheelX, 0);
}

TEST(SdlEvents, QuitRequestsAndTheProgramsOwnEvents)
{
    SdlTranslation state = Fresh();
    SDL_Event event{};
    event.type = SDL_QUIT;
    std::vector<Event> out = Translate(event, state);
    ASSERT_EQ(out.size(), 1u);
    // SDL_QUIT becomes a close request for window 0, so no quit ever comes from SDL's own quit
    // event.
    EXPECT_EQ(out[0].type, EventType::CloseRequest); // never a quit by itself
    EXPECT_EQ(out[0].windowId, 0u);

    // A window's close becomes a close request carrying that window's id, here 3.
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = 3;
    out = Translate(event, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::CloseRequest);
    EXPECT_EQ(out[0].windowId, 3u);

    // Only the state's own quit and wake types become Quit and Wake. .at(0) throws when nothing
    // comes out, so an empty result fails the test rather than reading past the end.
    event.type = kQuit;
    EXPECT_EQ(Translate(event, state).at(0).type, EventType::Quit);
    event.type = kWake;
    EXPECT_EQ(Translate(event, state).at(0).type, EventType::Wake);
}

// A change of the clipboard is news for the whole program, not for one window.
TEST(SdlEvents, ClipboardUpdateIsOneClipboardChange)
{
    SdlTranslation state = Fresh();
    SDL_Event event{};
    event.type = SDL_CLIPBOARDUPDATE;
    // One update yields exactly one event, so a single change is never counted twice.
    const std::vector<Event> out = Translate(event, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::ClipboardChanged);
    EXPECT_EQ(out[0].windowId, 0u);
}

}
