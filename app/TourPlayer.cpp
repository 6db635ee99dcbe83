/*
 * Plays a parsed list of steps against a real SDL window by queueing made-up mouse, key and text
 * events and running the engine frame by frame. Run prepares the data folder, writes the saves,
 * takes the setup steps at the head of the list, opens the window and scene, then hands the
 * remaining steps to Play in order. Steps that need game time get it through Frame, which empties
 * the event queue, advances the game, draws and logs. A step that cannot be done throws
 * StepFailure, which Run turns into an error line and an exit status.
 */
#include "app/TourPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <system_error>
#include <variant>

#include "app/Backend.h"
#include "app/WindowSound.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/MixerAudio.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"
#include "engine/render/Application.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenRecorder.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SdlInput.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Viewport.h"
#include "engine/render/Window.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/TextField.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/debug/ScreenPoints.h"
#include "game/misc/Helpers.h"
#include "game/misc/Session.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveJson.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/SplashScreen.h"
#include "tools/ToolFiles.h"

namespace valkyn {

namespace {

// A step the game could not do (status 1), or a file the tour cannot use (status 2).
struct StepFailure : std::runtime_error {
    StepFailure(const std::string& message, int status) : std::runtime_error(message), status(status) {}
    int status;
};

// StepFailure messages about a step put this in front themselves, because Run prints them as they
// are; for other exceptions Run adds it.
std::string At(const TourStep& step) { return "line " + std::to_string(step.line) + ": "; }

// How long a button is looked for: outcome panels fade in before they take presses.
constexpr int BUTTON_WAIT_FRAMES = 5 * TourScript::FRAMES_PER_SECOND;

} // namespace

struct TourPlayer::Window {
    explicit Window(const AppOptions& o) : window(Options(o)), art(o.artFolder), renderer(window.renderer()) {
        engine.SetInputSource(&input);
        art.SetRenderer(window.renderer());
        renderer.SetArt(&art);
        renderer.fonts().CheckAll();
        engine::Screen::dpi = window.Dpi();
        Relayout();
        engine::ScreenRecorder::SetActive(&clipRecorder);
    }
    // Runs before the members are destroyed, so the recorder and the art still exist while the
    // pointers and art held elsewhere are let go.
    ~Window() {
        engine::ScreenRecorder::SetActive(nullptr);
        game::GameScene::ForgetArt();
    }

    // Static because it is called to initialise the first member, before the rest of the object
    // exists.
    static engine::WindowOptions Options(const AppOptions& o) {
        engine::WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        wo.software = o.software;
        // The pace is the tour's own: a frame is drawn as soon as the last one is shown.
        wo.vsync = false;
        return wo;
    }

    // Needs the renderer and the input to exist already. Drawable size is in pixels, while window
    // size is in the units mouse events use, and the two can differ on a high-density display.
    // Both are kept, since ScreenToWindow scales by their ratio.
    void Relayout() {
        int dw = 0, dh = 0;
        window.DrawableSize(dw, dh);
        window.WindowSize(windowWidth, windowHeight);
        viewport = engine::Viewport::Fit(dw, dh);
        renderer.SetViewport(viewport);
        input.SetLayout(viewport, windowWidth, windowHeight);
    }

    // The inverse of SdlInput::WindowToScreen: where in the window a screen point of the game is.
    void ScreenToWindow(float sx, float sy, int& wx, int& wy) const {
        // Drawable pixels per window unit: a drawable 1080 wide in a window 540 wide gives 2, so
        // with no left margin screen x 300 becomes window x 150. The fallback of 1 avoids a
        // division by a zero window size.
        const float kx = windowWidth > 0 ? static_cast<float>(viewport.drawableWidth) / windowWidth : 1.0f;
        const float ky = windowHeight > 0 ? static_cast<float>(viewport.drawableHeight) / windowHeight : 1.0f;
        wx = static_cast<int>(std::lround((sx + static_cast<float>(viewport.x)) / kx));
        // Screen y grows upwards and window y downwards, hence the subtraction: with a viewport
        // 1920 high, no margin and ky 2, screen y 480 becomes (1920 - 480) / 2 = 720.
        wy = static_cast<int>(std::lround((static_cast<float>(viewport.height) - sy + static_cast<float>(viewport.y)) / ky));
    }

