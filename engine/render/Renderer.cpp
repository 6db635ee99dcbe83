/*
 * Turns the current world and its interface into one frame of SDL calls, in two passes. Record()
 * appends commands to _commands in painting order: bars, viewport, background, sprites, then
 * canvases; Play() replays that list, and Hash() condenses it so that DrawIfChanged() can tell
 * whether a replay is needed. The drawing helpers work in viewport pixels and flip y through
 * ToSdlY(), because the engine counts y upwards and SDL downwards. Commands hold bare texture
 * pointers, so whatever owns a texture must keep it from Record() until Play() is over. Text
 * layouts and text textures outlive the frame in two caches, aged by the frame counter.
 */
#include "engine/render/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/render/FixedWidthCamera.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/SpriteTexture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTraversal.h"

namespace engine {

namespace {

// Rounds to the nearest step after clamping, so out-of-range colours saturate instead of wrapping:
// 0.5 gives 127.5 and becomes 128, 1.7 becomes 255.
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Mathf::Clamp01(v) * 255.0f)); }

// Mirrored transforms pass this test as well, which is why callers sort the mapped corners with
// min and max before building a rectangle.
bool AxisAligned(const Affine2& m) { return std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f; }

// Text textures are kept while used; ones unused this many frames are let go.
constexpr int64_t CACHE_FRAMES = 240;

} // namespace

// Alpha blending is the resting state of the SDL renderer; Play() returns to it after each fill.
Renderer::Renderer(SDL_Renderer* sdl) : _sdl(sdl) { SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND); }

// Cached text textures are destroyed here through their shared_ptr deleters, so the SDL renderer,
// which is not owned, must still exist.
Renderer::~Renderer() = default;

// Screen takes the viewport's size, not the window's, so everything measured against it leaves the
// bars out. Nothing needs invalidating here: the viewport is part of what Hash() covers.
void Renderer::SetViewport(const Viewport& v) {
    _viewport = v;
    Screen::width = v.width;
    Screen::height = v.height;
}

// Takes the larger of two demands, so neither interface nor world art is stretched beyond its
// raster. The canvas demand is the width against 1080, so a 540 pixel wide screen asks for 0.5;
// without a usable camera it is the only one.
float Renderer::ArtScaleFor(const Camera* camera) {
    // Art is authored at Image::PIXELS_PER_UNIT per world unit and for the reference canvas.
    float scale = static_cast<float>(Screen::width) / 1080.0f;
    // orthographicSize is half the visible height, hence the doubling: 1920 pixels at size 8 give
    // 1920 / 16 = 120 pixels per unit. The check also keeps a zero size out of the division.
    if (camera && camera->orthographicSize > 0) {
        float pixelsPerUnit = static_cast<float>(Screen::height) / (2.0f * camera->orthographicSize);
        scale = std::max(scale, pixelsPerUnit / Image::PIXELS_PER_UNIT);
    }
    return scale;
}

// Plays the list even if nothing changed, and stores its hash so that a following DrawIfChanged()
// compares against this frame.
void Renderer::Draw() {
    Record();
    Play();
    _drawnHash = Hash();
    _drawnValid = true;
}

// Recording happens on every call, so statistics and cache ages stay current even when false is
// returned. Only the replay is saved.
bool Renderer::DrawIfChanged() {
    Record();
    const uint64_t hash = Hash();
    if (_drawnValid && hash == _drawnHash) return false;
    Play();
    _drawnHash = hash;
    _drawnValid = true;
    return true;
}

