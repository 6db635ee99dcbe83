#pragma once
// A temporary data folder of a tool's own, so that a headless look at the game never touches
// the player's files. Removed with the object.
//
// Its name is "<prefix>-<pid>-<random>", made by mkdtemp (so nobody can guess it or make it
// first) and readable by its owner only. The folder is held under a lock while it lives; a
// folder of the same prefix whose process is gone and whose lock nobody holds is a leftover of
// a killed run and is removed when the next one is made.
#include <filesystem>
#include <string>

namespace tools {

class ScratchFolder {
public:
    enum class Place {
        // The system's temporary folder ($TMPDIR or /tmp): saves go through the disk's file system.
        Disk,
        // /dev/shm when it is a memory file system the process may write, else as Disk.
        Memory,
    };

    // Throws std::filesystem::filesystem_error when the folder cannot be made.
    explicit ScratchFolder(const std::string& prefix, Place place = Place::Disk);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }

    // Where folders of the place are made.
    static std::filesystem::path BaseFolder(Place place);
    // Removes the folders of this prefix in base that belong to processes that are gone.
    static void RemoveLeftovers(const std::filesystem::path& base, const std::string& prefix);

private:
    std::filesystem::path _path;
    int _lock = -1; // the folder's own descriptor, holding the lock
};

} // namespace tools
