#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "app/AppOptions.h"
#include "app/Backend.h"
#include "app/WindowSound.h"
#include "app/WindowState.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/device/Device.h"
#include "engine/device/FolderLock.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/device/Preferences.h"
#include "engine/render/Application.h"
#include "engine/render/DemoScene.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenRecorder.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SdlInput.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Viewport.h"
#include "engine/render/Window.h"
#include "engine/render/WindowPlacement.h"
#include "game/content/ArtGallery.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/MenuKit.h"
#include "game/scenes/MainMenuScene.h"
#include "game/scenes/SplashScene.h"
#include "game/turn/GameManager.h"
#include "tools/RunRecorder.h"
#include "tools/ToolFiles.h"

namespace valkyn {

namespace {

// The frame cap when the display gives no vsync (and a guard when vsync does not really wait).
constexpr double TARGET_FRAME_SECONDS = 1.0 / 60.0;

// The window opens on the splash screen; every other scene stays reachable by name.
std::string FirstScene(const AppOptions& o) { return o.scene.empty() ? game::SplashScene::NAME : o.scene; }

// The game scene keeps a pointer to the art; it must not outlive the source.
struct SceneArtGuard {
    ~SceneArtGuard() { game::GameScene::ForgetArt(); }
};

// Every scene name that can be asked for, for the error about an unknown one.
bool CheckScene(const std::string& name) {
    if (engine::SceneManager::Has(name)) return true;
    std::fputs(tools::ErrorLine("valkyn", "unknown scene '" + name + "'").c_str(), stderr);
    return false;
}

// SDL may find a way to open windows with no display (an offscreen driver); screenshots without
// a display always take the software renderer, so they come out the same everywhere.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }

// The window's log in its data folder.
constexpr const char* LOG_FILE = "valkyn.log";

// What a second game on a data folder in use shows, for this long, before it closes.
constexpr double FOLDER_IN_USE_SECONDS = 6.0;
constexpr const char* FOLDER_IN_USE_SCENE = "FolderInUse";

void RegisterFolderInUse(const std::string& message) {
    engine::SceneManager::Register(FOLDER_IN_USE_SCENE, [message] {
        engine::GameObject* camObj = engine::GameObject::Create("Main Camera");
        camObj->tag = "MainCamera";
        camObj->AddComponent<engine::Camera>()->backgroundColor = game::menu::BACKGROUND;
        engine::GameObject* canvasObj = engine::GameObject::Create("FolderInUseCanvas");
        canvasObj->AddComponent<engine::RectTransform>();
        canvasObj->AddComponent<engine::Canvas>();
        game::menu::Label("FolderInUseText", &canvasObj->transform(), game::menu::CENTRE, {0.0f, 0.0f}, {960.0f, 900.0f},
                          message, 46.0f, game::menu::LIGHT);
    });
}

} // namespace

void RegisterScenes(engine::SpriteSource& art) {
    engine::DemoScene::Register(art);
    game::ArtGallery::Register(art);
    game::GameScene::Register(art);
    game::SplashScene::Register();
    game::MainMenuScene::Register();
    // Once, before the first scene, so that the level builder resumes a saved run.
    game::SaveSystem::InitSaves();
}

namespace {

// The window's place across launches, in the preferences of the data folder.
constexpr const char* PLACE_X = "WindowX";
constexpr const char* PLACE_Y = "WindowY";
constexpr const char* PLACE_W = "WindowWidth";
constexpr const char* PLACE_H = "WindowHeight";
constexpr const char* PLACE_FULLSCREEN = "WindowFullscreen";

// After this many frames with nothing new to show the loop rests: it wakes for input at once,
// otherwise only a few times a second to let timers, routines and the backend's answers run.
constexpr int RESTLESS_FRAMES = 30;
constexpr int REST_MS = 100;
// While the game waits for the player and no input has come for a while, the figures' breathing
// and the board's slow loops are drawn at this rate instead of the display's: they read the same,
// and a laptop's fans stay quiet. Any input brings the full rate back at once.
constexpr double AMBIENT_AFTER_SECONDS = 2.0;
constexpr double AMBIENT_FRAME_SECONDS = 1.0 / 8.0;

// The game waits for the player: a menu, or the hero's turn with nothing moving on its own.
bool WaitingForPlayer() {
    if (engine::SceneManager::HasPendingLoad()) return false;
    const game::GameManager* gm = game::GameManager::Instance.Get();
    return !gm || gm->State == game::GameState::PlayerTurn || gm->State == game::GameState::ChoosingSkill ||
           gm->State == game::GameState::Victory || gm->State == game::GameState::Defeat || gm->State == game::GameState::EndGame;
}

std::optional<engine::WindowRect> RememberedPlace() {
    using engine::Preferences;
    if (!Preferences::HasKey(PLACE_W) || !Preferences::HasKey(PLACE_H)) return std::nullopt;
    engine::WindowRect r{Preferences::GetInt(PLACE_X), Preferences::GetInt(PLACE_Y), Preferences::GetInt(PLACE_W),
                         Preferences::GetInt(PLACE_H)};
    if (r.w < engine::WindowPlacement::MIN_W || r.h < engine::WindowPlacement::MIN_H || r.w > 16384 || r.h > 16384)
        return std::nullopt;
    return r;
}

void RememberPlace(const engine::WindowRect& r, bool fullscreen) {
    using engine::Preferences;
    Preferences::SetInt(PLACE_X, r.x);
    Preferences::SetInt(PLACE_Y, r.y);
    Preferences::SetInt(PLACE_W, r.w);
    Preferences::SetInt(PLACE_H, r.h);
    Preferences::SetInt(PLACE_FULLSCREEN, fullscreen ? 1 : 0);
    Preferences::Save();
}

// The window's place once it is shown and the window manager's frame is known: the asked size,
// the remembered place or the largest that fits, never larger than the usable area.
engine::WindowRect PlaceFor(const AppOptions& o, const engine::Window& window) {
    using engine::WindowPlacement;
    std::vector<engine::WindowRect> areas = window.UsableAreas();
    if (areas.empty()) areas.push_back(window.Rect());
    const engine::WindowFrame frame = window.Frame();
    if (o.sizeGiven) return WindowPlacement::Fit(o.width, o.height, areas.front(), frame);
    if (std::optional<engine::WindowRect> r = RememberedPlace()) return WindowPlacement::Remembered(*r, areas, frame);
    return WindowPlacement::First(areas.front(), frame);
}

int WindowLoop(const AppOptions& o) {
    try {
        // The first guess comes before the window exists (no frame known yet); the window is
        // shown, then placed for good once the window manager has framed it.
        const bool startFullscreen =
            o.fullscreen || (!o.sizeGiven && engine::Preferences::GetInt(PLACE_FULLSCREEN, 0) == 1);
        engine::WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        wo.hidden = true;
        wo.software = o.software;
        engine::Window window(wo);
        {
            const engine::WindowRect first = PlaceFor(o, window);
            window.Place(first);
            window.Show();
            SDL_PumpEvents();
            const engine::WindowRect placed = PlaceFor(o, window);
            if (!(placed == window.Rect())) window.Place(placed);
            if (startFullscreen) window.SetFullscreen(true);
        }
        // The windowed place to remember, kept while the window is fullscreen.
        engine::WindowRect windowed = window.Rect();
        engine::Engine engine;
        // Real sound: the device opens now and the effects render in the background.
        WindowSound sound;
        engine::Application::Reset();
        engine::SpriteSource art(o.artFolder);
        art.SetRenderer(window.renderer());
        engine::Renderer renderer(window.renderer());
        renderer.SetArt(&art);
        renderer.fonts().CheckAll();
        engine::SdlInput input;
        engine.SetInputSource(&input);
        engine::Screen::dpi = window.Dpi();
        // The defeat clip's recorder reads the frames back from the window.
        engine::ScreenRecorder clipRecorder;
        engine::ScreenRecorder::SetActive(&clipRecorder);

        auto relayout = [&] {
            int dw = 0, dh = 0, ww = 0, wh = 0;
            window.DrawableSize(dw, dh);
            window.WindowSize(ww, wh);
            engine::Viewport vp = engine::Viewport::Fit(dw, dh);
            renderer.SetViewport(vp);
            input.SetLayout(vp, ww, wh);
            renderer.Invalidate();
        };
        relayout();
        SceneArtGuard guard;
        // The game begins, on the desktop's own services: reachability from the network
        // interfaces, links opened by the desktop's opener (Contact, Privacy, the rating).
        game::Session::Begin();
        engine::Device::SetBackend(std::make_unique<engine::SystemDevice>());
        // One game per data folder, for the whole run: a second one would undo the first's saves.
        const engine::FolderLock folderLock(engine::Device::DataFolder());
        std::optional<WindowBackend> backend;
        std::optional<tools::RunRecorder> recorder;
        double closeAt = 0.0;
        if (!folderLock.Held()) {
            const std::string message =
                folderLock.InUse()
                    ? "Valkyn is already running with this data folder:\n" + engine::Device::DataFolder().string() +
                          "\n\nPlay on in the other window. This one closes."
                    : "Valkyn cannot use its data folder:\n" + folderLock.Error() + "\n\nThis window closes.";
            engine::Log::Error("The data folder is not this game's to use (" + folderLock.Error() + "); shown in the window: " +
                               message);
            RegisterFolderInUse(message);
            engine::SceneManager::Load(FOLDER_IN_USE_SCENE);
            closeAt = Now() + FOLDER_IN_USE_SECONDS;
        } else {
            // The window's log, for the player and for bug reports, even from a release build.
            if (!engine::Log::SetFile(engine::Device::DataFolder() / LOG_FILE))
                engine::Log::Warning("The log cannot be kept in the data folder.");
            RegisterScenes(art);
            // Before the first scene, so that the login starts with the first frame.
            backend.emplace(o.serverUrl, engine::Device::DataFolder());
            backend->Attach();
            // The run being played is recorded beside its save, so that a bug report can carry it.
            recorder.emplace(engine::Device::DataFolder(), static_cast<uint64_t>(SDL_GetPerformanceCounter()));
            if (!CheckScene(FirstScene(o))) return 2;
            WindowSound::CreateServices(FirstScene(o));
            engine::SceneManager::Load(FirstScene(o));
        }
        engine::Log::Info("window open: " + window.RendererName() + (window.vsync() ? ", vsync" : ", no vsync"));
        std::optional<WindowState> state;
        if (o.stateFile) state.emplace(*o.stateFile);

        auto toggleFullscreen = [&] {
            window.SetFullscreen(!window.fullscreen());
            RememberPlace(windowed, window.fullscreen());
            renderer.Invalidate();
        };

        bool running = true, paused = false;
        int frames = 0, unchanged = 0;
        long long drawn = 0;
        double last = Now(), lastInput = Now();
        while (running) {
            // At rest, the loop sleeps until input comes or the next look at the clock is due.
            if (paused || unchanged >= RESTLESS_FRAMES) {
                SDL_WaitEventTimeout(nullptr, REST_MS);
            } else if (Now() - lastInput > AMBIENT_AFTER_SECONDS && WaitingForPlayer()) {
                const double wait = AMBIENT_FRAME_SECONDS - (Now() - last);
                if (wait > 0.001) SDL_WaitEventTimeout(nullptr, static_cast<int>(wait * 1000.0));
            }
            double frameStart = Now();
            bool exposed = false;
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) {
                    running = false;
                } else if (e.type == SDL_WINDOWEVENT) {
                    switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        relayout();
                        if (!window.fullscreen()) windowed = window.Rect();
                        break;
                    case SDL_WINDOWEVENT_MOVED:
                        if (!window.fullscreen()) windowed = window.Rect();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN: exposed = true; break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                    case SDL_WINDOWEVENT_MINIMIZED:
                        // Play stops while the player is elsewhere; a press in progress is let go.
                        paused = true;
                        input.ReleasePointer();
                        engine::Application::SetFocused(false);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_RESTORED:
                        if (paused) {
                            paused = false;
                            last = Now(); // the pause does not count as play time
                        }
                        exposed = true;
                        engine::Application::SetFocused(true);
                        break;
                    default: break;
                    }
                } else if (e.type == SDL_KEYDOWN && !e.key.repeat &&
                           (e.key.keysym.sym == SDLK_F11 ||
                            ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)))) {
                    // Alt+Enter is the desktop's other fullscreen key; it never reaches a text field.
                    toggleFullscreen();
                } else {
                    // Input always gets the next frames at full pace.
                    if (input.Handle(e)) {
                        unchanged = 0;
                        lastInput = Now();
                    }
                }
            }
            if (!running) break;
            if (exposed) renderer.Invalidate();
            if (paused) {
                // No play while away, but the window shows its last picture again when the
                // desktop asks for it (uncovered, or shown on another workspace).
                if (exposed) {
                    renderer.Draw();
                    SDL_RenderPresent(window.renderer());
                    ++drawn;
                }
                if (state) state->Update(window, input, drawn, frames);
                continue;
            }
            double now = Now();
            engine.Frame(static_cast<float>(now - last));
            if (recorder) recorder->AfterFrame();
            last = now;
            if (engine::Application::QuitRequested()) break;
            if (closeAt > 0.0 && now >= closeAt) break;
            // While the defeat clip records, every frame is drawn for it to read back.
            if (clipRecorder.IsRecording()) renderer.Invalidate();
            // A frame that shows what the last one showed is not drawn: a still menu costs
            // (almost) nothing.
            if (renderer.DrawIfChanged()) {
                clipRecorder.CaptureFrame(window.renderer(), renderer.viewport());
                SDL_RenderPresent(window.renderer());
                ++drawn;
                unchanged = 0;
            } else {
                ++unchanged;
            }
            if (state) state->Update(window, input, drawn, frames);
            if (o.frames > 0 && ++frames >= o.frames) break;
            if (o.frames <= 0) ++frames;
            double spent = Now() - frameStart;
            if (spent < TARGET_FRAME_SECONDS) SDL_Delay(static_cast<Uint32>((TARGET_FRAME_SECONDS - spent) * 1000.0));
        }
        RememberPlace(windowed, window.fullscreen());
        engine::Log::Info("window closed after " + std::to_string(frames) + " frames");
        return folderLock.Held() ? 0 : 3;
    } catch (const std::exception& e) {
        std::fputs(tools::ErrorLine("valkyn", e.what()).c_str(), stderr);
        return 1;
    }
}

