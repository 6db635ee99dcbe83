/*
 * Builds the main menu's object tree in code and hands the finished pieces to the components that
 * run it. A stretched root under the canvas carries the menu, the back-key controller, the
 * transition and its animator; the title view, hero selection and panels are then built and joined
 * to them through public fields. Buttons and fields reach their targets through weak references
 * held in callbacks. The order matters: a component or panel has to exist before a reference to it
 * is captured or passed on, so most field wiring comes after the objects it names.
 */
#include "game/scenes/MainMenuScene.h"

#include <memory>
#include <string>

#include "engine/Animator.h"
#include "engine/AnimatorController.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/content/audio/SoundNames.h"
#include "game/scenes/AchievementViews.h"
#include "game/ui/AchievementsWindow.h"
#include "game/scenes/CharacterSelectScreen.h"
#include "game/scenes/Curtain.h"
#include "game/scenes/MenuKit.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/Dialog.h"
#include "game/ui/LoginPanel.h"
#include "game/ui/MainMenu.h"
#include "game/ui/SparkBurst.h"
#include "game/ui/ToggleBoolAnimator.h"
#include "game/ui/TransitionMenu.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// Anchor points as fractions of the parent, with y growing upwards: offsets from TOP are negative
// (the title sits at -150) and offsets from BOTTOM are positive (Play sits at 340).
const Vec2 TOP{0.5f, 1.0f};
const Vec2 BOTTOM{0.5f, 0.0f};
const Vec2 FIGURE{330.0f, 390.0f};
// Seconds. It is both the length of the two transition clips and the time of their last curve key,
// so the scaling ends exactly when the clip does.
constexpr float TRANSITION = 0.5f;

// Title view and hero selection trade places: the title view shrinks back as the figure fades
// (the clip's FadeOutUnit), and grows again on the way back.
std::shared_ptr<const engine::AnimatorController> TransitionAnimations() {
    // Built once, on the first call, and shared from then on. The pointer is to a const
    // controller, so users of the scene cannot alter each other's clips.
    static const auto controller = [] {
        using engine::AnimatedProperty;
        auto c = std::make_shared<engine::AnimatorController>();
        // The two curves mirror each other and must keep matching ends: going away runs from 1.0
        // to 0.88, coming back from 0.88 to 1.0. A mismatch would make the title view jump in size
        // when the return starts.
        const std::vector<engine::CurveKey> away{{0.0f, 1.0f}, {TRANSITION, 0.88f}};
        const std::vector<engine::CurveKey> back{{0.0f, 0.88f}, {TRANSITION, 1.0f}};
        // ToSelect holds its last frame, so the title view stays at 0.88 while hero selection is
        // open. ToMain needs no hold because it ends at the normal scale of 1.0. Both clips raise
        // FadeOutUnit, at 0.1 s on the way out and at 0.2 s on the way back.
        c->AddClip({.name = "Main", .duration = 1.0f, .loop = true})
            .AddClip({.name = "ToSelect",
                      .duration = TRANSITION,
                      .events = {{0.1f, "FadeOutUnit"}},
                      .holdAtEnd = true,
                      .curves = {{.path = "TitleView", .property = AnimatedProperty::ScaleX, .keys = away},
                                 {.path = "TitleView", .property = AnimatedProperty::ScaleY, .keys = away}}})
            .AddClip({.name = "ToMain",
                      .duration = TRANSITION,
                      .events = {{0.2f, "FadeOutUnit"}},
                      .curves = {{.path = "TitleView", .property = AnimatedProperty::ScaleX, .keys = back},
                                 {.path = "TitleView", .property = AnimatedProperty::ScaleY, .keys = back}}})
            .AddTrigger("ToSelect", "ToSelect")
            .AddTrigger("ToMain", "ToMain")
            .SetDefaultClip("Main");
        c->Validate();
        return c;
    }();
    return controller;
}

// Turns a member function into a button callback. It keeps a Ref rather than a raw pointer and
// looks the target up at each call, so a callback that outlives its target does nothing.
template <class T>
std::function<void()> Call(engine::Ref<T> target, void (T::*action)()) {
    return [target, action] {
        if (T* t = target.Get()) (t->*action)();
    };
}

