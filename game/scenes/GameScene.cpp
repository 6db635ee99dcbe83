/*
 * Assembles the game scene from code: camera, board cells, effect pool, overlay, and the templates
 * for the hero, monsters and field items. Build runs in a fixed order, because each stage reads
 * what earlier ones left: the board fills in the game manager's GoalHex, the exit picture takes
 * its place from that cell, and the map manager comes last. A template is a name with a function
 * that attaches parts to an empty root, so art and sounds are looked up when an object is made.
 * Looks are asked of the art first and mostly fall back to plain coloured shapes, which lets the
 * scene stand without pictures. Register ties Build to the scene manager, and its overload first
 * fills the shared art record that HasArt and ArtPicture depend on.
 */
#include "game/scenes/AchievementViews.h"
#include "game/scenes/GameScene.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/Animator.h"
#include "engine/AnimatorController.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/PointerDispatch.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/render/FixedWidthCamera.h"
#include "engine/render/FlipBook.h"
#include "engine/render/SpriteSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/content/ArtCatalog.h"
#include "game/content/ClipSounds.h"
#include "game/content/FigureFlash.h"
#include "game/content/SpearInHand.h"
#include "game/content/UnitAnimations.h"
#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundNames.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Demon.h"
#include "game/enemies/Minotaur.h"
#include "game/enemies/Ork.h"
#include "game/enemies/Skeleton.h"
#include "game/misc/Constants.h"
#include "game/misc/EffectLifetime.h"
#include "game/misc/PoolTags.h"
#include "game/scenes/GameHud.h"
#include "game/scenes/OutcomePanels.h"
#include "game/scenes/RatePrompt.h"
#include "game/scenes/SceneKit.h"
#include "game/turn/GameManager.h"
#include "game/ui/CellMarks.h"
#include "game/ui/GameMenu.h"
#include "game/ui/SkillHolder.h"
#include "game/ui/TurnHud.h"
#include "game/ui/PlaySoundOnShow.h"
#include "game/ui/RunPanel.h"
#include "game/ui/SaveNotice.h"
#include "game/ui/ThreatEmblems.h"
#include "game/units/Bomb.h"
#include "game/units/Freewalk.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Judgment.h"
#include "game/units/Leap.h"
#include "game/units/Lunge.h"
#include "game/units/Mana.h"
#include "game/units/NormalMode.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"
#include "game/units/PowerRune.h"
#include "game/units/Throw.h"
#include "game/units/Tome.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

using namespace kit;


// The cell's highlight is a colour the rules set; in the window it shows as the matching
// overlay picture instead of a tinted plain hexagon.
class HighlightPicture : public engine::Component {
public:
    // Set by BuildCell right after the component is added. Until then it is null, and Update
    // leaves without touching anything.
    Hex* Cell = nullptr;
    // A picture missing from the art stays null here. Update then treats its colour as unmatched
    // and the renderer keeps what it had; a null LavaThreatPicture falls back to ThreatPicture.
    std::shared_ptr<engine::Sprite> ViablePicture, ThreatPicture, OrkThreatPicture, PreparedPicture, LavaThreatPicture;

protected:
    void Update() override {
        // Fetched anew each frame, so a cell without a highlight renderer is skipped rather than
        // followed through a stale pointer.
        engine::SpriteRenderer* r = Cell ? Cell->HighlightRenderer.Get() : nullptr;
        if (!r) return;
        // The cell is asked for its colour instead of reading it back from the renderer, because
        // once a picture shows, the renderer's own colour is overwritten with white below.
        const Color c = Cell->OverlayColor();
        std::shared_ptr<engine::Sprite> picture;
        // The first match wins. If two of the cell's colours were set to equal values, the picture
        // tested earlier would show for both.
        if (Same(c, Cell->Viable)) picture = ViablePicture;
        // A red hatch over the glowing pool would read as more lava: lava keeps its look.
        else if (Same(c, Cell->Attack)) picture = Cell->HexType == HexType::Lava && LavaThreatPicture ? LavaThreatPicture : ThreatPicture;
        else if (Same(c, Cell->OrkAttack)) picture = OrkThreatPicture;
        else if (Same(c, Cell->Preped)) picture = PreparedPicture;
        // With no picture to show, a fully transparent overlay has to be cleared here, since the
        // renderer may still be white from an earlier frame and would go on showing the last
        // picture. A visible colour that matches nothing leaves the renderer as it stands.
        if (!picture) {
            if (c.a <= 0.0f) r->color = Color::Clear();
            return;
        }
        // The picture carries its own colours, so the tint becomes white; multiplying it by the
        // rule's colour would stain it.
        r->sprite = picture;
        r->color = Color::White();
    }

private:
    // Exact comparison of all four channels with no tolerance. It works for colours copied from
    // the cell's fields; a blended or half-faded version, say the same red at alpha 0.49 instead
    // of 0.5, counts as a different colour and gets no picture.
    static bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
};

// The emblems that say which kinds threaten a lit cell; plain coloured dots without art.
void AddThreatEmblems(GameObject& hexHolder) {
    // Sits on the board's holder rather than on single cells, so one list of looks serves the
    // whole board.
    auto* emblems = hexHolder.AddComponent<ThreatEmblems>();
    // Paired by index with the plain colours below. The Ork is not in the list; its threat has a
    // highlight colour and picture of its own in HighlightPicture.
    const std::pair<EnemyType, const char*> kinds[] = {{EnemyType::Minotaur, "overlay/threat-minotaur"},
                                                       {EnemyType::Skeleton, "overlay/threat-skeleton"},
                                                       {EnemyType::Demon, "overlay/threat-demon"}};
    // Same order as the kinds: index 0 is the Minotaur's brown, 1 the Skeleton's green, 2 the
    // Demon's dark purple. A kind added above needs its colour here too, or the loop would read
    // past the end of this array.
    const Color plain[] = {Color::Rgb8(139, 90, 43), Color::Rgb8(47, 178, 76), Color::Rgb8(90, 29, 74)};
    // Made once and shared by every kind that lacks a picture; the tint tells the kinds apart.
    static const auto dot = Shape("Circle", {0.3f, 0.3f});
    for (size_t i = 0; i < std::size(kinds); ++i) {
        ThreatEmblems::KindLook look;
        look.Kind = kinds[i].first;
        look.Picture = ArtPicture(kinds[i].second);
        // The tint is set just for the dot. A real picture keeps the default tint of KindLook, so
        // its own colours are not altered by the fallback's.
        if (!look.Picture) {
            look.Picture = dot;
            look.Tint = plain[i];
        }
        emblems->Looks.push_back(std::move(look));
    }
}

// The marks over a cell's highlight (see CellMarks), each hidden until the cell needs it.
void AddCellMarks(GameObject& highlight, Hex* hex) {
    // BuildCell calls this for inner cells when there is art. Border cells and the plain scene
    // therefore have no CellMarks at all.
    auto* marks = highlight.AddComponent<CellMarks>();
    marks->Cell = hex;
    // Makes a child of the highlight with its own renderer, so a mark can be shown or hidden
    // without touching the highlight's sprite and colour. A missing picture yields null and no
    // child, so each of the three marks has to be checked before use.
    auto mark = [&highlight](const char* name, const char* picture) -> engine::SpriteRenderer* {
        auto sprite = ArtPicture(picture);
        if (!sprite) return nullptr;
        GameObject* obj = GameObject::Create(name, &highlight.transform());
        auto* r = AddRenderer(*obj, sprite, Color::White(), 1);
        r->SetEnabled(false);
        return r;
    };
    marks->ViableRim = mark("ViableRim", "overlay/viable-rim");
    marks->Inspected = mark("Inspected", "overlay/inspected");
    marks->Blast = mark("BombBlast", "overlay/bomb-blast");
}

