// Device services: the data folder, the device id, preferences and links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/AudioSource.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"
#include "engine/device/Preferences.h"
#include "engine/GameObject.h"
#include "tests/support/Harness.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Runs the device services against a scratch folder under the system's temporary directory and
// checks what they store, refuse and hand to the headless back ends. SetUp empties the folder and
// points Device at it, the tests then use the static services, and TearDown deletes the folder.
// The harness member is built before SetUp and outlives TearDown. Tests imitate a restart by
// setting the folder again or resetting the preferences.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so two tests of this fixture never read each
        // other's files.
        dir = fs::temp_directory_path() /
              ("valkyn-device-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left files under the same name; removing a folder that
        // does not exist is no error.
        fs::remove_all(dir);
        Device::SetDataFolder(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    valkyn::test::Harness h;
    fs::path dir;
};

TEST_F(DeviceTest, DeviceIdIsMadeOnceAndKept) {
    std::string id = Device::DeviceId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(fs::exists(dir / "device-id"));
    Device::SetDataFolder(dir); // as a new launch would
    EXPECT_EQ(Device::DeviceId(), id);
    // A damaged id file is replaced, not trusted.
    WriteFileAtomic(dir / "device-id", "not an id\n");
    Device::SetDataFolder(dir);
    EXPECT_NE(Device::DeviceId(), "not an id");
}

TEST_F(DeviceTest, PreferencesSurviveAndKeepEveryByte) {
    // The escape \x01 ends at z, which is no hex digit, so the string holds five bytes: a, ff, fe,
    // 01, z.
    std::string scrambled = "a\xff\xfe\x01z"; // not valid UTF-8
    Preferences::SetString("email", scrambled);
    Preferences::SetInt("count", 7);
    Preferences::Save();
    // Drops the values held in memory, so the reads below must come from the saved file.
    Preferences::Reset();
    EXPECT_EQ(Preferences::GetString("email"), scrambled);
    EXPECT_EQ(Preferences::GetInt("count"), 7);
    EXPECT_EQ(Preferences::GetInt("missing", -1), -1);
    Preferences::DeleteKey("email");
    EXPECT_FALSE(Preferences::HasKey("email"));

    // A damaged file is reported and ignored.
    WriteFileAtomic(dir / "preferences.json", "{broken");
    Preferences::Reset();
    EXPECT_EQ(Preferences::GetString("email", "none"), "none");
    EXPECT_TRUE(h.LogContains("preferences file"));
}

TEST_F(DeviceTest, OnlyWebAndMailLinksAreOpened) {
    auto* headless = dynamic_cast<HeadlessDevice*>(&Device::Backend());
    ASSERT_NE(headless, nullptr);
    EXPECT_TRUE(Device::OpenLink("https://example.org/privacy"));
    EXPECT_TRUE(Device::OpenLink("mailto:support@example.org"));
    EXPECT_FALSE(Device::OpenLink("file:///etc/passwd"));
    EXPECT_FALSE(Device::OpenLink("https://x.org/a b"));
    EXPECT_FALSE(Device::OpenLink("--help"));
    // Two links were accepted above; a refused one must not reach the back end.
    EXPECT_EQ(headless->openedLinks.size(), 2u);
    Device::Vibrate();
    EXPECT_EQ(headless->vibrations, 1);
}

TEST_F(DeviceTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
    fs::create_directories(dir);
    WriteFileAtomic(dir / "f", "old");
    WriteFileAtomic(dir / "f", "new contents", false);
    EXPECT_EQ(ReadFile(dir / "f"), "new contents");
    int entries = 0;
    // The bool adds 0 or 1, so a leftover temporary file would make the count 2.
    for (auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
    EXPECT_THROW(WriteFileAtomic(dir / "missing-folder" / "f", "x"), std::runtime_error);
    EXPECT_THROW(ReadFile(dir / "absent"), std::runtime_error);
}

TEST_F(DeviceTest, AudioSourcesReachTheRecordingBackEnd) {
    // 50 samples at 100 per second on one channel last 0.5 s.
    auto clip = std::make_shared<AudioClip>(AudioClip{"chink", 100, 1, std::vector<float>(50, 0.1f)});
    auto* src = GameObject::Create("speaker")->AddComponent<AudioSource>();
    src->clip = clip;
    src->Play();
    src->PlayOneShot(clip, 0.5f);
    EXPECT_TRUE(src->isPlaying());
    h.RunFor(0.6f); // the half-second clip has ended
    EXPECT_FALSE(src->isPlaying());
    src->SetEnabled(false);
    src->PlayOneShot(clip); // a disabled source is silent
    auto* rec = Audio::Headless();
    ASSERT_NE(rec, nullptr);
    // One entry from Play and one from the first PlayOneShot; the call on the disabled source adds
    // none.
    EXPECT_EQ(rec->PlayedClips(), (std::vector<std::string>{"chink", "chink"}));
    EXPECT_EQ(rec->records()[1].volume, 0.5f);
    EXPECT_EQ(rec->records().back().action, HeadlessAudio::Record::Action::Stop);
}

} // namespace
