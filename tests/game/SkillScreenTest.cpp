// The power rune's skill cards and the lists of obtained skills: a card is taken once per
// screen, pays its hearts (never the last one), acts at once where its skill does, animates and
// closes the screen into the monsters' turn; the lists follow the required levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSkill.h"
#include "game/models/SaveSystem.h"
#include "game/progression/Skills.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/SelectSkill.h"
#include "game/ui/SkillHolder.h"
#include "game/ui/SkillTree.h"
#include "game/ui/UnlockSkillSpeechBubble.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

using game::GameManager;
using game::GameMenu;
using game::GameState;
using game::HexInfoType;
using game::SelectSkill;
using game::SkillCatalog;
using game::SkillType;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

GameMenu* Menu() { return GameMenu::Instance.Get(); }

// A missing type is recorded as a failure, but the test goes on, because a function that returns a
// value cannot use ASSERT. The static empty skill gives the returned reference something that
// outlives the call.
const game::Skill& Catalogued(SkillType type) {
    const game::Skill* skill = SkillCatalog::Find(type);
    EXPECT_NE(skill, nullptr) << game::SkillTypeName(type);
    static const game::Skill none;
    return skill ? *skill : none;
}

// Reads the holder's children anew on each call, in their order there. A card waiting to be
// destroyed may still hang under the holder, so it is left out. The pointers are good only while
// the cards live, so call this again after stepping frames rather than keeping the result.
std::vector<SelectSkill*> Cards() {
    std::vector<SelectSkill*> cards;
    for (engine::Transform* child : Menu()->SkillHolder->transform().children())
        if (auto* card = child->gameObject()->GetComponent<SelectSkill>(); card && !child->gameObject()->IsDestroyPending())
            cards.push_back(card);
    return cards;
}

// A card of the HUD's template with a skill of the test's own making, beside the offered ones.
SelectSkill* DealCard(SkillType type, int heartSacrifice) {
    engine::GameObject* obj = engine::Instantiate(Menu()->SelectSkillTemplate, &Menu()->SkillHolder->transform());
    obj->name = SelectSkill::CardName(type);
    auto* card = obj->GetComponent<SelectSkill>();
    // The cost is overwritten on the card's own skill, so the catalogue entry, which is const
    // here, keeps its own.
    card->Skill = Catalogued(type);
    card->Skill.HeartSacrifice = heartSacrifice;
    // Init comes after the skill and its cost are set, so that whatever the card derives from them
    // uses the test's cost.
    card->Init();
    return card;
}

bool Holds(const std::vector<SkillType>& skills, SkillType skill) {
    return std::find(skills.begin(), skills.end(), skill) != skills.end();
}

// A skill of the catalogue that costs hearts.
std::optional<SkillType> CostlySkill() {
    // Takes the first match in catalogue order. Nothing found gives nullopt, which the caller must
    // check before it reads the value.
    for (const game::Skill& skill : SkillCatalog::All())
        if (skill.HeartSacrifice > 0) return skill.SkillType;
    return std::nullopt;
}

// Two more skills for an offer, neither of the given one.
std::vector<SkillType> OfferWith(SkillType chosen) {
    // The chosen skill goes first, and the tests rely on the cards keeping this order.
    std::vector<SkillType> offer{chosen};
    // Three candidates are enough for two places even when the chosen skill is one of them.
    // ImprovedThrow gives throw, leap, shield; Judgment gives Judgment, throw, leap, and the size
    // limit drops the shield.
    for (SkillType other : {SkillType::ImprovedThrow, SkillType::ImprovedLeap, SkillType::ReinforcedShield})
        if (other != chosen && offer.size() < 3) offer.push_back(other);
    return offer;
}

// ---- the real path ---------------------------------------------------------------------------

