#pragma once
// The player's toggles as the rules read them, from the settings record in use.
#include "game/models/Enums.h"

namespace game {

class SettingsSave;

class Settings {
public:
    // Loads the three save records unless this process already did.
    static void EnsureLoaded();
    static const SettingsSave& Current();
    static bool FatFingerMode();
    static bool Vibrate();
    static GearSet ChosenClass();
};

} // namespace game
