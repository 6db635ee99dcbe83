/*
 * Turns the time since Play into a frame index and puts that frame's sprite on the object's sprite
 * renderer, its image, or both.
 */
#include "engine/render/FlipBook.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"

namespace engine {

void FlipBook::Play() {
    _elapsed = 0.0f;
    _playing = !frames.empty();
    Show(0);
}

void FlipBook::Show(int frame) {
    _frame = frame;
    if (frames.empty()) return;
    const auto& sprite = frames[static_cast<size_t>(frame)];
    if (auto* r = gameObject()->GetComponent<SpriteRenderer>()) r->sprite = sprite;
    if (auto* i = gameObject()->GetComponent<Image>()) i->sprite = sprite;
}

void FlipBook::Update() {
    if (!_playing || frames.empty() || !(framesPerSecond > 0)) return;
    _elapsed += Time::deltaTime;
    const int count = static_cast<int>(frames.size());
    // A small epsilon so that n frames of exactly 1/fps land on frame n, not n - 1.
    int index = static_cast<int>(std::floor(_elapsed * framesPerSecond + 1e-4f));
    // With 4 frames at 12 per second, 0.5 s gives index 6: a loop shows frame 2, while a one-shot
    // rests on frame 3 and stops.
    if (index >= count) {
        if (loop) {
            index %= count;
        } else {
            Show(count - 1);
            _playing = false;
            if (deactivateAtEnd) gameObject()->SetActive(false);
            return;
        }
    }
    if (index != _frame) Show(index);
}

} // namespace engine
