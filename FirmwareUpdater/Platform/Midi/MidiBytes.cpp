/*
 * Implements the stateless byte helpers: message lengths by status byte, little-endian packing
 * into a 32-bit word, and SysEx chunking that splits on F7 and on the size limit.
 */
#include "Platform/Midi/MidiBytes.h"

#include <algorithm>

namespace Platform::Midi {

int ShortMessageLength(std::uint8_t status)
{
    if (status < 0x80)
        return 1;
    // Note off/on, polyphonic pressure and control change (80–BF) and pitch bend (E0–EF) carry two
    // data bytes.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    // Program change and channel pressure (C0–DF) carry one.
    if (status < 0xE0)
        return 2;
    switch (status) {
    case 0xF0:
    case 0xF7:
        return 0;
    case 0xF2:
        return 3;
    case 0xF1:
    case 0xF3:
    case 0xF4:
    case 0xF5:
        return 2;
    default:
        return 1;
    }
}

bool IsShortStatus(std::uint8_t status)
{
    return status >= 0x80 && status != kSysExStart && status != kSysExEnd;
}

std::uint32_t PackShortMessage(std::span<const std::uint8_t> bytes)
{
    std::uint32_t packed = 0;
    const std::size_t count = std::min<std::size_t>(bytes.size(), 4);
    for (std::size_t i = 0; i < count; ++i)
        packed |= std::uint32_t{bytes[i]} << (8 * i);
    return packed;
}

std::vector<std::uint8_t> UnpackShortMessage(std::uint32_t packed)
{
    const auto status = static_cast<std::uint8_t>(packed & 0xFF);
    // F0 and F7 give length 0, raised to 1 so that the status byte itself is still returned.
    const int length = std::max(ShortMessageLength(status), 1);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < length; ++i)
        bytes.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
    return bytes;
}

void ForEachSysExChunk(std::span<const std::uint8_t> bytes, const SysExChunkSink& sink)
{
    while (!bytes.empty()) {
        const std::size_t limit = std::min(bytes.size(), kMaxSysExChunk);
        std::size_t length = limit;
        const auto end = std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(limit), kSysExEnd);
        // An F7 inside the window ends the chunk just after it. For example, 300 bytes with F7 at
        // index 9 give a 10-byte chunk first; without an F7 the chunk is the full 256.
        if (end != bytes.begin() + static_cast<std::ptrdiff_t>(limit))
            length = static_cast<std::size_t>(end - bytes.begin()) + 1;
        const auto chunk = bytes.first(length);
        sink(chunk, chunk.back() == kSysExEnd);
        bytes = bytes.subspan(length);
    }
}

}
