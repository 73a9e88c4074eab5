#pragma once
// The keyboard's side of its two SysEx exchanges: the MIDI Identity Request and Reply, and the
// update protocol (F0, header, command, two-byte length, payload, F7) with its data blocks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Midi/Virtual/SimKeyboardConfig.h"

namespace Platform::Midi::SimProtocol {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 8> kUpdateHeader = {0x00, 0x20, 0x2B, 0x4D, 0x49, 0x44, 0x49, 0x7F};
inline constexpr std::size_t kMaxBlockBytes = 512;

enum Command : std::uint8_t { kStartA = 0x01, kStartB = 0x02, kDataBlock = 0x03, kAcknowledge = 0x04, kAbort = 0x05 };

// The constant payloads of the start pair.
inline constexpr std::array<std::uint8_t, 9> kStartAPayload = {};
inline constexpr std::array<std::uint8_t, 13> kStartBPayload = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60,
                                                                0x03, 0x00, 0x37, 0x36, 0x15, 0x04};

// F0 7E <any device> 06 01 F7.
bool IsIdentityRequest(std::span<const std::uint8_t> message);

// F0 7E 7F 06 02, the manufacturer id (one byte, or the three of the update header when
// `longForm`), family, member, and the revision 00 followed by the version's ASCII digits, F7.
Bytes IdentityReply(const SimVersion& version, bool longForm);

// The keyboard's 13-byte answer: the update frame with `command` and no payload.
Bytes UpdateReply(Command command);

// The SysEx messages in a received buffer: each F0 up to its F7, or to the end when it has none.
std::vector<std::span<const std::uint8_t>> SplitSysEx(std::span<const std::uint8_t> buffer);

struct UpdateFrame {
    std::uint8_t command = 0;
    std::span<const std::uint8_t> payload;
};

// The command and payload of an update frame; nothing when the header is not the update
// header; `malformed` when the header is but the frame is not whole and consistent.
std::optional<UpdateFrame> ParseUpdateFrame(std::span<const std::uint8_t> message, bool& malformed);

// The raw bytes of a data block's payload (7-bit pairs, then the 28-bit sum as four groups);
// nothing when the payload is malformed or its sum does not check out.
std::optional<Bytes> DecodeDataBlock(std::span<const std::uint8_t> payload);

}
