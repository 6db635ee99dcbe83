/*
 * Throws the motes outwards from the centre while they fade. Play may be called again during a
 * burst: it stops the running tweens, puts the motes back and starts over.
 */
#include "game/ui/SparkBurst.h"

#include <cmath>
#include <numbers>

#include "engine/GameObject.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"

namespace game {

void SparkBurst::Play() {
    // Counts calls, even when there are no motes to move.
    ++_plays;
    const size_t count = Motes.size();
    for (size_t i = 0; i < count; ++i) {
        engine::RectTransform* rect = Motes[i].Rect.Get();
        engine::CanvasGroup* group = Motes[i].Group.Get();
        if (!rect || !group) continue;
        // The old tweens must end before the reset below, or they would go on pulling position and
        // alpha.
        if (engine::TweenManager::Exists()) {
            engine::TweenManager::Current().Kill(rect);
            engine::TweenManager::Current().Kill(group);
        }
        // Spreads the motes evenly over a full turn: of 8, mote 2 gets a quarter turn and, at a
        // Radius of 260, ends at (0, 260), while mote 1 reaches only 182.
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
        // Every other mote flies a little less far, so the ring reads as sparks, not a circle.
        const float reach = Radius * (i % 2 == 0 ? 1.0f : 0.7f);
        rect->anchoredPosition = {0.0f, 0.0f};
        group->alpha = 1.0f;
        rect->gameObject()->SetActive(true);
        engine::Tweens::DOAnchorPos(*rect, {std::cos(a) * reach, std::sin(a) * reach}, SECONDS).SetEase(engine::Ease::OutQuad);
        engine::Tweens::DOFade(*group, 0.0f, SECONDS);
    }
}

} // namespace game
