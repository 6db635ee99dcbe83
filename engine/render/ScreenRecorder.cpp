/*
 * Records the screen into clips of packed frames and shows such frames on sprites. Capture() runs
 * on the drawing thread: when a frame is due it reads the pixels back and queues them as a job,
 * and one worker thread scales, packs and appends them to the clip. _mutex guards the queue, the
 * spare buffers, the busy and stopping flags and the worker's appending; _wake tells the worker
 * about work, _idle tells Stop() that a job is finished. A packed frame holds only changes from
 * the one before, so ClipReader has to unpack them in order into one lasting picture.
 */
#include "engine/render/ScreenRecorder.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/render/SpriteTexture.h"
#include "engine/render/Viewport.h"

namespace engine {

namespace {

// Each control word has its kind in the top two bits and a pixel count in the lower 30. SKIP
// stands alone, RUN is followed by one pixel value, LITERAL by as many values as it counts.
constexpr uint32_t SKIP = 0, RUN = 1, LITERAL = 2;
constexpr uint32_t MAX_COUNT = (1u << 30) - 1;
// Frames read back but not yet packed; beyond this a frame is skipped rather than queued.
constexpr size_t MAX_QUEUED = 3;

// Returns the slot by reference, so the same call serves for reading and setting. The pointer does
// not own the recorder.
ScreenRecorder*& ActiveSlot() {
    static ScreenRecorder* active = nullptr;
    return active;
}

// The count must not exceed MAX_COUNT, or it would spill into the kind bits. A RUN of 5 is
// 0x40000005.
void Put(std::vector<uint32_t>& words, uint32_t kind, size_t count) { words.push_back(kind << 30 | static_cast<uint32_t>(count)); }

} // namespace

// At each position it tries a skip, then a run, then falls back to literals. With previous A A A A
// A A, the frame A A B B B C packs as SKIP 2, RUN 3, B, LITERAL 1, C: five words for six pixels.
PackedFrame PackedFrame::Pack(const uint32_t* frame, const uint32_t* previous, size_t pixels) {
    PackedFrame packed;
    std::vector<uint32_t>& w = packed.words;
    size_t i = 0;
    // A clip's first frame has no skips, so that it reads the same after any other frame.
    auto same = [&](size_t at) { return previous && frame[at] == previous[at]; };
    while (i < pixels) {
        size_t j = i;
        while (j < pixels && j - i < MAX_COUNT && same(j)) ++j;
        if (j > i) {
            Put(w, SKIP, j - i);
            i = j;
            continue;
        }
        while (j < pixels && j - i < MAX_COUNT && frame[j] == frame[i]) ++j;
        // A run costs two words, so two equal pixels would gain nothing over literals.
        if (j - i >= 3) {
            Put(w, RUN, j - i);
            w.push_back(frame[i]);
            i = j;
            continue;
        }
        // Literals until the next stretch worth its own word: two unchanged or three alike.
        j = i;
        while (j < pixels && j - i < MAX_COUNT) {
            // A single unchanged pixel stays among the literals, as a skip would cost a word
            // itself and a further one to resume them.
            if (j + 1 < pixels && same(j) && same(j + 1)) break;
            if (j + 2 < pixels && frame[j] == frame[j + 1] && frame[j] == frame[j + 2]) break;
            ++j;
        }
        if (j == i) j = i + 1;
        Put(w, LITERAL, j - i);
        w.insert(w.end(), frame + i, frame + j);
        i = j;
    }
    return packed;
}

// Writes over the previous frame, whose pixels remain wherever there is a SKIP. Returns true only
// if the words are well formed and cover exactly the given pixels; on false the frame may already
// be partly changed.
bool PackedFrame::Unpack(uint32_t* frame, size_t pixels) const {
    size_t at = 0, k = 0;
    while (k < words.size()) {
        const uint32_t kind = words[k] >> 30;
        const size_t count = words[k] & MAX_COUNT;
        ++k;
        // at never passes pixels, so the subtraction cannot wrap, whereas adding count to at could
        // be too large.
        if (count == 0 || count > pixels - at) return false;
        if (kind == SKIP) {
        } else if (kind == RUN) {
            if (k >= words.size()) return false;
            std::fill(frame + at, frame + at + count, words[k++]);
        } else if (kind == LITERAL) {
            if (count > words.size() - k) return false;
            std::copy(words.begin() + static_cast<std::ptrdiff_t>(k), words.begin() + static_cast<std::ptrdiff_t>(k + count),
                      frame + at);
            k += count;
        } else {
            return false;
        }
        at += count;
    }
    return at == pixels;
}

size_t RecordedClip::Bytes() const {
    size_t bytes = 0;
    for (const auto& f : Frames) bytes += f->Bytes();
    return bytes;
}

// Can be called once; a second call throws. Frames someone else still shares live on until
// released there.
void RecordedClip::Dispose() {
    if (_disposed) throw std::logic_error("the clip was disposed already");
    _disposed = true;
    Frames.clear();
    Frames.shrink_to_fit();
}

ClipReader::ClipReader(const RecordedClip& clip) : _clip(clip) { Rewind(); }

// Starting from zeroed pixels is enough because a clip's first frame contains no skips.
void ClipReader::Rewind() {
    _pixels.assign(static_cast<size_t>(std::max(0, _clip.Width)) * static_cast<size_t>(std::max(0, _clip.Height)), 0u);
    _next = 0;
}

// Returns false at the end and also for a frame that does not unpack; _next then stays where it
// is.
bool ClipReader::Next() {
    if (_next >= _clip.Frames.size()) return false;
    if (!_clip.Frames[_next]->Unpack(_pixels.data(), _pixels.size())) return false;
    ++_next;
    return true;
}

// The settings are checked before the thread starts, so a throw leaves no thread to join.
ScreenRecorder::ScreenRecorder(RecorderSettings settings) : _settings(settings) {
    if (_settings.width < 1 || _settings.height < 1 || _settings.fps < 1 || _settings.width > 4096 || _settings.height > 4096)
        throw std::invalid_argument("the recording needs a size of 1 to 4096 pixels a side and at least 1 frame a second");
    _worker = std::thread([this] { WorkerLoop(); });
}

// The worker empties the queue before it exits, so join() may wait for up to MAX_QUEUED frames and
// the one in hand. Setting the flag under the lock keeps the worker from missing the wake-up
// between its check and its wait.
ScreenRecorder::~ScreenRecorder() {
    if (ActiveSlot() == this) ActiveSlot() = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _worker.join();
}

ScreenRecorder* ScreenRecorder::Active() { return ActiveSlot(); }
void ScreenRecorder::SetActive(ScreenRecorder* recorder) { ActiveSlot() = recorder; }

// Does nothing while a recording is running. The new recording number tells the worker not to pack
// the first frame against the previous clip's last one.
void ScreenRecorder::Start() {
    if (_clip) return;
    _clip = std::make_shared<RecordedClip>();
    _clip->Width = _settings.width;
    _clip->Height = _settings.height;
    _clip->Fps = _settings.fps;
    ++_recording;
    // The first frame is taken at once.
    _due = 0.0;
    _elapsed = 0.0;
    _started = false;
    _clipFrames = 0;
}

// Blocks until the worker has appended every queued frame of this clip, so the caller gets it
// complete. Returns null when nothing was being recorded.
std::shared_ptr<RecordedClip> ScreenRecorder::Stop() {
    if (!_clip) return nullptr;
    std::shared_ptr<RecordedClip> clip = std::move(_clip);
    _clip = nullptr;
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [&] {
        return !_busy && std::none_of(_jobs.begin(), _jobs.end(), [&](const Job& j) { return j.clip == clip; });
    });
    return clip;
}

