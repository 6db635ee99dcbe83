// The hero's abilities on a real board: the spear throw and the lying spear, recall and
// follow, the leap, the shield bash and its push, and the judgment beam. Each case sets a board,
// picks the ability as the HUD's button does, taps a cell and reads the board once the action
// has run (before the monsters answer), or over the turns that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/TurnHud.h"
#include "game/units/Bomb.h"
#include "game/units/Health.h"
#include "game/units/Judgment.h"
#include "game/units/Leap.h"
#include "game/units/Mana.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameMenu;
using game::GameState;
using game::PlayerMode;
using game::SkillType;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

// The board by id, as drawn (column, half-row): 40 is the centre (0, 0); straight up from it
// run 49 (0, 2), 58 (0, 4), 67 (0, 6), 75 (the exit, 0, 8) and 79 (0, 10), the top edge. The
// neighbours of 40 are 31, 49 (below, above), 35, 36, 44, 45; those of 58 are 49, 67, 53, 54, 62
// and 63. The diagonal up and right from 40 runs 45 (1, 1), 50 (2, 2), 55 (3, 3), 60 (4, 4), then
// the border.

GameMenu* Menu() { return GameMenu::Instance.Get(); }

// Where everything stood when the hero's action ended: the monsters answer in the same frame,
// so the board is read at that moment.
struct AfterAction {
    // While false, OccupantAfter and CellOf read the live board instead. An empty map alone could
    // not say whether the snapshot was missing or the board was bare.
    bool taken = false;
    // The pointers serve as identities for lookup and comparison; the helpers never read through a
    // key, so a monster that is gone by the time of the check does no harm here.
    std::map<const game::FieldItem*, int> cellOf;
    std::map<int, const game::FieldItem*> occupant;
    // Holds monsters alone. The hero and items get no entry, so a missing key means "not a monster
    // on the board at that moment", not "not stunned".
    std::map<const game::FieldItem*, bool> stunned;
};
// Shared by the helpers below: Act clears it and fills it from the turn event, NextTurn clears it
// again. Checks on an action's result therefore belong between Act and the next NextTurn.
AfterAction g_after;

// Runs inside the manager's after-turn event, so it sees the board before the same frame goes on
// to the monsters. It walks the ids 1 to 79 and asks each cell for its occupant, which is why a
// lying spear is not in it.
void TakeAfterAction(GameHarness& h) {
    g_after = {};
    g_after.taken = true;
    for (int id = 1; id <= 79; ++id)
        if (game::FieldItem* item = h.Cell(id)->Occupant()) {
            g_after.occupant[id] = item;
            g_after.cellOf[item] = id;
            if (auto* e = dynamic_cast<game::BaseEnemy*>(item)) g_after.stunned[item] = e->Stunned;
        }
}

// With a snapshot, null means the cell was free when the action ended, whoever has stepped onto it
// since. Without one the cell is asked directly.
const game::FieldItem* OccupantAfter(GameHarness& h, int cell) {
    if (!g_after.taken) return h.Cell(cell)->Occupant();
    auto it = g_after.occupant.find(cell);
    return it == g_after.occupant.end() ? nullptr : it->second;
}

// A monster that held no cell in the snapshot falls back to its own flag as it is now, so the
// pointer must not be null.
bool StunnedAfter(const game::BaseEnemy* e) {
    auto it = g_after.stunned.find(e);
    return it != g_after.stunned.end() ? it->second : e->Stunned;
}

// Picks the ability as its button does and taps the cell; runs until the action has handed the
// turn on (AfterPlayer) or the frames run out, and keeps the board of that moment.
bool Act(GameHarness& h, const char* ability, int cell, float dt = 1.0f / 60.0f) {
    // Null skips the button: either the caller has already picked the ability, or the tap is meant
    // as a plain step. The click comes before the states are counted, so an ability that acts on
    // the click alone does not fit here; those tests click and then call NextTurn.
    if (ability) Menu()->AbilityButtonClick(ability);
    // Cleared before the tap, so that if the action never ends, the readers show the live board
    // and not the result of an earlier action.
    g_after = {};
    // The callback holds the harness by reference, so it has to be unsubscribed below before the
    // harness dies with its test; otherwise a later test's turn would call into a dead object.
    const engine::EventToken token = game::GameManager::PlayerAfterTurnEvent.Subscribe([&h] { TakeAfterAction(h); });
    // The state log keeps growing over the whole run. Starting the search here stops the
    // AfterPlayer of an earlier action from passing for this one.
    const size_t before = h.States().size();
    h.TapCell(cell);
    // Twenty seconds of game time at whatever step is used: about 1200 frames at a sixtieth, 20
    // frames at one second. A stuck action ends in false instead of a hang.
    const int cap = static_cast<int>(20.0f / dt);
    bool acted = false;
    for (int i = 0; i < cap && !acted; ++i) {
        h.engine().Frame(dt);
        // One frame can log several states, so the current state may already be past AfterPlayer.
        // Every entry added since the tap is checked.
        for (size_t k = before; k < h.States().size(); ++k)
            if (h.States()[k].first == GameState::AfterPlayer) acted = true;
    }
    game::GameManager::PlayerAfterTurnEvent.Unsubscribe(token);
    return acted;
}

// Runs until the hero turn after the last committed action begins (or the run leaves the
// cycle); the monsters' answer may already have run to its end.
bool NextTurn(GameHarness& h, float dt = 1.0f / 60.0f) {
    // From here on CellOf and the other readers give the live board again, which by then includes
    // the monsters' answer.
    g_after = {};
    // Searches the log, not the current state. For PlayerTurn, PlayerExecute, AfterPlayer,
    // PlayerTurn the last PlayerExecute is entry 1 and the PlayerTurn at entry 3 satisfies it; the
    // one at entry 0 does not, since it came before the action.
    auto reached = [&h] {
        const auto& states = h.States();
        size_t last = states.size();
        for (size_t k = 0; k < states.size(); ++k)
            if (states[k].first == GameState::PlayerExecute) last = k;
        // With no PlayerExecute logged yet, last is the size of the log, so this loop has nothing
        // to visit and the answer is false: the wait goes on until an action is committed.
        for (size_t k = last + 1; k < states.size(); ++k) {
            const GameState s = states[k].first;
            if (s == GameState::PlayerTurn || s == GameState::Defeat || s == GameState::Victory) return true;
        }
        return false;
    };
    const int cap = static_cast<int>(30.0f / dt);
    // The test comes before the frame, so if the next turn has already begun during Act, no frame
    // is run and the hero's new turn is left untouched. True also covers Defeat and Victory; a
    // caller that needs a living hero has to check the state.
    for (int i = 0; i < cap && !reached(); ++i) h.engine().Frame(dt);
    return reached();
}

// As a set, the result ignores order and repeats, and a failed comparison prints ids instead of
// addresses.
std::set<int> Ids(const std::vector<game::Hex*>& hexes) {
    std::set<int> out;
    for (const game::Hex* h : hexes) out.insert(h->HexId);
    return out;
}

