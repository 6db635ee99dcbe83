/*
 * Turns a recorded clip into GIF bytes in two passes over its frames. The first finds the
 * rectangle each frame changes and gathers the changed colours into one histogram, which is
 * reduced to a palette. The second maps each rectangle to palette indices on a few threads, after
 * which one thread writes the results in frame order. A wrapper runs the encoder and the file
 * write on its own worker and publishes progress, failure text and end to whoever polls it. Two
 * helpers turn a folder of PNG pictures into a clip and back.
 */
#include "game/online/GifExporter.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gif_lib.h>
#include <libimagequant.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/device/FileIO.h"
#include "engine/render/Screenshot.h"

namespace game {

namespace {

// The palette takes at most 255 colours; the last index shows the frame below.
constexpr int TRANSPARENT_INDEX = 255;
// The first pass fills this share of the progress bar and mapping takes 0.9 of the remainder, so
// mapping ends at 0.3 + 0.7 * 0.9 = 0.93 and the step to 1 is left for writing.
constexpr float HISTOGRAM_SHARE = 0.3f;
// Frames are mapped on up to this many threads.
constexpr size_t MAX_MAP_THREADS = 4;

// In pixels, with the origin at the top left of the frame. A width of 0 stands for "nothing
// changed", and later code tests only w for that.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The part of the frame that differs from the one before; empty when nothing does.
Rect Changed(const uint32_t* now, const uint32_t* before, int width, int height) {
    // The bounds start inside out, so the first differing row sets them all. If no row differs, x1
    // stays -1 and the empty Rect is returned.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const uint32_t* a = now + static_cast<ptrdiff_t>(y) * width;
        const uint32_t* b = before + static_cast<ptrdiff_t>(y) * width;
        if (std::memcmp(a, b, static_cast<size_t>(width) * 4) == 0) continue;
        // The row is known to differ, so both scans are sure to meet a differing pixel and need no
        // bounds test. Without the memcmp above they would run off an equal row.
        int l = 0, r = width - 1;
        while (a[l] == b[l]) ++l;
        while (a[r] == b[r]) --r;
        x0 = std::min(x0, l);
        x1 = std::max(x1, r);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0) return {};
    // Both ends are inclusive, hence the + 1: differences in columns 2 to 5 and rows 3 to 7 give
    // {2, 3, 4, 5}.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Frees a C library handle with its own destroy function when the scope ends, also when an
// exception leaves it. Copying is deleted because two owners would free the same handle twice.
template <typename T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    Owned() = default;
    explicit Owned(T* q) : p(q) {}
    ~Owned() {
        if (p) Free(p);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return p; }
};
using Attr = Owned<liq_attr, liq_attr_destroy>;
using Histogram = Owned<liq_histogram, liq_histogram_destroy>;
using Image = Owned<liq_image, liq_image_destroy>;
using Result = Owned<liq_result, liq_result_destroy>;

// Gives libimagequant one pointer per row into the full frame, so a rectangle is read without
// copying it. Rows are a whole frame width apart: with width 100 and r at (10, 5), row 0 starts at
// pixel 510. The frame and the returned vector must both outlive the liq_image made from them. The
// const_cast is there only because the library takes void pointers.
std::vector<void*> Rows(const uint32_t* frame, int width, const Rect& r) {
    std::vector<void*> rows(static_cast<size_t>(r.h));
    for (int y = 0; y < r.h; ++y)
        rows[static_cast<size_t>(y)] = const_cast<uint32_t*>(frame + static_cast<ptrdiff_t>(r.y + y) * width + r.x);
    return rows;
}

// The output callback of giflib. UserData is the string given to EGifOpen, and returning the full
// length tells giflib that everything was written.
int WriteBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return length;
}

// Owns the giflib handle and the bytes it produces. giflib keeps the address of bytes, so the
// object has to stay where it is until the handle is closed.
struct GifWriter {
    std::string bytes;
    GifFileType* gif = nullptr;

