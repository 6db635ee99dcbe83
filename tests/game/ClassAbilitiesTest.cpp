// The hero classes on a real board: each class's run-start bonus (once a run, never again on a
// resume), its passive trait, its active ability with the kills that make it ready again, and
// the class button, which never runs an ability for a class without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/content/Characters.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"
#include "game/units/ShieldBash.h"
#include "game/ui/TurnHud.h"
#include "game/misc/PoolTags.h"
#include "engine/Animator.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameManager;
using game::GameMenu;
using game::GameState;
using game::GearSet;
using game::PlayerMode;
using game::PlayerSave;
using game::SaveSystem;
using game::SkillType;
using valkyn::test::GameHarness;

// Turns a column and a half-row into the harness's cell id. In the positions used here column and
// half-row are both even or both odd, as in (1, 11) or (-3, 17), so two cells of one column lie
// two half-rows apart.
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// The board by (column, half-row): (0, 10) is the centre; (1, 11) and (-1, 11) lie next to both
// it and (0, 12), so a hop from the centre to (0, 12) strikes whatever stands there.
const int CENTRE = At(0, 10);
const int ABOVE = At(0, 12);

// The class is a setting and not part of the run, so it has to be on disk before the level starts.
// InitSaves comes first because the settings are written to through CurrentSettingsSave.
void ChooseClass(GearSet set) {
    SaveSystem::InitSaves();
    SaveSystem::CurrentSettingsSave->GearSet = set;
    ASSERT_TRUE(SaveSystem::Save(*SaveSystem::CurrentSettingsSave));
}

// Asks the harness for the hero at every call instead of keeping a reference, so it can be used on
// both sides of a relaunch.
game::ClassAbilities& Classes(GameHarness& h) { return *h.Hero()->ClassAbilities; }

// Reads the file anew at each call, so a test compares what was written with what the live objects
// hold. The result is empty when there is no saved run, which is how the defeat tests see that a
// run is over.
std::optional<PlayerSave> RunOnDisk() { return SaveSystem::Load<PlayerSave>(); }

// A new process reads the files the last one left, as a player's relaunch does.
void Relaunch(GameHarness& h) {
    game::Session::Begin();
    SaveSystem::InitSaves();
    // StartLevel takes an empty save as the start of a new run, so a lost save would otherwise
    // pass for a resume. A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    h.StartLevel(SaveSystem::CurrentPlayerSave);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
}

// Waits in two stages. The game stands in PlayerTurn before the ability begins as well as after it
// ends, so the first stage waits until ExecuteClassAbility has been entered; without it the loop
// would report success at once.
bool RunUntilAbilityDone(GameHarness& h) {
    if (!h.RunUntilEntered(GameState::ExecuteClassAbility, 120)) return false;
    for (int i = 0; i < 900; ++i) {
        // Both conditions are needed: the turn must be back with the player and the ability itself
        // must have finished. After 900 steps without that the answer is false, so a stuck ability
        // fails the test and does not hang it.
        if (h.Gm()->State == GameState::PlayerTurn && !Classes(h).Executing()) return true;
        h.Step(1);
    }
    return false;
}

// A spear already lying on the cell, as a restored board has it.
void LaySpear(GameHarness& h, int cell) {
    engine::GameObject* obj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::DISPLAY_SPEAR_EFFECT);
    ASSERT_NE(obj, nullptr);
    obj->GetComponent<game::Spear>()->LayOn(h.Cell(cell));
    // Laying the spear does not go through a throw, so the hero has to be told that his hands are
    // empty. The animator keeps its own flag, which must agree with the one in Throw.
    h.Hero()->Throw->HoldingSpear = false;
    h.Hero()->Animator->SetBool("HoldingSpear", false);
}

// ---- the run-start bonus -----------------------------------------------------------------------

struct Bonus {
    GearSet gear;
    // Hearts and mana are each checked as both total and current value, so the hero is expected to
    // start full.
    int hearts;
    int mana;
    std::vector<SkillType> skills;
    // The kill count the run starts with. For a class with an active ability it equals that
    // ability's cooldown, so the ability is ready from the first turn.
    int kills;
};

// Each parameter is one class with the hero it should produce. The same expectations serve the new
// run and the resumes, so a bonus given twice shows up as an extra heart, an extra mana point or a
// repeated skill.
class StartBonus : public ::testing::TestWithParam<Bonus> {};

