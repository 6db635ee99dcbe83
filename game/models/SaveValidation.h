#pragma once
// The values the game itself can write into the three records, and the check a record passes
// when it is loaded. A value out of range whose meaning is still clear is brought into range;
// a run that cannot be played as stored (no hero, two heroes, a lesson, a quest without its
// stage) is refused, and the save system sets its file aside as damaged. The table of ranges is
// in docs/saves.md.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/models/GeneralSave.h"
#include "game/models/PlayerSave.h"
#include "game/models/SettingsSave.h"

namespace game {

class SaveValidation {
public:
    // The hearts and flasks the rules can give: a +1 heart is offered below 8 hearts; two mana
    // skills add to the hero's two flasks.
    static constexpr int32_t MAX_HEARTS = 8;
    static constexpr int32_t MAX_MANA = 4;
    // Far beyond any run, and far enough from the quest mark that a won level never reaches it.
    static constexpr int32_t MAX_RUN_LEVEL = 10'000;
    // Kills, turns, stars, gold and the other tallies: far beyond any player, far below overflow.
    static constexpr int32_t MAX_COUNT = 100'000'000;
    // A hundred years of daily quests.
    static constexpr int32_t MAX_QUESTS = 36'500;
    static constexpr int32_t MIN_QUEST_STAGES = 2;
    static constexpr int32_t MAX_QUEST_STAGES = 4;
    static constexpr int32_t FIRST_CELL = 1;
    static constexpr int32_t LAST_CELL = 79;
    static constexpr int32_t START_CELL = 5;
    static constexpr int32_t EXIT_CELL = 75;
    static constexpr int32_t MAX_BASH_COOLDOWN = 3;
    // A flask comes back after five hero turns, fewer with the zealotry skills.
    static constexpr int32_t MAX_REGEN_TURNS = 5;
    static constexpr int32_t MAX_OFFER = 3;
    // The four monster lists above level 22; the index may stand one past the last until used.
    static constexpr int32_t MAX_ABOVE_23_INDEX = 4;
    // Three per monster (at most one per cell) plus two.
    static constexpr int32_t MAX_BONUS_TURNS = 3 * LAST_CELL + 2;
    // Generated names are a few words; the name is shown on the quest's panels.
    static constexpr size_t MAX_QUEST_NAME_BYTES = 200;
    static constexpr int32_t FIRST_SKILL = 1;
    static constexpr int32_t LAST_SKILL = 36;

    struct Result {
        // Why the record cannot be played; empty when it can.
        std::string Unplayable;
        // One line for each value brought into range.
        std::vector<std::string> Adjusted;
        bool Playable() const { return Unplayable.empty(); }
    };

    static Result Check(PlayerSave& save);
    static Result Check(GeneralSave& save);
    static Result Check(SettingsSave& save);
};

} // namespace game
