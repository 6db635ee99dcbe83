#pragma once
// What every tool does with the files and folders it is given, so that each says the same thing
// about them: a file is read only when it is a regular file (a FIFO or a device would block or
// never end), a folder must be one the tool can write in, and the messages that quote a name or
// a file's text stay on one line and cannot drive the terminal.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools {

// The reason alone ("is a directory", "No such file or directory", ...); the caller names the file.
class ToolFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole of a regular file of at most maxBytes. Opening never blocks, whatever the path names.
std::string ReadInputFile(const std::filesystem::path& path, size_t maxBytes);

// Creates the folder when it is missing and checks that a file can be made in it.
void PrepareFolder(const std::filesystem::path& folder);

// Refuses a path that names something other than a regular file (a directory, a FIFO, a
// device), so that writing there can neither fail late nor block; a missing file is fine.
void CheckOutputFile(const std::filesystem::path& path);

// Control bytes (C0, DEL and the C1 range in UTF-8) as \n, \r, \t or \xNN; everything else as is.
std::string Escaped(std::string_view text);

// "PREFIX: MESSAGE\n" with the message escaped: the one line a tool prints for an error.
std::string ErrorLine(std::string_view prefix, std::string_view message);

// Why a scratch folder could not be made in the temporary folder (TMPDIR), for ErrorLine.
std::string ScratchFolderProblem(const std::filesystem::filesystem_error& error);

} // namespace tools
