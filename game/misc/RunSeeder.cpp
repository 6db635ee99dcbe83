#include "game/misc/RunSeeder.h"

#include "game/board/MapManager.h"
#include "game/misc/Helpers.h"
#include "game/models/PlayerSave.h"
#include "game/models/SaveSystem.h"
#include "game/turn/GameManager.h"

namespace game {

RunSeeder::RunSeeder(uint64_t seed) : _seed(seed) { Listen(); }

void RunSeeder::Listen() {
    GameManager::ChangeStateEvent.Unsubscribe(_token);
    _token = GameManager::ChangeStateEvent.Subscribe([this] { OnStateChanged(); });
}

RunSeeder::~RunSeeder() { GameManager::ChangeStateEvent.Unsubscribe(_token); }

uint64_t RunSeeder::Mix(uint64_t seed, uint64_t a, uint64_t b) {
    uint64_t z = seed ^ (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void RunSeeder::SeedLevel() const {
    const auto& save = SaveSystem::CurrentPlayerSave;
    Helpers::SeedRandom(Mix(_seed, save ? static_cast<uint64_t>(save->Level) : 1, save ? save->TotalTurns : 0));
}

void RunSeeder::OnStateChanged() const {
    // The hero's action is the first thing of a turn cycle that may draw: whatever the frames
    // before it did (idle clips, taps that were refused), the cycle starts from the same state.
    const GameManager* gm = GameManager::Instance.Get();
    const MapManager* map = MapManager::Instance.Get();
    if (!gm || !map || (gm->State != GameState::PlayerExecute && gm->State != GameState::ExecuteClassAbility)) return;
    Helpers::SeedRandom(Mix(_seed, static_cast<uint64_t>(map->Level), static_cast<uint64_t>(gm->Counters.TotalTurns) + (1ULL << 32)));
}

} // namespace game
