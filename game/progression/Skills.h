#pragma once
// The upgrade skills a hero collects within a run: what each one is (the catalogue, read from
// the game's content at start-up) and which of them a level offers.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Random.h"
#include "game/models/Enums.h"

namespace game {

struct Skill {
    // The title the lists of obtained skills show.
    std::string Name;
    // What the card and the lists say it does, for a player.
    std::string Description;
    // Hearts it costs, from both the current and the maximum hearts, when chosen (0 to 3).
    int HeartSacrifice = 0;
    // The art catalogue's picture of its icon.
    std::string Image;
    // The level from which it may be offered.
    int RequiredLevel = 1;
    // What the hero must hold first; Nothing for none, ReservedForSpecificLevel for a skill that
    // only its fixed level offers.
    game::SkillType RequiredSkill = game::SkillType::Nothing;
    game::SkillType SkillType = game::SkillType::Nothing;
};

class SkillCatalog {
public:
    // Every skill, in the content's order (the order offers keep), read once from the built-in
    // content; throws with the content's problem when it is not sound.
    static const std::vector<Skill>& All();
    // The catalogue's entry of the skill, or none.
    static const Skill* Find(SkillType type);
    // Reads and checks a skills file (the built-in one is game/content/skills.json); throws
    // std::runtime_error naming the first problem.
    static std::vector<Skill> Read(std::string_view json);
    static std::vector<Skill> ReadFile(const std::filesystem::path& file);
    // Every problem of a catalogue, each one line; empty when it is sound.
    static std::vector<std::string> Problems(const std::vector<Skill>& skills);
};

class SkillHelper {
public:
    // The skills offered on a level, in card order. Withheld are the skills the achievements
    // have not granted yet.
    static std::vector<Skill> GetSkillsForLevel(int level, const std::vector<Skill>& allSkills,
                                                const std::vector<SkillType>& withheld,
                                                const std::vector<SkillType>& alreadyHave);
    // The general random pick: the window of the last levelModifier levels, topped up with the
    // most recent older skills, shuffled, the first numberRequired.
    static std::vector<Skill> GetLevelApplicableSkill(const std::vector<Skill>& applicableSkills, int level,
                                                      int levelModifier, const std::vector<SkillType>& alreadyHave,
                                                      int numberRequired);
    // The offers' own generator; seeded from the clock on first use, or by SeedRandom.
    static engine::Random& Random();
    static void SeedRandom(uint64_t seed);
};

} // namespace game
