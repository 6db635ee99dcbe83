#pragma once
// Draws a frame with SDL: bars outside the game's viewport, the main camera's background, the
// sprite renderers by sorting order (lower first) with colour, alpha, flips, rotation and scale,
// then every root canvas by its sorting order, over the world. It draws into whatever target the
// SDL renderer has (a window, or a surface for screenshots) and does not present.
//
// A frame is first written down as a list of drawing commands, then played to SDL. The window
// asks DrawIfChanged(): a frame whose list is the one last played is not drawn at all, so a
// still screen costs no rasterising.
#include <cstdint>
#include <memory>
#include <string>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/render/FontLibrary.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Viewport.h"
#include "engine/ui/Text.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;
struct SDL_FPoint;

namespace engine {

class Camera;
class Image;
class SpriteSource;
struct Affine2;
struct UiNode;

struct RenderStats {
    int sprites = 0;
    int images = 0;
    int texts = 0;
};

class Renderer {
public:
    explicit Renderer(SDL_Renderer* sdl);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The game's part of the target; it also sets engine::Screen to the viewport's size.
    void SetViewport(const Viewport& viewport);
    const Viewport& viewport() const { return _viewport; }
    // Keeps the art's raster scale matched to what the camera and the canvases need.
    void SetArt(SpriteSource* art) { _art = art; }

    // Draws the frame.
    void Draw();
    // Draws the frame only when it differs from the last one drawn; returns whether it drew.
    bool DrawIfChanged();
    // The next DrawIfChanged() draws whatever it finds (the window was exposed or resized).
    void Invalidate() { _drawnValid = false; }

    FontLibrary& fonts() { return _fonts; }
    SDL_Renderer* sdl() const { return _sdl; }
    const RenderStats& stats() const { return _stats; }
    Color barColor = Color::Black();

    // The raster scale the art needs for the current screen and camera.
    static float ArtScaleFor(const Camera* camera);

private:
    struct CachedText {
        std::shared_ptr<SDL_Texture> texture;
        int width = 0, height = 0;
        int64_t lastUsed = 0;
    };
    struct CachedLayout {
        std::string text, font;
        int pixelSize = 0;
        float boxWidth = 0, boxHeight = 0, lineSpacing = 1;
        bool wrap = true, rich = true;
        TextAnchor alignment = TextAnchor::UpperLeft;
        Color base;
        TextBlock block;
        int64_t lastUsed = 0;
    };

    // One SDL call of the frame, with what it depends on.
    struct Command {
        enum class Kind : uint8_t { Clear, Viewport, Fill, Copy, CopyEx, Quad } kind;
        uint8_t blend = 1; // Fill: 0 no blending, 1 alpha blending
        uint8_t flip = 0;
        uint8_t r = 0, g = 0, b = 0, a = 0; // draw colour, or the texture's tint
        SDL_Texture* texture = nullptr;
        bool hasSrc = false, hasCentre = false, whole = false;
        int sx = 0, sy = 0, sw = 0, sh = 0; // source rectangle; viewport rectangle
        float dx = 0, dy = 0, dw = 0, dh = 0;
        float angle = 0, cx = 0, cy = 0;
        float quad[8] = {}; // Quad: four corners
    };

    // Writes the frame's commands down, without drawing.
    void Record();
    void Play() const;
    uint64_t Hash() const;
    void Fill(Color c, bool blend, const SDL_FRect* area);
    void Copy(SDL_Texture* t, Color tint, const SDL_Rect* src, const SDL_FRect& dst);
    void CopyEx(SDL_Texture* t, Color tint, const SDL_Rect* src, const SDL_FRect& dst, double angle, const SDL_FPoint* centre, int flip);

    void DrawWorld(const Camera* camera);
    void DrawInterface();
    void DrawImage(const Image& image, const UiNode& node);
    void DrawText(const Text& text, const UiNode& node);
    void FillQuad(const Affine2& m, const Rect& area, Color c);
    const CachedText* TextTexture(const std::string& font, int pixelSize, const std::string& text);
    const TextBlock& Layout(const Text& text, int pixelSize, float boxWidth, float boxHeight);
    void Evict();
    float ToSdlY(float screenY) const { return static_cast<float>(_viewport.height) - screenY; }

    SDL_Renderer* _sdl;
    Viewport _viewport;
    SpriteSource* _art = nullptr;
    FontLibrary _fonts;
    RenderStats _stats;
    std::unordered_map<std::string, CachedText> _textTextures;
    std::unordered_map<uint64_t, CachedLayout> _layouts;
    int64_t _frame = 0;
    std::vector<Command> _commands;
    uint64_t _drawnHash = 0;
    bool _drawnValid = false;
    // Each drawing failure is logged once, not every frame.
    std::set<std::string> _reported;
};

} // namespace engine
