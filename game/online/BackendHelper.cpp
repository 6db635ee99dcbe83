#include "game/online/BackendHelper.h"

#include <cstdint>
#include <limits>

#include "engine/Log.h"
#include "game/models/SaveSystem.h"

namespace game {

void BackendHelper::Awake() { Instance = this; }

void BackendHelper::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
}

void BackendHelper::AddGold(int32_t goldAmount) {
    SaveSystem::InitSaves();
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    const int64_t total = static_cast<int64_t>(general.GoldCoins) + goldAmount;
    constexpr int64_t MAX = std::numeric_limits<int32_t>::max();
    general.GoldCoins = static_cast<int32_t>(total > MAX ? MAX : (total < 0 ? 0 : total));
    if (!SaveSystem::Save(general)) engine::Log::Error("Gold could not be written to the general save.");
    GoldUpdated.Invoke(general.GoldCoins);
}

} // namespace game
