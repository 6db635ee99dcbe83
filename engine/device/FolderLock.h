#pragma once
// One game per data folder: an advisory lock on `<folder>/valkyn.lock`, held as long as the
// object lives (the whole process, in the window). The kernel lets go of it when the process
// ends however it ends, so a crash never leaves the folder locked.
#include <filesystem>
#include <string>

namespace engine {

class FolderLock {
public:
    static constexpr const char* FILE_NAME = "valkyn.lock";

    // Tries once, without waiting.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return _fd >= 0; }
    // Another process has the folder.
    bool InUse() const { return _inUse; }
    // Why the lock is not held, for the log and the player.
    const std::string& Error() const { return _error; }

private:
    int _fd = -1;
    bool _inUse = false;
    std::string _error;
};

} // namespace engine
