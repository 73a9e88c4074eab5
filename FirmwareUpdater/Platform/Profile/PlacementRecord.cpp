/*
 * Turns a window's restored frame into the 44-byte placement record, and back, and keeps it as the
 * profile's "WP" entry. MakePlacementRecord subtracts the work area's origin and clamps each edge,
 * and GetScreenFrame adds the origin back in 64 bits. EncodePlacement writes eleven little-endian
 * 32-bit fields, the length first. DecodePlacement reads the same fields and rejects a record
 * whose length, coordinates or rectangle fail its checks. LoadPlacement and SavePlacement pass
 * those bytes through the profile's ReadBinary and WriteBinary.
 */
#include "Platform/Profile/PlacementRecord.h"

#include "Platform/Profile/Profile.h"

#include <algorithm>

namespace Platform::Profile {
namespace {

constexpr const char* kPlacementKey = "WP";

// Writes the least significant byte first, so 44 is stored as 2C 00 00 00 whatever the host's byte
// order.
void Put(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t Get(const std::uint8_t* at)
{
    // The inverse of Put; a coordinate of -1 stored as FF FF FF FF comes back as 0xFFFFFFFF, and
    // the caller's conversion to int32 makes it -1 again.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

bool InRange(std::int32_t value)
{
    return value >= -kPlacementCoordinateLimit && value <= kPlacementCoordinateLimit;
}

// Takes 64 bits because a screen edge minus the origin may exceed int32; a left edge of 20,000,000
// with workX 0 is stored as 16,777,216 instead of wrapping.
std::int32_t Clamp(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, -kPlacementCoordinateLimit, kPlacementCoordinateLimit));
}

}

PlacementRecord MakePlacementRecord(const ScreenFrame& normal, std::int32_t workX, std::int32_t workY,
                                    std::uint32_t showCmd)
{
    PlacementRecord record;
    record.showCmd = showCmd;
    // A frame at screen x 100 with the work area starting at x 40 is saved with left 60.
    record.left = Clamp(normal.left - workX);
    record.top = Clamp(normal.top - workY);
    record.right = Clamp(normal.right - workX);
    record.bottom = Clamp(normal.bottom - workY);
    return record;
}

ScreenFrame GetScreenFrame(const PlacementRecord& record, std::int32_t workX, std::int32_t workY)
{
    // Each field is widened before the origin is added, so a coordinate at the limit plus a large
    // origin cannot overflow.
    return {std::int64_t(record.left) + workX, std::int64_t(record.top) + workY, std::int64_t(record.right) + workX,
            std::int64_t(record.bottom) + workY};
}

std::array<std::uint8_t, kPlacementRecordBytes> EncodePlacement(const PlacementRecord& record)
{
    // The order fixes the byte offsets: length at 0, flags at 4, show command at 8, minimised
    // position at 12, maximised position at 20 and rectangle at 28 to 43. DecodePlacement reads
    // the same indexes, so both must change together.
    const std::uint32_t fields[] = {
        std::uint32_t(kPlacementRecordBytes), record.flags, record.showCmd,
        std::uint32_t(record.minX), std::uint32_t(record.minY), std::uint32_t(record.maxX), std::uint32_t(record.maxY),
        std::uint32_t(record.left), std::uint32_t(record.top), std::uint32_t(record.right), std::uint32_t(record.bottom),
    };
    std::array<std::uint8_t, kPlacementRecordBytes> bytes{};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        Put(bytes.data() + 4 * i, fields[i]);
    return bytes;
}

std::optional<PlacementRecord> DecodePlacement(std::span<const std::uint8_t> bytes)
{
    // A span of the wrong size is refused before any Get, so the reads below never run past its
    // end.
    if (bytes.size() != kPlacementRecordBytes || Get(bytes.data()) != kPlacementRecordBytes)
        return std::nullopt;
    auto field = [&](int index) { return std::int32_t(Get(bytes.data() + 4 * index)); };
    PlacementRecord record;
    // Flags and show command are taken as stored; only the coordinates below are checked.
    record.flags = Get(bytes.data() + 4);
    record.showCmd = Get(bytes.data() + 8);
    record.minX = field(3);
    record.minY = field(4);
    record.maxX = field(5);
    record.maxY = field(6);
    record.left = field(7);
    record.top = field(8);
    record.right = field(9);
    record.bottom = field(10);
    // Every coordinate, the unused positions included, must be within the limit: (-1, -1) passes,
    // while one value of 2^30 refuses the whole record.
    for (const std::int32_t value : {record.minX, record.minY, record.maxX, record.maxY, record.left, record.top,
                                     record.right, record.bottom})
        if (!InRange(value))
            return std::nullopt;
    // An empty or inverted rectangle is refused; left 10 with right 10 has no width.
    if (record.right <= record.left || record.bottom <= record.top)
        return std::nullopt;
    return record;
}

std::optional<PlacementRecord> LoadPlacement(const std::string& section)
{
    // A missing entry or one that is not hex gives nullopt here, as a failed decode does.
    const auto bytes = ReadBinary(section, kPlacementKey);
    return bytes ? DecodePlacement(*bytes) : std::nullopt;
}

SaveResult SavePlacement(const std::string& section, const PlacementRecord& record)
{
    return WriteBinary(section, kPlacementKey, EncodePlacement(record));
}

}
