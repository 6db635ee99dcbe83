// The data folder's lock: one holder at a time, let go with its holder; the device id is the
// user's alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "engine/device/Device.h"
#include "engine/device/FolderLock.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(FolderLock, OneHolderAtATime) {
    valkyn::test::TempFolder dir("valkyn-folder-lock");
    std::optional<engine::FolderLock> first;
    first.emplace(dir.path());
    ASSERT_TRUE(first->Held()) << first->Error();
    {
        const engine::FolderLock second(dir.path());
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(second.InUse());
        EXPECT_NE(second.Error().find(dir.path().string()), std::string::npos);
    }
    first.reset();
    const engine::FolderLock third(dir.path());
    EXPECT_TRUE(third.Held()) << third.Error();
}

TEST(FolderLock, AFolderThatCannotHoldTheLockSaysWhy) {
    valkyn::test::TempFolder dir("valkyn-folder-lock");
    const engine::FolderLock lock(dir.path() / "no-such-folder");
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.InUse());
    EXPECT_NE(lock.Error().find("cannot open"), std::string::npos);
}

TEST(FolderLock, TheDeviceIdIsReadableOnlyByItsUser) {
    valkyn::test::TempFolder dir("valkyn-device-id");
    engine::Device::SetDataFolder(dir.path());
    const std::string id = engine::Device::DeviceId();
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "device-id").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    engine::Device::SetDataFolder(dir.path());
    EXPECT_EQ(engine::Device::DeviceId(), id);
}

} // namespace
