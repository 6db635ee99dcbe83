#include "game/scenes/GameScene.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/content/UnitAnimations.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Demon.h"
#include "game/enemies/Minotaur.h"
#include "game/enemies/Ork.h"
#include "game/enemies/Skeleton.h"
#include "game/misc/Constants.h"
#include "game/misc/EffectLifetime.h"
#include "game/misc/PoolTags.h"
#include "game/scenes/OutcomePanels.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Bomb.h"
#include "game/units/Freewalk.h"
#include "game/units/Health.h"
#include "game/units/Lunge.h"
#include "game/units/Mana.h"
#include "game/units/NormalMode.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"
#include "game/units/Throw.h"
#include "game/units/Tome.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// Until the art arrives every picture is a plain shape of its colour.
std::shared_ptr<engine::Sprite> Shape(const std::string& name, Vec2 size) {
    auto s = std::make_shared<engine::Sprite>();
    s->name = name;
    s->size = size;
    return s;
}

const std::shared_ptr<engine::Sprite>& HexagonSprite() {
    static const auto s = Shape("Hexagon", {1.1547f, 1.0f});
    return s;
}
const std::shared_ptr<engine::Sprite>& LavaSprite() {
    static const auto s = Shape("LavaHexagon", {1.1547f, 1.0f});
    return s;
}
const std::shared_ptr<engine::Sprite>& DotSprite() {
    static const auto s = Shape("Circle", {0.4f, 0.4f});
    return s;
}
const std::shared_ptr<engine::Sprite>& FigureSprite() {
    static const auto s = Shape("Figure", {0.6f, 0.8f});
    return s;
}

engine::SpriteRenderer* AddRenderer(GameObject& obj, const std::shared_ptr<engine::Sprite>& sprite, Color color,
                                    int order) {
    auto* r = obj.AddComponent<engine::SpriteRenderer>();
    r->sprite = sprite;
    r->color = color;
    r->sortingOrder = order;
    return r;
}

void BuildCell(GameObject* holder, const BoardCellPlace& place, GameManager* gm) {
    const bool border = place.id == 0;
    GameObject* cell = GameObject::Create(border ? "Border" : "Hex", &holder->transform());
    cell->tag = Hex::TAG;
    cell->layer = Constants::HEX_LAYER;
    cell->transform().SetLocalPosition(place.position);
    cell->AddComponent<engine::PolygonCollider2D>(BoardLayout::HexagonPoints());
    auto* ground = AddRenderer(*cell, HexagonSprite(), border ? Color::Rgb8(60, 60, 70) : Color::Rgb8(96, 150, 80), 0);
    GameObject* highlight = GameObject::Create("Highlight", &cell->transform());
    auto* overlay = AddRenderer(*highlight, HexagonSprite(), Color::Clear(), 1);
    GameObject* boiling = GameObject::Create("Boiling", &cell->transform());
    AddRenderer(*boiling, DotSprite(), Color::Rgb8(255, 120, 30), 2);
    boiling->SetActive(false);

    auto* hex = cell->AddComponent<Hex>();
    hex->BorderHex = border;
    hex->HexType = border ? HexType::Border : HexType::Grass;
    hex->HexRenderer = ground;
    hex->HighlightRenderer = overlay;
    hex->GrassSprite = HexagonSprite();
    hex->LavaSprite = LavaSprite();
    hex->Boiling = boiling;
    if (!border) {
        GameObject* label = GameObject::Create("DebugText", &cell->transform());
        label->AddComponent<engine::Text>()->text = std::to_string(place.id);
        hex->DebugText = label;
    }
    if (place.id == 75 && gm) gm->GoalHex = hex;
}

GameObject* Effect(GameObject& root, Color color, float lifetime) {
    AddRenderer(root, DotSprite(), color, 5000);
    if (lifetime > 0.0f) root.AddComponent<EffectLifetime>(lifetime);
    return &root;
}

