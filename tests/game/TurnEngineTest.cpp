/*
 * Drives whole turns through GameHarness and checks what the turn engine leaves behind: counters,
 * visited states, cell highlights, HUD widgets and save-driven settings. Most tests place the hero
 * and monsters with Start, hop with PlayTurn, and then read the results from the GameManager, the
 * hero and the HUD. Where a monster must be made idle before the first hero turn, Build and
 * BeginFirstTurn take the place of Start. Objects such as the skulls and the canvas are found by
 * name in the scene, so those names are part of what the tests rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/device/Device.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSystem.h"
#include "game/enemies/BaseEnemy.h"
#include "game/turn/Common.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/Throw.h"
#include "game/ui/TurnHud.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::SkillType;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

// Cells in one column lie two heights apart and neighbouring columns are offset by one, so from
// (0, 6) the hero can hop to (0, 8), (1, 7) or (-1, 5).
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// Adds the enabled flag of each skull's Image as 0 or 1. Every child of KillStreakParent must
// carry an Image, because the component is used without a null check.
int EnabledSkulls() {
    int n = 0;
    for (engine::Transform* t : engine::GameObject::Find("KillStreakParent")->transform().children())
        n += t->gameObject()->GetComponent<engine::Image>()->enabled();
    return n;
}

// Skips skulls already marked for destruction, since such an object can still be listed under its
// parent. Disabled skulls do count here, unlike in EnabledSkulls.
int SkullsLeft() {
    int n = 0;
    for (engine::Transform* t : engine::GameObject::Find("KillStreakParent")->transform().children())
        n += !t->gameObject()->IsDestroyPending();
    return n;
}

TEST(TurnEngine, EveryMonsterStunnedFinishesTheWholeMonsterTurnInOneFrame) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}, {EnemyType::Skeleton, At(2, 14)}}});
    // The stun lands during the hero's turn, so the monster turn that answers the next hop is the
    // one it costs them.
    for (game::BaseEnemy* e : h.LivingMonsters()) e->Stun(true);
    std::vector<int> cellsBefore;
    for (game::BaseEnemy* e : h.LivingMonsters()) cellsBefore.push_back(e->CurrentHex->HexId);
    ASSERT_TRUE(h.PlayTurn(At(-1, 5)));
    // Three different start values keep the comparisons below honest: if one of these states was
    // not entered, its frame stays unequal to the others and the test fails.
    int64_t executeFrame = -1, afterFrame = -2, turnFrame = -3;
    for (auto& [s, frame] : h.States()) {
        if (s == GameState::EnemyExecute) executeFrame = frame;
        if (s == GameState::AfterEnemy) afterFrame = frame;
        // PlayerTurn also opened the level, so the loop lets later entries overwrite earlier ones
        // and ends with the turn that follows the monsters.
        if (s == GameState::PlayerTurn) turnFrame = frame;
    }
    EXPECT_EQ(executeFrame, afterFrame);
    EXPECT_EQ(afterFrame, turnFrame);
    // Stunned monsters still report that they are finished. Without that the count would stay
    // below two and the monster turn would have nothing to end it.
    EXPECT_EQ(h.Gm()->EnemiesFinished(), 2);
    std::vector<int> cellsAfter;
    for (game::BaseEnemy* e : h.LivingMonsters()) cellsAfter.push_back(e->CurrentHex->HexId);
    EXPECT_EQ(cellsAfter, cellsBefore);
    // A hostile monster skips exactly one turn; on the next it acts again.
    ASSERT_TRUE(h.PlayTurn(At(-1, 7)));
    for (game::BaseEnemy* e : h.LivingMonsters()) EXPECT_FALSE(e->Stunned);
    // Passes once the first living monster has left (0, 14), which shows that it moved again and
    // did not merely lose its stun flag.
    EXPECT_NE(h.MonsterOn(At(0, 14)), h.LivingMonsters()[0]);
}

TEST(TurnEngine, AMonsterThatIsNotHostileStaysStunned) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}});
    game::BaseEnemy* mino = h.LivingMonsters()[0];
    mino->Hostile = false;
    mino->Stun(true);
    // The hero shuttles between two neighbouring cells, which gives the stun three monster turns
    // in which it could wear off.
    for (int cell : {At(0, 8), At(0, 6), At(0, 8)}) ASSERT_TRUE(h.PlayTurn(cell));
    EXPECT_TRUE(mino->Stunned);
    EXPECT_EQ(mino->CurrentHex->HexId, At(0, 14));
}

// The action kills three at once: the lunge takes the monster ahead, the strikes the two that
// stay adjacent. The third kill grants the reward; LetThereBeLight heals.
TEST(TurnEngine, TheKillStreakRewardComesWithTheThirdKill) {
    GameHarness h;
    // The hop from (0, 6) to (0, 8) lunges at (0, 10), while (1, 7) and (-1, 7) touch both cells
    // and are struck. The fourth Minotaur at (0, 18) is out of reach and keeps the level from
    // turning into free walk. One starting heart leaves room for the heal to show.
    h.Start({.heroCell = At(0, 6),
             .monsters = {{EnemyType::Minotaur, At(0, 10)}, {EnemyType::Minotaur, At(1, 7)}, {EnemyType::Minotaur, At(-1, 7)},
                          {EnemyType::Minotaur, At(0, 18)}},
             .skills = {SkillType::LetThereBeLight},
             .hearts = 1});
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_EQ(h.Gm()->Counters.Kills, 3);
    EXPECT_EQ(h.Gm()->Counters.KillStreak, 3);
    // This counts actions that killed, not kills, so three deaths in one hop add one.
    EXPECT_EQ(h.Gm()->Counters.TurnsWithKills, 1);
    EXPECT_TRUE(h.Hero()->ExecutedKillStreakAbilityThisLevel);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
    // The skulls go a second after the streak is complete.
    h.RunFor(1.1f);
    EXPECT_EQ(SkullsLeft(), 0);
}

TEST(TurnEngine, TheStreakCountsKillsUntilTheThirdAndOnlyOncePerLevel) {
    GameHarness h;
    std::vector<std::pair<EnemyType, int>> monsters;
    for (int c : {-3, -1, 1, 3}) monsters.push_back({EnemyType::Minotaur, At(c, 15)});
    h.Start({.heroCell = At(0, 6), .monsters = monsters, .skills = {SkillType::BurningResolve}});
    // Taken once before the kills, so that index i keeps naming the same monster while the living
    // ones dwindle.
    auto living = h.LivingMonsters();
    // What must hold right after each kill: the streak counter, whether the reward was granted,
    // and how many skulls are lit.
    struct Step {
        int killStreak;
        bool rewarded;
        int skulls;
    };
    // The fourth row repeats the third: the streak stops at 3 once the reward has been granted,
    // although another monster dies.
    const std::vector<Step> steps{{1, false, 1}, {2, false, 2}, {3, true, 3}, {3, true, 3}};
    for (size_t i = 0; i < steps.size(); ++i) {
        // The blows are dealt directly, outside any hero action, so no turn passes between kills
        // and nothing resets the streak.
        living[i]->GetHit(false, true, false);
        EXPECT_EQ(h.Gm()->Counters.KillStreak, steps[i].killStreak) << "kill " << i + 1;
        EXPECT_EQ(h.Hero()->ExecutedKillStreakAbilityThisLevel, steps[i].rewarded) << "kill " << i + 1;
        EXPECT_EQ(EnabledSkulls(), steps[i].skulls) << "kill " << i + 1;
    }
    // The reward of BurningResolve is a free turn, where LetThereBeLight gave a heart.
    EXPECT_TRUE(h.Hero()->FreeTurnActivated);
    EXPECT_TRUE(h.Gm()->KillThisTurn);
    // The completed streak stays visible for a moment: all three skulls are still there now and
    // are gone 1.1 seconds later.
    EXPECT_EQ(SkullsLeft(), 3);
    h.RunFor(1.1f);
    EXPECT_EQ(SkullsLeft(), 0);
}

TEST(TurnEngine, AFreeTurnSkipsTheMonsters) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}});
    // Set by hand, so the test needs neither a kill streak nor the skill that grants the free
    // turn.
    h.Hero()->FreeTurnActivated = true;
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    // The free turn is used up by the action it covers, which is why the hop after this one is
    // answered again.
    EXPECT_FALSE(h.Hero()->FreeTurnActivated);
    EXPECT_FALSE(h.Entered(GameState::EnemyExecute));
    EXPECT_NE(h.MonsterOn(At(0, 14)), nullptr);
    // The next action is answered as usual.
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    EXPECT_TRUE(h.Entered(GameState::EnemyExecute));
}

TEST(TurnEngine, AnActionWithoutAKillResetsTheStreak) {
    GameHarness h;
    // The Minotaur at (1, 7) touches both cells of the first hop and dies. The one at (-3, 17) is
    // too far away to be struck on the way back, so the second action has no kill but the level
    // still has a monster.
    h.Start({.heroCell = At(0, 6),
             .monsters = {{EnemyType::Minotaur, At(1, 7)}, {EnemyType::Minotaur, At(-3, 17)}},
             .skills = {SkillType::Efficiency}});
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_EQ(h.Gm()->Counters.KillStreak, 1);
    EXPECT_EQ(EnabledSkulls(), 1);
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    EXPECT_EQ(h.Gm()->Counters.KillStreak, 0);
    // The count of killing turns falls back together with the streak, and the lit skull goes dark.
    EXPECT_EQ(h.Gm()->Counters.TurnsWithKills, 0);
    EXPECT_EQ(EnabledSkulls(), 0);
    EXPECT_FALSE(h.Hero()->ExecutedKillStreakAbilityThisLevel);
}

// One set of skills with the number of hero actions it takes to win back a point of mana.
struct RegenCase {
    const char* name;
    std::vector<SkillType> skills;
    int required;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const RegenCase& c, std::ostream* os) { *os << c.name; }

class ManaRegen : public ::testing::TestWithParam<RegenCase> {};

// The gauge reads the turns left before the regeneration step of the same call, so the action
// that regenerates shows 0 and the next hero turn the full count again.
TEST_P(ManaRegen, OnePointEveryRequiredActions) {
    const RegenCase& c = GetParam();
    GameHarness h;
    // Build leaves the first turn unopened, so the monster can be made idle before any turn logic
    // runs. A stunned monster that is not hostile stays stunned, so the hero can act up to five
    // times undisturbed.
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}, .skills = c.skills, .mana = 0});
    game::BaseEnemy* idle = h.LivingMonsters()[0];
    idle->Hostile = false;
    idle->Stun(true);
    h.BeginFirstTurn();
    game::GameManager* gm = h.Gm();
    EXPECT_EQ(gm->Counters.TurnsRequiredForRegen, c.required);
    // Before the first action the gauge is empty and shows 0, not the number of required turns.
    EXPECT_EQ(h.Hud()->ManaRegenText->text, "0");
    EXPECT_FLOAT_EQ(h.Hud()->ManaRegenImage->fillAmount, 0.0f);
    int cell = At(0, 8);
    // With 5 required, action 1 leaves 4 turns and a fill of 0.2, action 4 leaves 1 and 0.8, and
    // action 5 grants the point, so the text returns to 5 and the fill to 0.
    for (int action = 1; action <= c.required; ++action) {
        ASSERT_TRUE(h.PlayTurn(cell));
        cell = cell == At(0, 8) ? At(0, 6) : At(0, 8);
        const int expectedMana = action == c.required ? 1 : 0;
        EXPECT_EQ(h.Hero()->Mana->CurrentMana, expectedMana) << "action " << action;
        const int left = action == c.required ? c.required : c.required - action;
        EXPECT_EQ(h.Hud()->ManaRegenText->text, std::to_string(left)) << "action " << action;
        EXPECT_FLOAT_EQ(h.Hud()->ManaRegenImage->fillAmount, 1.0f - static_cast<float>(left) / c.required) << "action " << action;
        // The flasks stay bright and the gauge visible throughout, including after the point is
        // gained, because the hero's mana is still not full.
        EXPECT_FLOAT_EQ(h.Hud()->FlaskGroupCanvas->alpha, 1.0f);
        EXPECT_TRUE(h.Hud()->ManaRegenImage->gameObject()->activeSelf());
    }
}

// Without skills a point takes 5 actions, and each of the two skills takes one off. The last
// argument turns the case name into the test's suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Skills, ManaRegen,
                         ::testing::Values(RegenCase{"none", {}, 5}, RegenCase{"zealotry", {SkillType::Zealotry}, 4},
                                           RegenCase{"both", {SkillType::Zealotry, SkillType::GreaterZealotry}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TurnEngine, FullManaKeepsTheGaugeAtFull) {
    GameHarness h;
    // No mana is given here, so the hero starts with a full supply, as the FULL label below
    // confirms.
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}});
    game::BaseEnemy* idle = h.LivingMonsters()[0];
    idle->Hostile = false;
    idle->Stun(true);
    h.BeginFirstTurn();
    for (int cell : {At(0, 8), At(0, 6), At(0, 8)}) {
        ASSERT_TRUE(h.PlayTurn(cell));
        // Actions at full mana are not saved up: the counter stays at 0, so mana spent later
        // starts a whole new wait.
        EXPECT_EQ(h.Gm()->Counters.TurnsSinceManaUse, 0);
        EXPECT_EQ(h.Hud()->ManaRegenText->text, "FULL");
        EXPECT_FLOAT_EQ(h.Hud()->FlaskGroupCanvas->alpha, 0.2f);
        EXPECT_FALSE(h.Hud()->ManaRegenImage->gameObject()->activeSelf());
    }
}

TEST(TurnEngine, TwoTapModeMarksThenActs) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}, .skills = {SkillType::Defend},
             .fatFinger = true});
    game::Hex* a = h.Cell(At(0, 8));
    game::Hex* b = h.Cell(At(1, 7));
    // The first tap on a viable cell only marks it. The state is still PlayerTurn three frames
    // later, so no hop has begun.
    h.TapCell(a->HexId);
    h.Step(3);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    EXPECT_TRUE(a->Prepared);
    EXPECT_EQ(a->OverlayColor(), a->Preped);
    h.TapCell(b->HexId);
    h.Step(3);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    EXPECT_FALSE(a->Prepared);
    EXPECT_TRUE(b->Prepared);
    // The press on B redrew every cell without threats, so A shows its viable colour again.
    EXPECT_EQ(a->OverlayColor(), a->Viable);
    EXPECT_EQ(b->OverlayColor(), b->Preped);
    // B already carries the mark, so choosing it again commits the hop.
    ASSERT_TRUE(h.PlayTurn(b->HexId));
    EXPECT_EQ(h.Hero()->CurrentHex, b);
    // Lighting the cells anew cleared every mark.
    EXPECT_FALSE(b->Prepared);
    EXPECT_FALSE(a->Prepared);
    // The hero's own cell is never viable, so it acts at once (Defend).
    ASSERT_TRUE(h.PlayTurn(b->HexId));
    EXPECT_EQ(h.Hero()->CurrentHex, b);
    // Two actions were committed, the hop and the Defend. The taps that only marked a cell cost no
    // turn.
    EXPECT_EQ(h.Gm()->Counters.TotalTurns, 2);
}

TEST(TurnEngine, OneTapActsWhenTheTwoTapModeIsOff) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}});
    // The same kind of cell that needs a mark in two-tap mode is acted on at once here.
    ASSERT_TRUE(h.PlayTurn(At(1, 7)));
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(1, 7));
}

TEST(TurnEngine, PressingAMonsterShowsAndHidesItsThreats) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}, {EnemyType::Skeleton, At(-3, 15)}}});
    game::BaseEnemy* mino = h.MonsterOn(At(0, 14));
    game::BaseEnemy* skeleton = h.MonsterOn(At(-3, 15));
    // Counts a cell only if it is flagged as an attack cell and also drawn in the attack colour,
    // so a flag without its highlight, or the reverse, shows up as a shortfall against the size of
    // the list.
    auto threatened = [&](game::BaseEnemy* e) {
        int n = 0;
        for (game::Hex* c : e->HittableHexes) n += c->IsAttackHex() && c->OverlayColor() == c->Attack;
        return n;
    };
    h.PressCell(At(0, 14));
    h.Step(2);
    EXPECT_EQ(threatened(mino), static_cast<int>(mino->HittableHexes.size()));
    h.PressCell(At(-3, 15));
    h.Step(2);
    EXPECT_EQ(threatened(skeleton), static_cast<int>(skeleton->HittableHexes.size()));
    // Only the second monster's threats remain.
    int minoOnly = 0;
    // Cells that both monsters can hit are left out, because the Skeleton's own highlight rightly
    // keeps those lit.
    for (game::Hex* c : mino->HittableHexes)
        if (std::find(skeleton->HittableHexes.begin(), skeleton->HittableHexes.end(), c) == skeleton->HittableHexes.end())
            minoOnly += c->IsAttackHex();
    EXPECT_EQ(minoOnly, 0);
    // Pressing the monster whose threats are already shown hides them again.
    h.PressCell(At(-3, 15));
    h.Step(2);
    EXPECT_EQ(threatened(skeleton), 0);
    // Viable cells keep their colour under a threat that is hidden again.
    game::Hex* viable = h.Cell(At(0, 8));
    EXPECT_EQ(viable->OverlayColor(), viable->Viable);
    // Committing an action clears every highlight.
    h.PressCell(At(0, 14));
    h.Step(2);
    ASSERT_TRUE(h.PlayTurn(At(-1, 5)));
    for (game::Hex* c : mino->HittableHexes) EXPECT_FALSE(c->IsAttackHex());
}

TEST(TurnEngine, ThePickFindsTheCellAndTheMonsterWhenItsColliderIsOn) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}});
    game::Common common;
    h.MovePointerWorld(h.Cell(At(0, 14))->Pos());
    // One frame has to pass after the pointer moves, so that the pick works with the new position.
    h.Step(1);
    // During the hero's turn the monsters' colliders are off: the pick reaches the cell.
    game::HexAndItem pick = common.GetHexAndItem();
    EXPECT_TRUE(pick.Found);
    EXPECT_EQ(pick.Hex, h.Cell(At(0, 14)));
    EXPECT_EQ(pick.FieldItem, nullptr);
    // Switched on by hand, as happens while an action runs. The pick then returns the monster as
    // well as the cell below it.
    h.Gm()->ToggleFieldItemColliders(true);
    pick = common.GetHexAndItem();
    EXPECT_TRUE(pick.Found);
    EXPECT_EQ(pick.Hex, h.Cell(At(0, 14)));
    EXPECT_EQ(pick.FieldItem, h.MonsterOn(At(0, 14)));
    game::Hex* hex = nullptr;
    // A cell the hero cannot act on still resolves; the modes check it against their targets.
    h.Gm()->ToggleFieldItemColliders(false);
    EXPECT_TRUE(common.GetPointerHex(hex));
    EXPECT_EQ(hex, h.Cell(At(0, 14)));
    // Off the board nothing is picked.
    h.MovePointerWorld({7.5f, 0.0f});
    h.Step(1);
    EXPECT_FALSE(common.GetHexAndItem().Found);
    EXPECT_FALSE(common.GetPointerHex(hex));
    // The variable still held the Minotaur's cell from the earlier pick, so null here proves that
    // a failed pick clears its output.
    EXPECT_EQ(hex, nullptr);
}

TEST(TurnEngine, ATapOverTheInterfaceNeverReachesTheBoard) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}});
    // A panel over the cell the hero would hop to.
    engine::GameObject* panel = engine::GameObject::Create("Panel", &engine::GameObject::Find("GameCanvas")->transform());
    auto* rect = panel->AddComponent<engine::RectTransform>();
    rect->SetSize({200.0f, 200.0f});
    panel->AddComponent<engine::Image>();
    // Converts the cell's world position into canvas coordinates. The check that follows converts
    // back and allows 0.001 of error, which confirms that the panel really covers the cell before
    // the tap is judged.
    rect->anchoredPosition = rect->AnchoredPositionForWorldPoint(h.Cell(At(0, 8))->Pos());
    EXPECT_NEAR(engine::Vec2::Distance(game::Helpers::GetWorldPositionOfCanvasElement(*rect), h.Cell(At(0, 8))->Pos()), 0.0f,
                1e-3f);
    h.TapCell(At(0, 8));
    h.Step(5);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 6));
    // With the panel gone, and one frame to let the removal take effect, the same tap succeeds.
    // That shows the panel was what held it back.
    engine::Destroy(panel);
    h.Step(1);
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 8));
}

TEST(TurnEngine, ABlowVibratesOnlyWhenThePlayerAllowsIt) {
    for (bool allowed : {true, false}) {
        // A new harness for each setting, so hearts and shield start afresh.
        GameHarness h;
        h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}, .hearts = 3, .totalHearts = 3});
        game::SaveSystem::CurrentSettingsSave->Vibrate = allowed;
        // The cast to a reference throws if the backend is not the headless one, so the test
        // cannot read a counter from the wrong device.
        auto& device = dynamic_cast<engine::HeadlessDevice&>(engine::Device::Backend());
        // Only the difference from this count matters, so vibrations from before the blow do not
        // disturb the result.
        const int before = device.vibrations;
        h.Hero()->Health->TakeDamage(nullptr, true);
        EXPECT_EQ(device.vibrations - before, allowed ? 1 : 0);
        // A shielded blow does not vibrate either.
        h.Hero()->Health->ToggleShield(true, 1);
        h.Hero()->Health->TakeDamage(nullptr, true);
        EXPECT_EQ(device.vibrations - before, allowed ? 1 : 0);
        // Three hearts minus the first blow leaves 2. The second is taken by the shield.
        EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
    }
}

TEST(TurnEngine, TheFirstHeroTurnTogglesCollidersPanelAndGoal) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}});
    EXPECT_FALSE(h.LivingMonsters()[0]->Collider->enabled());
    EXPECT_TRUE(h.Hud()->AbilitiesPanel->interactable);
    EXPECT_TRUE(h.Gm()->GoalHex->Walkable);
    // Tapping and stepping two frames stops in the middle of the action. PlayTurn would run on
    // past it and miss the switched state.
    h.TapCell(At(0, 8));
    h.Step(2);
    EXPECT_TRUE(h.LivingMonsters()[0]->Collider->enabled());
    EXPECT_FALSE(h.Hud()->AbilitiesPanel->interactable);
    EXPECT_FALSE(h.Gm()->GoalHex->Walkable);
    // The panel stops reacting within two frames, but its dimming is checked only after 0.6
    // seconds.
    h.RunFor(0.6f);
    EXPECT_FLOAT_EQ(h.Hud()->AbilitiesPanel->alpha, 0.2f);
}

} // namespace
