// The profile file and the saved placement record read back from it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/Profile/PlacementRecord.h"
#include "Platform/Profile/Profile.h"

namespace {

using namespace Platform::Profile;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Profile, EntriesLiveUnderTheStateFolderAndKeepEachOther)
{
    const std::string path = GetProfilePath();
    EXPECT_EQ(path, std::string(std::getenv("XDG_STATE_HOME")) + "/Quendra/Tolvar/Profile.ini");
    EXPECT_FALSE(ReadBinary("Window", "WP"));

    const std::uint8_t first[] = {0x00, 0x2C, 0xFF, 0xA0};
    const std::uint8_t other[] = {0x01};
    ASSERT_TRUE(WriteBinary("Window", "WP", first));
    ASSERT_TRUE(WriteBinary("Other", "X", other));
    EXPECT_EQ(ReadBinary("Window", "WP"), std::vector<std::uint8_t>(std::begin(first), std::end(first)));
    EXPECT_EQ(ReadBinary("Other", "X"), std::vector<std::uint8_t>{0x01});
    EXPECT_NE(ReadAll(path).find("WP=002CFFA0"), std::string::npos) << ReadAll(path);

    // Nothing is left beside it, and only the user may read it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        ++files;
    EXPECT_EQ(files, 1);
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::filesystem::remove(path);
}

// The user may edit the file; a broken one costs the saved state, never the run.
TEST(Profile, ABrokenFileOrValueReadsAsMissingAndIsReplacedOnWrite)
{
    const std::string path = GetProfilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const struct {
        const char* content;
    } cases[] = {{"[Window]\nWP=ABC\n"}, {"[Window]\nWP=zz\n"}, {"not a key file \x01\n[[["}, {""}};
    for (const auto& c : cases) {
        std::ofstream(path) << c.content;
        EXPECT_FALSE(ReadBinary("Window", "WP")) << c.content;
    }
    const std::uint8_t bytes[] = {0xAB};
    ASSERT_TRUE(WriteBinary("Window", "WP", bytes));
    EXPECT_EQ(ReadBinary("Window", "WP"), std::vector<std::uint8_t>{0xAB});
    EXPECT_EQ(FromHex("aBcD"), (std::vector<std::uint8_t>{0xAB, 0xCD}));
    std::filesystem::remove(path);
}

TEST(PlacementRecord, RoundTripsAsThe44ByteRecord)
{
    const PlacementRecord record{.flags = 0, .showCmd = kShowMaximized, .left = -20, .top = 10, .right = 380, .bottom = 321};
    const auto bytes = EncodePlacement(record);
    EXPECT_EQ(ToHex(bytes), "2C000000" "00000000" "03000000" "FFFFFFFF" "FFFFFFFF" "FFFFFFFF" "FFFFFFFF"
                            "ECFFFFFF" "0A000000" "7C010000" "41010000");
    EXPECT_EQ(DecodePlacement(bytes), record);
}

// The record comes from a file the user can write: it was used whatever its size, with its
// coordinates summed unchecked.
TEST(PlacementRecord, AnythingButASaneRecordIsRefused)
{
    const PlacementRecord good{.left = 0, .top = 0, .right = 400, .bottom = 311};
    const auto bytes = EncodePlacement(good);
    const std::vector<std::uint8_t> written(bytes.begin(), bytes.end());
    // The record with one 32-bit field (0 length, 3..6 the points, 7..10 the rectangle) changed.
    auto with = [&](int field, std::int32_t value) {
        auto copy = written;
        for (int i = 0; i < 4; ++i)
            copy[4 * field + i] = std::uint8_t(std::uint32_t(value) >> (8 * i));
        return copy;
    };
    auto resized = [&](std::size_t size) {
        auto copy = written;
        copy.resize(size);
        return copy;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> record;
        bool accepted;
    } cases[] = {
        {"as written", written, true},
        {"10 bytes", resized(10), false},
        {"48 bytes", resized(48), false},
        {"length field 40", with(0, 40), false},
        {"empty width", with(9, 0), false},
        {"upside down", with(10, -5), false},
        {"left at -2^24", with(7, -(1 << 24)), true},
        {"left past -2^24", with(7, -(1 << 24) - 1), false},
        {"right at INT_MAX", with(9, 0x7FFFFFFF), false},
        {"ptMax far off", with(5, 0x40000000), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodePlacement(c.record).has_value(), c.accepted) << c.what;
}

// What the main window writes is what the next start reads; a record someone shortened by hand
// is not used.
TEST(PlacementRecord, IsKeptUnderTheWindowClassAsWP)
{
    const PlacementRecord record{.showCmd = kShowNormal, .left = 10, .top = 20, .right = 410, .bottom = 331};
    ASSERT_TRUE(SavePlacement("Quendra_Window", record));
    EXPECT_EQ(LoadPlacement("Quendra_Window"), record);
    EXPECT_EQ(ReadBinary("Quendra_Window", "WP")->size(), kPlacementRecordBytes);
    EXPECT_FALSE(LoadPlacement("Other_Window"));

    const std::uint8_t tenBytes[10] = {0x2C};
    ASSERT_TRUE(WriteBinary("Quendra_Window", "WP", tenBytes));
    EXPECT_FALSE(LoadPlacement("Quendra_Window"));
    std::filesystem::remove(GetProfilePath());
}

}
