#pragma once
// The game's window and its SDL renderer: resizable, hi-DPI aware, optionally fullscreen, with
// vsync when the display offers it (the app caps the frame rate either way).
#include <string>
#include <vector>

#include "engine/render/WindowPlacement.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

struct WindowOptions {
    std::string title = "Valkyn";
    // In window points; a portrait phone shape that fits a desktop screen.
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    // Where the window goes, in desktop coordinates of its client area; centred when not given.
    bool placed = false;
    int x = 0, y = 0;
    bool vsync = true;
    bool hidden = false;
    // SDL's software renderer instead of the accelerated one.
    bool software = false;
};

class Window {
public:
    // Starts SDL's video. Throws std::runtime_error when there is no display or no renderer.
    explicit Window(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return _window; }
    SDL_Renderer* renderer() const { return _renderer; }
    void DrawableSize(int& width, int& height) const;
    void WindowSize(int& width, int& height) const;
    void SetFullscreen(bool on);
    // Shows a window made hidden.
    void Show();
    // The window's client area on the desktop.
    WindowRect Rect() const;
    void Place(const WindowRect& rect);
    // What the window manager draws around the window (zero without one).
    WindowFrame Frame() const;
    // The usable area (without panels and docks) of every display, the window's own first.
    std::vector<WindowRect> UsableAreas() const;
    bool fullscreen() const { return _fullscreen; }
    // The renderer waits for the display's refresh when presenting.
    bool vsync() const { return _vsync; }
    std::string RendererName() const;
    // Dots per inch of the window's display (160 when unknown).
    float Dpi() const;

private:
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    bool _fullscreen = false;
    bool _vsync = false;
};

// A software renderer drawing into a memory surface: frames without any display at all.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    SDL_Renderer* renderer() const { return _renderer; }
    int width() const { return _width; }
    int height() const { return _height; }

private:
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
    int _width, _height;
};

} // namespace engine