TEST_P(StartBonus, IsGivenOnceARunAndNotAgainOnResume) {
    const Bonus& b = GetParam();
    GameHarness h;
    ChooseClass(b.gear);
    h.StartLevel(std::nullopt);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    // Pass 0 looks at the new run, passes 1 and 2 at the run after one and two relaunches. The
    // second resume catches a bonus flag that survives the first load but is not written back.
    for (int launch = 0; launch < 3; ++launch) {
        SCOPED_TRACE(launch == 0 ? "new run" : "resumed");
        // Fetched inside the loop because the relaunch at the end of each pass starts the level
        // again.
        game::Player* hero = h.Hero();
        EXPECT_EQ(hero->Health->TotalHealth, b.hearts);
        EXPECT_EQ(hero->Health->CurrentHealth, b.hearts);
        EXPECT_EQ(hero->Mana->TotalMana, b.mana);
        EXPECT_EQ(hero->Mana->CurrentMana, b.mana);
        EXPECT_EQ(hero->AccruedSkills, b.skills);
        EXPECT_EQ(Classes(h).KillsSinceAbility, b.kills);
        EXPECT_TRUE(Classes(h).AppliedClassAbilities);
        // The level's offer holds none of the skills the class gave.
        for (const game::SaveSkill& offered : h.Gm()->SelectedSkillsForLevel)
            EXPECT_EQ(std::count(b.skills.begin(), b.skills.end(), offered.SkillType), 0);
        const auto written = RunOnDisk();
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->AppliedClassAbilities);
        EXPECT_EQ(written->MaxHealth, b.hearts);
        EXPECT_EQ(written->MaxMana, b.mana);
        // Skills is optional in the save. For a class that gives none, a missing list and an empty
        // one count as the same; otherwise the order of the skills matters too.
        EXPECT_EQ(written->Skills.value_or(std::vector<SkillType>{}), b.skills);
        EXPECT_EQ(written->KillsSinceAbility, b.kills);
        Relaunch(h);
    }
}

// The kill counts 11, 10, 7 and 10 match the cooldowns of the Spartan, the Scavenger, the Witch
// and the Dragon Master in the ActiveAbility cases below, so a changed cooldown touches both
// tables.
INSTANTIATE_TEST_SUITE_P(
    EveryClass, StartBonus,
    ::testing::Values(Bonus{GearSet::Valkyn, 3, 2, {}, 0}, Bonus{GearSet::DeathKnight, 2, 2, {SkillType::SweepingBash}, 0},
                      Bonus{GearSet::Spartan, 2, 2, {SkillType::RapidBash}, 11},
                      Bonus{GearSet::Scavenger, 2, 2, {SkillType::Recall, SkillType::DisruptiveThrow}, 10},
                      Bonus{GearSet::ForestWarrior, 2, 2, {SkillType::Thunderclap}, 0},
                      Bonus{GearSet::Witch, 2, 2, {SkillType::Zealotry}, 7}, Bonus{GearSet::Healer, 2, 2, {SkillType::Vengeance}, 0},
                      Bonus{GearSet::IceMage, 1, 1, {}, 0}, Bonus{GearSet::Viking, 2, 2, {SkillType::Pummel}, 0},
                      Bonus{GearSet::DragonMaster, 2, 2, {SkillType::SweepingLunge}, 10}),
    [](const auto& info) { return std::string(game::GearSetName(info.param.gear)); });

// ---- the active abilities ----------------------------------------------------------------------

struct Active {
    GearSet gear;
    // Kills needed between two uses. The button shows the progress as "kills/cooldown" and goes
    // blank when the ability is ready.
    int cooldown;
};

class ActiveAbility : public ::testing::TestWithParam<Active> {};

// Presses the class button and aims or confirms as the ability asks.
void UseAbility(GameHarness& h, GearSet gear) {
    // The ability must already be ready and the button refreshed. The steps after the click let
    // the menu or the aiming come up before the next input is given.
    h.ClickButton("ClassAbilityBtn");
    h.Step(3);
    switch (gear) {
    case GearSet::Spartan:
    case GearSet::Witch:
        // These two have no target to choose, so the menu asks for a confirmation instead.
        ASSERT_TRUE(GameHarness::Showing("ClassAbilityConfirmBtn"));
        h.ClickButton("ClassAbilityConfirmBtn");
        break;
    case GearSet::Scavenger: {
        // The target comes from the ability's own list, so this helper works on any board that has
        // a free cell. The list must not be empty, as its first cell is tapped.
        const std::vector<game::Hex*> cells = Classes(h).GatherAbilityHexes();
        ASSERT_FALSE(cells.empty());
        h.TapCell(cells.front()->HexId);
        break;
    }
    case GearSet::DragonMaster: {
        // The Dragon Master aims at a monster, and the first living one is taken. The ability
        // kills it, which the cooldown test counts on.
        const std::vector<game::BaseEnemy*> monsters = h.LivingMonsters();
        ASSERT_FALSE(monsters.empty());
        h.TapCell(monsters.front()->CurrentHex->HexId);
        break;
    }
    default: FAIL() << "no active ability";
    }
}