TEST(SkillCards, TheRuneOffersTheLevelsCardsAndTheChoiceGoesIntoTheRunThenTheMonstersMove) {
    const std::optional<SkillType> costly = CostlySkill();
    // This has to stop the test, since the table below dereferences the value.
    ASSERT_TRUE(costly) << "the catalogue has no skill that costs hearts";
    // One row is one visit to the rune: the skills on offer, the name of the button object to
    // click, and the skill that should be gained. An empty taken means that the click goes to the
    // heart blessing, not to a card.
    struct Case {
        const char* name;
        std::vector<SkillType> offer;
        std::string click;
        std::optional<SkillType> taken;
    };
    const std::vector<Case> cases = {
        {"the throw", OfferWith(SkillType::ImprovedThrow), SelectSkill::CardName(SkillType::ImprovedThrow), SkillType::ImprovedThrow},
        {"the leap", OfferWith(SkillType::ImprovedLeap), SelectSkill::CardName(SkillType::ImprovedLeap), SkillType::ImprovedLeap},
        {"the bash", OfferWith(SkillType::ReinforcedShield), SelectSkill::CardName(SkillType::ReinforcedShield),
         SkillType::ReinforcedShield},
        {"the beam", OfferWith(SkillType::Judgment), SelectSkill::CardName(SkillType::Judgment), SkillType::Judgment},
        {"a skill that costs hearts", OfferWith(*costly), SelectSkill::CardName(*costly), *costly},
        {"more mana", OfferWith(SkillType::GreaterMana), SelectSkill::CardName(SkillType::GreaterMana), SkillType::GreaterMana},
        {"a blessing instead", OfferWith(SkillType::Judgment), "HealthUpBtn", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        // The hero comes to the rune with 4 hearts of 5, the numbers that the heart checks below
        // count from.
        h.StartLevel(GameHarness::RuneLevel(4, 5, c.offer));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.StepOnTheRune());

        // One card per offered skill, in the offer's order, each with its readable name.
        const std::vector<SelectSkill*> cards = Cards();
        // Fatal on a mismatch, because the loop uses the same index for the cards and for the
        // offer.
        ASSERT_EQ(cards.size(), c.offer.size());
        for (size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i]->gameObject()->name, SelectSkill::CardName(c.offer[i]));
            // The title on the card is the readable form of the enum's name, not the Name field of
            // the catalogue entry, which the obtained lists show instead.
            EXPECT_EQ(cards[i]->NameText->text, game::Helpers::GetFriendlyEnumName(game::SkillTypeName(c.offer[i])));
            EXPECT_EQ(cards[i]->DescriptionText->text, Catalogued(c.offer[i]).Description);
            EXPECT_TRUE(GameHarness::Showing(SelectSkill::CardName(c.offer[i])));
        }
        // The blessing costs nothing. Mana is read before the click as well, so that the checks
        // below compare against the values the hero came with.
        const int cost = c.taken ? Catalogued(*c.taken).HeartSacrifice : 0;
        const int mana = h.Hero()->Mana->CurrentMana, totalMana = h.Hero()->Mana->TotalMana;

        h.ClickButton(c.click);
        h.Step(2);
        // Expected for the blessing too, as either kind of choice uses up the screen.
        EXPECT_TRUE(GameManager::SkillSelected);
        if (c.taken) {
            // The cost comes off the current and the total count alike: a cost of 1 turns 4 of 5
            // into 3 of 4.
            EXPECT_EQ(h.Hero()->Health->CurrentHealth, 4 - cost);
            EXPECT_EQ(h.Hero()->Health->TotalHealth, 5 - cost);
            // The taken card animates while the others give way; the turn waits for it.
            EXPECT_EQ(h.Gm()->State, GameState::ChoosingSkill);
            for (SelectSkill* card : Cards())
                EXPECT_EQ(card->Animator->CurrentClipName(), card->Skill.SkillType == *c.taken ? "Selected" : "Discarded");
        }
        // An empty optional never equals a value, so the blessing expects unchanged mana without a
        // case of its own. GreaterMana adds one to the total and one to the current mana; the
        // other skills in this table add to neither.
        const bool moreMana = c.taken == SkillType::GreaterMana;
        EXPECT_EQ(h.Hero()->Mana->TotalMana, totalMana + (moreMana ? 1 : 0));
        EXPECT_EQ(h.Hero()->Mana->CurrentMana, mana + (moreMana ? 1 : 0));

        // The two waits must come in this order: the monsters' turn first, then the hero's next
        // one. Waiting only for the hero's turn would not show that the monsters had theirs.
        ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyTurn));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        EXPECT_FALSE(GameHarness::Showing("SelectSkillCanvas"));
        EXPECT_TRUE(Cards().empty());
        EXPECT_TRUE(h.Entered(GameState::EnemyExecute));
        // Both the save and its skill list may be absent, so both are checked before the list is
        // dereferenced.
        ASSERT_TRUE(game::SaveSystem::CurrentPlayerSave && game::SaveSystem::CurrentPlayerSave->Skills);
        const std::vector<SkillType>& saved = *game::SaveSystem::CurrentPlayerSave->Skills;
        if (c.taken) {
            EXPECT_TRUE(Holds(h.Hero()->AccruedSkills, *c.taken));
            EXPECT_TRUE(Holds(saved, *c.taken));
        } else {
            EXPECT_TRUE(h.Hero()->AccruedSkills.empty());
            EXPECT_TRUE(saved.empty());
            // The blessing raises the total from 5 to 6 and leaves the skill lists of the hero and
            // of the save empty.
            EXPECT_EQ(h.Hero()->Health->TotalHealth, 6);
        }
    }
}

