/*
 * Packs keyboard events into a 32-bit code: a UTF-16 character in the low 16 bits, a virtual-key
 * byte in bits 16-23 and flag bits above, with a separate word for which side's modifier is down.
 * FromVirtualKey and FromCharacter build codes from the native modifier word, Parse builds them
 * from string-table text, and GetDisplayText turns a code back into text. Virtual-key names and
 * display texts come from one static table that is turned into two lookup maps on first use.
 * GetMatchCode decides which bits take part when hot keys are compared.
 */
#include "QNFramework/System/KeyCode.h"

#include <map>

namespace QN {

namespace {

// One row of the name table; `name` is the exact upper-case text that GetVirtualKeyCode looks up.
struct VirtualKeyEntry {
    const wchar_t* name;
    int code;
    const wchar_t* displayName; // null: the key shows only its modifiers
};

// The "VKEY_" names in ascending code order with the text each key shows. Where several names
// share a code, the first display text of that code is the one shown.
constexpr VirtualKeyEntry kVirtualKeys[] = {
    {L"VKEY_BACK", 8, nullptr},
    {L"VKEY_TAB", 9, nullptr},
    {L"VKEY_CLEAR", 12, L"Clear"},
    {L"VKEY_RETURN", 13, L"Return"},
    {L"VKEY_SHIFT", 16, L"Shift"},
    {L"VKEY_CONTROL", 17, L"Control"},
    {L"VKEY_MENU", 18, L"Menu"},
    {L"VKEY_PAUSE", 19, L"Pause"},
    {L"VKEY_CAPITAL", 20, L"Capital"},
    {L"VKEY_KANA", 21, L"Kana"},
    {L"VKEY_HANGEUL", 21, L"Hangeul"},
    {L"VKEY_HANGUL", 21, L"Hangul"},
    {L"VKEY_JUNJA", 23, L"Junja"},
    {L"VKEY_FINAL", 24, L"Final"},
    {L"VKEY_HANJA", 25, L"Hanja"},
    {L"VKEY_KANJI", 25, L"Kanji"},
    {L"VKEY_ESCAPE", 27, L"Escape"},
    {L"VKEY_CONVERT", 28, L"Convert"},
    {L"VKEY_NONCONVERT", 29, L"Non-convert"},
    {L"VKEY_ACCEPT", 30, L"Accept"},
    {L"VKEY_MODECHANGE", 31, L"Mode Change"},
    {L"VKEY_SPACE", 32, L"Space"},
    {L"VKEY_PAGEUP", 33, L"Page Up"},
    {L"VKEY_PAGEDN", 34, L"Page Down"},
    {L"VKEY_END", 35, L"End"},
    {L"VKEY_HOME", 36, L"Home"},
    {L"VKEY_LEFT", 37, L"Left Arrow"},
    {L"VKEY_UP", 38, L"Up Arrow"},
    {L"VKEY_RIGHT", 39, L"Right Arrow"},
    {L"VKEY_DOWN", 40, L"Down Arrow"},
    {L"VKEY_SELECT", 41, L"Select"},
    {L"VKEY_PRINT", 42, L"Print"},
    {L"VKEY_EXECUTE", 43, L"Execute"},
    {L"VKEY_SNAPSHOT", 44, L"Snapshot"},
    {L"VKEY_INSERT", 45, L"Insert"},
    {L"VKEY_DELETE", 46, L"Del"},
    {L"VKEY_HELP", 47, L"Help"},
    {L"VKEY_0", 48, L"0"},
    {L"VKEY_1", 49, L"1"},
    {L"VKEY_2", 50, L"2"},
    {L"VKEY_3", 51, L"3"},
    {L"VKEY_4", 52, L"4"},
    {L"VKEY_5", 53, L"5"},
    {L"VKEY_6", 54, L"6"},
    {L"VKEY_7", 55, L"7"},
    {L"VKEY_8", 56, L"8"},
    {L"VKEY_9", 57, L"9"},
    {L"VKEY_A", 65, L"A"},
    {L"VKEY_B", 66, L"B"},
    {L"VKEY_C", 67, L"C"},
    {L"VKEY_D", 68, L"D"},
    {L"VKEY_E", 69, L"E"},
    {L"VKEY_F", 70, L"F"},
    {L"VKEY_G", 71, L"G"},
    {L"VKEY_H", 72, L"H"},
    {L"VKEY_I", 73, L"I"},
    {L"VKEY_J", 74, L"J"},
    {L"VKEY_K", 75, L"K"},
    {L"VKEY_L", 76, L"L"},
    {L"VKEY_M", 77, L"M"},
    {L"VKEY_N", 78, L"N"},
    {L"VKEY_O", 79, L"O"},
    {L"VKEY_P", 80, L"P"},
    {L"VKEY_Q", 81, L"Q"},
    {L"VKEY_R", 82, L"R"},
    {L"VKEY_S", 83, L"S"},
    {L"VKEY_T", 84, L"T"},
    {L"VKEY_U", 85, L"U"},
    {L"VKEY_V", 86, L"V"},
    {L"VKEY_W", 87, L"W"},
    {L"VKEY_X", 88, L"X"},
    {L"VKEY_Y", 89, L"Y"},
    {L"VKEY_Z", 90, L"Z"},
    {L"VKEY_LWIN", 91, L"Left Win"},
    {L"VKEY_RWIN", 92, L"Right Win"},
    {L"VKEY_APPS", 93, L"Apps"},
    {L"VKEY_SLEEP", 95, L"Sleep"},
    {L"VKEY_NUMPAD0", 96, L"Numpad 0"},
    {L"VKEY_NUMPAD1", 97, L"Numpad 1"},
    {L"VKEY_NUMPAD2", 98, L"Numpad 2"},
    {L"VKEY_NUMPAD3", 99, L"Numpad 3"},
    {L"VKEY_NUMPAD4", 100, L"Numpad 4"},
    {L"VKEY_NUMPAD5", 101, L"Numpad 5"},
    {L"VKEY_NUMPAD6", 102, L"Numpad 6"},
    {L"VKEY_NUMPAD7", 103, L"Numpad 7"},
    {L"VKEY_NUMPAD8", 104, L"Numpad 8"},
    {L"VKEY_NUMPAD9", 105, L"Numpad 9"},
    {L"VKEY_MULTIPLY", 106, L"*"},
    {L"VKEY_ADD", 107, L"+"},
    {L"VKEY_SEPARATOR", 108, L"Separator"},
    {L"VKEY_SUBTRACT", 109, L"-"},
    {L"VKEY_DECIMAL", 110, L"."},
    {L"VKEY_DIVIDE", 111, L"/"},
    {L"VKEY_F1", 112, L"F1"},
    {L"VKEY_F2", 113, L"F2"},
    {L"VKEY_F3", 114, L"F3"},
    {L"VKEY_F4", 115, L"F4"},
    {L"VKEY_F5", 116, L"F5"},
    {L"VKEY_F6", 117, L"F6"},
    {L"VKEY_F7", 118, L"F7"},
    {L"VKEY_F8", 119, L"F8"},
    {L"VKEY_F9", 120, L"F9"},
    {L"VKEY_F10", 121, L"F10"},
    {L"VKEY_F11", 122, L"F11"},
    {L"VKEY_F12", 123, L"F12"},
    {L"VKEY_F13", 124, L"F13"},
    {L"VKEY_F14", 125, L"F14"},
    {L"VKEY_F15", 126, L"F15"},
    {L"VKEY_F16", 127, L"F16"},
    {L"VKEY_F17", 128, L"F17"},
    {L"VKEY_F18", 129, L"F18"},
    {L"VKEY_F19", 130, L"F19"},
    {L"VKEY_F20", 131, L"F20"},
    {L"VKEY_F21", 132, L"F21"},
    {L"VKEY_F22", 133, L"F22"},
    {L"VKEY_F23", 134, L"F23"},
    {L"VKEY_F24", 135, L"F24"},
    {L"VKEY_NUMLOCK", 144, L"Numlock"},
    {L"VKEY_SCROLL", 145, L"Scroll"},
    {L"VKEY_OEM_NEC_EQUAL", 146, L"NEC Equal"},
    {L"VKEY_OEM_FJ_JISHO", 146, L"Jisho"},
    {L"VKEY_OEM_FJ_MASSHOU", 147, L"Masshou"},
    {L"VKEY_OEM_FJ_TOUROKU", 148, L"Touroku"},
    {L"VKEY_OEM_FJ_LOYA", 149, L"Loya"},
    {L"VKEY_OEM_FJ_ROYA", 150, L"Roya"},
    {L"VKEY_LSHIFT", 160, L"Left Shift"},
    {L"VKEY_RSHIFT", 161, L"Right Shift"},
    {L"VKEY_LCONTROL", 162, L"Left Control"},
    {L"VKEY_RCONTROL", 163, L"Right Control"},
    {L"VKEY_LMENU", 164, L"Left Menu"},
    {L"VKEY_RMENU", 165, L"Right Menu"},
    {L"VKEY_BROWSER_BACK", 166, L"Browser Back"},
    {L"VKEY_BROWSER_FORWARD", 167, L"Browser Forward"},
    {L"VKEY_BROWSER_REFRESH", 168, L"Browser Refresh"},
    {L"VKEY_BROWSER_STOP", 169, L"Browser Stop"},
    {L"VKEY_BROWSER_SEARCH", 170, L"Browser Search"},
    {L"VKEY_BROWSER_FAVORITES", 171, L"Browser Favorites"},
    {L"VKEY_BROWSER_HOME", 172, L"Browser Home"},
    {L"VKEY_VOLUME_MUTE", 173, L"Volume Mute"},
    {L"VKEY_VOLUME_DOWN", 174, L"Volume Down"},
    {L"VKEY_VOLUME_UP", 175, L"Volume Up"},
    {L"VKEY_MEDIA_NEXT_TRACK", 176, L"Media Next Track"},
    {L"VKEY_MEDIA_PREV_TRACK", 177, L"Media Prev Track"},
    {L"VKEY_MEDIA_STOP", 178, L"Media Stop"},
    {L"VKEY_MEDIA_PLAY_PAUSE", 179, L"Media Play Pause"},
    {L"VKEY_LAUNCH_MAIL", 180, L"Launch Mail"},
    {L"VKEY_LAUNCH_MEDIA_SELECT", 181, L"Launch Media Select"},
    {L"VKEY_LAUNCH_APP1", 182, L"Launch App 1"},
    {L"VKEY_LAUNCH_APP2", 183, L"Launch App 2"},
};

struct VirtualKeyNameTable {
    std::map<WString, int> codes;
    std::map<int, WString> displayNames;

