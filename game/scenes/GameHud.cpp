#include "game/scenes/GameHud.h"

#include <functional>
#include <string>

#include "engine/GameObject.h"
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
#include "game/ui/GameMenu.h"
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
static_assert(MENU_SORTING_ORDER < OutcomePanels::CURTAIN_SORTING_ORDER);

const Vec2 CARD{940.0f, 1300.0f};
const Vec2 WIDE_BUTTON{520.0f, 120.0f};

engine::Text* Caption(const std::string& name, engine::Transform* parent, Vec2 position, Vec2 size, const std::string& text,
                      float fontSize, Color color, engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter) {
    engine::Text* label = HudText(name, parent, CENTRE, position, size, fontSize, alignment);
    label->text = text;
    label->color = color;
    return label;
}

engine::Image* Plain(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size, Color color,
                     const char* art = nullptr) {
    return HudImage(name, parent, anchor, position, size, color, art);
}

// A button face: the picture when the art has it, else a plain slate tile with a gold rim.
engine::Button* FaceButton(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size,
                           const char* art, std::function<void()> onClick) {
    engine::Image* face = HudImage(name, parent, anchor, position, size, SLATE, nullptr);
    face->raycastTarget = true;
    if (auto picture = art ? ArtPicture(art) : nullptr) {
        face->sprite = picture;
        face->color = Color::White();
        face->preserveAspect = true;
    } else {
        // The rim is a slightly larger tile behind the face's inset.
        face->color = RIM;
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
    engine::CanvasGroup* group = nullptr;
    engine::Transform* card = nullptr;
};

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
    engine::Text* heading = Caption(name + "Title", panel.card, {0.0f, cardSize.y * 0.5f - 110.0f}, {cardSize.x - 120.0f, 110.0f},
                                    title, 84.0f, GOLD);
    heading->font = engine::Text::TITLE_FONT;
    obj->SetActive(false);
    return panel;
}

// Stacks the entries of a list top to bottom, in columns that fill one after another.
class ColumnLayout : public engine::Component {
public:
    float Step = 60.0f;
    int Rows = 16;
    float ColumnWidth = 400.0f;

protected:
    void Update() override {
        int i = 0;
        for (engine::Transform* child : transform().children()) {
            auto* rect = child->gameObject()->GetComponent<engine::RectTransform>();
            if (!rect || !child->gameObject()->activeSelf()) continue;
            const float x = ColumnWidth * static_cast<float>(i / Rows);
            const float y = -Step * static_cast<float>(i % Rows);
            rect->Place({0.0f, 1.0f}, {x, y}, rect->size());
            ++i;
        }
    }
};

// One ability button: its frame, child 0 the ability's picture, child 1 the cancel picture
// shown while its mode is on, and its own group that shows it full or half visible.
engine::Button* AbilityButton(const std::string& name, engine::Transform* panel, float x, const char* art, const std::string& word,
                              GameMenu* menu, const std::string& ability) {
    engine::Image* frame = HudImage(name, panel, CENTRE, {x, 0.0f}, {band::ABILITY, band::ABILITY}, menu->AbilityFrameColor, nullptr);
    frame->raycastTarget = true;
    if (menu->AbilityFrame) {
        frame->sprite = menu->AbilityFrame;
        frame->preserveAspect = true;
    }
    frame->gameObject()->AddComponent<engine::CanvasGroup>();
    auto* button = frame->gameObject()->AddComponent<engine::Button>();
    button->colors.disabledColor = DISABLED_TINT;
    engine::Ref<GameMenu> target = menu;
    button->onClick.Subscribe([target, ability] {
        if (GameMenu* m = target.Get()) m->AbilityButtonClick(ability);
    });

    const Vec2 icon{band::ICON, band::ICON};
    engine::Image* picture = HudImage(name + "Icon", &frame->transform(), CENTRE, {0.0f, 0.0f}, icon, SLATE, art);
    // Without the art the plain tile says what it does.
    if (!picture->sprite) Caption(name + "Word", &picture->transform(), {0.0f, 0.0f}, icon, word, 28.0f, Color::Rgb8(244, 241, 234));
    engine::Image* cancel = HudImage(name + "Cancel", &frame->transform(), CENTRE, {0.0f, 0.0f}, icon, CANCEL, "ui/ability-cancel");
    if (!cancel->sprite) Caption(name + "CancelWord", &cancel->transform(), {0.0f, 0.0f}, icon, "Cancel", 26.0f, Color::Rgb8(244, 241, 234));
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

    // Above the band: the class ability's question before it acts.
    auto* confirm = UiElement("ClassAbilityConfirmation", canvas, {0.5f, 0.0f},
                              {0.0f, hud::BOTTOM + hud::ABILITIES_HEIGHT + 8.0f}, {900.0f, 200.0f});
    auto* confirmFace = confirm->gameObject()->AddComponent<engine::Image>();
    confirmFace->color = Color::Rgb8(40, 28, 24, 235);
    confirmFace->raycastTarget = false;
    engine::Text* question = HudText("ClassAbilityConfirmationText", &confirm->transform(), CENTRE, {0.0f, 0.0f},
                                     {860.0f, 180.0f}, 30.0f);
    question->wrap = true;
    question->color = hud::LIGHT_TEXT;
    menu->ClassAbilityConfirmationText = question;
    confirm->gameObject()->SetActive(false);
    menu->ClassAbilityConfirmation = confirm->gameObject();
}

