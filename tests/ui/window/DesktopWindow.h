#pragma once
// The game's window driven as a player drives it: a private X server (with or without the
// openbox window manager), the game started as its own process, and real X input events from
// xdotool. The window tells what it shows through --state-file (app/WindowState.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/AppProcess.h"

namespace valkyn::test {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A desktop: an X server of the given size, and openbox on it when asked.
class Desktop {
public:
    Desktop(const std::string& size, bool windowManager) : x(size + "x24") {
        if (x.display.empty() || !windowManager) return;
        // openbox announces itself on the root window once it manages the screen; on a loaded
        // machine that takes a while, and one that gave up is started again.
        wmLog = fs::temp_directory_path() / ("valkyn-openbox-" + std::to_string(::getpid()) + "-" + x.display.substr(1) + ".log");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (_wm <= 0) _wm = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + x.display}, wmLog.string());
            if (Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos) {
                managed = true;
                return;
            }
            int status = 0;
            if (_wm > 0 && waitpid(_wm, &status, WNOHANG) == _wm) _wm = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Desktop() {
        if (_wm > 0) {
            kill(_wm, SIGTERM);
            Wait(_wm, 10);
        }
        if (!wmLog.empty()) fs::remove(wmLog);
    }
    std::vector<std::string> Env() const { return {"DISPLAY=" + x.display}; }
    // Runs an X client to its end and gives what it printed.
    std::string Run(const std::vector<std::string>& args) const {
        const fs::path out = fs::temp_directory_path() / ("valkyn-x-" + std::to_string(::getpid()) + ".out");
        RunApp(args, Env(), out.string(), 20);
        std::string text = ReadAll(out);
        fs::remove(out);
        return text;
    }

    PrivateXServer x;
    bool managed = false;
    // What openbox said, for a test that finds no window manager.
    fs::path wmLog;

private:
    pid_t _wm = -1;
};

// The game in its window on a desktop.
class GameWindow {
public:
    GameWindow(const Desktop& desktop, const fs::path& data, const std::vector<std::string>& extra) : _desktop(desktop) {
        _state = data / "window-state.json";
        _log = data.parent_path() / (data.filename().string() + "-window.log");
        fs::remove(_state);
        std::vector<std::string> args{VALKYN_APP, "--data", data.string(), "--state-file", _state.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> env = desktop.Env();
        // The X and D-Bus client libraries keep allocations to the end, which a sanitized build
        // would report as leaks. Offline, no sound device: the window and its input are tested.
        env.insert(env.end(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                               "VALKYN_SERVER_URL=http://127.0.0.1:9"});
        _pid = Spawn(args, env, _log.string());
    }
    ~GameWindow() { Close(); }

    // Ends the game as the desktop does (the window's close), and gives its exit status.
    int Close() {
        if (_pid <= 0) return _status;
        kill(_pid, SIGTERM);
        _status = Wait(_pid, 30);
        _pid = -1;
        return _status;
    }
    std::string Log() const { return ReadAll(_log); }

    // The last state the window wrote (an empty object before the first).
    json State() const {
        const std::string text = ReadAll(_state);
        json j = json::parse(text, nullptr, false);
        return j.is_discarded() ? json::object() : j;
    }
    // Waits until the state passes the test; false after the time.
    bool WaitFor(const std::function<bool(const json&)>& test, double seconds = 30.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            const json s = State();
            if (!s.empty() && test(s)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }
    bool WaitForButton(const std::string& name, double seconds = 30.0) {
        return WaitFor([&](const json& s) { return s["buttons"].contains(name); }, seconds);
    }
    static bool IsOpen(const json& s, const std::string& panel) {
        for (const auto& p : s["open"])
            if (p == panel) return true;
        return false;
    }

    std::string WindowId() {
        if (_id.empty()) {
            for (int i = 0; i < 200 && _id.empty(); ++i) {
                std::string out = _desktop.Run({"xdotool", "search", "--name", "^Valkyn$"});
                if (!out.empty()) _id = out.substr(0, out.find('\n'));
                else std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return _id;
    }
    // Real pointer events at a point of the window: a move, then press and release back to back
    // (within one frame of the game, as a touchpad's tap).
    void ClickAt(int x, int y) {
        _desktop.Run({"xdotool", "mousemove", "--window", WindowId(), std::to_string(x), std::to_string(y)});
        _desktop.Run({"xdotool", "click", "1"});
    }
    void Click(const std::string& button) {
        const json s = State();
        ASSERT_TRUE(s["buttons"].contains(button)) << button << " is not there to press: " << s.dump();
        ClickAt(s["buttons"][button][0], s["buttons"][button][1]);
    }
    // Real key events, to the window with the keyboard focus.
    void Key(const std::string& keys) {
        _desktop.Run({"xdotool", "windowfocus", "--sync", WindowId()});
        _desktop.Run({"xdotool", "key", keys});
    }
    void Type(const std::string& text) {
        _desktop.Run({"xdotool", "windowfocus", "--sync", WindowId()});
        _desktop.Run({"xdotool", "type", "--delay", "30", text});
    }

private:
    const Desktop& _desktop;
    fs::path _state, _log;
    pid_t _pid = -1;
    int _status = -1;
    std::string _id;
};

} // namespace valkyn::test
