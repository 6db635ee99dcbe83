/*
 * Takes a snapshot of the running game as one JSON object and writes it to a file when it differs
 * from the last one written. The window loop calls Update whether play is on or paused; each call
 * reads the game's shared instances (manager, map, hero, panels), then walks the world's objects
 * for open dialogs and usable controls. Positions pass through Point, so they come out in window
 * coordinates. What the last successful write held, and when it happened, is kept between calls
 * and decides whether the next snapshot is written.
 */
#include "app/WindowState.h"

#include <SDL.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/device/FileIO.h"
#include "engine/render/SdlInput.h"
#include "engine/render/Window.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/TextField.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/debug/ScreenPoints.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "game/ui/Dialog.h"
#include "game/ui/ToggleBoolAnimator.h"

namespace valkyn {

namespace {

// Rounds to the nearest whole unit and yields a two-element array: a window position of (99.6,
// 40.2) becomes [100, 40].
nlohmann::json Point(const engine::SdlInput& input, engine::Vec2 screen) {
    const engine::Vec2 w = input.ScreenToWindow(screen);
    return {std::lround(w.x), std::lround(w.y)};
}

// Seconds from SDL's performance counter, whose zero point is arbitrary, so only differences
// between two calls mean anything.
double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }

} // namespace

void WindowState::Update(const engine::Window& window, const engine::SdlInput& input, long long drawn, long long ticks) {
    using nlohmann::json;
    json j;
    j["scene"] = engine::SceneManager::ActiveSceneName();
    j["loading"] = engine::SceneManager::HasPendingLoad();
    const game::GameManager* gm = game::GameManager::Instance.Get();
    j["state"] = gm ? game::GameStateName(gm->State) : "";
    j["timeScale"] = engine::Time::timeScale;
    const game::MapManager* map = game::MapManager::Instance.Get();
    j["board"] = map && game::MapManager::Initialized;
    j["level"] = map ? map->Level : 0;
    const game::Player* hero = game::Player::Instance.Get();
    // A hero can exist before it stands on a cell. Zero lies outside the ids 1 to 79 asked for
    // further down.
    j["hero"] = hero && hero->CurrentHex ? hero->CurrentHex->HexId : 0;
    j["hearts"] = hero && hero->Health ? hero->Health->CurrentHealth : 0;
    j["turns"] = gm ? gm->Counters.TotalTurns : 0;
    json viable = json::array();
    if (hero)
        for (const game::Hex* h : hero->ViableHexes)
            if (h && h != hero->CurrentHex) viable.push_back(h->HexId);
    j["viable"] = viable;

    // Filled in two places, the fixed panels here and the dialogs during the walk below, so it is
    // stored in j only after both.
    json open = json::array();
    if (const game::ToggleBoolAnimator* panels = game::ToggleBoolAnimator::Instance.Get()) {
        if (panels->PauseMenuActive()) open.push_back("PauseMenu");
        if (panels->SkillMenuActive()) open.push_back("ObtainedSkillsPanel");
        if (panels->QuitMenuActive()) open.push_back("QuitPanel");
        if (panels->RestartMenuActive()) open.push_back("RestartPanel");
    }
    json buttons = json::object(), fields = json::object();
    if (engine::World::Exists()) {
        for (const auto& obj : engine::World::Current().objects()) {
            if (!obj->activeInHierarchy() || obj->IsDestroyPending()) continue;
            // Dialogs are looked for before the control checks, since those skip an object that
            // has no rectangle or no control.
            for (const game::Dialog* d : obj->GetComponents<game::Dialog>())
                if (d->IsOpen()) open.push_back(obj->name);
            auto* rect = obj->GetComponent<engine::RectTransform>();
            auto* control = obj->GetComponent<engine::Selectable>();
            if (!rect || !control || !control->isActiveAndEnabled() || !control->IsInteractable()) continue;
            // Only what a press at its centre would reach now: nothing over it, nothing fading.
            const engine::Vec2 centre = rect->ScreenCenter();
            if (engine::EventSystem::SelectableAt(centre) != control) continue;
            // Keyed by object name: of two reachable controls with the same name, the later one in
            // the walk replaces the earlier.
            buttons[obj->name] = Point(input, centre);
            if (auto* field = dynamic_cast<engine::TextField*>(control)) {
                json f{{"focused", field->isFocused()}, {"all", field->allSelected()}};
                // A password is not written out, only how long it is.
                if (field->password) f["length"] = field->text().size();
                else f["text"] = field->text();
                fields[obj->name] = f;
            }
        }
    }
    j["open"] = open;
    j["buttons"] = buttons;
    j["fields"] = fields;
    // Stays an empty object until the board is initialized; a cell without a screen point is left
    // out.
    json cells = json::object();
    if (map && game::MapManager::Initialized)
        for (int id = 1; id <= 79; ++id)
            if (auto p = game::CellScreenPoint(id)) cells[std::to_string(id)] = Point(input, *p);
    j["cells"] = cells;
    const engine::WindowRect r = window.Rect();
    const engine::WindowFrame f = window.Frame();
    j["window"] = {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}, {"fullscreen", window.fullscreen()},
                   {"frame", {f.top, f.left, f.bottom, f.right}}};
    // The frame and tick counts are not in this text, or nearly every call would count as a
    // change. The JSON library keeps object keys sorted, so equal states give equal text.
    const std::string text = j.dump();
    // The frames drawn change with every animation: written with the rest, or twice a second.
    const double now = Now();
    // Changed text is written at once. With the same text, a rise from 100 to 101 drawn frames 0.2
    // seconds after the last write returns here, and is written once 0.5 seconds have passed. If
    // no new frame was drawn nothing is written, however far the ticks have moved on.
    if (text == _last && (drawn == _lastDrawn || now - _lastWrite < 0.5)) return;
    json out = j;
    out["drawn"] = drawn;
    out["ticks"] = ticks;
    try {
        engine::WriteFileAtomic(_file, out.dump() + "\n", false);
    } catch (const std::exception&) {
        return; // the next change tries again
    }
    _last = text;
    _lastDrawn = drawn;
    _lastWrite = now;
}

} // namespace valkyn