// ---- one choice per screen -------------------------------------------------------------------

TEST(SkillCards, OfTwoQuickTapsOnlyTheFirstCounts) {
    const std::string leap = SelectSkill::CardName(SkillType::ImprovedLeap), thrown = SelectSkill::CardName(SkillType::ImprovedThrow);
    struct Case {
        const char* name;
        std::string first, second;
        // The skill of the first tap, none for the blessing.
        std::optional<SkillType> taken;
    } const cases[] = {
        {"card then card", leap, thrown, SkillType::ImprovedLeap},
        {"card then blessing", thrown, "HealthUpBtn", SkillType::ImprovedThrow},
        {"blessing then card", "HealthUpBtn", leap, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        h.StartLevel(GameHarness::RuneLevel(4, 5, {SkillType::ImprovedThrow, SkillType::ImprovedLeap}));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.StepOnTheRune());
        // Exactly the first tap's skill, or an empty list after the blessing. Comparing whole
        // lists also catches a skill that was added twice.
        const std::vector<SkillType> held = c.taken ? std::vector<SkillType>{*c.taken} : std::vector<SkillType>{};
        // A card lowers the total of 5 by its cost, while the blessing raises it to 6. If both
        // taps counted, the skills or the total would give it away.
        const int total = c.taken ? 5 - Catalogued(*c.taken).HeartSacrifice : 6;
        h.ClickButton(c.first);
        // The second before the first's card or fade has gone anywhere.
        if (GameHarness::Showing(c.second)) h.ClickButton(c.second);
        h.Step(2);
        // These calls skip the buttons and reach the handlers directly, so the handlers themselves
        // have to refuse a second choice, whether or not the screen would still let a tap through.
        for (SelectSkill* card : Cards()) card->OnPointerClick();
        Menu()->ClickFortificationIcon("+1 Heart");
        EXPECT_EQ(h.Hero()->AccruedSkills, held);
        EXPECT_EQ(h.Hero()->Health->TotalHealth, total);
        // The same list is compared again once the turn has come round, in case a refused choice
        // takes effect late, for example when the screen closes.
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        EXPECT_EQ(h.Hero()->AccruedSkills, held);
        // Each entry of the state record holds the state first. A second choice that closed the
        // screen again could hand the turn to the monsters twice, so exactly one entry is
        // expected.
        EXPECT_EQ(std::count_if(h.States().begin(), h.States().end(), [](const auto& s) { return s.first == GameState::EnemyTurn; }),
                  1);
    }
}

// ---- hearts ----------------------------------------------------------------------------------