    // Must stay the first member: the renderer is constructed from it, and as members are
    // destroyed in reverse order it outlives all that draws through it.
    engine::Window window;
    engine::Engine engine;
    WindowSound sound;
    engine::SpriteSource art;
    engine::Renderer renderer;
    engine::SdlInput input;
    // The defeat clip's recorder, as in the game's window.
    engine::ScreenRecorder clipRecorder;
    engine::Viewport viewport;
    int windowWidth = 0, windowHeight = 0;
};

// The options are kept as a copy, so a size step can change them without touching the caller's.
TourPlayer::TourPlayer(const AppOptions& options, TourScript script) : _options(options), _script(std::move(script)) {}

// Defined here because deleting the two unique_ptr members needs the full types of Window and
// WindowBackend, which the header only declares.
TourPlayer::~TourPlayer() = default;

int TourPlayer::Run() {
    // Stays null until the first step is played, so errors during the setup are reported without a
    // line number.
    const TourStep* current = nullptr;
    try {
        if (!_options.dataFolder) throw StepFailure("a tour needs --data DIR, a folder of its own for the saves", 2);
        try {
            tools::PrepareFolder(*_options.dataFolder);
        } catch (const tools::ToolFileError& e) {
            throw StepFailure("the data folder " + _options.dataFolder->string() + ": " + e.what(), 2);
        }
        if (!std::filesystem::is_directory(_options.shotsFolder))
            throw StepFailure("the pictures folder " + _options.shotsFolder.string() + " does not exist", 2);
        // The tour's game begins before its seeds and saves are given.
        game::Session::Begin();
        // Has to come before WriteSaves, which writes into the folder Device names.
        engine::Device::SetDataFolder(*_options.dataFolder);
        WriteSaves();
        // Seeds given before the first step of play decide the level the scene builds.
        size_t first = 0;
        std::string firstScene = game::GameScene::NAME;
        bool withBackend = false;
        const auto& steps = _script.steps();
        // Stops at the first step that is not setup and leaves its index in first. For seed, size,
        // tap it ends at 2, and play starts with the tap. Save steps are passed over because
        // WriteSaves has handled them; of several seeds the last one counts.
        for (; first < steps.size(); ++first) {
            if (steps[first].kind == TourStep::Kind::Seed) {
                game::Helpers::SeedRandom(steps[first].seed);
            } else if (steps[first].kind == TourStep::Kind::Backend) {
                withBackend = true;
            } else if (steps[first].kind == TourStep::Kind::Scene) {
                firstScene = steps[first].name;
            } else if (steps[first].kind == TourStep::Kind::Size) {
                // Takes effect because the window is built from _options only after this loop.
                _options.width = steps[first].number;
                _options.height = steps[first].height;
            } else if (steps[first].kind != TourStep::Kind::Save) {
                break;
            }
        }
        if (_options.tourLog) {
            _log.open(*_options.tourLog, std::ios::trunc);
            if (!_log) throw StepFailure("cannot write the tour log " + _options.tourLog->string(), 2);
            _log << "# frame, tour line, game state, frames the sound device had mixed\n";
        }
        _window = std::make_unique<Window>(_options);
        engine::Application::Reset();
        // Loads the saves, so it must follow WriteSaves and come before the backend's Attach,
        // which expects them loaded.
        RegisterScenes(_window->art);
        // A tour is a development run: its log stays on, whatever the build.
        game::SplashScreen::KeepLog = true;
        if (!engine::SceneManager::Has(firstScene)) throw StepFailure("there is no scene '" + firstScene + "'", 2);
        if (withBackend) {
            _backend = std::make_unique<WindowBackend>(_options.serverUrl, engine::Device::DataFolder());
            _backend->Attach();
        }
        WindowSound::CreateServices(firstScene);
        engine::SceneManager::Load(firstScene);
        engine::Log::Info("tour window open: " + _window->window.RendererName());
        Frame();
        for (size_t i = first; i < steps.size(); ++i) {
            current = &steps[i];
            Play(steps[i]);
        }
        // Called inside the try block because it can still fail the tour with status 2. A tour
        // that stops early leaves a log without the device line.
        WriteDevice();
        engine::Log::Info("tour finished after " + std::to_string(steps.size()) + " steps");
        // The backend goes first, disconnecting its client and stopping any server of its own
        // while the engine and window still exist. Both handlers below keep the same order.
        _backend.reset();
        _window.reset();
        return 0;
    } catch (const StepFailure& e) {
        std::fputs(tools::ErrorLine("valkyn", _options.tour->string() + ": " + e.what()).c_str(), stderr);
        _backend.reset();
        _window.reset();
        return e.status;
    } catch (const std::exception& e) {
        // Reached for instance when Frame throws because the window was closed; the line of the
        // step being played is added here.
        std::fputs(tools::ErrorLine("valkyn", _options.tour->string() + ": " +
                                                  (current ? At(*current) : std::string()) + e.what())
                       .c_str(),
                   stderr);
        _backend.reset();
        _window.reset();
        return 1;
    }
}

// Goes through the whole script, so a save line placed after play steps is still written before
// the game starts.
void TourPlayer::WriteSaves() {
    for (const TourStep& step : _script.steps()) {
        if (step.kind != TourStep::Kind::Save) continue;
        try {
            game::SaveRecord record = game::SaveJson::FromJson(tools::ReadInputFile(step.file, 1u << 20));
            // The record is a variant, and the type it holds supplies the file name, so the tour
            // line need not name the target.
            const std::string name = std::visit([](const auto& r) { return std::string(std::decay_t<decltype(r)>::FILE_NAME); }, record);
            engine::WriteFileAtomic(engine::Device::DataFolder() / name, game::SaveFormat::Encode(record), false);
        } catch (const std::exception& e) {
            throw StepFailure(At(step) + step.file.string() + ": " + e.what(), 2);
        }
    }
}

void TourPlayer::Play(const TourStep& step) {
    // Frame writes this into the log, tying each logged frame to the step that ran it.
    _line = step.line;
    switch (step.kind) {
    case TourStep::Kind::Save: // done before the game started
    case TourStep::Kind::Scene:
    case TourStep::Kind::Backend:
    case TourStep::Kind::Size: break;
    case TourStep::Kind::Type: Type(step); break;
    case TourStep::Kind::Arrive: Arrive(step); break;
    case TourStep::Kind::Seed: game::Helpers::SeedRandom(step.seed); break;
    case TourStep::Kind::Tap: Tap(step); break;
    case TourStep::Kind::Button: Button(step); break;
    case TourStep::Kind::Key: Key(); break;
    case TourStep::Kind::Wait:
        for (int i = 0; i < step.number; ++i) Frame();
        break;
    case TourStep::Kind::Until: Until(step); break;
    case TourStep::Kind::Shot: Shot(step); break;
    case TourStep::Kind::Pace:
        _realPace = step.number == 1;
        // Restarts the clock, so time spent before this step is not counted against the first
        // paced frame.
        _frameStart = SDL_GetPerformanceCounter();
        break;
    }
}

void TourPlayer::Frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) throw std::runtime_error("the window was closed during the tour");
        if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) _window->Relayout();
            // Focus comes and goes with the X server's whims; a tour never pauses.
            continue;
        }
        _window->input.Handle(e);
    }
    _window->engine.Frame();
    _window->renderer.Draw();
    // Must sit between drawing and presenting: SDL does not guarantee the back buffer's contents
    // after a present.
    _window->clipRecorder.CaptureFrame(_window->window.renderer(), _window->renderer.viewport());
    SDL_RenderPresent(_window->window.renderer());
    ++_frames;
    if (_log.is_open()) {
        const game::GameManager* gm = game::GameManager::Instance.Get();
        const auto* mixer = dynamic_cast<const engine::MixerAudio*>(&engine::Audio::Backend());
        // Written after the engine has advanced, so the state is the one this frame ended in.
        // Without a game manager it reads "none", and without the mixer backend the count is 0.
        _log << _frames << ' ' << _line << ' ' << (gm ? game::GameStateName(gm->State) : "none") << ' '
             << (mixer ? mixer->MixedFrames() : 0) << '\n';
    }
    if (_realPace) {
        // Frames at the player's pace: the sound device plays in real time.
        const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - _frameStart) / frequency;
        const double frame = 1.0 / TourScript::FRAMES_PER_SECOND;
        // With 5 ms already spent, 11.67 ms of the 16.67 remain, passed to SDL_Delay as 11. A
        // frame that overran does not sleep.
        if (spent < frame) SDL_Delay(static_cast<Uint32>((frame - spent) * 1000.0));
    }
    // Taken after the sleep, so the wait is not counted as work of the next frame.
    _frameStart = SDL_GetPerformanceCounter();
}

