#pragma once
// The interface's fonts, by name: "ui" (DejaVu Sans, readable at any size) and "title" (Goudy
// Bookletter 1911, an old-style face for titles), both from Debian font packages that
// scripts/setup installs; "ui-bold" for emphasis. Faces are opened per pixel size on first use.
#include <filesystem>
#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Where a font name is looked for; SetPath replaces it (tests, other faces).
    static std::filesystem::path DefaultPath(const std::string& name);
    void SetPath(const std::string& name, std::filesystem::path file);
    std::filesystem::path PathOf(const std::string& name) const;

    // The face at a pixel size. Throws std::runtime_error with the missing file and the package
    // that provides it.
    TTF_Font* Get(const std::string& name, int pixelSize);
    // Checks now that every known font can be opened.
    void CheckAll();

private:
    std::map<std::string, std::filesystem::path> _paths;
    std::map<std::pair<std::string, int>, TTF_Font*> _open;
};

} // namespace engine