ObjectPoolItem PoolEntry(const char* tag, Color color, float lifetime, int amount) {
    ObjectPoolItem item;
    item.Tag = tag;
    item.AmountToPool = amount;
    item.ShouldExpand = true;
    item.ObjectToPool = {tag, [color, lifetime](GameObject& root) { Effect(root, color, lifetime); }};
    return item;
}

// The Ork's bomb: a board item of its own, taken from the pool when thrown or restored.
ObjectPoolItem BombEntry() {
    ObjectPoolItem item;
    item.Tag = PoolTags::ORK_BOMB_TEMPLATE;
    item.AmountToPool = 4;
    item.ShouldExpand = true;
    item.ObjectToPool = {PoolTags::ORK_BOMB_TEMPLATE, [](GameObject& root) {
                             root.AddComponent<engine::BoxCollider2D>(Vec2{0.5f, 0.5f});
                             auto* r = AddRenderer(root, DotSprite(), Color::Rgb8(40, 40, 40), 0);
                             root.AddComponent<Bomb>()->SpriteRenderers = {r};
                         }};
    return item;
}

std::vector<ObjectPoolItem> PoolEntries() {
    return {
        BombEntry(),
        PoolEntry(PoolTags::DEMON_VANISH_EFFECT, Color::Rgb8(150, 40, 160), 0.5f, 2),
        // The arrow is put away by the Demon that shot it.
        PoolEntry(PoolTags::DEMON_ARROW_EFFECT, Color::Rgb8(230, 60, 40), 0.0f, 2),
        PoolEntry(PoolTags::FIRE_DEATH_EFFECT, Color::Rgb8(255, 110, 20), 0.8f, 2),
        PoolEntry(PoolTags::LIGHTNING_LAND, Color::Rgb8(200, 230, 255), 0.5f, 2),
        PoolEntry(PoolTags::TOME_ACTIVATOR_EFFECT, Color::Rgb8(250, 220, 120), 0.8f, 1),
        // The lying spear stays until the hero takes it back.
        PoolEntry(PoolTags::DISPLAY_SPEAR_EFFECT, Color::Rgb8(200, 200, 200), 0.0f, 1),
        PoolEntry(PoolTags::MELEE_HIT_EFFECT, Color::Rgb8(255, 240, 200), 0.5f, 4),
        PoolEntry(PoolTags::ORK_BOMB_EXPLOSION_EFFECT, Color::Rgb8(255, 140, 40), 0.6f, 2),
        PoolEntry(PoolTags::HEAL_EFFECT, Color::Rgb8(120, 255, 140), 0.8f, 2),
        PoolEntry(PoolTags::LAVA_FLARE_EFFECT, Color::Rgb8(255, 90, 20), 0.8f, 2),
        // The missile is put away by the Skeleton that fired it.
        PoolEntry(PoolTags::SKELETON_MISSILE_EFFECT, Color::Rgb8(170, 120, 255), 0.0f, 4),
        PoolEntry(PoolTags::SKELETON_MISSILE_EXPLOSION_EFFECT, Color::Rgb8(200, 160, 255), 0.5f, 4),
        PoolEntry(PoolTags::PORTAL_ACTIVATE, Color::Rgb8(120, 200, 255), 0.8f, 1),
    };
}

engine::RectTransform* UiElement(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position,
                                 Vec2 size) {
    GameObject* obj = GameObject::Create(name, parent);
    auto* rect = obj->AddComponent<engine::RectTransform>();
    rect->Place(anchor, position, size);
    return rect;
}

engine::Prefab Picture(const char* name, Color color) {
    return {name, [color](GameObject& root) {
                root.AddComponent<engine::RectTransform>()->SetSize({60.0f, 60.0f});
                root.AddComponent<engine::Image>()->color = color;
            }};
}

struct OverlayParts {
    engine::CanvasGroup* RequiredKills = nullptr;
    engine::Text* RequiredKillsText = nullptr;
};