TEST_P(ActiveAbility, CountsKillsSinceItsLastUseAcrossSaveAndResume) {
    const Active& a = GetParam();
    GameHarness h;
    // One monster to strike now, one far off for the ability to meet later.
    h.Start({.heroCell = CENTRE,
             .monsters = {{EnemyType::Minotaur, At(1, 11)}, {EnemyType::Minotaur, At(-3, 17)}},
             .gear = a.gear});
    GameMenu* menu = GameMenu::Instance.Get();
    // One kill short of ready: for the Spartan 10 of 11, shown as "10/11". The field is set
    // directly, so the icon has to be refreshed by hand on the next line.
    Classes(h).KillsSinceAbility = a.cooldown - 1;
    menu->CheckClassAbilityIcon();
    ASSERT_TRUE(GameHarness::Showing("ClassAbilityBtn"));
    EXPECT_FALSE(menu->ClassAbilityBtn->interactable);
    EXPECT_EQ(menu->ClassAbilityText->text, std::to_string(a.cooldown - 1) + "/" + std::to_string(a.cooldown));
    // Pressed while it rests: nothing happens.
    Classes(h).ExecuteClassAbility();
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);

    // The hop from the centre to (0, 12) kills the monster on (1, 11). That one kill brings the
    // count to the cooldown, 10 + 1 = 11 for the Spartan, and the button must follow without a
    // manual refresh.
    ASSERT_TRUE(h.PlayTurn(ABOVE));
    ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn);
    EXPECT_EQ(Classes(h).KillsSinceAbility, a.cooldown);
    EXPECT_TRUE(menu->ClassAbilityBtn->interactable);
    EXPECT_EQ(menu->ClassAbilityText->text, "");
    ASSERT_TRUE(RunOnDisk());
    EXPECT_EQ(RunOnDisk()->KillsSinceAbility, a.cooldown);

    // The readiness has to survive a restart. From here on the menu is asked for through its
    // instance again, and the pointer taken before the relaunch is no longer used.
    Relaunch(h);
    EXPECT_EQ(Classes(h).KillsSinceAbility, a.cooldown);
    ASSERT_TRUE(GameMenu::Instance.Get()->ClassAbilityBtn->interactable);

    // Turn count and monster count are noted just before the use, so the checks below measure the
    // ability alone and not the hop that charged it.
    const int turns = h.Gm()->Counters.TotalTurns;
    const size_t monsters = h.LivingMonsters().size();
    UseAbility(h, a.gear);
    ASSERT_TRUE(RunUntilAbilityDone(h)) << h.DescribeState();
    // The ability costs no move: the same turn goes on, and its monsters did not act.
    EXPECT_EQ(h.Gm()->Counters.TotalTurns, turns);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    EXPECT_FALSE(h.Entered(GameState::EnemyTurn));
    // The execution's own kill counts towards the next use.
    const int afterUse = a.gear == GearSet::DragonMaster ? 1 : 0;
    // The same number serves twice, as the monsters killed by the ability and as the new count.
    // The Dragon Master's 1 leaves the board one monster poorer and the button at "1/10"; the
    // Spartan's 0 leaves all standing and the button at "0/11".
    EXPECT_EQ(h.LivingMonsters().size(), monsters - static_cast<size_t>(afterUse));
    EXPECT_EQ(Classes(h).KillsSinceAbility, afterUse);
    const std::string rest = std::to_string(afterUse) + "/" + std::to_string(a.cooldown);
    EXPECT_EQ(GameMenu::Instance.Get()->ClassAbilityText->text, rest);
    EXPECT_FALSE(GameMenu::Instance.Get()->ClassAbilityBtn->interactable);
    ASSERT_TRUE(RunOnDisk());
    EXPECT_EQ(RunOnDisk()->KillsSinceAbility, afterUse);

    // The second restart shows that the spent count was saved. Neither the full count from before
    // the use nor the kills given at a run's start may come back.
    Relaunch(h);
    EXPECT_EQ(Classes(h).KillsSinceAbility, afterUse);
    EXPECT_EQ(GameMenu::Instance.Get()->ClassAbilityText->text, rest);
}

INSTANTIATE_TEST_SUITE_P(FourClasses, ActiveAbility,
                         ::testing::Values(Active{GearSet::Spartan, 11}, Active{GearSet::Scavenger, 10}, Active{GearSet::Witch, 7},
                                           Active{GearSet::DragonMaster, 10}),
                         [](const auto& info) { return std::string(game::GearSetName(info.param.gear)); });

