#pragma once
// What a Sprite's opaque texture handle points to when the SDL renderer made it: the texture
// (shared by every frame of a sprite sheet) and the frame's rectangle inside it, in pixels.
#include <memory>

#include "engine/SpriteRenderer.h"

struct SDL_Texture;

namespace engine {

struct SpriteTexture {
    std::shared_ptr<SDL_Texture> texture;
    int x = 0, y = 0, w = 0, h = 0;

    static const SpriteTexture* Of(const Sprite& sprite) { return static_cast<const SpriteTexture*>(sprite.texture.get()); }
};

} // namespace engine
