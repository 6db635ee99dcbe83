#pragma once
// Board geometry shared by many rules (rings of cells, projectile flight time) and small
// utilities of the game.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "game/models/Enums.h"

namespace engine {
class Component;
class RectTransform;
}

namespace game {

class Hex;

class Helpers {
public:
    // The shared generator for random sort keys. Seeded from the clock on first use; tests and
    // headless runs seed it explicitly so that the same seed gives the same game.
    static engine::Random& Random();
    static void SeedRandom(uint64_t seed);
    // Picks among sound variants. Kept apart from the sort keys so that whether a sound plays
    // never changes where the monsters step; seeded with the shared one.
    static engine::Random& SoundRandom();

    // Every cell within power steps of origin, origin included, in the order first reached.
    // Power 1 or less gives the first ring; 5 or more gives five rings.
    static std::vector<Hex*> GatherCircularHexes(Hex* origin, int power);
    // The Neighbors lists of the given cells one after another; duplicates remain.
    static std::vector<Hex*> GetNeighborsOfHexes(const std::vector<Hex*>& hexes);
    // Seconds a projectile flies between the two cells' centres.
    static float GetProjectileSpeed(const Hex* start, const Hex* end);
    // The pointer is over an element of the interface.
    static bool IsOverUi();
    // Calls the callback once after the given scaled seconds; stops with its owner.
    static engine::RoutineHandle WaitAndExecute(engine::Component* owner, float seconds, std::function<void()> callback);
    // Vibrates once when the player allows it.
    static void Vibrate();
    // The hero class chosen in the settings is the given one.
    static bool IsClass(GearSet set);
    static bool IsWebGl();
    // The world point under an interface element, as the main camera sees it; board effects that
    // start where a HUD element is spawn there.
    static engine::Vec2 GetWorldPositionOfCanvasElement(const engine::RectTransform& element);
    // "ImprovedThrow2" -> "Improved Throw 2": a space before every capitalised word, every run of
    // capitals or digits and every number that does not start the name.
    static std::string GetFriendlyEnumName(std::string_view name);
};

} // namespace game
