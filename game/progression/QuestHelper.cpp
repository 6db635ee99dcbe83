#include "game/progression/QuestHelper.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "game/board/MapManager.h"

namespace game {

namespace {

constexpr int32_t MAX_CELL = 79;

int32_t Count(const std::vector<std::string>& words) {
    return static_cast<int32_t>(words.size());
}

const std::string& Pick(KnuthRandom& rand, const std::vector<std::string>& words) {
    return words[static_cast<std::size_t>(rand.Next(Count(words)))];
}

// For each board, the cells of Hexes it leaves free, in Hexes order. The boards never change,
// so this is worked out once instead of once per stage.
const std::vector<std::vector<int32_t>>& FreeCellsByBoard() {
    static const std::vector<std::vector<int32_t>> freeCells = [] {
        std::vector<std::vector<int32_t>> all;
        for (const std::vector<int>& board : QuestHelper::Variables.Layouts) {
            std::array<bool, MAX_CELL + 1> lava{};
            for (int cell : board) {
                if (cell >= 0 && cell <= MAX_CELL) lava[static_cast<std::size_t>(cell)] = true;
            }
            std::vector<int32_t> cells;
            for (int32_t cell : QuestHelper::Hexes) {
                if (!lava[static_cast<std::size_t>(cell)]) cells.push_back(cell);
            }
            all.push_back(std::move(cells));
        }
        return all;
    }();
    return freeCells;
}

std::vector<int32_t> BoardIndices() {
    std::vector<int32_t> indices(QuestHelper::Variables.Layouts.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<int32_t>(i);
    return indices;
}

std::vector<int32_t> SkillNumbers(const std::vector<SkillType>& skills) {
    std::vector<int32_t> numbers;
    numbers.reserve(skills.size());
    for (SkillType skill : skills)
        numbers.push_back(static_cast<int32_t>(skill));
    return numbers;
}

// Skill sets as bit masks over the skill numbers 1 to 36.
using SkillMask = uint64_t;

SkillMask Bit(SkillType skill) {
    return SkillMask{1} << static_cast<int32_t>(skill);
}

SkillMask Bit(int32_t skill) {
    return skill >= 0 && skill < 64 ? SkillMask{1} << skill : 0;
}

SkillMask MaskOf(const std::vector<SkillType>& skills) {
    SkillMask mask = 0;
    for (SkillType skill : skills)
        mask |= Bit(skill);
    return mask;
}

bool Holds(const std::vector<int32_t>& list, SkillType skill) {
    return std::find(list.begin(), list.end(), static_cast<int32_t>(skill)) != list.end();
}

// The exclusion rules, in their order of precedence. Each fires at most once per list; after a
// rule fires its skills are excluded and removed, and the checks start again from the first.
// Following the spear and calling it back, and the beam that replaces the spear, do not go
// together, and the beam makes the throw upgrades useless; the two shields do not stack.
class SkillRules {
public:
    // Fires rules until none applies.
    void Apply(std::vector<int32_t>& list) {
        while (FireOne(list)) {
            std::erase_if(list, [this](int32_t skill) { return (Bit(skill) & _excluded) != 0; });
        }
    }

    bool Excludes(int32_t skill) const { return (Bit(skill) & _excluded) != 0; }

private:
    bool FireOne(const std::vector<int32_t>& list) {
        if (!_fired[0] && Holds(list, SkillType::Follow))
            return Fire(0, MaskOf(QuestHelper::ExcludeForFollow));
        if (!_fired[1] && Holds(list, SkillType::Judgment))
            return Fire(1, MaskOf(QuestHelper::ExcludeForJudgment));
        if (!_fired[2] && Holds(list, SkillType::Recall))
            return Fire(2, MaskOf(QuestHelper::ExcludeForRecall));
        if (!_fired[3] && (Holds(list, SkillType::Protection) || Holds(list, SkillType::DivineProtection))) {
            // The divine shield blocks every hit, so it is the one kept.
            return Fire(3, Holds(list, SkillType::DivineProtection) ? Bit(SkillType::Protection)
                                                                    : Bit(SkillType::DivineProtection));
        }
        return false;
    }

    bool Fire(std::size_t rule, SkillMask excluded) {
        _fired[rule] = true;
        _excluded |= excluded;
        return true;
    }

    std::array<bool, 4> _fired{};
    SkillMask _excluded = 0;
};

} // namespace

const std::vector<int32_t> QuestHelper::Hexes = [] {
    std::vector<int32_t> cells{4, 6, 7, 10, 11, 12};
    for (int32_t cell = 14; cell <= 74; ++cell)
        cells.push_back(cell);
    for (int32_t cell : {76, 77, 78, 79})
        cells.push_back(cell);
    return cells;
}();

const std::vector<SkillType> QuestHelper::Skills = [] {
    std::vector<SkillType> skills;
    for (int32_t value = static_cast<int32_t>(SkillType::PiercingLunge);
         value <= static_cast<int32_t>(SkillType::SuperiorMana); ++value) {
        skills.push_back(static_cast<SkillType>(value));
    }
    return skills;
}();

const std::vector<SkillType> QuestHelper::ExcludeForFollow{SkillType::Recall, SkillType::Judgment};
const std::vector<SkillType> QuestHelper::ExcludeForRecall{SkillType::Follow, SkillType::Judgment};
const std::vector<SkillType> QuestHelper::ExcludeForJudgment{
    SkillType::Follow,          SkillType::Recall,         SkillType::ImprovedThrow,
    SkillType::ImprovedThrow2,  SkillType::ImprovedThrow3, SkillType::CrushingThrow,
    SkillType::DisruptiveThrow,
};

const QuestVariables QuestHelper::Variables;

void QuestHelper::Init(int32_t amount) {
    // Assigned, not appended: a repeated Init must not list the pool twice.
    FriendlySkillTypes = Skills;
    // Built in place: no second catalogue is held while it is made, and the room is reused.
    Quests.clear();
    AppendQuests(amount, Quests);
}

std::vector<Quest> QuestHelper::GenerateQuests(int32_t amount) {
    std::vector<Quest> quests;
    AppendQuests(amount, quests);
    return quests;
}

void QuestHelper::AppendQuests(int32_t amount, std::vector<Quest>& quests) {
    if (amount <= 1) return;
    quests.reserve(quests.size() + static_cast<std::size_t>(amount - 1));
    const std::vector<int32_t> boards = BoardIndices();
    const std::vector<std::vector<int32_t>>& freeCells = FreeCellsByBoard();
    std::vector<int32_t> chosen;
    std::vector<int32_t> cells;
    std::vector<int32_t> kinds;

    // The order of the draws below is what makes quest n the same quest everywhere.
    for (int32_t i = 1; i < amount; ++i) {
        Quest& quest = quests.emplace_back();
        quest.Name = GenerateName();
        const int32_t curve = GetCurve(i);
        const int32_t stages = Rand.Next(2, 5);
        quest.Skills = GetLevelSkills(stages);

        Rand.TakeInRandomOrder(boards, static_cast<std::size_t>(stages), chosen);
        quest.Layouts.emplace();
        quest.Enemies.emplace();
        quest.Layouts->reserve(chosen.size());
        quest.Enemies->reserve(chosen.size());
        for (int32_t board : chosen) {
            const auto index = static_cast<std::size_t>(board);
            const std::vector<int>& lava = Variables.Layouts[index];
            quest.Layouts->emplace_back(lava.begin(), lava.end());

            const int32_t monsters = Rand.Next(7, 12) + curve;
            Rand.TakeInRandomOrder(freeCells[index], static_cast<std::size_t>(monsters), cells);
            // The kinds are the next draws, one per monster in cell order: drawn in one run.
            kinds.resize(cells.size());
            Rand.NextRun(5, kinds.data(), kinds.size());
            std::vector<EnemyLocation>& stage = quest.Enemies->emplace_back(cells.size());
            for (std::size_t k = 0; k < cells.size(); ++k) {
                // Five outcomes for four kinds: the fifth is a Minotaur too, so Minotaurs come
                // twice as often as each other kind.
                const int32_t type = kinds[k] == 4 ? static_cast<int32_t>(EnemyType::Minotaur) : kinds[k];
                stage[k] = EnemyLocation{type, cells[k]};
            }
        }

        quest.Id = i;
        quest.Level = i + 100;
        quest.TotalLevels = stages;
        quest.Stage = 1;
        quest.CurrentStage = 1;
    }
}

std::vector<int32_t> QuestHelper::GetLevelSkills(int32_t stages) {
    const std::size_t target = stages < 3 ? 4 : (stages == 3 ? 5 : 6);
    static const std::vector<int32_t> pool = SkillNumbers(Skills);
    return ApplySkillRules(Rand.TakeInRandomOrder(pool, target), target);
}

std::vector<int32_t> QuestHelper::ApplySkillRules(std::vector<int32_t> drawn, std::size_t target) {
    SkillRules rules;
    rules.Apply(drawn);
    // The exclusions can leave fewer skills than the quest should start with (quest 14 is the
    // first). Fill up from the eligible skills in ascending order without drawing, so every later
    // quest stays what the draws alone make it; the rules see each added skill too, so the
    // combinations they forbid never come in through the top-up either.
    for (SkillType candidate : FriendlySkillTypes) {
        if (drawn.size() >= target) break;
        const auto skill = static_cast<int32_t>(candidate);
        if (rules.Excludes(skill) || std::find(drawn.begin(), drawn.end(), skill) != drawn.end()) continue;
        drawn.push_back(skill);
        rules.Apply(drawn);
    }
    return drawn;
}

int32_t QuestHelper::GetCurve(int32_t level) {
    return level < 6 ? 4 : 1;
}

std::string QuestHelper::GenerateName() {
    const QuestVariables& v = Variables;
    std::string name;
    name.reserve(48);
    name += "The ";
    const int32_t shape = Rand.Next(10);
    const std::string& book = Pick(Rand, v.Names3);
    switch (shape) {
    case 0:
    case 1:
    case 2:
        name.append(book).append(" of ").append(Pick(Rand, v.Names1));
        break;
    case 6:
    case 7:
        // The made-up word stays in lower case.
        name.append(Pick(Rand, v.Names1)).append(" of ");
        name.append(Pick(Rand, v.Names4));
        name.append(Pick(Rand, v.Names5));
        name.append(Pick(Rand, v.Names6));
        name.append(Pick(Rand, v.Names8));
        break;
    case 8:
    case 9:
        name.append(book).append(" of ");
        name.append(Pick(Rand, v.Names4));
        name.append(Pick(Rand, v.Names5));
        name.append(Pick(Rand, v.Names6));
        name.append(Pick(Rand, v.Names7));
        break;
    default:
        name.append(Pick(Rand, v.Names2)).append(" ").append(book);
        break;
    }
    return name;
}

PlayerSave QuestHelper::CreateQuestSave(const Quest& quest) {
    PlayerSave save;
    // The level number marks the run as a quest run.
    save.Level = PlayerSave::QUEST_LEVEL;
    save.MaxHealth = 2;
    save.CurrentHealth = 2;
    save.MaxMana = 2;
    std::vector<SkillType> skills;
    if (quest.Skills) {
        for (int32_t value : *quest.Skills) {
            const auto skill = static_cast<SkillType>(value);
            if (skill == SkillType::GreaterMana || skill == SkillType::SuperiorMana) ++save.MaxMana;
            skills.push_back(skill);
        }
    }
    save.CurrentMana = save.MaxMana;
    save.Skills = std::move(skills);
    // No board yet (the first stage is built fresh); counters, flags and the offer keep the fresh
    // record's zero values.
    save.Quest = quest;
    return save;
}

bool QuestHelper::IsQuest(int32_t level) {
    return level >= PlayerSave::QUEST_LEVEL;
}

bool QuestHelper::IsQuest() {
    const MapManager* map = MapManager::Instance.Get();
    if (!map) throw std::logic_error("QuestHelper::IsQuest needs the game scene's board");
    return IsQuest(map->Level);
}

} // namespace game
