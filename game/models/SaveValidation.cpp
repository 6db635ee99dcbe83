/*
 * Checks decoded save records against the ranges the game can work with, changing them in place
 * and reporting what it did. Each Check overload collects its findings in a Result: Adjusted gets
 * a note for every value changed or entry dropped, and Unplayable gets a reason when a run has to
 * be refused. For a run, the level decides whether the quest is checked, then the board follows,
 * and only a run that passes has its remaining numbers and lists repaired. Clamp, Filter and
 * DropRepeats do the repairs and add a note only when something changed.
 */
#include "game/models/SaveValidation.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace game {

namespace {

using Result = SaveValidation::Result;

// Needs lo <= hi, as std::clamp does, so a bound taken from the record must itself be clamped
// first. A CurrentMana of 9 with a maximum of 5 becomes 5 and is noted as "CurrentMana 9 -> 5".
void Clamp(Result& r, const char* name, int32_t& value, int32_t lo, int32_t hi) {
    const int32_t clamped = std::clamp(value, lo, hi);
    if (clamped == value) return;
    r.Adjusted.push_back(std::string(name) + " " + std::to_string(value) + " -> " + std::to_string(clamped));
    value = clamped;
}

// Must pass before an id is used as an index into the arrays of LAST_CELL + 1 entries below.
bool IsCell(int32_t id) {
    return id >= SaveValidation::FIRST_CELL && id <= SaveValidation::LAST_CELL;
}

// Takes the number, not the enumeration, so it serves both the quest's plain integers and the cast
// SkillType values.
bool IsOwnableSkill(int32_t value) {
    return value >= SaveValidation::FIRST_SKILL && value <= SaveValidation::LAST_SKILL;
}

// Removes the elements that fail keep(), noting how many went.
template <class T, class Keep> void Filter(Result& r, const char* name, std::vector<T>& list, Keep keep) {
    // Taken before the erase, as the note gives both counts: two failures among five entries read
    // "dropped 2 of 5 entries". The order of the rest is kept.
    const size_t before = list.size();
    std::erase_if(list, [&](const T& item) { return !keep(item); });
    if (list.size() != before)
        r.Adjusted.push_back(std::string(name) + ": dropped " + std::to_string(before - list.size()) +
                             " of " + std::to_string(before) + " entries");
}

// A repeated element is dropped; the first stays where it was.
template <class T, class Key> void DropRepeats(Result& r, const char* name, std::vector<T>& list, Key key) {
    // The key functions passed in return by value, so the set owns its keys and they stay intact
    // when the item is moved into kept. The list 4, 2, 4 becomes 4, 2.
    std::set<decltype(key(list.front()))> seen;
    std::vector<T> kept;
    kept.reserve(list.size());
    for (T& item : list)
        if (seen.insert(key(item)).second) kept.push_back(std::move(item));
    if (kept.size() != list.size())
        r.Adjusted.push_back(std::string(name) + ": dropped " + std::to_string(list.size() - kept.size()) +
                             " repeats");
    // Needed even when nothing was dropped, because the loop has moved the elements out of list.
    list = std::move(kept);
}

// The saved board: one record per cell, so no two things share a cell and nothing stands on
// lava; exactly one hero, off the exit (the builder never restores the exit cell).
std::string CheckBoard(Result& r, std::vector<HexInfo>& board) {
    // Records with HexId 0 are dropped with a note instead of being judged by the cell checks
    // below.
    Filter(r, "board: empty records", board, [](const HexInfo& i) { return i.HexId != 0; });
    std::array<bool, SaveValidation::LAST_CELL + 1> used{};
    int heroes = 0;
    // Indexed by the value of HexInfoType, after IsDefined has accepted it. A new kind with a
    // value of 8 or more needs a larger array.
    std::array<int, 8> ofType{};
    for (const HexInfo& info : board) {
        if (!IsCell(info.HexId))
            return "the board names cell " + std::to_string(info.HexId) + ", which no cell has";
        if (used[static_cast<size_t>(info.HexId)])
            return "the board lists cell " + std::to_string(info.HexId) + " twice";
        used[static_cast<size_t>(info.HexId)] = true;
        if (!IsDefined(info.HexInfoType))
            return "the board holds an unknown kind of cell content " +
                   std::to_string(static_cast<int>(info.HexInfoType));
        if (info.HexInfoType == HexInfoType::Enemy && !IsDefined(info.EnemyType))
            return "the board holds an unknown monster kind " +
                   std::to_string(static_cast<int>(info.EnemyType));
        if (info.HexInfoType == HexInfoType::Player) {
            ++heroes;
            // Refused outright, while other things on the exit are only dropped further down:
            // without its hero the board could not be played.
            if (info.HexId == SaveValidation::EXIT_CELL) return "the hero stands on the exit";
        }
        ofType[static_cast<size_t>(info.HexInfoType)] += 1;
    }
    // An empty board fails here too, with 0 heroes.
    if (heroes != 1) return "the board holds " + std::to_string(heroes) + " heroes";
    for (HexInfoType single : {HexInfoType::Rune, HexInfoType::Tome, HexInfoType::Portal})
        if (ofType[static_cast<size_t>(single)] > 1)
            return "the board holds " + std::to_string(ofType[static_cast<size_t>(single)]) +
                   " of a thing a level has once";
    // Runs after the counts, so a second Rune makes the board unplayable even if it stands on the
    // exit.
    Filter(r, "board: things on the exit", board,
           [](const HexInfo& i) { return i.HexId != SaveValidation::EXIT_CELL; });
    for (HexInfo& info : board)
        if (info.HexInfoType == HexInfoType::Enemy && info.EnemyType == EnemyType::Ork)
            Clamp(r, "an Ork's TurnsSinceThrown", info.TurnsSinceThrown, -1, SaveValidation::MAX_COUNT);
    return {};
}

// Every stage is built from the record in turn, so every stage must be buildable.
std::string CheckQuest(Result& r, Quest& quest) {
    // Returns the first fault found, or an empty text when the quest can be played. Faults in the
    // stages refuse the run; the stage number, the name and the skills at the end are repaired
    // instead.
    if (quest.Id < 1 || quest.Id > SaveValidation::MAX_QUESTS)
        return "the quest id " + std::to_string(quest.Id) + " is out of range";
    if (quest.TotalLevels < SaveValidation::MIN_QUEST_STAGES ||
        quest.TotalLevels > SaveValidation::MAX_QUEST_STAGES)
        return "the quest has " + std::to_string(quest.TotalLevels) + " stages";
    if (quest.CurrentStage < 1 || quest.CurrentStage > quest.TotalLevels)
        return "the quest is at stage " + std::to_string(quest.CurrentStage) + " of " +
               std::to_string(quest.TotalLevels);
    // The cast cannot wrap: CurrentStage is at least 1 and not above TotalLevels, so TotalLevels
    // is positive here.
    const auto stages = static_cast<size_t>(quest.TotalLevels);
    if (!quest.Layouts || quest.Layouts->size() != stages)
        return "the quest does not have a lava layout for each stage";
    if (!quest.Enemies || quest.Enemies->size() != stages)
        return "the quest does not have monsters for each stage";
    for (size_t s = 0; s < stages; ++s) {
        const std::vector<int32_t>& lava = (*quest.Layouts)[s];
        // Messages count stages from 1, while the lists are indexed from 0.
        const std::string stage = "stage " + std::to_string(s + 1);
        if (lava.size() > static_cast<size_t>(SaveValidation::LAST_CELL))
            return "the lava layout of " + stage + " is too long";
        // Made anew for each stage, so the same cell may be lava or hold a monster in several
        // stages. A lava cell listed twice within one stage is accepted.
        std::array<bool, SaveValidation::LAST_CELL + 1> isLava{}, taken{};
        for (int32_t id : lava) {
            if (!IsCell(id)) return "the lava layout of " + stage + " names cell " + std::to_string(id);
            isLava[static_cast<size_t>(id)] = true;
        }
        for (const EnemyLocation& e : (*quest.Enemies)[s]) {
            if (!IsDefined(static_cast<EnemyType>(e.EnemyType)))
                return stage + " names an unknown monster kind " + std::to_string(e.EnemyType);
            if (!IsCell(e.HexId) || e.HexId == SaveValidation::START_CELL ||
                e.HexId == SaveValidation::EXIT_CELL)
                return stage + " puts a monster on cell " + std::to_string(e.HexId);
            const auto cell = static_cast<size_t>(e.HexId);
            if (isLava[cell]) return stage + " puts a monster on lava";
            if (taken[cell]) return stage + " puts two monsters on cell " + std::to_string(e.HexId);
            taken[cell] = true;
        }
    }
    // With equal bounds this sets the value to 1 and notes it if it was anything else.
    Clamp(r, "Quest.Stage", quest.Stage, 1, 1);
    if (quest.Name && quest.Name->size() > SaveValidation::MAX_QUEST_NAME_BYTES) {
        // The name is longer than the limit, so the byte at this index exists. If a two-byte
        // character such as C3 A9 straddles the limit, the byte here is A9, a continuation byte;
        // end steps back to C3 and the whole character is cut.
        size_t end = SaveValidation::MAX_QUEST_NAME_BYTES;
        // Cut before a character, not inside one.
        while (end > 0 && (static_cast<unsigned char>((*quest.Name)[end]) & 0xC0) == 0x80)
            --end;
        // Noted before the resize, while size() still gives the old length.
        r.Adjusted.push_back("Quest.Name: cut to " + std::to_string(end) + " of " +
                             std::to_string(quest.Name->size()) + " bytes");
        quest.Name->resize(end);
    }
    if (quest.Skills) Filter(r, "Quest.Skills", *quest.Skills, IsOwnableSkill);
    return {};
}

} // namespace