// Builds one cell with its ground, highlight and boiling children, then the Hex that ties them
// together. Inner and border cells share this path; id 0 marks a border cell, which gets no
// picture highlight, no marks and no label. The game manager may be null, in which case no goal
// cell is recorded.
void BuildCell(GameObject* holder, const BoardCellPlace& place, GameManager* gm) {
    const bool border = place.id == 0;
    GameObject* cell = GameObject::Create(border ? "Border" : "Hex", &holder->transform());
    cell->tag = Hex::TAG;
    cell->layer = Constants::HEX_LAYER;
    cell->transform().SetLocalPosition(place.position);
    // The collider follows the hexagon's outline rather than a box, so a point near a corner
    // belongs to the cell whose shape covers it and not to a neighbour.
    cell->AddComponent<engine::PolygonCollider2D>(BoardLayout::HexagonPoints());
    auto* ground = AddLook(*cell, border ? "hex/border" : "hex/grass", HexagonSprite(),
                           border ? Color::Rgb8(60, 60, 70) : Color::Rgb8(96, 150, 80), 0);
    // A separate child, so the highlight can change sprite and colour while the ground below keeps
    // its own. It starts clear, which shows nothing until the rules colour it.
    GameObject* highlight = GameObject::Create("Highlight", &cell->transform());
    auto* overlay = AddRenderer(*highlight, HexagonSprite(), Color::Clear(), 1);
    // The sheet's sorting number below drops by 1000 per unit of height: a cell at y = 2 gets
    // -11999 and one at y = -3 gets -6999, so rows nearer the bottom are drawn over those behind
    // them.
    GameObject* boiling = GameObject::Create("Boiling", &cell->transform());
    // The boiling sits just over the lava cell's ground.
    if (!AddSheet(*boiling, "hex/lava-boil", static_cast<int>(place.position.y * -1000.0f) - 9999, true)) AddRenderer(*boiling, DotSprite(), Color::Rgb8(255, 120, 30), 2);
    // Built hidden on every cell, border included, because any inner cell starts as grass and the
    // Hex needs the object at hand when it boils.
    boiling->SetActive(false);

    auto* hex = cell->AddComponent<Hex>();
    hex->BorderHex = border;
    hex->HexType = border ? HexType::Border : HexType::Grass;
    hex->HexRenderer = ground;
    hex->HighlightRenderer = overlay;
    // AddLook has already chosen the ground's picture, so it is taken from there. This is the
    // sprite to return to when a cell stops being lava; without art the plain hexagon serves.
    hex->GrassSprite = HasArt() ? ground->sprite : HexagonSprite();
    auto lava = ArtPicture("hex/lava");
    // Each cell holds both its grass and its lava sprite, so switching between them later needs no
    // lookup in the art.
    hex->LavaSprite = lava ? lava : LavaSprite();
    hex->LavaSizzle = Sound(sounds::LAVA_SIZZLE);
    // Without art the highlight stays a plain hexagon tinted by the rules' colour. The border is
    // left out too, so its highlight never swaps to a picture.
    if (HasArt() && !border) {
        auto* pictures = highlight->AddComponent<HighlightPicture>();
        pictures->Cell = hex;
        pictures->ViablePicture = ArtPicture("overlay/viable");
        pictures->ThreatPicture = ArtPicture("overlay/threatened");
        pictures->OrkThreatPicture = ArtPicture("overlay/ork-threat");
        pictures->PreparedPicture = ArtPicture("overlay/prepared");
        pictures->LavaThreatPicture = ArtPicture("overlay/threatened-lava");
        AddCellMarks(*highlight, hex);
    }
    hex->Boiling = boiling;
    if (!border) {
        GameObject* label = GameObject::Create("DebugText", &cell->transform());
        // The label shows the cell's id as text. Border cells all share id 0, so a number there
        // would tell nothing.
        label->AddComponent<engine::Text>()->text = std::to_string(place.id);
        hex->DebugText = label;
    }
    // The cell with id 75 is the goal. Build reads GoalHex afterwards to place the exit picture,
    // so the board has to be built before that step.
    if (place.id == 75 && gm) gm->GoalHex = hex;
}


// With a sound, the effect plays it each time the pool shows it (silent while the level builds).
ObjectPoolItem PoolEntry(const char* tag, Color color, float lifetime, int amount, std::string_view sound = {}) {
    // Turns a tag, colour and lifetime into an item the pool can build on demand. A lifetime above
    // zero is handed to Effect for one that ends by itself; 0.0 is used for those that another
    // object puts away.
    ObjectPoolItem item;
    item.Tag = tag;
    item.AmountToPool = amount;
    // The starting amount is a first stock, not a limit: with this flag the pool may grow when
    // more copies are wanted at once.
    item.ShouldExpand = true;
    // Looked up once, while the entry is made, and captured by the builder, so all copies of the
    // effect share one clip. A sound that cannot be found gives null, and the effect is then built
    // silent.
    engine::AudioClipPtr clip = sound.empty() ? nullptr : Sound(sound);
    // The builder keeps the tag as a bare pointer and may run much later, when the pool expands.
    // The text must therefore outlive the pool, as the PoolTags constants passed here do.
    item.ObjectToPool = {tag, [tag, color, lifetime, clip](GameObject& root) {
                             Effect(root, color, lifetime, tag);
                             if (clip) root.AddComponent<PlaySoundOnShow>()->Clip = clip;
                         }};
    return item;
}

// The Ork's bomb: a board item of its own, taken from the pool when thrown or restored.
ObjectPoolItem BombEntry() {
    // Unlike the effects, the bomb has no lifetime and no Effect part: it stays on the board until
    // the rules take it away.
    ObjectPoolItem item;
    item.Tag = PoolTags::ORK_BOMB_TEMPLATE;
    item.AmountToPool = 4;
    item.ShouldExpand = true;
    item.ObjectToPool = {PoolTags::ORK_BOMB_TEMPLATE, [](GameObject& root) {
                             // Gives the bomb a body that physics queries can find, a little
                             // smaller than the 0.6 box of units and field items.
                             root.AddComponent<engine::BoxCollider2D>(Vec2{0.5f, 0.5f});
                             auto* r = AddLook(root, "items/bomb", DotSprite(), Color::Rgb8(40, 40, 40), 0);
                             root.AddComponent<Bomb>()->SpriteRenderers = {r};
                         }};
    return item;
}

// The lying spear: a board item that never occupies its cell.
ObjectPoolItem LyingSpearEntry() {
    // No collider is added, in contrast to the bomb and the field items, so physics queries pass
    // over the lying spear.
    ObjectPoolItem item;
    item.Tag = PoolTags::DISPLAY_SPEAR_EFFECT;
    item.AmountToPool = 1;
    item.ShouldExpand = true;
    item.ObjectToPool = {PoolTags::DISPLAY_SPEAR_EFFECT, [](GameObject& root) {
                             auto* r = AddLook(root, "items/spear", Shape("SpearBar", {0.1f, 0.8f}), Color::Rgb8(200, 200, 200), 0);
                             root.AddComponent<Spear>()->SpriteRenderers = {r};
                         }};
    return item;
}