// Call it once per frame, after drawing and before presenting, since SDL does not promise the
// picture's content afterwards.
void ScreenRecorder::Capture(SDL_Renderer* renderer, const SDL_Rect* area, float deltaSeconds) {
    // Kept even when nothing is being recorded, because ShowFrame() creates its textures with it.
    _renderer = renderer;
    if (!_clip || !renderer) return;
    // The first frame after the start is at time 0; each frame after it moves time on by its step.
    if (_started) _elapsed += static_cast<double>(deltaSeconds);
    _started = true;
    // The small tolerance absorbs rounding in the summed steps, which could otherwise delay a
    // frame by a whole step.
    if (_elapsed + 1e-6 < _due) return;
    // At 10 frames a second a stall from 0.1 to 0.5 with 0.1 due moves the due time to max(0.2,
    // 0.55) = 0.55, so the missed frames are not made up.
    const double interval = 1.0 / static_cast<double>(_settings.fps);
    // A slow frame does not make the next ones come in a burst.
    _due = std::max(_due + interval, _elapsed + interval * 0.5);
    // The limit counts queued frames, so 10 seconds at 12 a second allow 120. The recording stays
    // open until Stop().
    if (_clipFrames >= static_cast<int>(_settings.maxSeconds * static_cast<float>(_settings.fps))) return;
    const auto start = std::chrono::steady_clock::now();
    SDL_Rect rect{0, 0, 0, 0};
    if (area) {
        rect = *area;
    } else if (SDL_GetRendererOutputSize(renderer, &rect.w, &rect.h) != 0) {
        return;
    }
    if (rect.w < 1 || rect.h < 1) return;
    Job job;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The drawing thread never waits for packing. The due time has already moved on, so a
        // dropped frame is not retried at once.
        if (_jobs.size() >= MAX_QUEUED) {
            ++_dropped;
            return;
        }
        if (!_spare.empty()) {
            job.pixels = std::move(_spare.back());
            _spare.pop_back();
        }
    }
    // Sized outside the lock, so that an allocation does not hold up the worker.
    job.pixels.resize(static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h));
    // In the targets' own format (the window's and the memory surface's), so that the read-back
    // converts nothing; the worker puts the channels in order as it scales.
    if (SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, job.pixels.data(), rect.w * 4) != 0) {
        Log::Warning(std::string("screen recorder: the frame could not be read back: ") + SDL_GetError());
        return;
    }
    // The job shares the clip, which keeps it alive until the frame is appended.
    job.clip = _clip;
    job.recording = _recording;
    job.width = rect.w;
    job.height = rect.h;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    ++_clipFrames;
    ++_captured;
    _captureSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Records the game's viewport without the bars, or the whole output if the viewport is empty.
