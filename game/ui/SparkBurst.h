#pragma once
// A ring of gold motes that flies out from its centre and fades: the main menu's transition.
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {
class CanvasGroup;
class RectTransform;
} // namespace engine

namespace game {

class SparkBurst : public engine::Component {
public:
    static constexpr float SECONDS = 0.6f;
    float Radius = 260.0f;

    struct Mote {
        engine::Ref<engine::RectTransform> Rect;
        engine::Ref<engine::CanvasGroup> Group;
    };
    std::vector<Mote> Motes;

    void Play();
    int Plays() const { return _plays; }

private:
    int _plays = 0;
};

} // namespace game
