#pragma once
// The scene-change curtain, the same in every scene that changes scenes: the screen darkens to
// the background colour over half a second and the hero walks across the middle of it, his
// footsteps sounding, while the next scene loads.
#include <vector>

namespace engine {
class GameObject;
}

namespace game {

class LevelChanger;

class Curtain {
public:
    static constexpr int SORTING_ORDER = 100;
    // How far the hero walks while the curtain is closed, in canvas units, and how long.
    static constexpr float WALK_FROM = -240.0f;
    static constexpr float WALK_TO = 240.0f;
    static constexpr float WALK_SECONDS = 2.6f;

    // Builds the curtain's canvas into the current world; the given canvases are hidden while
    // it closes.
    static LevelChanger* Build(const std::vector<engine::GameObject*>& canvasesToDisable);
};

} // namespace game
