/*
 * Explodes the bomb: Detonate shows the effect, hurts the hero and the living monsters on the
 * neighbouring cells, then gives up its own cell and switches the object off. The object is not
 * destroyed, so OnEnable clears the push flag whenever it comes back into use.
 */
#include "game/units/Bomb.h"

#include <vector>

#include "engine/GameObject.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/progression/AchievementHelper.h"
#include "game/misc/PoolTags.h"
#include "game/units/Health.h"
#include "game/units/Player.h"

namespace game {

void Bomb::Awake() {
    FieldItemType = game::FieldItemType::Bomb;
    FieldItemInit();
}

void Bomb::OnEnable() { BashedByPlayer = false; }

void Bomb::Detonate() {
    Hex* hex = CurrentHex;
    if (hex) {
        SpawnTaggedObjectAtSelf(hex->Pos(), PoolTags::ORK_BOMB_EXPLOSION_EFFECT);
        // Deaths clear cells while we walk, so take the occupants first.
        std::vector<engine::Ref<FieldItem>> victims;
        for (Hex* n : hex->Neighbors)
            if (FieldItem* item = n->Occupant(); item && item != this) victims.emplace_back(item);
        for (auto& ref : victims) {
            FieldItem* item = ref.Get();
            // An earlier victim's death may have removed this one.
            if (!item) continue;
            if (auto* player = dynamic_cast<Player*>(item)) {
                if (player->Health) {
                    player->Health->WarnPlayer(hex);
                    player->Health->TakeDamage(nullptr, true);
                }
            } else if (auto* enemy = dynamic_cast<BaseEnemy*>(item); enemy && !enemy->Dead) {
                if (enemy->EnemyType == EnemyType::Ork)
                    AchievementHelper::ProgressAchievement(AchievementHelper::Pair(AchievementType::ShieldMastery), 1);
                enemy->GetHit(false, BashedByPlayer, true);
            }
        }
        // The hits above can change the board, so the cell is released only while the bomb still
        // holds it.
        if (hex->Occupant() == this) {
            hex->OccupiedUnit = nullptr;
            // Other cell types keep the Walkable value they have.
            if (hex->HexType == HexType::Grass) hex->Walkable = true;
        }
    }
    CurrentHex = nullptr;
    gameObject()->SetActive(false);
}

} // namespace game
