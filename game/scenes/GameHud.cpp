#include "game/scenes/GameHud.h"

#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/AnimatorController.h"
#include "engine/GameObject.h"
#include "engine/Tweens.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/content/audio/SoundNames.h"
#include "game/scenes/OutcomePanels.h"
#include "game/scenes/SceneKit.h"
#include "game/turn/GameManager.h"
#include "game/ui/Dialog.h"
#include "game/ui/GameMenu.h"
#include "game/ui/SelectSkill.h"
#include "game/ui/SkillTree.h"
#include "game/ui/RunPanel.h"
#include "game/ui/ToggleBoolAnimator.h"
#include "game/ui/TurnHud.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using namespace kit;

namespace {

// The overlay's colours: the slate of the level caption's plate, its gold, the ink of the cards.
const Color SLATE = Color::Rgb8(42, 38, 51);
const Color SLATE_EDGE = Color::Rgb8(29, 26, 36);
const Color GOLD = Color::Rgb8(242, 193, 78);
const Color RIM = Color::Rgb8(184, 134, 43);
// An alpha of 225 out of 255 covers about 88 percent, so the board stays faintly visible behind an
// open panel.
const Color DIM = Color::Rgb8(20, 22, 29, 225);
const Color CAPTION = Color::Rgb8(200, 194, 210);
const Color INK = Color::Rgb8(29, 26, 36);
const Color CANCEL = Color::Rgb8(150, 48, 48);
const Color TOGGLE_ON = Color::Rgb8(86, 168, 96);
const Color TOGGLE_OFF = Color::Rgb8(88, 84, 98);
// Dimmer still than the half-visible group of an unusable button.
const Color DISABLED_TINT = Color::Rgb8(150, 150, 150, 255);
const Vec2 CENTRE{0.5f, 0.5f};
// Over the outcome panels (the pause menu may open over a won level), under the curtain.
constexpr int MENU_SORTING_ORDER = OutcomePanels::PANEL_SORTING_ORDER + 5;
// Fails the build if the orders are changed so that an open pause menu would lie over the closing
// curtain.
static_assert(MENU_SORTING_ORDER < OutcomePanels::CURTAIN_SORTING_ORDER);

const Vec2 CARD{940.0f, 1300.0f};
const Vec2 WIDE_BUTTON{520.0f, 120.0f};
// FitLayout also takes the gap between rows from this height, as its Step minus 130, so a change
// here moves the whole list.
const Vec2 OBTAINED_ROW{920.0f, 130.0f};

// Anchored at the parent's centre, so a position is an offset from there to the middle of the text
// box, for left-aligned text too: a box 760 wide placed at x begins at x - 380.
engine::Text* Caption(const std::string& name, engine::Transform* parent, Vec2 position, Vec2 size, const std::string& text,
                      float fontSize, Color color, engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter) {
    engine::Text* label = HudText(name, parent, CENTRE, position, size, fontSize, alignment);
    label->text = text;
    label->color = color;
    return label;
}

// When no picture is found the result has a null sprite; builders test for that to add a word or
// another picture.
engine::Image* Plain(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size, Color color,
                     const char* art = nullptr) {
    return HudImage(name, parent, anchor, position, size, color, art);
}

// A button face: the picture when the art has it, else a plain slate tile with a gold rim.
engine::Button* FaceButton(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size,
                           const char* art, std::function<void()> onClick) {
    // Made without art, because the two cases below differ in more than the sprite: without a
    // picture the face itself becomes the rim and needs a second tile on top.
    engine::Image* face = HudImage(name, parent, anchor, position, size, SLATE, nullptr);
    // The button gets its taps through this image, so it has to be a raycast target.
    face->raycastTarget = true;
    if (auto picture = art ? ArtPicture(art) : nullptr) {
        face->sprite = picture;
        face->color = Color::White();
        face->preserveAspect = true;
    } else {
        // The rim is a slightly larger tile behind the face's inset.
        face->color = RIM;
        // Eight units less in width and height leave a rim of 4 on every side: a face of 300 by
        // 330 gets an inset of 292 by 322.
        Plain(name + "Inset", &face->transform(), CENTRE, {0.0f, 0.0f}, size - Vec2{8.0f, 8.0f}, SLATE);
    }
    auto* button = face->gameObject()->AddComponent<engine::Button>();
    button->colors.disabledColor = DISABLED_TINT;
    button->onClick.Subscribe(std::move(onClick));
    return button;
}

// A wide gold button of the menus, as the outcome panels have.
engine::Button* MenuButton(const std::string& name, engine::Transform* parent, Vec2 position, const std::string& text,
                           std::function<void()> onClick) {
    engine::Image* face = HudImage(name, parent, CENTRE, position, WIDE_BUTTON, Color::Rgb8(200, 160, 60), nullptr);
    face->raycastTarget = true;
    // Unlike FaceButton, the aspect is not preserved, so the picture fills the 520 by 120 face and
    // the label keeps its place on it.
    if (auto picture = ArtPicture("ui/button")) {
        face->sprite = picture;
        face->color = Color::White();
    }
    auto* button = face->gameObject()->AddComponent<engine::Button>();
    button->onClick.Subscribe(std::move(onClick));
    engine::Text* label = Caption(name + "Text", &face->transform(), {0.0f, 4.0f}, WIDE_BUTTON - Vec2{40.0f, 20.0f}, text, 46.0f, INK);
    label->font = engine::Text::TITLE_FONT;
    return button;
}

// A full-screen panel that dims what is under it and takes its taps, with a card in the middle.
struct Panel {
    // Sits on the full-screen root, so switching or fading it takes the dimming and the card
    // together.
    engine::CanvasGroup* group = nullptr;
    // The parent for a panel's contents. Positions on it count from its centre, with y growing
    // upwards, so its top edge is at half the card's height.
    engine::Transform* card = nullptr;
};

// Makes the shell and leaves it switched off. Callers fill the returned card afterwards, and what
// they add lies over the face because it is created later. The panels differ only in name, size
// and title; the margins and the heading's place are worked out from the card size.
Panel BuildPanel(const std::string& name, engine::Transform* parent, Vec2 cardSize, const std::string& title) {
    GameObject* obj = GameObject::Create(name, parent);
    obj->AddComponent<engine::RectTransform>()->Stretch();
    obj->AddComponent<engine::Image>()->color = DIM;
    Panel panel;
    panel.group = obj->AddComponent<engine::CanvasGroup>();
    engine::Image* edge = Plain(name + "Card", &obj->transform(), CENTRE, {0.0f, 0.0f}, cardSize, SLATE_EDGE);
    panel.card = &edge->transform();
    Plain(name + "CardFace", panel.card, CENTRE, {0.0f, 0.0f}, cardSize - Vec2{12.0f, 12.0f}, SLATE);
    const Vec2 rim = cardSize * 0.5f - Vec2{30.0f, 30.0f};
    Plain(name + "RimTop", panel.card, CENTRE, {0.0f, rim.y}, {rim.x * 2.0f, 4.0f}, RIM);
    Plain(name + "RimBottom", panel.card, CENTRE, {0.0f, -rim.y}, {rim.x * 2.0f, 4.0f}, RIM);
    // The heading's centre is 110 below the top edge, at 440 for a card 1100 tall and at 780 for
    // one 1780 tall.
    engine::Text* heading = Caption(name + "Title", panel.card, {0.0f, cardSize.y * 0.5f - 110.0f}, {cardSize.x - 120.0f, 110.0f},
                                    title, 84.0f, GOLD);
    heading->font = engine::Text::TITLE_FONT;
    obj->SetActive(false);
    return panel;
}

// Lists rows top to bottom; when they are more than the list's height holds, all of them
// shrink alike so that every row stays on the card.
class FitLayout : public engine::Component {
public:
    // The pitch of a row of standard height. What matters in Update is its excess over
    // OBTAINED_ROW's height, 136 - 130 = 6, which is added as the gap after a row of whatever
    // height.
    float Step = 136.0f;

protected:
    // Works everything out again from the children on each update, so code that adds, removes or
    // hides a row need not ask for a new layout. Example with a list 1480 high: 12 rows need 12 *
    // 136 = 1632, the scale becomes 1480 / 1632, about 0.907, and the rows then stand about 123
    // apart.
    void Update() override {
        const auto* own = gameObject()->GetComponent<engine::RectTransform>();
        std::vector<engine::RectTransform*> rows;
        float needed = 0.0f;
        for (engine::Transform* child : transform().children())
            if (auto* rect = child->gameObject()->GetComponent<engine::RectTransform>(); rect && child->gameObject()->activeSelf()) {
                // Rows that are switched off take no space, and a child without a rect is passed
                // over.
                rows.push_back(rect);
                needed += rect->size().y + (Step - OBTAINED_ROW.y);
            }
        // Without a rect of its own the list counts as exactly high enough, which gives a scale of
        // 1.
        const float height = own ? own->size().y : needed;
        // The scale never goes above 1, so a short list keeps its full size at the top. An empty
        // list needs 0 and never reaches the division.
        const float scale = needed > height && needed > 0.0f ? height / needed : 1.0f;
        float y = 0.0f;
        for (engine::RectTransform* rect : rows) {
            // The row's size goes back unchanged and only its transform is scaled. If the size
            // itself shrank, the next update would measure smaller rows and the result would
            // drift. The anchor is the top centre, so y counts downwards from the list's upper
            // edge.
            rect->Place({0.5f, 1.0f}, {0.0f, -y}, rect->size());
            // Also brings the rows back to full size once enough of them have gone. Only x is
            // compared because x and y are set together.
            if (rect->transform().localScale().x != scale) rect->transform().SetLocalScale({scale, scale});
            // The gap shrinks by the same scale as the row, so the sum over the rows comes out at
            // the list's height.
            y += (rect->size().y + (Step - OBTAINED_ROW.y)) * scale;
        }
    }
};

// One row of the list of obtained skills: the picture, the title over the description, and a
// line under it.
engine::Prefab ObtainedSkillRow() {
    return {"ObtainedSkill", [](GameObject& root) {
                root.AddComponent<engine::RectTransform>()->SetSize(OBTAINED_ROW);
                // The places below are given from the row's left edge, at -460. The picture is
                // centred at -400 and ends at -344; both text boxes are centred at 60 and run from
                // -320 to 440.
                const float left = -OBTAINED_ROW.x * 0.5f;
                // The title is the first text of the row.
                engine::Text* name = Caption("Name", &root.transform(), {left + 140.0f + 380.0f, 36.0f}, {760.0f, 54.0f}, "", 42.0f,
                                             GOLD, engine::TextAnchor::MiddleLeft);
                name->font = engine::Text::TITLE_FONT;
                engine::Text* desc = Caption("Desc", &root.transform(), {left + 140.0f + 380.0f, -26.0f}, {760.0f, 74.0f}, "", 30.0f,
                                             hud::LIGHT_TEXT, engine::TextAnchor::UpperLeft);
                desc->wrap = true;
                engine::Image* image = Plain("Image", &root.transform(), CENTRE, {left + 60.0f, 0.0f}, {112.0f, 112.0f},
                                             Color::Rgb8(88, 76, 110));
                if (auto book = ArtPicture("ui/skill-book")) {
                    image->sprite = book;
                    image->color = Color::White();
                    image->preserveAspect = true;
                }
                engine::Image* divider = Plain("Divider", &root.transform(), CENTRE, {0.0f, -OBTAINED_ROW.y * 0.5f - 2.0f},
                                               {OBTAINED_ROW.x - 40.0f, 3.0f}, Color::Rgb8(184, 134, 43, 140));
                auto* row = root.AddComponent<ObtainedSkill>();
                row->Name = name;
                row->Desc = desc;
                row->Image = image;
                row->Divider = divider->gameObject();
                // The row gets the lookup itself and not a picture, because the skill it will show
                // is not known while the row is built.
                row->Pictures = [](const std::string& picture) { return ArtPicture(picture); };
            }};
}

// One ability button: its frame, child 0 the ability's picture, child 1 the cancel picture
// shown while its mode is on, and its own group that shows it full or half visible.
engine::Button* AbilityButton(const std::string& name, engine::Transform* panel, float x, const char* art, const std::string& word,
                              GameMenu* menu, const std::string& ability) {
    // Takes the frame's picture and colour from the menu, so both must be set there before the
    // first button is made.
    engine::Image* frame = HudImage(name, panel, CENTRE, {x, 0.0f}, {band::ABILITY, band::ABILITY}, menu->AbilityFrameColor, nullptr);
    frame->raycastTarget = true;
    if (menu->AbilityFrame) {
        frame->sprite = menu->AbilityFrame;
        frame->preserveAspect = true;
    }
    frame->gameObject()->AddComponent<engine::CanvasGroup>();
    auto* button = frame->gameObject()->AddComponent<engine::Button>();
    button->colors.disabledColor = DISABLED_TINT;
    // The button may outlive the menu, so the click goes through a Ref and does nothing once the
    // menu is gone. The ability's name is copied into the handler and is what tells the menu which
    // button was pressed; it need not match the button's own name, as the spear's button sends
    // "Throw".
    engine::Ref<GameMenu> target = menu;
    button->onClick.Subscribe([target, ability] {
        if (GameMenu* m = target.Get()) m->AbilityButtonClick(ability);
    });

    const Vec2 icon{band::ICON, band::ICON};
    // Creation order fixes the child index, so a further child of the frame has to come after the
    // cancel picture, as the bash's cooldown text does. The fallback words hang from the pictures
    // and shift no index.
    engine::Image* picture = HudImage(name + "Icon", &frame->transform(), CENTRE, {0.0f, 0.0f}, icon, SLATE, art);
    // Without the art the plain tile says what it does.
    if (!picture->sprite) Caption(name + "Word", &picture->transform(), {0.0f, 0.0f}, icon, word, 28.0f, Color::Rgb8(244, 241, 234));
    engine::Image* cancel = HudImage(name + "Cancel", &frame->transform(), CENTRE, {0.0f, 0.0f}, icon, CANCEL, "ui/ability-cancel");
    if (!cancel->sprite) Caption(name + "CancelWord", &cancel->transform(), {0.0f, 0.0f}, icon, "Cancel", 26.0f, Color::Rgb8(244, 241, 234));
    // Switched off and not removed, so the index holds and the menu can show it when the mode goes
    // on.
    cancel->gameObject()->SetActive(false);
    return button;
}

void BuildAbilityBand(GameMenu* menu, TurnHud* hud, engine::Transform* canvas) {
    menu->AbilityFrame = ArtPicture("ui/ability-frame");
    menu->AbilityFrameSelected = ArtPicture("ui/ability-frame-selected");
    // Without art the frame is a dark bronze rim round the slate picture, bright gold while its
    // mode is on.
    menu->AbilityFrameColor = menu->AbilityFrame ? Color::White() : Color::Rgb8(110, 82, 40);
    menu->AbilityFrameSelectedColor = menu->AbilityFrameSelected ? Color::White() : GOLD;

    engine::Transform* panel = hud->AbilitiesPanel ? &hud->AbilitiesPanel->transform() : canvas;
    menu->LeapButton = AbilityButton("LeapButton", panel, -band::STEP, "ui/ability-leap", "Leap", menu, "Leap");
    menu->BashButton = AbilityButton("BashButton", panel, 0.0f, "ui/ability-bash", "Bash", menu, "Bash");
    // Follow, recall and judgment take the spear's slot when the turn engine shows them.
    menu->SpearButton = AbilityButton("SpearButton", panel, band::STEP, "ui/ability-spear", "Spear", menu, "Throw");
    menu->FollowBtn = AbilityButton("FollowBtn", panel, band::STEP, "ui/ability-follow", "Follow", menu, "Follow");
    menu->RecallBtn = AbilityButton("RecallBtn", panel, band::STEP, "ui/ability-recall", "Recall", menu, "Recall");
    menu->JudgmentBtn = AbilityButton("JudgmentBtn", panel, band::STEP, "ui/ability-judgment", "Judgment", menu, "Judgment");
    for (auto which : {GameMenu::AbilityButton::Follow, GameMenu::AbilityButton::Recall, GameMenu::AbilityButton::Judgment})
        menu->ShowButton(which, false);

    // The turns of the bash's cooldown, large over its picture (the button is dimmed meanwhile).
    engine::Text* cooldown = Caption("BashCooldownText", &menu->BashButton->transform(), {0.0f, 0.0f},
                                     {band::ABILITY, band::ABILITY}, "", 72.0f, GOLD);
    cooldown->font = engine::Text::TITLE_FONT;
    cooldown->gameObject()->SetActive(false);
    menu->BashCooldownText = cooldown;

    // The class ability's slot on the left; it shows once a hero class gives it a picture.
    auto* classSlot = UiElement("ClassAbilityObject", panel, CENTRE, {-band::SIDE_SLOT, 0.0f}, {band::ABILITY, band::ABILITY});
    engine::Ref<GameMenu> target = menu;
    engine::Button* classButton = FaceButton("ClassAbilityBtn", &classSlot->transform(), CENTRE, {0.0f, 0.0f},
                                             {band::ABILITY, band::ABILITY}, "ui/ability-class", [target] {
                                                 if (GameMenu* m = target.Get()) m->AbilityButtonClick("ClassAbility");
                                             });
    menu->ClassAbilityBtn = classButton;
    menu->ClassAbilityText = Caption("ClassAbilityText", &classSlot->transform(), {0.0f, -band::ABILITY * 0.5f + 22.0f},
                                     {band::ABILITY, 40.0f}, "", 30.0f, GOLD);
    menu->CrossSprite = ArtPicture("ui/ability-cancel");
    classSlot->gameObject()->SetActive(false);
    menu->ClassAbilityObject = classSlot->gameObject();

    // The class's picture on its button; without its own art, the class ability's or a plain tile.
    for (const auto& [set, icon] : std::initializer_list<std::pair<GearSet, const char*>>{
             {GearSet::DeathKnight, "DeathKnight"}, {GearSet::Spartan, "Spartan"}, {GearSet::Scavenger, "Scavenger"},
             {GearSet::ForestWarrior, "ForestWarrior"}, {GearSet::Witch, "Witch"}, {GearSet::Healer, "Spartan"},
             {GearSet::IceMage, "WindMage"}, {GearSet::Viking, "Viking"}, {GearSet::DragonMaster, "DragonMaster"}}) {
        std::shared_ptr<engine::Sprite> picture = ArtPicture(std::string("ui/class-") + icon);
        if (!picture) picture = ArtPicture("ui/ability-class");
        if (!picture) picture = Shape(std::string("ClassIcon") + icon, {1.0f, 1.0f});
        menu->ClassIcons[set] = picture;
    }

    // Above the band: the class ability's question before it acts, or the class's trait.
    auto* confirm = UiElement("ClassAbilityConfirmation", canvas, {0.5f, 0.0f},
                              {0.0f, hud::BOTTOM + hud::ABILITIES_HEIGHT + 8.0f}, {900.0f, 320.0f});
    auto* confirmFace = confirm->gameObject()->AddComponent<engine::Image>();
    confirmFace->color = Color::Rgb8(40, 28, 24, 235);
    confirmFace->raycastTarget = false;
    menu->ClassAbilityConfirmBtn = MenuButton("ClassAbilityConfirmBtn", &confirm->transform(), {-220.0f, -90.0f}, "Use", [target] {
        if (GameMenu* m = target.Get()) m->ActivateClassAbility();
    });
    menu->ClassAbilityCloseBtn = MenuButton("ClassAbilityCloseBtn", &confirm->transform(), {220.0f, -90.0f}, "Close", [target] {
        if (GameMenu* m = target.Get()) m->CloseClassAbilityConfirmation();
    });
    engine::Text* question = HudText("ClassAbilityConfirmationText", &confirm->transform(), CENTRE, {0.0f, 60.0f},
                                     {860.0f, 180.0f}, 30.0f);
    question->wrap = true;
    question->color = hud::LIGHT_TEXT;
    menu->ClassAbilityConfirmationText = question;
    confirm->gameObject()->SetActive(false);
    menu->ClassAbilityConfirmation = confirm->gameObject();
}

// Stacks the offered cards one under the other, the stack centred in its parent.
class StackLayout : public engine::Component {
public:
    // The distance between the centres of two cards, not the gap between them; it has to exceed a
    // card's height or the cards overlap.
    float Step = 320.0f;

protected:
    // Placed anew on each update, so the stack closes up and centres itself again when a card is
    // added, removed or hidden. With a Step of 324, three cards stand at 324, 0 and -324, two at
    // 162 and -162, and a single one at 0.
    void Update() override {
        std::vector<engine::RectTransform*> rows;
        for (engine::Transform* child : transform().children())
            if (auto* rect = child->gameObject()->GetComponent<engine::RectTransform>(); rect && child->gameObject()->activeSelf())
                rows.push_back(rect);
        // The count is unsigned, so taking 1 from an empty list would wrap to a huge number; the
        // test gives 0 instead.
        const float top = Step * static_cast<float>(rows.size() > 0 ? rows.size() - 1 : 0) * 0.5f;
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->Place(CENTRE, {0.0f, top - Step * static_cast<float>(i)}, rows[i]->size());
    }
};

// A card grows a little when taken and settles; the others shrink and fade. The taken card's
// clip ends by closing the screen.
std::shared_ptr<const engine::AnimatorController> SkillCardAnimations() {
    // Built on the first call and shared by the cards made after it. It is const because a change
    // for one card would show on all of them.
    static const auto controller = [] {
        using engine::AnimatedProperty;
        auto c = std::make_shared<engine::AnimatorController>();
        const float selected = 0.5f, discarded = 0.3f;
        // The peak is kept small on purpose of space: at 1.06 a card 960 wide reaches about 1018,
        // still within the screen's card of 1020.
        const std::vector<engine::CurveKey> pulse = {{0.0f, 1.0f}, {0.16f, 1.06f}, {selected, 1.0f}};
        // Ends at 0.92 and stays there through holdAtEnd, so a discarded card does not spring back
        // while the taken one finishes its longer clip.
        const std::vector<engine::CurveKey> shrink = {{0.0f, 1.0f}, {discarded, 0.92f}};
        // The clips' event names must match those registered on the card's animator;
        // SkillCardTemplate registers Flash and Fade. SelectedAnimationEnd sits at the very end of
        // its clip, so it comes after the whole pulse.
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true})
            .AddClip({.name = "Selected",
                      .duration = selected,
                      .events = {{0.0f, "PlayFlashSound"}, {0.0f, "Flash"}, {selected, "SelectedAnimationEnd"}},
                      .holdAtEnd = true,
                      .curves = {{.property = AnimatedProperty::ScaleX, .keys = pulse},
                                 {.property = AnimatedProperty::ScaleY, .keys = pulse}}})
            .AddClip({.name = "Discarded",
                      .duration = discarded,
                      .events = {{0.0f, "Fade"}},
                      .holdAtEnd = true,
                      .curves = {{.property = AnimatedProperty::ScaleX, .keys = shrink},
                                 {.property = AnimatedProperty::ScaleY, .keys = shrink}}})
            .AddTrigger("Selected", "Selected")
            .AddTrigger("Discarded", "Discarded")
            .SetDefaultClip("Idle");
        c->Validate();
        return c;
    }();
    return controller;
}

