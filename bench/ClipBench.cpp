// The defeat clip: what the recorder costs the main thread per frame it takes, how large the
// rolling recording of three turn cycles is, and the GIF exporter beside FFmpeg's two-pass GIF
// (palettegen + paletteuse) on the same frames of a real run: time, size and SSIM to the frames.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "engine/device/FileIO.h"
#include "engine/render/ScreenRecorder.h"
#include "engine/render/Window.h"
#include "game/online/GifExporter.h"
#include "game/online/GifHandler.h"
#include "tools/ClipTool.h"

namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return text;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
    return text;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// FFmpeg's mean SSIM of a GIF's pictures to the PNG frames; 0 when it cannot say.
double Ssim(const fs::path& gif, const fs::path& frames) {
    const std::string text = Output("ffmpeg -v info -nostats -i '" + gif.string() + "' -framerate 15 -i '" + (frames / "frame-%04d.png").string() +
                                    "' -lavfi '[0:v]setpts=N,format=rgb24[a];[1:v]setpts=N,format=rgb24[b];[a][b]ssim' -f null - 2>&1");
    const size_t at = text.rfind("All:");
    return at == std::string::npos ? 0.0 : std::stod(text.substr(at + 4));
}

struct Comparison {
    bool ok = false;
    std::string why;
    size_t frames = 0;
    double oursSeconds = 0, ffmpegSeconds = 0;
    size_t oursBytes = 0, ffmpegBytes = 0;
    double oursSsim = 0, ffmpegSsim = 0;
    // The three kept turn cycles, packed, and the recorder's read-back buffers at the window's size.
    size_t rollingBytes = 0;
    double captureSeconds = 0;
    int captured = 0;
};

// A real run's last three turn cycles, made once: the greedy bot's first eight turns of seed 5, replayed
// with the clip recorder on; then both encoders on its frames.
const Comparison& Compare() {
    static const Comparison result = [] {
        Comparison c;
        const fs::path dir = fs::temp_directory_path() / ("valkyn-clip-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "frames");
        Output(std::string(VALKYN_APP) + " sim --runs 1 --seed 5 --policy greedy --max-turns 8 --record '" + (dir / "runs").string() + "' >/dev/null 2>&1");
        fs::path replay;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "runs", ec)) replay = e.path();
        if (replay.empty()) {
            c.why = "the run could not be recorded";
            return c;
        }
        tools::ClipFromReplay clip = tools::RecordReplayClip(replay, VALKYN_ART_DIR);
        c.frames = clip.clip->Frames.size();
        c.rollingBytes = clip.clip->Bytes();
        game::WritePngFrames(*clip.clip, dir / "frames");

        auto start = std::chrono::steady_clock::now();
        auto frames = game::ReadPngFrames(dir / "frames", 15);
        const std::string gif = game::EncodeGif(*frames, game::GifOptions{game::GifHandler::EXPORT_QUALITY});
        engine::WriteFileAtomic(dir / "ours.gif", gif, false);
        c.oursSeconds = Seconds(start);
        c.oursBytes = gif.size();

        start = std::chrono::steady_clock::now();
        Output("ffmpeg -v error -y -framerate 15 -i '" + (dir / "frames" / "frame-%04d.png").string() +
               "' -filter_complex '[0:v]split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=floyd_steinberg:diff_mode=rectangle' '" +
               (dir / "ffmpeg.gif").string() + "' 2>&1");
        c.ffmpegSeconds = Seconds(start);
        c.ffmpegBytes = fs::file_size(dir / "ffmpeg.gif", ec);
        if (ec) {
            c.why = "ffmpeg made no GIF (scripts/setup installs it)";
            return c;
        }
        c.oursSsim = Ssim(dir / "ours.gif", dir / "frames");
        c.ffmpegSsim = Ssim(dir / "ffmpeg.gif", dir / "frames");
        fs::remove_all(dir, ec);
        c.ok = c.oursSsim > 0 && c.ffmpegSsim > 0;
        if (!c.ok) c.why = "ffmpeg could not measure the SSIM";
        return c;
    }();
    return result;
}

