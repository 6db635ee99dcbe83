#pragma once
// The spear lying on the board. It never occupies its cell (the cell's HasSpear mark says where
// it lies), so units walk onto it; the hero takes it back when one of his turns begins on it.
#include "engine/Event.h"
#include "engine/Object.h"
#include "game/misc/Session.h"
#include "game/units/FieldItem.h"

namespace game {

class Spear : public FieldItem {
public:
    // The lying spear while it is on the board.
    static inline SessionState<engine::Ref<Spear>> Instance{"Spear::Instance"};

    // Lays the spear on the cell (activates it first when it is not yet).
    void LayOn(Hex* hex);
    // Off the board and back into the pool; the cell loses its mark.
    void TakeAway();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnPlayerTurn();
    engine::EventToken _playerTurnToken = 0;
    bool _subscribed = false;
};

} // namespace game
