#pragma once
// The pieces the game scene and its overlay are built from: plain placeholder shapes, the
// window's art when the scene has it, renderers, pooled effects and interface elements.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Prefab.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/audio/AudioClip.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/content/ArtCatalog.h"

namespace engine {
class Image;
class SpriteSource;
}

namespace game::kit {

// The window's art, when the scene was registered with it; headless builds keep the plain shapes.
struct SceneArt {
    engine::SpriteSource* source = nullptr;
    std::optional<ArtCatalog> catalog;
};

SceneArt& Art();
bool HasArt();

// Until the art arrives every picture is a plain shape of its colour.
std::shared_ptr<engine::Sprite> Shape(const std::string& name, engine::Vec2 size);
const std::shared_ptr<engine::Sprite>& HexagonSprite();
const std::shared_ptr<engine::Sprite>& LavaSprite();
const std::shared_ptr<engine::Sprite>& DotSprite();
const std::shared_ptr<engine::Sprite>& FigureSprite();

// The game's own sound of that name (nullptr plays nothing).
engine::AudioClipPtr Sound(std::string_view name);
engine::SpriteRenderer* AddRenderer(engine::GameObject& obj, const std::shared_ptr<engine::Sprite>& sprite, engine::Color color,
                                    int order);
// The catalogue's picture by name, or nullptr without art (or when the manifest lacks it).
std::shared_ptr<engine::Sprite> ArtPicture(const std::string& name);
// A renderer drawing the named picture untinted, or the placeholder shape in its colour.
engine::SpriteRenderer* AddLook(engine::GameObject& obj, const std::string& name, const std::shared_ptr<engine::Sprite>& fallback,
                                engine::Color color, int order);
// A looping or one-shot flip-book of the named sheet; false without art.
bool AddSheet(engine::GameObject& obj, const std::string& name, int order, bool loop);
// A pooled effect's look: the flip-book or picture of its tag in the window, a dot headless;
// with a lifetime it puts itself away.
engine::GameObject* Effect(engine::GameObject& root, engine::Color color, float lifetime, const std::string& tag = {});

engine::RectTransform* UiElement(const std::string& name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 position,
                                 engine::Vec2 size);
// An interface picture template of the given square size.
engine::Prefab Picture(const char* name, engine::Color color, const char* art, float size);
void GiveImagePicture(engine::Image* image, const char* art);
engine::Image* HudImage(const std::string& name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 position,
                        engine::Vec2 size, engine::Color color, const char* art);
engine::Text* HudText(const std::string& name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 position,
                      engine::Vec2 size, float fontSize, engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);

// Lines up the hearts or flasks the menu puts into its container, left to right, from the
// container's left edge or ending at its right edge.
class RowLayout : public engine::Component {
public:
    float Spacing = 70.0f;
    bool AlignRight = false;

protected:
    void Update() override {
        float x = Spacing * 0.5f;
        if (AlignRight) {
            const auto* own = gameObject()->GetComponent<engine::RectTransform>();
            x += (own ? own->size().x : 0.0f) - Spacing * static_cast<float>(transform().childCount());
        }
        for (engine::Transform* child : transform().children()) {
            if (auto* rect = child->gameObject()->GetComponent<engine::RectTransform>()) {
                rect->Place({0.0f, 0.5f}, {x - rect->size().x * 0.5f, 0.0f}, rect->size());
                x += Spacing;
            }
        }
    }
};

// The overlay in canvas units. The canvas keeps the width of a portrait phone (1080), and the
// camera keeps at least the height of a 9:16 screen, so the board always leaves a band of at
// least 190 units above it and below it: the top band holds two rows, the bottom band the
// ability buttons.
namespace hud {
constexpr float MARGIN = 24.0f;
constexpr float ROW1_TOP = -16.0f;
constexpr float ROW1_HEIGHT = 84.0f;
constexpr float ROW2_TOP = -112.0f;
constexpr float ROW2_HEIGHT = 72.0f;
// Eight hearts and four flasks at most.
constexpr float ICON = 56.0f;
constexpr float ICON_STEP = 58.0f;
constexpr int MAX_HEARTS = 8;
constexpr int MAX_FLASKS = 4;
constexpr float GAUGE = 84.0f;
constexpr float SKULL_STEP = 64.0f;
constexpr float PLATE_WIDTH = 297.0f;
constexpr float KILLS_WIDTH = 200.0f;
constexpr float BOTTOM = 16.0f;
constexpr float ABILITIES_HEIGHT = 160.0f;
// Shorter than the second the menu waits before it takes the skulls away.
constexpr float SKULL_FADE = 0.8f;
const engine::Color LIGHT_TEXT = engine::Color::Rgb8(244, 241, 234);
const engine::Color GOLD_TEXT = engine::Color::Rgb8(242, 193, 78);
} // namespace hud
} // namespace game::kit
