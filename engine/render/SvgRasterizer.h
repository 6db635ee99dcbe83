#pragma once
// Turns SVG art into pixels with librsvg. Art is authored at Image::PIXELS_PER_UNIT pixels per
// world unit; the scale says how many screen pixels each authored pixel becomes.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Math.h"

struct SDL_Surface;

namespace engine {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class SvgRasterizer {
public:
    // The document's own size in authored pixels. Throws std::runtime_error naming the source.
    static Vec2 IntrinsicSize(std::string_view svg, const std::string& sourceName);
    // A 32-bit surface (straight alpha) of the whole document at the scale.
    static SurfacePtr Rasterize(std::string_view svg, const std::string& sourceName, float scale);
    // Reads and rasterises a file; a missing or broken file throws an error naming it.
    static SurfacePtr RasterizeFile(const std::filesystem::path& file, float scale, Vec2* intrinsicSize = nullptr);
};

} // namespace engine
