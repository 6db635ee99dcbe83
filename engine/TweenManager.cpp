#include "engine/TweenManager.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace engine {

namespace {
TweenManager* g_manager = nullptr;
// Ids are unique for the whole process, so a handle kept from an earlier engine never names a
// tween of a later one.
uint64_t g_nextId = 0;
// Frame times are sums of float steps; this absorbs their rounding.
constexpr double TIME_EPSILON = 1e-6;

// A failing getter, setter or callback is logged and the game goes on.
template <class F> bool Guarded(const char* what, F&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string(what) + ": " + e.what());
    } catch (...) {
        Log::Error(what);
    }
    return false;
}

bool TargetAlive(const TweenEntry& e) {
    return (e.target.IsNull() || e.target.Get()) && e.Alive();
}
} // namespace

TweenManager::TweenManager() {
    if (g_manager) throw std::logic_error("only one TweenManager may exist at a time");
    g_manager = this;
}

TweenManager::~TweenManager() {
    _entries.clear();
    g_manager = nullptr;
}

TweenManager& TweenManager::Current() {
    if (!g_manager) throw std::logic_error("no TweenManager exists: create an Engine first");
    return *g_manager;
}

bool TweenManager::Exists() {
    return g_manager != nullptr;
}

Tween TweenManager::Add(std::unique_ptr<TweenEntry> entry) {
    entry->id = ++g_nextId;
    entry->firstFrame = Time::frameCount + 1;
    const uint64_t id = entry->id;
    _entries.push_back(std::move(entry));
    return Tween(id);
}

TweenEntry* TweenManager::Find(uint64_t id) const {
    if (id == 0) return nullptr;
    auto it = std::lower_bound(_entries.begin(), _entries.end(), id,
                               [](const std::unique_ptr<TweenEntry>& e, uint64_t v) { return e->id < v; });
    if (it == _entries.end() || (*it)->id != id || (*it)->ended) return nullptr;
    return it->get();
}

void TweenManager::Step() {
    ++_busy;
    const size_t count = _entries.size(); // tweens made now wait for the next frame anyway
    for (size_t i = 0; i < count; ++i) {
        TweenEntry& e = *_entries[i];
        if (e.ended || Time::frameCount < e.firstFrame) continue;
        Run(e);
    }
    --_busy;
    CompactIfIdle();
}

void TweenManager::Run(TweenEntry& e) {
    if (!TargetAlive(e)) {
        e.ended = true;
        _hasEnded = true;
        return;
    }
    e.elapsed += e.unscaled ? Time::unscaledDeltaTime : Time::deltaTime;
    if (e.elapsed + TIME_EPSILON < e.delay) return;
    if (!e.started) {
        e.started = true;
        if (!Guarded("Tween failed", [&] { e.Begin(); })) {
            e.ended = true;
            _hasEnded = true;
            return;
        }
    }
    const double active = e.elapsed - e.delay;
    if (e.duration <= 0.0f || (e.loops >= 0 && active + TIME_EPSILON >= double(e.duration) * e.loops)) {
        Finish(e);
        return;
    }
    const double inLoop = std::fmod(std::max(active, 0.0), double(e.duration)) / e.duration;
    if (!Guarded("Tween failed", [&] { e.Apply(EaseValue(e.ease, static_cast<float>(inLoop))); })) {
        e.ended = true;
        _hasEnded = true;
    }
}

void TweenManager::Finish(TweenEntry& e) {
    ++_busy; // the callback may start or kill tweens; this entry must stay where it is
    bool ok = true;
    if (!e.started) {
        e.started = true;
        ok = Guarded("Tween failed", [&] { e.Begin(); });
    }
    if (ok) ok = Guarded("Tween failed", [&] { e.Apply(1.0f); });
    e.ended = true;
    _hasEnded = true;
    // Taken out first: the callback may kill this tween, or reach it through a kept handle.
    std::function<void()> callback = std::move(e.onComplete);
    e.onComplete = nullptr;
    if (ok && callback) Guarded("Exception in tween OnComplete", callback);
    --_busy;
    CompactIfIdle();
}

void TweenManager::Kill(TweenEntry& e, bool complete) {
    if (e.ended) return;
    if (complete && TargetAlive(e)) {
        Finish(e);
        return;
    }
    e.ended = true;
    _hasEnded = true;
    CompactIfIdle();
}

int TweenManager::Kill(Object* target, bool complete) {
    if (!target) return 0;
    const Ref<Object> ref(target);
    int killed = 0;
    ++_busy;
    const size_t count = _entries.size(); // tweens made by the completions are not this call's
    for (size_t i = 0; i < count; ++i) {
        TweenEntry& e = *_entries[i];
        if (e.ended || !(e.target == ref)) continue;
        ++killed;
        Kill(e, complete);
    }
    --_busy;
    CompactIfIdle();
    return killed;
}

int TweenManager::Kill(Transform& target, bool complete) {
    return Kill(target.gameObject(), complete);
}

void TweenManager::KillAll() {
    for (auto& e : _entries)
        e->ended = true;
    _hasEnded = !_entries.empty();
    CompactIfIdle();
}

size_t TweenManager::ActiveCount() const {
    size_t n = 0;
    for (auto& e : _entries)
        n += !e->ended;
    return n;
}

void TweenManager::CompactIfIdle() {
    if (_busy > 0 || !_hasEnded) return;
    std::erase_if(_entries, [](const std::unique_ptr<TweenEntry>& e) { return e->ended; });
    _hasEnded = false;
}

} // namespace engine