// BuildSkillScreen spaces the cards by this height plus 24. Three cards then take 3 * 300 + 2 * 24
// = 948 units, which fits the holder's 960.
const Vec2 SKILL_CARD{960.0f, 300.0f};
const Color CARD_FACE = Color::Rgb8(58, 52, 70);

// One offered skill: the picture on the left, the name and what it does on the right, the
// hearts it costs in the top right corner.
engine::Prefab SkillCardTemplate() {
    return {"SelectSkill", [](GameObject& root) {
                root.AddComponent<engine::RectTransform>()->SetSize(SKILL_CARD);
                // The root's image is both the gold rim and the surface that takes the taps; the
                // Face tile on top of it leaves 4 units showing all round.
                auto* frame = root.AddComponent<engine::Image>();
                frame->color = RIM;
                frame->raycastTarget = true;
                // On the root, so the fade of a discarded card takes its picture, texts and hearts
                // along.
                auto* group = root.AddComponent<engine::CanvasGroup>();
                auto* animator = root.AddComponent<engine::Animator>();
                animator->SetController(SkillCardAnimations());
                Plain("Face", &root.transform(), CENTRE, {0.0f, 0.0f}, SKILL_CARD - Vec2{8.0f, 8.0f}, CARD_FACE);
                // The flash of a taken card, invisible until then.
                engine::Image* glow = Plain("Glow", &root.transform(), CENTRE, {0.0f, 0.0f}, SKILL_CARD - Vec2{8.0f, 8.0f},
                                            Color::Rgb8(255, 236, 170, 120));
                // The glow has its own group, so its alpha can change without touching the card's.
                // It is made before the content, so the flash lights the face and leaves picture
                // and text on top.
                auto* glowGroup = glow->gameObject()->AddComponent<engine::CanvasGroup>();
                glowGroup->alpha = 0.0f;
                // The glow covers the whole face even while invisible, so it must not take the
                // taps meant for the card.
                glowGroup->blocksRaycasts = false;

                auto* content = UiElement("SkillContent", &root.transform(), CENTRE, {0.0f, 0.0f}, SKILL_CARD);
                // The content is laid out from the left edge at -480. The picture's frame is
                // centred at -338 and ends at -216, which is what the texts have to clear.
                const float left = -SKILL_CARD.x * 0.5f;
                Plain("ImageFrame", &content->transform(), CENTRE, {left + 142.0f, 0.0f}, {244.0f, 244.0f}, SLATE_EDGE);
                engine::Image* image = Plain("Image", &content->transform(), CENTRE, {left + 142.0f, 0.0f}, {228.0f, 228.0f},
                                             Color::Rgb8(88, 76, 110));
                // Until the skill's own picture: the skill book's.
                if (auto book = ArtPicture("ui/skill-book")) {
                    image->sprite = book;
                    image->color = Color::White();
                    image->preserveAspect = true;
                }
                // Name and description both begin at -190. The name ends at 280, short of the
                // hearts' box, which starts at 295; the description lies lower and may run on to
                // 450.
                engine::Text* name = Caption("Name", &content->transform(), {left + 290.0f + 235.0f, 92.0f}, {470.0f, 80.0f}, "",
                                             54.0f, GOLD, engine::TextAnchor::MiddleLeft);
                name->font = engine::Text::TITLE_FONT;
                engine::Text* description = Caption("Description", &content->transform(), {left + 290.0f + 320.0f, -42.0f},
                                                    {640.0f, 176.0f}, "", 36.0f, hud::LIGHT_TEXT, engine::TextAnchor::UpperLeft);
                description->wrap = true;

                // The hearts it costs, after a minus.
                auto* sacrifice = UiElement("SacrificeContent", &root.transform(), CENTRE, {-left - 100.0f, 92.0f}, {170.0f, 60.0f});
                // All the marks are made whatever the skill costs, because the cost is not known
                // here. They stand 46 apart, starting at x -28, then 18, then 64.
                for (int i = 0; i < SelectSkill::HEART_MARKS; ++i)
                    Plain("Heart " + std::to_string(i + 1), &sacrifice->transform(), CENTRE, {-28.0f + 46.0f * static_cast<float>(i), 0.0f},
                          {44.0f, 44.0f}, Color::Rgb8(220, 40, 50), "ui/heart");
                // Its box ends at -50, exactly where the first heart begins: -28 less half of 44.
                Caption("Minus", &sacrifice->transform(), {-70.0f, 2.0f}, {40.0f, 60.0f}, "-", 54.0f, GOLD);

                auto* card = root.AddComponent<SelectSkill>();
                card->SkillContent = content->gameObject();
                card->SacrificeContent = sacrifice->gameObject();
                card->ImageRenderer = image;
                card->NameText = name;
                card->DescriptionText = description;
                card->Animator = animator;
                card->CanvasGroup = group;
                card->SelectedClip = Sound(sounds::SKILL_SELECTED);
                card->Pictures = [](const std::string& picture) { return ArtPicture(picture); };
                // The button, the animator and the card's script sit on one object, but the
                // handlers still go through Refs and do nothing when their target is gone.
                engine::Ref<SelectSkill> target = card;
                auto* button = root.AddComponent<engine::Button>();
                // The tint of the button's states goes to the rim image, not to the face or the
                // picture.
                button->SetTargetGraphic(frame);
                button->onClick.Subscribe([target] {
                    if (SelectSkill* c = target.Get()) c->OnPointerClick();
                });
                engine::Ref<engine::CanvasGroup> fade = group;
                // Takes the card down to 0.3, not to nothing, in the same 0.3 seconds the
                // Discarded clip needs to shrink it.
                animator->RegisterEvent("Fade", [fade] {
                    if (engine::CanvasGroup* g = fade.Get()) engine::Tweens::DOFade(*g, 0.3f, 0.3f);
                }, group);
                engine::Ref<engine::CanvasGroup> flash = glowGroup;
                animator->RegisterEvent("Flash", [flash] {
                    if (engine::CanvasGroup* g = flash.Get()) {
                        // Jumps to full and dies away in 0.45 seconds, inside the Selected clip's
                        // 0.5, so the flash has gone when SelectedAnimationEnd comes.
                        g->alpha = 1.0f;
                        engine::Tweens::DOFade(*g, 0.0f, 0.45f);
                    }
                }, glowGroup);
            }};
}

