#pragma once
// The splash scene, the first scene the window opens: the logo, the loading texts and the
// start-offline button, over the controller that leaves for the main menu or the game scene.
// It holds the components that live for the whole process, the audio manager and the backend
// client (see ProcessServices).
namespace game {

class SplashScene {
public:
    static constexpr const char* NAME = "Splash";

    static void Register();
    static void Build();
};

// The audio manager and the backend client: made once, by the splash scene or by the window
// when it opens on another scene, and kept across every scene load.
class ProcessServices {
public:
    static void Create();
};

} // namespace game