void TourPlayer::WriteDevice() {
    if (!_log.is_open()) return;
    const auto* mixer = dynamic_cast<const engine::MixerAudio*>(&engine::Audio::Backend());
    _log << "device " << (mixer ? mixer->DeviceFrequency() : 0) << ' ' << (mixer ? mixer->DeviceChannels() : 0) << '\n';
    _log.flush();
    // A stream keeps its failure state, so this one check after the flush also catches a write
    // that failed on an earlier frame.
    if (!_log) throw StepFailure("cannot write the tour log " + _options.tourLog->string(), 2);
}

// Takes game screen coordinates and exactly two frames. The motion is queued first so the pointer
// is in place before the press, and the release waits for the second frame so that the game runs
// one frame with the button held.
void TourPlayer::PressAt(float screenX, float screenY) {
    int x = 0, y = 0;
    _window->ScreenToWindow(screenX, screenY, x, y);
    const Uint32 id = SDL_GetWindowID(_window->window.sdl());
    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = x;
    motion.motion.y = y;
    SDL_Event button{};
    button.button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = id;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.state = SDL_PRESSED;
    button.button.clicks = 1;
    button.button.x = x;
    button.button.y = y;
    SDL_PushEvent(&motion);
    SDL_PushEvent(&button);
    Frame();
    button.button.type = SDL_MOUSEBUTTONUP;
    button.button.state = SDL_RELEASED;
    SDL_PushEvent(&button);
    Frame();
}