void Renderer::Record() {
    _stats = {};
    _commands.clear();
    // Counts recorded frames, played or not; the caches measure their age with it.
    ++_frame;
    Command clear{Command::Kind::Clear};
    clear.r = Byte(barColor.r);
    clear.g = Byte(barColor.g);
    clear.b = Byte(barColor.b);
    _commands.push_back(clear);
    // With no area to draw in, the list ends after the clear and the whole target shows the bar
    // colour.
    if (_viewport.width <= 0 || _viewport.height <= 0) return;
    Command viewport{Command::Kind::Viewport};
    viewport.sx = _viewport.x;
    viewport.sy = _viewport.y;
    viewport.sw = _viewport.width;
    viewport.sh = _viewport.height;
    _commands.push_back(viewport);

    // Has to come before the camera's size is used, both for the art scale and for placing
    // sprites; otherwise the first frame after a resize would use the old size.
    FixedWidthCamera::ApplyAll();
    Camera* cam = Camera::main();
    if (_art) {
        try {
            // Done before any sprite is recorded, because the commands take texture pointers and
            // source rectangles from the art. If it throws, the error is logged and the frame goes
            // on.
            _art->SetScale(ArtScaleFor(cam));
        } catch (const std::exception& e) {
            Log::Error(std::string("Art could not be redrawn for the new size: ") + e.what());
        }
    }
    // Without a camera the background is black and the world is left out, but the interface is
    // still drawn.
    Color bg = cam ? cam->backgroundColor : Color::Black();
    bg.a = 1.0f;
    // Opaque, so no blending: the software renderer fills a whole frame much faster that way.
    Fill(bg, false, nullptr);

    if (World::Exists()) {
        if (cam) DrawWorld(cam);
        DrawInterface();
    }
    // Runs after recording, when everything used in this frame carries the current frame number,
    // so no texture the commands point at can be dropped. Checking every 120 frames means an entry
    // goes between 241 and 360 frames after its last use.
    if (_frame % 120 == 0) Evict();
}