// Four entries have lifetime 0.0: the flying spear, the beam, the arrow and the missile. Each
// lasts as long as its flight or strike, which a fixed time could not match, so its user must
// return it to the pool. The others run for 0.5 to 0.8. Amounts follow how many may show together,
// for example 6 wind circles but 1 landing of the leap.
std::vector<ObjectPoolItem> PoolEntries() {
    return {
        BombEntry(),
        LyingSpearEntry(),
        // The flying spear and the beam are put away by the hero when they arrive.
        PoolEntry(PoolTags::SPEAR_EFFECT, Color::Rgb8(220, 220, 220), 0.0f, 1),
        PoolEntry(PoolTags::JUDGMENT_EFFECT, Color::Rgb8(255, 236, 150), 0.0f, 1),
        PoolEntry(PoolTags::JUDGMENT_IMPACT_EFFECT, Color::Rgb8(255, 246, 200), 0.6f, 4),
        PoolEntry(PoolTags::WIND_CIRCLE_EFFECT, Color::Rgb8(210, 240, 255), 0.5f, 6),
        PoolEntry(PoolTags::AVENGERS_SHIELD_EFFECT, Color::Rgb8(250, 220, 120), 0.6f, 1),
        PoolEntry(PoolTags::SPEAR_RECALL_EFFECT, Color::Rgb8(200, 230, 255), 0.6f, 1),
        PoolEntry(PoolTags::ICEMAGE_RECALL_EFFECT, Color::Rgb8(160, 232, 255), 0.6f, 1),
        PoolEntry(PoolTags::GENERIC_DEATH_EFFECT, Color::Rgb8(230, 230, 230), 0.8f, 2),
        PoolEntry(PoolTags::LEAP_LAND_EFFECT, Color::Rgb8(230, 220, 200), 0.5f, 1),
        PoolEntry(PoolTags::DEMON_VANISH_EFFECT, Color::Rgb8(150, 40, 160), 0.5f, 2),
        // The arrow is put away by the Demon that shot it.
        PoolEntry(PoolTags::DEMON_ARROW_EFFECT, Color::Rgb8(230, 60, 40), 0.0f, 2),
        PoolEntry(PoolTags::FIRE_DEATH_EFFECT, Color::Rgb8(255, 110, 20), 0.8f, 2),
        PoolEntry(PoolTags::LIGHTNING_LAND, Color::Rgb8(200, 230, 255), 0.5f, 2),
        PoolEntry(PoolTags::TOME_ACTIVATOR_EFFECT, Color::Rgb8(250, 220, 120), 0.8f, 1),
        PoolEntry(PoolTags::MELEE_HIT_EFFECT, Color::Rgb8(255, 240, 200), 0.5f, 4),
        PoolEntry(PoolTags::ORK_BOMB_EXPLOSION_EFFECT, Color::Rgb8(255, 140, 40), 0.6f, 2, sounds::BOMB_BLAST),
        PoolEntry(PoolTags::HEAL_EFFECT, Color::Rgb8(120, 255, 140), 0.8f, 2),
        PoolEntry(PoolTags::LAVA_FLARE_EFFECT, Color::Rgb8(255, 90, 20), 0.8f, 2),
        // The missile is put away by the Skeleton that fired it.
        PoolEntry(PoolTags::SKELETON_MISSILE_EFFECT, Color::Rgb8(170, 120, 255), 0.0f, 4, sounds::SKELETON_ATTACK),
        PoolEntry(PoolTags::SKELETON_MISSILE_EXPLOSION_EFFECT, Color::Rgb8(200, 160, 255), 0.5f, 4,
                  sounds::SKELETON_MISSILE_HIT),
        PoolEntry(PoolTags::PORTAL_ACTIVATE, Color::Rgb8(120, 200, 255), 0.8f, 1),
    };
}


// A skull rests until the streak is complete, then fades.
std::shared_ptr<const engine::AnimatorController> SkullAnimations() {
    // Built on the first call and shared by the three skulls; sharing works because the controller
    // is const and each skull's Animator plays it separately.
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        // FadeOut does not change the picture itself. Its event at time 0 calls the handler
        // registered under the name Fade in BuildOverlay, whose tween lasts SKULL_FADE, the same
        // as the clip, so both end together. Holding at the end keeps the skull from dropping back
        // to Idle.
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true})
            .AddClip({.name = "FadeOut", .duration = hud::SKULL_FADE, .events = {{0.0f, "Fade"}}, .holdAtEnd = true})
            .AddTrigger("FadeOut", "FadeOut")
            .SetDefaultClip("Idle");
        // Checked once before it is shared, so a mistake in the clips or triggers surfaces here
        // and not in the middle of a streak.
        c->Validate();
        return c;
    }();
    return controller;
}

// The overlay pieces that belong to the map manager. It does not exist yet while the overlay is
// built, so they are carried out in this struct and assigned by Build.
struct OverlayParts {
    engine::CanvasGroup* RequiredKills = nullptr;
    engine::Text* RequiredKillsText = nullptr;
};

