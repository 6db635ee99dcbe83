/*
 * Makes one GIF from a recorded run or from a folder of PNG frames. RunClipTool checks the
 * arguments and output paths first, so a wrong command fails before a replay is played. For a run,
 * RecordReplayClip plays it with an offscreen renderer and an active recorder, copies the turn
 * cycles after each frame and joins the last of them. Both sources end in a RecordedClip, which is
 * encoded in memory and then written. Status 2 means bad arguments or input, 1 an empty clip or
 * failed output.
 */
#include "tools/ClipTool.h"

#include <SDL.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/device/FileIO.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Viewport.h"
#include "engine/render/Window.h"
#include "game/online/GifExporter.h"
#include "game/online/GifHandler.h"
#include "game/scenes/GameScene.h"
#include "tools/Replay.h"
#include "tools/ScratchFolder.h"
#include "tools/ToolFiles.h"

namespace tools {

namespace {

constexpr const char* TOOL = "valkyn clip";

void Usage(std::ostream& out) {
    out << "Usage: valkyn clip --replay FILE --out CLIP.gif [--frames-out DIR] [--art DIR]\n"
           "       valkyn clip --frames-in DIR --fps N --out CLIP.gif\n"
           "  the defeat clip of a recorded run (its last three turn cycles), or a folder of PNG\n"
           "  frames, as the game's GIF exporter writes it\n";
}

// The turn cycles the scene's clip handler keeps, copied as they change: the scene (and its
// handler's clips) are gone when the replay returns.
struct CycleWatch {
    const game::GifHandler* handler = nullptr;
    // Addresses of the clips at the last look, used for comparison alone: the clips may be gone by
    // now, so never follow them.
    std::vector<const engine::RecordedClip*> seen;
    // The shared frame pointers keep the pictures alive after the handler has dropped a clip.
    std::vector<std::vector<std::shared_ptr<const engine::PackedFrame>>> cycles;
    // Counts a clip when it first appears and never goes down, so it can exceed the number of
    // cycles held.
    int total = 0;

