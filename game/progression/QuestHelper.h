#pragma once
// The quest catalogue. It is stored nowhere: every launch generates it again from a generator
// with a fixed seed, so every device has the same quests in the same order and quest n is always
// the same quest. Quest n depends only on the draws made for quests 1 to n, so a longer catalogue
// (one more quest every day) starts with the quests of the shorter one.
#include <cstdint>
#include <string>
#include <vector>

#include "game/misc/KnuthRandom.h"
#include "game/models/Enums.h"
#include "game/models/PlayerSave.h"
#include "game/models/Quest.h"
#include "game/progression/QuestVariables.h"
#include "game/misc/Session.h"

namespace game {

class QuestHelper {
public:
    static constexpr int32_t SEED = 6666;

    // The cells quest monsters may stand on: every playable cell but the start cell 5, the
    // rest of the start zone (1, 2, 3, 8, 9, 13) and the exit 75.
    static const std::vector<int32_t> Hexes;
    // The skill pool the quests draw from: every skill, ascending.
    static const std::vector<SkillType> Skills;
    // The skills a short list may be topped up from; Init fills it from Skills.
    static inline SessionState<std::vector<SkillType>> FriendlySkillTypes{"QuestHelper::FriendlySkillTypes"};
    static const std::vector<SkillType> ExcludeForFollow;
    static const std::vector<SkillType> ExcludeForRecall;
    static const std::vector<SkillType> ExcludeForJudgment;

    static const QuestVariables Variables;
    // Seeded with SEED at every session; every quest draws from it in turn.
    static inline SessionState<KnuthRandom> Rand{"QuestHelper::Rand", [] { return KnuthRandom(SEED); }};
    static inline SessionState<std::vector<Quest>> Quests{"QuestHelper::Quests"};
    // The quest the game scene last played; 0 when none (an endless run clears it).
    static inline SessionValue<int32_t> ComingFromQuestId{"QuestHelper::ComingFromQuestId", 0};

    // Builds the catalogue of amount - 1 quests (the splash screen passes the number of quests
    // unlocked). Meant to run once per process: a second call continues the random sequence
    // and gives different quests.
    static void Init(int32_t amount);
    // Quests 1 to amount - 1 in id order; none when amount is 1 or less.
    static std::vector<Quest> GenerateQuests(int32_t amount);
    // The starting skills of a quest with this many stages: 4, 5 or 6 drawn skills without the
    // combinations that do not work together.
    static std::vector<int32_t> GetLevelSkills(int32_t stages);
    // The rules GetLevelSkills applies to a drawn list: the exclusions, then, when they left the
    // list shorter than target, the top-up from FriendlySkillTypes (see the source). No draws.
    static std::vector<int32_t> ApplySkillRules(std::vector<int32_t> drawn, std::size_t target);
    // Extra monsters per stage: the first five quests are harder.
    static int32_t GetCurve(int32_t level);
    static std::string GenerateName();
    // The run record a quest is entered with; the caller makes it current (it is written once
    // the game scene has built the board).
    static PlayerSave CreateQuestSave(const Quest& quest);
    // Whether a board's level number is a quest run's.
    static bool IsQuest(int32_t level);
    // Whether the board on screen is a quest stage; there must be a board.
    static bool IsQuest();

private:
    static void AppendQuests(int32_t amount, std::vector<Quest>& quests);
};

} // namespace game
