#pragma once
// Keeps the camera on its object showing a fixed width of the world whatever the screen's shape:
// a taller screen sees more above and below, never less of the board's width.
#include "engine/Component.h"

namespace engine {

class FixedWidthCamera : public Component {
public:
    // World units across the screen.
    float worldWidth = 9.0f;
    // World units from top to bottom at least (0: none), so a screen wider than the game's
    // shape shrinks the view rather than cutting what lies above and below.
    float minWorldHeight = 0.0f;

    // Sets the camera's size for the current screen; the renderer also calls it before drawing,
    // so a resize shows at once.
    void Apply();
    static void ApplyAll();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override { Apply(); }
};

} // namespace engine
