#pragma once
// Plays a sprite sheet's frames on the object's sprite renderer (or interface image), for small
// effects: at a frame rate, once or looping; a one-shot can switch its object off at the end,
// so a pooled effect returns itself.
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/SpriteRenderer.h"

namespace engine {

class FlipBook : public Component {
public:
    std::vector<std::shared_ptr<Sprite>> frames;
    float framesPerSecond = 12.0f;
    bool loop = true;
    bool deactivateAtEnd = false;

    // Starts again from the first frame.
    void Play();
    void Stop() { _playing = false; }
    bool IsPlaying() const { return _playing; }
    int CurrentFrame() const { return _frame; }

protected:
    void OnEnable() override { Play(); }
    void Update() override;

private:
    void Show(int frame);
    float _elapsed = 0.0f;
    int _frame = 0;
    bool _playing = false;
};

} // namespace engine
