#include "engine/device/FileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace engine {

namespace {
std::runtime_error FileError(const std::string& what, const std::filesystem::path& path) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

std::atomic<unsigned> g_tempCounter{0};
} // namespace

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, bool sync, unsigned mode) {
    std::filesystem::path dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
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
        p += n;
        left -= static_cast<size_t>(n);
    }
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
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
}

std::string ReadFile(const std::filesystem::path& path, size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("cannot open", path);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) throw FileError("cannot read", path);
    if (static_cast<size_t>(size) > maxBytes)
        throw std::runtime_error("file " + path.string() + " is too large (" + std::to_string(size) + " bytes)");
    std::string data(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(data.data(), size)) throw FileError("cannot read", path);
    return data;
}

} // namespace engine