TEST(SkillCards, AHeartCostIsPaidFromBothCountsButNeverWithTheLastHeart) {
    // A card is disabled when paying would leave less than one heart. A cost of 3 with 4 hearts
    // leaves 1 and is allowed, 2 with 2 leaves 0 and is not, and a free card works even at a
    // single heart. The total plays no part: 1 of 1/3 is refused although two more hearts could be
    // regained.
    struct Case {
        int cost, hearts, total;
        bool disabled;
    } const cases[] = {
        {1, 2, 3, false}, {2, 3, 4, false}, {3, 4, 6, false}, {1, 1, 3, true}, {2, 2, 4, true}, {3, 3, 3, true}, {0, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cost) + " of " + std::to_string(c.hearts) + "/" + std::to_string(c.total));
        GameHarness h;
        // The level offers no skills, so the card dealt below is the only one on the screen. The
        // screen still opens here, because the blessing can be taken.
        h.StartLevel(GameHarness::RuneLevel(c.hearts, c.total, {}));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.StepOnTheRune());
        SelectSkill* card = DealCard(SkillType::ImprovedThrow, c.cost);
        h.Step(2);
        EXPECT_EQ(card->Disabled(), c.disabled);
        // A disabled card stays visible but faded, and its canvas group takes no input.
        EXPECT_FLOAT_EQ(card->CanvasGroup->alpha, c.disabled ? SelectSkill::DISABLED_ALPHA : 1.0f);
        EXPECT_EQ(card->CanvasGroup->interactable, !c.disabled);
        // The cost shows as that many heart marks.
        EXPECT_EQ(card->SacrificeContent->activeSelf(), c.cost != 0);
        // The marks are fixed children of the content object, switched on from the first: a cost
        // of 2 shows marks 0 and 1 and hides the rest.
        for (int i = 0; i < SelectSkill::HEART_MARKS; ++i)
            EXPECT_EQ(card->SacrificeContent->transform().GetChild(i)->gameObject()->activeSelf(), i < c.cost) << i;

        h.ClickButton(card->gameObject()->name);
        h.Step(2);
        // Nor does a call past the pointer take a disabled card.
        card->OnPointerClick();
        if (c.disabled) {
            // A refused card must leave the screen waiting, so that the player can still choose
            // something else.
            EXPECT_TRUE(GameMenu::AwaitsSkillChoice());
            EXPECT_TRUE(h.Hero()->AccruedSkills.empty());
            EXPECT_EQ(h.Hero()->Health->CurrentHealth, c.hearts);
            EXPECT_EQ(h.Hero()->Health->TotalHealth, c.total);
        } else {
            // One entry, although the card was clicked by its button and then called directly. The
            // cost is paid once too: 3 from 4/6 leaves 1/3.
            EXPECT_EQ(h.Hero()->AccruedSkills, std::vector<SkillType>{SkillType::ImprovedThrow});
            EXPECT_EQ(h.Hero()->Health->CurrentHealth, c.hearts - c.cost);
            EXPECT_EQ(h.Hero()->Health->TotalHealth, c.total - c.cost);
            EXPECT_GE(h.Hero()->Health->CurrentHealth, 1);
            ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyTurn));
        }
    }
}

// The numbers in the table are changes against the values read before the click, not final values.
// The zealotry skills shorten the wait for regeneration by one turn, and ImprovedLeap stands as
// the control that changes none of the three.
TEST(SkillCards, ManaAndRegenerationSkillsActAtOnce) {
    struct Case {
        SkillType skill;
        int totalMana, mana, regenTurns;
    } const cases[] = {
        {SkillType::GreaterMana, 1, 1, 0},
        {SkillType::SuperiorMana, 1, 1, 0},
        {SkillType::Zealotry, 0, 0, -1},
        {SkillType::GreaterZealotry, 0, 0, -1},
        {SkillType::ImprovedLeap, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(game::SkillTypeName(c.skill));
        GameHarness h;
        h.StartLevel(GameHarness::RuneLevel(4, 5, {c.skill}));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.StepOnTheRune());
        // Taken after the step onto the rune and before the click, so that only the skill's own
        // effect shows in the differences.
        const int totalMana = h.Hero()->Mana->TotalMana, mana = h.Hero()->Mana->CurrentMana;
        const int regen = h.Gm()->Counters.TurnsRequiredForRegen;
        h.ClickButton(SelectSkill::CardName(c.skill));
        h.Step(2);
        EXPECT_EQ(h.Hero()->Mana->TotalMana, totalMana + c.totalMana);
        EXPECT_EQ(h.Hero()->Mana->CurrentMana, mana + c.mana);
        EXPECT_EQ(h.Gm()->Counters.TurnsRequiredForRegen, regen + c.regenTurns);
        // The flasks show the new mana at once.
        int flasks = 0;
        // Redrawing the row can leave old flasks among the children until they are destroyed, and
        // counting those would give too many.
        for (engine::Transform* flask : Menu()->ManaContainer->transform().children())
            if (!flask->gameObject()->IsDestroyPending()) ++flasks;
        // The row has one child for each point of total mana, whether that point is filled or
        // spent.
        EXPECT_EQ(flasks, h.Hero()->Mana->TotalMana);
    }
}