// Builds one input box: a framed picture carrying the TextField, with the typed text and the hint
// as two labels in the same place. Both labels are 60 by 20 smaller than the frame, which leaves
// 700 by 90 and a margin of 30 at each side.
engine::TextField* Field(const std::string& name, engine::Transform* parent, Vec2 position, const std::string& hint, bool password) {
    const Vec2 size{760.0f, 110.0f};
    engine::Image* frame = menu::Picture(name, parent, menu::CENTRE, position, size, Color::Rgb8(22, 19, 28), "ui/text-field");
    // The frame takes the pointer hits for the field, since the TextField sits on this same
    // object.
    frame->raycastTarget = true;
    auto* field = frame->gameObject()->AddComponent<engine::TextField>();
    field->password = password;
    // The password flag also picks the length limit: 128 characters for a password, 254 for other
    // input.
    field->characterLimit = password ? 128 : 254;
    field->textComponent = menu::Label(name + "Text", &frame->transform(), menu::CENTRE, {0.0f, 0.0f}, size - Vec2{60.0f, 20.0f}, "",
                                       44.0f, menu::LIGHT, engine::TextAnchor::MiddleLeft);
    engine::Text* placeholder = menu::Label(name + "Placeholder", &frame->transform(), menu::CENTRE, {0.0f, 0.0f},
                                            size - Vec2{60.0f, 20.0f}, hint, 44.0f, Color::Rgb8(122, 111, 128),
                                            engine::TextAnchor::MiddleLeft);
    field->placeholder = placeholder;
    return field;
}

// Builds the account card and returns its LoginPanel for the caller to subscribe to. The inputs
// and buttons go under a separate form object with its own CanvasGroup, while the close button and
// the progress text hang on the card itself, so the form can fade without them.
LoginPanel* BuildLoginPanel(engine::Transform* canvas) {
    menu::Panel panel = menu::CardPanel("LoginPanel", canvas, {920.0f, 1120.0f}, "Account");
    auto* login = panel.root->AddComponent<LoginPanel>();
    engine::Ref<LoginPanel> target = login;
    auto* form = kit::UiElement("LoginForm", panel.card, menu::CENTRE, {0.0f, 0.0f}, {920.0f, 1120.0f});
    auto* formGroup = form->gameObject()->AddComponent<engine::CanvasGroup>();
    engine::Transform* f = &form->transform();
    engine::Text* account = menu::Label("LoginHint", f, menu::CENTRE, {0.0f, 330.0f}, {800.0f, 140.0f},
                                        LoginPanel::OWN_ACCOUNT, 34.0f, menu::CAPTION);
    account->wrap = true;
    engine::TextField* email = Field("EmailInput", f, {0.0f, 170.0f}, "E-mail", false);
    engine::TextField* password = Field("PasswordInput", f, {0.0f, 30.0f}, "Password", true);
    // The two fields point at each other, so moving to the next field goes round in a ring.
    email->next = password;
    password->next = email;
    // Return in the e-mail field goes on to the password, as Tab does.
    engine::Ref<engine::TextField> passwordRef = password;
    email->onSubmit.Subscribe([passwordRef](const std::string&) {
        if (engine::TextField* p = passwordRef.Get()) p->Focus();
    });
    // Return in the password field logs in through the same method as the Log in button.
    password->onSubmit.Subscribe([target](const std::string&) {
        if (LoginPanel* l = target.Get()) l->Login();
    });
    engine::Text* error = menu::Label("ErrorMessage", f, menu::CENTRE, {0.0f, -80.0f}, {800.0f, 90.0f}, "", 30.0f, menu::ERROR_TEXT);
    error->wrap = true;
    menu::GoldButton("LoginBtn", f, menu::CENTRE, {0.0f, -195.0f}, "Log in", Call(target, &LoginPanel::Login));
    menu::GoldButton("RegisterBtn", f, menu::CENTRE, {0.0f, -335.0f}, "Register", Call(target, &LoginPanel::Register));
    engine::Button* signOut = menu::GoldButton("SignOutBtn", f, menu::CENTRE, {0.0f, -470.0f}, "Sign out",
                                               Call(target, &LoginPanel::SignOut), {420.0f, 110.0f});
    // Hidden at the start; the panel receives this object below as SignOutButton, so that it can
    // switch it on.
    signOut->gameObject()->SetActive(false);
    // Measured from the card's centre. The card reaches 460 to the right and 560 up, and the
    // button is 90 across, so its edges lie at 425 and 525, 35 inside the corner.
    engine::Image* close = menu::Picture("LoginCloseBtn", panel.card, menu::CENTRE, {380.0f, 480.0f}, {90.0f, 90.0f},
                                         Color::Rgb8(150, 48, 48), "ui/close");
    close->raycastTarget = true;
    close->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe(Call(target, &LoginPanel::Close));
    // The progress text stays clear while the form behind it fades.
    engine::Text* progress = menu::Label("LoginRegisterText", panel.card, menu::CENTRE, {0.0f, -85.0f}, {800.0f, 100.0f}, "", 60.0f,
                                         menu::GOLD);
    progress->font = engine::Text::TITLE_FONT;
    progress->gameObject()->SetActive(false);

    // The back key closes the form, as its close button does.
    panel.root->AddComponent<Dialog>()->OnBack = Call(target, &LoginPanel::Close);
    // Two different groups: Panel covers the whole card, LoginPanelCanvas just the form. Swapping
    // them would fade the progress text along with the inputs.
    login->Panel = panel.group;
    login->LoginPanelCanvas = formGroup;
    login->EmailInput = email;
    login->PasswordInput = password;
    login->ErrorMessage = error;
    login->LoginRegisterText = progress;
    login->AccountText = account;
    login->SignOutButton = signOut->gameObject();
    return login;
}