void BuildSkillScreen(GameMenu* menu, TurnHud* hud, engine::Transform* canvas) {
    const Vec2 cardSize{940.0f, 760.0f};
    Panel screen = BuildPanel("SelectSkillCanvas", canvas, cardSize, "Power rune");
    menu->SelectSkillCanvas = screen.group;
    // The monsters' turn closes it too: one screen, whichever way it goes.
    hud->SkillMenu = screen.group->gameObject();
    Caption("SelectSkillHint", screen.card, {0.0f, cardSize.y * 0.5f - 200.0f}, {cardSize.x - 120.0f, 60.0f},
            "Take one blessing", 40.0f, CAPTION);
    // The offered cards go above the card of the fortifications.
    auto* cards = UiElement("SkillHolder", &screen.group->transform(), CENTRE, {0.0f, cardSize.y * 0.5f + 260.0f}, {900.0f, 440.0f});
    menu->SkillHolder = cards->gameObject();

    engine::Ref<GameMenu> target = menu;
    const Vec2 tile{300.0f, 330.0f};
    auto fortification = [&](const char* name, float x, const char* art, const std::string& type, Color plain) {
        engine::Button* button = FaceButton(name, screen.card, CENTRE, {x, -90.0f}, tile, nullptr, [target, type] {
            if (GameMenu* m = target.Get()) m->ClickFortificationIcon(type);
        });
        Plain(std::string(name) + "Icon", &button->transform(), CENTRE, {0.0f, 40.0f}, {150.0f, 150.0f}, plain, art);
        Caption(std::string(name) + "Text", &button->transform(), {0.0f, -100.0f}, {tile.x - 20.0f, 70.0f}, type, 48.0f, GOLD)->font =
            engine::Text::TITLE_FONT;
        return button;
    };
    menu->HealthUpBtn = fortification("HealthUpBtn", -180.0f, "ui/heart-plus", "+1 Heart", Color::Rgb8(220, 40, 50));
    menu->RegenBtn = fortification("RegenBtn", 180.0f, "ui/regen", "Regen", Color::Rgb8(90, 200, 120));
}