// At eight of eight hearts the blessing is no reason to open the screen, so the offer alone
// decides. One skill on offer opens it; with none, the step leads straight to the monsters' turn.
TEST(SkillCards, WithNoCardToPayAndNoBlessingTheTurnGoesOn) {
    struct Case {
        const char* name;
        int hearts;
        bool opens;
    } const cases[] = {{"eight full hearts and a card to pay", 8, true}, {"eight full hearts and no offer", 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        h.StartLevel(GameHarness::RuneLevel(c.hearts, 8, c.opens ? std::vector<SkillType>{SkillType::ImprovedThrow} : std::vector<SkillType>{}));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        // The move is a plain tap, and each branch waits for its own outcome, since in one case no
        // screen ever opens.
        h.TapCell(At(0, 12));
        if (c.opens) {
            ASSERT_TRUE(h.RunUntil([] { return GameMenu::AwaitsSkillChoice(); }));
            EXPECT_EQ(Cards().size(), 1u);
        } else {
            ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyTurn));
            EXPECT_FALSE(GameHarness::Showing("SelectSkillCanvas"));
            EXPECT_TRUE(Cards().empty());
        }
    }
}

// ---- the lists -------------------------------------------------------------------------------

struct ListedRow {
    std::string name, desc;
    bool divider;
    // Compares all three fields, so that whole lists can be checked with a single EXPECT_EQ.
    bool operator==(const ListedRow&) const = default;
};

// Lets the test library print readable rows when two lists differ.
std::ostream& operator<<(std::ostream& out, const ListedRow& row) {
    return out << "{" << row.name << " | " << row.desc << " | " << (row.divider ? "divider" : "no divider") << "}";
}

// Turns the children of a list into comparable rows, in the order they are shown. Inactive
// children and those waiting for destruction are skipped, because a refill may leave them under
// the holder for a while.
std::vector<ListedRow> Rows(const engine::Transform& holder) {
    std::vector<ListedRow> rows;
    for (engine::Transform* child : holder.children()) {
        engine::GameObject* obj = child->gameObject();
        if (!obj->activeSelf() || obj->IsDestroyPending()) continue;
        // A child without the row component is taken for the quest's title. The prefix marks it,
        // and ExpectedRows builds its title the same way, so a title cannot match a skill's row.
        if (auto* row = obj->GetComponent<game::ObtainedSkill>())
            rows.push_back({row->Name->text, row->Desc->text, row->Divider->activeSelf()});
        else
            rows.push_back({"title: " + obj->GetComponentInChildren<engine::Text>(true)->text, "", false});
    }
    return rows;
}

// The expected list, worked out level by level over the catalogue.
std::vector<ListedRow> ExpectedRows(const std::vector<SkillType>& held, const std::optional<std::string>& quest) {
    std::vector<ListedRow> rows;
    if (quest) rows.push_back({"title: " + *quest, "", false});
    // Walking the levels upwards gives the order without a sort that could share a mistake with
    // the game's. Skills of equal level keep the catalogue's order, and a required level outside
    // -100 to 100 would be missed.
    for (int level = -100; level <= 100; ++level)
        for (const game::Skill& skill : SkillCatalog::All())
            if (skill.RequiredLevel == level && Holds(held, skill.SkillType)) rows.push_back({skill.Name, skill.Description, true});
    // Goes back from the end to the last skill row and takes its divider away. A list with nothing
    // but a title has no such row and stays as it is.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (it->name.rfind("title: ", 0) != 0) {
            it->divider = false;
            break;
        }
    return rows;
}

