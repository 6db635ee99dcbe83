#pragma once
// The client of the game's backend service. Gold is kept here and nowhere else: every award
// changes the local meta-progress record first and is written at once, so an award is never
// lost to a failed connection.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "game/misc/Session.h"

namespace game {

class BackendHelper : public engine::Component {
public:
    static inline SessionState<engine::Ref<BackendHelper>> Instance{"BackendHelper::Instance"};
    // The new gold total, after every award and every purchase.
    static inline SessionState<engine::Event<int32_t>> GoldUpdated{"BackendHelper::GoldUpdated"};

    // Credits gold to the player: the local total grows (it never wraps past the largest
    // count), the general record is written and GoldUpdated is raised, online or not.
    static void AddGold(int32_t goldAmount);

protected:
    void Awake() override;
    void OnDestroy() override;
};

} // namespace game