void TourPlayer::Tap(const TourStep& step) {
    const std::optional<engine::Vec2> screen = game::CellScreenPoint(step.number);
    // A tap does not wait for the board, unlike Button for its control; a tour has to reach a
    // state with a board first, for example with an until step.
    if (!screen || !game::MapManager::Initialized)
        throw StepFailure(At(step) + "tap " + std::to_string(step.number) + ": no board is showing", 1);
    PressAt(screen->x, screen->y);
}

void TourPlayer::Button(const TourStep& step) {
    for (int i = 0; i <= BUTTON_WAIT_FRAMES; ++i) {
        // Looked up afresh on each pass, since the object may be created, replaced or made
        // interactable while the frames run.
        engine::GameObject* obj = engine::GameObject::Find(step.name);
        auto* rect = obj ? obj->GetComponent<engine::RectTransform>() : nullptr;
        auto* control = obj ? obj->GetComponent<engine::Selectable>() : nullptr;
        if (rect && control && control->IsInteractable()) {
            const engine::Vec2 screen = rect->ScreenCenter();
            PressAt(screen.x, screen.y);
            return;
        }
        Frame();
    }
    throw StepFailure(At(step) + "button " + step.name + ": no such button showed within " +
                          std::to_string(BUTTON_WAIT_FRAMES / TourScript::FRAMES_PER_SECOND) + " s",
                      1);
}

// The back key is sent as Escape, with press and release in separate frames as in PressAt.
void TourPlayer::Key() {
    SDL_Event key{};
    key.key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(_window->window.sdl());
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&key);
    Frame();
    key.key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    SDL_PushEvent(&key);
    Frame();
}