void BuildSkillScreen(GameMenu* menu, TurnHud* hud, engine::Transform* canvas) {
    const Vec2 cardSize{1020.0f, 1780.0f};
    const float top = cardSize.y * 0.5f;
    Panel screen = BuildPanel("SelectSkillCanvas", canvas, cardSize, "Power rune");
    menu->SelectSkillCanvas = screen.group;
    // The offer is answered with a card or a blessing; the back key opens nothing over it.
    screen.group->gameObject()->AddComponent<Dialog>();
    // The monsters' turn closes it too: one screen, whichever way it goes.
    hud->SkillMenu = screen.group->gameObject();
    Caption("SelectSkillHint", screen.card, {0.0f, top - 200.0f}, {cardSize.x - 120.0f, 60.0f}, "Take a skill or a blessing", 40.0f,
            CAPTION);
    // The offered cards, one under the other, above the two fortifications.
    auto* cards = UiElement("SkillHolder", screen.card, CENTRE, {0.0f, 160.0f}, {SKILL_CARD.x, 3.0f * 320.0f});
    cards->gameObject()->AddComponent<StackLayout>()->Step = SKILL_CARD.y + 24.0f;
    menu->SkillHolder = cards->gameObject();
    menu->SelectSkillTemplate = SkillCardTemplate();
    Caption("BlessingHint", screen.card, {0.0f, -370.0f}, {cardSize.x - 120.0f, 60.0f}, "or a blessing", 40.0f, CAPTION);

    engine::Ref<GameMenu> target = menu;
    const Vec2 tile{300.0f, 330.0f};
    auto fortification = [&](const char* name, float x, const char* art, const std::string& type, Color plain) {
        engine::Button* button = FaceButton(name, screen.card, CENTRE, {x, -590.0f}, tile, nullptr, [target, type] {
            if (GameMenu* m = target.Get()) m->ClickFortificationIcon(type);
        });
        engine::Image* icon = Plain(std::string(name) + "Icon", &button->transform(), CENTRE, {0.0f, 40.0f}, {150.0f, 150.0f}, plain, art);
        // Until its own picture arrives: a new heart container for the heart, a full heart for the heal.
        if (!icon->sprite) GiveImagePicture(icon, type == "Regen" ? "ui/heart" : "ui/heart-empty");
        Caption(std::string(name) + "Text", &button->transform(), {0.0f, -100.0f}, {tile.x - 20.0f, 70.0f}, type, 48.0f, GOLD)->font =
            engine::Text::TITLE_FONT;
        return button;
    };
    menu->HealthUpBtn = fortification("HealthUpBtn", -180.0f, "ui/heart-plus", "+1 Heart", Color::Rgb8(220, 40, 50));
    menu->RegenBtn = fortification("RegenBtn", 180.0f, "ui/regen", "Regen", Color::Rgb8(90, 200, 120));
    // A blessing, or one of the cards on offer.
    RunPanel* ways = RunPanel::Mark(screen.group->gameObject(), {"HealthUpBtn", "RegenBtn"});
    engine::Ref<engine::GameObject> holder = cards->gameObject();
    ways->MoreWaysOn = [holder] {
        std::vector<std::string> names;
        if (GameObject* h = holder.Get())
            for (engine::Transform* card : h->transform().children())
                if (card->gameObject()->activeSelf() && !card->gameObject()->IsDestroyPending()) names.push_back(card->gameObject()->name);
        return names;
    };
}

