// Key codes: how key combinations in string tables parse, how keys show to the user, how the
// native window's key events become codes, how codes match, and the key-name tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Window/Window.h"
#include "QNFramework/System/KeyCode.h"
#include "support/Text.h"

namespace QN {
namespace {

using QNTest::Narrow;

std::string Hex(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

TEST(KeyCode, CombinationTextsParseAndShow)
{
    struct Case {
        const wchar_t* text;
        std::uint32_t code;
        const char* display;
    };
    const Case cases[] = {
        // A virtual key takes every modifier named anywhere in the text, and is a key-down.
        {L"ctrl shift VKEY_F5", 0x23740000, "Ctrl+Shift+F5"},
        {L"Shift+Ctrl+vkey_f5", 0x23740000, "Ctrl+Shift+F5"},
        {L"command alt VKEY_A", 0x2C410000, "Alt+Cmd+A"},
        {L"VKEY_PAGEDN", 0x20220000, "Page Down"},
        // Plain substring tests: the key's own name can bring a modifier.
        {L"VKEY_LSHIFT", 0x22A00000, "Shift+Left Shift"},
        // A name not in the table, or one with anything after it, is virtual key 0.
        {L"alt VKEY_NOPE", 0x24000000, "Alt+"},
        {L"ctrl VKEY_F5 ", 0x21000000, "Ctrl+"},
        // Keys without a display name show only their modifiers.
        {L"Ctrl VKEY_BACK", 0x21080000, "Ctrl+"},
        // A character takes only Alt from the text; the character is the text's last, as written.
        {L"Alt+x", 0x04000078, "Alt+x"},
        {L"Ctrl+x", 0x00000078, "x"},
        {L"shift alt ctrl Q", 0x04000051, "Alt+Q"},
        {L"alt+[65]", 0x04000041, "Alt+A"},
        {L"[ 65]", 0x00000041, "A"},
        // "[n]" is decimal and keeps its low 16 bits.
        {L"[70001]", 70001 & 0xFFFF, ""},
        {L"[-1]", 0x0000FFFF, ""},
        {L"[x]", 0x00000000, ""},
        // Without "]" only the key-down bit stands.
        {L"[65", 0x20000000, ""},
        // "]" before "[" encloses nothing; it must not read the rest of the text as digits.
        {L"]a[5", 0x00000000, ""},
        {L"alt]a[5", 0x04000000, "Alt+"},
        // No text, no key: loading skips it and it shows nothing.
        {L"", 0x80000000, ""},
        // A character beyond the first plane arrives last as its low surrogate.
        {L"Alt+\U0001F600", 0x0400DE00, "Alt+"},
        {L"\U0010FFFF", 0x0000DFFF, ""},
        // Hostile texts: a number past the int range saturates before its low bits are kept,
        // brackets alone enclose nothing or are the key themselves, a lone surrogate stays.
        {L"[99999999999999999999]", 0x0000FFFF, ""},
        {L"[-99999999999999999999]", 0x00000000, ""},
        {L"[]", 0x00000000, ""},
        {L"[[]]", 0x00000000, ""},
        {L"]", 0x0000005D, "]"},
        {L"[", 0x20000000, ""},
        {L"\xD800", 0x0000D800, ""},
        {L"VKEY_", 0x20000000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const KeyCode key = KeyCode::Parse(c.text);
        EXPECT_EQ(Hex(key.code), Hex(c.code));
        EXPECT_EQ(key.sides, 0u);
        EXPECT_EQ(key.repeat, 0);
        EXPECT_EQ(Narrow(KeyCode::GetDisplayText(key)), c.display);
    }
}

TEST(KeyCode, DisplayTextsOfRawCodes)
{
    struct Case {
        std::uint32_t code;
        const char* display;
    };
    const Case cases[] = {
        {0x0F000041, "Ctrl+Alt+Shift+Cmd+A"},
        // A control character shows as Ctrl with its letter, after the modifier prefixes.
        {0x01000003, "Ctrl+Ctrl+C"},
        {0x0000001A, "Ctrl+Z"},
        {0x00000020, ""},
        {0x00000021, "!"},
        {0x0000007E, "~"},
        {0x0000007F, ""},
        {0x000000E9, ""},
        // Shared codes show the first display name of the code.
        {0x00150000, "Kana"},
        {0x00190000, "Hanja"},
        {0x00920000, "NEC Equal"},
        {0x002E0000, "Del"},
        {0x00B60000, "Launch App 1"},
        // Codes the table does not hold show only the prefixes.
        {0x04BA0000, "Alt+"},
        {0x00090000, ""},
        // No key: the prefixes, never a name or character.
        {0x81740041, "Ctrl+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.code));
        EXPECT_EQ(Narrow(KeyCode::GetDisplayText({c.code})), c.display);
    }
}

TEST(KeyCode, KeyEventsBecomeCodesWithTheirSides)
{
    struct Case {
        const char* what;
        KeyCode key;
        std::uint32_t code;
        std::uint32_t sides;
        std::uint8_t repeat;
    };
    const Case cases[] = {
        // Ctrl + left Ctrl, Shift + right Shift: left Ctrl (4) and right Shift (2).
        {"F5 down", KeyCode::FromVirtualKey(116, true, 0, 0x2B), 0x23740000, 6, 0},
        {"F5 up", KeyCode::FromVirtualKey(116, false, 1, 0), 0x00740000, 0, 1},
        {"every modifier", KeyCode::FromVirtualKey(65, true, 1, 0x1FFF), 0x3F410000, 0xFF, 1},
        // A side flag without its general flag names no side.
        {"sides alone", KeyCode::FromVirtualKey(65, true, 0, 0xDB6), 0x20410000, 0, 0},
        {"only the low byte", KeyCode::FromVirtualKey(0x174, true, 0, 0), 0x20740000, 0, 0},
        {"character", KeyCode::FromCharacter('x', 0x49), 0x07000078, 0, 0},
        {"right Alt character", KeyCode::FromCharacter(0x10078, 0x140), 0x04000078, 32, 0},
        {"Win sides", KeyCode::FromCharacter('w', 0xE00), 0x08000077, 192, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hex(c.key.code), Hex(c.code));
        EXPECT_EQ(c.key.sides, c.sides);
        EXPECT_EQ(c.key.repeat, c.repeat);
    }
}

TEST(KeyCode, VirtualKeyDownNeedsAKeyTheDownBitAndNoNoKeyBit)
{
    EXPECT_TRUE(KeyCode{0x23740000}.IsVirtualKeyDown());
    EXPECT_FALSE(KeyCode{0x00740000}.IsVirtualKeyDown());
    EXPECT_FALSE(KeyCode{0xA0740000}.IsVirtualKeyDown());
    EXPECT_FALSE(KeyCode{0x20000009}.IsVirtualKeyDown());
    EXPECT_FALSE(KeyCode{}.IsVirtualKeyDown());
}

TEST(KeyCode, MatchingIgnoresCtrlAndShiftOnlyBetweenCharacters)
{
    struct Case {
        const char* what;
        KeyCode bound;
        KeyCode typed;
        bool matches;
    };
    const Case cases[] = {
        {"Alt character with Ctrl and Shift held", KeyCode::Parse(L"alt+x"), KeyCode::FromCharacter('x', 0x49), true},
        {"Alt character without Alt", KeyCode::Parse(L"alt+x"), KeyCode::FromCharacter('x', 0x9), false},
        {"other character", KeyCode::Parse(L"alt+x"), KeyCode::FromCharacter('y', 0x40), false},
        {"Win must agree", KeyCode{0x78}, KeyCode::FromCharacter('x', 0x200), false},
        {"sides and repeat never count", KeyCode{0x78, 0, 0}, KeyCode{0x78, 0xFF, 1}, true},
        {"exactly Ctrl", KeyCode::Parse(L"ctrl VKEY_F5"), KeyCode::FromVirtualKey(116, true, 1, 0x3), true},
        {"Ctrl and Shift for Ctrl", KeyCode::Parse(L"ctrl VKEY_F5"), KeyCode{0x23740000}, false},
        {"release for a press", KeyCode::Parse(L"ctrl VKEY_F5"), KeyCode::FromVirtualKey(116, false, 1, 0x1), false},
        // The no-key bit compares exactly, so no-key never matches a character.
        {"no key against a character", KeyCode{0x80000000}, KeyCode{0x00000000}, false},
        {"no key against itself", KeyCode{0x80000000}, KeyCode{0x80000000}, true},
        {"character against a virtual key", KeyCode{0x01000000}, KeyCode{0x01740000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.bound.Matches(c.typed), c.matches);
        EXPECT_EQ(c.typed.Matches(c.bound), c.matches);
    }
}

// Every "VKEY_" name reads back as its code and that code shows its display name. The regular
// families are checked by rule, the rest one by one.
TEST(KeyCode, NameTablesRoundTrip)
{
    // CTest runs each test in a process of its own, so this display lookup is the first one;
    // it fills the name table as well.
    EXPECT_EQ(Narrow(GetVirtualKeyName(21)), "Kana");

    struct Entry {
        const wchar_t* name;
        int code;
        const char* display;
    };
    std::vector<Entry> entries = {
        {L"VKEY_BACK", 8, ""}, {L"VKEY_TAB", 9, ""}, {L"VKEY_CLEAR", 12, "Clear"}, {L"VKEY_RETURN", 13, "Return"},
        {L"VKEY_SHIFT", 16, "Shift"}, {L"VKEY_CONTROL", 17, "Control"}, {L"VKEY_MENU", 18, "Menu"},
        {L"VKEY_PAUSE", 19, "Pause"}, {L"VKEY_CAPITAL", 20, "Capital"}, {L"VKEY_KANA", 21, "Kana"},
        {L"VKEY_HANGEUL", 21, "Kana"}, {L"VKEY_HANGUL", 21, "Kana"}, {L"VKEY_JUNJA", 23, "Junja"},
        {L"VKEY_FINAL", 24, "Final"}, {L"VKEY_HANJA", 25, "Hanja"}, {L"VKEY_KANJI", 25, "Hanja"},
        {L"VKEY_ESCAPE", 27, "Escape"}, {L"VKEY_CONVERT", 28, "Convert"}, {L"VKEY_NONCONVERT", 29, "Non-convert"},
        {L"VKEY_ACCEPT", 30, "Accept"}, {L"VKEY_MODECHANGE", 31, "Mode Change"}, {L"VKEY_SPACE", 32, "Space"},
        {L"VKEY_PAGEUP", 33, "Page Up"}, {L"VKEY_PAGEDN", 34, "Page Down"}, {L"VKEY_END", 35, "End"},
        {L"VKEY_HOME", 36, "Home"}, {L"VKEY_LEFT", 37, "Left Arrow"}, {L"VKEY_UP", 38, "Up Arrow"},
        {L"VKEY_RIGHT", 39, "Right Arrow"}, {L"VKEY_DOWN", 40, "Down Arrow"}, {L"VKEY_SELECT", 41, "Select"},
        {L"VKEY_PRINT", 42, "Print"}, {L"VKEY_EXECUTE", 43, "Execute"}, {L"VKEY_SNAPSHOT", 44, "Snapshot"},
        {L"VKEY_INSERT", 45, "Insert"}, {L"VKEY_DELETE", 46, "Del"}, {L"VKEY_HELP", 47, "Help"},
        {L"VKEY_LWIN", 91, "Left Win"}, {L"VKEY_RWIN", 92, "Right Win"}, {L"VKEY_APPS", 93, "Apps"},
        {L"VKEY_SLEEP", 95, "Sleep"}, {L"VKEY_MULTIPLY", 106, "*"}, {L"VKEY_ADD", 107, "+"},
        {L"VKEY_SEPARATOR", 108, "Separator"}, {L"VKEY_SUBTRACT", 109, "-"}, {L"VKEY_DECIMAL", 110, "."},
        {L"VKEY_DIVIDE", 111, "/"}, {L"VKEY_NUMLOCK", 144, "Numlock"}, {L"VKEY_SCROLL", 145, "Scroll"},
        {L"VKEY_OEM_NEC_EQUAL", 146, "NEC Equal"}, {L"VKEY_OEM_FJ_JISHO", 146, "NEC Equal"},
        {L"VKEY_OEM_FJ_MASSHOU", 147, "Masshou"}, {L"VKEY_OEM_FJ_TOUROKU", 148, "Touroku"},
        {L"VKEY_OEM_FJ_LOYA", 149, "Loya"}, {L"VKEY_OEM_FJ_ROYA", 150, "Roya"}, {L"VKEY_LSHIFT", 160, "Left Shift"},
        {L"VKEY_RSHIFT", 161, "Right Shift"}, {L"VKEY_LCONTROL", 162, "Left Control"},
        {L"VKEY_RCONTROL", 163, "Right Control"}, {L"VKEY_LMENU", 164, "Left Menu"},
        {L"VKEY_RMENU", 165, "Right Menu"}, {L"VKEY_BROWSER_BACK", 166, "Browser Back"},
        {L"VKEY_BROWSER_FORWARD", 167, "Browser Forward"}, {L"VKEY_BROWSER_REFRESH", 168, "Browser Refresh"},
        {L"VKEY_BROWSER_STOP", 169, "Browser Stop"}, {L"VKEY_BROWSER_SEARCH", 170, "Browser Search"},
        {L"VKEY_BROWSER_FAVORITES", 171, "Browser Favorites"}, {L"VKEY_BROWSER_HOME", 172, "Browser Home"},
        {L"VKEY_VOLUME_MUTE", 173, "Volume Mute"}, {L"VKEY_VOLUME_DOWN", 174, "Volume Down"},
        {L"VKEY_VOLUME_UP", 175, "Volume Up"}, {L"VKEY_MEDIA_NEXT_TRACK", 176, "Media Next Track"},
        {L"VKEY_MEDIA_PREV_TRACK", 177, "Media Prev Track"}, {L"VKEY_MEDIA_STOP", 178, "Media Stop"},
        {L"VKEY_MEDIA_PLAY_PAUSE", 179, "Media Play Pause"}, {L"VKEY_LAUNCH_MAIL", 180, "Launch Mail"},
        {L"VKEY_LAUNCH_MEDIA_SELECT", 181, "Launch Media Select"}, {L"VKEY_LAUNCH_APP1", 182, "Launch App 1"},
        {L"VKEY_LAUNCH_APP2", 183, "Launch App 2"},
    };
    std::vector<std::pair<WString, std::string>> families; // name, display
    for (int i = 0; i < 10; ++i) {
        entries.push_back({nullptr, 48 + i, nullptr});
        families.emplace_back(WString::Format(L"VKEY_%d", i), std::to_string(i));
        entries.push_back({nullptr, 96 + i, nullptr});
        families.emplace_back(WString::Format(L"VKEY_NUMPAD%d", i), "Numpad " + std::to_string(i));
    }
    for (int i = 0; i < 26; ++i) {
        entries.push_back({nullptr, 65 + i, nullptr});
        families.emplace_back(WString(L"VKEY_") + WString(wchar_t('A' + i)), std::string(1, char('A' + i)));
    }
    for (int i = 1; i <= 24; ++i) {
        entries.push_back({nullptr, 111 + i, nullptr});
        families.emplace_back(WString::Format(L"VKEY_F%d", i), "F" + std::to_string(i));
    }
    ASSERT_EQ(entries.size(), 149u);

    size_t family = 0;
    for (const Entry& e : entries) {
        const WString name = e.name ? WString(e.name) : families[family].first;
        const std::string display = e.display ? e.display : families[family++].second;
        SCOPED_TRACE(Narrow(name));
        EXPECT_EQ(GetVirtualKeyCode(name), e.code);
        EXPECT_EQ(Narrow(GetVirtualKeyName(e.code)), display);
        EXPECT_EQ(KeyCode::Parse(name).GetVirtualKey(), e.code);
    }

    // 147 display texts, four of them on codes shown by an earlier name; nothing above 183.
    int shown = 0;
    for (int code = 0; code < 256; ++code)
        if (!GetVirtualKeyName(code).IsEmpty()) {
            ++shown;
            EXPECT_LE(code, 183);
        }
    EXPECT_EQ(shown, 143);
    // Lookups are exact.
    EXPECT_EQ(GetVirtualKeyCode(L"vkey_f5"), 0);
    EXPECT_EQ(GetVirtualKeyCode(L"VKEY_PRIOR"), 0);
    EXPECT_EQ(GetVirtualKeyCode(L""), 0);
}

// The keys controls name agree with the key-name table, and a press built from one matches the
// same combination as a string table writes it and as the native window delivers it.
TEST(KeyCode, NamedVirtualKeysAgreeWithTheNameTable)
{
    const std::pair<VirtualKey, const wchar_t*> keys[] = {
        {VirtualKey::Back, L"VKEY_BACK"},     {VirtualKey::Tab, L"VKEY_TAB"},
        {VirtualKey::Return, L"VKEY_RETURN"}, {VirtualKey::Shift, L"VKEY_SHIFT"},
        {VirtualKey::Control, L"VKEY_CONTROL"}, {VirtualKey::Alt, L"VKEY_MENU"},
        {VirtualKey::Escape, L"VKEY_ESCAPE"},
        {VirtualKey::Space, L"VKEY_SPACE"},   {VirtualKey::PageUp, L"VKEY_PAGEUP"},
        {VirtualKey::PageDown, L"VKEY_PAGEDN"}, {VirtualKey::End, L"VKEY_END"},
        {VirtualKey::Home, L"VKEY_HOME"},     {VirtualKey::Left, L"VKEY_LEFT"},
        {VirtualKey::Up, L"VKEY_UP"},         {VirtualKey::Right, L"VKEY_RIGHT"},
        {VirtualKey::Down, L"VKEY_DOWN"},     {VirtualKey::Insert, L"VKEY_INSERT"},
        {VirtualKey::Delete, L"VKEY_DELETE"},
    };
    for (const auto& [key, name] : keys) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_EQ(int(key), GetVirtualKeyCode(name));
        const KeyCode pressed = KeyCode::Pressed(key, KeyCode::kCtrl | KeyCode::kShift);
        EXPECT_EQ(Hex(pressed.code), Hex(KeyCode::Parse(WString(L"ctrl shift ") + name).code));
        EXPECT_TRUE(pressed.Matches(KeyCode::FromVirtualKey(int(key), true, 0, KeyModifier::kCtrl | KeyModifier::kShift)));
        EXPECT_FALSE(KeyCode::Pressed(key).Matches(pressed));
    }
}

// The window layer answers key state by number: the numbers it names are the framework's, or a
// modifier or lock asked after by the application would read as a key nobody holds.
TEST(KeyCode, TheWindowLayersKeyNumbersAreTheNameTables)
{
    const std::pair<int, const wchar_t*> keys[] = {
        {Platform::Window::kVirtualKeyShift, L"VKEY_SHIFT"},
        {Platform::Window::kVirtualKeyControl, L"VKEY_CONTROL"},
        {Platform::Window::kVirtualKeyAlt, L"VKEY_MENU"},
        {Platform::Window::kVirtualKeyLeftShift, L"VKEY_LSHIFT"},
        {Platform::Window::kVirtualKeyRightShift, L"VKEY_RSHIFT"},
        {Platform::Window::kVirtualKeyLeftControl, L"VKEY_LCONTROL"},
        {Platform::Window::kVirtualKeyRightControl, L"VKEY_RCONTROL"},
        {Platform::Window::kVirtualKeyLeftAlt, L"VKEY_LMENU"},
        {Platform::Window::kVirtualKeyRightAlt, L"VKEY_RMENU"},
        {Platform::Window::kVirtualKeyCapsLock, L"VKEY_CAPITAL"},
        {Platform::Window::kVirtualKeyNumLock, L"VKEY_NUMLOCK"},
        {Platform::Window::kVirtualKeyScrollLock, L"VKEY_SCROLL"},
    };
    for (const auto& [number, name] : keys) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_EQ(number, GetVirtualKeyCode(name));
    }
}

}
}
