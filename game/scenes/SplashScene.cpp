/*
 * Builds the splash scene and the services that outlast it. Build creates the camera and services,
 * then the logo, loading texts and offline button, and finally gives the pieces to the
 * SplashScreen controller. One animator keeps the time: its clips move the logo by object path and
 * raise named events, whose handlers here start the fades, the glint and the sounds. Clip paths,
 * event names and object names therefore have to agree.
 */
#include "game/scenes/SplashScene.h"

#include <memory>

#include "engine/Animator.h"
#include "engine/AnimatorController.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/SceneManager.h"
#include "engine/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/content/audio/AudioPrefabs.h"
#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundNames.h"
#include "game/misc/Sounds.h"
#include "game/online/BackendHelper.h"
#include "game/scenes/MenuKit.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/AudioManager.h"
#include "game/ui/SplashScreen.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

constexpr float EMBLEM_SIZE = 560.0f;
// Times are in seconds from the start of the intro. Each step begins after the one before has
// finished: the emblem fades in from 0.5 to 1.5, the title from 1.6 to 2.4, and the glint runs
// from 2.5 to 3.2.
constexpr float SHOW_EMBLEM = 0.5f;
constexpr float EMBLEM_FADE = 1.0f;
constexpr float SHOW_TITLE = 1.6f;
constexpr float TITLE_FADE = 0.8f;
constexpr float GLINT = 2.5f;
constexpr float GLINT_SWEEP = 0.7f;
constexpr float FADE_OUT = 0.6f;

// The logo: the emblem rises out of the dark turning into place, the name follows, a glint runs
// over the emblem; at the end everything fades and the next scene is loaded.
std::shared_ptr<const engine::AnimatorController> SplashAnimations() {
    static const auto controller = [] {
        using engine::AnimatedProperty;
        using engine::CurveKey;
        auto c = std::make_shared<engine::AnimatorController>();
        // The first two keys are equal, which holds the emblem at 0.6 of its size until it begins
        // to show. It then grows to full size by 1.5 s, just as its fade ends. The rotation keys
        // below follow the same times.
        const std::vector<CurveKey> grow{{0.0f, 0.6f}, {SHOW_EMBLEM, 0.6f}, {SHOW_EMBLEM + EMBLEM_FADE, 1.0f}};
        // The paths start below the object that carries the animator, so Logo must stay its child
        // and Emblem a child of Logo, under these very names. Holding at the end keeps the emblem
        // upright and at full size until the fade-out is triggered.
        c->AddClip({.name = "Intro",
                    .duration = SplashScreen::LOGO_SECONDS,
                    .events = {{SHOW_EMBLEM, "ShowEmblem"}, {SHOW_TITLE, "ShowTitle"}, {GLINT, "Glint"}},
                    .holdAtEnd = true,
                    .curves = {{.path = "Logo/Emblem", .property = AnimatedProperty::ScaleX, .keys = grow},
                               {.path = "Logo/Emblem", .property = AnimatedProperty::ScaleY, .keys = grow},
                               {.path = "Logo/Emblem",
                                .property = AnimatedProperty::Rotation,
                                .keys = {{0.0f, -14.0f}, {SHOW_EMBLEM, -14.0f}, {SHOW_EMBLEM + EMBLEM_FADE, 0.0f}}}}})
            .AddClip({.name = "FadeOut",
                      .duration = FADE_OUT,
                      .events = {{0.0f, "FadeOut"}, {FADE_OUT, "LoadScene"}},
                      .holdAtEnd = true,
                      .curves = {{.path = "Logo", .property = AnimatedProperty::ScaleX, .keys = {{0.0f, 1.0f}, {FADE_OUT, 1.08f}}},
                                 {.path = "Logo", .property = AnimatedProperty::ScaleY, .keys = {{0.0f, 1.0f}, {FADE_OUT, 1.08f}}}}})
            .AddTrigger("FadeOut", "FadeOut")
            .SetDefaultClip("Intro");
        // Checked once here, after the clips, the trigger and the default clip are all in place.
        c->Validate();
        return c;
    }();
    return controller;
}

