/*
 * Builds four scenes for looking over the art: a sample board with effects and icons below it, the
 * frames of each sheet, the interface pictures and the skill icons. Register ties each builder to
 * a scene name; a builder makes a short-lived Gallery, which reads the manifest and leaves its
 * objects in the scene. On the board, lava, units and items must be in place before threats are
 * marked, because marking consults the cells they take. The other three layouts set their camera
 * last, since its height depends on the rows laid out.
 */
#include "game/content/ArtGallery.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/render/FixedWidthCamera.h"
#include "engine/render/FlipBook.h"
#include "engine/render/SpriteSource.h"
#include "game/board/BoardLayout.h"
#include "game/content/ArtCatalog.h"

namespace game {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

constexpr Color BACKGROUND = Color::Rgb8(20, 22, 29);
// Wide enough for the board with its border ring, as on a portrait phone.
constexpr float WORLD_WIDTH = 10.0f;
// World height of the view's upper edge in the board scene; Build puts the camera half a view
// below it.
constexpr float VIEW_TOP = 6.6f;
// The exit drawn while the goal is locked.
constexpr Color LOCKED_TINT = Color::Rgb8(120, 120, 130);
constexpr const char* ABILITY_FRAME = "ui/ability-frame";
constexpr const char* ABILITY_FRAME_SELECTED = "ui/ability-frame-selected";

using Cell = std::pair<int, int>; // column, half-row

// The six neighbours of a cell. Straight up or down is two half-rows, a sideways step is one
// column and one half-row, so column plus half-row stays even or odd along any line.
const Cell STEPS[] = {{0, 2}, {0, -2}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

Cell Step(Cell c, Cell d, int k = 1) { return {c.first + d.first * k, c.second + d.second * k}; }

// Cells sort as the game sorts them: lower cells draw over higher ones, each overlay just over
// its ground; figures sort by height above every cell.
int GroundOrder(float y) { return static_cast<int>(y * -1000.0f) - 10000; }
// At y = 2 a body gets -200 and its part 3 gets -197, while the ground there is at -12000. Parts
// are sorted by the height of their body, not their own, so they stay together.
int FigureOrder(float y, int part) { return -static_cast<int>(y * 100.0f - static_cast<float>(part)); }

class Gallery {
public:
    // The manifest is read anew for each Gallery, and a faulty one throws before any object is
    // made. The art source is held by reference and must outlive the Gallery.
    explicit Gallery(engine::SpriteSource& art) : _art(art), _catalog(ArtCatalog::Read(art.folder())) {}

    void Camera(float worldWidth, float centreY) {
        GameObject* cam = GameObject::Create("Main Camera");
        cam->tag = "MainCamera";
        cam->transform().SetPosition({0.0f, centreY});
        cam->AddComponent<engine::Camera>()->backgroundColor = BACKGROUND;
        cam->AddComponent<engine::FixedWidthCamera>()->worldWidth = worldWidth;
    }

    // With a parent, the position is local to it; without one, it is a world position. An unknown
    // name throws through the catalog.
    GameObject* Sprite(const std::string& name, Vec2 at, int order, engine::Transform* parent = nullptr, float scale = 1.0f,
                       Color color = Color::White()) {
        GameObject* go = GameObject::Create(name, parent);
        if (parent) go->transform().SetLocalPosition(at);
        else go->transform().SetPosition(at);
        go->transform().SetLocalScale({scale, scale});
        auto* r = go->AddComponent<engine::SpriteRenderer>();
        r->sprite = _catalog.Sprite(_art, name);
        r->sortingOrder = order;
        r->color = color;
        return go;
    }

    GameObject* Loop(const std::string& name, Vec2 at, int order, engine::Transform* parent = nullptr, float scale = 1.0f) {
        GameObject* go = GameObject::Create(name, parent);
        if (parent) go->transform().SetLocalPosition(at);
        else go->transform().SetPosition(at);
        go->transform().SetLocalScale({scale, scale});
        engine::FlipBook* book = _catalog.AddFlipBook(*go, _art, name, order);
        // Reviewed in a loop, however the game plays it.
        book->loop = true;
        // AddFlipBook sets this for a one-shot, whose object would otherwise be switched off at
        // its end.
        book->deactivateAtEnd = false;
        return go;
    }

    // Plain parts stack over the body in list order, so the hero's spear gets part 1 and the guard
    // part 2. A sheet, such as the stun effect, loops 0.85 above the body at part 3. A name the
    // catalog lacks goes to Sprite, which throws.
    GameObject* Unit(const std::string& body, Cell at, const std::vector<std::string>& parts = {}) {
        Vec2 p = BoardLayout::Position(at.first, at.second);
        GameObject* root = Sprite(body, p, FigureOrder(p.y, 0));
        int part = 1;
        for (const std::string& name : parts) {
            const ArtEntry* e = _catalog.Find(name);
            if (e && e->IsSheet()) Loop(name, {0.0f, 0.85f}, FigureOrder(p.y, 3), &root->transform());
            else Sprite(name, {0.0f, 0.0f}, FigureOrder(p.y, part++), &root->transform());
        }
        _occupied.insert(at);
        return root;
    }

    void Board() {
        // Each cell named here has an even sum of column and half-row, which the moves in STEPS
        // preserve. A new cell needs the same parity to lie on the lines the monsters threaten.
        const Cell hero{0, 6}, minotaur{2, 8}, skeleton{-3, 13}, demon{3, 15}, ork{-3, 7}, sleeper{-2, 16};
        const Cell bombTarget{-1, 5}, lyingBomb{2, 4}, prepared{-1, 7}, exit{0, 18};
        _lava = {{1, 11}, {0, 12}, {2, 12}, {-2, 8}, {-3, 9}, {3, 5}, {-1, 3}};

        // The fixed seed repeats the same ground pattern at every build. Lava and exit cells draw
        // no number, so moving one shifts the pattern of the cells after it.
        engine::Random random(11);
        for (const BoardCellPlace& c : BoardLayout::Cells()) {
            Cell at{c.column, c.halfRow};
            std::string ground = "hex/grass";
            if (_lava.count(at)) ground = "hex/lava";
            else if (at == exit) ground = "hex/exit";
            // About one cell in three wears one of the six alternative grounds.
            else if (random.Range(0, 3) == 0) ground = "hex/grass-alt-" + std::to_string(random.Range(1, 7));
            GameObject* cell = Sprite(ground, c.position, GroundOrder(c.position.y));
            // The layers of a cell are ground, boil at +1, overlay at +2 and emblems at +3. A cell
            // only 0.1 lower already sorts 100 higher, so these layers never mix with the next
            // row.
            if (_lava.count(at)) Loop("hex/lava-boil", {0, 0}, GroundOrder(c.position.y) + 1, &cell->transform());
        }
        for (const BoardCellPlace& c : BoardLayout::Border()) Sprite("hex/border", c.position, GroundOrder(c.position.y));

        Unit("units/hero", hero, {"units/hero-spear", "units/hero-guard"});
        Unit("units/minotaur", minotaur);
        Unit("units/skeleton", skeleton);
        Unit("units/demon", demon, {"units/demon-arrow"});
        Unit("units/ork", ork, {"units/ork-bomb"});
        Unit("units/minotaur", sleeper, {"units/stun"});
        Item("items/bomb", lyingBomb);
        Item("items/rune", {-1, 15});
        Item("items/tome", {1, 17});
        Item("items/portal", {-3, 17});
        Item("items/spear", {1, 13});

        // What each monster threatens, by kind, as the game's attack patterns lay it out.
        std::map<Cell, std::vector<std::string>> threats;
        // Records a kind once per cell, so no emblem is drawn twice. Cells off the board, lava and
        // taken cells are passed over, except the hero's own, which may show a threat.
        auto mark = [&](Cell c, const std::string& kind) {
            if (!BoardLayout::IsPlayable(c.first, c.second) || _lava.count(c) || (_occupied.count(c) && c != hero)) return;
            auto& kinds = threats[c];
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        };
        for (Cell d : STEPS) mark(Step(minotaur, d), "minotaur");
        // Obstacles do not end a line: from {-3, 13} downwards the lava at {-3, 9} and the ork at
        // {-3, 7} are passed over, yet {-3, 5} is still tried.
        for (Cell d : STEPS)
            for (int k = 1; k <= 5; ++k) mark(Step(skeleton, d, k), "skeleton");
        // Starts at 2, so the demon leaves its neighbours unmarked. Its line reaches {-1, 11} at k
        // = 4, where the skeleton's arrives at k = 2, giving that cell two kinds.
        for (Cell d : STEPS)
            for (int k = 2; k <= 5; ++k) mark(Step(demon, d, k), "demon");

        // Runs after the marking because a threatened cell gets no move overlay: {1, 7} drops out
        // for the minotaur, {-1, 5} as the bomb's target, and {-1, 7} shows as prepared.
        for (Cell d : STEPS) {
            Cell c = Step(hero, d);
            if (!BoardLayout::IsPlayable(c.first, c.second) || _lava.count(c) || _occupied.count(c) || threats.count(c) ||
                c == bombTarget)
                continue;
            Overlay(c == prepared ? "overlay/prepared" : "overlay/viable", c);
        }
        for (const auto& [c, kinds] : threats) {
            if (c == bombTarget || c == lyingBomb) continue;
            Overlay("overlay/threatened", c);
            for (size_t i = 0; i < kinds.size(); ++i) Pip("overlay/threat-" + kinds[i], c, static_cast<int>(i));
        }
        Overlay("overlay/ork-threat", bombTarget);
        Overlay("overlay/ork-threat", lyingBomb);
        Overlay("overlay/inspected", demon);
    }

    void Item(const std::string& name, Cell at) {
        Vec2 p = BoardLayout::Position(at.first, at.second);
        Sprite(name, p, FigureOrder(p.y, 0));
        _occupied.insert(at);
    }

    void Overlay(const std::string& name, Cell at) {
        Vec2 p = BoardLayout::Position(at.first, at.second);
        Sprite(name, p, GroundOrder(p.y) + 2);
    }

    // Up to three emblems along the top of a threatened cell, one per kind that threatens it.
    void Pip(const std::string& name, Cell at, int index) {
        Vec2 p = BoardLayout::Position(at.first, at.second);
        // Indexes 0, 1 and 2 land at -0.24, 0 and 0.24 from the cell's centre.
        Sprite(name, p + Vec2{-0.24f + 0.24f * static_cast<float>(index), 0.3f}, GroundOrder(p.y) + 3, nullptr, 0.85f);
    }

    // Every effect looping in rows under the board, then the locked exit and the interface icons.
    void Strip(float top) {
        std::vector<const ArtEntry*> effects;
        for (const ArtEntry& e : _catalog.Entries())
            if (e.name.rfind("fx/", 0) == 0) effects.push_back(&e);
        const int perRow = 8;
        const float step = 1.2f;
        for (size_t i = 0; i < effects.size(); ++i) {
            const ArtEntry& e = *effects[i];
            int row = static_cast<int>(i) / perRow, col = static_cast<int>(i) % perRow;
            // Eight columns centred on x = 0: the first stands at -4.2 and the last at 4.2, inside
            // the 10 units of view.
            Vec2 at{(static_cast<float>(col) - (perRow - 1) / 2.0f) * step, top - static_cast<float>(row) * step};
            auto frames = _catalog.Frames(_art, e.name);
            Vec2 size = frames.front()->size;
            // Shrinks a large picture to 1.1 units on its longer side and never enlarges: 2.2 x 1
            // gets a scale of 0.5.
            float scale = std::min(1.0f, 1.1f / std::max(size.x, size.y));
            // Centre the picture in its box whatever its pivot.
            Vec2 offset{(e.pivot.x - 0.5f) * size.x * scale, (e.pivot.y - 0.5f) * size.y * scale};
            if (e.IsSheet()) Loop(e.name, at + offset, 100, nullptr, scale);
            else Sprite(e.name, at + offset, 100, nullptr, scale);
        }
        // Rounds up, so 17 effects take three rows.
        int rows = (static_cast<int>(effects.size()) + perRow - 1) / perRow;
        float y = top - static_cast<float>(rows) * step + 0.2f;
        const char* icons[] = {"ui/heart", "ui/heart-empty", "ui/mana-flask", "ui/mana-flask-empty", "ui/skull",
                               "ui/skull-empty", "ui/star", "ui/star-empty", "ui/feather", "ui/gold"};
        GameObject* locked = Sprite("hex/exit", {-4.3f, y}, 100, nullptr, 0.7f, LOCKED_TINT);
        Sprite("overlay/exit-lock", {0.0f, 0.05f}, 101, &locked->transform());
        for (size_t i = 0; i < std::size(icons); ++i)
            Sprite(icons[i], {-3.35f + 0.85f * static_cast<float>(i), y}, 100, nullptr, 0.55f);
    }

    // Every interface picture at the size the interface draws it (at about 108 screen pixels to
    // the world unit, as on a 1080-pixel-wide phone): each ability icon on the button's face and
    // again on the face of the active mode, then the other icons, then the wide frames.
    void Interface() {
        std::vector<std::string> abilities, icons, wide;
        for (const ArtEntry& e : _catalog.Entries()) {
            // The two faces share the "ui/ability-" prefix, so they must be skipped before the
            // sorting below or they would count as icons.
            if (e.name.rfind("ui/", 0) != 0 || e.name == ABILITY_FRAME || e.name == ABILITY_FRAME_SELECTED) continue;
            Vec2 size = _catalog.Sprite(_art, e.name)->size;
            if (e.name.rfind("ui/ability-", 0) == 0) abilities.push_back(e.name);
            else if (size.x > size.y * 1.5f) wide.push_back(e.name);
            else icons.push_back(e.name);
        }
        const int perRow = 8;
        const float step = 1.15f;
        float y = 0.0f;
        // The calls share y and each leaves it one step below its last row, so the groups follow
        // one another in call order. An empty list still uses up one step.
        auto place = [&](const std::vector<std::string>& names, const std::function<void(const std::string&, Vec2)>& show) {
            for (size_t i = 0; i < names.size(); ++i) {
                int col = static_cast<int>(i) % perRow;
                if (i > 0 && col == 0) y -= step;
                show(names[i], {(static_cast<float>(col) - (perRow - 1) / 2.0f) * step, y});
            }
            y -= step;
        };
        for (const char* face : {ABILITY_FRAME, ABILITY_FRAME_SELECTED})
            place(abilities, [&](const std::string& name, Vec2 at) {
                GameObject* button = Sprite(face, at, 100);
                Sprite(name, {0.0f, 0.0f}, 101, &button->transform());
            });
        place(icons, [&](const std::string& name, Vec2 at) { Sprite(name, at, 100); });
        // The wide frames side by side at their own size, centred as a row.
        float width = 0.0f;
        // Each frame takes its width plus a gap of 0.4, half on either side. Widths 2 and 3 give
        // 5.8, so the row starts at -2.9 and the centres fall at -1.7 and 1.2.
        for (const std::string& name : wide) width += _catalog.Sprite(_art, name)->size.x + 0.4f;
        float x = -width / 2.0f;
        for (const std::string& name : wide) {
            float w = _catalog.Sprite(_art, name)->size.x;
            Sprite(name, {x + w / 2.0f + 0.2f, y - 0.1f}, 100);
            x += w + 0.4f;
        }
        Camera(WORLD_WIDTH, y / 2.0f);
    }

    // Every skill icon at the size a skill card shows it on a 1080-pixel-wide phone, six to a row,
    // then all of them again at half that size, as the lists of obtained skills show them.
    void Skills() {
        std::vector<std::string> skills;
        for (const ArtEntry& e : _catalog.Entries())
            if (e.name.rfind("skills/", 0) == 0) skills.push_back(e.name);
        float y = 0.0f;
        auto place = [&](int perRow, float step, float scale) {
            for (size_t i = 0; i < skills.size(); ++i) {
                int col = static_cast<int>(i) % perRow;
                if (i > 0 && col == 0) y -= step;
                Sprite(skills[i], {(static_cast<float>(col) - (perRow - 1) / 2.0f) * step, y}, 100, nullptr, scale);
            }
            y -= step;
        };
        // Six at a step of 1.5 span 7.5 units between outer centres, nine at 1.0 span 8, so both
        // fit the view's width.
        place(6, 1.5f, 1.0f);
        y -= 0.3f;
        place(9, 1.0f, 0.5f);
        Camera(WORLD_WIDTH, y / 2.0f);
    }

    // Every sheet as a row of its frames, one row under another.
    void Frames() {
        std::vector<const ArtEntry*> sheets;
        for (const ArtEntry& e : _catalog.Entries())
            if (e.IsSheet()) sheets.push_back(&e);
        // The first frame is centred at x = -6.1 and a thirteenth at 5.9, within the 7.1 units the
        // camera shows to either side.
        const float rowStep = 1.0f, frameStep = 1.0f, left = -6.6f;
        for (size_t row = 0; row < sheets.size(); ++row) {
            const ArtEntry& e = *sheets[row];
            auto frames = _catalog.Frames(_art, e.name);
            Vec2 size = frames.front()->size;
            // One scale, taken from the first frame, serves the whole sheet, so changes of size
            // between frames stay visible.
            float scale = std::min(1.0f, 0.95f / std::max(size.x, size.y));
            for (size_t f = 0; f < frames.size(); ++f) {
                Vec2 at{left + frameStep * static_cast<float>(f) + 0.5f, -static_cast<float>(row) * rowStep};
                GameObject* go = GameObject::Create(e.name);
                // Cancels the pivot: with pivot {0.5, 0} and a scaled height of 0.8 the object
                // moves down 0.4, which centres the picture on its row.
                go->transform().SetPosition(at + Vec2{(e.pivot.x - 0.5f) * size.x * scale, (e.pivot.y - 0.5f) * size.y * scale});
                go->transform().SetLocalScale({scale, scale});
                auto* r = go->AddComponent<engine::SpriteRenderer>();
                r->sprite = frames[f];
            }
        }
        Camera(14.2f, -static_cast<float>(sheets.size() - 1) * rowStep / 2.0f);
    }

private:
    engine::SpriteSource& _art;
    ArtCatalog _catalog;
    std::set<Cell> _lava, _occupied;
};

} // namespace

void ArtGallery::Register(engine::SpriteSource& art) {
    // The builders keep this pointer and use it whenever their scene is built, so the source must
    // live as long as they stay registered.
    engine::SpriteSource* source = &art;
    engine::SceneManager::Register(NAME, [source] { Build(*source); });
    engine::SceneManager::Register(FRAMES_NAME, [source] { BuildFrames(*source); });
    engine::SceneManager::Register(INTERFACE_NAME, [source] { BuildInterface(*source); });
    engine::SceneManager::Register(SKILLS_NAME, [source] { BuildSkills(*source); });
}

void ArtGallery::Build(engine::SpriteSource& art) {
    Gallery g(art);
    // The board at the top of a portrait screen, the strip of effects and icons below it.
    const float visibleHeight = WORLD_WIDTH * 16.0f / 9.0f;
    // The view is about 17.78 units high at 16:9, which puts the centre near y = -2.29.
    g.Camera(WORLD_WIDTH, VIEW_TOP - visibleHeight / 2.0f);
    g.Board();
    g.Strip(-7.4f);
}

// The temporary Gallery lasts until the call returns; the objects hold their sprites through
// shared pointers and do not need it afterwards.
void ArtGallery::BuildFrames(engine::SpriteSource& art) { Gallery(art).Frames(); }

void ArtGallery::BuildInterface(engine::SpriteSource& art) { Gallery(art).Interface(); }

void ArtGallery::BuildSkills(engine::SpriteSource& art) { Gallery(art).Skills(); }

} // namespace game