// Reasons to refuse the run come first, and each returns at once. The record of a refused run may
// therefore be partly adjusted, with the numbers further down unchecked.
SaveValidation::Result SaveValidation::Check(PlayerSave& save) {
    Result r;
    if (save.Level <= 0) {
        r.Unplayable = save.Level == 0 ? "level 0 is no level of a run"
                                       : "the run is a lesson (level " + std::to_string(save.Level) +
                                             "), which this build cannot resume";
        return r;
    }
    // A level above QUEST_LEVEL becomes QUEST_LEVEL and is then checked as a quest. A level below
    // it is held to MAX_RUN_LEVEL and stays an ordinary run.
    if (save.Level > PlayerSave::QUEST_LEVEL)
        Clamp(r, "Level", save.Level, PlayerSave::QUEST_LEVEL, PlayerSave::QUEST_LEVEL);
    else if (save.Level != PlayerSave::QUEST_LEVEL)
        Clamp(r, "Level", save.Level, 1, MAX_RUN_LEVEL);
    // Read after the clamps, so it reflects the level the run will really have.
    const bool quest = save.Level == PlayerSave::QUEST_LEVEL;

    if (quest) {
        r.Unplayable = CheckQuest(r, save.Quest);
        if (!r.Playable()) return r;
    } else if (!(save.Quest == game::Quest{})) {
        // Outside quests the quest member is not read, and the game writes it empty.
        save.Quest = game::Quest{};
        r.Adjusted.push_back("Quest: cleared outside a quest");
    }
    // A record without a saved board skips this check and is still playable.
    if (save.HexInfos) {
        r.Unplayable = CheckBoard(r, *save.HexInfos);
        if (!r.Playable()) return r;
    }

    // Comes before CurrentHealth, whose upper bound it is. With both at 0, each becomes 1.
    Clamp(r, "MaxHealth", save.MaxHealth, 1, MAX_HEARTS);
    // A hero at a hero turn has a heart left; the record of a dead hero is deleted.
    Clamp(r, "CurrentHealth", save.CurrentHealth, 1, save.MaxHealth);
    Clamp(r, "MaxMana", save.MaxMana, 1, MAX_MANA);
    // Unlike health, mana may be 0. The maximum is already clamped, so the bounds are in order.
    Clamp(r, "CurrentMana", save.CurrentMana, 0, save.MaxMana);
    Clamp(r, "CooldownRemaining", save.CooldownRemaining, 0, MAX_BASH_COOLDOWN);
    Clamp(r, "TurnsRequiredForRegen", save.TurnsRequiredForRegen, 0, MAX_REGEN_TURNS);
    Clamp(r, "TurnsSinceManaUse", save.TurnsSinceManaUse, 0, MAX_REGEN_TURNS);
    Clamp(r, "TurnsRequiredForBonus", save.TurnsRequiredForBonus, -PlayerSave::QUEST_LEVEL, MAX_BONUS_TURNS);
    // The level builder starts the rotation again at 0 whenever the index is out of range.
    if (save.Above23Index < 0 || save.Above23Index > MAX_ABOVE_23_INDEX) {
        // Goes to 0 and not to the nearest bound, so Clamp does not fit here: MAX_ABOVE_23_INDEX +
        // 1 becomes 0, not the maximum.
        r.Adjusted.push_back("Above23Index " + std::to_string(save.Above23Index) + " -> 0");
        save.Above23Index = 0;
    }
    // Holds pointers into save, so the loop changes the record itself. A new counter needs only a
    // row here, and its name appears in the note.
    const std::pair<const char*, int32_t*> tallies[] = {
        {"EnemiesKilledSinceTome", &save.EnemiesKilledSinceTome},
        {"Kills", &save.Kills},
        {"OrcsKilled", &save.OrcsKilled},
        {"SkeletonsKilled", &save.SkeletonsKilled},
        {"TimesVisitedRune", &save.TimesVisitedRune},
        {"TotalStars", &save.TotalStars},
        {"TotalTurns", &save.TotalTurns},
        {"TurnsThisGame", &save.TurnsThisGame},
        {"KillsThisGame", &save.KillsThisGame},
        {"LevelsSinceHealerHeal", &save.LevelsSinceHealerHeal},
        {"KillsSinceAbility", &save.KillsSinceAbility},
    };
    for (auto [name, value] : tallies)
        Clamp(r, name, *value, 0, MAX_COUNT);

    if (save.Skills) {
        Filter(r, "Skills: unknown", *save.Skills,
               [](SkillType s) { return IsOwnableSkill(static_cast<int32_t>(s)); });
        // Runs after the unknown skills are gone. The first of each repeated skill stays, so the
        // order of the list is kept.
        DropRepeats(r, "Skills", *save.Skills, [](SkillType s) { return s; });
    }
    if (auto& offer = save.SelectedSkillsForLevel) {
        Filter(r, "SelectedSkillsForLevel: unknown", *offer,
               [](const SaveSkill& s) { return IsOwnableSkill(static_cast<int32_t>(s.SkillType)); });
        // Counted after the unknown cards are removed, so they do not take the place of valid
        // ones. Repeated cards are kept.
        if (offer->size() > static_cast<size_t>(MAX_OFFER)) {
            r.Adjusted.push_back("SelectedSkillsForLevel: kept the first " + std::to_string(MAX_OFFER) +
                                 " of " + std::to_string(offer->size()) + " cards");
            offer->resize(static_cast<size_t>(MAX_OFFER));
        }
    }
    return r;
}