// Looks in the snapshot first and then at the item's own CurrentHex. The result is -1 for a null
// item or one without a cell, which no board id equals, so a vanished monster fails a position
// check instead of crashing it.
int CellOf(const game::FieldItem* item) {
    if (item && g_after.taken) {
        // The lying spear never occupies a cell: it is read as it lies now.
        if (auto it = g_after.cellOf.find(item); it != g_after.cellOf.end()) return it->second;
    }
    return item && item->CurrentHex ? item->CurrentHex->HexId : -1;
}

// A spear already lying on the cell, as a restored board has it.
void LaySpear(GameHarness& h, int cell) {
    // Callers use this between Build and BeginFirstTurn, so the first turn already starts with the
    // spear away. The ASSERT leaves this helper alone, not the calling test, but still marks the
    // test as failed.
    engine::GameObject* obj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::DISPLAY_SPEAR_EFFECT);
    ASSERT_NE(obj, nullptr);
    obj->GetComponent<game::Spear>()->LayOn(h.Cell(cell));
    // The hero's flag and the animator's parameter are two separate values. Both are set so that
    // the rules and the picture agree that his hand is empty.
    h.Hero()->Throw->HoldingSpear = false;
    h.Hero()->Animator->SetBool("HoldingSpear", false);
}

template <class Item>
Item* AddItem(GameHarness& h, const engine::Prefab& prefab, int cell) {
    // Creating the object at the cell's position merely places the picture; SetNewPosition
    // afterwards is what ties the item to the cell. Handing it to the manager, as for a rune or
    // portal, is left to the caller.
    engine::GameObject* obj = engine::Instantiate(prefab, h.Cell(cell)->Pos(), &h.Gm()->UnitHolder->transform());
    auto* item = obj->GetComponent<Item>();
    item->SetNewPosition(h.Cell(cell));
    return item;
}

// ---- the spear ----------------------------------------------------------------------------

TEST(SpearThrow, KillsTheMonsterAndTheSpearLiesWhereItLanded) {
    GameHarness h;
    // The Skeleton far off on 11 outlives the throw, so the kill on 58 does not leave the board
    // without monsters.
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Skeleton, 11}}});
    game::BaseEnemy* target = h.MonsterOn(58);
    engine::Transform& spearButton = Menu()->SpearButton->transform();
    Menu()->AbilityButtonClick("Throw");
    EXPECT_TRUE(spearButton.GetChild(1)->gameObject()->activeSelf()) << "the cancel shows while aiming";
    // Null, because Throw was picked above so that the cancel could be read while aiming.
    ASSERT_TRUE(Act(h, nullptr, 58));
    EXPECT_FALSE(spearButton.GetChild(1)->gameObject()->activeSelf()) << "and goes with the throw";
    EXPECT_TRUE(target->Dead);
    ASSERT_NE(game::Spear::Instance.Get(), nullptr);
    EXPECT_EQ(CellOf(game::Spear::Instance.Get()), 58);
    EXPECT_TRUE(h.Cell(58)->HasSpear);
    // The lying spear never takes its cell.
    EXPECT_EQ(OccupantAfter(h, 58), nullptr);
    EXPECT_FALSE(h.Hero()->Throw->HoldingSpear);
    EXPECT_FALSE(h.Hero()->Animator->GetBool("HoldingSpear"));
}

TEST(SpearThrow, RangeGrowsWithTheImprovedThrowsAndNeverTakesLavaOrTheExit) {
    struct Case {
        std::vector<SkillType> skills;
        int power;
    };
    for (const Case& c : {Case{{}, 3}, Case{{SkillType::ImprovedThrow}, 4},
                          Case{{SkillType::ImprovedThrow, SkillType::ImprovedThrow2, SkillType::ImprovedThrow3}, 6}}) {
        GameHarness h;
        h.Start({.heroCell = 40, .lava = {49}, .skills = c.skills});
        EXPECT_EQ(h.Hero()->Throw->CalculateThrowPower(), c.power);
        const std::set<int> targets = Ids(h.Hero()->Throw->GatherThrowableHexes());
        EXPECT_FALSE(targets.count(49)) << "lava";
        EXPECT_FALSE(targets.count(75)) << "the exit";
        EXPECT_EQ(targets.count(67) == 1, c.power >= 3);
        EXPECT_EQ(targets.count(79) == 1, c.power >= 5);
    }
    // The third improvement reaches a sixth ring: from the start cell, the cell six steps up.
    for (bool third : {false, true}) {
        GameHarness h;
        std::vector<SkillType> skills{SkillType::ImprovedThrow, SkillType::ImprovedThrow2};
        if (third) skills.push_back(SkillType::ImprovedThrow3);
        h.Start({.heroCell = 5, .skills = skills});
        const std::set<int> targets = Ids(h.Hero()->Throw->GatherThrowableHexes());
        EXPECT_TRUE(targets.count(GameHarness::CellAt(0, 12))) << "five rings";
        EXPECT_EQ(targets.count(GameHarness::CellAt(0, 14)) == 1, third) << "six rings";
    }
}

TEST(SpearThrow, FiveRingsAwayWithTwoImprovedThrowsLaysTheSpearWithoutAKill) {
    GameHarness h;
    // Two improved throws give 3 + 2 = 5, exactly the distance from 40 to 79. The Minotaur on 11
    // is nowhere near the target.
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}},
             .skills = {SkillType::ImprovedThrow, SkillType::ImprovedThrow2}});
    engine::Ref<game::BaseEnemy> far(h.MonsterOn(11));
    ASSERT_TRUE(Act(h, "Throw", 79));
    EXPECT_EQ(CellOf(game::Spear::Instance.Get()), 79);
    EXPECT_FALSE(far->Dead);
    EXPECT_EQ(h.Gm()->Counters.Kills, 0);
}

TEST(SpearThrow, CrushingStunsAroundTheImpactAndDisruptiveShovesOffTheStrikingCells) {
    GameHarness h;
    // Both 62 and 53 are neighbours of the impact on 58, so the two surviving monsters get the
    // stun and the shove together.
    h.Start({.heroCell = 40,
             .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Minotaur, 62}, {EnemyType::Skeleton, 53}},
             .skills = {SkillType::CrushingThrow, SkillType::DisruptiveThrow}});
    engine::Ref<game::BaseEnemy> side(h.MonsterOn(62)), near(h.MonsterOn(53));
    // Copied by value before the throw. The check at the end has to use the cells from which a
    // Skeleton could strike the hero as he stood then, whatever becomes of the hero's table after
    // the shove.
    const std::vector<game::Hex*> skeletonStrikes = h.Hero()->EnemyAttackHexs[EnemyType::Skeleton];
    ASSERT_TRUE(Act(h, "Throw", 58));
    // The impact kills the monster on 58 alone; the stun and the shove around it add no kill.
    EXPECT_TRUE(h.Gm()->Counters.Kills == 1);
    for (game::BaseEnemy* m : {side.Get(), near.Get()}) {
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(StunnedAfter(m)) << "stunned, and still after the shove";
    }
    // Each neighbour of the impact moved one cell, onto a free cell next to where it stood.
    const std::map<int, int> from{{62, CellOf(side.Get())}, {53, CellOf(near.Get())}};
    // Each pair is the cell a monster stood on and the cell it held when the action ended. Being a
    // neighbour of the old cell proves a shove of exactly one step.
    for (auto [was, now] : from) {
        EXPECT_NE(now, was);
        const auto& around = h.Cell(was)->Neighbors;
        EXPECT_TRUE(std::any_of(around.begin(), around.end(), [now](game::Hex* x) { return x->HexId == now; }));
    }
    // The Skeleton had a cell to go to from which it cannot strike the hero.
    EXPECT_FALSE(std::any_of(skeletonStrikes.begin(), skeletonStrikes.end(),
                             [&](game::Hex* x) { return x->HexId == CellOf(near.Get()); }));
}

