// Stepping the tween manager with a scene's worth of live tweens (moves, fades, jumps, shakes).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"

using namespace engine;

namespace {

// Keeps `count` tweens alive: each one that ends is replaced at once by its completion.
void StartLooping(GameObject* go, int kind) {
    Transform& t = go->transform();
    Tween tw;
    switch (kind % 4) {
    case 0:
        tw = Tweens::DOMove(t, {t.position().x, -t.position().y}, 0.5f);
        break;
    case 1:
        tw = Tweens::DOFade(*go->GetComponent<SpriteRenderer>(),
                            go->GetComponent<SpriteRenderer>()->color.a > 0.5f ? 0.0f : 1.0f, 0.4f);
        break;
    case 2:
        tw = Tweens::DOJump(t, {-t.position().x, t.position().y}, 0.5f, 1, 0.3f);
        break;
    default:
        tw = Tweens::DOShakePosition(t, 0.5f, 0.2f);
        break;
    }
    tw.OnComplete([go, kind] { StartLooping(go, kind); });
}

// The same 200 objects with (range 1 = 1) or without tweens: the difference is the tweens' cost.
void BM_TweenStep(benchmark::State& state) {
    Log::SetEnabled(false);
    {
        Engine engine;
        const int count = static_cast<int>(state.range(0));
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::Create("tweened");
            go->AddComponent<SpriteRenderer>();
            go->transform().SetPosition({static_cast<float>(i % 20), static_cast<float>(i / 20) + 1.0f});
            if (state.range(1)) StartLooping(go, i);
        }
        engine.Frame(); // every tween has started
        // Timed through whole frames: replacement tweens start on the frame after they are made.
        for (auto _ : state)
            engine.Frame();
        state.counters["tweens"] = static_cast<double>(engine.tweens().ActiveCount());
    }
    Log::SetEnabled(true);
}
BENCHMARK(BM_TweenStep)->Args({200, 0})->Args({200, 1});

} // namespace
