#pragma once
// The engine's log. Game code logs through it; tests can capture what was written.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);

    // Outside development builds the game switches its log output off.
    static void SetEnabled(bool enabled);
    static bool Enabled();
    // Replaces where lines go (default: standard error). Pass nullptr to restore the default.
    static void SetSink(Sink sink);
    // Also keeps every line in this file (the last run's moved to "<file>.1"), whether or not
    // the output is switched off, up to 8 MiB; an empty path closes it. False when it cannot be
    // made. Control bytes in a line are escaped everywhere, so a line is always one line.
    static bool SetFile(const std::filesystem::path& file);
};

} // namespace engine
