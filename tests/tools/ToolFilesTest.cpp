// What the tools make of the paths they are given, and how they quote text in a message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/ToolFiles.h"

namespace {

namespace fs = std::filesystem;

struct EscapeCase {
    std::string text;
    std::string escaped;
};

// Each case pairs raw text with the exact text expected after escaping.
class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, KeepsAMessageOnOneLineAndTheTerminalInert) {
    EXPECT_EQ(tools::Escaped(GetParam().text), GetParam().escaped);
}

// The third case gives its length, since the NUL would otherwise end the string early: 3 + 1 + 4 +
// 1 = 9 bytes. The C1 literals are split because a hex escape takes every hex digit that follows,
// so the b or c would join it. Only the ESC byte of a colour sequence is escaped, which leaves its
// tail as plain text. The no-break space, c2 a0, lies just past the C1 range and is kept, as is a
// lone lead byte at the end.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Escaping,
    ::testing::Values(EscapeCase{"plain words, 'quoted' / 100%", "plain words, 'quoted' / 100%"},
                      EscapeCase{"two\nlines\r\tend", "two\\nlines\\r\\tend"},
                      EscapeCase{std::string("nul\0bell\x07", 9), "nul\\x00bell\\x07"},
                      EscapeCase{"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
                      // U+0085 and U+009B are C1 controls; é and 漢 are text.
                      EscapeCase{"a\xc2\x85"
                                 "b\xc2\x9b"
                                 "c",
                                 "a\\xc2\\x85b\\xc2\\x9bc"},
                      EscapeCase{"caf\xc3\xa9 \xe6\xbc\xa2 \xc2\xa0", "caf\xc3\xa9 \xe6\xbc\xa2 \xc2\xa0"},
                      EscapeCase{"cut \xc2", "cut \xc2"}));

// The newline inside the message is escaped; the one at the end belongs to the line itself.
TEST(ErrorLine, IsOnePrefixedLine) {
    EXPECT_EQ(tools::ErrorLine("valkyn play", "a\nb"), "valkyn play: a\\nb\n");
}

class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time apart. The removal
        // below clears what an earlier run with the same id may have left.
        dir = fs::temp_directory_path() / ("valkyn-toolfiles-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Gives the refusal's text, or a marker when the file was read, so that a mismatch shows which
    // of the two happened. Other exception types pass through and fail the test.
    std::string Refusal(const fs::path& path, size_t maxBytes = 100) {
        try {
            tools::ReadInputFile(path, maxBytes);
        } catch (const tools::ToolFileError& e) {
            return e.what();
        }
        return "(read)";
    }

    fs::path dir;
};

TEST_F(ToolFiles, ReadsRegularFilesWholeUpToTheLimit) {
    // The unnamed stream closes at the end of the statement, so the file exists, with its content,
    // before it is read.
    std::ofstream(dir / "empty");
    std::ofstream(dir / "ten") << "0123456789";
    EXPECT_EQ(tools::ReadInputFile(dir / "empty", 100), "");
    // The limit is inclusive: ten bytes pass at 10 and are refused at 9.
    EXPECT_EQ(tools::ReadInputFile(dir / "ten", 10), "0123456789");
    EXPECT_EQ(Refusal(dir / "ten", 9), "is larger than 9 bytes");
    // Files of the kernel report no size and are read to their end all the same.
    EXPECT_THAT(tools::ReadInputFile("/proc/self/status", 1u << 20), ::testing::HasSubstr("Pid:"));
}

TEST_F(ToolFiles, RefusesWhatIsNotARegularFileWithoutWaiting) {
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The link's target is its own name, so following it never ends and the system reports a loop.
    fs::create_symlink("loop", dir / "loop");
    EXPECT_EQ(Refusal(dir), "is a directory");
    EXPECT_EQ(Refusal(dir / "fifo"), "is a FIFO, not a regular file");
    EXPECT_EQ(Refusal("/dev/zero"), "is a device, not a regular file");
    // This text and the next are the C library's own messages for the error codes.
    EXPECT_EQ(Refusal(dir / "missing"), "No such file or directory");
    EXPECT_EQ(Refusal(dir / "loop"), "Too many levels of symbolic links");
}

TEST_F(ToolFiles, PreparesAFolderItCanWriteInAndRefusesAFile) {
    std::ofstream(dir / "file") << "x";
    // Neither level exists yet, so the missing parent must be made too.
    tools::PrepareFolder(dir / "a" / "b");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(fs::is_empty(dir / "a" / "b")) << "the probe file is removed";
    // The counterpart of Refusal for PrepareFolder, with its own marker for success.
    auto refusal = [](const fs::path& folder) {
        try {
            tools::PrepareFolder(folder);
        } catch (const tools::ToolFileError& e) {
            return std::string(e.what());
        }
        return std::string("(prepared)");
    };
    EXPECT_EQ(refusal(dir / "file"), "is not a folder");
    // Here the parent is a file, so the failure comes from the system, unlike the case above,
    // where the path itself is the file.
    EXPECT_EQ(refusal(dir / "file" / "sub"), "Not a directory");
}

TEST_F(ToolFiles, AnOutputFileMayBeMissingOrRegularOnly) {
    std::ofstream(dir / "file") << "x";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A path with nothing at it passes, since the output may still have to be created.
    EXPECT_NO_THROW(tools::CheckOutputFile(dir / "new"));
    EXPECT_NO_THROW(tools::CheckOutputFile(dir / "file"));
    EXPECT_THROW(tools::CheckOutputFile(dir / "fifo"), tools::ToolFileError);
    EXPECT_THROW(tools::CheckOutputFile(dir), tools::ToolFileError);
}

} // namespace