OverlayParts BuildOverlay(GameManager* gm) {
    GameObject* canvasObj = GameObject::Create("GameCanvas");
    canvasObj->AddComponent<engine::Canvas>();
    auto* canvasRect = canvasObj->AddComponent<engine::RectTransform>();
    engine::Transform* canvas = &canvasObj->transform();
    (void)canvasRect;

    auto* menu = canvasObj->AddComponent<GameMenu>();
    menu->HeartContainer = &UiElement("HeartContainer", canvas, {0.0f, 1.0f}, {200.0f, -60.0f}, {360.0f, 80.0f})->transform();
    menu->FullHeart = Picture("FullHeart", Color::Rgb8(220, 40, 50));
    menu->EmptyHeart = Picture("EmptyHeart", Color::Rgb8(70, 70, 70));

    auto* flaskGroup = UiElement("FlaskGroup", canvas, {1.0f, 1.0f}, {-200.0f, -60.0f}, {360.0f, 80.0f});
    gm->FlaskGroupCanvas = flaskGroup->gameObject()->AddComponent<engine::CanvasGroup>();
    menu->ManaContainer = &UiElement("ManaContainer", &flaskGroup->transform(), {0.5f, 0.5f}, {-40.0f, 0.0f}, {240.0f, 80.0f})->transform();
    menu->FullMana = Picture("FullMana", Color::Rgb8(60, 120, 230));
    menu->EmptyMana = Picture("EmptyMana", Color::Rgb8(70, 70, 70));
    auto* regenImage = UiElement("ManaRegenImage", &flaskGroup->transform(), {1.0f, 0.5f}, {-30.0f, 0.0f}, {60.0f, 60.0f});
    gm->ManaRegenImage = regenImage->gameObject()->AddComponent<engine::Image>();
    gm->ManaRegenImage->type = engine::ImageType::Filled;
    gm->ManaRegenImage->fillMethod = engine::FillMethod::Vertical;
    gm->ManaRegenImage->color = Color::Rgb8(90, 160, 255);
    auto* regenText = UiElement("ManaRegenText", &flaskGroup->transform(), {1.0f, 0.5f}, {-30.0f, 0.0f}, {120.0f, 60.0f});
    gm->ManaRegenText = regenText->gameObject()->AddComponent<engine::Text>();
    gm->ManaRegenText->alignment = engine::TextAnchor::MiddleCenter;
    gm->ManaRegenText->raycastTarget = false;

    auto* skulls = UiElement("KillStreakParent", canvas, {0.5f, 1.0f}, {0.0f, -60.0f}, {240.0f, 80.0f});
    for (int i = 0; i < 3; ++i) {
        auto* skull = UiElement("Skull " + std::to_string(i + 1), &skulls->transform(), {0.5f, 0.5f},
                                {-80.0f + 80.0f * static_cast<float>(i), 0.0f}, {60.0f, 60.0f});
        auto* image = skull->gameObject()->AddComponent<engine::Image>();
        image->color = Color::Rgb8(230, 230, 230);
        image->SetEnabled(false);
    }
    menu->KillStreakParent = &skulls->transform();

    auto* feather = UiElement("Feather", canvas, {0.5f, 1.0f}, {0.0f, -150.0f}, {80.0f, 80.0f});
    feather->gameObject()->AddComponent<engine::Image>()->color = Color::Rgb8(250, 250, 250);
    feather->gameObject()->SetActive(false);
    gm->Feather = feather->gameObject();

    auto* abilities = UiElement("AbilitiesPanel", canvas, {0.5f, 0.0f}, {0.0f, 90.0f}, {900.0f, 160.0f});
    gm->AbilitiesPanel = abilities->gameObject()->AddComponent<engine::CanvasGroup>();

    auto* skillMenu = UiElement("SkillMenu", canvas, {0.5f, 0.5f}, {0.0f, 0.0f}, {900.0f, 1200.0f});
    skillMenu->gameObject()->SetActive(false);
    gm->SkillMenu = skillMenu->gameObject();

    auto* tome = UiElement("TomeIndicator", canvas, {0.0f, 1.0f}, {100.0f, -150.0f}, {80.0f, 80.0f});
    tome->gameObject()->AddComponent<engine::Image>()->color = Color::Rgb8(250, 220, 120);
    tome->gameObject()->SetActive(false);
    menu->TomeIndicator = tome->gameObject();

    OverlayParts parts;
    auto* kills = UiElement("RequiredKills", canvas, {0.5f, 1.0f}, {0.0f, -240.0f}, {240.0f, 80.0f});
    parts.RequiredKills = kills->gameObject()->AddComponent<engine::CanvasGroup>();
    auto* killsText = UiElement("RequiredKillsText", &kills->transform(), {0.5f, 0.5f}, {0.0f, 0.0f}, {240.0f, 80.0f});
    parts.RequiredKillsText = killsText->gameObject()->AddComponent<engine::Text>();
    parts.RequiredKillsText->alignment = engine::TextAnchor::MiddleCenter;
    parts.RequiredKillsText->raycastTarget = false;
    return parts;
}