    VirtualKeyNameTable()
    {
        for (const VirtualKeyEntry& entry : kVirtualKeys) {
            codes.emplace(entry.name, entry.code);
            // emplace keeps the first entry per code, so code 21 shows "Kana" rather than
            // "Hangeul" or "Hangul"; rows with a null display text add nothing, so
            // GetVirtualKeyName returns empty for VKEY_BACK and VKEY_TAB.
            if (entry.displayName)
                displayNames.emplace(entry.code, entry.displayName);
        }
    }
};

const VirtualKeyNameTable& GetTables()
{
    // A function-local static, built on the first call; the language runs that construction once
    // even when several threads make the first call together.
    static const VirtualKeyNameTable tables;
    return tables;
}

// Maps the native modifier word to the KeyCode flag bits; the left and right flags are dropped
// here and kept only by ComputeSideBits. Example: kCtrl | kLeftCtrl (0x3) gives KeyCode::kCtrl
// (0x1000000).
std::uint32_t ModifierBits(std::uint32_t modifiers)
{
    std::uint32_t bits = 0;
    if (modifiers & KeyModifier::kCtrl)
        bits |= KeyCode::kCtrl;
    if (modifiers & KeyModifier::kShift)
        bits |= KeyCode::kShift;
    if (modifiers & KeyModifier::kAlt)
        bits |= KeyCode::kAlt;
    if (modifiers & KeyModifier::kWin)
        bits |= KeyCode::kWin;
    if (modifiers & KeyModifier::kExtra)
        bits |= KeyCode::kExtra;
    return bits;
}

// Key events carry UTF-16 units, and a character beyond the first plane arrives as its two
// surrogates, the low one last; the last unit of a written key is that low surrogate.
std::uint32_t LastUtf16Unit(wchar_t c)
{
    // With a 16-bit wchar_t every value takes this branch. With a wider wchar_t, U+10000 gives
    // (0x10000 - 0x10000) & 0x3FF = 0, so the result is 0xDC00.
    const auto value = std::uint32_t(c);
    if (value <= 0xFFFF)
        return value;
    return 0xDC00 | ((value - 0x10000) & 0x3FF);
}

}

KeyCode KeyCode::FromVirtualKey(int virtualKey, bool down, std::uint8_t repeat, std::uint32_t modifiers)
{
    // Only the low byte of the virtual key is kept: 0x170 becomes 0x70 before the shift, so it
    // cannot spill into the flag bits.
    std::uint32_t code = (std::uint32_t(virtualKey) & 0xFF) << 16;
    if (down)
        code |= kKeyDown;
    // A release gets no kKeyDown, so it never matches a Pressed() code, which always sets that
    // bit.
    return {code | ModifierBits(modifiers), ComputeSideBits(modifiers), repeat};
}

KeyCode KeyCode::FromCharacter(std::uint32_t character, std::uint32_t modifiers)
{
    // Masking to 16 bits leaves the virtual-key byte zero, which is how the rest of the code tells
    // a character from a virtual key; characters carry no kKeyDown and a repeat of 0.
    return {(character & kCharacterMask) | ModifierBits(modifiers), ComputeSideBits(modifiers), 0};
}

std::uint32_t KeyCode::ComputeSideBits(std::uint32_t modifiers)
{
    // A side counts only together with its general flag.
    static constexpr struct {
        std::uint32_t flags;
        std::uint32_t side;
    } kSides[] = {
        {KeyModifier::kShift | KeyModifier::kLeftShift, kLeftShiftSide},
        {KeyModifier::kShift | KeyModifier::kRightShift, kRightShiftSide},
        {KeyModifier::kCtrl | KeyModifier::kLeftCtrl, kLeftCtrlSide},
        {KeyModifier::kCtrl | KeyModifier::kRightCtrl, kRightCtrlSide},
        {KeyModifier::kAlt | KeyModifier::kLeftAlt, kLeftAltSide},
        {KeyModifier::kAlt | KeyModifier::kRightAlt, kRightAltSide},
        {KeyModifier::kWin | KeyModifier::kLeftWin, kLeftWinSide},
        {KeyModifier::kWin | KeyModifier::kRightWin, kRightWinSide},
    };
    // Example: kShift | kLeftShift (0x18) yields kLeftShiftSide, while kLeftShift alone (0x10)
    // yields 0.
    std::uint32_t sides = 0;
    for (const auto& s : kSides)
        if ((modifiers & s.flags) == s.flags)
            sides |= s.side;
    return sides;
}

KeyCode KeyCode::Parse(const WString& text)
{
    // An empty text yields the default code, kNoKey, which LoadFromStringTable skips.
    if (text.IsEmpty())
        return {};
    // Plain substring tests: the separators between the parts do not matter, and a key name
    // such as "VKEY_LSHIFT" counts as Shift too.
    const WString upper = text.ToUpper();
    const bool ctrl = upper.Find(L"CTRL") >= 0;
    const bool alt = upper.Find(L"ALT") >= 0;
    const bool shift = upper.Find(L"SHIFT") >= 0;
    const bool command = upper.Find(L"COMMAND") >= 0;
    // A character keeps only Alt from the text; Ctrl, Shift and Command are not applied to it, and
    // GetMatchCode ignores Ctrl and Shift on characters in any case.
    const std::uint32_t characterModifiers = alt ? KeyModifier::kAlt : 0;

    const int keyName = upper.Find(L"VKEY_");
    if (keyName >= 0) {
        // GetVirtualKeyCode needs an exact name, so the key name must run to the end of the text:
        // "CTRL VKEY_F5" gives 116 << 16 | kKeyDown | kCtrl, while "VKEY_F5 CTRL" looks up
        // "VKEY_F5 CTRL", finds nothing and keeps virtual key 0.
        std::uint32_t code = (std::uint32_t(GetVirtualKeyCode(upper.MidToEnd(keyName))) & 0xFF) << 16 | kKeyDown;
        if (ctrl)
            code |= kCtrl;
        if (shift)
            code |= kShift;
        if (alt)
            code |= kAlt;
        if (command)
            code |= kWin;
        // Parsed virtual keys carry no side bits and no repeat count; matching uses neither of
        // them.
        return {code, 0, 0};
    }

    const int open = upper.Find(L'[');
    if (open >= 0) {
        const int close = upper.Find(L']');
        // With "[" but no "]", the result is a code holding only kKeyDown.
        if (close < 0)
            return {kKeyDown, 0, 0};
        // A "]" before the "[" encloses nothing (and must not read as "the rest").
        const int length = close - open - 1;
        // "[65]": open 0, close 3, length 2, so "65" is read and becomes character 65.
        const int number = length > 0 ? upper.Mid(open + 1, length).ToInt() : 0;
        return FromCharacter(std::uint32_t(number) & kCharacterMask, characterModifiers);
    }

    // Otherwise the key is the last unit of the original, not upper-cased, text, so "Alt+x" gives
    // 'x' (0x78) with kAlt.
    return FromCharacter(LastUtf16Unit(text.GetBuffer()[text.GetLength() - 1]), characterModifiers);
}

WString KeyCode::GetDisplayText(const KeyCode& key)
{
    const std::uint32_t code = key.code;
    WString text;
    if (code & kCtrl)
        text += L"Ctrl+";
    if (code & kAlt)
        text += L"Alt+";
    if (code & kShift)
        text += L"Shift+";
    if (code & kWin)
        text += L"Cmd+";
    // A no-key code shows only its modifier prefixes.
    if (code & kNoKey)
        return text;
    // A virtual key with no display text adds nothing here, so Ctrl with VKEY_BACK shows as
    // "Ctrl+".
    if (key.GetVirtualKey() != 0)
        return text + GetVirtualKeyName(key.GetVirtualKey());
    const std::uint32_t c = code & kCharacterMask;
    // Character 1 shows as "Ctrl+A" (1 + 64 = 65), and 26 as "Ctrl+Z".
    if (c >= 1 && c <= 26) // a control character: Ctrl with its letter
        text += WString(L"Ctrl+") + WString(wchar_t(c + 64));
    else if (c >= 33 && c <= 126)
        text += WString(wchar_t(c));
    // Characters 0, 27 to 32 and from 127 up add no text after the modifiers.
    return text;
}

bool KeyCode::IsVirtualKeyDown() const
{
    // True only for the press of a virtual key: a character (virtual byte 0), a no-key code or a
    // release each give false.
    return (code & kVirtualKeyMask) != 0 && (code & kNoKey) == 0 && (code & kKeyDown) != 0;
}

bool KeyCode::Matches(const KeyCode& other) const
{
    return GetMatchCode() == other.GetMatchCode();
}

std::uint32_t KeyCode::GetMatchCode() const
{
    // Example: Ctrl+'a' as a character, 0x1000061, matches as 0x61, the same as plain 'a'; Ctrl+F5
    // as a virtual key keeps kCtrl and kKeyDown, so it matches only another Ctrl+F5 press.
    if (code & (kNoKey | kVirtualKeyMask))
        return code;
    return code & ~(kCtrl | kShift);
}

int GetVirtualKeyCode(const WString& name)
{
    const auto& codes = GetTables().codes;
    const auto found = codes.find(name);
    // An unknown name gives 0, which Parse places as virtual key 0, the same byte a character has.
    return found == codes.end() ? 0 : found->second;
}

WString GetVirtualKeyName(int code)
{
    const auto& names = GetTables().displayNames;
    const auto found = names.find(code);
    return found == names.end() ? WString() : found->second;
}

void InitVirtualKeyNameTables()
{
    // Only forces both tables to be built now rather than on the first lookup.
    GetTables();
}

}
