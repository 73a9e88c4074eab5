// The profile file and the saved placement record read back from it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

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
    ASSERT_EQ(WriteBinary("Window", "WP", first), SaveResult::Saved);
    ASSERT_EQ(WriteBinary("Other", "X", other), SaveResult::Saved);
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
    ASSERT_EQ(WriteBinary("Window", "WP", bytes), SaveResult::Saved);
    EXPECT_EQ(ReadBinary("Window", "WP"), std::vector<std::uint8_t>{0xAB});
    EXPECT_EQ(FromHex("aBcD"), (std::vector<std::uint8_t>{0xAB, 0xCD}));
    std::filesystem::remove(path);
}

// Opens the FIFO's other end if `read` has not returned within a generous bound, so that a read
// that blocks on it fails the test instead of hanging it. True when it had to.
bool UnblockedFifo(const std::string& fifo, const std::function<void()>& read)
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false, unblocked = false;
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (changed.wait_for(held, std::chrono::seconds(30), [&] { return done; }))
            return;
        unblocked = true;
        held.unlock();
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    });
    read();
    {
        std::lock_guard held(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    return unblocked;
}

// What stands in the profile's place may be anything. A FIFO held the start forever, a device or
// a huge file would be read whole, and the write at exit replaced each with a file of its own.
// Anything but a regular file within the limit reads as no profile and is never written over.
TEST(Profile, AnythingButASmallRegularFileIsReadAsMissingAndLeftAlone)
{
    namespace fs = std::filesystem;
    const std::string path = GetProfilePath();
    fs::create_directories(fs::path(path).parent_path());
    const std::string entry = "[Window]\nWP=AB\n";
    const std::string large = entry + "#" + std::string(kProfileSizeLimit, 'x') + "\n";
    const struct {
        const char* what;
        std::function<void()> make;
        fs::file_type type;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"a folder", [&] { fs::create_directory(path); }, fs::file_type::directory},
        {"a file past the limit", [&] { std::ofstream(path) << large; }, fs::file_type::regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::optional<std::vector<std::uint8_t>> value;
        SaveResult saved = SaveResult::Saved;
        const std::uint8_t bytes[] = {0xCD};
        EXPECT_FALSE(UnblockedFifo(path, [&] { value = ReadBinary("Window", "WP"); })) << "the read blocked";
        EXPECT_FALSE(UnblockedFifo(path, [&] { saved = WriteBinary("Window", "WP", bytes); })) << "the write blocked";
        EXPECT_FALSE(value);
        EXPECT_EQ(saved, SaveResult::Refused);
        EXPECT_EQ(fs::symlink_status(path).type(), c.type);
        if (c.type == fs::file_type::regular) {
            EXPECT_TRUE(ReadAll(path) == large) << "the file was written over";
        }
        fs::remove(path);
    }
    // At the limit it is read.
    std::ofstream(path) << entry + "#" + std::string(kProfileSizeLimit - entry.size() - 2, 'x') + "\n";
    ASSERT_EQ(fs::file_size(path), kProfileSizeLimit);
    EXPECT_EQ(ReadBinary("Window", "WP"), std::vector<std::uint8_t>{0xAB});
    fs::remove(path);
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
    ASSERT_EQ(SavePlacement("Quendra_Window", record), SaveResult::Saved);
    EXPECT_EQ(LoadPlacement("Quendra_Window"), record);
    EXPECT_EQ(ReadBinary("Quendra_Window", "WP")->size(), kPlacementRecordBytes);
    EXPECT_FALSE(LoadPlacement("Other_Window"));

    const std::uint8_t tenBytes[10] = {0x2C};
    ASSERT_EQ(WriteBinary("Quendra_Window", "WP", tenBytes), SaveResult::Saved);
    EXPECT_FALSE(LoadPlacement("Quendra_Window"));
    std::filesystem::remove(GetProfilePath());
}

}
