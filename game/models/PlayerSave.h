#pragma once
// The run in progress ("player.valkyn"): the hero's counters, the board of the current level
// and, in a quest, the quest being played.
#include <cstdint>
#include <optional>
#include <vector>

#include "game/models/Enums.h"
#include "game/models/HexInfo.h"
#include "game/models/Quest.h"
#include "game/models/SaveBase.h"
#include "game/models/SaveSkill.h"

namespace game {

class PlayerSave : public SaveBase {
public:
    static constexpr const char* STORED_NAME = "PlayerSave";
    static constexpr const char* FILE_NAME = "player.valkyn";
    static constexpr bool IS_VALUE_TYPE = false;

    PlayerSave() : SaveBase(FILE_NAME) {}

    bool BeenHit = false;
    bool BeenHitThisGame = false;
    int32_t EnemiesKilledSinceTome = 0;
    bool HoldingTome = false;
    int32_t Kills = 0;
    int32_t OrcsKilled = 0;
    int32_t SkeletonsKilled = 0;
    // Set once the game scene has written the record; only such a run is resumed at start-up.
    bool Started = false;
    int32_t TimesVisitedRune = 0;
    int32_t TotalStars = 0;
    int32_t TotalTurns = 0;
    int32_t TurnsThisGame = 0;
    // Tutorial levels are the negative TutorialType values; quest runs store QUEST_LEVEL.
    int32_t Level = 1;
    // Absent when the next load must build a fresh level.
    std::optional<std::vector<HexInfo>> HexInfos;
    int32_t MaxHealth = 0;
    int32_t CurrentHealth = 0;
    int32_t MaxMana = 0;
    int32_t CurrentMana = 0;
    bool BashOnCooldown = false;
    int32_t CooldownRemaining = 0;
    std::optional<std::vector<SkillType>> Skills;
    std::optional<std::vector<SaveSkill>> SelectedSkillsForLevel;
    int32_t TurnsRequiredForRegen = 0;
    int32_t TurnsSinceManaUse = 0;
    int32_t KillsThisGame = 0;
    game::Quest Quest;
    bool AppliedClassAbilities = false;
    bool UsedRessurrection = false;
    int32_t LevelsSinceHealerHeal = 0;
    int32_t KillsSinceAbility = 0;
    // A fresh level computes it; a resumed level reads it back, so the turn star survives a reload.
    int32_t TurnsRequiredForBonus = 0;
    int32_t Above23Index = 0;

    static constexpr int32_t QUEST_LEVEL = 1'000'000;

    template <class Self, class V> static void Members(Self& self, V& v) {
        v("BeenHit", self.BeenHit);
        v("BeenHitThisGame", self.BeenHitThisGame);
        v("EnemiesKilledSinceTome", self.EnemiesKilledSinceTome);
        v("HoldingTome", self.HoldingTome);
        v("Kills", self.Kills);
        v("OrcsKilled", self.OrcsKilled);
        v("SkeletonsKilled", self.SkeletonsKilled);
        v("Started", self.Started);
        v("TimesVisitedRune", self.TimesVisitedRune);
        v("TotalStars", self.TotalStars);
        v("TotalTurns", self.TotalTurns);
        v("TurnsThisGame", self.TurnsThisGame);
        v("<Level>k__BackingField", self.Level);
        v("<HexInfos>k__BackingField", self.HexInfos);
        v("<MaxHealth>k__BackingField", self.MaxHealth);
        v("<CurrentHealth>k__BackingField", self.CurrentHealth);
        v("<MaxMana>k__BackingField", self.MaxMana);
        v("<CurrentMana>k__BackingField", self.CurrentMana);
        v("<BashOnCooldown>k__BackingField", self.BashOnCooldown);
        v("<CooldownRemaining>k__BackingField", self.CooldownRemaining);
        v("<Skills>k__BackingField", self.Skills);
        v("<SelectedSkillsForLevel>k__BackingField", self.SelectedSkillsForLevel);
        v("<TurnsRequiredForRegen>k__BackingField", self.TurnsRequiredForRegen);
        v("<TurnsSinceManaUse>k__BackingField", self.TurnsSinceManaUse);
        v("<KillsThisGame>k__BackingField", self.KillsThisGame);
        v("<Quest>k__BackingField", self.Quest);
        v("<AppliedClassAbilities>k__BackingField", self.AppliedClassAbilities);
        v("<UsedRessurrection>k__BackingField", self.UsedRessurrection);
        v("<LevelsSinceHealerHeal>k__BackingField", self.LevelsSinceHealerHeal);
        v("<KillsSinceAbility>k__BackingField", self.KillsSinceAbility);
        v("<TurnsRequiredForBonus>k__BackingField", self.TurnsRequiredForBonus);
        v("<Above23Index>k__BackingField", self.Above23Index);
        v(SAVE_NAME_MEMBER, self.SaveName);
    }

    bool operator==(const PlayerSave&) const = default;
};

} // namespace game
