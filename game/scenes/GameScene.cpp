#include "game/scenes/GameScene.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/render/FixedWidthCamera.h"
#include "engine/render/FlipBook.h"
#include "engine/render/SpriteSource.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/content/ArtCatalog.h"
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

// The window's art, when the scene was registered with it; headless builds keep the plain shapes.
struct SceneArt {
    engine::SpriteSource* source = nullptr;
    std::optional<ArtCatalog> catalog;
};

SceneArt& Art() {
    static SceneArt art;
    return art;
}

bool HasArt() { return Art().source && Art().catalog; }

// The catalogue's picture by name, or nullptr without art (or when the manifest lacks it).
std::shared_ptr<engine::Sprite> ArtPicture(const std::string& name) {
    SceneArt& art = Art();
    if (!HasArt() || !art.catalog->Find(name)) return nullptr;
    try {
        return art.catalog->Sprite(*art.source, name);
    } catch (const std::exception& e) {
        engine::Log::Error("game scene: picture " + name + ": " + e.what());
        return nullptr;
    }
}

// A renderer drawing the named picture untinted, or the placeholder shape in its colour.
engine::SpriteRenderer* AddLook(GameObject& obj, const std::string& name, const std::shared_ptr<engine::Sprite>& fallback,
                                Color color, int order) {
    if (auto picture = ArtPicture(name)) return AddRenderer(obj, picture, Color::White(), order);
    return AddRenderer(obj, fallback, color, order);
}

// A looping or one-shot flip-book of the named sheet; false without art.
bool AddSheet(GameObject& obj, const std::string& name, int order, bool loop) {
    SceneArt& art = Art();
    const ArtEntry* entry = HasArt() ? art.catalog->Find(name) : nullptr;
    if (!entry || !entry->IsSheet()) return false;
    try {
        engine::FlipBook* book = art.catalog->AddFlipBook(obj, *art.source, name, order);
        if (loop) {
            book->loop = true;
            book->deactivateAtEnd = false;
        }
        return true;
    } catch (const std::exception& e) {
        engine::Log::Error("game scene: sheet " + name + ": " + e.what());
        return false;
    }
}

// The cell's highlight is a colour the rules set; in the window it shows as the matching
// overlay picture instead of a tinted plain hexagon.
class HighlightPicture : public engine::Component {
public:
    Hex* Cell = nullptr;
    std::shared_ptr<engine::Sprite> ViablePicture, ThreatPicture, OrkThreatPicture, PreparedPicture;

protected:
    void Update() override {
        engine::SpriteRenderer* r = Cell ? Cell->HighlightRenderer : nullptr;
        if (!r) return;
        const Color c = Cell->OverlayColor();
        std::shared_ptr<engine::Sprite> picture;
        if (Same(c, Cell->Viable)) picture = ViablePicture;
        else if (Same(c, Cell->Attack)) picture = ThreatPicture;
        else if (Same(c, Cell->OrkAttack)) picture = OrkThreatPicture;
        else if (Same(c, Cell->Preped)) picture = PreparedPicture;
        if (!picture) {
            if (c.a <= 0.0f) r->color = Color::Clear();
            return;
        }
        r->sprite = picture;
        r->color = Color::White();
    }

private:
    static bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
};

void BuildCell(GameObject* holder, const BoardCellPlace& place, GameManager* gm) {
    const bool border = place.id == 0;
    GameObject* cell = GameObject::Create(border ? "Border" : "Hex", &holder->transform());
    cell->tag = Hex::TAG;
    cell->layer = Constants::HEX_LAYER;
    cell->transform().SetLocalPosition(place.position);
    cell->AddComponent<engine::PolygonCollider2D>(BoardLayout::HexagonPoints());
    auto* ground = AddLook(*cell, border ? "hex/border" : "hex/grass", HexagonSprite(),
                           border ? Color::Rgb8(60, 60, 70) : Color::Rgb8(96, 150, 80), 0);
    GameObject* highlight = GameObject::Create("Highlight", &cell->transform());
    auto* overlay = AddRenderer(*highlight, HexagonSprite(), Color::Clear(), 1);
    GameObject* boiling = GameObject::Create("Boiling", &cell->transform());
    // The boiling sits just over the lava cell's ground.
    if (!AddSheet(*boiling, "hex/lava-boil", static_cast<int>(place.position.y * -1000.0f) - 9999, true)) AddRenderer(*boiling, DotSprite(), Color::Rgb8(255, 120, 30), 2);
    boiling->SetActive(false);

    auto* hex = cell->AddComponent<Hex>();
    hex->BorderHex = border;
    hex->HexType = border ? HexType::Border : HexType::Grass;
    hex->HexRenderer = ground;
    hex->HighlightRenderer = overlay;
    hex->GrassSprite = HasArt() ? ground->sprite : HexagonSprite();
    auto lava = ArtPicture("hex/lava");
    hex->LavaSprite = lava ? lava : LavaSprite();
    if (HasArt() && !border) {
        auto* pictures = highlight->AddComponent<HighlightPicture>();
        pictures->Cell = hex;
        pictures->ViablePicture = ArtPicture("overlay/viable");
        pictures->ThreatPicture = ArtPicture("overlay/threatened");
        pictures->OrkThreatPicture = ArtPicture("overlay/ork-threat");
        pictures->PreparedPicture = ArtPicture("overlay/prepared");
    }
    hex->Boiling = boiling;
    if (!border) {
        GameObject* label = GameObject::Create("DebugText", &cell->transform());
        label->AddComponent<engine::Text>()->text = std::to_string(place.id);
        hex->DebugText = label;
    }
    if (place.id == 75 && gm) gm->GoalHex = hex;
}

