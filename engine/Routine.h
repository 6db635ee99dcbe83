#pragma once
// Routines: resumable sequences written as C++20 coroutines and stepped once per frame.
//
//     Routine Hop(Vec2 to) { co_await Wait(0.3f); ...; co_await NextFrame(); }
//     StartRoutine(Hop(target));
//
// Write routines as member functions or free functions taking their arguments by value;
// a capturing lambda does not outlive the call that created it.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Component;
struct RoutineEntry;

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        RoutineEntry* entry = nullptr;
        Handle continuation; // the routine that awaits this one
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    bool Valid() const { return static_cast<bool>(_h); }
    Handle Release() { return std::exchange(_h, {}); }

    // Awaiting a routine runs it inside this one, starting now, and resumes when it ends.
    struct Awaiter;
    Awaiter operator co_await() &&;

private:
    Handle _h;
};

struct Routine::Awaiter {
    Routine child;
    bool await_ready() const noexcept { return !child._h || child._h.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume();
};

inline Routine::Awaiter Routine::operator co_await() && { return Awaiter{std::move(*this)}; }

struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

// Resumes in the first frame after this one whose scaled time has reached the end of the wait.
struct Wait {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// As Wait, in unscaled time: it runs on while the time scale is 0.
struct WaitRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Resumes in the first later frame in which the predicate holds (checked once per frame).
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct RoutineEntry {
    enum class WaitKind { None, Frame, Scaled, Realtime, Until };
    uint64_t id = 0;
    Ref<Component> owner;
    bool owned = false;
    Routine::Handle root;
    Routine::Handle current; // innermost routine of the awaiting chain
    WaitKind kind = WaitKind::None;
    int64_t minFrame = 0;
    double until = 0.0;
    std::function<bool()> predicate;
    bool running = false;
    bool stopRequested = false;
    bool dead = false;
};

class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    static RoutineScheduler& Current();
    static bool Exists();

    // Runs the routine at once up to its first wait. Without an owner it lives until it ends.
    RoutineHandle Start(Component* owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopOwnedBy(Component* owner);
    bool IsRunning(RoutineHandle handle) const;
    // Resumes every routine whose wait is over, in the order they were started.
    void Step();
    size_t Count() const;
    void StopAll();

private:
    RoutineEntry* Find(uint64_t id) const;
    bool Ready(RoutineEntry& e);
    void Resume(RoutineEntry& e);
    void Kill(RoutineEntry& e);
    void CompactIfIdle();

    std::vector<std::unique_ptr<RoutineEntry>> _entries;
    uint64_t _nextId = 0;
    int _busy = 0; // stepping or resuming: entries are only marked dead, not erased
    bool _hasDead = false;
};

// Waits the given scaled seconds, then calls the callback once. Stops with its owner.
RoutineHandle WaitAndExecute(Component* owner, float seconds, std::function<void()> callback);

} // namespace engine
