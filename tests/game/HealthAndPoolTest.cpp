/*
 * Checks the rules of hearts, shields, mana, animations, monster deaths and the object pool,
 * partly by playing turns and partly by calling the units directly. The shield cases go through a
 * full turn, because blows land in the monsters' half and the shield drops when the hero's next
 * turn begins. The direct calls let a test deal an exact number of blows or kills and read the
 * result at once. Removals and animations need frames to pass, so those tests step the harness
 * before they look.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/units/BaseUnit.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Throw.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::SkillType;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

// The column and the half row share their parity: (0, 8) touches (0, 10), (1, 9) and (-1, 9).
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// One row of the shield table: how many blows the shield takes, how many monsters strike, and the
// hearts left out of 4.
struct ShieldCase {
    int strength;
    int blows;
    int heartsAfter;
};

// GoogleTest finds this through the type's namespace and uses it to describe a failing case;
// without it the report would show the raw bytes of the struct.
void PrintTo(const ShieldCase& c, std::ostream* os) { *os << "strength " << c.strength << ", " << c.blows << " blows"; }

class ShieldStrength : public ::testing::TestWithParam<ShieldCase> {};

// The hero hops next to several Minotaurs (adjacent only after the hop), shielded; each strikes once.
TEST_P(ShieldStrength, AbsorbsUpToItsStrengthAndDropsAtTheNextHeroTurn) {
    const ShieldCase c = GetParam();
    // All three touch (0, 8), where the hero lands, and none touches (0, 6), where he starts.
    const std::vector<int> spots{At(1, 9), At(-1, 9), At(0, 10)};
    GameSetup setup{.heroCell = At(0, 6), .hearts = 4, .totalHearts = 4};
    // Takes the first spots in order, so a case can ask for at most three blows.
    for (int i = 0; i < c.blows; ++i) setup.monsters.push_back({EnemyType::Minotaur, spots[static_cast<size_t>(i)]});
    GameHarness h;
    // Building and starting are kept apart so that the spear can be taken away before the first
    // turn begins.
    h.Build(setup);
    h.Hero()->Throw->HoldingSpear = false; // no lunge at the Minotaur ahead
    h.BeginFirstTurn();
    // Raised once the turn has begun, because the start of a hero turn takes shields down.
    h.Hero()->Health->ToggleShield(true, c.strength);
    EXPECT_TRUE(h.Hero()->Health->ShieldObject->activeSelf());
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    // Blows beyond the shield's strength cost a heart each: strength 1 against 3 blows lets 2
    // through, and 4 hearts become 2. At strength 100 nothing gets through, so BeenHit has to stay
    // false as well.
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, c.heartsAfter);
    EXPECT_EQ(h.Hero()->Health->BeenHit, c.heartsAfter < 4);
    // Every shield lasts at most until the hero's next turn.
    EXPECT_FALSE(h.Hero()->Health->Shielding);
    EXPECT_FALSE(h.Hero()->Health->ShieldObject->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Strengths, ShieldStrength,
                         ::testing::Values(ShieldCase{1, 1, 4}, ShieldCase{1, 2, 3}, ShieldCase{1, 3, 2},
                                           ShieldCase{100, 3, 4}));

TEST(HealthRules, TheDeathAnimationStartsOnceInAState) {
    GameHarness h;
    // One heart makes the first blow deadly, and the Minotaur stands far enough off that the blows
    // are those dealt by hand.
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}, .hearts = 1});
    game::Health* health = h.Hero()->Health;
    engine::Animator* animator = h.Hero()->Animator;
    health->WarnPlayer(h.Cell(At(0, 14)));
    health->TakeDamage(h.Cell(At(0, 14)), true);
    EXPECT_EQ(health->CurrentHealth, 0);
    // Lets the clip run well past its start, so that a restart would show as a drop in its time.
    h.Step(30);
    ASSERT_EQ(animator->CurrentClipName(), "Die");
    const float playing = animator->ClipTime();
    EXPECT_GT(playing, 0.3f);
    // A blow on a dead hero must neither take the hearts below 0 nor start the clip again.
    health->TakeDamage(h.Cell(At(0, 14)), true);
    h.Step(1);
    EXPECT_EQ(health->CurrentHealth, 0);
    EXPECT_GT(animator->ClipTime(), playing) << "the death clip started again";
}

TEST(HealthRules, VengeanceHealsAtMostTwiceALevel) {
    GameHarness h;
    std::vector<std::pair<EnemyType, int>> far;
    for (int c : {-3, -1, 1}) far.push_back({EnemyType::Minotaur, At(c, 15)});
    h.Start({.heroCell = At(0, 6), .monsters = far, .skills = {SkillType::Vengeance}, .hearts = 4, .totalHearts = 4});
    game::Health* health = h.Hero()->Health;
    auto monsters = h.LivingMonsters();
    // Each round takes a heart and then kills. Rounds one and two go from 4 to 3 and back to 4; in
    // round three the allowance is used up, so the hearts stay at 3.
    const std::vector<int> heartsAfterKill{4, 4, 3};
    for (size_t i = 0; i < monsters.size(); ++i) {
        health->TakeDamage(nullptr, true);
        // The mode is entered on the third blow too. The limit holds back the healing, not the
        // mode.
        EXPECT_TRUE(health->VengeanceMode);
        monsters[i]->GetHit(false, true, false);
        EXPECT_EQ(health->CurrentHealth, heartsAfterKill[i]) << "blow and kill " << i + 1;
    }
    EXPECT_EQ(health->VengeanceLimit(), 0);
}

TEST(HealthRules, HealsAndManaStayWithinTheirContainers) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}, .hearts = 1, .totalHearts = 3,
             .mana = 0, .totalMana = 3});
    game::Health* health = h.Hero()->Health;
    // 1 heart plus 10 stops at the 3 containers.
    health->Heal(10);
    EXPECT_EQ(health->CurrentHealth, 3);
    game::Mana* mana = h.Hero()->Mana;
    // Spending from 0 stays at 0, and gaining 2 twice would make 4 but stops at 3.
    mana->AlterMana(-1);
    EXPECT_EQ(mana->CurrentMana, 0);
    mana->AlterMana(2);
    mana->AlterMana(2);
    EXPECT_EQ(mana->CurrentMana, 3);
}

TEST(UnitRules, DirectionalAnimationNames) {
    struct Case {
        engine::Vec2 to;
        const char* name;
    };
    // The cosine of 30 degrees; together with 0.5 it makes a direction of length one to a slanted
    // neighbour.
    const float s = 0.8660254f;
    // Left and right give the same name, and no direction at all counts as straight. The last two
    // rows are neither of length one nor at a cell's angle: a steep (1, 2) is still a forward one,
    // as straight up needs no sideways part here.
    const std::vector<Case> cases{{{1, 0}, "AttackStraight"},     {{-1, 0}, "AttackStraight"},    {{0, 0}, "AttackStraight"},
                                  {{0, 1}, "AttackUp"},          {{0, -1}, "AttackDown"},        {{s, 0.5f}, "AttackUpForward"},
                                  {{-s, -0.5f}, "AttackDownForward"}, {{1, 2}, "AttackUpForward"}, {{1, -3}, "AttackDownForward"}};
    for (const Case& c : cases)
        EXPECT_EQ(game::BaseUnit::ChooseAnimDirection({0, 0}, c.to, game::PlayerAnimType::Attack), c.name) << c.to.x << "," << c.to.y;
    // The animation type supplies the front of the name and the direction the rest.
    EXPECT_EQ(game::BaseUnit::ChooseAnimDirection({0, 0}, {0, 1}, game::PlayerAnimType::Slash), "SlashUp");
}

TEST(UnitRules, ThePoolGrowsOnlyWhereItMay) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}});
    game::ObjectPooler* pool = game::ObjectPooler::SharedInstance.Get();
    ASSERT_NE(pool, nullptr);
    // The last two values are the number of clones wanted and whether the pool may make more when
    // none is free.
    pool->ItemsToPool.push_back({{"Fixed", [](engine::GameObject&) {}}, "Fixed", 1, false});
    pool->ItemsToPool.push_back({{"Growing", [](engine::GameObject&) {}}, "Growing", 1, true});
    // Counted after the entries are added, which shows that adding them makes no clones by itself.
    const size_t before = pool->PooledObjects.size();
    // Entries added after the pool filled itself have no clones yet: the first request of the
    // fixed one finds nothing, the growing one makes a clone per request while all are in use.
    EXPECT_EQ(pool->GetPooledObject("Fixed"), nullptr);
    engine::GameObject* first = pool->GetPooledObject("Growing");
    ASSERT_NE(first, nullptr);
    // An object counts as in use only while it is active. Without this line the next request could
    // return the same one.
    first->SetActive(true);
    engine::GameObject* second = pool->GetPooledObject("Growing");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool->PooledObjects.size(), before + 2);
    second->SetActive(true);
    // Switching an object off is how it goes back to the pool, so the next request gets the first
    // clone and the pool does not grow.
    first->SetActive(false);
    EXPECT_EQ(pool->GetPooledObject("Growing"), first);
    EXPECT_EQ(first->tag, "Growing");
    EXPECT_EQ(first->transform().parent(), &pool->PooledItemParent->transform());
}

} // namespace

namespace {

TEST(UnitRules, AMonsterKilledOutrightGoesAtOnceOtherwiseAfterItsDeathAnimation) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}, {EnemyType::Skeleton, At(2, 14)}}});
    game::BaseEnemy* mino = h.MonsterOn(At(0, 14));
    game::BaseEnemy* skeleton = h.MonsterOn(At(2, 14));
    // The two calls cover both ways to die: the Minotaur is removed outright, while the Skeleton
    // stays on the board for its death animation.
    mino->GetHit(true, false, false);
    skeleton->GetHit(false, true, true);
    EXPECT_EQ(h.Gm()->Counters.Kills, 2);
    EXPECT_EQ(h.Gm()->Counters.SkeletonsKilled, 1);
    EXPECT_EQ(h.Gm()->Counters.KillStreak, 1); // only the kill that counts for the streak
    // The dying body loses its tag and layer at once, so searches by tag no longer find it as a
    // monster, though its object still exists.
    EXPECT_EQ(skeleton->gameObject()->tag, "Untagged");
    EXPECT_EQ(skeleton->gameObject()->layer, 0);
    // Both cells are free straight away, even the one where a body is still playing its animation.
    EXPECT_TRUE(h.Cell(At(0, 14))->Walkable);
    EXPECT_EQ(h.Cell(At(2, 14))->Occupant(), nullptr);
    // A bomb's kill flashes "BombExplosion" where the monster stood.
    bool blast = false;
    for (auto& ref : game::ObjectPooler::SharedInstance->PooledObjects)
        if (ref && ref->tag == game::PoolTags::ORK_BOMB_EXPLOSION_EFFECT && ref->activeSelf()) blast = true;
    EXPECT_TRUE(blast);
    // The removal shows one frame later, and by then only the Skeleton's object is left.
    h.Step(1);
    EXPECT_EQ(engine::GameObject::Find("Minotaur"), nullptr);
    ASSERT_NE(engine::GameObject::Find("Skeleton"), nullptr);
    // The body goes about three seconds after the kill: it is still there after 2.9 and gone after
    // another 0.2.
    h.RunFor(2.9f);
    EXPECT_NE(engine::GameObject::Find("Skeleton"), nullptr);
    h.RunFor(0.2f);
    EXPECT_EQ(engine::GameObject::Find("Skeleton"), nullptr);
    EXPECT_TRUE(h.LivingMonsters().empty());
}

TEST(UnitRules, LavaSizzleAndVanish) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}, .lava = {At(0, 10)}});
    game::Hex* lava = h.Cell(At(0, 10));
    lava->PlayLavaSizzle();
    // The flare is looked for among the cell's children, since the effect has to be attached to
    // the cell that sizzles.
    bool flare = false;
    for (engine::Transform* t : lava->transform().children())
        flare = flare || (t->gameObject()->tag == game::PoolTags::LAVA_FLARE_EFFECT && t->gameObject()->activeSelf());
    EXPECT_TRUE(flare);
    // At the start of every hero turn a lava cell is closed again.
    lava->Walkable = true;
    // A whole turn is played to reach the next hero turn, where the cell opened by hand must be
    // closed.
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_FALSE(lava->Walkable);

    h.Gm()->Vanish();
    // Half a second is enough for the hero to fade out completely, while the portal effect is
    // still active.
    h.RunFor(0.5f);
    for (const auto& r : h.Hero()->SpriteRenderers) EXPECT_FLOAT_EQ(r->color.a, 0.0f);
    bool portal = false;
    for (auto& ref : game::ObjectPooler::SharedInstance->PooledObjects)
        if (ref && ref->tag == game::PoolTags::PORTAL_ACTIVATE && ref->activeSelf()) portal = true;
    EXPECT_TRUE(portal);
}

} // namespace
