// The seeded quest catalogue: the known quests, the catalogue's length, the skill rules, the
// quest run record, and the properties every generated quest must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/progression/QuestHelper.h"
#include "game/misc/Session.h"

using game::EnemyLocation;
using game::KnuthRandom;
using game::PlayerSave;
using game::Quest;
using game::QuestHelper;
using game::SkillType;

namespace {

// Quests hold skills as plain numbers while a player's save holds SkillType, so the expected quest
// lists go through this cast and the expected save lists do not.
constexpr int32_t S(SkillType skill) {
    return static_cast<int32_t>(skill);
}

class QuestHelperTest : public ::testing::Test {
protected:
    // QuestHelper keeps its generator, quest list and skill pool in static members. Starting a new
    // session before each test keeps one test's draws and settings from reaching the next.
    void SetUp() override { game::Session::Begin(); }
};

} // namespace

TEST_F(QuestHelperTest, QuestOneIsTheTomeOfEmissaries) {
    // An amount of 2 makes a single quest, as the catalogue is one shorter than its amount.
    QuestHelper::Init(2);
    ASSERT_EQ(QuestHelper::Quests.size(), 1u);
    const Quest& q = QuestHelper::Quests[0];
    EXPECT_EQ(q.Id, 1);
    EXPECT_EQ(q.Name, "The Tome of Emissaries");
    EXPECT_EQ(q.Level, 101);
    EXPECT_EQ(q.TotalLevels, 3);
    EXPECT_EQ(q.Stage, 1);
    EXPECT_EQ(q.CurrentStage, 1);
    // Compared in order, so the same skills in another sequence would fail too. Three stages go
    // with five skills.
    EXPECT_EQ(q.Skills,
              (std::vector<int32_t>{S(SkillType::Defend), S(SkillType::ImprovedLeap2), S(SkillType::Judgment),
                                    S(SkillType::AvengersShield), S(SkillType::ImprovedLeap3)}));
    const auto& boards = QuestHelper::Variables.Layouts;
    ASSERT_TRUE(q.Layouts && q.Enemies);
    // The boards are named by their index in the layout list, so reordering that list would change
    // which boards are expected here.
    EXPECT_EQ(*q.Layouts, (std::vector<std::vector<int32_t>>{boards[18], boards[25], boards[63]}));
    ASSERT_EQ(q.Enemies->size(), 3u);
    EXPECT_EQ((*q.Enemies)[1].size(), 13u);
    EXPECT_EQ((*q.Enemies)[2].size(), 12u);
    constexpr int32_t M = 0, D = 1, Sk = 2, O = 3;
    // The first stage is compared in full, kind, cell and order alike, while the other two are
    // checked only for their number of monsters.
    EXPECT_EQ((*q.Enemies)[0], (std::vector<EnemyLocation>{{M, 51},
                                                           {Sk, 43},
                                                           {Sk, 37},
                                                           {D, 16},
                                                           {O, 14},
                                                           {D, 39},
                                                           {D, 30},
                                                           {M, 35},
                                                           {M, 20},
                                                           {O, 15},
                                                           {M, 56},
                                                           {Sk, 77},
                                                           {Sk, 26}}));
}

TEST_F(QuestHelperTest, QuestTwoAndItsRunRecord) {
    QuestHelper::Init(3);
    ASSERT_EQ(QuestHelper::Quests.size(), 2u);
    const Quest& q = QuestHelper::Quests[1];
    EXPECT_EQ(q.Id, 2);
    EXPECT_EQ(q.Name, "The Testament of unus");
    EXPECT_EQ(q.TotalLevels, 2);
    // One list serves for the quest here and, as SkillType values in the same order, for the run
    // record made from it below.
    const std::vector<int32_t> skills{S(SkillType::CrushingThrow), S(SkillType::GreaterMana),
                                      S(SkillType::RapidBash2), S(SkillType::DivineProtection)};
    EXPECT_EQ(q.Skills, skills);
    const auto& boards = QuestHelper::Variables.Layouts;
    EXPECT_EQ(q.Layouts, (std::vector<std::vector<int32_t>>{boards[75], boards[42]}));
    ASSERT_TRUE(q.Enemies);
    EXPECT_EQ((*q.Enemies)[0].size(), 11u);
    EXPECT_EQ((*q.Enemies)[1].size(), 12u);

    const PlayerSave save = QuestHelper::CreateQuestSave(q);
    // A quest run is marked by this fixed level and not by the quest's own, which for quest 2 is
    // 102. IsQuest recognises the run by that number alone.
    EXPECT_EQ(save.Level, 1000000);
    EXPECT_TRUE(QuestHelper::IsQuest(save.Level));
    EXPECT_EQ(save.MaxHealth, 2);
    EXPECT_EQ(save.CurrentHealth, 2);
    EXPECT_EQ(save.MaxMana, 3); // GreaterMana
    EXPECT_EQ(save.CurrentMana, 3);
    EXPECT_EQ(save.Skills, (std::vector<SkillType>{SkillType::CrushingThrow, SkillType::GreaterMana,
                                                   SkillType::RapidBash2, SkillType::DivineProtection}));
    EXPECT_FALSE(save.HexInfos.has_value());
    EXPECT_FALSE(save.Started); // written by the game scene, not here
    EXPECT_FALSE(save.BeenHit);
    EXPECT_EQ(save.Kills + save.TotalStars + save.TotalTurns + save.TurnsThisGame, 0);
    // The record carries the whole quest, so the run can be continued from the save without
    // looking the quest up in the catalogue.
    EXPECT_EQ(save.Quest, q);
    EXPECT_EQ(save.SaveName, "player.valkyn");
}

