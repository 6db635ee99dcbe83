#pragma once
// Small file helpers. Every file the game keeps is written atomically.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Writes through a temporary file in the same folder and renames it over the target, so a crash
// leaves the old file or the new one, never a torn one. With sync the data and the folder entry
// reach the disk before it returns. The file gets the permission bits given (less the umask).
// Throws std::runtime_error naming the file on failure.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, bool sync = true, unsigned mode = 0644);

// Reads a whole file; throws std::runtime_error naming the file when it cannot be read.
// Files larger than maxBytes are refused rather than loaded, and so is anything that is not a
// regular file (a FIFO, a device, a folder), without waiting on it. Without followLinks a
// symbolic link in the file's place is refused too.
std::string ReadFile(const std::filesystem::path& path, size_t maxBytes = 64u << 20, bool followLinks = true);

} // namespace engine
