#pragma once
// The main menu scene: the title view (a title figure on its platform, the war effort, the play
// button and the menu's round buttons), hero selection's place beside it, the welcome, offline,
// account and quit panels, and the curtain.
namespace game {

class MainMenuScene {
public:
    static constexpr const char* NAME = "MainMenu";
    // The title figures, in order; the last is hero selection's and never shows on the title.
    static constexpr const char* TITLE_FIGURES[] = {"title/hero", "title/hero-guard", "title/hero-glory", "title/hero-locked"};

    static void Register();
    static void Build();
};

} // namespace game