    void Look() {
        game::GifHandler* gif = game::GifHandler::Instance.Get();
        // With no handler the copies stay as they are, which is how they outlive the scene.
        if (!gif) return;
        if (gif != handler) {
            handler = gif;
            seen.clear();
            cycles.clear();
        }
        const auto& clips = gif->Clips();
        std::vector<const engine::RecordedClip*> now;
        for (const auto& c : clips) now.push_back(c.get());
        // Most of the cost is avoided here when the list is unchanged. When {A, B, C} becomes {B,
        // C, D}, total grows by one for D and the copies are rebuilt as B, C, D.
        if (now == seen) return;
        for (const auto& c : clips)
            if (std::find(seen.begin(), seen.end(), c.get()) == seen.end()) ++total;
        seen = now;
        cycles.clear();
        for (const auto& c : clips) cycles.push_back(c->Frames);
    }
};

} // namespace

ClipFromReplay RecordReplayClip(const std::filesystem::path& replay, const std::filesystem::path& artFolder,
                                engine::RecorderSettings settings) {
    // Read before anything is set up for drawing, so a bad file throws at once.
    const ReplayFile file = ReadReplay(replay);
    // Drawn at the headless screen's size: the replay's pointer positions are in its pixels.
    const int drawWidth = engine::Screen::width, drawHeight = engine::Screen::height;
    engine::OffscreenTarget target(drawWidth, drawHeight);
    SDL_Renderer* sdl = target.renderer();
    std::optional<engine::SpriteSource> art;
    // Taking an error code keeps an unreadable art folder from throwing; the run is then drawn in
    // plain shapes.
    std::error_code ec;
    // The art's animations take their own time: a run recorded by frame (the monkey's) plays as
    // recorded only in the plain shapes it was recorded in. Actions wait for the run, so a run
    // recorded by action is drawn with the game's art.
    if (file.ByActions() && !artFolder.empty() && std::filesystem::is_directory(artFolder, ec)) {
        art.emplace(artFolder);
        art->SetRenderer(sdl);
        game::GameScene::Register(*art);
    }
    // Declared after the art so that it is destroyed first: the scene forgets the art while the
    // sprites still exist, also when the replay throws.
    struct ArtReset {
        ~ArtReset() { game::GameScene::ForgetArt(); }
    } artReset;
    engine::Renderer renderer(sdl);
    if (art) renderer.SetArt(&*art);
    renderer.SetViewport(engine::Viewport::Fit(drawWidth, drawHeight));
    engine::ScreenRecorder recorder(settings);
    engine::ScreenRecorder::SetActive(&recorder);
    // Destroyed before the recorder, so the active pointer never outlasts the object it points to.
    struct ActiveReset {
        ~ActiveReset() { engine::ScreenRecorder::SetActive(nullptr); }
    } activeReset;

    CycleWatch watch;
    ReplayOptions options;
    // The order matters: the capture takes what Draw has just put on the SDL renderer, and Look
    // comes last so that clips gained in this frame are copied before a later one can push them
    // out.
    options.afterFrame = [&] {
        renderer.Draw();
        recorder.CaptureFrame(sdl, renderer.viewport());
        watch.Look();
    };
    const ReplayOutcome outcome = PlayReplay(file, options);
    // The cycle under way when the run ended, as the defeat panel stops it.
    std::vector<std::vector<std::shared_ptr<const engine::PackedFrame>>> cycles = watch.cycles;
    if (std::shared_ptr<engine::RecordedClip> last = recorder.Stop()) {
        // Goes to the end to keep the cycles oldest first. If that makes one more than MAX_CLIPS,
        // the loop below drops the oldest from the front.
        cycles.push_back(last->Frames);
        ++watch.total;
    }
    while (cycles.size() > static_cast<size_t>(game::GifHandler::MAX_CLIPS)) cycles.erase(cycles.begin());
    ClipFromReplay result;
    result.end = outcome.result.end;
    result.diff = outcome.diff;
    result.captureSeconds = recorder.CaptureSeconds();
    result.capturedFrames = recorder.CapturedFrames();
    result.cycles = watch.total;
    result.clip = std::make_shared<engine::RecordedClip>();
    // Size and rate come from the settings, so they are filled in even when no cycle was recorded
    // and Frames stays empty; the caller must check for that.
    result.clip->Width = settings.width;
    result.clip->Height = settings.height;
    result.clip->Fps = settings.fps;
    for (auto& c : cycles) result.clip->Frames.insert(result.clip->Frames.end(), c.begin(), c.end());
    return result;
}

int RunClipTool(const std::vector<std::string>& args, const std::filesystem::path& artFolder, std::ostream& out,
                std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    std::optional<std::filesystem::path> replay, framesIn, framesOut, output;
    std::filesystem::path art = artFolder;
    // Zero stands for "not given", as an accepted value is at least 1.
    int fps = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = a == "--replay" || a == "--frames-in" || a == "--frames-out" || a == "--out" || a == "--fps" || a == "--art";
        if (!valued) {
            err << ErrorLine(TOOL, "unexpected '" + a + "' (try valkyn clip --help)");
            return 2;
        }
        if (i + 1 >= args.size()) {
            err << ErrorLine(TOOL, a + " needs a value (try valkyn clip --help)");
            return 2;
        }
        // The next word is taken whatever it is, so "--out --fps" names a file "--fps". A repeated
        // option replaces the earlier value.
        const std::string& v = args[++i];
        if (a == "--replay") replay = v;
        if (a == "--frames-in") framesIn = v;
        if (a == "--frames-out") framesOut = v;
        if (a == "--out") output = v;
        if (a == "--art") art = v;
        if (a == "--fps") {
            // Length and digits are tested before std::stoi, which would throw on letters or a
            // huge number. "007" passes as 7, while "0", "101" and "-5" are refused.
            if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
                std::stoi(v) > 100) {
                err << ErrorLine(TOOL, "--fps needs a whole number from 1 to 100, not '" + v + "'");
                return 2;
            }
            fps = std::stoi(v);
        }
    }
    // The two has_value results are equal when both sources are given or neither is, and both
    // cases are errors.
    if (!output || replay.has_value() == framesIn.has_value()) {
        err << ErrorLine(TOOL, "expected --out CLIP.gif and one of --replay FILE or --frames-in DIR (try valkyn clip --help)");
        return 2;
    }
    if (framesIn && fps == 0) {
        err << ErrorLine(TOOL, "--frames-in needs --fps N");
        return 2;
    }
    if (replay && fps != 0) {
        err << ErrorLine(TOOL, "--fps goes with --frames-in; a replay is recorded at the game's rate");
        return 2;
    }
    if (framesOut && !replay) {
        err << ErrorLine(TOOL, "--frames-out goes with --replay");
        return 2;
    }
    try {
        // The inner handler only adds the option's name to the message; its new exception leaves
        // for the outer handler, which prints it and returns 2.
        try {
            CheckOutputFile(*output);
        } catch (const std::exception& e) {
            throw ToolFileError("--out " + output->string() + ": " + e.what());
        }
        std::filesystem::path folder = output->parent_path();
        // A bare "clip.gif" has an empty parent path, which is_directory would not accept as the
        // current folder.
        if (folder.empty()) folder = ".";
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) throw ToolFileError(output->string() + ": folder " + folder.string() + " does not exist");
        // Comes after the --out checks, so a bad output path leaves the frames folder alone.
        if (framesOut) PrepareFolder(*framesOut);
    } catch (const std::exception& e) {
        err << ErrorLine(TOOL, e.what());
        return 2;
    }
    engine::Log::SetSink([&err](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Error) err << Escaped(line) << "\n";
    });
    // The sink holds a reference to err, so it must be removed on every way out of this function.
    struct SinkReset {
        ~SinkReset() { engine::Log::SetSink(nullptr); }
    } sinkReset;
    std::shared_ptr<engine::RecordedClip> clip;
    std::string from;
    try {
        if (replay) {
            ClipFromReplay recorded = RecordReplayClip(*replay, art);
            clip = recorded.clip;
            // The clip shows the run as it went; a replay that no longer matches says so.
            if (!recorded.diff.empty()) err << TOOL << ": " << Escaped(replay->string() + ": the replay diverged at " + recorded.diff) << "\n";
            // A run with 7 cycles reads "last 3 of 7" when MAX_CLIPS is 3, a short one "last 2 of
            // 2".
            from = "the run's last " + std::to_string(std::min(recorded.cycles, game::GifHandler::MAX_CLIPS)) + " of " +
                   std::to_string(recorded.cycles) + " turn cycles (" + recorded.end + ")";
            // Written before the GIF is encoded, so these files remain if encoding fails.
            if (framesOut) game::WritePngFrames(*clip, *framesOut);
        } else {
            clip = game::ReadPngFrames(*framesIn, fps);
            from = framesIn->string();
        }
    } catch (const ReplayError& e) {
        // The handlers go from the specific types to std::exception, which would otherwise catch
        // them all and lose the replay's name or the scratch folder's explanation.
        err << ErrorLine(TOOL, replay->string() + ": " + e.what());
        return 2;
    } catch (const std::filesystem::filesystem_error& e) {
        err << ErrorLine(TOOL, ScratchFolderProblem(e));
        return 2;
    } catch (const std::exception& e) {
        err << ErrorLine(TOOL, e.what());
        return 2;
    }
    if (clip->Frames.empty()) {
        err << ErrorLine(TOOL, "nothing was recorded: the run has no turn cycle to show");
        return 1;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const std::string gif = game::EncodeGif(*clip, game::GifOptions{game::GifHandler::EXPORT_QUALITY});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The whole GIF is ready before the output is touched, so a failed encoding leaves an
        // existing file as it was. The time reported leaves out this write.
        engine::WriteFileAtomic(*output, gif, true);
        out << TOOL << ": " << Escaped(output->string()) << ": " << clip->Frames.size() << " frames of " << clip->Width << "x"
            << clip->Height << " at " << clip->Fps << " fps from " << Escaped(from) << ", " << gif.size() << " bytes, encoded in "
            << static_cast<int>(seconds * 1000.0) << " ms\n";
    } catch (const std::exception& e) {
        err << ErrorLine(TOOL, e.what());
        return 1;
    }
    return 0;
}

} // namespace tools
