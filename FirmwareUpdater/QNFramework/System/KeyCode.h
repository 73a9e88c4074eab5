#pragma once
// KeyCode: one keyboard event (a character or a virtual key with the modifiers held), as the
// native window makes it, controls pass it on and hot keys bind and match it; and the key names.
#include <cstdint>

#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// The modifier word that the native window hands over with every key and pointer event.
namespace KeyModifier {
inline constexpr std::uint32_t kCtrl = 0x1;
inline constexpr std::uint32_t kLeftCtrl = 0x2;
inline constexpr std::uint32_t kRightCtrl = 0x4;
inline constexpr std::uint32_t kShift = 0x8;
inline constexpr std::uint32_t kLeftShift = 0x10;
inline constexpr std::uint32_t kRightShift = 0x20;
inline constexpr std::uint32_t kAlt = 0x40;
inline constexpr std::uint32_t kLeftAlt = 0x80;
inline constexpr std::uint32_t kRightAlt = 0x100;
inline constexpr std::uint32_t kWin = 0x200;
inline constexpr std::uint32_t kLeftWin = 0x400;
inline constexpr std::uint32_t kRightWin = 0x800;
inline constexpr std::uint32_t kExtra = 0x1000;
}

// The virtual keys that the framework handles by name; the numbers are those of the key-name
// table.
enum class VirtualKey : std::uint8_t {
    Back = 0x08,
    Tab = 0x09,
    Return = 0x0D,
    Shift = 0x10,
    Control = 0x11,
    Alt = 0x12,
    Escape = 0x1B,
    Space = 0x20,
    PageUp = 0x21,
    PageDown = 0x22,
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    Insert = 0x2D,
    Delete = 0x2E,
};

struct KeyCode {
    // Bits of `code`: the character in 0-15, the virtual key in 16-23, then these.
    static constexpr std::uint32_t kCharacterMask = 0xFFFF;
    static constexpr std::uint32_t kVirtualKeyMask = 0xFF0000;
    static constexpr std::uint32_t kCtrl = 0x1000000;
    static constexpr std::uint32_t kShift = 0x2000000;
    static constexpr std::uint32_t kAlt = 0x4000000;
    static constexpr std::uint32_t kWin = 0x8000000;
    static constexpr std::uint32_t kExtra = 0x10000000;
    static constexpr std::uint32_t kKeyDown = 0x20000000;
    // Shows no key name, matches only itself, is never bound from a string table.
    static constexpr std::uint32_t kNoKey = 0x80000000;

    // Bits of `sides`: which side's modifier key is down.
    static constexpr std::uint32_t kLeftShiftSide = 1;
    static constexpr std::uint32_t kRightShiftSide = 2;
    static constexpr std::uint32_t kLeftCtrlSide = 4;
    static constexpr std::uint32_t kRightCtrlSide = 8;
    static constexpr std::uint32_t kLeftAltSide = 16;
    static constexpr std::uint32_t kRightAltSide = 32;
    static constexpr std::uint32_t kLeftWinSide = 64;
    static constexpr std::uint32_t kRightWinSide = 128;

    std::uint32_t code = kNoKey;
    std::uint32_t sides = 0;
    // A virtual key that was down already (auto-repeat; every release); 0 for characters.
    std::uint8_t repeat = 0;

    static KeyCode FromVirtualKey(int virtualKey, bool down, std::uint8_t repeat, std::uint32_t modifiers);
    // The press of `key` with `modifiers` (kCtrl, kShift, kAlt, kWin of this struct), as a
    // control matches it.
    static constexpr KeyCode Pressed(VirtualKey key, std::uint32_t modifiers = 0);
    // `character` is one UTF-16 unit; only its low 16 bits are kept.
    static KeyCode FromCharacter(std::uint32_t character, std::uint32_t modifiers);
    static std::uint32_t ComputeSideBits(std::uint32_t modifiers);
    // A key combination as string tables write it ("ctrl shift VKEY_F5", "Alt+x", "[65]").
    // An empty text is no key.
    static KeyCode Parse(const WString& text);
    // "Ctrl+", "Alt+", "Shift+", "Cmd+" in that order, then the key's name or character.
    static WString GetDisplayText(const KeyCode& key);

    bool IsVirtualKeyDown() const;
    // Virtual keys and no-key codes compare in all bits; two characters ignore Ctrl and
    // Shift, which the character itself already reflects. `sides` and `repeat` never count.
    bool Matches(const KeyCode& other) const;
    // Two codes match exactly when these are equal: the whole code for virtual keys and no-key
    // codes, the code without Ctrl and Shift for characters.
    std::uint32_t GetMatchCode() const;
    int GetVirtualKey() const { return int((code & kVirtualKeyMask) >> 16); }
};

constexpr KeyCode KeyCode::Pressed(VirtualKey key, std::uint32_t modifiers)
{
    KeyCode pressed;
    pressed.code = kKeyDown | (std::uint32_t(key) << 16) | modifiers;
    return pressed;
}

// The code of a "VKEY_" name (exact, upper case); 0 for a name not in the table.
int GetVirtualKeyCode(const WString& name);
// The display name of a virtual-key code; empty when it has none.
WString GetVirtualKeyName(int code);
// Builds both name tables; every lookup does it on first use.
void InitVirtualKeyNameTables();

}
