/*
 * Parses SVG text with librsvg, draws it with cairo into a premultiplied buffer and converts that
 * into an SDL surface. IntrinsicSize stops after parsing and measuring, Rasterize goes on to draw,
 * and RasterizeFile reads the bytes first. Nothing is kept between calls, so each one parses the
 * document again. Failures are thrown as errors naming the art, and cairo and GLib objects held by
 * raw pointer must be freed before each throw.
 */
#include "engine/render/SvgRasterizer.h"

#include <SDL.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/device/FileIO.h"

namespace engine {

void SurfaceDeleter::operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }

namespace {

struct HandleDeleter {
    // The handle is a GObject, so it is released by dropping its reference.
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, HandleDeleter>;

// Art files are small; anything bigger is a mistake rather than art.
constexpr size_t MAX_ART_BYTES = 16u << 20;

HandlePtr Open(std::string_view svg, const std::string& name) {
    GError* error = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (!h) {
        // The message is copied before g_error_free releases the memory it lies in.
        std::string why = error ? error->message : "not an SVG document";
        if (error) g_error_free(error);
        throw std::runtime_error("art '" + name + "' could not be read: " + why);
    }
    return HandlePtr(h);
}

Vec2 SizeOf(RsvgHandle* h, const std::string& name) {
    gdouble w = 0, hgt = 0;
    // Fails when the width and height cannot be turned into pixels by themselves, for example when
    // they are percentages.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt)) {
        // Only a viewBox: its size is the authored size.
        gboolean hasW, hasH, hasViewBox;
        RsvgLength lw, lh;
        RsvgRectangle vb;
        rsvg_handle_get_intrinsic_dimensions(h, &hasW, &lw, &hasH, &lh, &hasViewBox, &vb);
        if (!hasViewBox) throw std::runtime_error("art '" + name + "' has neither a size nor a viewBox");
        w = vb.width;
        hgt = vb.height;
    }
    // The negated test also catches NaN. The upper limit applies to the authored size, before any
    // scaling.
    if (!(w > 0 && hgt > 0) || w > 16384 || hgt > 16384)
        throw std::runtime_error("art '" + name + "' has an unusable size");
    return {static_cast<float>(w), static_cast<float>(hgt)};
}

} // namespace

Vec2 SvgRasterizer::IntrinsicSize(std::string_view svg, const std::string& name) {
    HandlePtr h = Open(svg, name);
    return SizeOf(h.get(), name);
}

SurfacePtr SvgRasterizer::Rasterize(std::string_view svg, const std::string& name, float scale) {
    HandlePtr h = Open(svg, name);
    Vec2 size = SizeOf(h.get(), name);
    // Rounds to the nearest pixel but never to an empty surface: 33 at scale 1.5 is 49.5 and
    // becomes 50, while 3 at 0.1 rounds to 0 and is raised to 1.
    int w = std::max(1, static_cast<int>(std::lround(size.x * scale)));
    int ht = std::max(1, static_cast<int>(std::lround(size.y * scale)));

    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, ht);
    // Cairo reports failure through the status rather than a null pointer, and even a failed
    // surface is passed to destroy.
    if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(cs);
        throw std::runtime_error("art '" + name + "': no memory for a " + std::to_string(w) + "x" + std::to_string(ht) + " picture");
    }
    cairo_t* cr = cairo_create(cs);
    // The document is fitted into the rounded pixel size, so it fills the surface instead of
    // keeping the exact fractional scale.
    RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(ht)};
    GError* error = nullptr;
    gboolean ok = rsvg_handle_render_document(h.get(), cr, &viewport, &error);
    cairo_destroy(cr);
    if (!ok) {
        std::string why = error ? error->message : "rendering failed";
        if (error) g_error_free(error);
        cairo_surface_destroy(cs);
        throw std::runtime_error("art '" + name + "' could not be drawn: " + why);
    }
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(cs);

    // Both formats are native 32-bit words with alpha in the top byte, so opaque pixels can be
    // copied as they are.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, ht, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) {
        cairo_surface_destroy(cs);
        throw std::runtime_error("art '" + name + "': " + SDL_GetError());
    }
    // Cairo keeps premultiplied alpha; SDL blends straight alpha.
    const unsigned char* src = cairo_image_surface_get_data(cs);
    // Rows may be padded differently in the two surfaces, so each is stepped by its own stride.
    int srcStride = cairo_image_surface_get_stride(cs);
    auto* dst = static_cast<unsigned char*>(out->pixels);
    for (int y = 0; y < ht; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src + y * srcStride);
        auto* d = reinterpret_cast<uint32_t*>(dst + y * out->pitch);
        for (int x = 0; x < w; ++x) {
            uint32_t p = s[x];
            uint32_t a = p >> 24;
            // Fully clear pixels are split off because the division below would be by zero.
            if (a == 0) {
                d[x] = 0;
            } else if (a == 255) {
                d[x] = p;
            } else {
                // Undoes the multiplication by alpha: red 200 at alpha 128 is stored as 100, and
                // 100 * 255 / 128 gives 199, one lost to rounding. The clamp below keeps a channel
                // larger than its alpha from spilling into the next byte.
                uint32_t r = ((p >> 16) & 0xFF) * 255 / a;
                uint32_t g = ((p >> 8) & 0xFF) * 255 / a;
                uint32_t b = (p & 0xFF) * 255 / a;
                d[x] = (a << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
            }
        }
    }
    // Only now, since src points into this surface's memory.
    cairo_surface_destroy(cs);
    return SurfacePtr(out);
}

SurfacePtr SvgRasterizer::RasterizeFile(const std::filesystem::path& file, float scale, Vec2* intrinsicSize) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("art file not found: " + file.string());
    std::string bytes = ReadFile(file, MAX_ART_BYTES);
    // Reported in authored pixels, before the scale is applied; a null pointer skips this extra
    // parse.
    if (intrinsicSize) *intrinsicSize = IntrinsicSize(bytes, file.string());
    return Rasterize(bytes, file.string(), scale);
}

} // namespace engine