void Report(benchmark::State& state, double seconds) {
    const Comparison& c = Compare();
    for (auto _ : state) state.SetIterationTime(seconds);
    state.counters["frames"] = static_cast<double>(c.frames);
    state.counters["ours_ms"] = c.oursSeconds * 1000.0;
    state.counters["ffmpeg_ms"] = c.ffmpegSeconds * 1000.0;
    state.counters["speedup"] = c.ffmpegSeconds / c.oursSeconds;
    state.counters["kb"] = static_cast<double>(c.oursBytes) / 1024.0;
    state.counters["ffmpeg_kb"] = static_cast<double>(c.ffmpegBytes) / 1024.0;
    state.counters["size_ratio"] = static_cast<double>(c.oursBytes) / static_cast<double>(c.ffmpegBytes);
    state.counters["ssim"] = c.oursSsim;
    state.counters["ffmpeg_ssim"] = c.ffmpegSsim;
    state.counters["ssim_margin"] = c.oursSsim - c.ffmpegSsim;
}

void BM_ClipGifExport(benchmark::State& state) {
    if (!Compare().ok) {
        state.SkipWithError(Compare().why.c_str());
        return;
    }
    Report(state, Compare().oursSeconds);
}

void BM_ClipGifFfmpegTwoPass(benchmark::State& state) {
    if (!Compare().ok) {
        state.SkipWithError(Compare().why.c_str());
        return;
    }
    Report(state, Compare().ffmpegSeconds);
}

// The rolling recording: the three turn cycles the defeat panel would show, packed, plus the
// recorder's own buffers at the window's 540x960 (three frames queued, three spare, the last
// packed frame).
void BM_ClipRollingRecording(benchmark::State& state) {
    if (!Compare().ok) {
        state.SkipWithError(Compare().why.c_str());
        return;
    }
    const Comparison& c = Compare();
    for (auto _ : state) state.SetIterationTime(0.0);
    const double buffers = 6.0 * 540 * 960 * 4 + 270.0 * 480 * 4;
    state.counters["rolling_mb"] = (static_cast<double>(c.rollingBytes) + buffers) / (1024.0 * 1024.0);
    state.counters["packed_mb"] = static_cast<double>(c.rollingBytes) / (1024.0 * 1024.0);
    state.counters["frames"] = static_cast<double>(c.frames);
}

// One frame taken at the window's size from SDL's software renderer: the read-back and the
// hand-over to the worker, the main thread's whole share.
void BM_ClipRecorderCapture(benchmark::State& state) {
    engine::OffscreenTarget target(540, 960);
    engine::ScreenRecorder recorder;
    recorder.Start();
    int i = 0;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(target.renderer(), static_cast<Uint8>(i * 7), 90, 40, 255);
        SDL_RenderClear(target.renderer());
        SDL_Rect r{(i * 13) % 400, 300, 120, 120};
        SDL_SetRenderDrawColor(target.renderer(), 230, 200, 60, 255);
        SDL_RenderFillRect(target.renderer(), &r);
        ++i;
        // SDL batches the drawing until something needs the pixels; the frame's own drawing is
        // not the recorder's cost (the present would pay it anyway).
        SDL_RenderFlush(target.renderer());
        const auto start = std::chrono::steady_clock::now();
        recorder.Capture(target.renderer(), nullptr, 1.0f / 15.0f);
        state.SetIterationTime(Seconds(start));
        // A frame's time for the worker, as the game's frame loop gives it.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        if (i % 120 == 0) {
            recorder.Stop();
            recorder.Start();
        }
        state.ResumeTiming();
    }
    state.counters["dropped"] = recorder.DroppedFrames();
    recorder.Stop();
}

} // namespace

BENCHMARK(BM_ClipRecorderCapture)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_ClipRollingRecording)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipGifExport)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipGifFfmpegTwoPass)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