    GifWriter() {
        int error = 0;
        gif = EGifOpen(&bytes, WriteBytes, &error);
        if (!gif) throw std::runtime_error(std::string("the GIF writer could not start: ") + GifErrorString(error));
        // Selects GIF89a, the version that has the extension blocks used for looping, timing and
        // transparency.
        EGifSetGifVersion(gif, true);
    }
    // Closes the handle only when Finish was not reached, for instance because Check threw
    // halfway.
    ~GifWriter() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
    void Check(int rc, const char* what) const {
        if (rc != GIF_OK) throw std::runtime_error(std::string("the GIF could not be written (") + what + "): " + GifErrorString(gif->Error));
    }
    // Closing writes the trailer byte, so bytes is complete only afterwards. The handle is gone
    // after the close: gif is cleared before the result is tested so that the destructor does not
    // close it again, and the reason comes from the local error instead of gif->Error.
    std::string Finish() {
        int error = 0;
        const int rc = EGifCloseFile(gif, &error);
        gif = nullptr;
        if (rc != GIF_OK) throw std::runtime_error(std::string("the GIF could not be finished: ") + GifErrorString(error));
        return std::move(bytes);
    }
};

// A giflib colour table made from a quantiser palette. giflib accepts only power of two sizes, so
// there are 256 slots, and those past palette.count stay black. Alpha is dropped, since GIF
// colours have none.
struct ColorMap {
    ColorMapObject* map = nullptr;
    explicit ColorMap(const liq_palette& palette) {
        GifColorType colors[256] = {};
        for (unsigned i = 0; i < palette.count && i < 256; ++i) colors[i] = {palette.entries[i].r, palette.entries[i].g, palette.entries[i].b};
        map = GifMakeMapObject(256, colors);
        if (!map) throw std::runtime_error("out of memory for the GIF's colours");
    }
    ~ColorMap() { GifFreeMapObject(map); }
    ColorMap(const ColorMap&) = delete;
    ColorMap& operator=(const ColorMap&) = delete;
};

// Compares position by position, so the same colours in another order count as different. Indices
// are only interchangeable between palettes when the order matches too, and Map handles the
// reordered case.
bool SamePalette(const liq_palette& a, const liq_palette& b) {
    if (a.count != b.count) return false;
    for (unsigned i = 0; i < a.count; ++i)
        if (std::memcmp(&a.entries[i], &b.entries[i], sizeof(liq_color)) != 0) return false;
    return true;
}

// One frame ready for writing: where it goes, its indices row by row without gaps, and the palette
// those indices refer to. For a still frame the palette stays zeroed and must not be compared or
// written.
struct Mapped {
    Rect rect;
    bool still = false;
    std::vector<uint8_t> indices;
    liq_palette palette{};
};

// The frame's changed rectangle on the result's palette, its unchanged pixels transparent (none
// for the first frame); a frame without changes is one transparent pixel.
Mapped Map(liq_result* result, liq_attr* attr, const uint32_t* now, const uint32_t* before, int width, Rect r, size_t index,
           const liq_palette* global = nullptr) {
    Mapped m;
    // Changed returns width 0 for an identical frame. GIF has no empty image, so a 1x1 transparent
    // one is used, which keeps the frame's delay in the running time.
    m.still = r.w == 0;
    if (m.still) r = {0, 0, 1, 1};
    m.rect = r;
    m.indices.assign(static_cast<size_t>(r.w) * static_cast<size_t>(r.h), TRANSPARENT_INDEX);
    if (m.still) return m;
    std::vector<void*> rows = Rows(now, width, r);
    Image image(liq_image_create_rgba_rows(attr, rows.data(), r.w, r.h, 0.0));
    if (!image.get() || liq_write_remapped_image(result, image.get(), m.indices.data(), m.indices.size()) != LIQ_OK)
        throw std::runtime_error("frame " + std::to_string(index + 1) + " could not be mapped to the palette");
    // Read after the remapping, because libimagequant may still refine the palette while it maps.
    // The struct is copied, as the pointer belongs to the result.
    m.palette = *liq_get_palette(result);
    // The same colours in another order: written in the clip's order, the frame needs no
    // colour table of its own.
    if (global && !SamePalette(m.palette, *global)) {
        // Translation from this result's index to the clip's index: a colour at 0 here and at 3 in
        // global gives to[0] = 3. The search stops at the first colour global lacks, and the frame
        // then keeps its own palette.
        uint8_t to[256];
        bool all = m.palette.count <= 255;
        for (unsigned i = 0; all && i < m.palette.count; ++i) {
            unsigned k = 0;
            while (k < global->count && std::memcmp(&global->entries[k], &m.palette.entries[i], sizeof(liq_color)) != 0) ++k;
            all = k < global->count;
            to[i] = static_cast<uint8_t>(k);
        }
        // Indices and palette change together, so the later SamePalette test finds a match and
        // writes no local colour table.
        if (all) {
            for (uint8_t& v : m.indices) v = to[v];
            m.palette = *global;
        }
    }
    // This has to come after the translation above: TRANSPARENT_INDEX is no palette entry, so the
    // table holds nothing for it.
    if (before)
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                // The frames are addressed by full frame width, the indices by the rectangle's
                // width.
                const size_t at = static_cast<size_t>(r.y + y) * static_cast<size_t>(width) + static_cast<size_t>(r.x + x);
                if (now[at] == before[at]) m.indices[static_cast<size_t>(y) * static_cast<size_t>(r.w) + static_cast<size_t>(x)] = TRANSPARENT_INDEX;
            }
    return m;
}

} // namespace

