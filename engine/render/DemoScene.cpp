/*
 * Fills a scene with sample content: a camera, sprites with colour, ordering and animation, and an
 * interface of text, panels, buttons and a toggle. Register stores a callback with the
 * SceneManager, and that callback runs Build. Build makes the shared sprites from the SVG strings,
 * places world objects first and interface objects after them, and links a button to
 * DemoController, which keeps the click count and rewrites the counter text. The helper functions
 * create objects or components and return them, so Build can adjust them afterwards. The options
 * add extra sprites and elements in bulk.
 */
#include "engine/render/DemoScene.h"

#include <string>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/Tweens.h"
#include "engine/render/Application.h"
#include "engine/render/FixedWidthCamera.h"
#include "engine/render/FlipBook.h"
#include "engine/render/SpriteSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine {

namespace {

const char* SQUARE_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
<rect width="100" height="100" fill="#ffffff"/></svg>)";

// A regular hexagon of side 50 is 100 wide and 50 times the square root of 3, or 86.6, high, so
// the viewBox carries that height and the pixel size is rounded up to 87.
const char* HEX_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="87" viewBox="0 0 100 86.6">
<polygon points="25,0 75,0 100,43.3 75,86.6 25,86.6 0,43.3" fill="#3c6e47" stroke="#24452c" stroke-width="4"/></svg>)";

const char* STAR_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
<polygon points="50,4 61,38 97,38 68,59 79,94 50,73 21,94 32,59 3,38 39,38" fill="#ffd916" stroke="#a6800a" stroke-width="3"/></svg>)";

const char* ARROW_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60">
<polygon points="0,20 80,20 80,0 120,30 80,60 80,40 0,40" fill="#e8e8e8"/></svg>)";

// Four frames of a pulsing ember, side by side.
const char* EMBER_SHEET_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100">
<circle cx="50" cy="50" r="18" fill="#ff8a00"/><circle cx="150" cy="50" r="28" fill="#ff6a00"/>
<circle cx="250" cy="50" r="38" fill="#ff4a00"/><circle cx="350" cy="50" r="46" fill="#d83000"/></svg>)";

class Spinner : public Component {
public:
    float degreesPerSecond = 90.0f;

protected:
    // Scaling by deltaTime makes the turn depend on elapsed time, not frame count: at 90 degrees
    // per second a frame of 1/60 s turns it by 1.5 degrees.
    void Update() override { transform().SetLocalRotation(transform().localRotation() + degreesPerSecond * Time::deltaTime); }
};

// Quits on the back key (until the game's menus handle it) and counts the button's clicks.
class DemoController : public Component {
public:
    Ref<Text> counter;
    int clicks = 0;

    void Clicked() {
        ++clicks;
        // The Ref is checked before use, so a click after the text is gone still counts but writes
        // nothing.
        if (Text* t = counter.Get()) t->text = "Pressed <color=#FFD916>" + std::to_string(clicks) + "</color> times";
    }

protected:
    void Update() override {
        if (Input::GetKeyDown(Key::Escape)) Application::Quit();
    }
};

GameObject* SpriteObject(const std::string& name, std::shared_ptr<Sprite> sprite, Vec2 at, Vec2 scale, Color color,
                         int order) {
    GameObject* go = GameObject::Create(name);
    go->transform().SetPosition(at);
    go->transform().SetLocalScale(scale);
    auto* r = go->AddComponent<SpriteRenderer>();
    r->sprite = std::move(sprite);
    r->color = color;
    r->sortingOrder = order;
    return go;
}

GameObject* UiObject(const std::string& name, Transform* parent, Vec2 anchor, Vec2 position, Vec2 size) {
    GameObject* go = GameObject::Create(name, parent);
    go->AddComponent<RectTransform>()->Place(anchor, position, size);
    return go;
}

Text* Label(GameObject* go, const std::string& text, float size, TextAnchor align, Color color,
            const char* font = Text::UI_FONT) {
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    t->color = color;
    t->font = font;
    return t;
}

Image* Panel(GameObject* go, Color color, std::shared_ptr<Sprite> sprite = nullptr) {
    auto* i = go->AddComponent<Image>();
    i->color = color;
    i->sprite = std::move(sprite);
    return i;
}

// The label is a stretched child of the button with raycastTarget off, so the button's own panel
// is what the pointer meets. The label object is named after the button with Label added, as in
// PressButtonLabel.
GameObject* MakeButton(const std::string& name, Transform* parent, Vec2 position, const std::string& label,
                       bool interactable) {
    GameObject* go = UiObject(name, parent, {0.5f, 0.0f}, position, {460, 120});
    Panel(go, Color::Rgb8(58, 123, 213));
    auto* b = go->AddComponent<Button>();
    b->interactable = interactable;
    GameObject* text = GameObject::Create(name + "Label", &go->transform());
    text->AddComponent<RectTransform>()->Stretch();
    Label(text, label, 48, TextAnchor::MiddleCenter, Color::White())->raycastTarget = false;
    return go;
}

} // namespace