// Field items stand on a cell; the collider lets the shield bash and the pointer find them.
template <class Item>
void BuildItem(GameObject& root, const std::string& tag, Color color) {
    root.tag = tag;
    root.AddComponent<engine::BoxCollider2D>(Vec2{0.6f, 0.6f});
    auto* r = AddRenderer(root, DotSprite(), color, 0);
    root.AddComponent<Item>()->SpriteRenderers = {r};
}

// Decorations around the board that the level builder fills with pictures.
void BuildDistanceHexes(MapManager* map) {
    GameObject* holder = GameObject::Create("DistanceHexes");
    constexpr int POINTS = 9;
    for (int i = 0; i < POINTS; ++i) {
        GameObject* point = GameObject::Create("DistanceHexPoint " + std::to_string(i + 1), &holder->transform());
        const float side = i % 2 == 0 ? -1.0f : 1.0f;
        point->transform().SetLocalPosition({side * 5.2f, -8.0f + 2.0f * static_cast<float>(i)});
        map->DistanceHexPoints.push_back(AddRenderer(*point, nullptr, Color::Rgb8(70, 90, 60), -20000));
        map->DistantHexGroups.push_back(Shape("DistantHexGroup" + std::to_string(i + 1), {2.0f, 1.5f}));
    }
    for (int i = 0; i < 6; ++i) map->AlternativeHexSprites.push_back(Shape("GrassAlt" + std::to_string(i + 1), {1.1547f, 1.0f}));
}

void BuildUnitBase(GameObject& root, const std::string& tag, int layer, Color color,
                   std::shared_ptr<const engine::AnimatorController> controller) {
    root.tag = tag;
    root.layer = layer;
    // Sized so that a circle of radius 1 around a cell reaches only the figures on adjacent cells,
    // and a ray along a line of cells meets only the figures standing on that line.
    root.AddComponent<engine::BoxCollider2D>(Vec2{0.6f, 0.6f});
    AddRenderer(root, FigureSprite(), color, 0);
    root.AddComponent<engine::Animator>()->SetController(std::move(controller));
}

template <class Kind>
void BuildEnemy(GameObject& root, Color color, std::shared_ptr<const engine::AnimatorController> controller) {
    BuildUnitBase(root, BaseEnemy::TAG, Constants::ENEMY_LAYER, color, std::move(controller));
    GameObject* stun = GameObject::Create("StunEffect", &root.transform());
    stun->transform().SetLocalPosition({0.0f, 0.5f});
    AddRenderer(*stun, DotSprite(), Color::Rgb8(255, 230, 80), 10);
    stun->SetActive(false);
    auto* enemy = root.AddComponent<Kind>();
    enemy->SpriteRenderers = {root.GetComponent<engine::SpriteRenderer>()};
    enemy->StunEffect = stun;
    enemy->DeathEffectTag = PoolTags::MELEE_HIT_EFFECT;
}

} // namespace