TEST(SpearThrow, ADisruptiveThrowNextToTheHeroShovesHimToo) {
    GameHarness h;
    // The target 49 is empty and touches the hero's cell 40, so he is himself one of the
    // neighbours of the impact.
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .skills = {SkillType::DisruptiveThrow}});
    ASSERT_TRUE(Act(h, "Throw", 49));
    EXPECT_NE(CellOf(h.Hero()), 40);
    const auto& around = h.Cell(40)->Neighbors;
    EXPECT_TRUE(std::any_of(around.begin(), around.end(), [&](game::Hex* x) { return x == h.Hero()->CurrentHex; }));
    // The cell reference and the drawn position are separate, so the transform is checked against
    // the cell he now belongs to.
    EXPECT_FLOAT_EQ(h.Hero()->transform().position().x, h.Hero()->CurrentHex->Pos().x);
}

TEST(SpearThrow, TheSpearComesBackOnlyWhenATurnBeginsOnItsCell) {
    GameHarness h;
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}});
    // The spear lands on the empty cell next to him, so one step is enough to reach it and the
    // following turn begins there.
    ASSERT_TRUE(Act(h, "Throw", 49));
    ASSERT_TRUE(NextTurn(h));
    EXPECT_FALSE(h.Hero()->Throw->SpearUsable());
    // He walks onto it: still not his for the rest of this turn.
    ASSERT_TRUE(Act(h, nullptr, 49));
    EXPECT_FALSE(h.Hero()->Throw->HoldingSpear);
    EXPECT_TRUE(h.Cell(49)->HasSpear);
    ASSERT_TRUE(NextTurn(h));
    EXPECT_TRUE(h.Hero()->Throw->HoldingSpear);
    EXPECT_EQ(game::Spear::Instance.Get(), nullptr);
    EXPECT_FALSE(h.Cell(49)->HasSpear);
    EXPECT_TRUE(h.Hero()->Throw->SpearUsable());
}

// A lying spear: no throw, and no lunge unless Pummel.
TEST(SpearThrow, ALyingSpearBlocksTheThrowAndTheLungeUnlessPummel) {
    for (bool pummel : {false, true}) {
        GameHarness h;
        std::vector<SkillType> skills;
        if (pummel) skills.push_back(SkillType::Pummel);
        // Build instead of Start leaves the first turn unstarted, so the spear can be laid on 11
        // before it begins.
        h.Build({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}}, .skills = skills});
        LaySpear(h, 11);
        h.BeginFirstTurn();
        h.Step(1);
        EXPECT_FALSE(h.Hero()->Throw->SpearUsable());
        game::BaseEnemy* ahead = h.MonsterOn(58);
        // The step from 40 to 49 runs straight at the monster on 58 and ends next to it. That is
        // the move which would lunge, so whether the monster dies depends on Pummel alone.
        ASSERT_TRUE(Act(h, nullptr, 49));
        EXPECT_EQ(ahead->Dead, pummel) << (pummel ? "pummel lunges" : "no spear, no lunge");
    }
}

TEST(SpearThrow, RecallAndFollowBringTheSpearBackAndTheSaveKeepsNoSpear) {
    struct Case {
        SkillType skill;
        const char* button;
        int heroAfter;
    };
    for (const Case& c : {Case{SkillType::Recall, "Recall", 40}, Case{SkillType::Follow, "Follow", 58}}) {
        SCOPED_TRACE(c.button);
        GameHarness h;
        h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .skills = {c.skill}});
        ASSERT_TRUE(Act(h, "Throw", 58));
        ASSERT_TRUE(NextTurn(h));
        const game::GameManager::AbilityButtonsView view = game::GameManager::AbilityButtonsFor(*h.Hero());
        EXPECT_EQ(view.Recall, c.skill == SkillType::Recall);
        EXPECT_EQ(view.Follow, c.skill == SkillType::Follow);
        EXPECT_EQ(view.FollowUsable, c.skill == SkillType::Follow);
        const int turnsBefore = h.Gm()->Counters.TurnsThisGame;
        Menu()->AbilityButtonClick(c.button);
        ASSERT_TRUE(NextTurn(h));
        EXPECT_EQ(h.Gm()->Counters.TurnsThisGame, turnsBefore + 1) << "one action";
        EXPECT_EQ(CellOf(h.Hero()), c.heroAfter);
        EXPECT_TRUE(h.Hero()->Throw->HoldingSpear);
        EXPECT_EQ(game::Spear::Instance.Get(), nullptr);
        ASSERT_TRUE(game::SaveSystem::CurrentPlayerSave && game::SaveSystem::CurrentPlayerSave->HexInfos);
        for (const game::HexInfo& info : *game::SaveSystem::CurrentPlayerSave->HexInfos) EXPECT_FALSE(info.HasSpear);
    }
}

TEST(SpearThrow, FollowWaitsWhileAMonsterStandsOnTheSpear) {
    GameHarness h;
    h.Build({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}}, .skills = {SkillType::Follow}});
    LaySpear(h, 58);
    h.BeginFirstTurn();
    const auto view = game::GameManager::AbilityButtonsFor(*h.Hero());
    EXPECT_TRUE(view.Follow);
    EXPECT_FALSE(view.FollowUsable);
}

TEST(SpearThrow, TheIceMagePaysManaAndHisWeaponIsBackBeforeTheMonstersMove) {
    GameHarness h;
    h.Build({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .mana = 1});
    // Set between Build and BeginFirstTurn, so the first turn already runs with this gear.
    game::SaveSystem::CurrentSettingsSave->GearSet = game::GearSet::IceMage;
    h.BeginFirstTurn();
    ASSERT_TRUE(Act(h, "Throw", 58));
    EXPECT_EQ(h.Hero()->Mana->CurrentMana, 0);
    // Stops at the start of the monsters' turn, not at the hero's next one, to show that the
    // weapon returns sooner than a thrown spear, which has to be fetched.
    ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyTurn));
    EXPECT_TRUE(h.Hero()->Throw->HoldingSpear);
    EXPECT_FALSE(h.Cell(58)->HasSpear);
    ASSERT_TRUE(NextTurn(h));
    // Holding and being able to throw are different things: the weapon is back in his hand, but
    // the single mana went into the first throw.
    EXPECT_FALSE(h.Hero()->Throw->SpearUsable()) << "no mana left";
}

// ---- the leap -----------------------------------------------------------------------------