// Creates the canvas and fills it from top to bottom, giving each piece to GameMenu or TurnHud as
// it is made. Siblings added later lie over earlier ones, so the order of the blocks is also the
// order of drawing.
OverlayParts BuildOverlay() {
    GameObject* canvasObj = GameObject::Create("GameCanvas");
    canvasObj->AddComponent<engine::Canvas>();
    canvasObj->AddComponent<engine::RectTransform>();
    engine::Transform* canvas = &canvasObj->transform();
    // Anchors as fractions of the canvas, with y = 1 at the top. Offsets are counted from the
    // anchor, which is why pieces on the right have negative x values.
    const Vec2 topLeft{0.0f, 1.0f}, topCentre{0.5f, 1.0f}, topRight{1.0f, 1.0f}, middle{0.5f, 0.5f};

    // Row one: hearts on the left, the free-walk feather in the middle, flasks and the mana
    // gauge on the right.
    auto* menu = canvasObj->AddComponent<GameMenu>();
    auto* hud = canvasObj->AddComponent<TurnHud>();
    menu->HeartContainer = UiElement("HeartContainer", canvas, topLeft, {hud::MARGIN, hud::ROW1_TOP},
                                      {hud::ICON_STEP * hud::MAX_HEARTS, hud::ROW1_HEIGHT})->gameObject();
    // The even spacing is set up just for the art, whose icons are placed one ICON_STEP apart; the
    // container is as wide as MAX_HEARTS such steps.
    if (HasArt()) menu->HeartContainer->AddComponent<RowLayout>()->Spacing = hud::ICON_STEP;
    menu->FullHeart = Picture("FullHeart", Color::Rgb8(220, 40, 50), "ui/heart", hud::ICON);
    menu->EmptyHeart = Picture("EmptyHeart", Color::Rgb8(70, 70, 70), "ui/heart-empty", hud::ICON);

    auto* feather = UiElement("Feather", canvas, topCentre, {0.0f, hud::ROW1_TOP}, {hud::ROW1_HEIGHT, hud::ROW1_HEIGHT});
    auto* featherImage = feather->gameObject()->AddComponent<engine::Image>();
    featherImage->color = Color::Rgb8(250, 250, 250);
    // The picture must not take taps, or it would swallow presses meant for what lies below it.
    featherImage->raycastTarget = false;
    GiveImagePicture(featherImage, "ui/feather");
    // The feather alone does not say what it means: a caption beside it, shown with it. It
    // ends short of the flasks' row.
    constexpr float featherCaptionWidth = 132.0f;
    // The offset is measured from the feather's right edge to the caption's right edge: 132 + 6 =
    // 138, which leaves a gap of 6 between the feather and the start of the text.
    auto* featherCaption = HudText("FeatherCaption", &feather->transform(), {1.0f, 0.5f}, {featherCaptionWidth + 6.0f, 0.0f},
                                   {featherCaptionWidth, hud::ROW1_HEIGHT}, 30.0f, engine::TextAnchor::MiddleLeft);
    featherCaption->text = "Free walk";
    featherCaption->wrap = true;
    featherCaption->color = hud::LIGHT_TEXT;
    // The caption is a child of the feather, so switching this one object on or off handles both.
    feather->gameObject()->SetActive(false);
    hud->Feather = feather->gameObject();

    // The gauge's left edge, as a negative offset from the right side of the screen: the margin
    // plus the gauge's own width. The flasks end 12 units further left.
    const float gaugeLeft = -hud::MARGIN - hud::GAUGE;
    const float flasksWidth = hud::ICON_STEP * hud::MAX_FLASKS;
    menu->ManaContainer = UiElement("ManaContainer", canvas, topRight, {gaugeLeft - 12.0f, hud::ROW1_TOP}, {flasksWidth, hud::ROW1_HEIGHT})->gameObject();
    if (HasArt()) {
        auto* row = menu->ManaContainer->AddComponent<RowLayout>();
        row->Spacing = hud::ICON_STEP;
        // The flasks end next to their gauge.
        row->AlignRight = true;
    }
    menu->FullMana = Picture("FullMana", Color::Rgb8(60, 120, 230), "ui/mana-flask", hud::ICON);
    menu->EmptyMana = Picture("EmptyMana", Color::Rgb8(70, 70, 70), "ui/mana-flask-empty", hud::ICON);

    // The gauge of turns to the next flask: its group dims while the flasks are full.
    auto* flaskGroup = UiElement("FlaskGroup", canvas, topRight, {-hud::MARGIN, hud::ROW1_TOP}, {hud::GAUGE, hud::GAUGE});
    // The group's alpha covers the frame, the fill and the number at once, so dimming needs one
    // value instead of three.
    hud->FlaskGroupCanvas = flaskGroup->gameObject()->AddComponent<engine::CanvasGroup>();
    // The frame is purely decoration and is left out when its picture is missing. The fill below
    // is made either way, in plain blue if need be, because it shows the progress.
    if (ArtPicture("ui/mana-gauge")) HudImage("ManaGaugeFrame", &flaskGroup->transform(), middle, {0.0f, 0.0f}, {hud::GAUGE, hud::GAUGE}, Color::White(), "ui/mana-gauge");
    auto* regenImage = HudImage("ManaRegenImage", &flaskGroup->transform(), middle, {0.0f, 0.0f}, {hud::GAUGE, hud::GAUGE},
                                  Color::Rgb8(90, 160, 255), "ui/mana-gauge-fill");
    // A filled image draws a part of itself in proportion to its fill amount, here along the
    // vertical. TurnHud receives the image and can show progress without resizing it.
    regenImage->type = engine::ImageType::Filled;
    regenImage->fillMethod = engine::FillMethod::Vertical;
    hud->ManaRegenImage = regenImage;
    auto* regenText = HudText("ManaRegenText", &flaskGroup->transform(), middle, {0.0f, 0.0f}, {hud::GAUGE, hud::GAUGE}, 28.0f);
    regenText->color = hud::LIGHT_TEXT;
    hud->ManaRegenText = regenText;

    // Row two: the kill-streak skulls and the tome on the left, the level caption in the
    // middle, the kills the exit still asks for on the right.
    auto* skulls = UiElement("KillStreakParent", canvas, topLeft, {hud::MARGIN, hud::ROW2_TOP}, {hud::SKULL_STEP * 3.0f, hud::ROW2_HEIGHT});
    // Skull i stands at i steps plus 4, so the three fill a parent of exactly three steps. The
    // tome below begins 16 units after that width; a fourth skull would run into it.
    for (int i = 0; i < 3; ++i) {
        engine::Image* image = HudImage("Skull " + std::to_string(i + 1), &skulls->transform(), {0.0f, 0.5f},
                                        {hud::SKULL_STEP * static_cast<float>(i) + 4.0f, 0.0f}, {hud::ICON, hud::ICON},
                                        Color::Rgb8(230, 230, 230), "ui/skull");
        // Just the image is switched off. The object stays active, so its fade group and animator
        // remain usable while the skull is hidden.
        image->SetEnabled(false);
        // A completed streak fades the skulls out before the menu takes them away.
        auto* fade = image->gameObject()->AddComponent<engine::CanvasGroup>();
        // Each skull has its own animator, so one can be triggered without the others even though
        // they share the controller.
        auto* animator = image->gameObject()->AddComponent<engine::Animator>();
        animator->SetController(SkullAnimations());
        // The handler can fire after the overlay has been torn down. The Ref then gives null and
        // the fade is skipped, where a captured raw pointer would dangle.
        engine::Ref<engine::CanvasGroup> fadeRef = fade;
        // The name must equal the event in SkullAnimations, since that text is the one link
        // between the clip and this fade.
        animator->RegisterEvent("Fade", [fadeRef] {
            if (engine::CanvasGroup* g = fadeRef.Get()) engine::Tweens::DOFade(*g, 0.0f, hud::SKULL_FADE);
        }, fade);
    }
    menu->KillStreakParent = skulls->gameObject();

    auto* tome = UiElement("TomeIndicator", canvas, topLeft, {hud::MARGIN + hud::SKULL_STEP * 3.0f + 16.0f, hud::ROW2_TOP},
                           {hud::ROW2_HEIGHT, hud::ROW2_HEIGHT});
    auto* tomeImage = tome->gameObject()->AddComponent<engine::Image>();
    tomeImage->color = Color::Rgb8(250, 220, 120);
    tomeImage->raycastTarget = false;
    GiveImagePicture(tomeImage, "items/tome");
    // Hidden at the start; GameMenu holds the object and switches it on when the tome counts.
    tome->gameObject()->SetActive(false);
    menu->TomeIndicator = tome->gameObject();

    auto* caption = UiElement("LevelCaption", canvas, topCentre, {0.0f, hud::ROW2_TOP}, {hud::PLATE_WIDTH, hud::ROW2_HEIGHT});
    auto* plate = caption->gameObject()->AddComponent<engine::Image>();
    plate->color = Color::Rgb8(42, 38, 51, 200);
    plate->raycastTarget = false;
    GiveImagePicture(plate, "ui/plate");
    menu->IslandLevelText = HudText("IslandLevelText", &caption->transform(), middle, {0.0f, 0.0f}, {hud::PLATE_WIDTH, hud::ROW2_HEIGHT}, 46.0f);
    menu->IslandLevelText->color = hud::GOLD_TEXT;

    OverlayParts parts;
    auto* kills = UiElement("RequiredKills", canvas, topRight, {-hud::MARGIN, hud::ROW2_TOP}, {hud::KILLS_WIDTH, hud::ROW2_HEIGHT});
    // A group rather than a single image, so the icon and the number can be faded together by
    // whoever holds it.
    parts.RequiredKills = kills->gameObject()->AddComponent<engine::CanvasGroup>();
    HudImage("RequiredKillsIcon", &kills->transform(), {0.0f, 0.5f}, {4.0f, 0.0f}, {64.0f, 64.0f}, Color::Rgb8(195, 204, 217), "ui/kills");
    parts.RequiredKillsText = HudText("RequiredKillsText", &kills->transform(), {1.0f, 0.5f}, {-4.0f, 0.0f},
                                      {hud::KILLS_WIDTH - 76.0f, hud::ROW2_HEIGHT}, 44.0f, engine::TextAnchor::MiddleCenter);
    parts.RequiredKillsText->color = hud::LIGHT_TEXT;

    // The bottom band: the ability buttons.
    auto* abilities = UiElement("AbilitiesPanel", canvas, {0.5f, 0.0f}, {0.0f, hud::BOTTOM}, {900.0f, hud::ABILITIES_HEIGHT});
    // With the whole band in one group, TurnHud can dim or block all ability buttons in one step,
    // without knowing each of them.
    hud->AbilitiesPanel = abilities->gameObject()->AddComponent<engine::CanvasGroup>();

    // Above the ability buttons: a line of news on a slate, hidden until its moment.
    auto newsLine = [&](const char* name, const char* words, float width) {
        // Both news lines use this same place and differ in name, words and width. The offset
        // stacks them 8 units above the ability panel, so a taller panel pushes them up with it.
        auto* plateRect = UiElement(name, canvas, {0.5f, 0.0f}, {0.0f, hud::BOTTOM + hud::ABILITIES_HEIGHT + 8.0f},
                                    {width, hud::ROW2_HEIGHT});
        auto* slate = plateRect->gameObject()->AddComponent<engine::Image>();
        slate->color = Color::Rgb8(42, 38, 51, 220);
        slate->raycastTarget = false;
        GiveImagePicture(slate, "ui/plate");
        // The text box is 40 units narrower than the slate, which leaves 20 free on either side
        // when the words fill the line.
        engine::Text* line = HudText(std::string(name) + "Text", &plateRect->transform(), middle, {0.0f, 0.0f},
                                     {width - 40.0f, hud::ROW2_HEIGHT}, 32.0f);
        line->text = words;
        line->color = hud::LIGHT_TEXT;
        plateRect->gameObject()->SetActive(false);
        // The caller keeps the object itself, so showing the line later is a matter of activating
        // it; slate and text come along as one.
        return plateRect->gameObject();
    };
    // The width is chosen by the length of the words: two plates here, 3.2 plates for the longer
    // sentence about the tome.
    hud->WalledInNotice = newsLine("WalledInNotice", "Walled in: the monsters move", hud::PLATE_WIDTH * 2.0f);
    menu->TomeMessage = newsLine("TomeMessage", "Carry the tome: every level after heals a heart", hud::PLATE_WIDTH * 3.2f);

    // Above the ability buttons: the news of save files set aside. Only its button takes taps,
    // so the board stays playable while it shows.
    constexpr Vec2 noticeSize{900.0f, 230.0f};
    auto* notice = UiElement("SaveNotice", canvas, {0.5f, 0.0f},
                             {0.0f, hud::BOTTOM + hud::ABILITIES_HEIGHT + 8.0f}, noticeSize);
    auto* noticeFace = notice->gameObject()->AddComponent<engine::Image>();
    noticeFace->color = Color::Rgb8(40, 28, 24, 235);
    noticeFace->raycastTarget = false;
    auto* saveNotice = notice->gameObject()->AddComponent<SaveNotice>();
    saveNotice->Message =
        HudText("SaveNoticeText", &notice->transform(), {0.0f, 0.5f}, {20.0f, 0.0f},
                {noticeSize.x - 200.0f, noticeSize.y - 20.0f}, 24.0f, engine::TextAnchor::MiddleLeft);
    // The message is written later and its length is not known here, so it has to break into lines
    // inside its box.
    saveNotice->Message->wrap = true;
    saveNotice->Message->color = hud::LIGHT_TEXT;
    auto* close =
        UiElement("SaveNoticeOkBtn", &notice->transform(), {1.0f, 0.5f}, {-90.0f, 0.0f}, {150.0f, 90.0f});
    // The button needs an image of its own that keeps taking taps, since the notice's face behind
    // it lets them through to the board.
    close->gameObject()->AddComponent<engine::Image>()->color = Color::Rgb8(242, 193, 78);
    // Captured as a Ref so that a tap arriving after the notice is destroyed finds null and does
    // nothing.
    engine::Ref<SaveNotice> noticeRef = saveNotice;
    close->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe([noticeRef] {
        if (SaveNotice* n = noticeRef.Get()) n->Close();
    });
    engine::Text* ok =
        HudText("SaveNoticeOkText", &close->transform(), {0.5f, 0.5f}, {0.0f, 0.0f}, {150.0f, 90.0f}, 36.0f);
    ok->text = "OK";
    RunPanel::Mark(notice->gameObject(), {"SaveNoticeOkBtn"}, {}, false);
    ok->color = Color::Rgb8(40, 28, 24);

    // The buttons of the bottom band, the skill screen and the menus, over all of the above.
    BuildGameHud(canvas, menu, hud);
    // Both pointers refer to components owned by the canvas; they are valid for as long as the
    // overlay lives.
    return parts;
}