GameObject* Effect(GameObject& root, Color color, float lifetime, const std::string& tag = {}) {
    // In the window an effect plays its flip-book; the lifetime still puts it away on time.
    const ArtEntry* entry = HasArt() && !tag.empty() ? Art().catalog->ForPoolTag(tag) : nullptr;
    bool drawn = false;
    if (entry && entry->IsSheet()) {
        drawn = AddSheet(root, entry->name, 5000, entry->loop);
        // The lifetime (or the shooter) puts the effect away, as headless; the flip-book
        // restarts each time the pool shows it again.
        if (drawn)
            if (auto* book = root.GetComponent<engine::FlipBook>()) book->deactivateAtEnd = false;
    } else if (entry) {
        drawn = AddLook(root, entry->name, DotSprite(), color, 5000) != nullptr;
    }
    if (!drawn) AddRenderer(root, DotSprite(), color, 5000);
    if (lifetime > 0.0f) root.AddComponent<EffectLifetime>(lifetime);
    return &root;
}

ObjectPoolItem PoolEntry(const char* tag, Color color, float lifetime, int amount) {
    ObjectPoolItem item;
    item.Tag = tag;
    item.AmountToPool = amount;
    item.ShouldExpand = true;
    item.ObjectToPool = {tag, [tag, color, lifetime](GameObject& root) { Effect(root, color, lifetime, tag); }};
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
                             auto* r = AddLook(root, "items/bomb", DotSprite(), Color::Rgb8(40, 40, 40), 0);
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

engine::Prefab Picture(const char* name, Color color, const char* art = nullptr) {
    return {name, [color, art](GameObject& root) {
                root.AddComponent<engine::RectTransform>()->SetSize({60.0f, 60.0f});
                auto* image = root.AddComponent<engine::Image>();
                image->color = color;
                if (auto picture = art ? ArtPicture(art) : nullptr) {
                    image->sprite = picture;
                    image->color = Color::White();
                    image->preserveAspect = true;
                }
            }};
}

void GiveImagePicture(engine::Image* image, const char* art) {
    if (auto picture = ArtPicture(art)) {
        image->sprite = picture;
        image->color = Color::White();
        image->preserveAspect = true;
    }
}

// Lines up the hearts or flasks the menu puts into its container, left to right.
class RowLayout : public engine::Component {
public:
    float Spacing = 70.0f;

protected:
    void Update() override {
        float x = Spacing * 0.5f;
        for (engine::Transform* child : transform().children()) {
            if (auto* rect = child->gameObject()->GetComponent<engine::RectTransform>()) {
                rect->Place({0.0f, 0.5f}, {x, 0.0f}, rect->size());
                x += Spacing;
            }
        }
    }
};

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
    if (HasArt()) menu->HeartContainer->gameObject()->AddComponent<RowLayout>();
    menu->FullHeart = Picture("FullHeart", Color::Rgb8(220, 40, 50), "ui/heart");
    menu->EmptyHeart = Picture("EmptyHeart", Color::Rgb8(70, 70, 70), "ui/heart-empty");

    auto* flaskGroup = UiElement("FlaskGroup", canvas, {1.0f, 1.0f}, {-200.0f, -60.0f}, {360.0f, 80.0f});
    gm->FlaskGroupCanvas = flaskGroup->gameObject()->AddComponent<engine::CanvasGroup>();
    menu->ManaContainer = &UiElement("ManaContainer", &flaskGroup->transform(), {0.5f, 0.5f}, {-40.0f, 0.0f}, {240.0f, 80.0f})->transform();
    if (HasArt()) menu->ManaContainer->gameObject()->AddComponent<RowLayout>();
    menu->FullMana = Picture("FullMana", Color::Rgb8(60, 120, 230), "ui/mana-flask");
    menu->EmptyMana = Picture("EmptyMana", Color::Rgb8(70, 70, 70), "ui/mana-flask-empty");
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
        GiveImagePicture(image, "ui/skull");
        image->SetEnabled(false);
    }
    menu->KillStreakParent = &skulls->transform();

    auto* feather = UiElement("Feather", canvas, {0.5f, 1.0f}, {0.0f, -150.0f}, {80.0f, 80.0f});
    auto* featherImage = feather->gameObject()->AddComponent<engine::Image>();
    featherImage->color = Color::Rgb8(250, 250, 250);
    GiveImagePicture(featherImage, "ui/feather");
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
void BuildItem(GameObject& root, const std::string& tag, Color color, const std::string& art) {
    root.tag = tag;
    root.AddComponent<engine::BoxCollider2D>(Vec2{0.6f, 0.6f});
    auto* r = AddLook(root, art, DotSprite(), color, 0);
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
    for (int i = 0; i < 6; ++i) {
        auto picture = ArtPicture("hex/grass-alt-" + std::to_string(i + 1));
        map->AlternativeHexSprites.push_back(picture ? picture : Shape("GrassAlt" + std::to_string(i + 1), {1.1547f, 1.0f}));
    }
}

