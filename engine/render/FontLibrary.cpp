/*
 * Maps font names to files and keeps each opened face, keyed by name and pixel size, until the
 * library goes or the name gets another file. The built-in table fills the paths at construction,
 * and the same table supplies the package hint when a file is missing. The library owns the faces
 * it returns, so callers must not close them.
 */
#include "engine/render/FontLibrary.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {
struct Known {
    const char* name;
    const char* file;
    const char* package;
};
const Known KNOWN[] = {
    {"ui", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
    {"ui-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core"},
    {"title", "/usr/share/fonts/opentype/sortsmill/GoudyBookletter1911.otf", "fonts-goudybookletter"},
};
// Sizes beyond this are a layout mistake; clamping keeps one from allocating huge glyphs.
constexpr int MAX_PIXEL_SIZE = 512;
} // namespace

FontLibrary::FontLibrary() {
    // Counted: every library pairs its own TTF_Init with the TTF_Quit in its destructor.
    if (TTF_Init() != 0) throw std::runtime_error(std::string("cannot start the font renderer: ") + TTF_GetError());
    for (const Known& k : KNOWN) _paths[k.name] = k.file;
}

FontLibrary::~FontLibrary() {
    // Faces have to be closed while the font renderer is still running, so this comes before
    // TTF_Quit.
    for (auto& [key, font] : _open) TTF_CloseFont(font);
    TTF_Quit();
}

std::filesystem::path FontLibrary::DefaultPath(const std::string& name) {
    for (const Known& k : KNOWN)
        if (name == k.name) return k.file;
    return {};
}

void FontLibrary::SetPath(const std::string& name, std::filesystem::path file) {
    // Faces of this name at any size came from the old file. Closing them makes the next Get open
    // the new one, and pointers handed out earlier for the name become invalid.
    for (auto it = _open.begin(); it != _open.end();) {
        if (it->first.first == name) {
            TTF_CloseFont(it->second);
            it = _open.erase(it);
        } else {
            ++it;
        }
    }
    _paths[name] = std::move(file);
}

std::filesystem::path FontLibrary::PathOf(const std::string& name) const {
    auto it = _paths.find(name);
    return it == _paths.end() ? std::filesystem::path{} : it->second;
}

TTF_Font* FontLibrary::Get(const std::string& name, int pixelSize) {
    // Clamped before the key is built, so requests for 600 and 700 pixels share the one face
    // opened at 512.
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    auto key = std::make_pair(name, pixelSize);
    if (auto it = _open.find(key); it != _open.end()) return it->second;
    auto p = _paths.find(name);
    if (p == _paths.end()) throw std::runtime_error("unknown font '" + name + "'");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p->second, ec)) {
        std::string package;
        // The package is named only while the path is still the built-in one; for a replaced path,
        // installing it would not help.
        for (const Known& k : KNOWN)
            if (name == k.name && p->second == k.file) package = k.package;
        throw std::runtime_error("font '" + name + "' not found at " + p->second.string() +
                                 (package.empty() ? "" : " (install the Debian package " + package + ": scripts/setup)"));
    }
    TTF_Font* f = TTF_OpenFont(p->second.c_str(), pixelSize);
    if (!f) throw std::runtime_error("font '" + name + "' (" + p->second.string() + ") could not be opened: " + TTF_GetError());
    _open[key] = f;
    return f;
}

void FontLibrary::CheckAll() {
    for (const auto& [name, path] : _paths) Get(name, 16);
}

} // namespace engine
