#pragma once
// The screen recorder behind the defeat clip: frames read back from the renderer after they are
// drawn, at most `fps` a second, and handed to a worker that scales them to the recording's size
// and packs each against the one before it (a turn's frames differ in a few small places), so
// the main thread pays only the read-back and a rolling recording of a few turns stays small.
//
// Pixels are 32-bit words whose bytes in memory are R, G, B, A (SDL_PIXELFORMAT_RGBA32).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct SDL_Renderer;
struct SDL_Rect;

namespace engine {

struct Sprite;
struct Viewport;

struct RecorderSettings {
    int width = 270;
    int height = 480;
    int fps = 15;
    // A clip longer than this keeps its first seconds (a turn cycle takes two or three).
    float maxSeconds = 8.0f;
};

// One frame as the changes from the frame before it in its clip (a clip's first stands alone):
// words of (kind << 30 | count), a kind being skip (unchanged), run (one colour, the next word)
// or literal (count colours follow).
struct PackedFrame {
    std::vector<uint32_t> words;
    size_t Bytes() const { return words.size() * sizeof(uint32_t); }

    static PackedFrame Pack(const uint32_t* frame, const uint32_t* previous, size_t pixels);
    // Writes the frame over `frame`, which holds the frame before it (anything before a clip's
    // first). False when the words do not make a frame of that many pixels.
    bool Unpack(uint32_t* frame, size_t pixels) const;
};

// The frames of one recording, oldest first.
class RecordedClip {
public:
    int Width = 0, Height = 0, Fps = 0;
    std::vector<std::shared_ptr<const PackedFrame>> Frames;

    size_t Bytes() const;
    // Frees the frames; disposing twice is an error (the clip no longer holds anything).
    void Dispose();
    bool Disposed() const { return _disposed; }

private:
    bool _disposed = false;
};

// Reads a clip's frames in order, each whole.
class ClipReader {
public:
    explicit ClipReader(const RecordedClip& clip);
    // Moves to the next frame (the first at the first call); false after the last, or when a
    // frame does not unpack.
    bool Next();
    // Back to before the first frame.
    void Rewind();
    const uint32_t* Pixels() const { return _pixels.data(); }
    size_t Index() const { return _next - 1; }

private:
    const RecordedClip& _clip;
    std::vector<uint32_t> _pixels;
    size_t _next = 0;
};

class ScreenRecorder {
public:
    explicit ScreenRecorder(RecorderSettings settings = {});
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // The recorder of the running frame loop (none in runs that draw nothing).
    static ScreenRecorder* Active();
    static void SetActive(ScreenRecorder* recorder);

    const RecorderSettings& Settings() const { return _settings; }
    bool IsRecording() const { return _clip != nullptr; }
    void Start();
    // Ends the recording once the worker has packed its frames; none when not recording.
    std::shared_ptr<RecordedClip> Stop();

    // Main thread, after a frame is drawn and before it is presented: takes the frame when one is
    // due. `area` is the game's part of the target (none: all of it).
    void Capture(SDL_Renderer* renderer, const SDL_Rect* area, float deltaSeconds);
    // The same for the game's viewport, after a frame of the engine's clock.
    void CaptureFrame(SDL_Renderer* renderer, const Viewport& viewport);

    // Puts an RGBA frame into the sprite, through a streaming texture of the renderer the frames
    // come from; without one (nothing drawn yet) the sprite keeps no texture.
    void ShowFrame(Sprite& sprite, const uint32_t* pixels, int width, int height);

    // Main-thread seconds spent taking frames, and how many were taken, since the start.
    double CaptureSeconds() const { return _captureSeconds; }
    int CapturedFrames() const { return _captured; }
    // Frames not taken because the worker was behind.
    int DroppedFrames() const { return _dropped; }

    // Scales an ARGB8888 picture (the read-back's words) to an RGBA one of another size, by
    // averaging the pixels each target pixel covers.
    static void Downscale(const uint32_t* source, int sourceWidth, int sourceHeight, int sourcePitchPixels, uint32_t* target,
                          int width, int height);

private:
    struct Job {
        std::shared_ptr<RecordedClip> clip;
        uint64_t recording = 0;
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
    };
    void WorkerLoop();

    RecorderSettings _settings;
    std::shared_ptr<RecordedClip> _clip;
    uint64_t _recording = 0;
    double _due = 0.0, _elapsed = 0.0;
    bool _started = false;
    int _clipFrames = 0;
    SDL_Renderer* _renderer = nullptr;
    double _captureSeconds = 0.0;
    int _captured = 0, _dropped = 0;

    std::mutex _mutex;
    std::condition_variable _wake, _idle;
    std::deque<Job> _jobs;
    std::vector<std::vector<uint32_t>> _spare;
    bool _busy = false, _stopping = false;
    // Only the worker touches these: the clip it last packed into and that clip's last frame.
    uint64_t _lastRecording = 0;
    std::vector<uint32_t> _lastFrame;
    std::thread _worker;
};

} // namespace engine
