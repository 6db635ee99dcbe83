// The game's own file reads take regular files only: a FIFO or a device in a file's place is
// refused at once instead of holding the game up, and a read that must not follow a link does not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/device/Device.h"
#include "engine/device/FileIO.h"
#include "engine/device/Preferences.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(FileRead, FifosDevicesAndFoldersAreRefusedAtOnce) {
    valkyn::test::TempFolder dir("valkyn-file-read");
    const fs::path fifo = dir.path() / "preferences.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fifo, fs::path("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(p.string());
        const auto start = std::chrono::steady_clock::now();
        try {
            engine::ReadFile(p, 1024);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // The preferences in a FIFO's place: the game starts with none instead of waiting for ever.
    engine::Device::SetDataFolder(dir.path());
    engine::Preferences::Reset();
    EXPECT_EQ(engine::Preferences::GetString("email"), "");
}

TEST(FileRead, AReadThatMustNotFollowALinkDoesNot) {
    valkyn::test::TempFolder dir("valkyn-file-read");
    const fs::path elsewhere = dir.path() / "elsewhere.json";
    std::ofstream(elsewhere) << R"({"email":"a@b.c","password":"x"})";
    ::chmod(elsewhere.c_str(), 0600);
    const fs::path file = dir.path() / "credentials.json";
    fs::create_symlink(elsewhere, file);
    EXPECT_THROW(engine::ReadFile(file, 1024, false), std::runtime_error);
    EXPECT_EQ(engine::ReadFile(file, 1024), R"({"email":"a@b.c","password":"x"})");
}

} // namespace