TEST_F(QuestHelperTest, BothManaSkillsRaiseTheQuestRunsMana) {
    // Built by hand, with only an id and skills set. CreateQuestSave needs no generated catalogue
    // and no layouts or enemies to make a record.
    Quest q;
    q.Id = 7;
    q.Skills =
        std::vector<int32_t>{S(SkillType::SuperiorMana), S(SkillType::Defend), S(SkillType::GreaterMana)};
    PlayerSave save = QuestHelper::CreateQuestSave(q);
    // A run starts from 2 mana and each of the two skills adds 1, so 2 + 1 + 1 = 4; Defend adds
    // nothing.
    EXPECT_EQ(save.MaxMana, 4);
    EXPECT_EQ(save.CurrentMana, 4);
    q.Skills.reset(); // a quest without a skill list still makes a sound record
    save = QuestHelper::CreateQuestSave(q);
    // Without skills the mana stays at its base of 2, and the record gets an empty skill list.
    EXPECT_EQ(save.MaxMana, 2);
    EXPECT_EQ(save.Skills, std::vector<SkillType>{});
}

TEST_F(QuestHelperTest, CatalogueLengthIsAmountMinusOne) {
    struct Case {
        int32_t amount;
        std::size_t quests;
    };
    // Amounts of 1 and below, negative ones included, give an empty catalogue instead of an error;
    // from 2 on, the length is the amount minus one.
    for (Case c : {Case{-4, 0}, Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 4}}) {
        // Each length is built from a new session, so its quests do not depend on the draws that
        // the previous round used.
        game::Session::Begin();
        QuestHelper::Init(c.amount);
        ASSERT_EQ(QuestHelper::Quests.size(), c.quests) << "amount " << c.amount;
        for (std::size_t i = 0; i < c.quests; ++i)
            EXPECT_EQ(QuestHelper::Quests[i].Id, static_cast<int32_t>(i + 1));
    }
    // Making a catalogue again after longer and empty ones must still lead to the same first
    // quest.
    game::Session::Begin();
    QuestHelper::Init(2);
    EXPECT_EQ(QuestHelper::Quests[0].Name, "The Tome of Emissaries");
}

TEST_F(QuestHelperTest, ANewDayAddsAQuestAndChangesNone) {
    QuestHelper::Init(30);
    // A copy is needed because the second Init works on the same static list.
    const std::vector<Quest> shorter = QuestHelper::Quests;
    game::Session::Begin();
    QuestHelper::Init(31);
    ASSERT_EQ(QuestHelper::Quests.size(), 30u);
    // This compares the 29 quests of the shorter list with the first 29 of the longer one. The
    // size check above makes sure that there are enough to read.
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), QuestHelper::Quests.begin()));
}

