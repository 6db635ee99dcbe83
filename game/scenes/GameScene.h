#pragma once
// The game scene: the board of hex cells, the holders for units and pooled objects, the pool's
// entries, the overlay parts the turn reads and writes, and the unit templates.
#include "engine/Prefab.h"
#include "game/models/Enums.h"

namespace engine {
class GameObject;
class SpriteSource;
} // namespace engine

namespace game {

class GameManager;

class GameScene {
public:
    static constexpr const char* NAME = "GameScene";

    // Registers the builder with the scene manager.
    static void Register();
    // The same, drawing with the window's art; the source must outlive the scene's use. Throws
    // when the art folder's manifest cannot be read.
    static void Register(engine::SpriteSource& art);
    // Back to the plain shapes, before the art source goes away.
    static void ForgetArt();
    // Builds the scene's objects into the current world.
    static void Build();
    // Only the cells, under a "HexHolder" object; the exit cell becomes the controller's goal
    // when one is given.
    static engine::GameObject* BuildBoard(GameManager* gm = nullptr);

    static const engine::Prefab& HeroTemplate();
    static const engine::Prefab& MinotaurTemplate();
    static const engine::Prefab& SkeletonTemplate();
    static const engine::Prefab& DemonTemplate();
    static const engine::Prefab& OrkTemplate();
    static const engine::Prefab& PowerRuneTemplate();
    static const engine::Prefab& TomeTemplate();
    static const engine::Prefab& PortalTemplate();
    static const engine::Prefab& EnemyTemplate(EnemyType type);
};

} // namespace game
