#pragma once
// A temporary data folder of a tool's own, so that a headless look at the game never touches
// the player's files. Removed with the object.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace tools {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        static std::atomic<int> counter{0};
        _path = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

} // namespace tools
