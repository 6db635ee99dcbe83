#pragma once
// The defeat clip as a GIF file: one palette for the whole clip (libimagequant over every
// frame's changed part, Floyd-Steinberg dithering), written with giflib, looping forever. Each
// frame after the first holds only the rectangle that changed, its unchanged pixels transparent
// over the frame before; the frames after the first are mapped onto the palette on a few threads.
// The export runs on a worker of its own; its progress and end are read on the main thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/ScreenRecorder.h"

namespace game {

struct GifOptions {
    // libimagequant's quality goal (0 to 100).
    int Quality = 70;
    // Floyd-Steinberg strength (0 to 1): half strength keeps the art's edges (the SSIM to the
    // frames is higher than at full strength) while still breaking up the bands.
    float Dithering = 0.5f;
    // libimagequant's speed (1 to 10): from 8 on it skips its slow per-image dither map, which
    // costs the clip several times the export's time for little a viewer sees.
    int Speed = 8;
};

// The delay of each frame in hundredths of a second, rounded on the running time so that the
// clip keeps its frame rate (15 fps: 7, 7, 6, 7, 7, 6...).
std::vector<int> GifDelays(size_t frames, int fps);

// Encodes the clip into GIF bytes. progress (0 to 1) is called from the calling thread.
// Throws std::runtime_error with the reason when the clip cannot be encoded.
std::string EncodeGif(const engine::RecordedClip& clip, const GifOptions& options = {},
                      const std::function<void(float)>& progress = {});

// Reads PNG frames in name order into a clip (at the frames' own size); throws
// std::runtime_error naming the file that cannot be read or differs in size.
std::shared_ptr<engine::RecordedClip> ReadPngFrames(const std::filesystem::path& folder, int fps);
// Writes each frame of the clip as frame-NNNN.png in the folder.
void WritePngFrames(const engine::RecordedClip& clip, const std::filesystem::path& folder);

class GifExport {
public:
    // Starts at once on a worker of the highest priority the process may give.
    GifExport(std::shared_ptr<const engine::RecordedClip> clip, std::filesystem::path file, GifOptions options = {});
    ~GifExport();
    GifExport(const GifExport&) = delete;
    GifExport& operator=(const GifExport&) = delete;

    float Progress() const { return _progress.load(); }
    bool Finished() const { return _finished.load(); }
    // After Finished: empty when the file is written, else why it is not.
    std::string Failure() const;
    const std::filesystem::path& File() const { return _file; }

private:
    std::shared_ptr<const engine::RecordedClip> _clip;
    std::filesystem::path _file;
    std::atomic<float> _progress{0.0f};
    std::atomic<bool> _finished{false};
    mutable std::mutex _mutex;
    std::string _failure;
    std::thread _worker;
};

} // namespace game
