// One engine frame with a busy scene: 1,000 active objects with an Update each, 200 live
// routines and 200 live tweens.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"

using namespace engine;

namespace {

class Spinner : public Component {
public:
    float angle = 0.0f;

protected:
    void Update() override { angle += 0.5f; }
};

class Pulse : public Component {
public:
    // Keeps a routine alive forever: waits a frame or a short time, alternately.
    Routine Loop() {
        for (;;) {
            co_await NextFrame{};
            co_await Wait{0.05f};
        }
    }
    // Keeps a tween alive forever: each move starts the next when it ends.
    void Bounce() {
        _to = Vec2{-_to.x, _to.y};
        Tweens::DOMove(transform(), _to, 0.25f).OnComplete([this] { Bounce(); });
    }

private:
    Vec2 _to{1.0f, 0.0f};
};

void BM_FrameBusyScene(benchmark::State& state) {
    Log::SetEnabled(false);
    {
        Engine engine;
        std::vector<Pulse*> pulses;
        for (int i = 0; i < 1000; ++i) {
            auto* go = GameObject::Create("unit");
            go->AddComponent<Spinner>();
            if (i < 200) pulses.push_back(go->AddComponent<Pulse>());
        }
        for (Pulse* p : pulses) {
            p->StartRoutine(p->Loop());
            p->Bounce();
        }
        engine.Frame(); // Starts run once, outside the measurement
        for (auto _ : state) engine.Frame();
        state.counters["objects"] = 1000;
        state.counters["routines"] = static_cast<double>(engine.routines().Count());
        state.counters["tweens"] = static_cast<double>(engine.tweens().ActiveCount());
    }
    Log::SetEnabled(true);
}
BENCHMARK(BM_FrameBusyScene)->Unit(benchmark::kMicrosecond);

} // namespace