const engine::Prefab& GameScene::HeroTemplate() {
    static const engine::Prefab prefab{"Player", [](GameObject& root) {
        BuildUnitBase(root, "Player", Constants::PLAYER_LAYER, Color::Rgb8(230, 200, 90), UnitAnimations::Hero());
        GameObject* shield = GameObject::Create("Shield", &root.transform());
        AddRenderer(*shield, DotSprite(), Color::Rgb8(150, 200, 255, 160), 20);
        shield->SetActive(false);
        auto* health = root.AddComponent<Health>();
        health->ShieldObject = shield;
        root.AddComponent<Mana>();
        root.AddComponent<NormalMode>();
        root.AddComponent<Lunge>();
        root.AddComponent<Throw>();
        root.AddComponent<Freewalk>();
        auto* player = root.AddComponent<Player>();
        player->SpriteRenderers = {root.GetComponent<engine::SpriteRenderer>()};
    }};
    return prefab;
}

const engine::Prefab& GameScene::MinotaurTemplate() {
    static const engine::Prefab prefab{"Minotaur", [](GameObject& root) {
        BuildEnemy<Minotaur>(root, Color::Rgb8(150, 70, 40), UnitAnimations::Minotaur());
    }};
    return prefab;
}

const engine::Prefab& GameScene::SkeletonTemplate() {
    static const engine::Prefab prefab{"Skeleton", [](GameObject& root) {
        BuildEnemy<Skeleton>(root, Color::Rgb8(220, 220, 210), UnitAnimations::Skeleton());
        GameObject* spawner = GameObject::Create("ProjectileSpawner", &root.transform());
        spawner->transform().SetLocalPosition({0.2f, 0.4f});
        root.GetComponent<Skeleton>()->ProjectileSpawner = &spawner->transform();
    }};
    return prefab;
}

const engine::Prefab& GameScene::DemonTemplate() {
    static const engine::Prefab prefab{"Demon", [](GameObject& root) {
        BuildEnemy<Demon>(root, Color::Rgb8(170, 40, 60), UnitAnimations::Demon());
        GameObject* arrow = GameObject::Create("ArrowSpawn", &root.transform());
        arrow->transform().SetLocalPosition({0.25f, 0.35f});
        AddRenderer(*arrow, DotSprite(), Color::Rgb8(230, 60, 40), 5);
        auto* demon = root.GetComponent<Demon>();
        demon->ArrowSpawn = arrow;
        demon->ObjectsToHide = {arrow};
    }};
    return prefab;
}

const engine::Prefab& GameScene::OrkTemplate() {
    static const engine::Prefab prefab{"Ork", [](GameObject& root) {
        BuildEnemy<Ork>(root, Color::Rgb8(80, 140, 60), UnitAnimations::Ork());
        GameObject* hand = GameObject::Create("HandBomb", &root.transform());
        hand->transform().SetLocalPosition({0.3f, 0.3f});
        root.GetComponent<Ork>()->HandBomb = AddRenderer(*hand, DotSprite(), Color::Rgb8(40, 40, 40), 5);
    }};
    return prefab;
}

const engine::Prefab& GameScene::PowerRuneTemplate() {
    static const engine::Prefab prefab{"PowerRune", [](GameObject& root) {
        BuildItem<PowerRune>(root, "Rune", Color::Rgb8(120, 200, 255));
    }};
    return prefab;
}

const engine::Prefab& GameScene::TomeTemplate() {
    static const engine::Prefab prefab{"Tome", [](GameObject& root) {
        BuildItem<Tome>(root, "Tome", Color::Rgb8(250, 220, 120));
    }};
    return prefab;
}