// One settings row: its picture, its name and the switch that shows the flag.
engine::Image* ToggleRow(const std::string& name, engine::Transform* card, float y, const char* art, const std::string& label,
                         GameMenu* menu, void (GameMenu::*flip)()) {
    auto* row = UiElement(name + "Row", card, CENTRE, {0.0f, y}, {780.0f, 110.0f});
    // The row's picture when the art has one; the name then moves over to make room.
    const bool pictured = ArtPicture(art) != nullptr;
    if (pictured) Plain(name + "Icon", &row->transform(), {0.0f, 0.5f}, {0.0f, 0.0f}, {84.0f, 84.0f}, CAPTION, art);
    // The label ends at x 180 in both cases, clear of the switch; only its start moves, from -360
    // without a picture to -260 with one.
    Caption(name + "Label", &row->transform(), {pictured ? -40.0f : -90.0f, 0.0f}, {pictured ? 440.0f : 540.0f, 90.0f}, label, 44.0f,
            hud::LIGHT_TEXT, engine::TextAnchor::MiddleLeft);
    engine::Ref<GameMenu> target = menu;
    // Starts with the off colour as a placeholder; this row does not read the setting.
    engine::Image* toggle = HudImage(name + "Toggle", &row->transform(), {1.0f, 0.5f}, {0.0f, 0.0f}, {170.0f, 84.0f}, TOGGLE_OFF, nullptr);
    toggle->raycastTarget = true;
    toggle->preserveAspect = true;
    // The flip is a pointer to a member of the menu, so one handler serves all four settings and
    // each row only names its own method.
    toggle->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe([target, flip] {
        if (GameMenu* m = target.Get()) (m->*flip)();
    });
    // Without the switch pictures the plain switch says its state (the menu writes it).
    if (!ArtPicture("ui/toggle-on")) Caption(name + "State", &toggle->transform(), {0.0f, 0.0f}, {170.0f, 84.0f}, "", 36.0f, hud::LIGHT_TEXT);
    return toggle;
}

