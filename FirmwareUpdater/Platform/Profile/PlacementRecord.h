#pragma once
// The saved placement of the main window: the 44-byte record kept as the profile's "WP" entry
// (length, flags, show command, minimised and maximised positions, the restored rectangle), in
// little-endian order. The restored rectangle is the window's frame rectangle (its client area
// grown by the window manager's borders) while neither minimised nor maximised, in workspace
// coordinates: screen coordinates minus the work area's origin. The writer (the main window as it
// goes) and the reader (the application placing its new main window) both go through the pair
// MakePlacementRecord / GetScreenFrame below, so the reader undoes exactly what the writer did.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Platform/Profile/Profile.h"

namespace Platform::Profile {

inline constexpr std::size_t kPlacementRecordBytes = 44;
// Coordinates beyond this are not a window's; a record with one is refused.
inline constexpr std::int32_t kPlacementCoordinateLimit = 1 << 24;

// Show commands the record may hold.
inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kShowMinimized = 2;
inline constexpr std::uint32_t kShowMaximized = 3;

struct PlacementRecord {
    std::uint32_t flags = 0;
    std::uint32_t showCmd = kShowNormal;
    // Nobody reads these back; (-1, -1) says "not set".
    std::int32_t minX = -1, minY = -1;
    std::int32_t maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const PlacementRecord&) const = default;
};

// A frame rectangle on the screen, edges exclusive on the right and bottom; 64 bits, so that a
// saved rectangle moved by the work area's origin never overflows.
struct ScreenFrame {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The record of a window whose restored frame is `normal` on the screen, with the work area's
// origin at (workX, workY); coordinates are clamped to the limit.
PlacementRecord MakePlacementRecord(const ScreenFrame& normal, std::int32_t workX, std::int32_t workY,
                                    std::uint32_t showCmd);
// The inverse: the record's restored frame back on the screen.
ScreenFrame GetScreenFrame(const PlacementRecord& record, std::int32_t workX, std::int32_t workY);

std::array<std::uint8_t, kPlacementRecordBytes> EncodePlacement(const PlacementRecord& record);

// Only a record of exactly 44 bytes whose length field says 44, whose rectangle is not empty
// and whose coordinates all lie within +-2^24; the profile is the user's to edit, so anything
// else is ignored.
std::optional<PlacementRecord> DecodePlacement(std::span<const std::uint8_t> bytes);

// The profile's "WP" entry of a section (the main window's class name): read back only when it
// decodes, written whole.
std::optional<PlacementRecord> LoadPlacement(const std::string& section);
SaveResult SavePlacement(const std::string& section, const PlacementRecord& record);

}