// Field items stand on a cell; the collider lets the shield bash and the pointer find them.
template <class Item>
void BuildItem(GameObject& root, const std::string& tag, Color color, const std::string& art) {
    // Shared by the rune, the tome and the portal. Item can be any component with a
    // SpriteRenderers list that takes the renderer made here; the tag is what other code can tell
    // the items apart by.
    root.tag = tag;
    root.AddComponent<engine::BoxCollider2D>(Vec2{0.6f, 0.6f});
    auto* r = AddLook(root, art, DotSprite(), color, 0);
    root.AddComponent<Item>()->SpriteRenderers = {r};
}

// Decorations around the board that the level builder fills with pictures.
void BuildDistanceHexes(MapManager* map) {
    // Fills three lists of the map manager, which therefore has to exist first. Points and groups
    // grow together in one loop, so they stay equal in number.
    GameObject* holder = GameObject::Create("DistanceHexes");
    constexpr int POINTS = 9;
    for (int i = 0; i < POINTS; ++i) {
        GameObject* point = GameObject::Create("DistanceHexPoint " + std::to_string(i + 1), &holder->transform());
        // Even points go to the left, odd ones to the right, each 2 units higher than the last:
        // point 0 at (-5.2, -8), point 1 at (5.2, -6), and point 8 at (-5.2, 8).
        const float side = i % 2 == 0 ? -1.0f : 1.0f;
        point->transform().SetLocalPosition({side * 5.2f, -8.0f + 2.0f * static_cast<float>(i)});
        // The renderer starts without a sprite and draws nothing until the level builder gives it
        // one. The order of -20000 keeps it behind the exit picture at -9000.
        map->DistanceHexPoints.push_back(AddRenderer(*point, nullptr, Color::Rgb8(70, 90, 60), -20000));
        map->DistantHexGroups.push_back(Shape("DistantHexGroup" + std::to_string(i + 1), {2.0f, 1.5f}));
    }
    // The pictures are numbered from 1 in the art while the list counts from 0, so grass-alt-1 is
    // entry 0. A missing picture is replaced one by one, which keeps the list at six entries.
    for (int i = 0; i < 6; ++i) {
        auto picture = ArtPicture("hex/grass-alt-" + std::to_string(i + 1));
        map->AlternativeHexSprites.push_back(picture ? picture : Shape("GrassAlt" + std::to_string(i + 1), {1.1547f, 1.0f}));
    }
}

// Units sort over items on the same row; their parts over their bodies.
constexpr int UNIT_ORDER = 10;

