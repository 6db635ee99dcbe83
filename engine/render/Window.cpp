/*
 * Opens an SDL window with a renderer and reports or changes its size, place and fullscreen state;
 * a second class draws into a surface in memory instead. Both constructors acquire their resources
 * step by step and throw when a step fails. A destructor does not run for a half-built object, so
 * each failing step first releases what the earlier ones made. The destructors release in the
 * reverse order of creation.
 */
#include "engine/render/Window.h"

#include <SDL.h>

#include <stdexcept>

namespace engine {

Window::Window(const WindowOptions& o) {
    // Touches arrive as finger events; mouse events must not turn into touches or back.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // SDL reads this hint when a texture is created, so it is set before there is a renderer to
    // make one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("no display to open a window on: ") + SDL_GetError());
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int x = o.placed ? o.x : static_cast<int>(SDL_WINDOWPOS_CENTERED), y = o.placed ? o.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    _window = SDL_CreateWindow(o.title.c_str(), x, y, o.width, o.height, flags);
    if (!_window) {
        // The message is copied before the clean-up, since further SDL calls may replace it.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("the window could not be opened: " + why);
    }
    _fullscreen = o.fullscreen;
    Uint32 rflags = (o.software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED) | SDL_RENDERER_TARGETTEXTURE;
    if (o.vsync) rflags |= SDL_RENDERER_PRESENTVSYNC;
    // The -1 lets SDL pick the first driver that supports the requested flags.
    _renderer = SDL_CreateRenderer(_window, -1, rflags);
    if (!_renderer && !o.software) {
        // No accelerated renderer here: the software one still draws everything.
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!_renderer) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("no renderer for the window: " + why);
    }
    SDL_RendererInfo info;
    // Records what the renderer reports, not what was asked for: a driver may not grant vsync, and
    // the software fallback does not request it.
    if (SDL_GetRendererInfo(_renderer, &info) == 0) _vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

Window::~Window() {
    // The renderer draws into the window, so it goes first.
    SDL_DestroyRenderer(_renderer);
    SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The renderer's size is in pixels. The fallback is the window's size in points, which is smaller
// on a hi-DPI display.
void Window::DrawableSize(int& w, int& h) const {
    if (SDL_GetRendererOutputSize(_renderer, &w, &h) != 0) SDL_GetWindowSize(_window, &w, &h);
}

void Window::WindowSize(int& w, int& h) const { SDL_GetWindowSize(_window, &w, &h); }

void Window::SetFullscreen(bool on) {
    // The flag follows only a successful switch, so after a failure it still tells the window's
    // real state.
    if (SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) _fullscreen = on;
}

void Window::Show() { SDL_ShowWindow(_window); }

// Position and size are those of the content without the borders, the same measure Place takes, so
// a saved rectangle can be put back.
WindowRect Window::Rect() const {
    WindowRect r;
    SDL_GetWindowPosition(_window, &r.x, &r.y);
    SDL_GetWindowSize(_window, &r.w, &r.h);
    return r;
}

void Window::Place(const WindowRect& r) {
    SDL_SetWindowSize(_window, r.w, r.h);
    SDL_SetWindowPosition(_window, r.x, r.y);
}

WindowFrame Window::Frame() const {
    WindowFrame f;
    // On failure an untouched WindowFrame is returned rather than one partly filled in.
    if (SDL_GetWindowBordersSize(_window, &f.top, &f.left, &f.bottom, &f.right) != 0) return {};
    return f;
}

// Lists the window's own display first, then the others in SDL's order: with own 1 and three
// displays the order is 1, 0, 2. If the own index is unknown (negative), the first pass is skipped
// and the rest are listed from 0.
std::vector<WindowRect> Window::UsableAreas() const {
    std::vector<WindowRect> areas;
    const int own = SDL_GetWindowDisplayIndex(_window), count = SDL_GetNumVideoDisplays();
    for (int k = -1; k < count; ++k) {
        const int i = k < 0 ? own : k;
        if (i < 0 || (k >= 0 && i == own)) continue;
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) areas.push_back({r.x, r.y, r.w, r.h});
    }
    return areas;
}

std::string Window::RendererName() const {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(_renderer, &info) == 0 ? info.name : "unknown";
}

float Window::Dpi() const {
    float ddpi = 0;
    int index = SDL_GetWindowDisplayIndex(_window);
    // Uses the diagonal density; an unknown display, a failed query or a zero result ends in the
    // 160 below.
    if (index >= 0 && SDL_GetDisplayDPI(index, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) return ddpi;
    return 160.0f;
}

OffscreenTarget::OffscreenTarget(int width, int height) : _width(width), _height(height) {
    // Checked before anything is allocated; at four bytes a pixel the largest frame takes 256 MiB.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw std::runtime_error("an offscreen frame must be between 1x1 and 8192x8192 pixels");
    _surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!_surface) throw std::runtime_error(std::string("no memory for an offscreen frame: ") + SDL_GetError());
    // This renderer draws straight into the surface's pixels, so the surface has to outlive it.
    _renderer = SDL_CreateSoftwareRenderer(_surface);
    if (!_renderer) {
        std::string why = SDL_GetError();
        SDL_FreeSurface(_surface);
        throw std::runtime_error("no software renderer: " + why);
    }
}

OffscreenTarget::~OffscreenTarget() {
    SDL_DestroyRenderer(_renderer);
    SDL_FreeSurface(_surface);
}

} // namespace engine