TEST(HeroLeap, WithoutSkillsTheTargetsAreTheFreeCellsOfTheSecondRing) {
    GameHarness h;
    // The second ring has 12 cells. The monster on 58 takes one of them, leaving 11; the one on 49
    // stands in the first ring and does not stop the leap over it.
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Minotaur, 49}}});
    Menu()->AbilityButtonClick("Leap");
    ASSERT_EQ(h.Hero()->Mode, PlayerMode::Leap);
    std::set<int> expected;
    // The cells within two rings, less the direct neighbours and whatever is not walkable, leave
    // the free cells of the outer ring.
    for (game::Hex* x : game::Helpers::GatherCircularHexes(h.Cell(40), 2))
        if (!std::count(h.Cell(40)->Neighbors.begin(), h.Cell(40)->Neighbors.end(), x) && x->Walkable) expected.insert(x->HexId);
    EXPECT_EQ(Ids(h.Hero()->ViableHexes), expected);
    EXPECT_FALSE(expected.count(58));
    // The expected set is worked out with the game's own helper, so this fixed number guards
    // against both sides being wrong in the same way, for instance both empty.
    EXPECT_EQ(expected.size(), 11u);
}

TEST(HeroLeap, CostsOneManaAndWithNoneTheButtonDoesNothing) {
    GameHarness h;
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .mana = 0});
    Menu()->AbilityButtonClick("Leap");
    EXPECT_EQ(h.Hero()->Mode, PlayerMode::Normal);
    // Set directly, so the same hero on the same board shows that the mana was all that held the
    // leap back.
    h.Hero()->Mana->CurrentMana = 1;
    ASSERT_TRUE(Act(h, "Leap", 58));
    EXPECT_EQ(CellOf(h.Hero()), 58);
    EXPECT_EQ(h.Hero()->Mana->CurrentMana, 0);
}

struct LeapCase {
    // Appears in the failure text through PrintTo, so each row can be told apart there.
    const char* name;
    std::vector<SkillType> skills;
    std::vector<std::pair<EnemyType, int>> monsters;
    std::vector<int> lava;
    int target;
    // Named by the cell where the monster started, not where it died. A monster of the row that is
    // not listed here must survive.
    std::vector<int> dead;
    // Lists just the positions a row cares about; a monster missing here may stand anywhere
    // without failing the test.
    std::vector<std::pair<int, int>> moved; // monster's cell before -> after
    std::vector<int> stunned;
};

// GoogleTest finds this by the type of its argument and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const LeapCase& c, std::ostream* os) { *os << c.name; }

const LeapCase LEAPS[] = {
    {"straight with the spear lunges beyond", {}, {{EnemyType::Minotaur, 67}}, {}, 58, {67}, {}, {}},
    {"not straight lunges nothing", {}, {{EnemyType::Minotaur, 70}}, {}, 53, {}, {}, {}},
    {"adjacent before and after is struck", {}, {{EnemyType::Minotaur, 45}}, {}, 50, {45}, {}, {}},
    {"three improved leaps reach five rings", {SkillType::ImprovedLeap, SkillType::ImprovedLeap2, SkillType::ImprovedLeap3},
     {}, {}, 79, {}, {}, {}},
    {"thunderclap stuns round the landing", {SkillType::Thunderclap}, {{EnemyType::Minotaur, 62}, {EnemyType::Skeleton, 63}},
     {}, 58, {}, {}, {62, 63}},
    // Onto a monster at 41: 46 is pushed onto 51 and the monster there off the board; 37 ends on
    // lava at 33; 50 slides to 59 and lives.
    {"crushing leap kills and pushes the neighbours", {SkillType::CrushingLeap},
     {{EnemyType::Minotaur, 41}, {EnemyType::Minotaur, 46}, {EnemyType::Minotaur, 51}, {EnemyType::Minotaur, 37},
      {EnemyType::Skeleton, 50}},
     {33}, 41, {41, 51, 37}, {{46, 51}, {50, 59}}, {}},
};

class Leaps : public ::testing::TestWithParam<LeapCase> {};

TEST_P(Leaps, LandWithTheirEffects) {
    const LeapCase& c = GetParam();
    GameHarness h;
    h.Start({.heroCell = 40, .monsters = c.monsters, .lava = c.lava, .skills = c.skills, .mana = 2});
    // Filled before the leap, while every monster still stands on the cell its row names;
    // afterwards the start cell is the key that finds it again.
    std::map<int, engine::Ref<game::BaseEnemy>> at;
    for (auto [type, cell] : c.monsters) at[cell] = h.MonsterOn(cell);
    ASSERT_TRUE(Act(h, "Leap", c.target));
    EXPECT_EQ(CellOf(h.Hero()), c.target);
    std::set<int> dead(c.dead.begin(), c.dead.end());
    for (auto& [cell, ref] : at) {
        SCOPED_TRACE("monster from " + std::to_string(cell));
        game::BaseEnemy* m = ref.Get();
        // A dead monster may still exist with its flag set or may already be gone, so both count
        // as dead. The comparison works both ways: a listed one that lives fails, and so does an
        // unlisted one that dies.
        EXPECT_EQ(!m || m->Dead, dead.count(cell) == 1);
    }
    for (auto [before, after] : c.moved) EXPECT_EQ(CellOf(at[before].Get()), after) << "from " << before;
    for (int cell : c.stunned) EXPECT_TRUE(StunnedAfter(at[cell].Get())) << cell;
}

INSTANTIATE_TEST_SUITE_P(Board, Leaps, ::testing::ValuesIn(LEAPS));

TEST(HeroLeap, ASwiftLeapSkipsTheMonstersAndTheNextLeapAndKeepsTheBashCooldown) {
    GameHarness h;
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .skills = {SkillType::SwiftLeap}, .mana = 2});
    // Bashing the empty cell 49 is a cheap way to set the cooldown going before the leap.
    ASSERT_TRUE(Act(h, "Bash", 49));
    ASSERT_TRUE(NextTurn(h));
    const int sinceBash = h.Hero()->ShieldBash->TurnsSinceBash;
    // Taken after the monsters have answered the bash, so their move then is not mistaken for an
    // answer to the leap.
    const size_t before = h.States().size();
    ASSERT_TRUE(Act(h, "Leap", 58));
    ASSERT_TRUE(NextTurn(h));
    for (size_t k = before; k < h.States().size(); ++k) EXPECT_NE(h.States()[k].first, GameState::EnemyExecute);
    // The swift leap does not count as a turn for the bash: the count of turns since it stays
    // where it was before the leap.
    EXPECT_EQ(h.Hero()->ShieldBash->TurnsSinceBash, sinceBash);
    EXPECT_FALSE(h.Hero()->Leap->SwiftLeapActivated);
    EXPECT_FALSE(Menu()->IsUsable(GameMenu::AbilityButton::Leap)) << "no second swift leap straight after";
    // Mana is left, so the leap button above is held back by the swift leap itself and not by its
    // cost.
    EXPECT_GT(h.Hero()->Mana->CurrentMana, 0);
    // The monsters move after the next action again.
    ASSERT_TRUE(Act(h, nullptr, 67));
    ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyExecute));
}

// ---- the shield bash ----------------------------------------------------------------------

struct BashCase {
    const char* name;
    std::vector<SkillType> skills;
    int hero;
    std::vector<std::pair<EnemyType, int>> monsters;
    std::vector<int> lava;
    // The tapped cell next to the hero. The step from the hero to it gives the direction in which
    // its occupant is pushed.
    int kicked;
    std::vector<int> dead;
    std::vector<std::pair<int, int>> moved;
    // Has a default, so the rows in which the hero lives can leave it out.
    bool heroDies = false;
};