// Unscaled time sets the pace.
void ScreenRecorder::CaptureFrame(SDL_Renderer* renderer, const Viewport& viewport) {
    const SDL_Rect area{viewport.x, viewport.y, viewport.width, viewport.height};
    Capture(renderer, area.w > 0 && area.h > 0 ? &area : nullptr, Time::unscaledDeltaTime);
}

// Averages the block of source pixels under each target pixel. pitch is counted in pixels, not
// bytes.
void ScreenRecorder::Downscale(const uint32_t* source, int sw, int sh, int pitch, uint32_t* target, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const int y0 = static_cast<int>(static_cast<int64_t>(y) * sh / h);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * sh / h));
        for (int x = 0; x < w; ++x) {
            // Going from 10 columns to 4, x = 1 covers columns 2 to 4, since 10 / 4 is 2 and 20 /
            // 4 is 5. When enlarging, the bounds can coincide, and the minimum of one column
            // avoids a division by zero.
            const int x0 = static_cast<int>(static_cast<int64_t>(x) * sw / w);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * sw / w));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint32_t* row = source + static_cast<ptrdiff_t>(sy) * pitch;
                for (int sx = x0; sx < x1; ++sx) {
                    const auto* b = reinterpret_cast<const uint8_t*>(row + sx);
                    sum[0] += b[0];
                    sum[1] += b[1];
                    sum[2] += b[2];
                    sum[3] += b[3];
                }
            }
            // Half of n is added before dividing to round to the nearest value: a sum of 7 over 4
            // pixels gives 2, not 1.
            const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint32_t out = 0;
            auto* o = reinterpret_cast<uint8_t*>(&out);
            // ARGB words hold B, G, R in memory; the screen is opaque and a read-back's alpha is
            // not always set.
            for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((sum[2 - c] + n / 2) / n);
            o[3] = 255;
            target[static_cast<ptrdiff_t>(y) * w + x] = out;
        }
    }
}

void ScreenRecorder::WorkerLoop() {
    std::vector<uint32_t> scaled;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || !_jobs.empty(); });
            // Woken with an empty queue means stopping; while jobs remain they are finished first.
            if (_jobs.empty()) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
            // Set under the same lock that removes the job, so Stop() cannot find it neither
            // queued nor in progress.
            _busy = true;
        }
        const int w = job.clip->Width, h = job.clip->Height;
        const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        scaled.resize(pixels);
        // Scaling and packing run without the lock, leaving Capture() free to queue more frames.
        Downscale(job.pixels.data(), job.width, job.height, job.width, scaled.data(), w, h);
        const bool first = _lastRecording != job.recording;
        auto packed = std::make_shared<PackedFrame>(PackedFrame::Pack(scaled.data(), first ? nullptr : _lastFrame.data(), pixels));
        _lastRecording = job.recording;
        // Keeps this frame for the next comparison and reuses the older buffer for scaling.
        _lastFrame.swap(scaled);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // Appending and clearing _busy under one lock means Stop() sees the frame in the clip
            // as soon as the worker counts as idle.
            job.clip->Frames.push_back(std::move(packed));
            if (_spare.size() < MAX_QUEUED) _spare.push_back(std::move(job.pixels));
            _busy = false;
        }
        _idle.notify_all();
    }
}

// Does nothing until Capture() has supplied a renderer. The pixels must be tightly packed rows of
// R, G, B, A bytes, as Downscale() writes them, and a texture already on the sprite must be a
// SpriteTexture.
void ScreenRecorder::ShowFrame(Sprite& sprite, const uint32_t* pixels, int width, int height) {
    if (!_renderer) return;
    auto* tex = static_cast<SpriteTexture*>(sprite.texture.get());
    // The texture is reused while its size matches, so playing a clip only uploads pixels.
    if (!tex || !tex->texture || tex->w != width || tex->h != height) {
        SDL_Texture* raw = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!raw) return;
        auto made = std::make_shared<SpriteTexture>();
        made->texture = std::shared_ptr<SDL_Texture>(raw, SDL_DestroyTexture);
        made->w = width;
        made->h = height;
        sprite.texture = made;
        // Uses 100 pixels per world unit: 320 by 180 becomes 3.2 by 1.8.
        sprite.size = {static_cast<float>(width) / 100.0f, static_cast<float>(height) / 100.0f};
        tex = made.get();
    }
    SDL_UpdateTexture(tex->texture.get(), nullptr, pixels, width * 4);
}

} // namespace engine
