/*
 * Reads each toggle from the settings record at the moment of the call, so a replaced record
 * counts at once; the two Helpers functions build on these reads.
 */
#include "game/misc/Settings.h"

#include "engine/device/Device.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSystem.h"

namespace game {

void Settings::EnsureLoaded() { SaveSystem::InitSaves(); }

const SettingsSave& Settings::Current() {
    if (!SaveSystem::CurrentSettingsSave) EnsureLoaded();
    // Loading can leave the record empty; a default one then fills it before the dereference.
    if (!SaveSystem::CurrentSettingsSave) SaveSystem::CurrentSettingsSave.emplace();
    return *SaveSystem::CurrentSettingsSave;
}

bool Settings::FatFingerMode() { return Current().FatFingerMode; }
bool Settings::Vibrate() { return Current().Vibrate; }
GearSet Settings::ChosenClass() { return Current().GearSet; }

void Helpers::Vibrate() {
    if (Settings::Vibrate()) engine::Device::Vibrate();
}

bool Helpers::IsClass(GearSet set) { return Settings::ChosenClass() == set; }

} // namespace game