// Makes the object transparent and lets taps pass through it. FadeIn later raises only the alpha,
// so the logo's pieces do not block taps even when visible.
engine::CanvasGroup* Hidden(GameObject& obj) {
    auto* group = obj.AddComponent<engine::CanvasGroup>();
    group->alpha = 0.0f;
    group->blocksRaycasts = false;
    return group;
}

// Does nothing if the group is gone by the time the event fires.
void FadeIn(const engine::Ref<engine::CanvasGroup>& group, float seconds) {
    if (engine::CanvasGroup* g = group.Get()) engine::Tweens::DOFade(*g, 1.0f, seconds);
}

} // namespace

// Can be called again from another scene: a service is made only while its instance is empty.
void ProcessServices::Create() {
    // The manager keeps its own object across loads (a second one would remove itself).
    if (!AudioManager::Instance) engine::Instantiate(AudioPrefabs::AudioManager(SoundBank::Instance()));
    // The object is marked to survive scene loads before the component is added, so the client
    // never sits on an object that the next load would remove.
    if (!BackendHelper::Instance.Get()) {
        GameObject* backend = GameObject::Create("BackendHelper");
        engine::DontDestroyOnLoad(backend);
        backend->AddComponent<BackendHelper>();
    }
}

void SplashScene::Build() {
    GameObject* cameraObj = GameObject::Create("Main Camera");
    cameraObj->tag = "MainCamera";
    cameraObj->AddComponent<engine::Camera>()->backgroundColor = menu::BACKGROUND;

    // Comes before the splash controller is added, so both services have been created by the time
    // it exists.
    ProcessServices::Create();

    GameObject* canvasObj = GameObject::Create("SplashCanvas");
    canvasObj->AddComponent<engine::Canvas>();
    canvasObj->AddComponent<engine::RectTransform>();
    GameObject* root = GameObject::Create("Splash", &canvasObj->transform());
    root->AddComponent<engine::RectTransform>()->Stretch();
    // The group over everything below the canvas. The fade-out lowers this one alpha and takes the
    // logo, texts and button with it.
    auto* rootGroup = root->AddComponent<engine::CanvasGroup>();
    engine::Transform* r = &root->transform();

    GameObject* logo = GameObject::Create("Logo", r);
    // The box is 300 units taller than the emblem to hold the title below it. The emblem sits 110
    // above the box's centre and the title 260 under it, and scaling Logo moves both together.
    logo->AddComponent<engine::RectTransform>()->Place(menu::CENTRE, {0.0f, 160.0f}, {EMBLEM_SIZE, EMBLEM_SIZE + 300.0f});
    engine::Image* emblem = menu::Picture("Emblem", &logo->transform(), menu::CENTRE, {0.0f, 110.0f}, {EMBLEM_SIZE, EMBLEM_SIZE},
                                          menu::RIM, "title/emblem");
    // The emblem's group also governs the glint, its child. The glint can be seen only because the
    // emblem has reached full alpha by 1.5 s, a second before the streak runs.
    auto* emblemGroup = Hidden(*emblem->gameObject());
    // A streak of light that runs once across the emblem.
    engine::Image* glint = menu::Picture("Glint", &emblem->transform(), menu::CENTRE, {-EMBLEM_SIZE * 0.6f, 0.0f},
                                         {160.0f, EMBLEM_SIZE}, Color::Rgb8(255, 246, 216, 120), "title/glint");
    auto* glintGroup = Hidden(*glint->gameObject());
    engine::Text* name = menu::Label("Title", &logo->transform(), menu::CENTRE, {0.0f, -260.0f}, {1000.0f, 200.0f}, "Valkyn",
                                     170.0f, menu::GOLD);
    name->font = engine::Text::TITLE_FONT;
    auto* titleGroup = Hidden(*name->gameObject());

    // The loading text and its dots, side by side at the bottom, hidden until the first text.
    auto* loading = kit::UiElement("LoadingText", r, {0.5f, 0.0f}, {0.0f, 230.0f}, {1000.0f, 70.0f});
    engine::Text* debug = menu::Label("DebugText", &loading->transform(), menu::CENTRE, {-200.0f, 0.0f}, {760.0f, 70.0f}, "",
                                      42.0f, menu::CAPTION, engine::TextAnchor::MiddleRight);
    engine::Text* dots = menu::Label("ElipseText", &loading->transform(), menu::CENTRE, {240.0f, 0.0f}, {120.0f, 70.0f}, "", 42.0f,
                                     menu::CAPTION, engine::TextAnchor::MiddleLeft);
    // Switched off as a whole, so showing this one object brings back both the text and the dots.
    loading->gameObject()->SetActive(false);

    auto* splash = root->AddComponent<SplashScreen>();
    // The button's handler resolves this reference at each click, and a click without a controller
    // is ignored.
    engine::Ref<SplashScreen> splashRef = splash;
    engine::Button* offline = menu::GoldButton("OfflineBtn", r, {0.5f, 0.0f}, {0.0f, 400.0f}, "Start offline", [splashRef] {
        if (SplashScreen* s = splashRef.Get()) s->StartOffline();
    });
    // Inactive at first, so the button neither shows nor takes taps until it is switched on.
    offline->gameObject()->SetActive(false);

    auto* animator = root->AddComponent<engine::Animator>();
    animator->SetController(SplashAnimations());
    // The handlers capture references and not pointers, because they run later, when the objects
    // may already have been destroyed.
    engine::Ref<engine::CanvasGroup> emblemRef = emblemGroup, titleRef = titleGroup, glintRef = glintGroup, rootRef = rootGroup;
    engine::Ref<engine::RectTransform> glintRect = glint->rectTransform();
    // Both sounds are looked up once, and the handlers keep the clips, so no search happens at the
    // moment of playing.
    const engine::AudioClipPtr sting = kit::Sound(sounds::LOGO_STING);
    const engine::AudioClipPtr shine = kit::Sound(sounds::LOGO_GLINT);
    animator->RegisterEvent("ShowEmblem", [emblemRef, sting] {
        FadeIn(emblemRef, EMBLEM_FADE);
        Sounds::Play(sting);
    }, splash);
    animator->RegisterEvent("ShowTitle", [titleRef] { FadeIn(titleRef, TITLE_FADE); }, splash);
    // Shows the streak at once and slides it from x = -336 to 336, which is 0.6 of the emblem's
    // 560 units to either side of its centre. It is hidden again when the slide completes, or it
    // would stay visible at the right edge.
    animator->RegisterEvent("Glint", [glintRef, glintRect, shine] {
        engine::CanvasGroup* g = glintRef.Get();
        engine::RectTransform* rect = glintRect.Get();
        if (!g || !rect) return;
        g->alpha = 1.0f;
        engine::Tweens::DOAnchorPos(*rect, {EMBLEM_SIZE * 0.6f, 0.0f}, GLINT_SWEEP).OnComplete([glintRef] {
            if (engine::CanvasGroup* done = glintRef.Get()) done->alpha = 0.0f;
        });
        Sounds::Play(shine);
    }, splash);
    // The fade takes 0.6 * 0.85 = 0.51 s, so the screen is fully dark before the clip raises
    // LoadScene at 0.6 s. A fade as long as the clip could be cut off by the load.
    animator->RegisterEvent("FadeOut", [rootRef] {
        if (engine::CanvasGroup* g = rootRef.Get()) engine::Tweens::DOFade(*g, 0.0f, FADE_OUT * 0.85f);
    }, splash);

    // Filled last, since the controller needs the finished animator, button and texts.
    splash->Animator = animator;
    splash->OfflineBtn = offline->gameObject();
    splash->DebugText = debug;
    splash->LoadingTextObject = loading->gameObject();
    splash->ElipseText = dots;
}

// Only hands over the function under the scene's name; nothing is built until the scene is opened.
void SplashScene::Register() { engine::SceneManager::Register(NAME, [] { Build(); }); }

} // namespace game