// Units sort over items on the same row; their parts over their bodies.
constexpr int UNIT_ORDER = 10;

void BuildUnitBase(GameObject& root, const std::string& tag, int layer, Color color, const std::string& art,
                   std::shared_ptr<const engine::AnimatorController> controller) {
    root.tag = tag;
    root.layer = layer;
    // Sized so that a circle of radius 1 around a cell reaches only the figures on adjacent cells,
    // and a ray along a line of cells meets only the figures standing on that line.
    root.AddComponent<engine::BoxCollider2D>(Vec2{0.6f, 0.6f});
    AddLook(root, art, FigureSprite(), color, UNIT_ORDER);
    root.AddComponent<engine::Animator>()->SetController(std::move(controller));
}

// A picture drawn with its unit, on the unit's own spot (the parts share the body's pivot).
engine::SpriteRenderer* AddPart(GameObject& root, const std::string& name, const std::string& art, int order) {
    auto picture = ArtPicture(art);
    if (!picture) return nullptr;
    GameObject* part = GameObject::Create(name, &root.transform());
    return AddRenderer(*part, picture, Color::White(), order);
}

template <class Kind>
void BuildEnemy(GameObject& root, Color color, const std::string& art,
                std::shared_ptr<const engine::AnimatorController> controller) {
    BuildUnitBase(root, BaseEnemy::TAG, Constants::ENEMY_LAYER, color, art, std::move(controller));
    GameObject* stun = GameObject::Create("StunEffect", &root.transform());
    if (AddSheet(*stun, "units/stun", UNIT_ORDER + 5, true)) {
        stun->transform().SetLocalPosition({0.0f, 0.85f});
    } else {
        stun->transform().SetLocalPosition({0.0f, 0.5f});
        AddRenderer(*stun, DotSprite(), Color::Rgb8(255, 230, 80), 10);
    }
    stun->SetActive(false);
    auto* enemy = root.AddComponent<Kind>();
    enemy->SpriteRenderers = {root.GetComponent<engine::SpriteRenderer>()};
    // The marker sorts with its unit, over the body.
    if (auto* marker = stun->GetComponent<engine::SpriteRenderer>(); marker && HasArt()) enemy->SpriteRenderers.push_back(marker);
    enemy->StunEffect = stun;
    enemy->DeathEffectTag = PoolTags::MELEE_HIT_EFFECT;
}

} // namespace

const engine::Prefab& GameScene::HeroTemplate() {
    static const engine::Prefab prefab{"Player", [](GameObject& root) {
        BuildUnitBase(root, "Player", Constants::PLAYER_LAYER, Color::Rgb8(230, 200, 90), "units/hero", UnitAnimations::Hero());
        engine::SpriteRenderer* spear = AddPart(root, "Spear", "units/hero-spear", UNIT_ORDER + 1);
        GameObject* shield = GameObject::Create("Shield", &root.transform());
        auto* guard = AddLook(*shield, "units/hero-guard", DotSprite(), Color::Rgb8(150, 200, 255, 160), UNIT_ORDER + 2);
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
        if (spear) player->SpriteRenderers.push_back(spear);
        if (HasArt()) player->SpriteRenderers.push_back(guard);
    }};
    return prefab;
}

const engine::Prefab& GameScene::MinotaurTemplate() {
    static const engine::Prefab prefab{"Minotaur", [](GameObject& root) {
        BuildEnemy<Minotaur>(root, Color::Rgb8(150, 70, 40), "units/minotaur", UnitAnimations::Minotaur());
    }};
    return prefab;
}