// The monsters are of three kinds and stand well apart, none next to the hero, so the stun can
// depend on neither kind nor distance.
TEST(ActiveAbility, TheSpartansShieldStunsEveryMonster) {
    GameHarness h;
    h.Start({.heroCell = CENTRE,
             .monsters = {{EnemyType::Minotaur, At(0, 16)}, {EnemyType::Skeleton, At(-3, 17)}, {EnemyType::Ork, At(2, 4)}},
             .gear = GearSet::Spartan});
    Classes(h).KillsSinceAbility = 11;
    GameMenu::Instance.Get()->CheckClassAbilityIcon();
    UseAbility(h, GearSet::Spartan);
    ASSERT_TRUE(RunUntilAbilityDone(h)) << h.DescribeState();
    for (game::BaseEnemy* e : h.LivingMonsters()) EXPECT_TRUE(e->Stunned) << e->CurrentHex->HexId;
    // Without this count the loop above would also pass on a board with fewer monsters, since it
    // looks only at the living.
    EXPECT_EQ(h.LivingMonsters().size(), 3u);
}

// Walled in with only the ability ready, the hero uses it; with nothing left then, his turn passes
// as any walled-in turn does.
TEST(ActiveAbility, AWalledInHeroWhoseAbilityIsSpentHasHisTurnPassed) {
    GameHarness h;
    // Three monsters and three lava cells close the hero in. Build is used instead of Start so
    // that the rest of the position can be arranged before the first turn begins.
    h.Build({.heroCell = 40,
             .monsters = {{EnemyType::Minotaur, 49}, {EnemyType::Minotaur, 31}, {EnemyType::Skeleton, 44}},
             .lava = {35, 36, 45},
             .mana = 0,
             .gear = GearSet::Spartan});
    // Together with the empty mana, these lines take away his other ways to act: the spear lies
    // out of his hands and the bash is cooling down. Only the charged ability is left.
    LaySpear(h, 11);
    h.Hero()->ShieldBash->ToggleBashCooldown(true, 0);
    Classes(h).KillsSinceAbility = 11;
    // Spear, bash and kill count must all be set before this call, because the first turn has to
    // find the hero already in this position.
    h.BeginFirstTurn();
    h.Step(2);
    ASSERT_FALSE(h.Hud()->WalledInNotice->activeSelf()) << "the ability is there to use";
    UseAbility(h, GearSet::Spartan);
    ASSERT_TRUE(RunUntilAbilityDone(h)) << h.DescribeState();
    h.Step(2);
    // The notice appears only after the ability is spent. The turn is then passed without any
    // input, and the 90 steps give it time to reach the monsters' turn.
    EXPECT_TRUE(h.Hud()->WalledInNotice->activeSelf());
    h.Step(90);
    EXPECT_TRUE(h.Entered(GameState::EnemyTurn));
}

TEST(ActiveAbility, TheWitchsScatterLandsOnlyOnFreeGrassAwayFromTheExitAndTheSpear) {
    // Where the units land depends on the random seed, so several boards are tried. A single seed
    // could miss a forbidden cell by luck.
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        GameHarness h;
        std::vector<int> lava;
        // Lays lava on two half-rows, so that the scatter has many wrong cells to avoid. The
        // parity test keeps only positions that exist: both rows are even, so columns -4, -2, 0, 2
        // and 4 pass, giving ten cells.
        for (int c = -4; c <= 4; ++c)
            for (int row : {6, 8})
                if ((c + row) % 2 == 0 && std::abs(c) <= row) lava.push_back(At(c, row));
        h.Start({.heroCell = CENTRE,
                 .monsters = {{EnemyType::Minotaur, At(0, 16)}, {EnemyType::Demon, At(2, 12)}, {EnemyType::Ork, At(-2, 12)}},
                 .lava = lava,
                 .seed = seed,
                 .gear = GearSet::Witch});
        LaySpear(h, At(1, 15));
        h.Step(1);
        Classes(h).KillsSinceAbility = 7;
        GameMenu::Instance.Get()->CheckClassAbilityIcon();
        UseAbility(h, GearSet::Witch);
        ASSERT_TRUE(RunUntilAbilityDone(h)) << h.DescribeState();
        std::set<int> taken;
        std::vector<game::FieldItem*> units{h.Hero()};
        for (game::BaseEnemy* e : h.LivingMonsters()) units.push_back(e);
        // The hero and all three monsters must still be there. A unit lost in the scatter would
        // otherwise just be skipped by the checks.
        ASSERT_EQ(units.size(), 4u);
        for (game::FieldItem* u : units) {
            ASSERT_TRUE(u->CurrentHex);
            const int id = u->CurrentHex->HexId;
            EXPECT_EQ(u->CurrentHex->HexType, game::HexType::Grass) << id;
            EXPECT_NE(id, 75);
            EXPECT_NE(id, At(1, 15));
            // Unit and cell point at each other, and both sides must be updated by the move. A
            // stale occupant would leave a cell blocked or a monster that cannot be found.
            EXPECT_EQ(u->CurrentHex->Occupant(), u) << id;
            // The insert reports false for an id already in the set, so two units on one cell are
            // caught here.
            EXPECT_TRUE(taken.insert(id).second) << id;
        }
    }
}