void PrintTo(const BashCase& c, std::ostream* os) { *os << c.name; }

// A push goes one cell, or two with ReinforcedShield, and what matters is where it ends: from 49
// with power two, lava on 58 is passed over to 67, while lava on 67 kills. In the line of three,
// 60 is pushed off the diagonal's end, making room for 55 to move to 60 and 50 to 55. The recoil
// works backwards, from 40 to 31.
const BashCase BASHES[] = {
    {"lava right behind kills", {}, 40, {{EnemyType::Minotaur, 49}}, {58}, 49, {49}, {}},
    {"grass behind: one cell and alive", {}, 40, {{EnemyType::Minotaur, 49}}, {}, 49, {}, {{49, 58}}},
    {"power two over lava onto grass survives", {SkillType::ReinforcedShield}, 40, {{EnemyType::Minotaur, 49}}, {58}, 49, {},
     {{49, 67}}},
    {"power two into lava twice dies", {SkillType::ReinforcedShield}, 40, {{EnemyType::Minotaur, 49}}, {58, 67}, 49, {49}, {}},
    {"a line of three, the last off the board", {}, 45,
     {{EnemyType::Minotaur, 50}, {EnemyType::Skeleton, 55}, {EnemyType::Minotaur, 60}}, {}, 50, {60}, {{50, 55}, {55, 60}}},
    {"the recoil pushes the hero into lava", {SkillType::Reaction}, 40, {{EnemyType::Minotaur, 49}}, {31}, 49, {}, {{49, 58}},
     true},
    {"sweeping shoves the two beside the target", {SkillType::SweepingBash}, 40,
     {{EnemyType::Minotaur, 49}, {EnemyType::Minotaur, 44}, {EnemyType::Minotaur, 45}}, {}, 49, {},
     {{49, 58}, {44, 48}, {45, 50}}},
    {"whirlwind shoves all round", {SkillType::WhirlwindBash}, 40,
     {{EnemyType::Minotaur, 49}, {EnemyType::Minotaur, 31}, {EnemyType::Minotaur, 36}}, {22}, 49, {31},
     {{49, 58}, {36, 32}}},
    {"the avenger's shield finishes the survivor", {SkillType::AvengersShield}, 40, {{EnemyType::Minotaur, 49}}, {}, 49,
     {49}, {}},
};

class Bashes : public ::testing::TestWithParam<BashCase> {};

TEST_P(Bashes, PushTheLine) {
    const BashCase& c = GetParam();
    GameHarness h;
    // Three hearts, so a hero who falls to zero in the recoil row has lost them all at once and
    // did not merely start with a single one.
    h.Start({.heroCell = c.hero, .monsters = c.monsters, .lava = c.lava, .skills = c.skills, .hearts = 3, .totalHearts = 3});
    std::map<int, engine::Ref<game::BaseEnemy>> at;
    for (auto [type, cell] : c.monsters) at[cell] = h.MonsterOn(cell);
    ASSERT_TRUE(Act(h, "Bash", c.kicked));
    std::set<int> dead(c.dead.begin(), c.dead.end());
    for (auto& [cell, ref] : at) {
        SCOPED_TRACE("monster from " + std::to_string(cell));
        game::BaseEnemy* m = ref.Get();
        EXPECT_EQ(!m || m->Dead, dead.count(cell) == 1);
    }
    for (auto [before, after] : c.moved) {
        EXPECT_EQ(CellOf(at[before].Get()), after) << "from " << before;
        // The board and the picture agree.
        if (game::BaseEnemy* m = at[before].Get()) {
            // Checks the link from cell to monster as well. A monster that knew its new cell while
            // the cell held someone else, or nobody, would fail here.
            EXPECT_EQ(OccupantAfter(h, after), m);
        }
    }
    // A monster can be hit in more than one way by the same bash, as with the avenger's shield
    // after the push, so the total has to match the number of dead exactly.
    EXPECT_EQ(h.Gm()->Counters.Kills, static_cast<int>(c.dead.size())) << "each death counted once";
    if (c.heroDies) {
        EXPECT_EQ(h.Hero()->Health->CurrentHealth, 0);
        EXPECT_TRUE(h.RunUntilEntered(GameState::Defeat));
    } else {
        // Asks for more than zero and not for three, because the monsters answer in the same frame
        // and may already have struck him.
        EXPECT_GT(h.Hero()->Health->CurrentHealth, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Board, Bashes, ::testing::ValuesIn(BASHES));

TEST(ShieldBash, ItemsInThePush) {
    GameHarness h;
    h.Build({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .lava = {58}});
    // A bomb right in front, the rune with lava behind it, the portal beside.
    engine::GameObject* bombObj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::ORK_BOMB_TEMPLATE);
    auto* bomb = bombObj->GetComponent<game::Bomb>();
    // A pooled bomb is placed and switched on by hand before SetNewPosition ties it to cell 44.
    // Away from the hero on 40 the next cell is 48, where it has to end up.
    bombObj->transform().SetPosition(h.Cell(44)->Pos());
    bombObj->SetActive(true);
    bomb->SetNewPosition(h.Cell(44));
    auto* rune = AddItem<game::PowerRune>(h, game::GameScene::PowerRuneTemplate(), 49);
    // The manager's own reference is what the test reads after the bash, to see that the rune is
    // gone.
    h.Gm()->LevelRune = rune;
    auto* portal = AddItem<game::Portal>(h, game::GameScene::PortalTemplate(), 45);
    h.Gm()->LevelPortal = portal;
    // With the whirlwind one bash on 49 reaches all three items at once: the bomb on 44, the rune
    // on 49 and the portal on 45.
    h.Hero()->AccruedSkills = {SkillType::WhirlwindBash};
    h.BeginFirstTurn();
    ASSERT_TRUE(Act(h, "Bash", 49));
    EXPECT_TRUE(bomb->BashedByPlayer);
    EXPECT_EQ(CellOf(bomb), 48);
    EXPECT_EQ(h.Gm()->LevelRune.Get(), nullptr) << "the rune went into the lava";
    EXPECT_EQ(CellOf(portal), 45) << "the portal never moves";
    EXPECT_EQ(OccupantAfter(h, 45), portal);
}

TEST(ShieldBash, TheCooldownCountsDownAndRapidBashShortensIt) {
    struct Case {
        std::vector<SkillType> skills;
        int usableAgainOnTurn;
    };
    // Without skills the bash is usable again on the fourth turn after it, and each RapidBash
    // takes one turn off: 4, 3, 2.
    for (const Case& c : {Case{{}, 4}, Case{{SkillType::RapidBash}, 3}, Case{{SkillType::RapidBash, SkillType::RapidBash2}, 2}}) {
        GameHarness h;
        // The hero walks about for several turns with a Minotaur on the board, so five hearts keep
        // him from dying before the cooldown ends.
        h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .skills = c.skills, .hearts = 5, .totalHearts = 5});
        game::ShieldBash* bash = h.Hero()->ShieldBash;
        ASSERT_TRUE(Act(h, "Bash", 49));
        engine::Text* shown = Menu()->BashCooldownText.Get();
        ASSERT_NE(shown, nullptr);
        std::vector<std::string> texts;
        int turn = 1;
        // He has to act to end each turn, so he steps to and fro: turn 1 picks hop[1], the cell
        // 49, turn 2 hop[0], the cell 40. He starts on 40, so the target is always the cell he is
        // not on.
        const int hop[] = {40, 49};
        // One turn more than the slowest case needs. A cooldown that never ended would leave the
        // loop with turn at 6 and fail the comparison below.
        for (; turn <= 5; ++turn) {
            ASSERT_TRUE(NextTurn(h));
            EXPECT_EQ(Menu()->IsUsable(GameMenu::AbilityButton::Bash), !bash->OnCooldown);
            // Leaves before the hero acts, so turn keeps the number of the first turn on which the
            // bash is ready, and no text is recorded for it.
            if (!bash->OnCooldown) break;
            // A hidden label is recorded as a word of its own, so a number missing during the
            // countdown shows up in the comparison.
            texts.push_back(shown->gameObject()->activeSelf() ? shown->text : "hidden");
            ASSERT_TRUE(Act(h, nullptr, hop[turn % 2]));
        }
        EXPECT_EQ(turn, c.usableAgainOnTurn);
        // The button counts down c, c - 1, ..., 1, and the number is gone when it is usable.
        std::vector<std::string> expected;
        // For a bash usable again on turn 4 this gives 3, 2, 1; for turn 2 just 1.
        for (int d = c.usableAgainOnTurn - 1; d >= 1; --d) expected.push_back(std::to_string(d));
        EXPECT_EQ(texts, expected);
        EXPECT_FALSE(shown->gameObject()->activeSelf());
    }
}

