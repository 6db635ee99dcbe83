#pragma once
// Reading a drawn frame back and writing it as a PNG file, atomically.
#include <filesystem>

#include "engine/render/SvgRasterizer.h"

struct SDL_Renderer;

namespace engine {

class Screenshot {
public:
    // The renderer's whole current target as a 32-bit ARGB surface.
    static SurfacePtr Capture(SDL_Renderer* renderer);
    // Encodes the surface as PNG and writes it through a temporary file and a rename. Throws
    // std::runtime_error naming the file when it cannot be written.
    static void SavePng(SDL_Surface* surface, const std::filesystem::path& file);
    // Fails early, before any frame is drawn, when the file's folder does not exist.
    static void CheckWritable(const std::filesystem::path& file);
};

} // namespace engine