TEST(ActiveAbility, TheScavengerAimsOnlyAtFreeGrass) {
    GameHarness h;
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, At(0, 16)}}, .lava = {At(1, 11)}, .gear = GearSet::Scavenger});
    LaySpear(h, At(1, 15));
    h.Step(1);
    // The list is asked for before the ability is charged, so it depends on the board and not on
    // the kill count. The lava on (1, 11) and the spear on (1, 15) are there to be left out.
    const std::vector<game::Hex*> cells = Classes(h).GatherAbilityHexes();
    ASSERT_FALSE(cells.empty());
    for (const game::Hex* cell : cells) {
        EXPECT_EQ(cell->HexType, game::HexType::Grass);
        EXPECT_FALSE(cell->Occupant()) << cell->HexId;
        EXPECT_NE(cell->HexId, 75);
        EXPECT_NE(cell->HexId, At(1, 15));
        EXPECT_NE(cell->HexId, CENTRE);
    }
    Classes(h).KillsSinceAbility = 10;
    GameMenu::Instance.Get()->CheckClassAbilityIcon();
    h.ClickButton("ClassAbilityBtn");
    h.Step(3);
    // Unlike the Spartan and the Witch, the Scavenger goes straight to aiming, and the tap on a
    // cell takes the place of the confirmation.
    EXPECT_FALSE(GameHarness::Showing("ClassAbilityConfirmation"));
    const int target = At(-2, 6);
    h.TapCell(target);
    ASSERT_TRUE(RunUntilAbilityDone(h)) << h.DescribeState();
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, target);
    // The cell he left must be released as well, or it would still count as occupied.
    EXPECT_EQ(h.Cell(CENTRE)->Occupant(), nullptr);
}

// ---- the class button of the classes without an ability -----------------------------------------

class PassiveClass : public ::testing::TestWithParam<GearSet> {};

TEST_P(PassiveClass, TheButtonTellsOfTheTraitAndNeverRunsAnAbility) {
    GameHarness h;
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, At(0, 16)}}, .gear = GetParam()});
    ASSERT_TRUE(GameHarness::Showing("ClassAbilityBtn"));
    GameMenu* menu = GameMenu::Instance.Get();
    EXPECT_TRUE(menu->ClassAbilityBtn->interactable);
    EXPECT_EQ(menu->ClassAbilityText->text, "");
    // A copy, not a reference, so that a change to the hero's lit cells by a press can be seen.
    const auto lit = h.Hero()->ViableHexes;
    for (int press = 0; press < 2; ++press) {
        h.ClickButton("ClassAbilityBtn");
        h.Step(3);
        // The button works as a toggle: the first press opens the panel and the second closes it.
        // Neither may switch the hero to aiming or change the lit cells.
        EXPECT_EQ(GameHarness::Showing("ClassAbilityConfirmation"), press == 0);
        EXPECT_EQ(h.Hero()->Mode, PlayerMode::Normal);
        EXPECT_EQ(h.Hero()->ViableHexes, lit);
    }
    // A third press opens the panel once more to look at its content: the trait's text from the
    // character catalog, and no confirm button that could start an ability.
    h.ClickButton("ClassAbilityBtn");
    h.Step(3);
    EXPECT_FALSE(GameHarness::Showing("ClassAbilityConfirmBtn"));
    EXPECT_EQ(menu->ClassAbilityConfirmationText->text, game::CharacterCatalog::Find(GetParam())->ClassAbility);
    // Even called straight, the ability does nothing.
    Classes(h).ExecuteClassAbility();
    // The refusal is given time to prove itself, since an ability that starts a few steps late
    // would escape an immediate check.
    h.Step(30);
    EXPECT_FALSE(h.Entered(GameState::ExecuteClassAbility));
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    // The turn goes on: a hop still plays.
    h.ClickButton("ClassAbilityCloseBtn");
    h.Step(3);
    EXPECT_FALSE(GameHarness::Showing("ClassAbilityConfirmation"));
    ASSERT_TRUE(h.PlayTurn(ABOVE));
    EXPECT_FALSE(h.Entered(GameState::ExecuteClassAbility));
}

