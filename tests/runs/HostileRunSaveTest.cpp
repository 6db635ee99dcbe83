// A run save that decodes but holds values no game writes: every launch, twice in a row, reaches
// a hero turn with the record brought into range or set aside as damaged, and the player is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/device/FileIO.h"
#include "engine/ui/Text.h"
#include "game/board/MapManager.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveSystem.h"
#include "game/models/SaveValidation.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "tests/models/SampleSaves.h"
#include "tests/support/TempFolder.h"
#include "tools/PlayTool.h"

namespace {

namespace fs = std::filesystem;
using game::EnemyType;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerSave;
using game::SaveValidation;
using ::testing::HasSubstr;

// A folder of the test's own.
class Folder : public valkyn::test::TempFolder {
public:
    Folder() : TempFolder("valkyn-hostile") {}
};

std::vector<fs::path> Damaged(const fs::path& dir) {
    std::vector<fs::path> found;
    // Searching backwards from position 0 can match at the start of the name and nowhere else,
    // which makes this a prefix test. The order of a directory listing is unspecified, so callers
    // check that there is one file before they read the first.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("player.valkyn.damaged-", 0) == 0) found.push_back(e.path());
    return found;
}

// A missing container gives -1, which keeps it apart from a container that is there but empty. A
// hero with no mana must still have the empty one.
int Children(const char* name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    return obj ? obj->transform().childCount() : -1;
}

// Every numeric member of the run record but the level.
void SetCounters(PlayerSave& s, int32_t v) {
    // The members are listed by hand. A counter added to the record is not tried with these values
    // until it is listed here too.
    for (int32_t* m : {&s.EnemiesKilledSinceTome,
                       &s.Kills,
                       &s.OrcsKilled,
                       &s.SkeletonsKilled,
                       &s.TimesVisitedRune,
                       &s.TotalStars,
                       &s.TotalTurns,
                       &s.TurnsThisGame,
                       &s.MaxHealth,
                       &s.CurrentHealth,
                       &s.MaxMana,
                       &s.CurrentMana,
                       &s.CooldownRemaining,
                       &s.TurnsRequiredForRegen,
                       &s.TurnsSinceManaUse,
                       &s.KillsThisGame,
                       &s.LevelsSinceHealerHeal,
                       &s.KillsSinceAbility,
                       &s.TurnsRequiredForBonus,
                       &s.Above23Index})
        *m = v;
    // A fresh level has no cells by the time this runs, so the list is asked for first.
    if (s.HexInfos)
        for (HexInfo& info : *s.HexInfos)
            info.TurnsSinceThrown = v;
}

// Members not set here keep their defaults; a case that needs a certain monster sets its kind
// afterwards.
HexInfo Cell(HexInfoType type, int32_t id) {
    HexInfo info;
    info.HexInfoType = type;
    info.HexId = id;
    return info;
}

// Board is the sample run with its saved cells, Fresh is the same run without them, so its level
// has to be built anew, and Quest is the sample quest run.
enum class Base { Board, Fresh, Quest };

struct HostileCase {
    std::string name;
    Base base;
    std::function<void(PlayerSave&)> change;
    // True when the file must be moved away and a new run begun. False when the run goes on, with
    // its values brought into range where needed.
    bool setAside;
};

// The cells are dropped before the change is applied, so a change made on a Fresh base must not
// reach into HexInfos without asking whether it is there.
PlayerSave Make(const HostileCase& c) {
    PlayerSave s = c.base == Base::Quest ? valkyn::test::QuestRunSave() : valkyn::test::RunSave();
    if (c.base == Base::Fresh) s.HexInfos.reset();
    c.change(s);
    return s;
}

std::vector<HostileCase> Cases() {
    std::vector<HostileCase> cases;
    // Zero, one below it, both ends of the 32-bit range, and a value that is far too large yet
    // leaves room for sums without overflow. The words go into the test names, where a minus sign
    // is not allowed.
    const std::pair<const char*, int32_t> values[] = {
        {"Zero", 0}, {"MinusOne", -1}, {"Smallest", INT_MIN}, {"Largest", INT_MAX}, {"Huge", 200'000}};
    // Three cases for each value: the counters over a saved board, the counters over a fresh
    // level, and the level number by itself. The closures copy v because they run long after this
    // loop has ended.
    for (auto [word, v] : values) {
        const std::string at = std::string("At") + word;
        cases.push_back(
            {"CountersOnABoard" + at, Base::Board, [v](PlayerSave& s) { SetCounters(s, v); }, false});
        cases.push_back(
            {"CountersOfAFreshLevel" + at, Base::Fresh, [v](PlayerSave& s) { SetCounters(s, v); }, false});
        // Level 200,000 is beyond any run and is brought back; the others are no run level.
        cases.push_back({"Level" + at, Base::Board, [v](PlayerSave& s) { s.Level = v; }, v != 200'000});
    }
    const std::vector<HostileCase> more = {
        {"HeartsOfTheIssue", Base::Board,
         [](PlayerSave& s) {
             // Both pairs contradict themselves, in opposite ways: a huge maximum with a negative
             // current value for hearts, a negative maximum with a huge current value for mana.
             // Limiting the current value to the maximum is not enough if the maximum has not been
             // brought into range first.
             s.MaxHealth = 200'000;
             s.CurrentHealth = -2'147'483'647;
             s.MaxMana = -2'147'483'647;
             s.CurrentMana = 200'000;
         },
         false},
        {"TutorialLevel", Base::Fresh,
         [](PlayerSave& s) { s.Level = static_cast<int32_t>(game::TutorialType::Bashing); }, true},
        {"NoCells", Base::Board, [](PlayerSave& s) { s.HexInfos->clear(); }, true},
        {"NoHero", Base::Board, [](PlayerSave& s) { s.HexInfos->erase(s.HexInfos->begin()); }, true},
        {"TwoHeroes", Base::Board,
         [](PlayerSave& s) { s.HexInfos->push_back(Cell(HexInfoType::Player, 60)); }, true},
        {"MonsterOnLava", Base::Board,
         [](PlayerSave& s) {
             HexInfo m = Cell(HexInfoType::Enemy, 11);
             m.EnemyType = EnemyType::Demon;
             s.HexInfos->push_back(m);
         },
         true},
        {"MonsterOnTheExit", Base::Board,
         [](PlayerSave& s) { s.HexInfos->push_back(Cell(HexInfoType::Enemy, 75)); }, false},
        {"HeroOnTheExit", Base::Board, [](PlayerSave& s) { (*s.HexInfos)[0].HexId = 75; }, true},
        {"CellEighty", Base::Board, [](PlayerSave& s) { s.HexInfos->push_back(Cell(HexInfoType::Lava, 80)); },
         true},
        {"CellLargest", Base::Board,
         [](PlayerSave& s) { s.HexInfos->push_back(Cell(HexInfoType::Rune, INT_MAX)); }, true},
        {"CellSmallest", Base::Board,
         [](PlayerSave& s) { s.HexInfos->push_back(Cell(HexInfoType::Bomb, INT_MIN)); }, true},
        {"HugeBoard", Base::Board,
         [](PlayerSave& s) {
             // The ids run from 1 to 79 and start over: i = 78 gives 79 and i = 79 gives 1 again.
             // They stay below the 80 that CellEighty has refused, so what is wrong here is the
             // length and the repetition, with over a hundred records for each cell.
             for (int i = 0; i < 10'000; ++i)
                 s.HexInfos->push_back(Cell(HexInfoType::Lava, 1 + i % 79));
         },
         true},
        {"HugeSkillList", Base::Board,
         [](PlayerSave& s) { s.Skills->assign(60'000, game::SkillType::Defend); }, false},
        {"EmptyLists", Base::Fresh,
         [](PlayerSave& s) {
             // The lists are emptied but still present, which is a different record from one where
             // they are absent.
             s.Skills->clear();
             s.SelectedSkillsForLevel->clear();
         },
         false},
        {"HugeOffer", Base::Board,
         [](PlayerSave& s) {
             // One skill repeated 30,000 times. The run survives this, so the list must be dealt
             // with without giving up the record.
             s.SelectedSkillsForLevel->assign(30'000, game::SaveSkill{game::SkillType::Judgment});
         },
         false},
        {"QuestAtStageZero", Base::Quest, [](PlayerSave& s) { s.Quest.CurrentStage = 0; }, true},
        {"QuestAtTheLargestStage", Base::Quest, [](PlayerSave& s) { s.Quest.CurrentStage = INT_MAX; }, true},
        {"QuestWithoutLayouts", Base::Quest, [](PlayerSave& s) { s.Quest.Layouts.reset(); }, true},
        {"QuestWithEmptyLayouts", Base::Quest, [](PlayerSave& s) { s.Quest.Layouts->clear(); }, true},
        {"QuestOfHugeLength", Base::Quest, [](PlayerSave& s) { s.Quest.TotalLevels = INT_MAX; }, true},
        {"QuestAtItsLastStage", Base::Quest, [](PlayerSave& s) { s.Quest.CurrentStage = 3; }, false},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

class HostileRunSave : public ::testing::TestWithParam<HostileCase> {};

// Both launches use one folder. The second therefore reads what the first left behind, which shows
// that the repair lasts and does not have to be made again at the next start.
TEST_P(HostileRunSave, EveryLaunchReachesAHeroTurn) {
    const HostileCase& c = GetParam();
    Folder folder;
    const fs::path file = folder.path() / PlayerSave::FILE_NAME;
    // The bytes go from the encoder to the disk without passing through SaveSystem.
    engine::WriteFileAtomic(file, game::SaveFormat::Encode(Make(c)));
    // The largest lists, 60,000 skills or 10,000 added cells, have to stay within this limit. A
    // case that outgrew it would be testing the size limit and no longer its own values.
    ASSERT_LE(fs::file_size(file), game::SaveFormat::MAX_FILE_BYTES)
        << "the case must decode to reach the checks";

    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        // Made inside the loop, so the first session is destroyed before the second is begun, as
        // when the app is closed and opened again.
        tools::PlaySession session(1, folder.path());
        // Throws when no hero turn comes within the frame budget.
        ASSERT_NO_THROW(session.Begin());
        ASSERT_EQ(session.Status(), "playing");
        const game::Player* hero = game::Player::Instance.Get();
        // The checks below read through these pointers, so the test stops here if one is null.
        ASSERT_TRUE(hero && hero->Health && hero->Mana);
        // A hero with no hearts would be dead on arrival, so the lower bound is 1. With
        // HeartsOfTheIssue the current value has to rise from below zero while the maximum has to
        // come down.
        EXPECT_GE(hero->Health->CurrentHealth, 1);
        EXPECT_LE(hero->Health->CurrentHealth, hero->Health->TotalHealth);
        EXPECT_LE(hero->Health->TotalHealth, SaveValidation::MAX_HEARTS);
        EXPECT_LE(hero->Mana->CurrentMana, hero->Mana->TotalMana);
        EXPECT_LE(hero->Mana->TotalMana, SaveValidation::MAX_MANA);
        // The row holds one child per heart, so the limit on the total also limits how many
        // objects the interface makes. Comparing the two shows that the row was built from the
        // corrected total.
        EXPECT_EQ(Children("HeartContainer"), hero->Health->TotalHealth);
        EXPECT_EQ(Children("ManaContainer"), hero->Mana->TotalMana);
        // The 60,000 repeats of HugeSkillList must have shrunk to no more than LAST_SKILL entries.
        EXPECT_LE(hero->AccruedSkills.size(), static_cast<size_t>(SaveValidation::LAST_SKILL));

        // The file was set aside at the first launch only, and the first launch said so.
        const std::vector<fs::path> damaged = Damaged(folder.path());
        // Still one file after the second launch: another would mean that the run which replaced
        // the damaged one had been refused as well. The test stops on a wrong count because the
        // first entry is read further down.
        ASSERT_EQ(damaged.size(), c.setAside ? 1u : 0u);
        engine::GameObject* canvas = engine::GameObject::Find("GameCanvas");
        ASSERT_NE(canvas, nullptr);
        // Found under its parent: a hidden object is not found by name.
        engine::Transform* noticeAt = canvas->transform().Find("SaveNotice");
        ASSERT_NE(noticeAt, nullptr);
        engine::GameObject* notice = noticeAt->gameObject();
        // A record that was merely brought into range raises no notice, and the second launch does
        // not repeat the one given by the first.
        EXPECT_EQ(notice->activeSelf(), c.setAside && launch == 1);
        if (c.setAside && launch == 1) {
            auto* text = engine::GameObject::Find("SaveNoticeText")->GetComponent<engine::Text>();
            EXPECT_THAT(text->text, HasSubstr(damaged[0].string()));
            // A new run began in place of the one set aside.
            EXPECT_EQ(game::MapManager::Instance->Level, 1);
        }
        // What the game wrote back at its hero turn is a record that passes as it is.
        PlayerSave written = game::SaveSystem::ReadFile<PlayerSave>(file.string());
        // Being playable is not enough. An empty Adjusted list means that nothing was out of range
        // in what was written, so the next launch has nothing left to correct.
        const SaveValidation::Result check = SaveValidation::Check(written);
        EXPECT_TRUE(check.Playable()) << check.Unplayable;
        // The message is evaluated only when the expectation fails, and then the list has a first
        // entry to show.
        EXPECT_TRUE(check.Adjusted.empty()) << check.Adjusted.front();
    }
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Launch, HostileRunSave, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
