/*
 * Runs coroutines as a list of entries, stepped once per frame. Start takes over a routine's frame
 * and resumes it at once; a wait records in the entry which coroutine to continue and when, and
 * control returns to Resume. Step later goes through the entries in start order and resumes those
 * that Ready finds due. An awaited child shares its parent's entry, where current points to the
 * innermost coroutine. A stopped routine's frame is destroyed, but its entry stays in the list,
 * marked dead, until CompactIfIdle finds nothing at work.
 */
#include "engine/Routine.h"

#include <stdexcept>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {

namespace {
RoutineScheduler* g_scheduler = nullptr;
// Frame times are sums of float steps; this absorbs their rounding.
constexpr double TIME_EPSILON = 1e-6;

// Start sets the entry of a root and Awaiter that of a child, so a null one means the coroutine
// was resumed some other way.
RoutineEntry& EntryOf(Routine::Handle h) {
    RoutineEntry* e = h.promise().entry;
    if (!e) throw std::logic_error("a routine waited without being started by StartRoutine");
    return *e;
}

void Suspend(Routine::Handle h, RoutineEntry::WaitKind kind) {
    RoutineEntry& e = EntryOf(h);
    e.current = h;
    e.kind = kind;
    // Even a wait of 0 seconds, or a condition that already holds, lasts until the next frame: in
    // frame 10 this gives 11.
    e.minFrame = Time::frameCount + 1;
}
} // namespace

// Passes control straight back to the awaiting parent, within the same frame. A root has no
// parent: the no-op handle returns control to Resume, and the root stays suspended at its end,
// where done() and its exception can still be read.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        p.entry->current = p.continuation;
        return p.continuation;
    }
    return std::noop_coroutine();
}

// The child joins the parent's entry, so a wait inside it holds up the whole chain. Returning its
// handle starts it right away.
std::coroutine_handle<> Routine::Awaiter::await_suspend(Handle parent) noexcept {
    promise_type& cp = child._h.promise();
    cp.entry = parent.promise().entry;
    cp.continuation = parent;
    cp.entry->current = child._h;
    return child._h;
}

// Rethrows the child's exception inside the parent, so an uncaught one climbs the chain to the
// root. The handle is empty when an empty routine was awaited.
void Routine::Awaiter::await_resume() {
    if (child._h && child._h.promise().exception) std::rethrow_exception(child._h.promise().exception);
}

void Wait::await_suspend(Routine::Handle h) const {
    Suspend(h, RoutineEntry::WaitKind::Scaled);
    EntryOf(h).until = Time::time + seconds;
}

void WaitRealtime::await_suspend(Routine::Handle h) const {
    Suspend(h, RoutineEntry::WaitKind::Realtime);
    EntryOf(h).until = Time::realtimeSinceStartup + seconds;
}

void NextFrame::await_suspend(Routine::Handle h) const { Suspend(h, RoutineEntry::WaitKind::Frame); }

void WaitUntil::await_suspend(Routine::Handle h) const {
    Suspend(h, RoutineEntry::WaitKind::Until);
    EntryOf(h).predicate = predicate;
}

RoutineScheduler::RoutineScheduler() {
    if (g_scheduler) throw std::logic_error("only one RoutineScheduler may exist at a time");
    g_scheduler = this;
}

RoutineScheduler::~RoutineScheduler() {
    StopAll();
    g_scheduler = nullptr;
}

RoutineScheduler& RoutineScheduler::Current() {
    if (!g_scheduler) throw std::logic_error("no RoutineScheduler exists: create an Engine first");
    return *g_scheduler;
}

bool RoutineScheduler::Exists() { return g_scheduler != nullptr; }

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    if (!routine.Valid()) return {};
    if (owner && !owner->gameObject()->activeInHierarchy()) {
        Log::Warning("Routine not started: its object " + owner->gameObject()->name + " is inactive");
        return {};
    }
    auto entry = std::make_unique<RoutineEntry>();
    RoutineEntry& e = *entry;
    e.id = ++_nextId;
    // Kept apart from the reference, so that Step can tell a destroyed owner from a routine
    // started without one.
    e.owned = owner != nullptr;
    e.owner = owner;
    e.root = routine.Release();
    e.root.promise().entry = &e;
    e.current = e.root;
    // The entry lives on the heap, so e stays valid when routines started by this one make the
    // vector grow.
    _entries.push_back(std::move(entry));
    // Taken before the first run, because the entry may already be finished and erased when Start
    // returns.
    RoutineHandle handle{e.id};
    Resume(e);
    CompactIfIdle();
    return handle;
}

