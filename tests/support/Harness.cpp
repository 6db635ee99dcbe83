/*
 * Drives a headless engine for tests, frame by frame on the calling thread. The input calls only
 * queue events, one batch per frame; nothing reacts to them until Step, RunUntil or RunFor runs
 * frames. Engine log lines are copied into the harness through a sink, so tests can search them
 * and a timed-out wait can quote the last one.
 */
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/Camera.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

namespace valkyn::test {

using engine::InputEvent;
using engine::Vec2;

Harness::Harness(engine::EngineConfig config) : _engine(config) {
    engine::Log::SetSink([this](engine::LogLevel level, std::string_view line) {
        const char* prefix = level == engine::LogLevel::Error ? "error: " : level == engine::LogLevel::Warning ? "warning: " : "";
        _log.push_back(prefix + std::string(line));
    });
}

// Takes the sink out before the members go. The log list is declared after the engine and so is
// destroyed first; a sink left in place would write to a dead list if the engine logged while
// shutting down.
Harness::~Harness() { engine::Log::SetSink(nullptr); }

void Harness::LoadScene(const std::string& name, std::function<void()> builder) {
    // Without a builder the name must have been registered earlier.
    if (builder) engine::SceneManager::Register(name, std::move(builder));
    engine::SceneManager::Load(name);
}

void Harness::Step(int frames) {
    for (int i = 0; i < frames; ++i) _engine.Frame();
}

bool Harness::RunUntil(const std::function<bool()>& predicate, int maxFrames,
                       const std::function<std::string()>& describe) {
    // The predicate is tested before each frame and once more after the last, so a condition that
    // already holds costs no frame and a cap of 0 still tests it once.
    for (int i = 0; i < maxFrames; ++i) {
        if (predicate()) return true;
        _engine.Frame();
    }
    if (predicate()) return true;
    std::ostringstream msg;
    msg << "condition not reached within " << maxFrames << " frames (frame " << engine::Time::frameCount
        << ", time " << engine::Time::time << ")";
    if (describe) msg << "; state: " << describe();
    if (!_log.empty()) msg << "; last log line: " << _log.back();
    // This marks the test as failed but does not stop it, so callers that depend on the condition
    // have to look at the returned value.
    ADD_FAILURE() << msg.str();
    return false;
}

void Harness::RunFor(float seconds) {
    // The small slack keeps rounding in the summed frame times from costing one extra frame.
    const double end = engine::Time::time + seconds - 1e-6;
    // Scaled time may stand still, for example at time scale 0; the guard then ends the loop after
    // a million frames, without failing the test.
    int guard = 0;
    while (engine::Time::time < end && guard++ < 1000000) _engine.Frame();
}

void Harness::PressScreen(Vec2 screen) {
    _engine.headlessInput().QueueFrame({InputEvent{InputEvent::Type::PointerDown, screen}});
}

void Harness::ReleaseScreen(Vec2 screen) {
    _engine.headlessInput().QueueFrame({InputEvent{InputEvent::Type::PointerUp, screen}});
}

void Harness::TapScreen(Vec2 screen) {
    // These are two queued frames, so a tap needs at least two steps to complete.
    PressScreen(screen);
    ReleaseScreen(screen);
}

Vec2 Harness::ToScreen(Vec2 world) const {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) {
        ADD_FAILURE() << "no main camera to turn a world position into a screen position";
        return world;
    }
    // The position is worked out when the event is queued, with the camera as it is then; a camera
    // that moves before the frame runs does not shift it.
    return cam->WorldToScreenPoint(world);
}

void Harness::TapWorld(Vec2 world) { TapScreen(ToScreen(world)); }
void Harness::PressWorld(Vec2 world) { PressScreen(ToScreen(world)); }

void Harness::MovePointerWorld(Vec2 world) {
    _engine.headlessInput().QueueFrame({InputEvent{InputEvent::Type::PointerMove, ToScreen(world)}});
}

void Harness::PressKey(engine::Key key) {
    _engine.headlessInput().QueueFrame({InputEvent{InputEvent::Type::KeyDown, {}, key}});
    _engine.headlessInput().QueueFrame({InputEvent{InputEvent::Type::KeyUp, {}, key}});
}

bool Harness::LogContains(const std::string& fragment) const {
    for (auto& l : _log)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace valkyn::test