// One settings row: its picture, its name and the switch that shows the flag.
engine::Image* ToggleRow(const std::string& name, engine::Transform* card, float y, const char* art, const std::string& label,
                         GameMenu* menu, void (GameMenu::*flip)()) {
    auto* row = UiElement(name + "Row", card, CENTRE, {0.0f, y}, {780.0f, 110.0f});
    Plain(name + "Icon", &row->transform(), {0.0f, 0.5f}, {0.0f, 0.0f}, {84.0f, 84.0f}, CAPTION, art);
    Caption(name + "Label", &row->transform(), {-40.0f, 0.0f}, {440.0f, 90.0f}, label, 44.0f, hud::LIGHT_TEXT,
            engine::TextAnchor::MiddleLeft);
    engine::Ref<GameMenu> target = menu;
    engine::Image* toggle = HudImage(name + "Toggle", &row->transform(), {1.0f, 0.5f}, {0.0f, 0.0f}, {170.0f, 84.0f}, TOGGLE_OFF, nullptr);
    toggle->raycastTarget = true;
    toggle->preserveAspect = true;
    toggle->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe([target, flip] {
        if (GameMenu* m = target.Get()) (m->*flip)();
    });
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

    // The pause menu: the four settings, back to the game, or leave the run.
    Panel pause = BuildPanel("PauseMenu", canvas, CARD, "Paused");
    panels->PauseMenu = pause.group;
    menu->AudioToggleImage = ToggleRow("Audio", pause.card, 330.0f, "ui/sound", "Sound", menu, &GameMenu::AudioToggled);
    menu->MusicToggleImage = ToggleRow("Music", pause.card, 200.0f, "ui/music", "Music", menu, &GameMenu::MusicToggled);
    menu->VibrateToggleImage = ToggleRow("Vibrate", pause.card, 70.0f, "ui/vibrate", "Vibration", menu, &GameMenu::VibrateToggled);
    menu->FatFingerToggleImage =
        ToggleRow("FatFinger", pause.card, -60.0f, "ui/fat-finger", "Larger touch targets", menu, &GameMenu::FatFingerToggled);
    menu->OnToggle = ArtPicture("ui/toggle-on");
    menu->OffToggle = ArtPicture("ui/toggle-off");
    menu->OnToggleColor = menu->OnToggle ? Color::White() : TOGGLE_ON;
    menu->OffToggleColor = menu->OffToggle ? Color::White() : TOGGLE_OFF;
    MenuButton("ResumeBtn", pause.card, {0.0f, -260.0f}, "Resume", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && c->PauseMenuActive()) c->TogglePauseMenuBool();
    });
    MenuButton("MainMenuBtn", pause.card, {0.0f, -420.0f}, "Main menu", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && !c->QuitMenuActive()) c->ToggleQuitMenuBool();
    });
    // The pause menu's own close, in the card's corner.
    engine::Button* pauseClose = FaceButton("PauseCloseBtn", pause.card, CENTRE, {CARD.x * 0.5f - 90.0f, CARD.y * 0.5f - 90.0f},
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
    const Vec2 quitCard{860.0f, 640.0f};
    Panel quit = BuildPanel("QuitPanel", canvas, quitCard, "Leave the run?");
    panels->QuitPanel = quit.group;
    engine::Text* warning = Caption("QuitPanelText", quit.card, {0.0f, 60.0f}, {quitCard.x - 120.0f, 140.0f},
                                    "The run ends here and cannot be resumed.", 40.0f, CAPTION);
    warning->wrap = true;
    MenuButton("QuitConfirmBtn", quit.card, {0.0f, -100.0f}, "Leave", [target] {
        if (GameMenu* m = target.Get()) m->GoToMenu();
    });
    MenuButton("QuitCancelBtn", quit.card, {0.0f, -240.0f}, "Stay", [controller] {
        if (ToggleBoolAnimator* c = controller.Get(); c && c->QuitMenuActive()) c->ToggleQuitMenuBool();
    });

    // The list of skills the hero holds.
    Panel skills = BuildPanel("ObtainedSkillsPanel", canvas, CARD, "Skills");
    panels->SkillsPanel = skills.group;
    auto* list = UiElement("ObtainedSkillsHolder", skills.card, CENTRE, {0.0f, -40.0f}, {800.0f, 1000.0f});
    auto* layout = list->gameObject()->AddComponent<ColumnLayout>();
    layout->Step = 60.0f;
    layout->Rows = 16;
    layout->ColumnWidth = 400.0f;
    menu->ObtainedSkillsHolder = list->gameObject();
    menu->ObtainedSkillTemplate = {"ObtainedSkill", [](GameObject& root) {
                                       root.AddComponent<engine::RectTransform>()->SetSize({390.0f, 56.0f});
                                       engine::Text* name = HudText("Name", &root.transform(), {0.0f, 0.5f}, {0.0f, 0.0f},
                                                                    {390.0f, 56.0f}, 36.0f, engine::TextAnchor::MiddleLeft);
                                       name->color = hud::LIGHT_TEXT;
                                   }};
    engine::Button* skillsClose = FaceButton("CloseSkillsBtn", skills.card, CENTRE, {CARD.x * 0.5f - 90.0f, CARD.y * 0.5f - 90.0f},
                                             {84.0f, 84.0f}, "ui/close", [controller] {
                                                 if (ToggleBoolAnimator* c = controller.Get(); c && c->SkillMenuActive())
                                                     c->ToggleSkillsMenuBool();
                                             });
    if (!ArtPicture("ui/close"))
        for (engine::Button* close : {pauseClose, skillsClose})
            Caption("CloseMark", &close->transform(), {0.0f, 2.0f}, {84.0f, 84.0f}, "X", 48.0f, GOLD);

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

void BuildGameHud(engine::Transform* canvas, GameMenu* menu, TurnHud* hud) {
    if (!canvas || !menu || !hud) return;
    BuildAbilityBand(menu, hud, canvas);
    BuildSkillScreen(menu, hud, canvas);

    GameObject* menuCanvas = GameObject::Create("MenuCanvas");
    menuCanvas->AddComponent<engine::Canvas>()->sortingOrder = MENU_SORTING_ORDER;
    menuCanvas->AddComponent<engine::RectTransform>();
    auto* panels = canvas->gameObject()->AddComponent<ToggleBoolAnimator>();
    panels->DropdownSound = Sound(sounds::DROPDOWN);
    panels->DropdownImpact = Sound(sounds::DROPDOWN_IMPACT);
    BuildMenus(menu, canvas, &menuCanvas->transform(), panels);
}

} // namespace game