// The Valkyn is not in this list because he shows no class button at all; the next test covers
// him.
INSTANTIATE_TEST_SUITE_P(SixClasses, PassiveClass,
                         ::testing::Values(GearSet::DeathKnight, GearSet::ForestWarrior, GearSet::Healer, GearSet::IceMage,
                                           GearSet::Viking),
                         [](const auto& info) { return std::string(game::GearSetName(info.param)); });

TEST(PassiveClass, TheValkynHasNoButton) {
    GameHarness h;
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, At(0, 16)}}, .gear = GearSet::Valkyn});
    EXPECT_FALSE(GameHarness::Showing("ClassAbilityObject"));
    // With no button to click, the menu's handler is called directly. It must ignore the request
    // by itself and not rely on the button being hidden.
    GameMenu::Instance.Get()->AbilityButtonClick("ClassAbility");
    h.Step(2);
    EXPECT_EQ(h.Hero()->Mode, PlayerMode::Normal);
    EXPECT_FALSE(GameHarness::Showing("ClassAbilityConfirmation"));
}

// ---- the passive traits ------------------------------------------------------------------------

TEST(Passive, TheDeathKnightStunsTheMonstersNextToOneHeStrikesOnce) {
    GameHarness h;
    // Struck: (1, 11). Next to it: (2, 12) and (1, 13), the latter also next to the hero after
    // his hop; (-3, 17) stands far off.
    h.Start({.heroCell = CENTRE,
             .monsters = {{EnemyType::Minotaur, At(1, 11)}, {EnemyType::Minotaur, At(2, 12)}, {EnemyType::Minotaur, At(1, 13)},
                          {EnemyType::Minotaur, At(-3, 17)}},
             .gear = GearSet::DeathKnight});
    // Kept by pointer because this monster is free to move in the monsters' turn and may no longer
    // stand on (-3, 17) afterwards. The stunned ones are looked up by cell, which also shows that
    // they stayed in place.
    game::BaseEnemy* far = h.MonsterOn(At(-3, 17));
    ASSERT_TRUE(h.PlayTurn(ABOVE));
    // Four monsters less the struck one. The trait stuns the neighbours but does not kill them.
    EXPECT_EQ(h.LivingMonsters().size(), 3u);
    ASSERT_TRUE(h.MonsterOn(At(2, 12)));
    ASSERT_TRUE(h.MonsterOn(At(1, 13)));
    EXPECT_TRUE(h.MonsterOn(At(2, 12))->Stunned);
    EXPECT_TRUE(h.MonsterOn(At(1, 13))->Stunned);
    EXPECT_FALSE(far->Stunned);
    // The stunned neighbour did not strike.
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
}

TEST(Passive, OtherClassesStunNothingAfterAStrike) {
    GameHarness h;
    // The layout repeats the struck monster and one neighbour from the test above, with another
    // class. The Viking's own trait depends on chance, so the seed is fixed.
    h.Start({.heroCell = CENTRE,
             .monsters = {{EnemyType::Minotaur, At(1, 11)}, {EnemyType::Minotaur, At(2, 12)}},
             .seed = 3,
             .gear = GearSet::Viking});
    ASSERT_TRUE(h.PlayTurn(ABOVE));
    for (game::BaseEnemy* e : h.LivingMonsters()) EXPECT_FALSE(e->Stunned);
}

// Over many seeds: a cleave kills at most one more monster a turn, and only next to a struck one.
TEST(Passive, TheVikingCleavesAtMostOnceAndOnlyAfterAStrike) {
    int cleaves = 0;
    constexpr int SEEDS = 20;
    for (uint64_t seed = 1; seed <= SEEDS; ++seed) {
        SCOPED_TRACE(seed);
        {
            // The block ends this harness before the second one is built, so the two games of one
            // seed never exist side by side.
            GameHarness h;
            // The hop strikes (1, 11), and both (2, 12) and (2, 10) touch that cell. Two monsters
            // left means no cleave, one left means a cleave, and none left would mean that it
            // struck twice.
            h.Start({.heroCell = CENTRE,
                     .monsters = {{EnemyType::Minotaur, At(1, 11)}, {EnemyType::Minotaur, At(2, 12)}, {EnemyType::Minotaur, At(2, 10)}},
                     .seed = seed,
                     .gear = GearSet::Viking});
            ASSERT_TRUE(h.PlayTurn(ABOVE));
            const size_t left = h.LivingMonsters().size();
            EXPECT_GE(left, 1u);
            EXPECT_LE(left, 2u);
            if (left == 1u) ++cleaves;
        }
        {
            // No strike, no cleave: the hop meets nobody.
            GameHarness h;
            // Both monsters stand clear of the hop but next to each other, so a cleave that did
            // not need a strike would have targets to choose from.
            h.Start({.heroCell = CENTRE,
                     .monsters = {{EnemyType::Minotaur, At(3, 15)}, {EnemyType::Minotaur, At(3, 17)}},
                     .seed = seed,
                     .gear = GearSet::Viking});
            ASSERT_TRUE(h.PlayTurn(ABOVE));
            EXPECT_EQ(h.LivingMonsters().size(), 2u);
        }
    }
    // Over the twenty seeds both outcomes must occur. A count of 0 would mean that the trait never
    // works, and a count of 20 that it is no longer a matter of chance.
    EXPECT_GT(cleaves, 0);
    EXPECT_LT(cleaves, SEEDS);
}