void DemoScene::Register(SpriteSource& art, DemoOptions options, const std::string& name) {
    // The callback keeps a pointer to the sprite source and its own copy of the options. The
    // source must therefore outlive the registration, while the caller's options may go away at
    // once.
    SpriteSource* source = &art;
    SceneManager::Register(name, [source, options] { Build(*source, options); });
}

void DemoScene::Build(SpriteSource& art, const DemoOptions& options) {
    auto square = art.FromSvg("demo-square", SQUARE_SVG);
    auto hex = art.FromSvg("demo-hex", HEX_SVG);
    auto star = art.FromSvg("demo-star", STAR_SVG);
    auto arrow = art.FromSvg("demo-arrow", ARROW_SVG);
    // One row of four 100 pixel cells gives the four frames, in order from the smallest circle to
    // the largest.
    auto ember = art.SheetFromSvg("demo-ember", EMBER_SHEET_SVG, 4, 1);

    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    auto* cam = camObj->AddComponent<Camera>();
    cam->backgroundColor = BACKGROUND;
    camObj->AddComponent<FixedWidthCamera>()->worldWidth = WORLD_WIDTH;

    // A patch of board cells: flat-topped hexes one unit apart.
    const float dx = 0.866f;
    // Columns lie 0.866 apart and odd ones are raised by half a cell, so neighbours in adjoining
    // columns are the square root of 0.75 + 0.25, or 1, apart. c & 1 is nonzero for -1 as well, so
    // column -1, row 0 lands at (-0.866, -2.7).
    for (int c = -2; c <= 2; ++c)
        for (int r = 0; r < 3; ++r) {
            float y = -3.2f + r * 1.0f + ((c & 1) ? 0.5f : 0.0f);
            SpriteObject("Cell", hex, {c * dx, y}, {1, 1}, Color::White(), 0);
        }

    // Made front first, so only the sorting order can put it on top.
    SpriteObject("SortFront", square, {-1.7f, 1.4f}, {1.6f, 1.6f}, SORT_FRONT_COLOR, 2);
    SpriteObject("SortBack", square, {-2.5f, 2.0f}, {1.6f, 1.6f}, SORT_BACK_COLOR, 1);
    SpriteObject("Ghost", square, GHOST_WORLD, {1.2f, 1.2f}, Color{1, 1, 1, GHOST_ALPHA}, 1);

    GameObject* fader = SpriteObject("Fader", star, {2.4f, 2.0f}, {1.4f, 1.4f}, Color::White(), 3);
    Tweens::DOFade(*fader->GetComponent<SpriteRenderer>(), 0.15f, 1.5f).SetLoops(-1);
    GameObject* spinner = SpriteObject("Spinner", star, {0.4f, 1.2f}, {1.0f, 1.0f}, Color::Rgb8(160, 220, 255), 3);
    spinner->AddComponent<Spinner>();
    auto* flipped = SpriteObject("Arrow", arrow, {2.6f, 0.4f}, {1, 1}, Color::White(), 3)->GetComponent<SpriteRenderer>();
    // The arrow drawing points right, so the flip shows it pointing left.
    flipped->flipX = true;
    GameObject* emberObj = SpriteObject("Ember", ember.front(), {-2.6f, -1.0f}, {1, 1}, Color::White(), 4);
    auto* book = emberObj->AddComponent<FlipBook>();
    book->frames = ember;
    // At 6 frames per second the four frames last about 0.67 seconds.
    book->framesPerSecond = 6.0f;

    // A fixed seed repeats the same number sequence on each build of the scene. The loop draws
    // everything from that one sequence, so adding or removing a draw shifts the values that
    // follow.
    Random random(7);
    for (int i = 0; i < options.extraSprites; ++i) {
        Vec2 at{random.Range(-4.3f, 4.3f), random.Range(-7.5f, 7.5f)};
        Color col = Color::Rgb8(static_cast<uint8_t>(random.Range(80, 255)), static_cast<uint8_t>(random.Range(80, 255)),
                                static_cast<uint8_t>(random.Range(80, 255)), 220);
        SpriteObject("Extra", i % 3 == 0 ? star : hex, at, {0.5f, 0.5f}, col, random.Range(0, 5));
    }

    // The interface.
    GameObject* canvasObj = GameObject::Create("Canvas");
    canvasObj->AddComponent<RectTransform>();
    canvasObj->AddComponent<Canvas>();
    Transform* root = &canvasObj->transform();
    auto* controller = canvasObj->AddComponent<DemoController>();

    Label(UiObject("Title", root, {0.5f, 1.0f}, {0, -40}, {1000, 170}), "Valkyn", 130, TextAnchor::MiddleCenter,
          Color::Rgb8(242, 230, 200), Text::TITLE_FONT);
    Label(UiObject("Tagline", root, {0.5f, 1.0f}, {0, -220}, {1000, 80}),
          "<color=#FFD916>Gold</color> text and <color=#4FC3F7>frost</color> text", 48, TextAnchor::MiddleCenter,
          Color::Rgb8(220, 220, 220));
    Label(UiObject("Wrapped", root, {0.5f, 1.0f}, {0, -310}, {900, 130}),
          "A longer line of interface text wraps at spaces to fit the width of its box.", 38, TextAnchor::UpperCenter,
          Color::Rgb8(180, 188, 200));

    // Half-transparent panel with a group inside it that halves again.
    GameObject* panel = UiObject("FadedPanel", root, {0.0f, 0.0f}, {60, 420}, {320, 220});
    // With the pivot at a corner, the position places that corner instead of the middle: the panel
    // covers 60 to 380 across and 420 to 640 up.
    panel->GetComponent<RectTransform>()->pivot = {0, 0};
    Panel(panel, Color::White());
    panel->AddComponent<CanvasGroup>()->alpha = PANEL_ALPHA;
    GameObject* nested = UiObject("NestedPanel", &panel->transform(), {0.0f, 1.0f}, {20, -20}, {120, 90});
    Panel(nested, NESTED_COLOR);
    nested->AddComponent<CanvasGroup>()->alpha = NESTED_ALPHA;

    // A gauge filled part way.
    GameObject* gauge = UiObject("Gauge", root, {1.0f, 0.0f}, {-60, 420}, {420, 70});
    gauge->GetComponent<RectTransform>()->pivot = {1, 0};
    Panel(gauge, GAUGE_BACK_COLOR)->raycastTarget = false;
    GameObject* fill = GameObject::Create("GaugeFill", &gauge->transform());
    // The fill covers the whole gauge rectangle; fillAmount, not its size, decides how much is
    // shown.
    fill->AddComponent<RectTransform>()->Stretch();
    Image* fillImage = Panel(fill, GAUGE_FILL_COLOR);
    fillImage->type = ImageType::Filled;
    fillImage->fillAmount = GAUGE_FILL;
    fillImage->raycastTarget = false;

    GameObject* press = MakeButton("PressButton", root, {0, 230}, "Press me", true);
    MakeButton("DisabledButton", root, {0, 70}, "Disabled", false);
    GameObject* counter = UiObject("Counter", root, {0.5f, 0.0f}, {0, 370}, {600, 60});
    // The starting text repeats the format that Clicked writes, with 0 for the count, so a change
    // of wording has to be made in both places.
    controller->counter = Label(counter, "Pressed <color=#FFD916>0</color> times", 40, TextAnchor::MiddleCenter, Color::White());
    // The callback holds a Ref, not the raw pointer, and checks it on each click, so a click after
    // the controller is destroyed does nothing.
    Ref<DemoController> ctl(controller);
    press->GetComponent<Button>()->onClick.Subscribe([ctl] {
        if (DemoController* c = ctl.Get()) c->Clicked();
    });

    GameObject* toggleObj = UiObject("SoundToggle", root, {1.0f, 0.0f}, {-60, 560}, {80, 80});
    toggleObj->GetComponent<RectTransform>()->pivot = {1, 0};
    Panel(toggleObj, Color::Rgb8(90, 90, 100));
    auto* toggle = toggleObj->AddComponent<Toggle>();
    GameObject* check = GameObject::Create("Check", &toggleObj->transform());
    check->AddComponent<RectTransform>()->Stretch({16, 16}, {16, 16});
    Image* checkImage = Panel(check, Color::Rgb8(120, 220, 120));
    checkImage->raycastTarget = false;
    toggle->SetGraphic(checkImage);
    Label(UiObject("SoundLabel", root, {1.0f, 0.0f}, {-160, 560}, {220, 80}), "Sound", 40, TextAnchor::MiddleRight,
          Color::White())->raycastTarget = false;

    GameObject* hint = UiObject("Hint", root, {0.5f, 0.0f}, {0, 10}, {900, 50});
    Label(hint, "Esc quits", 32, TextAnchor::MiddleCenter, Color::Rgb8(150, 150, 160))->raycastTarget = false;
    Tweens::DOFade(*hint->AddComponent<CanvasGroup>(), 0.3f, 1.2f).SetLoops(-1);

    // Ten elements fill a row; i = 23 falls in column 3 of row 2, at x = 340 and y = 880. The
    // integer division has to come before the cast to float, or rows would slope. Steps of 100 by
    // 90 around elements of 90 by 80 leave gaps of 10.
    for (int i = 0; i < options.extraElements; ++i) {
        float x = 40.0f + static_cast<float>(i % 10) * 100.0f;
        float y = 700.0f + static_cast<float>(i / 10) * 90.0f;
        GameObject* e = UiObject("ExtraElement", root, {0, 0}, {x, y}, {90, 80});
        e->GetComponent<RectTransform>()->pivot = {0, 0};
        // Even indices make star images and odd ones text, so both kinds of element grow together.
        if (i % 2 == 0) {
            Panel(e, Color::Rgb8(70, 80, 110, 200), star);
        } else {
            Label(e, std::to_string(i), 30, TextAnchor::MiddleCenter, Color::White());
        }
    }
}

} // namespace engine