TEST(ShieldBash, AnEmptyCellStillStartsTheCooldownAndRaisesTheShield) {
    GameHarness h;
    // The Minotaur is far off on 11 and the tapped cell 49 is empty, so neither effect depends on
    // hitting anything.
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .skills = {SkillType::Protection}});
    ASSERT_TRUE(Act(h, "Bash", 49));
    EXPECT_TRUE(h.Hero()->ShieldBash->OnCooldown);
    EXPECT_TRUE(h.Hero()->Health->Shielding);
}

TEST(ShieldBash, TheCooldownSurvivesARelaunch) {
    GameHarness h;
    // This level is not laid out by the test, so the cell to bash cannot be fixed in advance and
    // is looked for among the hero's neighbours.
    h.StartLevel(GameHarness::FreshRun(3));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    game::Hex* from = h.Hero()->CurrentHex;
    game::Hex* next = nullptr;
    for (game::Hex* n : from->Neighbors)
        if (n != from && !n->BorderHex && n->HexType == game::HexType::Grass) next = n;
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(Act(h, "Bash", next->HexId));
    ASSERT_TRUE(NextTurn(h));
    // NextTurn is also true after a defeat or a victory, so the state is checked before the run is
    // resumed from its save.
    ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn);
    const int left = h.Hero()->ShieldBash->TurnsLeft();
    // With nothing left of the cooldown the comparison after the relaunch would prove nothing.
    ASSERT_GT(left, 0);
    // Starts again from the save the game wrote during play, so the remaining turns can reach the
    // new hero only through it.
    h.StartLevel(game::SaveSystem::CurrentPlayerSave);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    EXPECT_TRUE(h.Hero()->ShieldBash->OnCooldown);
    EXPECT_EQ(h.Hero()->ShieldBash->TurnsLeft(), left);
}

// ---- judgment -----------------------------------------------------------------------------

TEST(JudgmentBeam, RunsTheWholeLineKillingTheNearestFirst) {
    GameHarness h;
    // The monsters on 58 and 79 stand straight above the hero, with 49 as the first cell of their
    // line; the one on 45 is next to him but on another line.
    h.Start({.heroCell = 40,
             .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Skeleton, 79}, {EnemyType::Minotaur, 45}},
             .skills = {SkillType::Judgment},
             .mana = 2});
    Menu()->AbilityButtonClick("Judgment");
    EXPECT_TRUE(Ids(h.Hero()->ViableHexes).count(49));
    EXPECT_FALSE(Ids(h.Hero()->ViableHexes).count(40));
    engine::Ref<game::BaseEnemy> nearer(h.MonsterOn(58)), farther(h.MonsterOn(79)), aside(h.MonsterOn(45));
    std::optional<int64_t> nearerDied, fartherDied;
    const size_t before = h.States().size();
    // Steps by hand instead of using Act, which would return once the action is over, when both
    // are dead and their order can no longer be seen.
    h.TapCell(49);
    for (int i = 0; i < 600 && !std::any_of(h.States().begin() + static_cast<long>(before), h.States().end(),
                                             [](auto& s) { return s.first == GameState::AfterPlayer; });
         ++i) {
        h.Step(1);
        // Keeps the first frame in which the monster is seen dead; later frames leave the value
        // alone.
        if (!nearerDied && nearer->Dead) nearerDied = engine::Time::frameCount;
        if (!fartherDied && farther->Dead) fartherDied = engine::Time::frameCount;
    }
    ASSERT_TRUE(nearerDied && fartherDied) << "the tapped cell chooses the line, the beam runs its length";
    // Strictly less: dying in the same frame would not show that the beam reaches the nearer one
    // first.
    EXPECT_LT(*nearerDied, *fartherDied);
    EXPECT_FALSE(aside->Dead);
    EXPECT_EQ(h.Hero()->Mana->CurrentMana, 1);
}

TEST(JudgmentBeam, StopsAtTheEdgeAndCostsManaOnAnEmptyLine) {
    GameHarness h;
    h.Start({.heroCell = 67, .monsters = {{EnemyType::Minotaur, 11}}, .skills = {SkillType::Judgment}, .mana = 1});
    const std::vector<game::Hex*> beam = h.Hero()->Judgment->BeamHexes(h.Cell(75));
    // The list is indexed below, so its length has to be certain first. It starts with the hero's
    // own cell and runs on past the tapped one.
    ASSERT_GE(beam.size(), 3u);
    EXPECT_EQ(beam[0]->HexId, 67);
    EXPECT_EQ(beam[1]->HexId, 75);
    EXPECT_EQ(beam[2]->HexId, 79);
    EXPECT_TRUE(Menu()->IsShown(GameMenu::AbilityButton::Judgment));
    EXPECT_FALSE(Menu()->IsShown(GameMenu::AbilityButton::Spear)) << "the beam takes the spear's place";
    EXPECT_TRUE(Menu()->IsUsable(GameMenu::AbilityButton::Judgment));
    ASSERT_TRUE(Act(h, "Judgment", 75));
    // No monster stood on the line, yet the single mana is spent.
    EXPECT_EQ(h.Hero()->Mana->CurrentMana, 0);
    ASSERT_TRUE(NextTurn(h));
    EXPECT_EQ(h.Hero()->Mode, PlayerMode::Normal);
    EXPECT_FALSE(Menu()->IsUsable(GameMenu::AbilityButton::Judgment)) << "held back without mana";
}

// ---- every ability at any frame rate ------------------------------------------------------

