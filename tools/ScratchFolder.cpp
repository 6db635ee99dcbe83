/*
 * Makes a uniquely named folder that lives as long as its object, in memory when possible and
 * otherwise in the system's temporary folder. The name carries the process id and the object holds
 * a lock on the folder. The first use of a prefix in a process sweeps away folders whose process
 * is gone and whose lock is free, which a killed run leaves behind.
 */
#include "tools/ScratchFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace tools {

namespace {

constexpr long TMPFS_MAGIC_NUMBER = 0x01021994;
constexpr long RAMFS_MAGIC_NUMBER = 0x858458f6;

// Asks the file system for its type, since the path alone does not prove that it is held in
// memory. Creating entries needs both write and search permission.
bool IsWritableMemoryFolder(const char* path) {
    struct statfs fs {};
    if (::statfs(path, &fs) != 0) return false;
    const long type = static_cast<long>(fs.f_type);
    return (type == TMPFS_MAGIC_NUMBER || type == RAMFS_MAGIC_NUMBER) && ::access(path, W_OK | X_OK) == 0;
}

// The process id in "<prefix>-<pid>-<rest>", or 0 when the name is not of that shape.
pid_t OwnerOf(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] != '-')
        return 0;
    long long pid = 0;
    size_t i = prefix.size() + 1;
    const size_t digits = i;
    // For prefix "run", "run-123-ab" gives 123, while "run-123" and "run--ab" give 0. Checking the
    // limit at each digit keeps a long number from overflowing.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > 4194304) return 0; // above any Linux process id
    }
    if (i == digits || i >= name.size() || name[i] != '-') return 0;
    return static_cast<pid_t>(pid);
}

// Signal 0 only tests for existence. A refusal for lack of permission means the process lives, so
// only ESRCH counts. The id must be positive: others address process groups.
bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

std::filesystem::path ScratchFolder::BaseFolder(Place place) {
    if (place == Place::Memory && IsWritableMemoryFolder("/dev/shm")) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

void ScratchFolder::RemoveLeftovers(const std::filesystem::path& base, const std::string& prefix) {
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t pid = OwnerOf(name, prefix);
        if (pid <= 0 || pid == ::getpid() || !ProcessGone(pid)) continue;
        // Only real folders of our own: never a link, never someone else's.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        stale.push_back(it->path());
    }
    for (const std::filesystem::path& path : stale) {
        // O_NOFOLLOW makes the open fail if the entry became a link after the lstat above.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A process of another namespace can look gone and still hold its folder: its lock tells.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove_all(path, ec);
        ::close(fd);
    }
}

ScratchFolder::ScratchFolder(const std::string& prefix, Place place) {
    const std::filesystem::path base = BaseFolder(place);
    {
        // Once per process is enough, and spares a listing of /tmp for every run of a batch.
        static std::mutex mutex;
        static std::set<std::string> swept;
        const std::lock_guard<std::mutex> lock(mutex);
        // insert reports true only the first time, and the mutex stays held during the sweep, so
        // other threads wait for it.
        if (swept.insert((base / prefix).string()).second) RemoveLeftovers(base, prefix);
    }
    std::string name = (base / (prefix + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X characters, so it needs a writable, terminated
    // copy.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::filesystem::filesystem_error("cannot make a scratch folder", name,
                                                std::error_code(errno, std::generic_category()));
    _path = buffer.data();
    _lock = ::open(_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (_lock >= 0) ::flock(_lock, LOCK_EX | LOCK_NB);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // Removed while the lock is still held, so no other process's sweep takes the folder
    // meanwhile.
    std::filesystem::remove_all(_path, ec);
    if (_lock >= 0) ::close(_lock);
}

} // namespace tools
