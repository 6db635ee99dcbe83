/*
 * Keeps art by name as its source bytes plus a list of sprites, and gives those sprites textures
 * once a renderer is set. Get and Sheet look in the map first and otherwise go through Load, which
 * reads the file; FromSvg and SheetFromSvg start from text in memory. Both ways meet in Add, which
 * measures the art, creates the sprites and calls Rasterize. SetRenderer and SetScale run
 * Rasterize again from the stored bytes and replace only the textures.
 */
#include "engine/render/SpriteSource.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <stdexcept>

#include "engine/device/FileIO.h"
#include "engine/render/SpriteTexture.h"
#include "engine/render/SvgRasterizer.h"
#include "engine/ui/Image.h"

namespace engine {

namespace {
constexpr size_t MAX_ART_BYTES = 16u << 20;
// Re-rasterising costs time; small changes of window size keep the textures they have.
constexpr float RESCALE_TOLERANCE = 0.05f;
} // namespace

SpriteSource::SpriteSource(std::filesystem::path folder) : _folder(std::move(folder)) {}
SpriteSource::~SpriteSource() = default;

void SpriteSource::SetRenderer(SDL_Renderer* renderer) {
    _renderer = renderer;
    for (auto& [name, e] : _entries) {
        // Rasterize returns at once when the renderer is null, so the entry then stays marked as
        // not rasterised.
        e.rasterScale = 0.0f;
        Rasterize(e);
    }
}

void SpriteSource::SetScale(float scale) {
    // Written as a negated test so that NaN is refused along with zero and negative scales.
    if (!(scale > 0.0f)) return;
    _scale = scale;
    // The tolerance is relative to the new scale: from 2.0 to 2.08 the difference 0.08 is under
    // 0.104 and the texture stays, while 2.2 differs by 0.2, over 0.11, and is redrawn. Comparing
    // with the scale last drawn at lets small steps add up.
    for (auto& [name, e] : _entries)
        if (e.isSvg && std::fabs(e.rasterScale - scale) > RESCALE_TOLERANCE * scale) Rasterize(e);
}

std::filesystem::path SpriteSource::FileFor(const std::string& name) const {
    // Two dots are refused anywhere, so "a..b" fails too; a slash further in passes, so "fx/spark"
    // is looked up in a subfolder.
    if (name.empty() || name.find("..") != std::string::npos || name.find('/') == 0)
        throw std::runtime_error("art name '" + name + "' is not a name inside the art folder");
    // The order matters: when both files exist, the SVG wins.
    for (const char* ext : {".svg", ".png"}) {
        std::filesystem::path p = _folder / (name + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    throw std::runtime_error("art file not found: " + (_folder / (name + ".svg")).string());
}

std::shared_ptr<Sprite> SpriteSource::Get(const std::string& name) {
    auto it = _entries.find(name);
    // A name stored as a sheet gives its first frame; Add refuses entries without frames, so
    // front() is valid.
    if (it != _entries.end()) return it->second.frames.front();
    return Load(name, 1, 1, 1).frames.front();
}

std::vector<std::shared_ptr<Sprite>> SpriteSource::Sheet(const std::string& name, int columns, int rows, int count) {
    auto it = _entries.find(name);
    // The first load of a name fixes its grid; later calls get the stored frames whatever columns,
    // rows and count they pass.
    if (it != _entries.end()) return it->second.frames;
    return Load(name, columns, rows, count).frames;
}

SpriteSource::Entry& SpriteSource::Load(const std::string& name, int columns, int rows, int count) {
    Entry e;
    e.file = FileFor(name);
    e.sourceName = e.file.string();
    e.isSvg = e.file.extension() == ".svg";
    e.svg = ReadFile(e.file, MAX_ART_BYTES);
    e.columns = columns;
    e.rows = rows;
    return Add(name, std::move(e), count, {0.5f, 0.5f});
}

std::shared_ptr<Sprite> SpriteSource::FromSvg(const std::string& name, std::string svg, Vec2 pivot) {
    Entry e;
    e.sourceName = name;
    e.svg = std::move(svg);
    return Add(name, std::move(e), 1, pivot).frames.front();
}

std::vector<std::shared_ptr<Sprite>> SpriteSource::SheetFromSvg(const std::string& name, std::string svg, int columns,
                                                                int rows, int count) {
    Entry e;
    e.sourceName = name;
    e.svg = std::move(svg);
    e.columns = columns;
    e.rows = rows;
    return Add(name, std::move(e), count, {0.5f, 0.5f}).frames;
}

SpriteSource::Entry& SpriteSource::Add(const std::string& name, Entry e, int count, Vec2 pivot) {
    if (e.columns < 1 || e.rows < 1) throw std::runtime_error("art '" + e.sourceName + "': a sheet needs at least one column and row");
    int cells = e.columns * e.rows;
    // A negative or too large count means the whole grid: for 4 x 2 cells, -1 and 9 both become 8,
    // while 6 stays 6.
    if (count < 0 || count > cells) count = cells;
    if (count == 0) throw std::runtime_error("art '" + e.sourceName + "': a sheet needs at least one frame");
    Vec2 size;
    if (e.isSvg) {
        size = SvgRasterizer::IntrinsicSize(e.svg, e.sourceName);
    } else {
        // The stream reads e.svg in place without copying it, and the 1 passed to IMG_Load_RW
        // closes the stream even when loading fails.
        SDL_RWops* rw = SDL_RWFromConstMem(e.svg.data(), static_cast<int>(e.svg.size()));
        SurfacePtr s(IMG_Load_RW(rw, 1));
        if (!s) throw std::runtime_error("art '" + e.sourceName + "' could not be read: " + IMG_GetError());
        size = {static_cast<float>(s->w), static_cast<float>(s->h)};
    }
    // World size comes from the authored pixels, never from _scale, so a resize leaves sprite
    // sizes alone.
    Vec2 frameWorld{size.x / e.columns / Image::PIXELS_PER_UNIT, size.y / e.rows / Image::PIXELS_PER_UNIT};
    for (int i = 0; i < count; ++i) {
        auto sprite = std::make_shared<Sprite>();
        sprite->name = count == 1 ? name : name + "#" + std::to_string(i);
        sprite->size = frameWorld;
        sprite->pivot = pivot;
        e.frames.push_back(std::move(sprite));
    }
    // Sprites of a replaced entry live on with their holders but get no new textures. The returned
    // reference stays valid because map nodes do not move.
    auto [it, inserted] = _entries.insert_or_assign(name, std::move(e));
    Rasterize(it->second);
    return it->second;
}

void SpriteSource::Rasterize(Entry& e) {
    if (!_renderer) return;
    SurfacePtr surface;
    if (e.isSvg) {
        surface = SvgRasterizer::Rasterize(e.svg, e.sourceName, _scale);
    } else {
        // Pictures keep their own resolution; the renderer scales them.
        SDL_RWops* rw = SDL_RWFromConstMem(e.svg.data(), static_cast<int>(e.svg.size()));
        surface.reset(IMG_Load_RW(rw, 1));
        if (!surface) throw std::runtime_error("art '" + e.sourceName + "' could not be read: " + IMG_GetError());
    }
    SDL_Texture* raw = SDL_CreateTextureFromSurface(_renderer, surface.get());
    if (!raw) throw std::runtime_error("art '" + e.sourceName + "': " + SDL_GetError());
    SDL_SetTextureBlendMode(raw, SDL_BLENDMODE_BLEND);
    std::shared_ptr<SDL_Texture> texture(raw, SDL_DestroyTexture);
    // Whole pixels only: a 130 pixel wide sheet of 4 columns gives frames of 32, and the last 2
    // pixels belong to none.
    int fw = surface->w / e.columns, fh = surface->h / e.rows;
    for (size_t i = 0; i < e.frames.size(); ++i) {
        auto handle = std::make_shared<SpriteTexture>();
        handle->texture = texture;
        // With 4 columns of 32 x 32 frames, frame 5 lies in column 1, row 1, at (32, 32).
        handle->x = static_cast<int>(i % e.columns) * fw;
        handle->y = static_cast<int>(i / e.columns) * fh;
        handle->w = fw;
        handle->h = fh;
        e.frames[i]->texture = handle;
    }
    e.rasterScale = e.isSvg ? _scale : 1.0f;
}

void SpriteSource::LoadAll() {
    std::error_code ec;
    if (_folder.empty() || !std::filesystem::is_directory(_folder, ec))
        throw std::runtime_error("art folder not found: " + _folder.string());
    for (const auto& entry : std::filesystem::directory_iterator(_folder)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".svg" && ext != ".png") continue;
        // Stored here as a single frame, so art meant as a sheet has to be requested through Sheet
        // before this runs. Subfolders are not visited.
        Get(entry.path().stem().string());
    }
}

} // namespace engine
