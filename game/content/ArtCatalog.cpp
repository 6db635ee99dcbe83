/*
 * Parses the art manifest into checked entries and turns an entry's name into sprites. Read loads
 * the text for Parse, which stops at the first fault with a std::runtime_error, so the grid, frame
 * count and playback of a finished catalog's entries already agree. Lookups scan the entries in
 * manifest order. Sprite and AddFlipBook both get their pictures through Frames, which also
 * applies the pivot.
 */
#include "game/content/ArtCatalog.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/device/FileIO.h"
#include "engine/render/FlipBook.h"
#include "engine/render/SpriteSource.h"

namespace game {

namespace {

constexpr size_t MAX_MANIFEST_BYTES = 1u << 20;
// A sheet larger than this is a typing mistake, not an effect.
constexpr int MAX_SHEET_CELLS = 256;

using nlohmann::json;

[[noreturn]] void Fail(const std::string& source, const std::string& what) {
    throw std::runtime_error("art manifest " + source + ": " + what);
}

// The ".." test is a plain substring search, so "hex/a..b" is refused as well as "../hex". A slash
// is allowed anywhere but at the front.
bool SafeName(const std::string& name) {
    return !name.empty() && name.front() != '/' && name.find("..") == std::string::npos &&
           name.find('\\') == std::string::npos;
}

int PositiveInt(const json& e, const char* key, int fallback, const std::string& source, const std::string& name) {
    if (!e.contains(key)) return fallback;
    const json& v = e.at(key);
    // The type is tested first because get on a string would throw a JSON error that lacks the
    // source and entry name. Reading as long long keeps 4294967297 from wrapping to 1 before the
    // range test. A value written 4.0 is refused, as JSON holds it as a float.
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > MAX_SHEET_CELLS)
        Fail(source, "'" + name + "': " + key + " must be a whole number from 1 to " + std::to_string(MAX_SHEET_CELLS));
    return v.get<int>();
}

ArtEntry ReadEntry(const json& e, const std::string& source) {
    if (!e.is_object()) Fail(source, "every entry of \"art\" must be an object");
    if (!e.contains("name") || !e.at("name").is_string()) Fail(source, "an entry has no \"name\"");
    ArtEntry a;
    a.name = e.at("name").get<std::string>();
    if (!SafeName(a.name)) Fail(source, "'" + a.name + "' is not a name inside the art folder");
    if (e.contains("pivot")) {
        const json& p = e.at("pivot");
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            Fail(source, "'" + a.name + "': pivot must be two numbers");
        a.pivot = {p[0].get<float>(), p[1].get<float>()};
        // A number such as 1e39 is valid JSON but too large for a float, so the type test above is
        // not enough.
        if (!std::isfinite(a.pivot.x) || !std::isfinite(a.pivot.y)) Fail(source, "'" + a.name + "': pivot must be finite");
    }
    a.columns = PositiveInt(e, "columns", 1, source, a.name);
    a.rows = PositiveInt(e, "rows", 1, source, a.name);
    // Each side may pass alone and still give too many cells: 32 x 16 makes 512. With both sides
    // at most 256 the product cannot overflow an int.
    if (a.columns * a.rows > MAX_SHEET_CELLS) Fail(source, "'" + a.name + "': the sheet has too many cells");
    // Without "frames" the whole grid counts. A 4 x 2 sheet may state 7 and leave its last cell
    // unused, but not 9.
    a.frames = PositiveInt(e, "frames", a.columns * a.rows, source, a.name);
    if (a.frames > a.columns * a.rows)
        Fail(source, "'" + a.name + "': " + std::to_string(a.frames) + " frames do not fit a " + std::to_string(a.columns) +
                         " x " + std::to_string(a.rows) + " sheet");
    if (e.contains("fps")) {
        const json& f = e.at("fps");
        if (!f.is_number() || !(f.get<float>() > 0.0f) || f.get<float>() > 240.0f)
            Fail(source, "'" + a.name + "': fps must be a number above 0 and at most 240");
        a.framesPerSecond = f.get<float>();
    }
    // Must follow the fps block: 0 still means that no fps was given, which only a single picture
    // may leave so.
    if (a.IsSheet() && a.framesPerSecond <= 0.0f) Fail(source, "'" + a.name + "': a sheet needs its fps");
    if (e.contains("loop")) {
        if (!e.at("loop").is_boolean()) Fail(source, "'" + a.name + "': loop must be true or false");
        a.loop = e.at("loop").get<bool>();
    }
    if (e.contains("poolTag")) {
        // An empty tag is an error here because Parse and ForPoolTag take an empty poolTag to mean
        // that there is none.
        if (!e.at("poolTag").is_string() || e.at("poolTag").get<std::string>().empty())
            Fail(source, "'" + a.name + "': poolTag must be a tag name");
        a.poolTag = e.at("poolTag").get<std::string>();
    }
    return a;
}

} // namespace

