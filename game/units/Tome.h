#pragma once
// The tome of level 15: the hero who ends his turn on it carries it for the rest of the run.
#include "engine/Object.h"
#include "engine/Event.h"
#include "game/units/FieldItem.h"

namespace game {

class Player;

class Tome : public FieldItem {
protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnPlayerAfterTurn();

    engine::Ref<Player> _player;
    engine::EventToken _afterTurnToken = 0;
    bool _listening = false;
};

} // namespace game