TEST_F(QuestHelperTest, SkillRules) {
    // This is the pool that gaps are filled from. With every skill in it, what gets added depends
    // only on the rules and on the pool's order.
    QuestHelper::FriendlySkillTypes = QuestHelper::Skills;
    using ST = SkillType;
    struct Case {
        const char* what;
        std::vector<int32_t> drawn;
        std::vector<int32_t> expected;
    };
    // In the last case Follow removes Judgment and Recall, and the divine shield removes the plain
    // one, so three of six are left. PiercingLunge, ImprovedThrow and RapidBash fill the gap:
    // ReinforcedShield is passed over as already held, and ImprovedThrow is allowed because
    // Judgment is gone. Skills that stay keep their drawn order and additions go at the end.
    const std::vector<Case> cases{
        {"no rule applies",
         {S(ST::Defend), S(ST::Pummel), S(ST::Vengeance), S(ST::Zealotry)},
         {S(ST::Defend), S(ST::Pummel), S(ST::Vengeance), S(ST::Zealotry)}},
        {"Follow wins over Judgment; the gap is filled from the lowest eligible skill",
         {S(ST::Judgment), S(ST::Follow), S(ST::ImprovedThrow), S(ST::PiercingLunge)},
         {S(ST::Follow), S(ST::ImprovedThrow), S(ST::PiercingLunge), S(ST::ReinforcedShield)}},
        {"Follow drops Recall",
         {S(ST::Recall), S(ST::Follow), S(ST::Efficiency), S(ST::Defend)},
         {S(ST::Follow), S(ST::Efficiency), S(ST::Defend), S(ST::PiercingLunge)}},
        {"Judgment drops Recall and the throw upgrades, and the top-up skips them too",
         {S(ST::ImprovedThrow), S(ST::Judgment), S(ST::Recall), S(ST::CrushingThrow), S(ST::PiercingLunge)},
         {S(ST::Judgment), S(ST::PiercingLunge), S(ST::ReinforcedShield), S(ST::RapidBash),
          S(ST::ImprovedLeap)}},
        {"Recall drops nothing it does not meet",
         {S(ST::Recall), S(ST::ImprovedThrow), S(ST::Defend), S(ST::Pummel)},
         {S(ST::Recall), S(ST::ImprovedThrow), S(ST::Defend), S(ST::Pummel)}},
        {"the divine shield wins over the plain one",
         {S(ST::Protection), S(ST::DivineProtection), S(ST::PiercingLunge), S(ST::ImprovedThrow)},
         {S(ST::DivineProtection), S(ST::PiercingLunge), S(ST::ImprovedThrow), S(ST::ReinforcedShield)}},
        {"the plain shield alone stays",
         {S(ST::Protection), S(ST::Vengeance), S(ST::PiercingLunge), S(ST::ImprovedThrow)},
         {S(ST::Protection), S(ST::Vengeance), S(ST::PiercingLunge), S(ST::ImprovedThrow)}},
        {"several rules in one list",
         {S(ST::Follow), S(ST::Judgment), S(ST::Recall), S(ST::Protection), S(ST::DivineProtection),
          S(ST::ReinforcedShield)},
         {S(ST::Follow), S(ST::DivineProtection), S(ST::ReinforcedShield), S(ST::PiercingLunge),
          S(ST::ImprovedThrow), S(ST::RapidBash)}},
    };
    for (const Case& c : cases) {
        // The target is the length of the drawn list, so each skill that a rule removes must be
        // replaced by another.
        EXPECT_EQ(QuestHelper::ApplySkillRules(c.drawn, c.drawn.size()), c.expected) << c.what;
    }
}

TEST_F(QuestHelperTest, TheTopUpIsHeldToTheRulesToo) {
    using ST = SkillType;
    struct Case {
        const char* what;
        // The order matters, as candidates are tried from the front and an earlier one can shut
        // out a later one.
        std::vector<SkillType> eligible;
        std::vector<int32_t> drawn;
        // Given apart from the drawn list, so it can ask for more skills than were drawn.
        std::size_t target;
        std::vector<int32_t> expected;
    };
    // In the last case the plain shield goes first, leaving three of five. ImprovedThrow is added,
    // then Judgment, which removes ImprovedThrow again and leaves four. ImprovedThrow cannot come
    // back beside Judgment and the pool has nothing else, so the list ends one short of its
    // target.
    const std::vector<Case> cases{
        {"an added plain shield keeps the divine one out",
         {ST::Protection, ST::DivineProtection, ST::AvengersShield},
         {S(ST::Defend), S(ST::Follow), S(ST::Recall)},
         4,
         {S(ST::Defend), S(ST::Follow), S(ST::Protection), S(ST::AvengersShield)}},
        {"an added Recall keeps Follow and Judgment out",
         {ST::Recall, ST::Follow, ST::Judgment, ST::Zealotry},
         {S(ST::Protection), S(ST::DivineProtection), S(ST::Defend), S(ST::Pummel)},
         5,
         {S(ST::DivineProtection), S(ST::Defend), S(ST::Pummel), S(ST::Recall), S(ST::Zealotry)}},
        {"an added beam takes an added throw upgrade with it; without candidates the list stays short",
         {ST::ImprovedThrow, ST::Judgment},
         {S(ST::Protection), S(ST::DivineProtection), S(ST::Defend), S(ST::Pummel)},
         5,
         {S(ST::DivineProtection), S(ST::Defend), S(ST::Pummel), S(ST::Judgment)}},
    };
    for (const Case& c : cases) {
        // The pool is replaced for each case, so only the skills named there can be added.
        QuestHelper::FriendlySkillTypes = c.eligible;
        EXPECT_EQ(QuestHelper::ApplySkillRules(c.drawn, c.target), c.expected) << c.what;
    }
}