const engine::Prefab& GameScene::SkeletonTemplate() {
    static const engine::Prefab prefab{"Skeleton", [](GameObject& root) {
        BuildEnemy<Skeleton>(root, Color::Rgb8(220, 220, 210), "units/skeleton", UnitAnimations::Skeleton());
        GameObject* spawner = GameObject::Create("ProjectileSpawner", &root.transform());
        spawner->transform().SetLocalPosition({0.2f, 0.4f});
        root.GetComponent<Skeleton>()->ProjectileSpawner = &spawner->transform();
    }};
    return prefab;
}

const engine::Prefab& GameScene::DemonTemplate() {
    static const engine::Prefab prefab{"Demon", [](GameObject& root) {
        BuildEnemy<Demon>(root, Color::Rgb8(170, 40, 60), "units/demon", UnitAnimations::Demon());
        GameObject* arrow = GameObject::Create("ArrowSpawn", &root.transform());
        arrow->transform().SetLocalPosition({0.25f, 0.35f});
        auto* demon = root.GetComponent<Demon>();
        if (auto picture = ArtPicture("units/demon-arrow")) {
            // The nocked arrow is drawn with the body's pivot; the spawn point stays where the arrow leaves.
            GameObject* nocked = GameObject::Create("NockedArrow", &arrow->transform());
            nocked->transform().SetLocalPosition({-0.25f, -0.35f});
            demon->SpriteRenderers.push_back(AddRenderer(*nocked, picture, Color::White(), UNIT_ORDER + 1));
        } else {
            AddRenderer(*arrow, DotSprite(), Color::Rgb8(230, 60, 40), 5);
        }
        demon->ArrowSpawn = arrow;
        demon->ObjectsToHide = {arrow};
    }};
    return prefab;
}

const engine::Prefab& GameScene::OrkTemplate() {
    static const engine::Prefab prefab{"Ork", [](GameObject& root) {
        BuildEnemy<Ork>(root, Color::Rgb8(80, 140, 60), "units/ork", UnitAnimations::Ork());
        GameObject* hand = GameObject::Create("HandBomb", &root.transform());
        hand->transform().SetLocalPosition({0.3f, 0.3f});
        auto* ork = root.GetComponent<Ork>();
        if (auto picture = ArtPicture("units/ork-bomb")) {
            // The picture holds the bomb in the Ork's hand, drawn with the body's pivot.
            hand->transform().SetLocalPosition({0.0f, 0.0f});
            ork->HandBomb = AddRenderer(*hand, picture, Color::White(), UNIT_ORDER + 1);
            ork->SpriteRenderers.push_back(ork->HandBomb);
        } else {
            ork->HandBomb = AddRenderer(*hand, DotSprite(), Color::Rgb8(40, 40, 40), 5);
        }
    }};
    return prefab;
}

const engine::Prefab& GameScene::PowerRuneTemplate() {
    static const engine::Prefab prefab{"PowerRune", [](GameObject& root) {
        BuildItem<PowerRune>(root, "Rune", Color::Rgb8(120, 200, 255), "items/rune");
    }};
    return prefab;
}

const engine::Prefab& GameScene::TomeTemplate() {
    static const engine::Prefab prefab{"Tome", [](GameObject& root) {
        BuildItem<Tome>(root, "Tome", Color::Rgb8(250, 220, 120), "items/tome");
    }};
    return prefab;
}

const engine::Prefab& GameScene::PortalTemplate() {
    static const engine::Prefab prefab{"Portal", [](GameObject& root) {
        BuildItem<Portal>(root, "Portal", Color::Rgb8(140, 90, 255), "items/portal");
        root.GetComponent<Portal>()->PortalEffect = {"PortalExplosion", [](GameObject& effect) {
                                                         Effect(effect, Color::Rgb8(180, 140, 255), 0.8f, PoolTags::PORTAL_ACTIVATE);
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
    auto* camera = cameraObj->AddComponent<engine::Camera>();
    camera->orthographicSize = 8.0f;
    if (HasArt()) {
        // The board with its border ring fills the width of a portrait screen.
        camera->backgroundColor = Color::Rgb8(20, 22, 29);
        cameraObj->AddComponent<engine::FixedWidthCamera>()->worldWidth = 10.0f;
    }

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
    auto* exitRenderer = AddLook(*exitMap, "hex/exit", HexagonSprite(), Color::Rgb8(240, 220, 160), -9000);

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

void GameScene::Register(engine::SpriteSource& art) {
    SceneArt& scene = Art();
    scene.catalog = ArtCatalog::Read(art.folder());
    scene.source = &art;
    Register();
}

void GameScene::ForgetArt() {
    Art().source = nullptr;
    Art().catalog.reset();
}

} // namespace game