// The unit's pictures hang on a child figure that its clips lean, hop and fade; the unit's own
// transform stays where the rules put it. Returns the figure.
GameObject* BuildUnitBase(GameObject& root, const std::string& tag, int layer, Color color, const std::string& art,
                          std::shared_ptr<const engine::AnimatorController> controller) {
    // Tag and layer are what board searches filter by, so they go on the root, which also carries
    // the collider. The figure below has neither.
    root.tag = tag;
    root.layer = layer;
    // Sized so that a circle of radius 1 around a cell reaches only the figures on adjacent cells,
    // and a ray along a line of cells meets only the figures standing on that line.
    root.AddComponent<engine::BoxCollider2D>(Vec2{0.6f, 0.6f});
    // The child must bear this exact name, because FigureOf looks it up by it. Leaning or hopping
    // moves the figure alone, so the collider stays on the cell during a clip.
    GameObject* figure = GameObject::Create(UnitAnimations::FIGURE, &root.transform());
    AddLook(*figure, art, FigureSprite(), color, UNIT_ORDER);
    root.AddComponent<engine::Animator>()->SetController(std::move(controller));
    return figure;
}

// Valid after BuildUnitBase has run on the unit. The templates use the result as a parent straight
// away, so attached parts follow the figure's movement.
engine::Transform* FigureOf(GameObject& unit) { return unit.transform().Find(UnitAnimations::FIGURE); }

// Names without a clip are dropped, so the result can be shorter than the list, or empty. Nothing
// should rely on a sound keeping its position: if the second of three is missing, the third moves
// up to index 1.
std::vector<engine::AudioClipPtr> Sounds(std::initializer_list<std::string_view> names) {
    std::vector<engine::AudioClipPtr> out;
    for (std::string_view name : names)
        if (auto clip = Sound(name)) out.push_back(std::move(clip));
    return out;
}

// Kind must derive from BaseEnemy. The steps shared by all four monsters are done here; each
// template then fetches its component with GetComponent and adds what is particular to it.
template <class Kind>
void BuildEnemy(GameObject& root, Color color, const std::string& art,
                std::shared_ptr<const engine::AnimatorController> controller) {
    GameObject* figure = BuildUnitBase(root, BaseEnemy::TAG, Constants::ENEMY_LAYER, color, art, std::move(controller));
    // Hangs on the figure, not the root, so the stars stay over the head while a clip moves the
    // body.
    GameObject* stun = GameObject::Create("StunEffect", &figure->transform());
    // AddSheet reports whether the animated sheet was found. If so the effect sits high, at 0.85;
    // the fallback dot sits lower, at 0.5.
    if (AddSheet(*stun, "units/stun", UNIT_ORDER + 5, true)) {
        stun->transform().SetLocalPosition({0.0f, 0.85f});
    } else {
        stun->transform().SetLocalPosition({0.0f, 0.5f});
        AddRenderer(*stun, DotSprite(), Color::Rgb8(255, 230, 80), 10);
    }
    // Hidden until needed; the enemy is given the object below and shows it while stunned.
    stun->SetActive(false);
    auto* enemy = root.AddComponent<Kind>();
    enemy->SpriteRenderers = {figure->GetComponent<engine::SpriteRenderer>()};
    // The monster's flash follows the enemy through Watched. The hero's is set up differently:
    // there the Health component's event calls Flash directly.
    auto* struck = root.AddComponent<FigureFlash>();
    struck->Body = figure->GetComponent<engine::SpriteRenderer>();
    struck->Tint = FigureFlash::MONSTER_STRUCK_TINT;
    // The flash knows the general enemy type, so one component serves every kind.
    struck->Watched = static_cast<BaseEnemy*>(enemy);
    // The marker sorts with its unit, over the body.
    if (auto* marker = stun->GetComponent<engine::SpriteRenderer>(); marker && HasArt()) enemy->SpriteRenderers.push_back(marker);
    enemy->StunEffect = stun;
    enemy->DeathEffectTag = PoolTags::MELEE_HIT_EFFECT;
    enemy->LandSound = Sound(sounds::MONSTER_LAND);
}

} // namespace

// The prefab is a function-local static: made on the first call and returned by reference from
// then on, like all templates here. Its builder runs for each hero created, so HasArt and Sound
// are asked at that time and not when the static is set up.
const engine::Prefab& GameScene::HeroTemplate() {
    static const engine::Prefab prefab{"Player", [](GameObject& root) {
        GameObject* figure = BuildUnitBase(root, "Player", Constants::PLAYER_LAYER, Color::Rgb8(230, 200, 90), "units/hero",
                                           UnitAnimations::Hero());
        // Headless the spear is a plain bar, so that its showing can be followed there too.
        GameObject* spearObj = GameObject::Create(UnitAnimations::HERO_SPEAR, &figure->transform());
        // The renderer is shared below: SpearInHand, Throw and the player's renderer list all
        // refer to this one object, so the spear in hand is shown or hidden in one place.
        engine::SpriteRenderer* spear = AddLook(*spearObj, "units/hero-spear", Shape("SpearBar", {0.1f, 0.8f}),
                                                Color::Rgb8(200, 200, 200), UNIT_ORDER + 1);
        GameObject* shield = GameObject::Create("Shield", &figure->transform());
        // The parts are stacked by sorting number: body 10, spear 11, shield 12, flare 13. The
        // flare has to be on top or the shield would cover it.
        auto* guard = AddLook(*shield, "units/hero-guard", DotSprite(), Color::Rgb8(150, 200, 255, 160), UNIT_ORDER + 2);
        shield->SetActive(false);
        // The shield's flare when a blow is blocked; the block clips raise it from transparent.
        GameObject* flashObj = GameObject::Create(UnitAnimations::HERO_GUARD_FLASH, &figure->transform());
        auto* flash = AddLook(*flashObj, "units/hero-guard", DotSprite(), Color::Rgb8(150, 200, 255), UNIT_ORDER + 3);
        // Made invisible by its alpha instead of being deactivated, because the clips animate the
        // alpha and an inactive object would not show it.
        flash->color.a = 0.0f;
        root.AddComponent<SpearInHand>()->Spear = spear;
        auto* clipSounds = root.AddComponent<ClipSounds>();
        // Without a clip no entry is added, so the sound list never holds a null.
        if (auto block = Sound(sounds::HERO_BLOCK)) clipSounds->Sounds.emplace_back(UnitAnimations::HERO_BLOCK_SOUND, block);
        auto* health = root.AddComponent<Health>();
        health->ShieldObject = shield;
        auto* hurt = root.AddComponent<FigureFlash>();
        hurt->Body = figure->GetComponent<engine::SpriteRenderer>();
        // The bool that comes with the blow is ignored, so the figure flashes whatever its value.
        // The Ref guards against an event that arrives when the flash component is already gone.
        health->BlowTaken.Subscribe([hurt = engine::Ref<FigureFlash>(hurt)](bool) {
            if (FigureFlash* flash = hurt.Get()) flash->Flash();
        });
        root.AddComponent<Mana>();
        root.AddComponent<NormalMode>();
        root.AddComponent<Lunge>();
        auto* spearThrow = root.AddComponent<Throw>();
        // The throw gets the same renderer the figure carries, so it can hide the spear in hand
        // while the pooled one flies.
        spearThrow->SpearRenderer = spear;
        spearThrow->ThrowClip = Sound(sounds::SPEAR_THROW);
        spearThrow->DisruptiveThrowAudio = Sound(sounds::SPEAR_DISRUPTIVE);
        spearThrow->RecallClip = Sound(sounds::SPEAR_RECALL);
        // A prefab of its own, not an entry of the pool. It borrows the wind circle's look through
        // the tag and lives 0.5, like the pooled one.
        spearThrow->DisruptiveThrowEffect = {"DisruptiveThrowEffect", [](GameObject& effect) {
                                                 Effect(effect, Color::Rgb8(210, 240, 255), 0.5f, PoolTags::WIND_CIRCLE_EFFECT);
                                             }};
        root.AddComponent<Leap>();
        root.AddComponent<ShieldBash>()->KickAudioClip = Sound(sounds::SHIELD_KICK);
        root.AddComponent<Judgment>()->BeamClip = Sound(sounds::JUDGMENT_BEAM);
        root.AddComponent<Freewalk>()->TeleportClip = Sound(sounds::TELEPORT);
        auto* classes = root.AddComponent<ClassAbilities>();
        // The classes' effects borrow the look of the pooled ones; they go by themselves.
        auto classEffect = [](const char* name, Color color, const char* tag) {
            return engine::Prefab{name, [color, tag](GameObject& effect) { Effect(effect, color, 0.0f, tag); }};
        };
        // Effects of different classes may share a look and differ in colour: the Witch,
        // DragonMaster, Icemage and ForestWarrior hits all use the melee hit's tag. The tag is
        // passed on for the look; these prefabs are not taken from the pool.
        classes->DeathknightStunEffect = classEffect("DeathknightStunEffect", Color::Rgb8(120, 80, 200), PoolTags::LIGHTNING_LAND);
        classes->WitchHitEffect = classEffect("WitchHitEffect", Color::Rgb8(170, 90, 220), PoolTags::MELEE_HIT_EFFECT);
        classes->DragonMasterHitEffect = classEffect("DragonMasterHitEffect", Color::Rgb8(240, 120, 40), PoolTags::MELEE_HIT_EFFECT);
        classes->IcemageHitEffect = classEffect("IcemageHitEffect", Color::Rgb8(150, 220, 255), PoolTags::MELEE_HIT_EFFECT);
        classes->ForestWarriorHitEffect = classEffect("ForestWarriorHitEffect", Color::Rgb8(90, 200, 90), PoolTags::MELEE_HIT_EFFECT);
        classes->ScavengerTeleportEffect = classEffect("ScavengerTeleportEffect", Color::Rgb8(200, 200, 120), PoolTags::SMOKE_BURST_EFFECT);
        classes->SpartanShield = classEffect("SpartanShield", Color::Rgb8(220, 180, 60), "");
        classes->SpartanShieldImpact = classEffect("SpartanShieldImpact", Color::Rgb8(255, 230, 120), PoolTags::LIGHTNING_LAND);
        classes->WitchScatter = classEffect("WitchScatter", Color::Rgb8(170, 90, 220), PoolTags::WIND_CIRCLE_EFFECT);
        classes->DragonExplosion = classEffect("DragonExplosion", Color::Rgb8(240, 90, 30), PoolTags::ORK_BOMB_EXPLOSION_EFFECT);
        classes->DragonProjectile = classEffect("DragonProjectile", Color::Rgb8(255, 150, 50), "");
        auto* player = root.AddComponent<Player>();
        // The body comes first, then the spear. The shield and its flare join below when there is
        // art, so what is done to the list reaches them as well; the plain dots that replace them
        // are left alone.
        player->SpriteRenderers = {figure->GetComponent<engine::SpriteRenderer>(), spear};
        if (HasArt()) {
            player->SpriteRenderers.push_back(guard);
            player->SpriteRenderers.push_back(flash);
        }
        player->HitSounds = Sounds({sounds::HERO_STRIKE_1, sounds::HERO_STRIKE_2, sounds::HERO_STRIKE_3});
        player->JumpSound = Sound(sounds::HERO_HOP);
    }};
    return prefab;
}

