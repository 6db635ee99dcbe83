#pragma once
// The game's art: SVG files (or PNG pictures) in one folder, named by file name without the
// extension, turned into sprites. SVGs are rasterised at the scale the window needs and again
// when that scale changes, so art stays sharp at any window size; the Sprite objects handed out
// stay the same, only their textures are replaced. A sprite sheet is one picture cut into a grid
// of frames, for flip-book effects.
//
// Without a renderer (headless) sprites still get their sizes, and missing or broken files still
// fail, but no pixels are made.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/SpriteRenderer.h"

struct SDL_Renderer;

namespace engine {

class SpriteSource {
public:
    explicit SpriteSource(std::filesystem::path folder = {});
    ~SpriteSource();
    SpriteSource(const SpriteSource&) = delete;
    SpriteSource& operator=(const SpriteSource&) = delete;

    const std::filesystem::path& folder() const { return _folder; }
    // Textures are made for this renderer from now on (and remade for the art already loaded).
    void SetRenderer(SDL_Renderer* renderer);
    // Screen pixels per authored pixel. Changing it by more than a few percent re-rasterises.
    void SetScale(float scale);
    float scale() const { return _scale; }

    // The sprite of "<folder>/<name>.svg" (or ".png"), loaded on first use. Throws
    // std::runtime_error naming the file when it is missing or broken.
    std::shared_ptr<Sprite> Get(const std::string& name);
    // Art given as SVG text rather than a file.
    std::shared_ptr<Sprite> FromSvg(const std::string& name, std::string svg, Vec2 pivot = {0.5f, 0.5f});
    // A picture cut into columns x rows frames, read left to right, top to bottom; count limits
    // the frames taken (the last row may be partly empty).
    std::vector<std::shared_ptr<Sprite>> Sheet(const std::string& name, int columns, int rows, int count = -1);
    std::vector<std::shared_ptr<Sprite>> SheetFromSvg(const std::string& name, std::string svg, int columns, int rows,
                                                      int count = -1);
    // Loads every art file of the folder now, so a broken one fails at start-up.
    void LoadAll();
    bool Has(const std::string& name) const { return _entries.count(name) != 0; }

private:
    struct Entry {
        std::string sourceName; // the file, or the name of in-memory art
        std::filesystem::path file;
        std::string svg; // in-memory SVG text, or the file's bytes
        bool isSvg = true;
        int columns = 1, rows = 1;
        std::vector<std::shared_ptr<Sprite>> frames;
        float rasterScale = 0.0f;
    };

    Entry& Load(const std::string& name, int columns, int rows, int count);
    Entry& Add(const std::string& name, Entry entry, int count, Vec2 pivot);
    void Rasterize(Entry& e);
    std::filesystem::path FileFor(const std::string& name) const;

    std::filesystem::path _folder;
    SDL_Renderer* _renderer = nullptr;
    float _scale = 1.0f;
    std::map<std::string, Entry> _entries;
};

} // namespace engine