TEST(ObtainedSkills, RowsGoByRequiredLevelAfterTheQuestsTitleAndTheLastHasNoDivider) {
    // The held skills in an order unlike the list's: the catalogue's last first.
    std::vector<SkillType> many;
    // Inserting at the front reverses the catalogue.
    for (const game::Skill& skill : SkillCatalog::All()) many.insert(many.begin(), skill.SkillType);
    // The minimum keeps resize from padding a short catalogue with default values. What stays are
    // the catalogue's last seven skills, in reverse.
    many.resize(std::min<size_t>(many.size(), 7));
    struct Case {
        const char* name;
        std::vector<SkillType> held;
        std::optional<std::string> quest;
    } const cases[] = {
        {"no skills", {}, std::nullopt},
        {"no skills in a quest", {}, std::string("The Ashen Road")},
        {"one skill", {SkillType::Judgment}, std::nullopt},
        {"several, held out of order", many, std::nullopt},
        {"several in a quest", many, std::string("The Ashen Road")},
    };
    GameHarness h;
    // One scene serves all the cases, so each Fill has to replace the rows that the case before it
    // left.
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}});
    engine::Transform& holder = Menu()->ObtainedSkillsHolder->transform();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::SkillTree::Fill(holder, Menu()->ObtainedQuestTitleTemplate, Menu()->ObtainedSkillTemplate, c.held, c.quest);
        EXPECT_EQ(Rows(holder), ExpectedRows(c.held, c.quest));
        // A frame passes so that replaced rows can go before the next fill. The comparison above
        // comes before that frame, which is why Rows has to skip the ones still waiting.
        h.Step(1);
    }
}

TEST(ObtainedSkills, TheSkillBookListsTheHerosSkillsOnceEachByLevel) {
    const std::vector<SkillType> held = {SkillType::Judgment, SkillType::ImprovedThrow2, SkillType::Efficiency, SkillType::ImprovedThrow};
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}, .skills = held});
    // The second opening shows that the book is filled afresh and does not add the same rows
    // again.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        h.ClickButton("SkillBook");
        h.Step(2);
        EXPECT_EQ(Rows(Menu()->ObtainedSkillsHolder->transform()), ExpectedRows(held, std::nullopt));
        // Half a second passes before and after the closing click, so that the next opening starts
        // from a closed book.
        h.RunFor(0.5f);
        h.ClickButton("CloseSkillsBtn");
        h.RunFor(0.5f);
    }
}

// ---- the long-lived list and the bubble ------------------------------------------------------

TEST(SkillHolder, OneHolderKeepsEverySkillAcrossSceneLoads) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}});
    game::SkillHolder* first = game::SkillHolder::Instance;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Skills.size(), SkillCatalog::All().size());
    // The reference reads as empty once its object is destroyed, whereas the raw pointer would
    // still compare equal. It is what proves that the first holder is alive after each load.
    engine::Ref<game::SkillHolder> kept = first;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        // The new scene brings its own holder, which gives way to the first.
        h.LoadScene(game::GameScene::NAME);
        h.Step(3);
        EXPECT_EQ(kept.Get(), first);
        EXPECT_EQ(game::SkillHolder::Instance, first);
        // The holder of the new scene must not add its skills to the first one's, or the count
        // would grow with each load.
        EXPECT_EQ(first->Skills.size(), SkillCatalog::All().size());
    }

    // The bubble is built by hand, and both of its texts have to be in place before SetInfo fills
    // them.
    engine::GameObject* bubbleObj = engine::GameObject::Create("Bubble");
    auto* bubble = bubbleObj->AddComponent<game::UnlockSkillSpeechBubble>();
    bubble->Name = engine::GameObject::Create("Name", &bubbleObj->transform())->AddComponent<engine::Text>();
    bubble->Desc = engine::GameObject::Create("Desc", &bubbleObj->transform())->AddComponent<engine::Text>();
    const game::Skill& skill = Catalogued(SkillType::Judgment);
    bubble->SetInfo(skill);
    EXPECT_EQ(bubble->Name->text, skill.Name);
    EXPECT_EQ(bubble->Desc->text, skill.Description);
}

} // namespace
} // namespace valkyn::test