const engine::Prefab& GameScene::MinotaurTemplate() {
    static const engine::Prefab prefab{"Minotaur", [](GameObject& root) {
        BuildEnemy<Minotaur>(root, Color::Rgb8(150, 70, 40), "units/minotaur", UnitAnimations::Minotaur());
        // BuildEnemy has just added this component, so the lookup cannot come back empty. The
        // other monster templates rely on the same order.
        auto* mino = root.GetComponent<Minotaur>();
        mino->AttackClip = Sound(sounds::MINOTAUR_ATTACK);
        mino->HitSounds = Sounds({sounds::MINOTAUR_HIT_1, sounds::MINOTAUR_HIT_2});
        mino->MinoDeathClips = Sounds({sounds::MINOTAUR_DEATH_1, sounds::MINOTAUR_DEATH_2, sounds::MINOTAUR_DEATH_3});
    }};
    return prefab;
}

const engine::Prefab& GameScene::SkeletonTemplate() {
    static const engine::Prefab prefab{"Skeleton", [](GameObject& root) {
        BuildEnemy<Skeleton>(root, Color::Rgb8(220, 220, 210), "units/skeleton", UnitAnimations::Skeleton());
        // An empty child marking where missiles start. As part of the figure it shifts with the
        // pose, so the missile leaves from where the hand is drawn at that moment.
        GameObject* spawner = GameObject::Create("ProjectileSpawner", FigureOf(root));
        spawner->transform().SetLocalPosition({0.2f, 0.4f});
        root.GetComponent<Skeleton>()->ProjectileSpawner = spawner;
    }};
    return prefab;
}

const engine::Prefab& GameScene::DemonTemplate() {
    static const engine::Prefab prefab{"Demon", [](GameObject& root) {
        BuildEnemy<Demon>(root, Color::Rgb8(170, 40, 60), "units/demon", UnitAnimations::Demon());
        // Marks where the arrow leaves and also carries its picture, so one object both places the
        // shot and shows that an arrow is ready.
        GameObject* arrow = GameObject::Create("ArrowSpawn", FigureOf(root));
        arrow->transform().SetLocalPosition({0.25f, 0.35f});
        auto* demon = root.GetComponent<Demon>();
        if (auto picture = ArtPicture("units/demon-arrow")) {
            // The nocked arrow is drawn with the body's pivot; the spawn point stays where the arrow leaves.
            GameObject* nocked = GameObject::Create("NockedArrow", &arrow->transform());
            // Cancels the parent's offset: 0.25 - 0.25 and 0.35 - 0.35 give zero, so the picture
            // lies exactly on the body while the spawn point keeps its place.
            nocked->transform().SetLocalPosition({-0.25f, -0.35f});
            demon->SpriteRenderers.push_back(AddRenderer(*nocked, picture, Color::White(), UNIT_ORDER + 1));
        } else {
            AddRenderer(*arrow, DotSprite(), Color::Rgb8(230, 60, 40), 5);
        }
        demon->ArrowSpawn = arrow;
        // The nocked picture is a child of this object, so hiding the arrow takes the picture with
        // it.
        demon->ObjectsToHide = {arrow};
        demon->ShootAudio = Sound(sounds::DEMON_SHOOT);
        demon->DieIn = Sound(sounds::DEMON_BURN);
        demon->HitSounds = Sounds({sounds::DEMON_ARROW_HIT});
    }};
    return prefab;
}

const engine::Prefab& GameScene::OrkTemplate() {
    static const engine::Prefab prefab{"Ork", [](GameObject& root) {
        BuildEnemy<Ork>(root, Color::Rgb8(80, 140, 60), "units/ork", UnitAnimations::Ork());
        GameObject* hand = GameObject::Create("HandBomb", FigureOf(root));
        // The place for the plain dot, beside the body. The branch with a picture resets it to
        // zero, because that picture already contains the offset to the hand.
        hand->transform().SetLocalPosition({0.3f, 0.3f});
        auto* ork = root.GetComponent<Ork>();
        ork->ThrowClip = Sound(sounds::ORK_THROW);
        if (auto picture = ArtPicture("units/ork-bomb")) {
            // The picture holds the bomb in the Ork's hand, drawn with the body's pivot.
            hand->transform().SetLocalPosition({0.0f, 0.0f});
            ork->HandBomb = AddRenderer(*hand, picture, Color::White(), UNIT_ORDER + 1);
            // With art the bomb counts as part of the body's renderers, so changes to the whole
            // figure reach it too. The plain dot is reachable through HandBomb alone.
            ork->SpriteRenderers.push_back(ork->HandBomb.Get());
        } else {
            ork->HandBomb = AddRenderer(*hand, DotSprite(), Color::Rgb8(40, 40, 40), 5);
        }
    }};
    return prefab;
}

