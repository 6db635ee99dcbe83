/*
 * Handle calls look their entry up by id in the current manager and act on it, or do nothing when
 * the lookup gives null.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/TweenManager.h"

namespace engine {

namespace {
// Null for id 0, an ended tween or no manager. Compaction frees ended entries, so the pointer must
// not be kept between calls.
TweenEntry* EntryOf(uint64_t id) {
    return TweenManager::Exists() ? TweenManager::Current().Find(id) : nullptr;
}
} // namespace

float EaseValue(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return t * (2.0f - t);
    case Ease::InOutQuad:
        // At t = 0.75 this gives 1 - 2 * 0.25 * 0.25 = 0.875; the two halves meet at 0.5.
        return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    }
    return t;
}

bool Tween::IsActive() const {
    return EntryOf(_id) != nullptr;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (TweenEntry* e = EntryOf(_id)) e->onComplete = std::move(callback);
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // Progress is measured from elapsed - delay, so a later change would shift a running tween.
    if (TweenEntry* e = EntryOf(_id); e && !e->started) e->delay = std::max(0.0f, seconds);
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    if (TweenEntry* e = EntryOf(_id)) e->ease = ease;
    return *this;
}

Tween& Tween::SetLoops(int loops) {
    // -5 becomes -1, and 0 becomes 1.
    if (TweenEntry* e = EntryOf(_id); e && !e->started) e->loops = loops < 0 ? -1 : std::max(1, loops);
    return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
    if (TweenEntry* e = EntryOf(_id)) e->unscaled = unscaledTime;
    return *this;
}

Tween& Tween::SetTarget(Object* target) {
    if (TweenEntry* e = EntryOf(_id)) e->target = target;
    return *this;
}

Tween& Tween::SetTarget(Transform& target) {
    return SetTarget(target.gameObject());
}

void Tween::Kill(bool complete) {
    // A found entry implies a manager, so Current() does not throw here.
    if (TweenEntry* e = EntryOf(_id)) TweenManager::Current().Kill(*e, complete);
}

} // namespace engine
