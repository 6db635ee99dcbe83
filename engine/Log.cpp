/*
 * Sends each message to the installed sink, or to standard error with its level in front when
 * there is none. The switch and the sink are shared by the whole process.
 */
#include "engine/Log.h"

#include <cstdio>

namespace engine {

namespace {
bool g_enabled = true;
Log::Sink g_sink;

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}
} // namespace

void Log::Write(LogLevel level, std::string_view message) {
    if (!g_enabled) return;
    if (g_sink) {
        g_sink(level, message);
        return;
    }
    // A string_view need not end in a null character, so the precision limits what is read.
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()), message.data());
}

void Log::SetEnabled(bool enabled) { g_enabled = enabled; }
bool Log::Enabled() { return g_enabled; }
void Log::SetSink(Sink sink) { g_sink = std::move(sink); }

} // namespace engine