const engine::Prefab& GameScene::PowerRuneTemplate() {
    static const engine::Prefab prefab{"PowerRune", [](GameObject& root) {
        // The object's tag is Rune while the prefab is named PowerRune; searches by tag must use
        // the shorter word.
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
        // The burst is made from its own prefab and shares the look of the pooled portal effect,
        // in a more violet colour and with the same 0.8 lifetime.
        root.GetComponent<Portal>()->PortalEffect = {"PortalExplosion", [](GameObject& effect) {
                                                         Effect(effect, Color::Rgb8(180, 140, 255), 0.8f, PoolTags::PORTAL_ACTIVATE);
                                                     }};
    }};
    return prefab;
}

// Maps a kind to its shared template; the reference stays valid because each template is a static.
// The switch has no default, so a compiler can warn when a new kind lacks a case, and a number
// cast to EnemyType that matches none ends in the exception.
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
    // Nothing on the board listens to the pointer passing over it, only to presses.
    engine::PointerDispatch::SceneTracksHover = false;
    // Effects the level builder takes from the pool stay silent until the board stands.
    PlaySoundOnShow::BoardInitialized = []() -> bool { return MapManager::Initialized; };
    GameObject* cameraObj = GameObject::Create("Main Camera");
    cameraObj->tag = "MainCamera";
    auto* camera = cameraObj->AddComponent<engine::Camera>();
    // The view used without art. With art, FixedWidthCamera below frames the board by its width
    // instead.
    camera->orthographicSize = 8.0f;
    if (HasArt()) {
        // The board with its border ring fills the width of a portrait screen.
        camera->backgroundColor = Color::Rgb8(20, 22, 29);
        auto* framing = cameraObj->AddComponent<engine::FixedWidthCamera>();
        // The minimum height is 10 * 16 / 9, about 17.8. A 9:19.5 phone shows 10 units across and
        // about 21.7 high. A 3:4 window would show just 13.3 high at that width, so the minimum
        // applies and it sees about 13.3 across instead.
        framing->worldWidth = 10.0f;
        // A window wider than 9:16 (a desktop's 3:4 game area) keeps the 9:16 framing, so the
        // interface keeps its bands above and below the board.
        framing->minWorldHeight = 10.0f * 16.0f / 9.0f;
    }

    GameObject* gmObj = GameObject::Create("GameManager");
    // Created before the board, because BuildCell writes the goal cell into it.
    auto* gm = gmObj->AddComponent<GameManager>();
    // The menus' list of every skill; the first scene's holder stays for the whole app.
    GameObject::Create("SkillHolder")->AddComponent<SkillHolder>();

    GameObject* hexHolder = BuildBoard(gm);
    AddThreatEmblems(*hexHolder);

    // Two separate parents keep living units apart from pooled objects. The map manager gets the
    // same unit holder further down, so both managers work on one set of units.
    GameObject* unitHolder = GameObject::Create("UnitHolder");
    GameObject* pooledHolder = GameObject::Create("PooledObjectHolder");
    gm->UnitHolder = unitHolder;
    gm->PooledObjectHolder = pooledHolder;

    GameObject* poolObj = GameObject::Create("ObjectPooler");
    auto* pool = poolObj->AddComponent<ObjectPooler>();
    pool->PooledItemParent = pooledHolder;
    // The list holds recipes, not objects; the pool makes the copies from them and keeps them
    // under the holder assigned above.
    pool->ItemsToPool = PoolEntries();

    const OverlayParts overlay = BuildOverlay();
    // Found by the name BuildOverlay gives the canvas. If the two names differed, the outcome
    // panels would receive a null menu and the achievement tracker would be skipped without an
    // error.
    GameObject* overlayCanvas = GameObject::Find("GameCanvas");
    OutcomePanels::Build(gm, overlayCanvas ? overlayCanvas->GetComponent<GameMenu>() : nullptr,
                         [](const std::string& name) { return ArtPicture(name); });
    RatePrompt::Build();
    if (overlayCanvas) AchievementViews::BuildTracker(&overlayCanvas->transform());

    // The exit area's picture, dimmed while the exit is locked.
    GameObject* exitMap = GameObject::Create("MapRenderer");
    // With no goal cell on the board the exit picture falls back to (0, 9).
    exitMap->transform().SetPosition(gm->GoalHex ? gm->GoalHex->transform().position() : Vec2{0.0f, 9.0f});
    auto* exitRenderer = AddLook(*exitMap, "hex/exit", HexagonSprite(), Color::Rgb8(240, 220, 160), -9000);

    // Last, so that the cells and the pool are ready when it builds the level.
    GameObject* mapObj = GameObject::Create("MapManager");
    auto* map = mapObj->AddComponent<MapManager>();
    // All four kinds must be listed for the level builder to have a template of each.
    map->EnemyList = {MinotaurTemplate(), DemonTemplate(), SkeletonTemplate(), OrkTemplate()};
    map->PlayerTemplate = HeroTemplate();
    map->PowerRuneTemplate = PowerRuneTemplate();
    map->TomeTemplate = TomeTemplate();
    map->PortalTemplate = PortalTemplate();
    map->HexHolder = hexHolder;
    map->UnitHolder = unitHolder;
    map->GameManager = gm;
    map->MapRenderer = exitRenderer;
    // Kept from BuildOverlay for this moment, as the map manager shows how many kills the exit
    // still asks for.
    map->RequiredKillsObject = overlay.RequiredKills;
    map->RequiredKillsText = overlay.RequiredKillsText;
    // Called after the component exists, since it appends to the manager's own lists.
    BuildDistanceHexes(map);
}

// Inner cells come first and the border ring after them, all as children of one holder. GoalHex is
// set along the way, so the holder and the game manager are both ready for use on return.
GameObject* GameScene::BuildBoard(GameManager* gm) {
    GameObject* hexHolder = GameObject::Create("HexHolder");
    for (const BoardCellPlace& place : BoardLayout::Cells()) BuildCell(hexHolder, place, gm);
    for (const BoardCellPlace& place : BoardLayout::Border()) BuildCell(hexHolder, place, gm);
    return hexHolder;
}

// Only stores the recipe under the scene's name; nothing is created until the scene manager runs
// it.
void GameScene::Register() { engine::SceneManager::Register(NAME, [] { Build(); }); }

// For use with pictures: the catalogue is read from the source's folder before the scene is
// registered. The source is kept as a bare pointer, so the caller has to keep it alive until
// ForgetArt is called.
void GameScene::Register(engine::SpriteSource& art) {
    kit::SceneArt& scene = kit::Art();
    scene.catalog = ArtCatalog::Read(art.folder());
    scene.source = &art;
    Register();
}

// Drops the pointer and the catalogue together, so no catalogue is left describing pictures whose
// source is gone. Call it before the source is destroyed. The scene stays registered.
void GameScene::ForgetArt() {
    kit::Art().source = nullptr;
    kit::Art().catalog.reset();
}

} // namespace game