const engine::Prefab& GameScene::PortalTemplate() {
    static const engine::Prefab prefab{"Portal", [](GameObject& root) {
        BuildItem<Portal>(root, "Portal", Color::Rgb8(140, 90, 255));
        root.GetComponent<Portal>()->PortalEffect = {"PortalExplosion", [](GameObject& effect) {
                                                         Effect(effect, Color::Rgb8(180, 140, 255), 0.8f);
                                                     }};
    }};
    return prefab;
}

const engine::Prefab& GameScene::EnemyTemplate(EnemyType type) {
    switch (type) {
    case EnemyType::Minotaur: return MinotaurTemplate();
    case EnemyType::Demon: return DemonTemplate();
    case EnemyType::Skeleton: return SkeletonTemplate();
    case EnemyType::Ork: return OrkTemplate();
    }
    throw std::invalid_argument("no template for monster kind " + std::to_string(static_cast<int>(type)));
}

void GameScene::Build() {
    GameObject* cameraObj = GameObject::Create("Main Camera");
    cameraObj->tag = "MainCamera";
    cameraObj->AddComponent<engine::Camera>()->orthographicSize = 8.0f;

    GameObject* gmObj = GameObject::Create("GameManager");
    auto* gm = gmObj->AddComponent<GameManager>();

    GameObject* hexHolder = BuildBoard(gm);

    GameObject* unitHolder = GameObject::Create("UnitHolder");
    GameObject* pooledHolder = GameObject::Create("PooledObjectHolder");
    gm->UnitHolder = &unitHolder->transform();
    gm->PooledObjectHolder = &pooledHolder->transform();

    GameObject* poolObj = GameObject::Create("ObjectPooler");
    auto* pool = poolObj->AddComponent<ObjectPooler>();
    pool->PooledItemParent = &pooledHolder->transform();
    pool->ItemsToPool = PoolEntries();

    const OverlayParts overlay = BuildOverlay(gm);
    GameObject* overlayCanvas = GameObject::Find("GameCanvas");
    OutcomePanels::Build(gm, overlayCanvas ? overlayCanvas->GetComponent<GameMenu>() : nullptr);

    // The exit area's picture, dimmed while the exit is locked.
    GameObject* exitMap = GameObject::Create("MapRenderer");
    exitMap->transform().SetPosition(gm->GoalHex ? gm->GoalHex->transform().position() : Vec2{0.0f, 9.0f});
    auto* exitRenderer = AddRenderer(*exitMap, HexagonSprite(), Color::Rgb8(240, 220, 160), -9000);

    // Last, so that the cells and the pool are ready when it builds the level.
    GameObject* mapObj = GameObject::Create("MapManager");
    auto* map = mapObj->AddComponent<MapManager>();
    map->EnemyList = {MinotaurTemplate(), DemonTemplate(), SkeletonTemplate(), OrkTemplate()};
    map->PlayerTemplate = HeroTemplate();
    map->PowerRuneTemplate = PowerRuneTemplate();
    map->TomeTemplate = TomeTemplate();
    map->PortalTemplate = PortalTemplate();
    map->HexHolder = &hexHolder->transform();
    map->UnitHolder = gm->UnitHolder;
    map->GameManager = gm;
    map->MapRenderer = exitRenderer;
    map->RequiredKillsObject = overlay.RequiredKills;
    map->RequiredKillsText = overlay.RequiredKillsText;
    BuildDistanceHexes(map);
}

GameObject* GameScene::BuildBoard(GameManager* gm) {
    GameObject* hexHolder = GameObject::Create("HexHolder");
    for (const BoardCellPlace& place : BoardLayout::Cells()) BuildCell(hexHolder, place, gm);
    for (const BoardCellPlace& place : BoardLayout::Border()) BuildCell(hexHolder, place, gm);
    return hexHolder;
}

void GameScene::Register() { engine::SceneManager::Register(NAME, [] { Build(); }); }

} // namespace game