struct RateCase {
    const char* name;
    GameSetup setup;
    const char* ability;
    // Zero is no board id. It marks an ability that acts on its button alone and needs the spear
    // lying on the board first.
    int cell;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

// Describes the live board as text, so boards from separate harnesses can be compared although
// their objects differ. Monsters are told apart by type alone; free cells are left out.
std::map<int, std::string> BoardOf(const GameHarness& h) {
    std::map<int, std::string> out;
    for (int id = 1; id <= 79; ++id) {
        game::Hex* cell = h.Cell(id);
        std::string what;
        if (game::FieldItem* item = cell->Occupant()) {
            if (auto* e = dynamic_cast<game::BaseEnemy*>(item)) what = "monster" + std::to_string(static_cast<int>(e->EnemyType));
            else if (dynamic_cast<game::Player*>(item)) what = "hero";
            else what = "item";
        }
        // Added to the occupant's text, because a spear can lie under someone: a hero on it reads
        // "hero+spear", a spear alone "+spear".
        if (cell->HasSpear) what += "+spear";
        if (!what.empty()) out[id] = what;
    }
    // Key 0 is never a cell, so it carries the hero's hearts and mana. Rates that end on the same
    // cells but with different damage still count as different.
    out[0] = std::to_string(h.Hero()->Health->CurrentHealth) + " hearts " + std::to_string(h.Hero()->Mana->CurrentMana) +
             " mana";
    return out;
}

const RateCase RATES[] = {
    {"throw", {.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Minotaur, 62}},
               .skills = {SkillType::CrushingThrow, SkillType::DisruptiveThrow}}, "Throw", 58},
    {"leap", {.heroCell = 40, .monsters = {{EnemyType::Minotaur, 41}, {EnemyType::Minotaur, 46}, {EnemyType::Minotaur, 51}},
              .skills = {SkillType::CrushingLeap, SkillType::Thunderclap}}, "Leap", 41},
    {"bash", {.heroCell = 45, .monsters = {{EnemyType::Minotaur, 50}, {EnemyType::Skeleton, 55}, {EnemyType::Minotaur, 60}},
              .skills = {SkillType::ReinforcedShield, SkillType::AvengersShield}}, "Bash", 50},
    {"judgment", {.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Skeleton, 79}},
                  .skills = {SkillType::Judgment}}, "Judgment", 49},
    {"follow", {.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .skills = {SkillType::Follow}}, "Follow", 0},
    {"recall", {.heroCell = 40, .monsters = {{EnemyType::Minotaur, 11}}, .skills = {SkillType::Recall}}, "Recall", 0},
};

class AnyFrameRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(AnyFrameRate, TheActionAndTheMonstersAnswerEndOnTheSameBoard) {
    const RateCase& c = GetParam();
    // The board from the first rate, a sixtieth of a second, is what the other two are measured
    // against.
    std::optional<std::map<int, std::string>> first;
    // Sixty frames a second, ten, and one frame longer than any clip.
    for (float dt : {1.0f / 60.0f, 1.0f / 10.0f, 1.0f}) {
        SCOPED_TRACE(dt);
        GameHarness h;
        h.Build(c.setup);
        if (c.cell == 0) LaySpear(h, 58);
        h.BeginFirstTurn();
        // Takes no dt, so the opening frame is the same for all three rates and the difference
        // starts with the action.
        h.Step(1);
        if (c.cell == 0) {
            Menu()->AbilityButtonClick(c.ability);
        } else {
            Menu()->AbilityButtonClick(c.ability);
            h.TapCell(c.cell);
        }
        // No action was committed before this one, so NextTurn cannot stop early on an older turn;
        // it runs the action and the monsters' answer at the rate under test. Its cap is in game
        // time, which leaves 30 frames at one second each.
        ASSERT_TRUE(NextTurn(h, dt)) << h.DescribeState();
        const auto board = BoardOf(h);
        if (!first) {
            first = board;
        } else {
            EXPECT_EQ(board, *first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Abilities, AnyFrameRate, ::testing::ValuesIn(RATES));

} // namespace

namespace {

// Walled in by lava and monsters with no mana, the bash resting and the spear away, the hero
// has nothing he could do: the game says so and passes his turn instead of waiting for ever.
TEST(WalledIn, AHeroWithNothingToDoHasHisTurnPassed) {
    struct Case {
        const char* name;
        int mana;
        bool bashReady;
        bool passes;
    };
    // The first row has no way out. Each of the others restores exactly one, a mana for the leap
    // or the ready bash, and that alone has to keep the turn with the hero.
    for (const Case& c : {Case{"nothing ready", 0, false, true}, Case{"a mana for a leap", 1, false, false},
                          Case{"the bash ready", 0, true, false}}) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        // All six neighbours of 40 are closed: lava on 35, 36 and 45, monsters on 49, 31 and 44.
        h.Build({.heroCell = 40,
                 .monsters = {{EnemyType::Minotaur, 49}, {EnemyType::Minotaur, 31}, {EnemyType::Skeleton, 44}},
                 .lava = {35, 36, 45},
                 .mana = c.mana});
        // With the spear on 11 and no Pummel he can neither throw nor lunge.
        LaySpear(h, 11);
        if (!c.bashReady) h.Hero()->ShieldBash->ToggleBashCooldown(true, 0);
        h.BeginFirstTurn();
        h.Step(2);
        engine::GameObject* notice = h.Hud()->WalledInNotice.Get();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->activeSelf(), c.passes);
        // Long enough for the notice to run out and the turn to pass. In the other two rows the
        // same wait shows that the monsters' turn does not come by itself.
        h.Step(90);
        EXPECT_EQ(h.Entered(GameState::EnemyTurn), c.passes);
        if (c.passes) {
            // The passed turn counts like one he played.
            EXPECT_EQ(h.Gm()->Counters.TurnsThisGame, 1);
            EXPECT_FALSE(notice->activeSelf()) << "gone once the monsters move";
        }
    }
}

} // namespace

namespace {

// The third kill of a streak made by the thrown spear itself: Efficiency puts the spear back in
// the hero's hand while it lands, so nothing stays lying on the board.
TEST(SpearThrow, AStreakRewardOnTheThrowsOwnKillKeepsTheSpearInHand) {
    GameHarness h;
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Minotaur, 11}},
             .skills = {SkillType::Efficiency}});
    // Set to two, so the kill made by this throw is the third and the reward falls due while the
    // spear is still landing.
    h.Gm()->Counters.KillStreak = 2;
    ASSERT_TRUE(Act(h, "Throw", 58));
    // Shows that the reward really ran; the spear in his hand could otherwise just mean that the
    // throw never took place.
    EXPECT_TRUE(h.Hero()->ExecutedKillStreakAbilityThisLevel);
    EXPECT_TRUE(h.Hero()->Throw->HoldingSpear);
    EXPECT_EQ(game::Spear::Instance.Get(), nullptr);
    EXPECT_FALSE(h.Cell(58)->HasSpear);
}

} // namespace