void BuildMenus(GameMenu* menu, engine::Transform* overlay, engine::Transform* canvas, ToggleBoolAnimator* panels) {
    engine::Ref<GameMenu> target = menu;
    engine::Ref<ToggleBoolAnimator> controller = panels;

    // The pause button in the second row, right of the level caption.
    engine::Button* pauseButton = FaceButton(
        "PauseBtn", overlay, {0.5f, 1.0f}, {hud::PLATE_WIDTH * 0.5f + 24.0f + band::PAUSE * 0.5f, hud::ROW2_TOP},
        {band::PAUSE, band::PAUSE}, "ui/pause", [controller] {
            if (ToggleBoolAnimator* c = controller.Get(); c && !c->PauseMenuActive()) c->TogglePauseMenuBool();
        });
    if (!ArtPicture("ui/pause"))
        for (float x : {-12.0f, 12.0f}) Plain("PauseBar", &pauseButton->transform(), CENTRE, {x, 0.0f}, {12.0f, 38.0f}, GOLD);

    // The pause menu: the four settings, back to the game, start over, or leave the run.
    const Vec2 pauseCard{CARD.x, 1240.0f};
    Panel pause = BuildPanel("PauseMenu", canvas, pauseCard, "Paused");
    panels->PauseMenu = pause.group;
    RunPanel::Mark(pause.group->gameObject(), {"ResumeBtn", "PauseCloseBtn"});
    menu->AudioToggleImage = ToggleRow("Audio", pause.card, 340.0f, "ui/sound", "Sound", menu, &GameMenu::AudioToggled);
    menu->MusicToggleImage = ToggleRow("Music", pause.card, 210.0f, "ui/music", "Music", menu, &GameMenu::MusicToggled);
    menu->VibrateToggleImage = ToggleRow("Vibrate", pause.card, 80.0f, "ui/vibrate", "Vibration", menu, &GameMenu::VibrateToggled);
    menu->FatFingerToggleImage =
        ToggleRow("FatFinger", pause.card, -50.0f, "ui/fat-finger", "Larger touch targets", menu, &GameMenu::FatFingerToggled);
    menu->OnToggle = ArtPicture("ui/toggle-on");
    menu->OffToggle = ArtPicture("ui/toggle-off");
    menu->OnToggleColor = menu->OnToggle ? Color::White() : TOGGLE_ON;
    menu->OffToggleColor = menu->OffToggle ? Color::White() : TOGGLE_OFF;
    MenuButton("ResumeBtn", pause.card, {0.0f, -220.0f}, "Resume", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && c->PauseMenuActive()) c->TogglePauseMenuBool();
    });
    MenuButton("RestartBtn", pause.card, {0.0f, -360.0f}, "Start over", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && !c->RestartMenuActive()) c->ToggleRestartMenuBool();
    });
    MenuButton("MainMenuBtn", pause.card, {0.0f, -500.0f}, "Main menu", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && !c->QuitMenuActive()) c->ToggleQuitMenuBool();
    });
    // The pause menu's own close, in the card's corner.
    engine::Button* pauseClose = FaceButton("PauseCloseBtn", pause.card, CENTRE, {pauseCard.x * 0.5f - 90.0f, pauseCard.y * 0.5f - 90.0f},
                                            {84.0f, 84.0f}, "ui/close", [controller] {
                                                if (ToggleBoolAnimator* c = controller.Get(); c && c->PauseMenuActive())
                                                    c->TogglePauseMenuBool();
                                            });
    // Time stands still exactly while the pause menu is open, whether a button or the back key
    // opened or closed it.
    panels->PauseMenuShown.Subscribe([target](bool shown) {
        if (GameMenu* m = target.Get()) m->ToggleTime(shown);
    });

    // The quit confirmation, over the pause menu.
    const Vec2 quitCard{860.0f, 700.0f};
    Panel quit = BuildPanel("QuitPanel", canvas, quitCard, "Leave the run?");
    panels->QuitPanel = quit.group;
    RunPanel::Mark(quit.group->gameObject(), {"QuitCancelBtn"}, {"QuitConfirmBtn"});
    engine::Text* warning = Caption("QuitPanelText", quit.card, {0.0f, 90.0f}, {quitCard.x - 120.0f, 140.0f},
                                    "The run ends here and cannot be resumed.", 40.0f, CAPTION);
    warning->wrap = true;
    MenuButton("QuitConfirmBtn", quit.card, {0.0f, -70.0f}, "Leave", [target] {
        if (GameMenu* m = target.Get()) m->GoToMenu();
    });
    MenuButton("QuitCancelBtn", quit.card, {0.0f, -210.0f}, "Stay", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && c->QuitMenuActive()) c->ToggleQuitMenuBool();
    });

    // The restart question, over the pause menu: its button and the Q key ask it.
    Panel restart = BuildPanel("RestartPanel", canvas, quitCard, "Start over?");
    panels->RestartPanel = restart.group;
    // Staying is the way on; starting over leaves this run as a player who meant it would.
    RunPanel::Mark(restart.group->gameObject(), {"RestartCancelBtn"}, {"RestartConfirmBtn"});
    Caption("RestartPanelText", restart.card, {0.0f, 90.0f}, {quitCard.x - 120.0f, 140.0f},
            "This run ends here and a new one begins.", 40.0f, CAPTION)
        ->wrap = true;
    MenuButton("RestartConfirmBtn", restart.card, {0.0f, -70.0f}, "Start over", [target, controller] {
        // Time runs again for the curtain; the question and the pause menu go with the scene.
        if (GameMenu* m = target.Get()) m->ToggleTime(false);
        if (GameManager* gm = GameManager::Instance.Get()) gm->TryAgain();
    });
    MenuButton("RestartCancelBtn", restart.card, {0.0f, -210.0f}, "Stay", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && c->RestartMenuActive()) c->ToggleRestartMenuBool();
    });

    // The list of skills the hero holds, on a card as tall as the screen.
    const Vec2 listCard{1020.0f, 1780.0f};
    Panel skills = BuildPanel("ObtainedSkillsPanel", canvas, listCard, "Skills");
    panels->SkillsPanel = skills.group;
    RunPanel::Mark(skills.group->gameObject(), {"CloseSkillsBtn"});
    auto* list = UiElement("ObtainedSkillsHolder", skills.card, CENTRE, {0.0f, -70.0f}, {OBTAINED_ROW.x, 1480.0f});
    list->gameObject()->AddComponent<FitLayout>()->Step = OBTAINED_ROW.y + 6.0f;
    menu->ObtainedSkillsHolder = list->gameObject();
    menu->ObtainedQuestTitleTemplate = {"QuestTitle", [](GameObject& root) {
                                            root.AddComponent<engine::RectTransform>()->SetSize({OBTAINED_ROW.x, 90.0f});
                                            engine::Text* title = Caption("Title", &root.transform(), {0.0f, 0.0f},
                                                                          {OBTAINED_ROW.x, 90.0f}, "", 52.0f, GOLD);
                                            title->font = engine::Text::TITLE_FONT;
                                        }};
    menu->ObtainedSkillTemplate = ObtainedSkillRow();
    engine::Button* skillsClose = FaceButton("CloseSkillsBtn", skills.card, CENTRE, {listCard.x * 0.5f - 90.0f, listCard.y * 0.5f - 90.0f},
                                             {84.0f, 84.0f}, "ui/close", [controller] {
                                                 if (ToggleBoolAnimator* c = controller.Get(); c && c->SkillMenuActive())
                                                     c->ToggleSkillsMenuBool();
                                             });
    if (!ArtPicture("ui/close"))
        for (engine::Button* close : {pauseClose, skillsClose})
            Caption("CloseMark", &close->transform(), {0.0f, 2.0f}, {84.0f, 84.0f}, "X", 48.0f, GOLD);

    // The list lies under the pause menu, and the quit question over both.
    skills.group->transform().SetSiblingIndex(0);
    quit.group->transform().SetAsLastSibling();
    restart.group->transform().SetAsLastSibling();

    // The skill book at the band's right end opens the list, fresh each time.
    engine::Transform* band = menu->LeapButton ? menu->LeapButton->transform().parent() : overlay;
    engine::Button* book = FaceButton("SkillBook", band, CENTRE, {band::SIDE_SLOT, 0.0f}, {band::BOOK, band::BOOK}, "ui/skill-book",
                                      [target, controller] {
                                          GameMenu* m = target.Get();
                                          ToggleBoolAnimator* c = controller.Get();
                                          if (!m || !c || c->SkillMenuActive()) return;
                                          m->ClickedObtainedSkillsMenu();
                                          c->ToggleSkillsMenuBool();
                                      });
    if (!ArtPicture("ui/skill-book"))
        Caption("SkillBookWord", &book->transform(), {0.0f, 0.0f}, {band::BOOK, band::BOOK}, "Skills", 30.0f, GOLD);
    book->gameObject()->SetActive(false);
    menu->SkillBook = book->gameObject();
}

} // namespace

