/*
 * File and folder checks shared by the tools, plus the text helpers for reporting what they find.
 * The checks throw ToolFileError with the bare reason; a caller adds the name and passes both
 * through ErrorLine, which escapes them onto one line. Apart from the counter that keeps probe
 * names apart, no state is kept between calls.
 */
#include "tools/ToolFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tools {

namespace {

std::string Reason(int error) {
    return std::system_category().message(error);
}

// Meant for modes already found not to be regular files. Links don't show up here, since stat and
// fstat report on their target.
const char* Kind(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    return "is not a regular file";
}

// Owns a descriptor and closes it on every way out, including the throws in ReadInputFile. Copying
// is deleted because two owners would close the same number twice. A negative value is accepted,
// so a failed open can be wrapped first and tested afterwards.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return _fd; }

private:
    int _fd;
};

} // namespace

std::string ReadInputFile(const std::filesystem::path& path, size_t maxBytes) {
    // O_NONBLOCK so that a FIFO without a writer opens at once and is refused below.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) throw ToolFileError(Reason(errno));
    struct stat st {};
    // Asks the open descriptor, not the path, so the type and size belong to the very file being
    // read even if the path is replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0) throw ToolFileError(Reason(errno));
    if (!S_ISREG(st.st_mode)) throw ToolFileError(Kind(st.st_mode));
    const auto tooLarge = [maxBytes] {
        return ToolFileError("is larger than " + std::to_string(maxBytes) + " bytes");
    };
    // Refuses by the reported size before allocating; the checks further down cover a file that
    // yields more than it reported.
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) throw tooLarge();
    std::string data;
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        // One byte of room past the end notices a file that grows while it is read.
        if (done == data.size()) {
            if (data.size() > maxBytes) throw tooLarge();
            // A 10-byte file fills its buffer, which grows to 16, and the next read returns 0 and
            // ends the loop. The added 1 matters for size 0: a read into no room would also return
            // 0 and look like the end of the file.
            data.resize(data.size() + 1 + data.size() / 2);
        }
        const ssize_t n = ::read(fd.Get(), data.data() + done, data.size() - done);
        // A signal interrupted the read before any data arrived, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolFileError(Reason(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // The buffer may have grown past the limit, so the bytes actually read are checked once more.
    if (done > maxBytes) throw tooLarge();
    data.resize(done);
    return data;
}

void PrepareFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        throw ToolFileError("is not a folder");
    std::filesystem::create_directories(folder, ec);
    if (ec) throw ToolFileError(ec.message());
    if (!std::filesystem::is_directory(folder, ec)) throw ToolFileError("is not a folder");
    // Permissions do not tell (root, read-only mounts): a file made and removed does.
    static std::atomic<unsigned> counter{0};
    // The process id separates tools running at once, the counter separates calls within one
    // process, and O_EXCL makes open fail on an existing name, so no file already there is
    // touched.
    const std::filesystem::path probe =
        folder / (".valkyn-probe-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw ToolFileError("cannot write in it: " + Reason(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

void CheckOutputFile(const std::filesystem::path& path) {
    struct stat st {};
    // A path that can't be looked up, such as a missing file, passes; any other trouble with it is
    // left to the write.
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) throw ToolFileError(Kind(st.st_mode));
}

std::string Escaped(std::string_view text) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](unsigned char c) {
        out += "\\x";
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20, so
        // UTF-8 text would be escaped.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // The escape byte 0x1b, which starts terminal sequences, comes out as \x1b.
            hex(c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            hex(c);
            hex(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ErrorLine(std::string_view prefix, std::string_view message) {
    // Only the message is escaped; the prefix goes out as given, and the final newline is added
    // afterwards to stay a real one.
    return std::string(prefix) + ": " + Escaped(message) + "\n";
}

std::string ScratchFolderProblem(const std::filesystem::filesystem_error& error) {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Its value is quoted raw here, so the result still needs
    // ErrorLine's escaping.
    const std::string where = tmpdir && *tmpdir ? std::string("TMPDIR ") + tmpdir : std::string("/tmp");
    return "cannot make a scratch folder in the temporary folder (" + where + "): " + error.code().message();
}

} // namespace tools