// A card with a few lines and one button that closes it.
engine::CanvasGroup* MessagePanel(const std::string& name, engine::Transform* canvas, const std::string& title, const std::string& text,
                                  const std::string& button) {
    menu::Panel panel = menu::CardPanel(name, canvas, {900.0f, 860.0f}, title);
    menu::Label(name + "Text", panel.card, menu::CENTRE, {0.0f, 40.0f}, {760.0f, 360.0f}, text, 42.0f, menu::LIGHT)->wrap = true;
    // The callback holds a Ref to the group, since it is kept by the button and the Dialog after
    // this function has returned.
    engine::Ref<engine::CanvasGroup> group = panel.group;
    auto close = [group] { ToggleBoolAnimator::FadePanel(group.Get(), false, ToggleBoolAnimator::PANEL_FADE); };
    menu::GoldButton(name + "Btn", panel.card, menu::CENTRE, {0.0f, -270.0f}, button, close);
    // The back key closes the message, as its button does.
    panel.root->AddComponent<Dialog>()->OnBack = close;
    return panel.group;
}

} // namespace

void MainMenuScene::Build() {
    GameObject* cameraObj = GameObject::Create("Main Camera");
    cameraObj->tag = "MainCamera";
    cameraObj->AddComponent<engine::Camera>()->backgroundColor = menu::BACKGROUND;

    GameObject* canvasObj = GameObject::Create("MainMenuCanvas");
    // On a window squatter than the phone's shape the menu keeps its phone layout, with room at
    // the sides: its rows never run into each other.
    canvasObj->AddComponent<engine::Canvas>()->expand = true;
    canvasObj->AddComponent<engine::RectTransform>();
    engine::Transform* canvas = &canvasObj->transform();
    auto* root = kit::UiElement("MainMenuRoot", canvas, menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    // The zero size given above does not matter, because the root is stretched over the canvas
    // straight away.
    root->Stretch();
    auto* mainMenu = root->gameObject()->AddComponent<MainMenu>();
    // Callbacks below capture this Ref instead of the raw pointer, which would dangle if one ran
    // after the menu was destroyed.
    engine::Ref<MainMenu> menuRef = mainMenu;

    // The title view.
    auto* view = kit::UiElement("TitleView", &root->transform(), menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    // The name TitleView and its place directly under the root are part of the animation: the
    // scale curves find it by that path from the root's Animator. Renaming or moving it means
    // changing the clips too.
    view->Stretch();
    engine::Transform* v = &view->transform();
    engine::Text* title = menu::Label("GameTitle", v, TOP, {0.0f, -150.0f}, {1000.0f, 190.0f}, "Valkyn", 160.0f, menu::GOLD);
    title->font = engine::Text::TITLE_FONT;
    engine::Image* platform = menu::Picture("Hex", v, menu::CENTRE, {0.0f, -10.0f}, {520.0f, 200.0f}, menu::SLATE, "title/platform");
    // One picture per entry of TITLE_FIGURES, stacked on the same spot above the platform. The
    // order is kept: entry 0 becomes TitleUnit1 and is TitleUnits[0].
    for (int i = 0; i < static_cast<int>(std::size(TITLE_FIGURES)); ++i) {
        engine::Image* figure = menu::Picture("TitleUnit" + std::to_string(i + 1), v, menu::CENTRE, {0.0f, 180.0f}, FIGURE,
                                              Color::Rgb8(230, 200, 90), TITLE_FIGURES[i]);
        mainMenu->TitleUnits.emplace_back(figure->gameObject());
    }
    // Centred on the figures, at the same offset of 180, so the burst starts from the middle of
    // the figure.
    auto* sparks = kit::UiElement("Sparks", v, menu::CENTRE, {0.0f, 180.0f}, {10.0f, 10.0f});
    auto* burst = sparks->gameObject()->AddComponent<SparkBurst>();
    for (int i = 0; i < 12; ++i) {
        engine::Image* mote = menu::Picture("Spark" + std::to_string(i + 1), &sparks->transform(), menu::CENTRE, {0.0f, 0.0f},
                                            {22.0f, 22.0f}, menu::GOLD, "ui/stud");
        auto* group = mote->gameObject()->AddComponent<engine::CanvasGroup>();
        // Motes start invisible, and they let pointer hits through so that a transparent one
        // cannot block what lies beneath it.
        group->alpha = 0.0f;
        group->blocksRaycasts = false;
        burst->Motes.push_back({mote->rectTransform(), group});
    }

    // The war effort: the monsters slain by every player and by this one, shown when the
    // backend tells them.
    auto* war = kit::UiElement("WarEffortStats", v, menu::CENTRE, {0.0f, -250.0f}, {900.0f, 200.0f});
    auto* warGroup = war->gameObject()->AddComponent<engine::CanvasGroup>();
    engine::Transform* w = &war->transform();
    menu::Picture("WarEffortIcon", w, menu::CENTRE, {-150.0f, 60.0f}, {64.0f, 64.0f}, menu::GOLD, "ui/kills");
    engine::Text* warTitle = menu::Label("WarEffortTitle", w, menu::CENTRE, {40.0f, 60.0f}, {300.0f, 70.0f}, "War effort", 56.0f, menu::GOLD);
    warTitle->font = engine::Text::TITLE_FONT;
    // Two columns, each 420 wide and centred 210 either side of the middle: they span -420 to 0
    // and 0 to 420, meeting without overlap inside the 900 wide holder.
    menu::Label("GlobalKillsCaption", w, menu::CENTRE, {-210.0f, -5.0f}, {420.0f, 50.0f}, "Slain by all heroes", 34.0f, menu::CAPTION);
    menu::Label("YourKillsCaption", w, menu::CENTRE, {210.0f, -5.0f}, {420.0f, 50.0f}, "Slain by you", 34.0f, menu::CAPTION);
    engine::Text* global = menu::Label("GlobalKillsText", w, menu::CENTRE, {-210.0f, -60.0f}, {420.0f, 64.0f}, "0", 54.0f, menu::LIGHT);
    engine::Text* yours = menu::Label("YourKillsText", w, menu::CENTRE, {210.0f, -60.0f}, {420.0f, 64.0f}, "0", 54.0f, menu::LIGHT);
    // Switched off until there are figures to show, so the zeros set above are not on view at the
    // start.
    war->gameObject()->SetActive(false);

    menu::GoldButton("PlayBtn", v, BOTTOM, {0.0f, 340.0f}, "Play", Call(menuRef, &MainMenu::Play), {560.0f, 150.0f});

    // Hero selection, over the title view while it is open.
    BuildCharacterSelect(&root->transform());

    // The panels over the menu.
    mainMenu->WelcomeMessage = MessagePanel(
        "WelcomeMessage", canvas, "Welcome, hero",
        "Lead your hero across the board one cell at a time. Every monster shows where it will strike: step out of the red, "
        "strike back, and reach the exit.",
        "Onward");
    mainMenu->OfflineMessage = MessagePanel(
        "OfflineMessage", canvas, "Leaderboards",
        "The leaderboards need a connection and a signed-in game-services player, and neither is here right now.", "Close");
    LoginPanel* login = BuildLoginPanel(canvas);
    // A login can change whose kills are counted as the player's own, so the figures are fetched
    // again.
    login->LoggedIn.Subscribe([menuRef] {
        if (MainMenu* m = menuRef.Get()) m->RefreshWarEffort();
    });

    // The menu's round buttons along the bottom.
    engine::Ref<LoginPanel> loginRef = login;
    // The table needs both menuRef and loginRef, which is why the row is built after the login
    // panel although it belongs to the title view.
    const struct {
        const char* name;
        const char* icon;
        const char* caption;
        std::function<void()> action;
    } buttons[] = {{"LeaderboardBtn", "ui/leaderboard", "Leaders", Call(menuRef, &MainMenu::ShowLeaderboards)},
                   {"AccountBtn", "ui/account", "Account", Call(loginRef, &LoginPanel::Open)},
                   {"ContactBtn", "ui/mail", "Contact", Call(menuRef, &MainMenu::Contact)},
                   {"PolicyBtn", "ui/policy", "Privacy", Call(menuRef, &MainMenu::Policy)},
                   {"QuitBtn", "ui/quit", "Quit", Call(menuRef, &MainMenu::QuitApplication)}};
    // Spaced 190 apart around the middle: i = 0 gives -380, i = 2 gives 0 and i = 4 gives 380. The
    // count 5 and the middle index 2 are written by hand, so adding or removing a button means
    // changing both.
    for (int i = 0; i < 5; ++i)
        menu::IconButton(buttons[i].name, v, BOTTOM, {190.0f * static_cast<float>(i - 2), 150.0f}, buttons[i].icon, buttons[i].caption,
                         buttons[i].action);

    // The back key: hero selection back to the title, else the question whether to quit.
    menu::Panel quit = menu::CardPanel("QuitPanel", canvas, {860.0f, 640.0f}, "Leave the game?");
    auto* controller = root->gameObject()->AddComponent<ToggleBoolAnimator>();
    controller->QuitPanel = quit.group;
    controller->DropdownImpact = kit::Sound(sounds::DROPDOWN_IMPACT);
    engine::Ref<ToggleBoolAnimator> controllerRef = controller;
    menu::GoldButton("QuitConfirmBtn", quit.card, menu::CENTRE, {0.0f, -40.0f}, "Quit", Call(menuRef, &MainMenu::QuitApplication));
    // The method toggles, so it is called only while the quit menu is active; otherwise pressing
    // Stay could bring the question up again.
    menu::GoldButton("QuitCancelBtn", quit.card, menu::CENTRE, {0.0f, -190.0f}, "Stay", [controllerRef] {
        if (ToggleBoolAnimator* c = controllerRef.Get(); c && c->QuitMenuActive()) c->ToggleQuitMenuBool();
    });

    auto* transition = root->gameObject()->AddComponent<TransitionMenu>();
    // The Animator sits on the root because the clips name TitleView relative to it.
    auto* animator = root->gameObject()->AddComponent<engine::Animator>();
    animator->SetController(TransitionAnimations());
    transition->Animator = animator;
    transition->Hex = platform;
    transition->Menu = mainMenu;
    transition->Out = kit::Sound(sounds::TRANSITION_OUT);
    transition->In = kit::Sound(sounds::TRANSITION_IN);
    // This field takes the SparkBurst built above with its twelve motes.
    transition->ParticleSystem = burst;

    mainMenu->WarEffortStats = warGroup;
    mainMenu->GlobalKillsText = global;
    mainMenu->YourKillsText = yours;
    mainMenu->WarEffortSound = kit::Sound(sounds::WAR_EFFORT);

    // OfflineMessage must already be set here, as the achievements window is given that same
    // panel.
    mainMenu->AchievementsWindow = AchievementViews::BuildWindows(canvas, mainMenu->OfflineMessage.Get());
    AchievementViews::BuildTracker(canvas);
    // Comes last, when the canvas it is given already holds the menu and its panels.
    Curtain::Build({canvasObj});
}

// Nothing is built at registration; the scene manager keeps the callback and runs Build when it
// loads the scene by this name.
void MainMenuScene::Register() { engine::SceneManager::Register(NAME, [] { Build(); }); }

} // namespace game