TEST_F(QuestHelperTest, QuestFourteenIsToppedUpWithoutMovingTheDraws) {
    // With nothing to top up from, quests are exactly what the draws make them.
    const std::vector<Quest> drawsOnly = QuestHelper::GenerateQuests(300);
    // Starting over puts the generator back at its beginning. Otherwise the second catalogue would
    // continue from where the first one stopped and the two could not be compared.
    game::Session::Begin();
    QuestHelper::Init(300);
    const std::vector<Quest>& quests = QuestHelper::Quests;
    // Needed before the loop, which uses one index for both lists. Both hold 299 quests.
    ASSERT_EQ(quests.size(), drawsOnly.size());

    // Quest 14 (three stages, five skills) loses a drawn throw upgrade to its beam.
    EXPECT_EQ(drawsOnly[13].Skills,
              (std::vector<int32_t>{S(SkillType::WhirlwindBash), S(SkillType::ReinforcedShield2),
                                    S(SkillType::Judgment), S(SkillType::SweepingBash)}));
    // Index 13 is quest 14. The draws leave four of its five skills, and PiercingLunge is added at
    // the end without disturbing the others.
    EXPECT_EQ(quests[13].Skills,
              (std::vector<int32_t>{S(SkillType::WhirlwindBash), S(SkillType::ReinforcedShield2),
                                    S(SkillType::Judgment), S(SkillType::SweepingBash),
                                    S(SkillType::PiercingLunge)}));
    int toppedUp = 0;
    for (std::size_t i = 0; i < quests.size(); ++i) {
        // Working on copies lets the skills be cleared, so that one comparison covers every other
        // field of the quest.
        Quest withoutSkills = quests[i];
        Quest drawnWithoutSkills = drawsOnly[i];
        // Counts the quests whose skills differ; the comparison adds 1 when true and 0 when false.
        toppedUp += withoutSkills.Skills != drawnWithoutSkills.Skills;
        withoutSkills.Skills.reset();
        drawnWithoutSkills.Skills.reset();
        // The layouts, monsters and names must be the same in both lists. If a top-up used a draw
        // of its own, everything generated after it would shift and this would fail from the next
        // quest on.
        ASSERT_EQ(withoutSkills, drawnWithoutSkills) << "quest " << i + 1;
        // The first 13 quests lose nothing to the rules, which makes quest 14 the first one to be
        // topped up.
        if (i < 13) {
            EXPECT_EQ(quests[i].Skills, drawsOnly[i].Skills) << "quest " << i + 1;
        }
    }
    // Without at least one difference the loop would have compared two equal catalogues and shown
    // nothing about topping up.
    EXPECT_GT(toppedUp, 0);
}

TEST_F(QuestHelperTest, ASkillListCostsThirtySixDrawsWhateverTheRules) {
    // With a full pool the top-up really takes place, so the test covers lists that were changed
    // as well as those that were not.
    QuestHelper::FriendlySkillTypes = QuestHelper::Skills;
    for (int i = 0; i < 300; ++i) {
        // The generator is copied with its present state, so the twin can be advanced without
        // touching the real one.
        KnuthRandom twin = QuestHelper::Rand;
        // The argument runs through 2, 3 and 4, so every list length is tried a hundred times.
        QuestHelper::GetLevelSkills(2 + i % 3);
        // The number of draws is fixed, whatever the length asked for and however many skills are
        // dropped or added. Later draws of a quest therefore do not depend on how its skill list
        // turned out.
        for (int d = 0; d < 36; ++d)
            twin.Next();
        // Equal next draws show that both generators stand at the same place. The check itself
        // uses one draw of the real generator, and the next round copies it again from there.
        ASSERT_EQ(QuestHelper::Rand.Next(), twin.Next()) << "list " << i;
    }
}

TEST_F(QuestHelperTest, CurveAndQuestLevels) {
    // The curve falls from 4 to 1 between levels 5 and 6. A level below 1 counts as a low one and
    // a very high level stays at 1.
    for (auto [level, curve] :
         std::vector<std::pair<int32_t, int32_t>>{{-1, 4}, {1, 4}, {5, 4}, {6, 1}, {3000, 1}}) {
        EXPECT_EQ(QuestHelper::GetCurve(level), curve) << "level " << level;
    }
    // The limit is tested from both sides: 999999 is still an ordinary level, while 1000000 and
    // above are quests. Negative levels are not quests.
    for (auto [level, quest] : std::vector<std::pair<int32_t, bool>>{
             {1, false}, {-6, false}, {999999, false}, {1000000, true}, {1000001, true}}) {
        EXPECT_EQ(QuestHelper::IsQuest(level), quest) << "level " << level;
    }
}