// Each delay is the difference of two rounded running times, so rounding errors do not add up. At
// 15 fps the frames end at 7, 13 and 20 hundredths, giving 7, 6 and 7. An fps below 1 counts as 1,
// which is 100 per frame.
std::vector<int> GifDelays(size_t frames, int fps) {
    std::vector<int> delays(frames);
    const double f = std::max(1, fps);
    for (size_t i = 0; i < frames; ++i)
        delays[i] = static_cast<int>(std::lround(static_cast<double>(i + 1) * 100.0 / f) - std::lround(static_cast<double>(i) * 100.0 / f));
    return delays;
}

// The output is built in memory and returned whole, so a failure at any stage leaves no partial
// result. The calling thread also maps one share of the frames itself.
std::string EncodeGif(const engine::RecordedClip& clip, const GifOptions& options, const std::function<void(float)>& progress) {
    const int width = clip.Width, height = clip.Height;
    if (clip.Frames.empty()) throw std::runtime_error("the clip has no frames");
    if (width < 1 || height < 1 || width > 4096 || height > 4096) throw std::runtime_error("the clip's size is out of range");
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t count = clip.Frames.size();
    auto report = [&](float p) {
        if (progress) progress(std::clamp(p, 0.0f, 1.0f));
    };

    Attr attr(liq_attr_create());
    if (!attr.get()) throw std::runtime_error("the quantiser could not start");
    // 255 colours at most, indices 0 to 254, which leaves index 255 free to mean transparent.
    liq_set_max_colors(attr.get(), TRANSPARENT_INDEX);
    // With a minimum of 0 the quantiser does not reject a clip for poor quality. The option only
    // sets the goal at which it may stop adding colours.
    liq_set_quality(attr.get(), 0, std::clamp(options.Quality, 0, 100));
    liq_set_speed(attr.get(), std::clamp(options.Speed, 1, 10));

    // First pass: what changes in each frame, and every changed colour into one histogram.
    std::vector<Rect> changed(count);
    {
        Histogram histogram(liq_histogram_create(attr.get()));
        engine::ClipReader reader(clip);
        std::vector<uint32_t> before(pixels);
        for (size_t i = 0; i < count; ++i) {
            if (!reader.Next()) throw std::runtime_error("frame " + std::to_string(i + 1) + " of the clip is damaged");
            // The first frame has nothing below it and is taken whole. The zero-filled buffer is
            // not compared with it, since transparent black pixels would otherwise count as
            // unchanged.
            const Rect r = i == 0 ? Rect{0, 0, width, height} : Changed(reader.Pixels(), before.data(), width, height);
            changed[i] = r;
            // Only changed areas are counted, so a background that stands still weighs once in the
            // palette however long the clip is.
            if (r.w > 0) {
                std::vector<void*> rows = Rows(reader.Pixels(), width, r);
                Image image(liq_image_create_rgba_rows(attr.get(), rows.data(), r.w, r.h, 0.0));
                if (!image.get() || liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK)
                    throw std::runtime_error("the quantiser refused frame " + std::to_string(i + 1));
            }
            std::copy(reader.Pixels(), reader.Pixels() + pixels, before.begin());
            report(HISTOGRAM_SHARE * static_cast<float>(i + 1) / static_cast<float>(count));
        }
        liq_result* raw = nullptr;
        if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK || !raw)
            throw std::runtime_error("the clip's colours could not be reduced to a palette");
        Result result(raw);
        liq_set_dithering_level(result.get(), std::clamp(options.Dithering, 0.0f, 1.0f));

        // Second pass: each frame's rectangle mapped onto the palette. The first frame settles
        // the palette; the others are independent of each other and are mapped on several
        // threads, each with a quantiser result of its own holding the same colours.
        std::vector<Mapped> mapped(count);
        {
            reader.Rewind();
            reader.Next();
            // A null before turns off transparency, so the first frame covers the whole screen.
            mapped[0] = Map(result.get(), attr.get(), reader.Pixels(), nullptr, width, changed[0], 0);
        }
        // Taken after frame 0 is mapped and before any worker starts: these final colours go into
        // the file's global table, and the workers build their results from them.
        const liq_palette global = mapped[0].palette;
        // Starts at 1 because frame 0 is already mapped. The waiting loop below compares it with
        // count.
        std::atomic<size_t> done{1};
        const size_t rest = count - 1;
        // hardware_concurrency may return 0, hence the inner max. A clip of one frame has rest 0,
        // and the outer max still leaves one worker, which finds an empty range and returns.
        const size_t threads = std::max<size_t>(1, std::min<size_t>({MAX_MAP_THREADS, std::max(1u, std::thread::hardware_concurrency()), rest}));
        std::vector<std::string> failures(threads);
        auto work = [&](size_t t) {
            try {
                // Splits frames 1 to rest into adjoining ranges, last excluded. With 10 frames
                // left and 4 threads they are 1-2, 3-5, 6-7 and 8-10, so no two workers write the
                // same element of mapped.
                const size_t first = 1 + rest * t / threads, last = 1 + rest * (t + 1) / threads;
                if (first >= last) return;
                Attr own(liq_attr_copy(attr.get()));
                // Every colour of the palette kept as it is: no quality goal to stop short of.
                if (own.get()) liq_set_quality(own.get(), 0, 100);
                // Remapping changes the result it works with, so one result cannot serve several
                // threads. Quantising a histogram of just the palette's colours, each with weight
                // 1, yields a private result. Its order may differ from the palette's, which is
                // why Map is given global.
                Histogram fixed(liq_histogram_create(own.get()));
                std::vector<liq_histogram_entry> colours(global.count);
                for (unsigned c = 0; c < global.count; ++c) colours[c] = {global.entries[c], 1};
                if (liq_histogram_add_colors(fixed.get(), own.get(), colours.data(), static_cast<int>(colours.size()), 0.0) != LIQ_OK)
                    throw std::runtime_error("the palette could not be shared with the mapping threads");
                liq_result* raw = nullptr;
                if (!own.get() || !fixed.get() || liq_histogram_quantize(fixed.get(), own.get(), &raw) != LIQ_OK || !raw)
                    throw std::runtime_error("the palette could not be shared with the mapping threads");
                Result mine(raw);
                liq_set_dithering_level(mine.get(), std::clamp(options.Dithering, 0.0f, 1.0f));
                engine::ClipReader frames(clip);
                std::vector<uint32_t> previous(pixels);
                // The reader moves forward only, so each worker steps through the clip from frame
                // 0 and maps nothing until it reaches its own range.
                for (size_t i = 0; i < last; ++i) {
                    if (!frames.Next()) throw std::runtime_error("frame " + std::to_string(i + 1) + " of the clip is damaged");
                    if (i >= first) {
                        mapped[i] = Map(mine.get(), own.get(), frames.Pixels(), previous.data(), width, changed[i], i, &global);
                        ++done;
                    }
                    // Copying begins one frame before the range, because the first mapped frame
                    // needs its predecessor: for first = 6 the first copy is made at i = 5.
                    if (i + 1 >= first) std::copy(frames.Pixels(), frames.Pixels() + pixels, previous.begin());
                }
            } catch (const std::exception& e) {
                // An exception leaving a thread function would end the process, so its text is
                // kept here and thrown again by the calling thread after the join.
                failures[t] = e.what();
            }
        };
        std::vector<std::thread> helpers;
        // Starts at 1 since the calling thread takes share 0 itself. Progress therefore stands
        // still until that share is mapped.
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work, t);
        work(0);
        // The helpers' progress, reported from this thread.
        while (done.load() < count && std::none_of(failures.begin(), failures.end(), [](const std::string& f) { return !f.empty(); })) {
            report(HISTOGRAM_SHARE + (1.0f - HISTOGRAM_SHARE) * 0.9f * static_cast<float>(done.load()) / static_cast<float>(count));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The helpers use locals of this function by reference, and destroying a joinable
        // std::thread ends the process, so they are joined before any failure is thrown.
        for (auto& h : helpers) h.join();
        for (const std::string& f : failures)
            if (!f.empty()) throw std::runtime_error(f);
        report(HISTOGRAM_SHARE + (1.0f - HISTOGRAM_SHARE) * 0.9f);

        GifWriter out;
        const std::vector<int> delays = GifDelays(count, clip.Fps);
        for (size_t i = 0; i < count; ++i) {
            const Mapped& m = mapped[i];
            // The screen size, the global colour table and the loop block must precede the first
            // image in the file.
            if (i == 0) {
                ColorMap map(global);
                out.Check(EGifPutScreenDesc(out.gif, width, height, 8, 0, map.map), "screen");
                // The application block that makes viewers loop for ever.
                static const char NETSCAPE[] = "NETSCAPE2.0";
                // A sub-block id of 1, then the repeat count in two bytes, low byte first. A count
                // of 0 means no end.
                const unsigned char loop[3] = {1, 0, 0};
                out.Check(EGifPutExtensionLeader(out.gif, APPLICATION_EXT_FUNC_CODE), "loop");
                out.Check(EGifPutExtensionBlock(out.gif, 11, NETSCAPE), "loop");
                out.Check(EGifPutExtensionBlock(out.gif, 3, loop), "loop");
                out.Check(EGifPutExtensionTrailer(out.gif), "loop");
            }
            GraphicsControlBlock gcb{};
            // Each picture stays on the screen when the next is drawn. The partial rectangles and
            // transparent pixels rely on that.
            gcb.DisposalMode = DISPOSE_DO_NOT;
            gcb.UserInputFlag = false;
            gcb.DelayTime = delays[i];
            gcb.TransparentColor = i == 0 ? NO_TRANSPARENT_COLOR : TRANSPARENT_INDEX;
            GifByteType ext[4];
            const size_t length = EGifGCBToExtension(&gcb, ext);
            out.Check(EGifPutExtension(out.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext), "frame timing");
            std::unique_ptr<ColorMap> local;
            // A colour table of the frame's own is written only when Map could not express it in
            // the global one. Still frames are left out because their palette is empty, and their
            // single index is transparent anyway.
            if (!m.still && !SamePalette(m.palette, global)) local = std::make_unique<ColorMap>(m.palette);
            const Rect& r = m.rect;
            out.Check(EGifPutImageDesc(out.gif, r.x, r.y, r.w, r.h, false, local ? local->map : nullptr), "frame");
            for (int y = 0; y < r.h; ++y)
                out.Check(EGifPutLine(out.gif, const_cast<GifPixelType*>(m.indices.data()) + static_cast<ptrdiff_t>(y) * r.w, r.w), "pixels");
        }
        report(1.0f);
        return out.Finish();
    }
}

