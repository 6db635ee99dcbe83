#pragma once
// For the window tests: what the running window shows, written to a file (JSON) whenever it
// changes, so that a test driving the window with real input events knows where to click and
// sees what each event did. The scene, the turn, the hero's cell and hearts, which panels are
// open, every button that a press would reach now and every cell with its place in the window,
// the text fields (a password only by its length), the window's place and the frames drawn.
#include <filesystem>
#include <string>

namespace engine {
class SdlInput;
class Window;
} // namespace engine

namespace valkyn {

class WindowState {
public:
    explicit WindowState(std::filesystem::path file) : _file(std::move(file)) {}
    // Writes the state when it is not what the file holds; drawn: frames drawn so far.
    void Update(const engine::Window& window, const engine::SdlInput& input, long long drawn, long long ticks);

private:
    std::filesystem::path _file;
    std::string _last;
    long long _lastDrawn = -1;
    double _lastWrite = 0;
};

} // namespace valkyn
