/*
 * Takes the folder's lock once, in the constructor, and records the outcome instead of throwing:
 * an open descriptor when held, otherwise an error text.
 */
#include "engine/device/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

FolderLock::FolderLock(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / FILE_NAME;
    // Never through a link: the lock is this folder's own file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        _error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        _inUse = err == EWOULDBLOCK;
        _error = _inUse ? "another game is using " + folder.string() : "cannot lock " + file.string() + ": " + std::strerror(err);
        return;
    }
    // Which process has it, for whoever looks.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, so 812 written over 10432 leaves no stray digits.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    // Kept open because closing it gives up the lock.
    _fd = fd;
}

FolderLock::~FolderLock() {
    if (_fd >= 0) ::close(_fd);
}

} // namespace engine