namespace {

// A follow strikes like a hop: the Minotaur next to the hero before and after dies either way.
TEST(SpearFollow, StrikesTheMonstersNextToTheHeroBeforeAndAfterLikeAHop) {
    struct Case {
        const char* ability;
        int cell;
        int heroAfter;
    };
    for (const Case& c : {Case{"Follow", 58, 58}, Case{nullptr, 45, 45}}) {
        SCOPED_TRACE(c.ability ? c.ability : "hop");
        GameHarness h;
        h.Build({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 49}, {EnemyType::Minotaur, 11}},
                 .skills = {SkillType::Follow}});
        LaySpear(h, 58);
        h.BeginFirstTurn();
        engine::Ref<game::BaseEnemy> minotaur(h.MonsterOn(49));
        const int hearts = h.Hero()->Health->CurrentHealth;
        ASSERT_TRUE(Act(h, c.ability, c.cell));
        EXPECT_EQ(CellOf(h.Hero()), c.heroAfter);
        EXPECT_TRUE(minotaur->Dead);
        ASSERT_TRUE(NextTurn(h));
        EXPECT_EQ(h.Hero()->Health->CurrentHealth, hearts) << "no blow from a dead Minotaur";
    }
}

// The exit of a level whose kills are not made is no landing cell, even for a crushing leap.
TEST(HeroLeap, ACrushingLeapNeverLandsOnALockedExit) {
    for (int level : {20, 19}) {
        SCOPED_TRACE(level);
        game::PlayerSave save = GameHarness::FreshRun(level);
        save.TurnsThisGame = 2;
        save.Skills = std::vector<SkillType>{SkillType::CrushingLeap};
        save.HexInfos = std::vector<game::HexInfo>{GameHarness::Record(game::HexInfoType::Player, GameHarness::CellAt(0, 14)),
                                                   GameHarness::Record(game::HexInfoType::Enemy, GameHarness::CellAt(0, 2))};
        GameHarness h;
        h.StartLevel(save);
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        const bool locked = level >= 20;
        ASSERT_EQ(h.Map()->GoalLocked, locked);
        Menu()->AbilityButtonClick("Leap");
        ASSERT_EQ(h.Hero()->Mode, PlayerMode::Leap);
        EXPECT_EQ(Ids(h.Hero()->ViableHexes).count(75) == 1, !locked);
        h.TapCell(75);
        h.Step(60);
        EXPECT_EQ(h.Entered(GameState::Victory), !locked);
    }
}

// The disruptive throw shoves what stands round the impact, but never the portal.
TEST(SpearThrow, ADisruptiveThrowNeverMovesThePortal) {
    GameHarness h;
    h.Start({.heroCell = 40,
             .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Skeleton, 53}, {EnemyType::Minotaur, 11}},
             .skills = {SkillType::DisruptiveThrow}});
    auto* portal = AddItem<game::Portal>(h, game::GameScene::PortalTemplate(), 62);
    engine::Ref<game::BaseEnemy> skeleton(h.MonsterOn(53));
    ASSERT_TRUE(Act(h, "Throw", 58));
    EXPECT_NE(CellOf(skeleton.Get()), 53) << "the others are shoved";
    EXPECT_EQ(CellOf(portal), 62);
    EXPECT_EQ(h.Cell(62)->Occupant(), portal);
    EXPECT_EQ(portal->transform().position(), h.Cell(62)->Pos());
}

// What the player sees of the beam: it flies from the hero to the far end of the line.
TEST(JudgmentBeam, TheBeamFliesFromTheHeroToTheEndOfTheLine) {
    GameHarness h;
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 58}, {EnemyType::Minotaur, 11}},
             .skills = {SkillType::Judgment}, .mana = 1});
    const std::vector<game::Hex*> line = h.Hero()->Judgment->BeamHexes(h.Cell(49));
    ASSERT_FALSE(line.empty());
    const engine::Vec2 from = h.Cell(40)->Pos(), to = line.back()->Pos();
    ASSERT_GT(engine::Vec2::Distance(from, to), 4.5f);
    Menu()->AbilityButtonClick("Judgment");
    h.TapCell(49);
    float farthest = 0.0f;
    bool seen = false;
    for (int i = 0; i < 600 && !h.Entered(GameState::AfterPlayer); ++i) {
        h.Step(1);
        for (engine::GameObject* beam : engine::GameObject::FindGameObjectsWithTag(game::PoolTags::JUDGMENT_EFFECT)) {
            seen = true;
            const engine::Vec2 at = beam->transform().position();
            // Always on the line from the hero towards its end.
            const engine::Vec2 along = (to - from).Normalized();
            const engine::Vec2 off = at - from;
            EXPECT_NEAR(off.x * along.y - off.y * along.x, 0.0f, 0.05f);
            farthest = std::max(farthest, off.x * along.x + off.y * along.y);
        }
    }
    ASSERT_TRUE(seen) << "the beam shows";
    EXPECT_GT(farthest, engine::Vec2::Distance(from, to) - 0.5f) << "it reaches the end of the line";
}

} // namespace

namespace {

// A bash of power 2 towards the edge with two units lined up: the far one goes over in the first
// step, the near one follows onto the same border cell in the second. Every frame the board names
// each living unit on its own cell, the monsters die and a bomb stays on the board's edge.
TEST(ShieldBash, TwoUnitsPushedOverTheEdgeOneAfterTheOtherNeverShareACell) {
    for (bool bomb : {true, false}) {
        SCOPED_TRACE(bomb ? "a bomb behind the skeleton" : "a minotaur behind the skeleton");
        GameHarness h;
        std::vector<std::pair<EnemyType, int>> monsters{{EnemyType::Skeleton, 6}, {EnemyType::Minotaur, 79}};
        if (!bomb) monsters.push_back({EnemyType::Minotaur, 14});
        h.Start({.heroCell = 23, .monsters = monsters, .skills = {SkillType::ReinforcedShield}});
        if (bomb) {
            engine::GameObject* obj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::ORK_BOMB_TEMPLATE);
            ASSERT_NE(obj, nullptr);
            obj->transform().SetPosition(h.Cell(14)->Pos());
            obj->SetActive(true);
            obj->GetComponent<game::Bomb>()->SetNewPosition(h.Cell(14));
        }
        engine::Ref<game::BaseEnemy> skeleton(h.MonsterOn(6));
        engine::Ref<game::BaseEnemy> near(bomb ? nullptr : h.MonsterOn(14));
        ASSERT_TRUE(skeleton.Get() && (bomb || near.Get()));
        Menu()->AbilityButtonClick("Bash");
        const size_t before = h.States().size();
        h.TapCell(14);
        for (int i = 0; i < 600; ++i) {
            h.Step(1);
            for (game::BaseEnemy* e : h.LivingMonsters())
                if (e->CurrentHex) {
                    ASSERT_EQ(e->CurrentHex->Occupant(), e) << "frame " << i << ": a cell names another unit";
                }
            bool acted = false;
            for (size_t k = before; k < h.States().size(); ++k) acted = acted || h.States()[k].first == GameState::AfterPlayer;
            if (acted) break;
        }
        // A dead monster's object may be gone already.
        auto dead = [](const engine::Ref<game::BaseEnemy>& e) { return !e.Get() || e->Dead; };
        EXPECT_TRUE(dead(skeleton)) << "over the edge in the first step";
        if (!bomb) {
            EXPECT_TRUE(dead(near)) << "and the one behind it in the second";
        }
    }
}

} // namespace