RoutineEntry* RoutineScheduler::Find(uint64_t id) const {
    for (auto& e : _entries)
        if (e->id == id && !e->dead) return e.get();
    return nullptr;
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const { return handle && Find(handle.id) != nullptr; }

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (!handle) return;
    if (RoutineEntry* e = Find(handle.id)) {
        Kill(*e);
        CompactIfIdle();
    }
}

void RoutineScheduler::StopOwnedBy(Component* owner) {
    if (!owner) return;
    // Walks by index, as destroying a routine runs the destructors of its locals, which may start
    // another and grow the vector.
    for (size_t i = 0; i < _entries.size(); ++i) {
        RoutineEntry& e = *_entries[i];
        if (!e.dead && e.owned && e.owner.Get() == owner) Kill(e);
    }
    CompactIfIdle();
}

void RoutineScheduler::StopAll() {
    for (size_t i = 0; i < _entries.size(); ++i)
        if (!_entries[i]->dead) Kill(*_entries[i]);
    CompactIfIdle();
}

size_t RoutineScheduler::Count() const {
    size_t n = 0;
    for (auto& e : _entries) n += !e->dead;
    return n;
}

bool RoutineScheduler::Ready(RoutineEntry& e) {
    using K = RoutineEntry::WaitKind;
    if (Time::frameCount < e.minFrame) return false;
    switch (e.kind) {
    case K::None:
    case K::Frame: return true;
    // With until at 2.5, a summed time of 2.4999995 already counts as reached.
    case K::Scaled: return Time::time + TIME_EPSILON >= e.until;
    case K::Realtime: return Time::realtimeSinceStartup + TIME_EPSILON >= e.until;
    case K::Until:
        try {
            return !e.predicate || e.predicate();
        } catch (const std::exception& ex) {
            Log::Error(std::string("Routine condition failed: ") + ex.what());
            Kill(e);
            return false;
        }
    }
    return false;
}

void RoutineScheduler::Step() {
    ++_busy;
    const size_t count = _entries.size(); // routines started now wait for the next frame
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry& e = *_entries[i];
        if (e.dead) continue;
        if (e.owned) {
            Component* c = e.owner.Get();
            // An inactive owner ends the routine instead of pausing it; activating the object
            // again does not bring it back.
            if (!c || !c->gameObject()->activeInHierarchy()) {
                Kill(e);
                continue;
            }
        }
        // The condition called by Ready may have stopped this very routine, so dead is checked
        // again.
        if (Ready(e) && !e.dead) Resume(e);
    }
    --_busy;
    CompactIfIdle();
}

void RoutineScheduler::Resume(RoutineEntry& e) {
    ++_busy;
    e.running = true;
    // The old wait is cleared before resuming, since the coroutine may record its next one before
    // resume() returns.
    e.kind = RoutineEntry::WaitKind::None;
    e.predicate = nullptr;
    e.current.resume();
    e.running = false;
    --_busy;
    if (e.root.done()) {
        if (auto ex = e.root.promise().exception) {
            try {
                std::rethrow_exception(ex);
            } catch (const std::exception& err) {
                Log::Error(std::string("Routine failed: ") + err.what());
            } catch (...) {
                Log::Error("Routine failed");
            }
        }
        Kill(e);
    } else if (e.stopRequested) {
        Kill(e);
    }
}

void RoutineScheduler::Kill(RoutineEntry& e) {
    if (e.dead) return;
    if (e.running) {
        // A routine that stops itself (or deactivates its own object) ends at its next wait.
        e.stopRequested = true;
        return;
    }
    // Set before the frame is destroyed, so a destructor in it that stops this routine again
    // returns at the first check.
    e.dead = true;
    _hasDead = true;
    if (e.root) {
        Routine::Handle root = std::exchange(e.root, {});
        e.current = {};
        // Keeps CompactIfIdle from erasing this entry while those destructors run.
        ++_busy;
        root.destroy(); // destroys the awaited child routines with it
        --_busy;
    }
}

// While _busy is above 0, callers further up still hold indexes and references into the list,
// which erasing would break.
void RoutineScheduler::CompactIfIdle() {
    if (_busy > 0 || !_hasDead) return;
    std::erase_if(_entries, [](const std::unique_ptr<RoutineEntry>& e) { return e->dead; });
    _hasDead = false;
}

namespace {
// The callback is taken by value, so the coroutine frame keeps it alive through the wait.
Routine WaitAndExecuteRoutine(float seconds, std::function<void()> callback) {
    co_await Wait{seconds};
    callback();
}
} // namespace

RoutineHandle WaitAndExecute(Component* owner, float seconds, std::function<void()> callback) {
    return RoutineScheduler::Current().Start(owner, WaitAndExecuteRoutine(seconds, std::move(callback)));
}

} // namespace engine
