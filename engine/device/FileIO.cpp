/*
 * Writes and reads whole files through POSIX descriptors, turning failures into exceptions. A
 * write goes to a uniquely named temporary file, is synced if asked, closed, and only then renamed
 * over the target. A read opens first, checks type and size on the open descriptor, then copies in
 * blocks. Failure paths release the descriptor and remove the temporary file before they throw.
 */
#include "engine/device/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace engine {

namespace {
// Reads errno, so build the error before close or unlink can overwrite it.
std::runtime_error FileError(const std::string& what, const std::filesystem::path& path) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

std::atomic<unsigned> g_tempCounter{0};
} // namespace

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, bool sync, unsigned mode) {
    std::filesystem::path dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // Process id and counter keep concurrent writers apart: device-id in process 812 becomes
    // .device-id.tmp-812-0 on the first write. Sharing the target's folder keeps the rename within
    // one file system.
    std::filesystem::path tmp = dir / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(g_tempCounter++));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) throw FileError("cannot create", tmp);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            auto err = FileError("cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            throw err;
        }
        // A write may take only part: of 10 bytes with 4 taken, 6 go round again.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Done before the rename, so the target's name does not come to point at data that is not yet
    // on disk.
    if (sync && ::fsync(fd) != 0) {
        auto err = FileError("cannot sync", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        throw err;
    }
    if (::close(fd) != 0) {
        auto err = FileError("cannot close", tmp);
        ::unlink(tmp.c_str());
        throw err;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        auto err = FileError("cannot replace", path);
        ::unlink(tmp.c_str());
        throw err;
    }
    if (sync) {
        // The rename is a change to the folder, which needs its own sync; failure here is ignored,
        // as the new file is already in place.
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
}

std::string ReadFile(const std::filesystem::path& path, size_t maxBytes, bool followLinks) {
    // Without blocking: a FIFO or a device in the file's place must not hold the game up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ELOOP && !followLinks) throw std::runtime_error("file " + path.string() + " is a link, not a file");
        throw FileError("cannot open", path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        auto err = FileError("cannot read", path);
        ::close(fd);
        throw err;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("file " + path.string() + " is not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        throw std::runtime_error("file " + path.string() + " is too large (" + std::to_string(st.st_size) + " bytes)");
    }
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            auto err = FileError("cannot read", path);
            ::close(fd);
            throw err;
        }
        if (n == 0) break;
        // Checked before appending, so the string never exceeds maxBytes even if the file grew
        // after fstat.
        if (data.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            throw std::runtime_error("file " + path.string() + " is too large (it grew while it was read)");
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

} // namespace engine
