#pragma once
// Headless test harness: an engine stepped at the fixed frame, scripted input, captured log.
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Math.h"

namespace valkyn::test {

class Harness {
public:
    explicit Harness(engine::EngineConfig config = {});
    ~Harness();

    engine::Engine& engine() { return _engine; }

    // Registers the builder under the name (if given) and loads it now.
    void LoadScene(const std::string& name, std::function<void()> builder = {});

    void Step(int frames = 1);
    // Steps until the predicate holds. Reaching the cap fails the test with the described state.
    bool RunUntil(const std::function<bool()>& predicate, int maxFrames = 600,
                  const std::function<std::string()>& describe = {});
    // Steps frames until the scaled time has advanced by the given seconds.
    void RunFor(float seconds);

    // Pointer in screen pixels (origin bottom left): a tap is a press and, next frame, a release.
    void PressScreen(engine::Vec2 screen);
    void ReleaseScreen(engine::Vec2 screen);
    void TapScreen(engine::Vec2 screen);
    // The same through the main camera, at a world position.
    void TapWorld(engine::Vec2 world);
    void PressWorld(engine::Vec2 world);
    void MovePointerWorld(engine::Vec2 world);
    void PressKey(engine::Key key);

    const std::vector<std::string>& logLines() const { return _log; }
    bool LogContains(const std::string& fragment) const;
    void ClearLog() { _log.clear(); }

private:
    engine::Vec2 ToScreen(engine::Vec2 world) const;

    engine::Engine _engine;
    std::vector<std::string> _log;
};

} // namespace valkyn::test