// Does not set Unplayable, so a general record that decodes is repaired and kept, not set aside.
SaveValidation::Result SaveValidation::Check(GeneralSave& save) {
    Result r;
    // Tests whether the list is present; an absent one stays absent here, and InitSaves fills it
    // in afterwards.
    if (auto& quests = save.CompletedQuests) {
        Filter(r, "CompletedQuests: out of range", *quests,
               [](int32_t id) { return id >= 1 && id <= MAX_QUESTS; });
        DropRepeats(r, "CompletedQuests", *quests, [](int32_t id) { return id; });
    }
    // Both conditions must hold, so a number of 0 or more is dropped even if TutorialType defines
    // it.
    if (auto& lessons = save.CompletedTutorials)
        Filter(r, "CompletedTutorials: unknown", *lessons,
               [](int32_t level) { return level < 0 && IsDefined(static_cast<TutorialType>(level)); });
    Clamp(r, "DailyQuestStreak", save.DailyQuestStreak, 0, MAX_QUESTS);
    Clamp(r, "LastDailyId", save.LastDailyId, 0, MAX_QUESTS);
    // The quest list is generated with this many entries.
    Clamp(r, "QuestAmount", save.QuestAmount, 0, MAX_QUESTS);
    // Awards saturate at the largest int and every sum over gold is taken in 64 bits.
    Clamp(r, "GoldCoins", save.GoldCoins, 0, INT32_MAX);
    if (auto& bought = save.Characters) {
        // Valkyn is always owned and never listed.
        Filter(r, "Characters: unknown", *bought, [](const std::string& name) {
            // A name that matches no gear set is dropped along with Valkyn.
            const auto set = GearSetFromName(name);
            return set && *set != GearSet::Valkyn;
        });
        DropRepeats(r, "Characters", *bought, [](const std::string& n) { return n; });
    }
    return r;
}

// Also leaves Unplayable alone: an unknown gear set falls back to Valkyn, which every player owns.
SaveValidation::Result SaveValidation::Check(SettingsSave& save) {
    Result r;
    if (!IsDefined(save.GearSet)) {
        r.Adjusted.push_back("GearSet " + std::to_string(static_cast<int>(save.GearSet)) + " -> Valkyn");
        save.GearSet = GearSet::Valkyn;
    }
    Clamp(r, "WinStreak", save.WinStreak, 0, MAX_COUNT);
    if (auto& achievements = save.Achievements) {
        Filter(r, "Achievements: unknown", *achievements,
               [](const AchievementSave& a) { return IsDefined(a.Type); });
        // Compares by Type only, so the first entry wins whatever its progress: with Current 3 and
        // then 7 for one type, 3 is kept.
        DropRepeats(r, "Achievements", *achievements, [](const AchievementSave& a) { return a.Type; });
        for (AchievementSave& a : *achievements)
            Clamp(r, "an achievement's Current", a.Current, 0, MAX_COUNT);
    }
    return r;
}

} // namespace game
