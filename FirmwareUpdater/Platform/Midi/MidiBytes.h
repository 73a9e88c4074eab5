#pragma once
// Byte-level helpers shared by the MIDI backends: message lengths, packing of short messages,
// and cutting SysEx streams into the chunks that backends hand to their listeners.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Platform::Midi {

inline constexpr std::uint8_t kSysExStart = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;

// Listeners never get more than this many SysEx bytes in one call.
inline constexpr std::size_t kMaxSysExChunk = 256;

// Length of a message that starts with this byte, as MIDI 1.0 defines it; 0 for F0 and F7
// (variable length); a data byte counts as 1.
int ShortMessageLength(std::uint8_t status);

// True for a status byte that starts a message of fixed length (not F0, F7, nor a data byte).
bool IsShortStatus(std::uint8_t status);

// Up to four bytes, first byte lowest; unused bytes are zero.
std::uint32_t PackShortMessage(std::span<const std::uint8_t> bytes);

// The bytes of a packed short message, as many as its status byte calls for.
std::vector<std::uint8_t> UnpackShortMessage(std::uint32_t packed);

// Cuts a stream of SysEx bytes into chunks of at most kMaxSysExChunk bytes, also right after
// every F7, and calls back with each chunk and whether it ends a message (its last byte is F7).
using SysExChunkSink = std::function<void(std::span<const std::uint8_t> chunk, bool complete)>;
void ForEachSysExChunk(std::span<const std::uint8_t> bytes, const SysExChunkSink& sink);

}