ArtCatalog ArtCatalog::Read(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / MANIFEST;
    std::error_code ec;
    // With the error_code overload a file system error counts as "not found" and does not escape
    // as a filesystem_error.
    if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("art manifest not found: " + file.string());
    return Parse(engine::ReadFile(file, MAX_MANIFEST_BYTES), file.string());
}

ArtCatalog ArtCatalog::Parse(const std::string& text, const std::string& source) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        Fail(source, std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object() || !doc.contains("art") || !doc.at("art").is_array()) Fail(source, "needs an \"art\" list");
    ArtCatalog catalog;
    // Uniqueness is what lets Find and ForPoolTag return the first match as the only one.
    std::set<std::string> names, tags;
    for (const json& e : doc.at("art")) {
        ArtEntry a = ReadEntry(e, source);
        if (!names.insert(a.name).second) Fail(source, "'" + a.name + "' is listed twice");
        if (!a.poolTag.empty() && !tags.insert(a.poolTag).second)
            Fail(source, "pool tag '" + a.poolTag + "' is given to two pictures");
        catalog._entries.push_back(std::move(a));
    }
    return catalog;
}

const ArtEntry* ArtCatalog::Find(const std::string& name) const {
    for (const ArtEntry& e : _entries)
        if (e.name == name) return &e;
    return nullptr;
}

const ArtEntry* ArtCatalog::ForPoolTag(const std::string& tag) const {
    // Otherwise an empty tag would match the first entry that has no pool tag.
    if (tag.empty()) return nullptr;
    for (const ArtEntry& e : _entries)
        if (e.poolTag == tag) return &e;
    return nullptr;
}

const ArtEntry& ArtCatalog::Require(const std::string& name) const {
    const ArtEntry* e = Find(name);
    if (!e) throw std::runtime_error("art '" + name + "' is not in the art manifest");
    return *e;
}

void ArtCatalog::LoadAll(engine::SpriteSource& art) const {
    for (const ArtEntry& e : _entries) Frames(art, e.name);
}

std::vector<std::shared_ptr<engine::Sprite>> ArtCatalog::Frames(engine::SpriteSource& art, const std::string& name) const {
    const ArtEntry& e = Require(name);
    std::vector<std::shared_ptr<engine::Sprite>> frames = art.Sheet(e.name, e.columns, e.rows, e.frames);
    // The pivot is written into the sprite object itself, so whoever shares that sprite sees it
    // too.
    for (const auto& f : frames) f->pivot = e.pivot;
    return frames;
}

std::shared_ptr<engine::Sprite> ArtCatalog::Sprite(engine::SpriteSource& art, const std::string& name) const {
    return Frames(art, name).front();
}

engine::FlipBook* ArtCatalog::AddFlipBook(engine::GameObject& obj, engine::SpriteSource& art, const std::string& name,
                                          int sortingOrder) const {
    const ArtEntry& e = Require(name);
    if (!e.IsSheet()) throw std::runtime_error("art '" + name + "' is a single picture, not a flip-book sheet");
    auto* renderer = obj.GetComponent<engine::SpriteRenderer>();
    if (!renderer) renderer = obj.AddComponent<engine::SpriteRenderer>();
    // An existing renderer is reused, but its sorting order and, below, its sprite are
    // overwritten.
    renderer->sortingOrder = sortingOrder;
    auto* book = obj.AddComponent<engine::FlipBook>();
    book->frames = Frames(art, name);
    book->framesPerSecond = e.framesPerSecond;
    book->loop = e.loop;
    book->deactivateAtEnd = !e.loop;
    renderer->sprite = book->frames.front();
    // Outside a scene build the book was enabled before it had frames; start it now.
    if (obj.activeInHierarchy()) book->Play();
    return book;
}

} // namespace game