struct Pushback {
    const char* name;
    GearSet gear;
    int monster;
    // The cell tapped for the turn. It may be the hero's own cell, as in the shielded case, where
    // he stays put.
    int tap;
    std::vector<SkillType> skills;
    // Where the monster must stand after its own turn. The same cell as at the start means that it
    // was not pushed.
    int monsterAfter;
    int hearts;
};

class ForestWarrior : public ::testing::TestWithParam<Pushback> {};

TEST_P(ForestWarrior, AHitThatLandsBlowsTheAttackerBack) {
    const Pushback& p = GetParam();
    GameHarness h;
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, p.monster}}, .skills = p.skills, .gear = p.gear});
    ASSERT_TRUE(h.PlayTurn(p.tap));
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, p.hearts);
    ASSERT_EQ(h.LivingMonsters().size(), 1u);
    EXPECT_EQ(h.LivingMonsters().front()->CurrentHex->HexId, p.monsterAfter);
}

// The hero hops to (0, 12) and is hit from (1, 13), falling from 2 hearts to 1. The wind carries
// the attacker one cell further along the same line, to (2, 14). With the shield up no hit lands
// and nothing is pushed, and the Healer takes the same hit without pushing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForestWarrior,
    ::testing::Values(Pushback{"Hit", GearSet::ForestWarrior, At(1, 13), At(0, 12), {}, At(2, 14), 1},
                      Pushback{"Shielded", GearSet::ForestWarrior, At(0, 12), CENTRE, {SkillType::Defend}, At(0, 12), 2},
                      Pushback{"OtherClass", GearSet::Healer, At(1, 13), At(0, 12), {}, At(1, 13), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Blown into lava, the attacker dies there and then: the hero's turn never finds it on the lava.
TEST(Passive, TheForestWarriorsWindIntoLavaKills) {
    GameHarness h;
    // The lava lies on (2, 14), exactly the cell to which a push from (1, 13) leads when the hero
    // stands on (0, 12).
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, At(1, 13)}}, .lava = {At(2, 14)}, .gear = GearSet::ForestWarrior});
    h.TapCell(ABOVE);
    bool sawItOnLava = false;
    // The turn is stepped by hand so that the board can be watched at every step. PlayerTurn alone
    // cannot end the loop, because the game is still in it when the cell is tapped; the monsters
    // must have acted first.
    for (int i = 0; i < 900 && !(h.Gm()->State == GameState::PlayerTurn && h.Entered(GameState::EnemyExecute)); ++i) {
        h.Step(1);
        for (game::BaseEnemy* e : h.LivingMonsters())
            if (h.Gm()->State == GameState::PlayerTurn && e->CurrentHex && e->CurrentHex->HexType == game::HexType::Lava) sawItOnLava = true;
    }
    ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn) << h.DescribeState();
    EXPECT_FALSE(sawItOnLava);
    EXPECT_TRUE(h.LivingMonsters().empty());
    // The hit still counts: the wind answers a blow that has landed and does not prevent it.
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
}

struct HealerStart {
    int level;
    // The count of levels since the last heal as the save holds it, before the level starts.
    int levelsSince;
    bool heals;
    int levelsAfter;
};

class HealerHeal : public ::testing::TestWithParam<HealerStart> {};

TEST_P(HealerHeal, AtLevelFiveThenEveryFifthLevel) {
    const HealerStart& c = GetParam();
    GameHarness h;
    ChooseClass(GearSet::Healer);
    PlayerSave save = GameHarness::FreshRun(c.level);
    // One heart is below the Healer's two, so a heal has room to show.
    save.CurrentHealth = 1;
    save.LevelsSinceHealerHeal = c.levelsSince;
    h.StartLevel(save);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, c.heals ? 2 : 1);
    EXPECT_EQ(Classes(h).LevelsSinceHealerHeal, c.levelsAfter);
    ASSERT_TRUE(RunOnDisk());
    EXPECT_EQ(RunOnDisk()->LevelsSinceHealerHeal, c.levelsAfter);
    // Resumed, the level heals no more.
    Relaunch(h);
    // A level that healed has reset its count to 0, and that was saved, so the resume finds no
    // heal due.
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, c.heals ? 2 : 1);
}

