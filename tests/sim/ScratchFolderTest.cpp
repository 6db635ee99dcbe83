// A tool's scratch folder: a name nobody can guess, its owner's alone, gone with the object; and
// what killed runs leave behind is cleared the next time a folder of the kind is made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "tools/ScratchFolder.h"

namespace fs = std::filesystem;
using tools::ScratchFolder;

namespace {

// A process id that was just in use and no longer is.
pid_t GonePid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A prefix of this test run's own, so that runs in parallel never see each other's folders.
std::string OwnPrefix(const std::string& what) {
    return "valkyn-scratch-test-" + what + std::to_string(::getpid());
}

void MakeFolderWithAFile(const fs::path& path) {
    fs::create_directories(path);
    std::ofstream(path / "run.sav") << "left behind";
}

TEST(ScratchFolderTest, FoldersGetUnguessableNamesOfTheirOwnerAloneAndGoWithTheObject) {
    const std::string prefix = OwnPrefix("names");
    fs::path first, second;
    {
        ScratchFolder a(prefix);
        ScratchFolder b(prefix);
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        const std::string expected = prefix + "-" + std::to_string(::getpid()) + "-";
        for (const fs::path& p : {first, second}) {
            const std::string name = p.filename().string();
            ASSERT_EQ(name.rfind(expected, 0), 0u) << name;
            EXPECT_EQ(name.size(), expected.size() + 6) << name;
            EXPECT_EQ(p.parent_path(), fs::temp_directory_path());
            struct stat st {};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        std::ofstream(first / "run.sav") << "bytes";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

TEST(ScratchFolderTest, MemoryFoldersLieOnAMemoryFileSystemWhenThereIsOne) {
    struct statfs shm {};
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994 || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable tmpfs at /dev/shm";
    ScratchFolder folder(OwnPrefix("memory"), ScratchFolder::Place::Memory);
    EXPECT_EQ(folder.path().parent_path(), fs::path("/dev/shm"));
    struct statfs fs {};
    ASSERT_EQ(::statfs(folder.path().c_str(), &fs), 0);
    EXPECT_EQ(fs.f_type, 0x01021994);
}

struct LeftoverCase {
    const char* name;
    // Makes the entry to judge in the folder and returns it.
    std::function<fs::path(const fs::path& base, const std::string& prefix)> make;
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) {
    *out << c.name;
}

class ScratchLeftoverTest : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(ScratchLeftoverTest, OnlyFoldersOfGoneProcessesThatNobodyHoldsAreRemoved) {
    const std::string prefix = OwnPrefix("leftover");
    // The entries are judged in a folder of their own; the real sweep lists the same kind of names.
    ScratchFolder base("valkyn-scratch-test-base");
    const fs::path entry = GetParam().make(base.path(), prefix);
    ScratchFolder::RemoveLeftovers(base.path(), prefix);
    EXPECT_EQ(!fs::exists(fs::symlink_status(entry)), GetParam().removed);
}

INSTANTIATE_TEST_SUITE_P(
    ScratchFolder, ScratchLeftoverTest,
    ::testing::Values(
        LeftoverCase{"FolderOfAGoneProcess",
                     [](const fs::path& base, const std::string& prefix) {
                         const fs::path p = base / (prefix + "-" + std::to_string(GonePid()) + "-a1B2c3");
                         MakeFolderWithAFile(p);
                         return p;
                     },
                     true},
        LeftoverCase{"FolderOfALiveProcess",
                     [](const fs::path& base, const std::string& prefix) {
                         const fs::path p = base / (prefix + "-" + std::to_string(::getppid()) + "-a1B2c3");
                         MakeFolderWithAFile(p);
                         return p;
                     },
                     false},
        // As a process of another namespace, whose id means nothing here, holds it.
        LeftoverCase{"FolderOfAGoneProcessStillLocked",
                     [](const fs::path& base, const std::string& prefix) {
                         const fs::path p = base / (prefix + "-" + std::to_string(GonePid()) + "-a1B2c3");
                         MakeFolderWithAFile(p);
                         const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                         ::flock(fd, LOCK_EX); // left open for the rest of the test process
                         return p;
                     },
                     false},
        LeftoverCase{"LinkNamedLikeALeftover",
                     [](const fs::path& base, const std::string& prefix) {
                         const fs::path target = base / "elsewhere";
                         MakeFolderWithAFile(target);
                         const fs::path p = base / (prefix + "-" + std::to_string(GonePid()) + "-a1B2c3");
                         fs::create_directory_symlink(target, p);
                         return p;
                     },
                     false},
        LeftoverCase{"FolderOfAnotherShape",
                     [](const fs::path& base, const std::string& prefix) {
                         const fs::path p = base / (prefix + "-failures-" + std::to_string(GonePid()));
                         MakeFolderWithAFile(p);
                         return p;
                     },
                     false}),
    [](const ::testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

TEST(ScratchFolderTest, MakingAFolderClearsTheLeftoversOfItsKind) {
    const std::string prefix = OwnPrefix("sweep");
    const fs::path leftover =
        fs::temp_directory_path() / (prefix + "-" + std::to_string(GonePid()) + "-zZ9yY8");
    MakeFolderWithAFile(leftover);
    ScratchFolder folder(prefix);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

} // namespace
