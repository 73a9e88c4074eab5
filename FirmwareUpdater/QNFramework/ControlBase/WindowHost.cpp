#include "QNFramework/ControlBase/WindowHost.h"

namespace QN {
namespace {

IWindowHost* gHost = nullptr;

void Put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t Get32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

} // namespace

void SetWindowHost(IWindowHost* host)
{
    gHost = host;
}

IWindowHost* GetWindowHost()
{
    return gHost;
}

std::array<std::uint8_t, WindowPlacementRecord::kSize> WindowPlacementRecord::Encode() const
{
    std::array<std::uint8_t, kSize> bytes{};
    const std::uint32_t fields[] = {kSize,
                                    flags,
                                    showCmd,
                                    std::uint32_t(minX),
                                    std::uint32_t(minY),
                                    std::uint32_t(maxX),
                                    std::uint32_t(maxY),
                                    std::uint32_t(left),
                                    std::uint32_t(top),
                                    std::uint32_t(right),
                                    std::uint32_t(bottom)};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        Put32(bytes.data() + 4 * i, fields[i]);
    return bytes;
}

bool WindowPlacementRecord::Decode(const std::uint8_t* bytes, std::size_t size, WindowPlacementRecord& out)
{
    // The profile is the user's to edit: a record of another size, or with coordinates that
    // would overflow when the window is fitted onto a display, is ignored.
    if (!bytes || size != kSize || Get32(bytes) != kSize)
        return false;
    constexpr std::int64_t kLimit = std::int64_t(1) << 24;
    std::int32_t coordinates[8];
    for (int i = 0; i < 8; ++i) {
        coordinates[i] = std::int32_t(Get32(bytes + 12 + 4 * i));
        if (i >= 4 && (coordinates[i] > kLimit || coordinates[i] < -kLimit))
            return false;
    }
    WindowPlacementRecord record;
    record.flags = Get32(bytes + 4);
    record.showCmd = Get32(bytes + 8);
    record.minX = coordinates[0];
    record.minY = coordinates[1];
    record.maxX = coordinates[2];
    record.maxY = coordinates[3];
    record.left = coordinates[4];
    record.top = coordinates[5];
    record.right = coordinates[6];
    record.bottom = coordinates[7];
    if (record.right <= record.left || record.bottom <= record.top)
        return false;
    out = record;
    return true;
}

}