// Call it once for a canvas, with a menu and a HUD that already exist. With any of the three
// missing it builds nothing at all, so there is never half an overlay. It does not look for an
// earlier overlay, so a second call would add another set and point the menu at the new one.
void BuildGameHud(engine::Transform* canvas, GameMenu* menu, TurnHud* hud) {
    if (!canvas || !menu || !hud) return;
    BuildAbilityBand(menu, hud, canvas);
    BuildSkillScreen(menu, hud, canvas);

    // The menus get a canvas of their own, because they must sort above the outcome panels; the
    // band, the rune's screen and the pause button stay on the canvas passed in.
    GameObject* menuCanvas = GameObject::Create("MenuCanvas");
    menuCanvas->AddComponent<engine::Canvas>()->sortingOrder = MENU_SORTING_ORDER;
    menuCanvas->AddComponent<engine::RectTransform>();
    // The controller sits on the passed canvas's object, not on the menus' canvas, and must exist
    // before BuildMenus, which gives it the panels and captures it in the buttons.
    auto* panels = canvas->gameObject()->AddComponent<ToggleBoolAnimator>();
    panels->DropdownSound = Sound(sounds::DROPDOWN);
    panels->DropdownImpact = Sound(sounds::DROPDOWN_IMPACT);
    BuildMenus(menu, canvas, &menuCanvas->transform(), panels);
    // The rune's screen dims the whole overlay, the pause button too.
    if (menu->SelectSkillCanvas) menu->SelectSkillCanvas->transform().SetAsLastSibling();
}

} // namespace game
