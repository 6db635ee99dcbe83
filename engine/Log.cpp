#include "engine/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

namespace engine {

namespace {
bool g_enabled = true;
Log::Sink g_sink;

// The log file, when there is one, and how much has gone into it.
std::mutex g_fileMutex;
std::FILE* g_file = nullptr;
size_t g_fileBytes = 0;
constexpr size_t MAX_FILE_BYTES = 8u << 20;

// One line stays one line: control bytes (from a server's answer, a file name) are written as
// \xNN, a line break as \n.
std::string Escaped(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\x";
            out += HEX[u >> 4];
            out += HEX[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool NeedsEscaping(std::string_view message) {
    for (char c : message) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}
} // namespace

void Log::Write(LogLevel level, std::string_view raw) {
    std::string escaped;
    std::string_view message = raw;
    if (NeedsEscaping(raw)) {
        escaped = Escaped(raw);
        message = escaped;
    }
    {
        // The file keeps every line, even with the console output switched off.
        std::lock_guard lock(g_fileMutex);
        if (g_file && g_fileBytes < MAX_FILE_BYTES) {
            const int n = std::fprintf(g_file, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()), message.data());
            if (n > 0) g_fileBytes += static_cast<size_t>(n);
            if (g_fileBytes >= MAX_FILE_BYTES) std::fputs("[warning] The log is full; later lines are not kept.\n", g_file);
            std::fflush(g_file);
        }
    }
    if (!g_enabled) return;
    if (g_sink) {
        g_sink(level, message);
        return;
    }
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()), message.data());
}

bool Log::SetFile(const std::filesystem::path& file) {
    std::lock_guard lock(g_fileMutex);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_fileBytes = 0;
    if (file.empty()) return true;
    // The last run's log is kept beside this one's.
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)))
        std::filesystem::rename(file, file.string() + ".1", ec);
    g_file = std::fopen(file.c_str(), "wxe");
    return g_file != nullptr;
}

void Log::SetEnabled(bool enabled) { g_enabled = enabled; }
bool Log::Enabled() { return g_enabled; }
void Log::SetSink(Sink sink) { g_sink = std::move(sink); }

} // namespace engine
