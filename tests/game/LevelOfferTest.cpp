// The offer a level draws when it starts: built on a fresh level from the hero's skills, kept
// when a level with turns played is resumed, drawn again for a saved level nobody played yet,
// never built for a quest, and the same for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "game/models/HexInfo.h"
#include "game/models/PlayerSave.h"
#include "game/models/SaveSkill.h"
#include "game/progression/QuestHelper.h"
#include "game/progression/Skills.h"
#include "game/turn/GameManager.h"
#include "tests/support/GameHarness.h"

namespace {

using game::HexInfoType;
using game::PlayerSave;
using game::SkillType;
using valkyn::test::GameHarness;
using S = SkillType;

// Keeps the stored order, so a comparison with the result checks the sequence of the offer as well
// as its contents.
std::vector<SkillType> Offer(GameHarness& h) {
    std::vector<SkillType> out;
    for (const game::SaveSkill& s : h.Gm()->SelectedSkillsForLevel) out.push_back(s.SkillType);
    return out;
}

// The saved offer holds Pummel alone, which differs from the three skills a first level draws. A
// test can therefore tell from the result whether the saved offer was kept or replaced, with
// turnsPlayed as the switch between the two.
PlayerSave WithBoard(int level, int turnsPlayed) {
    PlayerSave save = GameHarness::FreshRun(level);
    save.TurnsThisGame = turnsPlayed;
    save.HexInfos = std::vector<game::HexInfo>{GameHarness::Record(HexInfoType::Player, 5),
                                               GameHarness::Record(HexInfoType::Enemy, 44),
                                               GameHarness::Record(HexInfoType::Rune, 70)};
    save.SelectedSkillsForLevel = std::vector<game::SaveSkill>{{S::Pummel}};
    return save;
}

TEST(LevelOffer, ANewRunOffersTheFirstLevelsThreeInCatalogueOrder) {
    GameHarness h;
    h.StartLevel(std::nullopt);
    EXPECT_EQ(Offer(h), (std::vector<SkillType>{S::ReinforcedShield, S::ImprovedThrow, S::ImprovedLeap}));
}

TEST(LevelOffer, LevelTenForAHeroWithRecallAddsAGeneralSkill) {
    PlayerSave save = GameHarness::FreshRun(10);
    // Recall opens the way to Follow and Judgment. RapidBash is already owned, so the third pick
    // must not offer it again.
    save.Skills = std::vector<SkillType>{S::Recall, S::RapidBash};
    GameHarness h;
    h.StartLevel(save, 3);
    const std::vector<SkillType> offer = Offer(h);
    ASSERT_EQ(offer.size(), 3u);
    EXPECT_EQ(offer[0], S::Follow);
    EXPECT_EQ(offer[1], S::Judgment);
    // The third skill depends on the seed, so the test checks its properties instead of a fixed
    // value: listed in the catalogue, not reserved for a specific level, not owned, and open to
    // level 10.
    const game::Skill* third = game::SkillCatalog::Find(offer[2]);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->RequiredSkill, S::ReservedForSpecificLevel);
    EXPECT_NE(offer[2], S::RapidBash);
    EXPECT_LE(third->RequiredLevel, 10);
}

TEST(LevelOffer, TheSameSeedDrawsTheSameOffer) {
    std::vector<SkillType> first;
    for (int run = 0; run < 2; ++run) {
        GameHarness h;
        h.StartLevel(GameHarness::FreshRun(4), 9);
        if (run == 0) first = Offer(h);
        else EXPECT_EQ(Offer(h), first);
    }
    // Two empty offers would also be equal, so the size shows that something was drawn.
    EXPECT_EQ(first.size(), 3u);
}

TEST(LevelOffer, AResumedLevelWithTurnsPlayedKeepsItsSavedOffer) {
    GameHarness h;
    h.StartLevel(WithBoard(4, 2));
    EXPECT_EQ(Offer(h), std::vector<SkillType>{S::Pummel});
}

TEST(LevelOffer, ASavedLevelWithNoTurnPlayedDrawsAnew) {
    GameHarness h;
    // Same board and saved Pummel as in the resumed case, but with zero turns, so the first
    // level's three skills replace it.
    h.StartLevel(WithBoard(1, 0));
    EXPECT_EQ(Offer(h), (std::vector<SkillType>{S::ReinforcedShield, S::ImprovedThrow, S::ImprovedLeap}));
}

TEST(LevelOffer, AQuestBuildsNoOffer) {
    PlayerSave save = GameHarness::FreshRun(PlayerSave::QUEST_LEVEL);
    save.Quest.Id = 3;
    save.Quest.CurrentStage = 1;
    save.Quest.Layouts = std::vector<std::vector<int32_t>>{{75, 30, 74}};
    save.Quest.Enemies = std::vector<std::vector<game::EnemyLocation>>{{{0, 40}, {2, 60}}};
    GameHarness h;
    h.StartLevel(save);
    EXPECT_TRUE(Offer(h).empty());
}

// The beam takes the spear's place for the run: no card may offer what only the spear uses.
// Without the beam the same draws do offer them, so the check can see them.
TEST(LevelOffer, AfterJudgmentNoLaterLevelOffersTheThrowsUpgrades) {
    const std::vector<SkillType>& useless = game::QuestHelper::ExcludeForJudgment;
    for (bool beam : {true, false}) {
        SCOPED_TRACE(beam ? "with the beam" : "with the spear");
        int throwCards = 0;
        for (int level = 11; level <= 14; ++level)
            for (uint64_t seed = 1; seed <= 12; ++seed) {
                PlayerSave save = GameHarness::FreshRun(level);
                save.Skills = std::vector<SkillType>{S::ImprovedThrow, S::ImprovedThrow2, S::CrushingThrow};
                if (beam) save.Skills->push_back(S::Judgment);
                GameHarness h;
                h.StartLevel(save, seed);
                for (SkillType offered : Offer(h))
                    if (std::find(useless.begin(), useless.end(), offered) != useless.end()) throwCards += 1;
            }
        if (beam) EXPECT_EQ(throwCards, 0);
        else EXPECT_GT(throwCards, 0);
    }
}

} // namespace