std::shared_ptr<engine::RecordedClip> ReadPngFrames(const std::filesystem::path& folder, int fps) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) throw std::runtime_error(folder.string() + ": no such folder");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".png") files.push_back(entry.path());
    if (ec) throw std::runtime_error(folder.string() + ": " + ec.message());
    if (files.empty()) throw std::runtime_error(folder.string() + ": no PNG frames in it");
    // Paths sort as text, so frame-10 comes before frame-9. Numbers need leading zeros, as
    // WritePngFrames gives them.
    std::sort(files.begin(), files.end());
    auto clip = std::make_shared<engine::RecordedClip>();
    clip->Fps = fps;
    std::vector<uint32_t> frame, before;
    for (const auto& file : files) {
        engine::SurfacePtr loaded(IMG_Load(file.string().c_str()));
        if (!loaded) throw std::runtime_error(file.string() + ": not a readable PNG (" + IMG_GetError() + ")");
        // RGBA32 means the bytes R, G, B, A in memory on every platform, the layout the quantiser
        // reads.
        engine::SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!rgba) throw std::runtime_error(file.string() + ": " + SDL_GetError());
        if (clip->Frames.empty()) {
            if (rgba->w < 1 || rgba->h < 1 || rgba->w > 4096 || rgba->h > 4096)
                throw std::runtime_error(file.string() + ": frames must be 1 to 4096 pixels a side");
            clip->Width = rgba->w;
            clip->Height = rgba->h;
        } else if (rgba->w != clip->Width || rgba->h != clip->Height) {
            throw std::runtime_error(file.string() + ": " + std::to_string(rgba->w) + "x" + std::to_string(rgba->h) +
                                     ", the first frame is " + std::to_string(clip->Width) + "x" + std::to_string(clip->Height));
        }
        frame.resize(static_cast<size_t>(clip->Width) * static_cast<size_t>(clip->Height));
        // Copied row by row because an SDL surface may pad its rows: pitch can be larger than
        // width * 4.
        for (int y = 0; y < clip->Height; ++y)
            std::memcpy(frame.data() + static_cast<ptrdiff_t>(y) * clip->Width, static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch,
                        static_cast<size_t>(clip->Width) * 4);
        // Each frame is packed against the one before it, the first against nothing, so the files
        // have to be handled in clip order.
        clip->Frames.push_back(std::make_shared<engine::PackedFrame>(
            engine::PackedFrame::Pack(frame.data(), before.empty() ? nullptr : before.data(), frame.size())));
        // before now holds the frame just packed, and frame takes over the old buffer for the next
        // picture.
        before.swap(frame);
    }
    return clip;
}

