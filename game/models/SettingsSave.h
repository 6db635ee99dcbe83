/*
 * Holds the settings, the win streak and the achievement progress as one record, and lists its
 * members by stored name so that a visitor can read or fill them in turn.
 */
#pragma once
// Settings and achievement progress ("settings.valkyn").
#include <cstdint>
#include <optional>
#include <vector>

#include "game/models/AchievementSave.h"
#include "game/models/Enums.h"
#include "game/models/SaveBase.h"

namespace game {

class SettingsSave : public SaveBase {
public:
    static constexpr const char* STORED_NAME = "Assets.Scripts.Models.SettingsSave";
    static constexpr const char* FILE_NAME = "settings.valkyn";
    static constexpr bool IS_VALUE_TYPE = false;

    SettingsSave() : SaveBase(FILE_NAME) {}

    // The hero class chosen for the next run.
    game::GearSet GearSet = game::GearSet::Valkyn;
    bool ShownRuneTutorial = false; // kept in the file, never used
    bool ShownWelcomeMessage = false;
    int32_t WinStreak = 0;
    // These initial values belong to a new record. The binder sets a member the stream lacks to
    // false, not to the value given here.
    bool Audio = true;
    bool Music = true;
    bool Vibrate = true;
    bool FatFingerMode = false;
    // One entry per achievement with progress or unlocked.
    std::optional<std::vector<AchievementSave>> Achievements = std::vector<AchievementSave>{};

    // The binder counts the calls to v, so they must stay unconditional and in a fixed order.
    // Names are matched exactly: a stream member called "Audio" would be refused as unknown.
    template <class Self, class V> static void Members(Self& self, V& v) {
        v("GearSet", self.GearSet);
        v("ShownRuneTutorial", self.ShownRuneTutorial);
        v("ShownWelcomeMessage", self.ShownWelcomeMessage);
        v("WinStreak", self.WinStreak);
        v("<Audio>k__BackingField", self.Audio);
        v("<Music>k__BackingField", self.Music);
        v("<Vibrate>k__BackingField", self.Vibrate);
        v("<FatFingerMode>k__BackingField", self.FatFingerMode);
        v("<Achievements>k__BackingField", self.Achievements);
        v(SAVE_NAME_MEMBER, self.SaveName);
    }

    bool operator==(const SettingsSave&) const = default;
};

} // namespace game
