// The port locks of this test run stay in its own folders: a real updater, or another run of the
// tests, must neither see them nor be seen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Folders/Folders.h"
#include "Platform/Midi/Alsa/PortLock.h"

namespace {

class LockFolders : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string runtime = Platform::Folders::GetRuntimeFolder();
        ASSERT_FALSE(runtime.empty());
        // Stands for /run/lock: shared by every user, sticky.
        const std::string shared = runtime + "/shared-lock";
        ::mkdir(shared.c_str(), 01777);
        ::chmod(shared.c_str(), 01777);
        Platform::Midi::PortLock::UseFolders({shared, runtime});
    }
};

[[maybe_unused]] ::testing::Environment* const kLockFolders = ::testing::AddGlobalTestEnvironment(new LockFolders);

}
