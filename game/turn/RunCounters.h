#pragma once
// The counts the turn controller keeps for the run and for the level being played: plain data
// that the run save, the end-of-run account, the panels and the tools read.
#include "game/models/PlayerSave.h"

namespace game {

struct RunCounters {
    // Carried by the run save.
    int Kills = 0;
    int OrcsKilled = 0;
    int SkeletonsKilled = 0;
    int EnemiesKilledSinceTome = 0;
    int TotalTurns = 0;
    int TurnsThisGame = 0;
    int TurnsRequiredForBonus = 0;
    int TotalStars = 0;
    int TimesVisitedRune = 0;
    int TurnsSinceManaUse = 0;
    int TurnsRequiredForRegen = 0;
    // The level's alone: they start afresh with every scene.
    int KillStreak = 0;
    int TurnsWithKills = 0;
    int TotalMonstersThisLevel = 0;
    int TurnVisitedRune = -1;

    // The saved counts into a run record, and back.
    void WriteTo(PlayerSave& save) const {
        save.TotalTurns = TotalTurns;
        save.TurnsThisGame = TurnsThisGame;
        save.Kills = Kills;
        save.TotalStars = TotalStars;
        save.TimesVisitedRune = TimesVisitedRune;
        save.EnemiesKilledSinceTome = EnemiesKilledSinceTome;
        save.OrcsKilled = OrcsKilled;
        save.SkeletonsKilled = SkeletonsKilled;
        save.TurnsRequiredForBonus = TurnsRequiredForBonus;
        save.TurnsRequiredForRegen = TurnsRequiredForRegen;
        save.TurnsSinceManaUse = TurnsSinceManaUse;
    }
    void ReadFrom(const PlayerSave& save) {
        TotalStars = save.TotalStars;
        Kills = save.Kills;
        TotalTurns = save.TotalTurns;
        TurnsThisGame = save.TurnsThisGame;
        TimesVisitedRune = save.TimesVisitedRune;
        SkeletonsKilled = save.SkeletonsKilled;
        OrcsKilled = save.OrcsKilled;
        EnemiesKilledSinceTome = save.EnemiesKilledSinceTome;
        TurnsRequiredForRegen = save.TurnsRequiredForRegen;
        TurnsSinceManaUse = save.TurnsSinceManaUse;
        // A resumed level keeps its action budget; a fresh one computes its own.
        TurnsRequiredForBonus = save.TurnsRequiredForBonus;
    }
};

} // namespace game
