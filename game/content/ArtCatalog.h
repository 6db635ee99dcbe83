#pragma once
// The list of the game's pictures (manifest.json in the art folder): for each, its pivot and,
// for a sprite sheet, its grid, frame count and playback, and the pool tag of the effect it
// draws. The art itself is loaded through the engine's SpriteSource.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {
class FlipBook;
class GameObject;
class SpriteSource;
struct Sprite;
} // namespace engine

namespace game {

struct ArtEntry {
    std::string name; // path inside the art folder without ".svg", e.g. "hex/grass"
    engine::Vec2 pivot{0.5f, 0.5f};
    int columns = 1;
    int rows = 1;
    int frames = 1;
    float framesPerSecond = 0.0f; // sheets only
    bool loop = false;
    std::string poolTag; // the pooled effect or object this picture draws, if any

    bool IsSheet() const { return columns * rows > 1; }
    // How long a one-shot sheet plays.
    float Duration() const { return framesPerSecond > 0.0f ? static_cast<float>(frames) / framesPerSecond : 0.0f; }
};

class ArtCatalog {
public:
    static constexpr const char* MANIFEST = "manifest.json";

    // Reads "<folder>/manifest.json". Throws std::runtime_error naming the file and the entry
    // at fault when it is missing or malformed.
    static ArtCatalog Read(const std::filesystem::path& folder);
    static ArtCatalog Parse(const std::string& json, const std::string& sourceName);

    const std::vector<ArtEntry>& Entries() const { return _entries; }
    const ArtEntry* Find(const std::string& name) const;
    const ArtEntry* ForPoolTag(const std::string& tag) const;

    // Loads every picture now, so a missing or broken file fails at start-up.
    void LoadAll(engine::SpriteSource& art) const;
    // The picture, or a sheet's frames, with the manifest's pivot. Unknown names throw.
    std::shared_ptr<engine::Sprite> Sprite(engine::SpriteSource& art, const std::string& name) const;
    std::vector<std::shared_ptr<engine::Sprite>> Frames(engine::SpriteSource& art, const std::string& name) const;
    // Gives the object a sprite renderer (if it has none) and a flip-book playing the sheet as
    // the manifest says. A one-shot switches its object off when it ends, so a pooled effect
    // returns itself.
    engine::FlipBook* AddFlipBook(engine::GameObject& obj, engine::SpriteSource& art, const std::string& name,
                                  int sortingOrder = 0) const;

private:
    const ArtEntry& Require(const std::string& name) const;
    std::vector<ArtEntry> _entries;
};

} // namespace game
