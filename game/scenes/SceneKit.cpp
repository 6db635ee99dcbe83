/*
 * Supplies the building blocks of the scenes: sprites, renderers, effects and interface elements,
 * each with a plain look to fall back on. The shared record from Art decides which look is used:
 * picture lookups go through ArtPicture and sheets through AddSheet, and both report failure by
 * their result instead of throwing. Their callers then keep the placeholder shape or colour, so a
 * scene can be built with full, partial or no art.
 */
#include "game/scenes/SceneKit.h"

#include <exception>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/render/FlipBook.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/content/audio/SoundBank.h"
#include "game/misc/EffectLifetime.h"

namespace game::kit {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

// Until the art arrives every picture is a plain shape of its colour.
std::shared_ptr<engine::Sprite> Shape(const std::string& name, Vec2 size) {
    // Only the name and size are set. The colour comes from the renderer that draws the shape, so
    // one shape can serve in many colours.
    auto s = std::make_shared<engine::Sprite>();
    s->name = name;
    s->size = size;
    return s;
}

// A regular hexagon of height 1 measured between flat sides is 2 / sqrt(3) = 1.1547 wide between
// corners. The sprite is made at the first call and shared, so changing it would alter each
// hexagon that uses it.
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

// The game's own sound of that name (nullptr plays nothing).
engine::AudioClipPtr Sound(std::string_view name) { return SoundBank::Instance().Find(name); }

engine::SpriteRenderer* AddRenderer(GameObject& obj, const std::shared_ptr<engine::Sprite>& sprite, Color color,
                                    int order) {
    auto* r = obj.AddComponent<engine::SpriteRenderer>();
    r->sprite = sprite;
    r->color = color;
    r->sortingOrder = order;
    return r;
}

// One record for the whole process, returned by reference so that it can be filled in. It is read
// anew at each lookup, so art set later reaches only the pieces built after that.
SceneArt& Art() {
    static SceneArt art;
    return art;
}

// Both halves are needed: the catalogue knows the names, and the source is what it loads them
// from.
bool HasArt() { return Art().source && Art().catalog; }

// The catalogue's picture by name, or nullptr without art (or when the manifest lacks it).
std::shared_ptr<engine::Sprite> ArtPicture(const std::string& name) {
    SceneArt& art = Art();
    // A name the catalogue lacks is an ordinary case and stays out of the log. Only a listed
    // picture that fails to load is reported below.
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
    // White leaves the picture's own colours as they are; the given colour is meant for the
    // placeholder alone.
    if (auto picture = ArtPicture(name)) return AddRenderer(obj, picture, Color::White(), order);
    return AddRenderer(obj, fallback, color, order);
}

// A looping or one-shot flip-book of the named sheet; false without art.
bool AddSheet(GameObject& obj, const std::string& name, int order, bool loop) {
    SceneArt& art = Art();
    const ArtEntry* entry = HasArt() ? art.catalog->Find(name) : nullptr;
    // Single pictures are refused here as well as unknown names, so the caller can draw them
    // another way.
    if (!entry || !entry->IsSheet()) return false;
    try {
        engine::FlipBook* book = art.catalog->AddFlipBook(obj, *art.source, name, order);
        // A looping book has no end at which to put itself away, so both settings change together.
        // Without loop the book keeps what AddFlipBook gave it.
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

// Dresses the object it is given and returns that same object. With a lifetime of zero or less no
// EffectLifetime is added, and the effect stays until something else puts it away.
GameObject* Effect(GameObject& root, Color color, float lifetime, const std::string& tag) {
    // In the window an effect plays its flip-book; the lifetime still puts it away on time.
    const ArtEntry* entry = HasArt() && !tag.empty() ? Art().catalog->ForPoolTag(tag) : nullptr;
    // Stays false when there is no entry for the tag or its sheet fails to load, and then the dot
    // below is drawn. An effect is thus never left without a renderer.
    bool drawn = false;
    if (entry && entry->IsSheet()) {
        drawn = AddSheet(root, entry->name, 5000, entry->loop);
        // The lifetime (or the shooter) puts the effect away, as headless; the flip-book
        // restarts each time the pool shows it again.
        if (drawn)
            if (auto* book = root.GetComponent<engine::FlipBook>()) book->deactivateAtEnd = false;
    } else if (entry) {
        // The entry's own name is used, since a pool tag may differ from the name of its picture.
        // AddLook falls back to the dot by itself.
        drawn = AddLook(root, entry->name, DotSprite(), color, 5000) != nullptr;
    }
    if (!drawn) AddRenderer(root, DotSprite(), color, 5000);
    if (lifetime > 0.0f) root.AddComponent<EffectLifetime>(lifetime);
    return &root;
}

engine::RectTransform* UiElement(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position,
                                 Vec2 size) {
    GameObject* obj = GameObject::Create(name, parent);
    auto* rect = obj->AddComponent<engine::RectTransform>();
    rect->Place(anchor, position, size);
    return rect;
}

// The look is chosen when the template's function runs, not when the template is made, so it
// follows the art present at that time. The function keeps the art pointer itself, so the text
// must live as long as the template, as a string literal does.
engine::Prefab Picture(const char* name, Color color, const char* art, float size) {
    return {name, [color, art, size](GameObject& root) {
                root.AddComponent<engine::RectTransform>()->SetSize({size, size});
                auto* image = root.AddComponent<engine::Image>();
                image->color = color;
                image->raycastTarget = false;
                // A null name is caught before the call, because ArtPicture takes a std::string,
                // which cannot be built from a null pointer.
                if (auto picture = art ? ArtPicture(art) : nullptr) {
                    image->sprite = picture;
                    image->color = Color::White();
                    image->preserveAspect = true;
                }
            }};
}

// Leaves the image untouched when the picture cannot be had, so the caller sets the fallback
// colour first. The name must not be null; HudImage tests it before calling.
void GiveImagePicture(engine::Image* image, const char* art) {
    if (auto picture = ArtPicture(art)) {
        image->sprite = picture;
        image->color = Color::White();
        image->preserveAspect = true;
    }
}

engine::Image* HudImage(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size, Color color,
                        const char* art) {
    auto* rect = UiElement(name, parent, anchor, position, size);
    auto* image = rect->gameObject()->AddComponent<engine::Image>();
    image->color = color;
    // The overlay's pictures let taps through to whatever lies beneath them.
    image->raycastTarget = false;
    if (art) GiveImagePicture(image, art);
    return image;
}

engine::Text* HudText(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size, float fontSize,
                      engine::TextAnchor alignment) {
    auto* rect = UiElement(name, parent, anchor, position, size);
    auto* text = rect->gameObject()->AddComponent<engine::Text>();
    text->fontSize = fontSize;
    text->alignment = alignment;
    // The text stays on one line even when it is longer than its box.
    text->wrap = false;
    text->raycastTarget = false;
    return text;
}


} // namespace game::kit