void TourPlayer::Type(const TourStep& step) {
    if (!engine::TextField::Focused()) throw StepFailure(At(step) + "type: no text field has the focus", 1);
    // SDL's text events carry a few bytes each: the text goes in pieces that end on whole characters.
    const std::string& text = step.name;
    size_t at = 0;
    while (at < text.size()) {
        // The event's text field holds 32 bytes, one kept for the terminator, so a piece has at
        // most 31. If a two-byte character sits at bytes 30 and 31, the cut at 31 would split it;
        // the loop below moves it back to 30 and the character opens the next piece.
        size_t end = std::min(text.size(), at + sizeof(SDL_TextInputEvent::text) - 1);
        while (end > at && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        SDL_Event e{};
        e.text.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(_window->window.sdl());
        // copy adds no terminator; the zeroed event supplies it.
        text.copy(e.text.text, end - at, at);
        SDL_PushEvent(&e);
        at = end;
    }
    // All the pieces are queued by now and are handled in this single frame.
    Frame();
}

void TourPlayer::Arrive(const TourStep& step) {
    // The name alone is not enough: with a load pending, the active scene is about to be replaced.
    auto there = [&] { return engine::SceneManager::ActiveSceneName() == step.name && !engine::SceneManager::HasPendingLoad(); };
    for (int i = 0; i < step.number && !there(); ++i) Frame();
    if (!there())
        throw StepFailure(At(step) + "the game did not arrive at " + step.name + " within " + std::to_string(step.number) +
                              " frames (it shows " + engine::SceneManager::ActiveSceneName() + ")",
                          1);
}

bool TourPlayer::InState(game::GameState state) const {
    const game::GameManager* gm = game::GameManager::Instance.Get();
    // While a load is pending the manager may belong to the scene being left, so its state does
    // not count.
    if (!gm || gm->State != state || engine::SceneManager::HasPendingLoad()) return false;
    // A new scene's controller starts in the hero's turn before its board is built.
    return state != game::GameState::PlayerTurn || game::MapManager::Initialized;
}

// Looks before each frame and once more after the last, so a state already reached costs no frame
// and a limit of 600 plays at most 600.
void TourPlayer::Until(const TourStep& step) {
    for (int i = 0; i < step.number; ++i) {
        if (InState(step.state)) return;
        Frame();
    }
    if (InState(step.state)) return;
    const game::GameManager* gm = game::GameManager::Instance.Get();
    throw StepFailure(At(step) + "the game did not reach " + game::GameStateName(step.state) + " within " +
                          std::to_string(step.number) + " frames (it is in " +
                          (gm ? game::GameStateName(gm->State) : "no game scene") + ")",
                      1);
}

void TourPlayer::Shot(const TourStep& step) {
    // The picture shows the game as the last frame left it: drawn again, read back, then shown.
    SDL_Renderer* sdl = _window->window.renderer();
    // Only the renderer runs here, not the engine, so a picture takes no game time and adds no
    // line to the log. The capture must precede the present for the same reason as in Frame.
    _window->renderer.Draw();
    engine::SurfacePtr picture = engine::Screenshot::Capture(sdl);
    SDL_RenderPresent(sdl);
    const std::filesystem::path file = _options.shotsFolder / (step.name + ".png");
    try {
        engine::Screenshot::SavePng(picture.get(), file);
    } catch (const std::exception& e) {
        throw StepFailure(At(step) + e.what(), 2);
    }
    engine::Log::Info("tour picture " + file.string());
}

// options.tour must be set, as it is dereferenced unchecked. A script that cannot be read or
// parsed ends with status 2 before a window is opened.
int RunTour(const AppOptions& options) {
    int rc = 0;
    try {
        TourScript script = TourScript::Load(*options.tour);
        // The player is a temporary that is destroyed at the end of this statement, so its window
        // and renderer are gone before SDL_Quit.
        rc = TourPlayer(options, std::move(script)).Run();
    } catch (const TourError& e) {
        std::fputs(tools::ErrorLine("valkyn", options.tour->string() + ": " + e.what()).c_str(), stderr);
        rc = 2;
    }
    SDL_Quit();
    return rc;
}

} // namespace valkyn
