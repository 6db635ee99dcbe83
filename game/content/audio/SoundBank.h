#pragma once
// Every sound of the game, made from its recipe and kept in memory for the process. A clip is
// rendered on first need (see AudioClip), so a tool that plays nothing renders nothing.
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace game {

class SoundBank {
public:
    // Names every clip on first use; renders none.
    static const SoundBank& Instance();

    // Renders every effect and both music loops afresh, in the order of the recipes.
    static std::vector<engine::AudioClipPtr> RenderAll();
    // The same clips, their recipes checked and their samples not rendered yet.
    static std::vector<engine::AudioClipPtr> DeferAll();

    // The clip of that name; throws std::out_of_range naming it when there is none.
    engine::AudioClipPtr Get(std::string_view name) const;
    // The clip of that name, or nullptr.
    engine::AudioClipPtr Find(std::string_view name) const;
    const std::vector<engine::AudioClipPtr>& Clips() const { return _clips; }
    std::vector<std::string> Names() const;

private:
    explicit SoundBank(std::vector<engine::AudioClipPtr> clips) : _clips(std::move(clips)) {}
    std::vector<engine::AudioClipPtr> _clips;
};

} // namespace game
