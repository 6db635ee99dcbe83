#pragma once
// A panel that waits for the player over the game scene: the outcome panels, the rate prompt,
// the rune's screen, the pause menu and its question, the skills list, the notices. Each names
// the buttons that take the player on past it, so whoever drives the game (the bots, `auto`, the
// invariant checker) asks the panel on top for its way on, the way a player reads the screen,
// instead of knowing every panel by heart. A panel added later says its ways and is passed too.
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
class Selectable;
} // namespace engine

namespace game {

class RunPanel : public engine::Component {
public:
    // Buttons (by object name, under the panel) that go on with the run, in the order a player
    // takes them.
    std::vector<std::string> WaysOn;
    // Further ways on that change while the panel shows (the rune's cards), after WaysOn.
    std::function<std::vector<std::string>()> MoreWaysOn;
    // Buttons that leave the run for the main menu: the only way left when no way on takes a press.
    std::vector<std::string> WaysOut;
    // A panel that holds stops the run until it is passed; a notice lies over part of the screen
    // and lets the rest be played.
    bool Holds = true;

    const std::string& Name() const;
    // Active, started (a notice decides in its own start whether it has news), and taking
    // presses: a panel fading out takes none.
    bool Showing() const;
    // Every way on, WaysOn then MoreWaysOn.
    std::vector<std::string> AllWaysOn() const;
    // The first way on that a tap at its centre would press now; empty when none would.
    std::string WayOn() const;
    // The same among the ways out.
    std::string WayOut() const;

    // Makes the object a panel with these ways.
    static RunPanel* Mark(engine::GameObject* panel, std::vector<std::string> waysOn, std::vector<std::string> waysOut = {},
                          bool holds = true);
    // The showing panels, the one drawn on top first.
    static std::vector<RunPanel*> ShowingPanels();
    // The showing panel drawn on top of the others, or nullptr.
    static RunPanel* Topmost();
    // The showing panel that holds the run drawn on top of the others, or nullptr.
    static RunPanel* TopmostHolding();
    // Whether a tap at the centre of the named element would press it now: it shows, takes
    // presses, and nothing lies over it.
    static bool Pressable(const std::string& name);
    // The showing panel the named button belongs to, or nullptr.
    static RunPanel* Owning(const std::string& name);

protected:
    void Start() override { _begun = true; }

private:
    std::string FirstPressable(const std::vector<std::string>& names) const;

    bool _begun = false;
};

} // namespace game
