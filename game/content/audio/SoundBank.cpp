/*
 * Turns the sound recipes into named clips and serves them by name. Effects come first, then the
 * menu and game themes, and the names are checked before a list is handed out. Instance builds its
 * bank from the deferred list, and lookups scan that list without changing it.
 */
#include "game/content/audio/SoundBank.h"

#include <stdexcept>

#include "engine/audio/Synth.h"
#include "game/content/audio/MusicRecipes.h"
#include "game/content/audio/SoundRecipes.h"

namespace game {

namespace {

// Compares each pair once. Find returns the first match, so a second clip of the same name could
// not be reached.
void CheckNames(const std::vector<engine::AudioClipPtr>& clips) {
    for (size_t i = 0; i < clips.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (clips[i]->name == clips[j]->name)
                throw std::logic_error("SoundBank: two sounds are named '" + clips[i]->name + "'");
}

} // namespace

std::vector<engine::AudioClipPtr> SoundBank::RenderAll() {
    std::vector<engine::AudioClipPtr> clips;
    for (const engine::SynthRecipe& recipe : SoundRecipes::Effects())
        clips.push_back(std::make_shared<const engine::AudioClip>(engine::Synth::Render(recipe)));
    clips.push_back(std::make_shared<const engine::AudioClip>(engine::Synth::RenderSong(MusicRecipes::MenuTheme())));
    clips.push_back(std::make_shared<const engine::AudioClip>(engine::Synth::RenderSong(MusicRecipes::GameTheme())));
    CheckNames(clips);
    return clips;
}

// Must add the same clips in the same order as RenderAll; a sound added to one needs adding to the
// other.
std::vector<engine::AudioClipPtr> SoundBank::DeferAll() {
    std::vector<engine::AudioClipPtr> clips;
    for (const engine::SynthRecipe& recipe : SoundRecipes::Effects())
        clips.push_back(std::make_shared<const engine::AudioClip>(engine::Synth::Defer(recipe)));
    clips.push_back(std::make_shared<const engine::AudioClip>(engine::Synth::DeferSong(MusicRecipes::MenuTheme())));
    clips.push_back(std::make_shared<const engine::AudioClip>(engine::Synth::DeferSong(MusicRecipes::GameTheme())));
    CheckNames(clips);
    return clips;
}

// The static local is built once, even when threads race for it. If DeferAll throws, the next call
// tries again.
const SoundBank& SoundBank::Instance() {
    static const SoundBank bank(DeferAll());
    return bank;
}

engine::AudioClipPtr SoundBank::Find(std::string_view name) const {
    for (const engine::AudioClipPtr& clip : _clips)
        if (clip->name == name) return clip;
    return nullptr;
}

// Turns Find's nullptr into an exception, so callers need no null check.
engine::AudioClipPtr SoundBank::Get(std::string_view name) const {
    if (engine::AudioClipPtr clip = Find(name)) return clip;
    throw std::out_of_range("SoundBank: no sound named '" + std::string(name) + "'");
}

std::vector<std::string> SoundBank::Names() const {
    std::vector<std::string> names;
    for (const engine::AudioClipPtr& clip : _clips) names.push_back(clip->name);
    return names;
}

} // namespace game