// At level five a count of 4 is enough, but at level ten 4 does not heal and 5 does. A heal sets
// the count back to 0. Otherwise the start leaves it as it was, as with 2 at level seven.
INSTANTIATE_TEST_SUITE_P(Levels, HealerHeal,
                         ::testing::Values(HealerStart{5, 4, true, 0}, HealerStart{5, 0, false, 0}, HealerStart{10, 5, true, 0},
                                           HealerStart{7, 2, false, 2}, HealerStart{10, 4, false, 4}, HealerStart{15, 5, true, 0}));

TEST(Passive, AHealerWhoIsNotTheClassIsNotHealed) {
    GameHarness h;
    ChooseClass(GearSet::Witch);
    // Level, health and count are those of the first healing case above, so only the class makes
    // the difference.
    PlayerSave save = GameHarness::FreshRun(5);
    save.CurrentHealth = 1;
    save.LevelsSinceHealerHeal = 4;
    h.StartLevel(save);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
}

TEST(Passive, TheClassHitEffectsAreTheFoursOwn) {
    GameHarness h;
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, At(0, 16)}}});
    // Walks the classes by number, from 0 up to the Dragon Master. This relies on him being the
    // last value of the enum; a class added after him would not be covered.
    for (int v = 0; v <= static_cast<int>(GearSet::DragonMaster); ++v) {
        const auto set = static_cast<GearSet>(v);
        // The class is switched in the settings while the level is running, and PlayEffect is
        // expected to follow it at the next call.
        SaveSystem::CurrentSettingsSave->GearSet = set;
        const bool own = set == GearSet::ForestWarrior || set == GearSet::Witch || set == GearSet::IceMage || set == GearSet::DragonMaster;
        EXPECT_EQ(Classes(h).PlayEffect(h.Cell(At(0, 16))), own) << game::GearSetName(set);
    }
}

// ---- the Valkyn's rise -------------------------------------------------------------------------

TEST(Valkyn, RisesOnceAndFallsForGoodTheSecondTime) {
    GameHarness h;
    // With a single heart the first hit is fatal. The monster on (1, 13) is next to the cell the
    // hero hops to.
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, At(1, 13)}}, .hearts = 1, .totalHearts = 1,
             .gear = GearSet::Valkyn, .rise = true});
    ASSERT_TRUE(h.PlayTurn(ABOVE, 1800));
    // Struck down in the monsters' turn, he rises into his next turn.
    EXPECT_TRUE(h.Entered(GameState::Defeat));
    // The turn is followed only as far as the fall, so the hero still has no hearts here. The rise
    // is waited for separately.
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 0);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn, 600));
    ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn) << h.DescribeState();
    EXPECT_TRUE(Classes(h).UsedRessurrection);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
    ASSERT_TRUE(RunOnDisk());
    // The used rise has to be on disk, or a relaunch would give the hero another one.
    EXPECT_TRUE(RunOnDisk()->UsedRessurrection);

    // A new monster beside the cell he hops to strikes him down again: the run ends.
    h.AddMonster(EnemyType::Minotaur, At(-2, 12));
    ASSERT_TRUE(h.PlayTurn(At(-1, 13), 1800));
    ASSERT_EQ(h.Gm()->State, GameState::Defeat);
    // A first fall is followed by a rise some steps later, so the defeat is watched for a while
    // before it is taken as final. The saved run must be gone by then.
    h.Step(300);
    EXPECT_EQ(h.Gm()->State, GameState::Defeat);
    EXPECT_FALSE(RunOnDisk());
}

TEST(Valkyn, PushedIntoLavaHeDoesNotRise) {
    GameHarness h;
    // The monster stands above the hero and the lava below him, so the push away from the monster
    // takes him from (0, 10) to (0, 8).
    h.Start({.heroCell = CENTRE, .monsters = {{EnemyType::Minotaur, ABOVE}}, .lava = {At(0, 8)}, .skills = {SkillType::Reaction},
             .gear = GearSet::Valkyn, .rise = true});
    GameMenu::Instance.Get()->AbilityButtonClick("Bash");
    h.Step(1);
    h.TapCell(ABOVE);
    ASSERT_TRUE(h.RunUntilEntered(GameState::Defeat, 600)) << h.DescribeState();
    // The flag is set although he does not get up again, so it marks the rise as no longer
    // available and does not prove that one took place.
    EXPECT_TRUE(Classes(h).UsedRessurrection);
    h.Step(300);
    EXPECT_EQ(h.Gm()->State, GameState::Defeat);
    EXPECT_FALSE(RunOnDisk());
}

} // namespace
