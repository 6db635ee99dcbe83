// What every quest of a long catalogue must hold: monsters only on free cells, the skill lists'
// guarantees and lengths, names made from the word lists only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/progression/QuestHelper.h"
#include "game/misc/Session.h"

using game::Quest;
using game::QuestHelper;
using game::QuestVariables;
using game::SkillType;

namespace {

// Init makes one quest fewer than the amount it is given, so the set-up below passes 3001 to get
// this many.
constexpr int32_t QUESTS = 3000;

// A quest stores its skills as plain numbers, so the enum value is cast before the search.
bool Has(const std::vector<int32_t>& skills, SkillType skill) {
    return std::find(skills.begin(), skills.end(), static_cast<int32_t>(skill)) != skills.end();
}

// Matches a whole word with its exact case; a prefix or a different capital does not count.
bool In(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A made-up word: a first consonant or none, a vowel, a middle consonant or none, an ending.
bool IsMadeUpWord(std::string_view word, const std::vector<std::string>& endings) {
    const QuestVariables& v = QuestHelper::Variables;
    // Every way of splitting the word is tried, because one piece in a list may be the start of
    // another and the first that fits need not lead to a full match. An empty piece matches any
    // word and stands for the missing consonant.
    for (const std::string& first : v.Names4) {
        if (!word.starts_with(first)) continue;
        std::string_view afterFirst = word.substr(first.size());
        for (const std::string& vowel : v.Names5) {
            if (!afterFirst.starts_with(vowel)) continue;
            std::string_view afterVowel = afterFirst.substr(vowel.size());
            for (const std::string& middle : v.Names6) {
                // The ending must be all that is left of the word, so trailing letters are
                // refused: "octhar" passes and "octharx" does not.
                if (afterVowel.starts_with(middle) && In(endings, afterVowel.substr(middle.size())))
                    return true;
            }
        }
    }
    return false;
}

// The four shapes of a quest name, each from its own lists.
bool IsWordListName(const std::string& name) {
    const QuestVariables& v = QuestHelper::Variables;
    // The prefix is four characters long with its space, which is what substr(4) takes off below.
    if (!name.starts_with("The ")) return false;
    const std::string rest = name.substr(4);
    const std::size_t of = rest.find(" of ");
    if (of != std::string::npos) {
        const std::string head = rest.substr(0, of);
        const std::string tail = rest.substr(of + 4);
        // The word before " of " decides what may follow. After a Names3 word comes a Names1 word
        // or a made-up word with a Names7 ending; after a Names1 word, only a made-up word with a
        // Names8 ending.
        if (In(v.Names3, head) && (In(v.Names1, tail) || IsMadeUpWord(tail, v.Names7))) return true;
        if (In(v.Names1, head) && IsMadeUpWord(tail, v.Names8)) return true;
    }
    // Splitting at the last space lets the Names2 part contain spaces, while the Names3 part is
    // the final word. Names with " of " that fit no shape above are tried here as well.
    const std::size_t space = rest.rfind(' ');
    return space != std::string::npos && In(v.Names2, rest.substr(0, space)) &&
           In(v.Names3, rest.substr(space + 1));
}

class QuestCatalogueTest : public ::testing::Test {
protected:
    // Making thousands of quests is done once for the whole suite and the tests only read the
    // result. The list is copied before the second Begin, so the tests do not depend on what the
    // session holds afterwards.
    static void SetUpTestSuite() {
        game::Session::Begin();
        QuestHelper::Init(QUESTS + 1);
        _quests = new std::vector<Quest>(QuestHelper::Quests);
        game::Session::Begin();
    }
    static void TearDownTestSuite() {
        delete _quests;
        _quests = nullptr;
    }
    // Valid only between the suite's set-up and tear-down, as the pointer is null outside them.
    static const std::vector<Quest>& Quests() { return *_quests; }

private:
    static std::vector<Quest>* _quests;
};

std::vector<Quest>* QuestCatalogueTest::_quests = nullptr;

} // namespace

TEST_F(QuestCatalogueTest, QuestsAreNumberedAndShaped) {
    ASSERT_EQ(Quests().size(), static_cast<std::size_t>(QUESTS));
    const auto& boards = QuestHelper::Variables.Layouts;
    for (const Quest& q : Quests()) {
        SCOPED_TRACE("quest " + std::to_string(q.Id));
        // The quest's position is worked out from its address, which works because the loop walks
        // the same vector by reference: the first element gives 0 + 1 = 1.
        ASSERT_EQ(q.Id, &q - Quests().data() + 1);
        EXPECT_EQ(q.Level, q.Id + 100);
        EXPECT_EQ(q.Stage, 1);
        EXPECT_EQ(q.CurrentStage, 1);
        ASSERT_GE(q.TotalLevels, 2);
        ASSERT_LE(q.TotalLevels, 4);
        // All three are optional, so their presence must be settled before the lines below
        // dereference them.
        ASSERT_TRUE(q.Layouts && q.Enemies && q.Skills);
        ASSERT_EQ(q.Layouts->size(), static_cast<std::size_t>(q.TotalLevels));
        ASSERT_EQ(q.Enemies->size(), static_cast<std::size_t>(q.TotalLevels));
        for (std::size_t s = 0; s < q.Layouts->size(); ++s) {
            EXPECT_NE(std::find(boards.begin(), boards.end(), (*q.Layouts)[s]), boards.end());
            // The list at index s belongs to stage s + 1, and each stage is held to the range on
            // its own rather than the quest's total.
            const std::size_t monsters = (*q.Enemies)[s].size();
            // The first five quests are the harder ones.
            EXPECT_GE(monsters, q.Id <= 5 ? 11u : 8u);
            EXPECT_LE(monsters, q.Id <= 5 ? 15u : 12u);
        }
    }
}

TEST_F(QuestCatalogueTest, MonstersStandOnlyOnFreeCellsOneToACell) {
    // Cells that must stay empty on every board, whatever its lava.
    const std::set<int32_t> kept{1, 2, 3, 5, 8, 9, 13, 75};
    for (const Quest& q : Quests()) {
        for (std::size_t s = 0; s < q.Enemies->size(); ++s) {
            const std::vector<int32_t>& lava = (*q.Layouts)[s];
            // Starts anew for each stage, so two stages of one quest may use the same cell.
            std::set<int32_t> taken;
            for (const game::EnemyLocation& monster : (*q.Enemies)[s]) {
                SCOPED_TRACE("quest " + std::to_string(q.Id) + " stage " + std::to_string(s + 1) + " cell " +
                             std::to_string(monster.HexId));
                ASSERT_GE(monster.HexId, 1);
                ASSERT_LE(monster.HexId, 79);
                ASSERT_FALSE(kept.contains(monster.HexId));
                ASSERT_EQ(std::find(lava.begin(), lava.end(), monster.HexId), lava.end());
                // insert reports false in second when the cell is already in the set, which is how
                // two monsters on one cell are caught.
                ASSERT_TRUE(taken.insert(monster.HexId).second);
                ASSERT_GE(monster.EnemyType, 0);
                ASSERT_LE(monster.EnemyType, 3);
            }
        }
    }
}

TEST_F(QuestCatalogueTest, MinotaursComeTwiceAsOftenAsEachOtherKind) {
    // EnemyType is used directly as the index, so this relies on the range of 0 to 3 that the test
    // above checks.
    std::array<double, 4> counts{};
    double all = 0;
    for (const Quest& q : Quests()) {
        for (const auto& stage : *q.Enemies) {
            for (const game::EnemyLocation& monster : stage) {
                counts[static_cast<std::size_t>(monster.EnemyType)] += 1;
                all += 1;
            }
        }
    }
    // Some 90,000 monsters: the shares are 2/5 and 1/5 each to well within a hundredth.
    EXPECT_NEAR(counts[0] / all, 0.4, 0.02);
    // For a share of 2/5 among 90,000 independent draws the standard deviation is about 0.0016, so
    // a tolerance of 0.02 leaves ample room for chance and still tells 0.4 from an even 0.25.
    for (std::size_t kind = 1; kind < 4; ++kind)
        EXPECT_NEAR(counts[kind] / all, 0.2, 0.02) << "kind " << kind;
}

TEST_F(QuestCatalogueTest, SkillListsHoldTheirGuaranteesAndLength) {
    const std::vector<SkillType> throws{SkillType::ImprovedThrow, SkillType::ImprovedThrow2,
                                        SkillType::ImprovedThrow3, SkillType::CrushingThrow,
                                        SkillType::DisruptiveThrow};
    for (const Quest& q : Quests()) {
        SCOPED_TRACE("quest " + std::to_string(q.Id));
        const std::vector<int32_t>& skills = *q.Skills;
        // The length is the number of stages plus two: 2 gives 4, 3 gives 5 and 4 gives 6.
        const std::size_t target = q.TotalLevels == 2 ? 4 : (q.TotalLevels == 3 ? 5 : 6);
        ASSERT_EQ(skills.size(), target);
        // A set drops repeats, so equal sizes mean that no skill is listed twice.
        ASSERT_EQ(std::set<int32_t>(skills.begin(), skills.end()).size(), skills.size());
        for (int32_t skill : skills) {
            ASSERT_GE(skill, 1);
            ASSERT_LE(skill, 36);
        }
        EXPECT_FALSE(Has(skills, SkillType::Protection) && Has(skills, SkillType::DivineProtection));
        EXPECT_FALSE(Has(skills, SkillType::Recall) && Has(skills, SkillType::Follow));
        // Judgment excludes both Follow and Recall as well as the five throw upgrades, so a list
        // that holds it is checked against each of them.
        if (Has(skills, SkillType::Judgment)) {
            EXPECT_FALSE(Has(skills, SkillType::Follow));
            EXPECT_FALSE(Has(skills, SkillType::Recall));
            for (SkillType t : throws)
                EXPECT_FALSE(Has(skills, t)) << static_cast<int32_t>(t);
        }
    }
}

TEST_F(QuestCatalogueTest, NamesComeFromTheWordListsOnly) {
    for (const Quest& q : Quests()) {
        ASSERT_TRUE(q.Name.has_value());
        EXPECT_TRUE(IsWordListName(*q.Name)) << "quest " << q.Id << ": " << *q.Name;
    }
    // The checker itself refuses what the lists cannot make.
    for (const char* bad :
         {"The Tome of emissaries", "The Tome of Zeal Zeal", "The Witnesses Books", "A Tome of Life",
          "The Tome of octharx", "The Grace of uqanaa", "The Tome of Tome", "The Tome of "}) {
        // Most of these are near misses of good names, such as a small first letter, a word too
        // many or an empty ending. Without them a checker that accepted everything would let the
        // loop above pass unnoticed.
        EXPECT_FALSE(IsWordListName(bad)) << bad;
    }
    // These cover names with " of " and the two-word form, so a refusal above cannot come from a
    // checker that refuses everything.
    for (const char* good : {"The Tome of Emissaries", "The Grace of uqana", "The Tome of octhar",
                             "The Witness Books", "The Testament of unus"}) {
        EXPECT_TRUE(IsWordListName(good)) << good;
    }
}