void WritePngFrames(const engine::RecordedClip& clip, const std::filesystem::path& folder) {
    engine::ClipReader reader(clip);
    std::vector<uint32_t> copy;
    for (size_t i = 0; reader.Next(); ++i) {
        copy.assign(reader.Pixels(), reader.Pixels() + static_cast<size_t>(clip.Width) * static_cast<size_t>(clip.Height));
        // The surface only points at the pixels in copy. It is released at the end of each round,
        // before copy is filled again.
        engine::SurfacePtr surface(
            SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), clip.Width, clip.Height, 32, clip.Width * 4, SDL_PIXELFORMAT_RGBA32));
        if (!surface) throw std::runtime_error(std::string("cannot make a frame picture: ") + SDL_GetError());
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.png", i + 1);
        engine::Screenshot::SavePng(surface.get(), folder / name);
    }
}

GifExport::GifExport(std::shared_ptr<const engine::RecordedClip> clip, std::filesystem::path file, GifOptions options)
    : _clip(std::move(clip)), _file(std::move(file)) {
    // options is captured by value since the worker outlives the constructor call. Through this
    // the worker uses the members, so the object must stay in place until the destructor has
    // joined it.
    _worker = std::thread([this, options] {
        // As high as the process may go; an ordinary user keeps the normal priority.
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) {
            param.sched_priority = 0;
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
        }
        std::string failure;
        try {
            const std::string bytes = EncodeGif(*_clip, options, [this](float p) { _progress.store(p); });
            engine::WriteFileAtomic(_file, bytes, true);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        {
            // The text is stored before _finished is set, so a caller that sees Finished() reads
            // the final reason.
            std::lock_guard<std::mutex> lock(_mutex);
            _failure = failure;
        }
        // The encoder reports 1 before the file is written, so a full progress is no sign of the
        // end. Only _finished tells that, and it is set on failure too.
        if (failure.empty()) _progress.store(1.0f);
        _finished.store(true);
    });
}

// Waits for the export to end, since there is no way to stop it early. Destroying an unfinished
// export blocks the caller for the rest of the encoding.
GifExport::~GifExport() { _worker.join(); }

std::string GifExport::Failure() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _failure;
}

} // namespace game