int ScreenshotFrames(const AppOptions& o) {
    const std::filesystem::path file = *o.screenshot;
    try {
        engine::Screenshot::CheckWritable(file);
    } catch (const std::exception& e) {
        std::fputs(tools::ErrorLine("valkyn", e.what()).c_str(), stderr);
        return 2;
    }
    try {
        // With a display the window's own renderer draws (hidden, into a texture); without one,
        // SDL's software renderer draws into memory.
        std::unique_ptr<engine::Window> window;
        std::unique_ptr<engine::OffscreenTarget> offscreen;
        SDL_Texture* target = nullptr;
        SDL_Renderer* sdl = nullptr;
        if (!o.software && HasDisplay()) {
            try {
                engine::WindowOptions wo;
                wo.width = o.width;
                wo.height = o.height;
                wo.hidden = true;
                wo.vsync = false;
                window = std::make_unique<engine::Window>(wo);
                target = SDL_CreateTexture(window->renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, o.width, o.height);
                if (!target || SDL_SetRenderTarget(window->renderer(), target) != 0) {
                    if (target) SDL_DestroyTexture(target);
                    target = nullptr;
                    window.reset();
                } else {
                    sdl = window->renderer();
                }
            } catch (const std::exception&) {
                window.reset(); // no display: drawn in memory below
            }
        }
        if (!sdl) {
            offscreen = std::make_unique<engine::OffscreenTarget>(o.width, o.height);
            sdl = offscreen->renderer();
        }

        int rc = 0;
        {
            engine::Engine engine;
            engine::Application::Reset();
            engine::SpriteSource art(o.artFolder);
            art.SetRenderer(sdl);
            engine::Renderer renderer(sdl);
            renderer.SetArt(&art);
            renderer.fonts().CheckAll();
            renderer.SetViewport(engine::Viewport::Fit(o.width, o.height));
            SceneArtGuard guard;
            game::Session::Begin();
            RegisterScenes(art);
            if (!CheckScene(FirstScene(o))) {
                rc = 2;
            } else {
                engine::SceneManager::Load(FirstScene(o));
                int frames = std::max(1, o.frames);
                for (int i = 0; i < frames; ++i) engine.Frame();
                renderer.Draw();
                engine::SurfacePtr shot = engine::Screenshot::Capture(sdl);
                try {
                    engine::Screenshot::SavePng(shot.get(), file);
                } catch (const std::exception& e) {
                    std::fputs(tools::ErrorLine("valkyn", e.what()).c_str(), stderr);
                    rc = 2;
                }
                if (rc == 0)
                    engine::Log::Info("screenshot " + file.string() + " written after " + std::to_string(frames) + " frames (" +
                                  (window ? window->RendererName() : std::string("software, no display")) + ")");
            }
        }
        if (target) SDL_DestroyTexture(target);
        return rc;
    } catch (const std::exception& e) {
        std::fputs(tools::ErrorLine("valkyn", e.what()).c_str(), stderr);
        return 1;
    }
}

} // namespace

// SDL is shut down only after every window, texture and font is gone.
int RunWindow(const AppOptions& o) {
    int rc = WindowLoop(o);
    // Every line of the window's end is in its log file by now.
    engine::Log::SetFile({});
    SDL_Quit();
    return rc;
}

int RunScreenshot(const AppOptions& o) {
    int rc = ScreenshotFrames(o);
    SDL_Quit();
    return rc;
}

} // namespace valkyn