// Needs only the list and the SDL renderer, not the world. Commands run in order, so later ones
// cover earlier ones.
void Renderer::Play() const {
    for (const Command& c : _commands) {
        // Built for every kind; a Viewport command keeps its rectangle in the source fields.
        SDL_Rect src{c.sx, c.sy, c.sw, c.sh};
        SDL_FRect dst{c.dx, c.dy, c.dw, c.dh};
        switch (c.kind) {
        case Command::Kind::Clear:
            // Lifts the viewport left by the previous frame, so a list without a Viewport command
            // ends with the whole target selected.
            SDL_RenderSetViewport(_sdl, nullptr);
            SDL_SetRenderDrawColor(_sdl, c.r, c.g, c.b, 255);
            SDL_RenderClear(_sdl);
            break;
        case Command::Kind::Viewport: SDL_RenderSetViewport(_sdl, &src); break;
        case Command::Kind::Fill:
            SDL_SetRenderDrawBlendMode(_sdl, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(_sdl, c.r, c.g, c.b, c.a);
            // A null rectangle fills the current viewport, not the whole target, so the bars keep
            // their colour.
            SDL_RenderFillRectF(_sdl, c.whole ? nullptr : &dst);
            SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
            break;
        case Command::Kind::Copy:
        case Command::Kind::CopyEx:
            // SDL stores tint and alpha on the texture itself. One texture can serve several
            // commands with different colours, so both are set before every copy.
            SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(c.texture, c.a);
            if (c.kind == Command::Kind::Copy) {
                SDL_RenderCopyF(_sdl, c.texture, c.hasSrc ? &src : nullptr, &dst);
            } else {
                // The centre is relative to the destination's top-left corner; passing null makes
                // SDL turn the picture about the destination's middle.
                SDL_FPoint centre{c.cx, c.cy};
                SDL_RenderCopyExF(_sdl, c.texture, c.hasSrc ? &src : nullptr, &dst, c.angle, c.hasCentre ? &centre : nullptr,
                                  static_cast<SDL_RendererFlip>(c.flip));
            }
            break;
        case Command::Kind::Quad: {
            const SDL_Color col{c.r, c.g, c.b, c.a};
            SDL_Vertex v[4];
            for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{{c.quad[2 * i], c.quad[2 * i + 1]}, col, {0, 0}};
            // Two triangles share the diagonal from corner 0 to corner 2, which requires the
            // corners to follow the outline, as FillQuad() writes them.
            const int idx[6] = {0, 1, 2, 0, 2, 3};
            SDL_RenderGeometry(_sdl, nullptr, v, 4, idx, 6);
            break;
        }
        }
    }
}

uint64_t Renderer::Hash() const {
    // FNV-1a over every field of every command, read one by one (the padding is never read).
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    for (const Command& c : _commands) {
        // The three flags share one byte as bits 1, 2 and 4: a command with a source and a centre
        // but not whole gives 3.
        const uint8_t small[] = {static_cast<uint8_t>(c.kind), c.blend, c.flip, c.r, c.g, c.b, c.a,
                                 static_cast<uint8_t>(c.hasSrc | (c.hasCentre << 1) | (c.whole << 2))};
        mix(small, sizeof small);
        const uintptr_t texture = reinterpret_cast<uintptr_t>(c.texture);
        mix(&texture, sizeof texture);
        const int ints[] = {c.sx, c.sy, c.sw, c.sh};
        mix(ints, sizeof ints);
        // Floats are compared by their bits, so 0 and -0 count as different; that costs at most
        // one needless redraw.
        const float floats[] = {c.dx, c.dy, c.dw, c.dh, c.angle, c.cx, c.cy};
        mix(floats, sizeof floats);
        if (c.kind == Command::Kind::Quad) mix(c.quad, sizeof c.quad);
    }
    // The viewport's size decides the picture too, even where the commands come out the same.
    const int size[] = {_viewport.drawableWidth, _viewport.drawableHeight};
    mix(size, sizeof size);
    return h;
}

// A null area means the whole viewport; otherwise the area is in viewport pixels with y already
// pointing down.
void Renderer::Fill(Color col, bool blend, const SDL_FRect* area) {
    Command c{Command::Kind::Fill};
    c.blend = blend ? 1 : 0;
    c.r = Byte(col.r);
    c.g = Byte(col.g);
    c.b = Byte(col.b);
    c.a = Byte(col.a);
    c.whole = area == nullptr;
    if (area) {
        c.dx = area->x;
        c.dy = area->y;
        c.dw = area->w;
        c.dh = area->h;
    }
    _commands.push_back(c);
}

// Lets CopyEx() fill in the command and then relabels it, so both kinds store their fields the
// same way.
void Renderer::Copy(SDL_Texture* t, Color tint, const SDL_Rect* src, const SDL_FRect& dst) {
    CopyEx(t, tint, src, dst, 0.0, nullptr, 0);
    _commands.back().kind = Command::Kind::Copy;
}

// A null src means the whole texture. The command takes no share in the texture's ownership.
void Renderer::CopyEx(SDL_Texture* t, Color tint, const SDL_Rect* src, const SDL_FRect& dst, double angle, const SDL_FPoint* centre,
                      int flip) {
    Command c{Command::Kind::CopyEx};
    c.texture = t;
    c.r = Byte(tint.r);
    c.g = Byte(tint.g);
    c.b = Byte(tint.b);
    c.a = Byte(tint.a);
    if (src) {
        c.hasSrc = true;
        c.sx = src->x;
        c.sy = src->y;
        c.sw = src->w;
        c.sh = src->h;
    }
    c.dx = dst.x;
    c.dy = dst.y;
    c.dw = dst.w;
    c.dh = dst.h;
    c.angle = static_cast<float>(angle);
    if (centre) {
        c.hasCentre = true;
        c.cx = centre->x;
        c.cy = centre->y;
    }
    c.flip = static_cast<uint8_t>(flip);
    _commands.push_back(c);
}

// Gathers the visible sprites, sorts them, then records each one unless it is transparent, has no
// extent or lies off screen.
void Renderer::DrawWorld(const Camera* cam) {
    std::vector<SpriteRenderer*> list;
    for (const auto& obj : World::Current().objects()) {
        if (!obj->activeInHierarchy() || obj->IsDestroyPending()) continue;
        for (const auto& c : obj->components())
            if (auto* r = dynamic_cast<SpriteRenderer*>(c.get()); r && r->enabled() && r->sprite && r->sprite->texture)
                list.push_back(r);
    }
    // The stable sort keeps sprites of equal order in the sequence they were gathered, so
    // overlapping ones do not swap places between frames.
    std::stable_sort(list.begin(), list.end(),
                     [](const SpriteRenderer* a, const SpriteRenderer* b) { return a->sortingOrder < b->sortingOrder; });

    // Pixels per world unit: a 1600 pixel high viewport at size 8 gives 100. A camera without a
    // positive size gives 0, and every sprite then drops out at the size check.
    const float ppu = cam->orthographicSize > 0 ? static_cast<float>(_viewport.height) / (2.0f * cam->orthographicSize) : 0.0f;
    const float vw = static_cast<float>(_viewport.width), vh = static_cast<float>(_viewport.height);
    for (SpriteRenderer* r : list) {
        const Sprite& sprite = *r->sprite;
        const SpriteTexture* tex = SpriteTexture::Of(sprite);
        if (!tex || !tex->texture || r->color.a <= 0.0f) continue;
        const Transform& t = r->transform();
        Vec2 scale = t.lossyScale();
        float w = sprite.size.x * std::fabs(scale.x) * ppu;
        float h = sprite.size.y * std::fabs(scale.y) * ppu;
        if (w <= 0 || h <= 0) continue;
        // The inequality works as an exclusive or: a flip on an object with negative scale cancels
        // out. The width and height above use absolute values for the same reason.
        bool flipX = r->flipX != (scale.x < 0), flipY = r->flipY != (scale.y < 0);
        Vec2 p = cam->WorldToScreenPoint(t.position());
        // Offsets from the box's top-left corner to the pivot. The pivot is measured from the
        // bottom, so y is inverted: with h 100, a pivot.y of 0.25 lies 75 pixels down, or 25 when
        // flipped.
        float px = (flipX ? 1.0f - sprite.pivot.x : sprite.pivot.x) * w;
        float py = (flipY ? sprite.pivot.y : 1.0f - sprite.pivot.y) * h;
        SDL_FRect dst{p.x - px, ToSdlY(p.y) - py, w, h};
        // Off screen: the sprite's whole extent around its pivot misses the viewport.
        float reach = w + h;
        // The sum of the sides is never less than the diagonal, so this holds at any rotation for
        // a pivot inside the sprite: 30 by 40 reaches 70, against a diagonal of 50.
        if (p.x + reach < 0 || p.x - reach > vw || p.y + reach < 0 || p.y - reach > vh) continue;
        SDL_Rect src{tex->x, tex->y, tex->w, tex->h};
        // SDL turns clockwise for positive angles, so the sign is reversed.
        float angle = -t.rotation();
        if (std::fabs(angle) < 1e-3f && !flipX && !flipY) {
            Copy(tex->texture.get(), r->color, &src, dst);
        } else {
            SDL_FPoint centre{px, py};
            int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
            CopyEx(tex->texture.get(), r->color, &src, dst, angle, &centre, flip);
        }
        ++_stats.sprites;
    }
}

// The order of the canvases, of the walk and of an object's components becomes the order of
// commands, so what is visited later lies on top.
void Renderer::DrawInterface() {
    for (Canvas* canvas : Canvas::RootCanvases()) {
        UiTraversal::Walk(*canvas, [&](const UiNode& node) {
            if (node.alpha <= 0.0f) return;
            for (const auto& c : node.object->components()) {
                if (!c->enabled()) continue;
                if (auto* image = dynamic_cast<Image*>(c.get()))
                    DrawImage(*image, node);
                else if (auto* text = dynamic_cast<Text*>(c.get()))
                    DrawText(*text, node);
            }
        });
    }
}

// An unturned area becomes a plain fill; a turned one needs a Quad, because SDL's rectangles
// cannot be rotated.
void Renderer::FillQuad(const Affine2& m, const Rect& a, Color c) {
    Vec2 corners[4] = {m.Apply({a.x, a.y}), m.Apply({a.x, a.y + a.height}), m.Apply({a.x + a.width, a.y + a.height}),
                       m.Apply({a.x + a.width, a.y})};
    if (AxisAligned(m)) {
        // Corners 0 and 2 are opposite each other, so their minimum and maximum span the box even
        // when the transform mirrors it.
        float x0 = std::min(corners[0].x, corners[2].x), x1 = std::max(corners[0].x, corners[2].x);
        float y0 = std::min(corners[0].y, corners[2].y), y1 = std::max(corners[0].y, corners[2].y);
        // The higher edge becomes SDL's top: in an 800 pixel high viewport, y from 100 to 150
        // starts at 650 with height 50.
        SDL_FRect r{x0, ToSdlY(y1), x1 - x0, y1 - y0};
        Fill(c, true, &r);
        return;
    }
    Command quad{Command::Kind::Quad};
    quad.r = Byte(c.r);
    quad.g = Byte(c.g);
    quad.b = Byte(c.b);
    quad.a = Byte(c.a);
    for (int i = 0; i < 4; ++i) {
        quad.quad[2 * i] = corners[i].x;
        quad.quad[2 * i + 1] = ToSdlY(corners[i].y);
    }
    _commands.push_back(quad);
}

void Renderer::DrawImage(const Image& image, const UiNode& node) {
    Color c = image.LookColor();
    c.a *= node.alpha;
    if (c.a <= 0.0f) return;
    Rect area, uv;
    image.DrawnArea(node.localRect, area, uv);
    if (area.width <= 0 || area.height <= 0) return;
    // Counted before the texture is looked up, so plain panels are included.
    ++_stats.images;
    std::shared_ptr<Sprite> sprite = image.ActiveSprite();
    const SpriteTexture* tex = sprite ? SpriteTexture::Of(*sprite) : nullptr;
    if (!tex || !tex->texture) {
        // No picture (or no pixels for it headless): a plain panel of the colour.
        FillQuad(node.toScreen, area, c);
        return;
    }
    // uv counts from the bottom and texture rows from the top: for a picture 100 rows high, uv.y 0
    // with height 0.25 selects 25 rows from row 75. The sprite's own offset is added because it
    // may be a part of a larger texture, and the minimum of 1 keeps a thin slice from becoming
    // empty.
    SDL_Rect src{tex->x + static_cast<int>(std::lround(uv.x * tex->w)),
                 tex->y + static_cast<int>(std::lround((1.0f - uv.y - uv.height) * tex->h)),
                 std::max(1, static_cast<int>(std::lround(uv.width * tex->w))),
                 std::max(1, static_cast<int>(std::lround(uv.height * tex->h)))};
    const Affine2& m = node.toScreen;
    if (AxisAligned(m)) {
        Vec2 p0 = m.Apply({area.x, area.y}), p1 = m.Apply({area.x + area.width, area.y + area.height});
        // If the area's far corner lands before its near one, the transform mirrors that axis. The
        // sorted box has lost this, so it is passed on as a flip.
        bool flipX = p1.x < p0.x, flipY = p1.y < p0.y;
        float x0 = std::min(p0.x, p1.x), x1 = std::max(p0.x, p1.x), y0 = std::min(p0.y, p1.y), y1 = std::max(p0.y, p1.y);
        SDL_FRect dst{x0, ToSdlY(y1), x1 - x0, y1 - y0};
        if (!flipX && !flipY) {
            Copy(tex->texture.get(), c, &src, dst);
        } else {
            int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
            CopyEx(tex->texture.get(), c, &src, dst, 0.0, nullptr, flip);
        }
        return;
    }
    // For a turned image the box is built upright around the mapped centre at its scaled size, and
    // SDL then rotates it about its middle.
    Vec2 centre = m.Apply({area.x + area.width * 0.5f, area.y + area.height * 0.5f});
    Vec2 s = m.AxisScale();
    float w = area.width * s.x, h = area.height * s.y;
    SDL_FRect dst{centre.x - w * 0.5f, ToSdlY(centre.y) - h * 0.5f, w, h};
    CopyEx(tex->texture.get(), c, &src, dst, -m.RotationDegrees(), nullptr, SDL_FLIP_NONE);
}

// Keeps one layout per Text, keyed by its instance id, and lays the text out again only when an
// input differs. The returned reference points into _layouts and holds until Evict() removes the
// entry.
const TextBlock& Renderer::Layout(const Text& text, int pixelSize, float boxWidth, float boxHeight) {
    CachedLayout& l = _layouts[text.InstanceId()];
    l.lastUsed = _frame;
    Color base = text.LookColor();
    if (l.pixelSize == pixelSize && l.text == text.text && l.font == text.font && l.boxWidth == boxWidth &&
        l.boxHeight == boxHeight && l.wrap == text.wrap && l.rich == text.richText && l.alignment == text.alignment &&
        l.lineSpacing == text.lineSpacing && l.base == base)
        return l.block;
    l.text = text.text;
    l.font = text.font;
    l.pixelSize = pixelSize;
    l.boxWidth = boxWidth;
    l.boxHeight = boxHeight;
    l.wrap = text.wrap;
    l.rich = text.richText;
    l.alignment = text.alignment;
    l.lineSpacing = text.lineSpacing;
    l.base = base;
    l.block = TextLayout::Lay(_fonts.Get(text.font, pixelSize), text.Runs(), boxWidth, boxHeight, text.wrap,
                              Text::HorizontalOf(text.alignment), Text::VerticalOf(text.alignment), text.lineSpacing);
    return l.block;
}

// Returns a picture of one piece of text, or null if SDL could not make it; a failure is not
// cached, so the next frame tries again. The pointer stays valid while other entries are added,
// since unordered_map does not move its elements.
const Renderer::CachedText* Renderer::TextTexture(const std::string& font, int pixelSize, const std::string& s) {
    // The separator keeps keys apart that would otherwise run together, such as size 1 with text
    // "23" and size 12 with text "3". Colour is left out because it is applied as a tint.
    std::string key = font + '\x1f' + std::to_string(pixelSize) + '\x1f' + s;
    auto it = _textTextures.find(key);
    if (it != _textTextures.end()) {
        it->second.lastUsed = _frame;
        return &it->second;
    }
    // Drawn white once; each use tints it with the run's colour.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(_fonts.Get(font, pixelSize), s.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(_sdl, surface);
    CachedText entry;
    entry.width = surface->w;
    entry.height = surface->h;
    // Freed before the texture is checked, so both outcomes release it; its size has been copied
    // by then.
    SDL_FreeSurface(surface);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    entry.texture.reset(t, SDL_DestroyTexture);
    entry.lastUsed = _frame;
    return &(_textTextures[key] = std::move(entry));
}

// Text is rasterised at its final pixel size rather than stretched, and is not rotated: under a
// turned transform it stays upright, centred on its rectangle.
void Renderer::DrawText(const Text& text, const UiNode& node) {
    if (text.text.empty()) return;
    const Affine2& m = node.toScreen;
    Vec2 s = m.AxisScale();
    // Only the vertical scale sets the size: 24 at a scale of 1.5 gives 36 pixels. Anything
    // rounding to 0 is skipped.
    int pixelSize = static_cast<int>(std::lround(text.fontSize * s.y));
    if (pixelSize < 1) return;
    const Rect& r = node.localRect;
    // The box is converted to screen pixels so that wrapping measures it in the same unit as the
    // face.
    float boxW = r.width * s.x, boxH = r.height * s.y;
    try {
        const TextBlock& block = Layout(text, pixelSize, boxW, boxH);
        // Texts are laid out upright from their rectangle's top-left corner.
        Vec2 topLeft = m.Apply({r.x, r.y + r.height});
        if (!AxisAligned(m)) topLeft = m.Apply({r.x + r.width * 0.5f, r.y + r.height * 0.5f}) + Vec2{-boxW * 0.5f, boxH * 0.5f};
        float left = topLeft.x, top = ToSdlY(topLeft.y);
        for (const TextPiece& p : block.pieces) {
            Color c = p.color;
            c.a *= node.alpha;
            if (c.a <= 0.0f) continue;
            const CachedText* tex = TextTexture(text.font, pixelSize, p.text);
            if (!tex) continue;
            // Whole-pixel positions and the texture's own size keep the glyphs from being
            // resampled.
            SDL_FRect dst{std::round(left + p.x), std::round(top + p.y), static_cast<float>(tex->width),
                          static_cast<float>(tex->height)};
            Copy(tex->texture.get(), c, nullptr, dst);
        }
        ++_stats.texts;
    } catch (const std::exception& e) {
        // A missing font must not stop the frame; the error names the file and the package.
        if (_reported.insert(e.what()).second) Log::Error(std::string("Text could not be drawn: ") + e.what());
    }
}

// Texts that no longer exist leave their layouts behind, and this is where those go. erase()
// returns the next entry, so the loop can continue after a removal.
void Renderer::Evict() {
    for (auto it = _textTextures.begin(); it != _textTextures.end();)
        it = _frame - it->second.lastUsed > CACHE_FRAMES ? _textTextures.erase(it) : std::next(it);
    for (auto it = _layouts.begin(); it != _layouts.end();)
        it = _frame - it->second.lastUsed > CACHE_FRAMES ? _layouts.erase(it) : std::next(it);
}

} // namespace engine
