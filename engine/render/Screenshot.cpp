/*
 * Reads a frame's pixels into a surface, encodes a surface as PNG in memory, and hands the
 * finished bytes to the atomic file write. The encoder writes through a set of SDL stream
 * callbacks backed by a string, so an encoding failure is thrown before the target file is
 * touched. CheckWritable is separate and creates nothing; it can be called before any drawing.
 */
#include "engine/render/Screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>
#include <string>

#include "engine/device/FileIO.h"

namespace engine {

namespace {

// An SDL stream that keeps what is written in memory, so the PNG is made first and the file is
// then written once, atomically.
struct MemoryStream {
    std::string bytes;
    Sint64 pos = 0;
};
// The stream's only state is this pointer, which SavePng sets before the encoder runs.
MemoryStream& StreamOf(SDL_RWops* rw) { return *static_cast<MemoryStream*>(rw->hidden.unknown.data1); }
Sint64 SizeOf(SDL_RWops* rw) { return static_cast<Sint64>(StreamOf(rw).bytes.size()); }
// Moving past the end is allowed and changes nothing until the next write.
Sint64 Seek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemoryStream& m = StreamOf(rw);
    Sint64 to = whence == RW_SEEK_SET ? offset : whence == RW_SEEK_CUR ? m.pos + offset : static_cast<Sint64>(m.bytes.size()) + offset;
    if (to < 0) return SDL_SetError("seek before the start");
    m.pos = to;
    return to;
}
// Overwrites in place and grows the string as needed: with 3 bytes held and the position at 5,
// writing 2 gives 7 bytes, with zeros in the gap.
size_t Write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    MemoryStream& m = StreamOf(rw);
    size_t n = size * count;
    size_t at = static_cast<size_t>(m.pos);
    if (m.bytes.size() < at + n) m.bytes.resize(at + n);
    m.bytes.replace(at, n, static_cast<const char*>(data), n);
    m.pos += static_cast<Sint64>(n);
    return count;
}
// The stream is for writing only; zero tells a reader there is nothing.
size_t Read(SDL_RWops*, void*, size_t, size_t) { return 0; }
// Frees the SDL handle alone. The bytes belong to SavePng, which still needs them after the stream
// is closed.
int Close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

} // namespace

SurfacePtr Screenshot::Capture(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    // A texture set as target has its own size, which can differ from the renderer's output size.
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer)) {
        if (SDL_QueryTexture(target, nullptr, nullptr, &w, &h) != 0)
            throw std::runtime_error(std::string("no frame to read: ") + SDL_GetError());
    } else if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
        throw std::runtime_error(std::string("no frame to read: ") + SDL_GetError());
    }
    // Read pixels counts from the viewport; the whole target is wanted.
    SDL_Rect vp;
    SDL_RenderGetViewport(renderer, &vp);
    SDL_RenderSetViewport(renderer, nullptr);
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s) throw std::runtime_error(std::string("no memory for the frame: ") + SDL_GetError());
    int rc = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch);
    SDL_RenderSetViewport(renderer, &vp);
    if (rc != 0) throw std::runtime_error(std::string("the frame could not be read: ") + SDL_GetError());
    return s;
}

void Screenshot::SavePng(SDL_Surface* surface, const std::filesystem::path& file) {
    MemoryStream png;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) throw std::runtime_error("cannot write screenshot " + file.string() + ": out of memory");
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = SizeOf;
    rw->seek = Seek;
    rw->read = Read;
    rw->write = Write;
    rw->close = Close;
    rw->hidden.unknown.data1 = &png;
    // The 1 makes SDL_image close the stream itself, so rw must not be used or freed after this
    // call.
    if (IMG_SavePNG_RW(surface, rw, 1) != 0)
        throw std::runtime_error("cannot encode screenshot " + file.string() + ": " + IMG_GetError());
    WriteFileAtomic(file, png.bytes, true);
}

void Screenshot::CheckWritable(const std::filesystem::path& file) {
    if (file.empty()) throw std::runtime_error("cannot write screenshot: no file name given");
    std::filesystem::path folder = file.parent_path();
    // A bare file name has no parent path and means the current folder.
    if (folder.empty()) folder = ".";
    // With an error code these queries return false instead of throwing, so a folder that cannot
    // be looked up ends in the message below.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw std::runtime_error("cannot write screenshot " + file.string() + ": folder " + folder.string() + " does not exist");
    if (std::filesystem::is_directory(file, ec))
        throw std::runtime_error("cannot write screenshot " + file.string() + ": it is a folder");
    // Writing into a FIFO would wait for a reader; into a device, nobody wants.
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec))
        throw std::runtime_error("cannot write screenshot " + file.string() + ": it is not a regular file");
}

} // namespace engine
