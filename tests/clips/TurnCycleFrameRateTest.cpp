/*
 * Plays one scripted turn headless and checks that a coarse frame step changes neither its outcome
 * nor the timing of its sounds. A setup goes into a harness, RunCycle taps a cell and steps frames
 * while it fills Moments, and the tests then compare a Snapshot of the board or the recorded audio
 * with those moments. The setup must be started and on the hero's turn before the tap. Two shorter
 * tests cover the spear picture and the silence of effects during level building; the sound tests
 * also begin a new session before and after, because they set static game state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/audio/AudioSource.h"
#include "game/board/BoardLayout.h"
#include "game/misc/Session.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/content/UnitAnimations.h"
#include "game/content/audio/AudioPrefabs.h"
#include "game/content/audio/SoundBank.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Demon.h"
#include "game/enemies/Ork.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/ui/AudioManager.h"
#include "game/ui/PlaySoundOnShow.h"
#include "game/units/Bomb.h"
#include "game/units/Health.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

GameSetup HeroAlone() {
    GameSetup s;
    s.heroCell = At(0, 4);
    return s;
}

// The hero hops from (0, 4) to (0, 6) between two Minotaurs, which stay next to him and die of
// one strike after the other; the Skeleton (three cells up the left diagonal) and the Demon (three cells up the
// column) shoot him; the Ork throws its bomb next to him.
GameSetup Cycle() {
    // Builds on HeroAlone, so the hero starts on (0, 4) here too and only the monsters and hearts
    // differ.
    GameSetup s = HeroAlone();
    s.monsters = {{EnemyType::Minotaur, At(1, 5)},
                  {EnemyType::Minotaur, At(-1, 5)},
                  {EnemyType::Skeleton, At(-3, 9)},
                  {EnemyType::Demon, At(0, 12)},
                  {EnemyType::Ork, At(3, 9)}};
    // Five hearts leave the hero alive with three after the two shots that the tests expect to
    // land.
    s.hearts = s.totalHearts = 5;
    return s;
}
// The tap and the expected final hero cell both use this pair, so they cannot drift apart.
constexpr int HOP_TO_COLUMN = 0, HOP_TO_HALF_ROW = 6;

// What stands where, and what the hero has left.
struct Board {
    // Keyed by cell id and holding text rather than pointers, so boards from two separate
    // harnesses can be compared by value.
    std::map<int, std::string> occupants;
    int heroCell = -1;
    int hearts = -1;
    bool operator==(const Board&) const = default;
};

// Walks every cell of the layout and leaves empty ones out of the map, so a monster that is
// missing or on another cell makes two snapshots unequal.
Board Snapshot(const GameHarness& h) {
    Board b;
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::FieldItem* item = h.Cell(place.id)->Occupant();
        if (!item) continue;
        // This fallback keeps an occupant of no listed type in the comparison instead of dropping
        // it.
        std::string what = "item";
        // The type number goes into the text, so a Skeleton standing where a Demon should be
        // counts as a difference.
        if (auto* e = dynamic_cast<game::BaseEnemy*>(item)) what = "monster " + std::to_string(static_cast<int>(e->EnemyType));
        else if (dynamic_cast<game::Bomb*>(item)) what = "bomb";
        else if (dynamic_cast<game::Player*>(item)) what = "hero";
        b.occupants[place.id] = what;
    }
    // A hero without a cell is recorded as -1 rather than dereferencing null.
    b.heroCell = h.Hero()->CurrentHex ? h.Hero()->CurrentHex->HexId : -1;
    b.hearts = h.Hero()->Health->CurrentHealth;
    return b;
}

// Moments of the cycle as the rules show them, in scaled seconds.
struct Moments {
    // An optional stays empty if its moment never came, and RunCycle fills it only once, with the
    // first frame that shows it.
    std::optional<double> execute, throwRelease, demonShot;
    std::vector<double> minotaurDeaths, heartsLost;
};

// Taps the cell and runs frames of dt seconds until the next hero turn, noting the moments.
bool RunCycle(GameHarness& h, int cell, float dt, Moments& m) {
    // States logged before the tap are skipped, otherwise the hero turn already running could be
    // mistaken for the next one.
    const size_t before = h.States().size();
    // The monsters are looked up before the tap, while they still stand on their starting cells.
    // The Minotaurs die during the cycle, so they are held by Ref, which reads as null once its
    // object is destroyed.
    std::vector<engine::Ref<game::BaseEnemy>> minotaurs{h.MonsterOn(At(1, 5)), h.MonsterOn(At(-1, 5))};
    // The unchecked casts rely on Cycle() having put an Ork and a Demon on exactly these cells.
    // Both are read after every frame, so they must outlive the cycle.
    auto* ork = static_cast<game::Ork*>(h.MonsterOn(At(3, 9)));
    auto* demon = static_cast<game::Demon*>(h.MonsterOn(At(0, 12)));
    int hearts = h.Hero()->Health->CurrentHealth;
    h.TapCell(cell);
    // Thirty seconds of game time: about 1800 frames at 1/60 s and 300 at 1/10 s.
    const int cap = static_cast<int>(30.0f / dt);
    for (int i = 0; i < cap; ++i) {
        h.engine().Frame(dt);
        // Read after the frame has run, so each noted moment is the time of the frame in which the
        // change became visible.
        const double now = engine::Time::time;
        const auto& states = h.States();
        for (size_t k = before; k < states.size(); ++k)
            if (states[k].first == GameState::PlayerExecute && !m.execute) m.execute = now;
        for (auto& mino : minotaurs)
            if (mino.Get() && mino->Dead) {
                // Clearing the reference after noting the death keeps the same Minotaur from being
                // counted again next frame.
                m.minotaurDeaths.push_back(now);
                mino = nullptr;
            }
        if (!m.throwRelease && ork->HandBomb && !ork->HandBomb->enabled()) m.throwRelease = now;
        if (!m.demonShot && demon->ArrowSpawn && !demon->ArrowSpawn->activeSelf()) m.demonShot = now;
        // Adds one entry per heart, so a drop from 5 to 3 within a single frame gives two entries
        // with the same time.
        for (int lost = h.Hero()->Health->CurrentHealth; hearts > lost; --hearts) m.heartsLost.push_back(now);
        bool executed = false;
        // The cycle is over only when a PlayerTurn follows a PlayerExecute in the log; the order
        // matters, so the scan starts again from the tap each frame.
        for (size_t k = before; k < states.size(); ++k) {
            if (states[k].first == GameState::PlayerExecute) executed = true;
            if (executed && states[k].first == GameState::PlayerTurn) return true;
        }
    }
    // ADD_FAILURE does not leave the function, so false is returned for the caller's ASSERT_TRUE
    // to stop the test.
    ADD_FAILURE() << "no next hero turn within 30 s at a step of " << dt << ": " << h.DescribeState();
    return false;
}

TEST(TurnCycleFrameRate, AtTenFramesASecondTheCycleEndsOnTheSameBoardAsAtSixty) {
    std::vector<Board> boards;
    for (float dt : {1.0f / 60.0f, 1.0f / 10.0f}) {
        SCOPED_TRACE(testing::Message() << "step " << dt);
        GameHarness h;
        h.Start(Cycle());
        ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn);
        Moments m;
        ASSERT_TRUE(RunCycle(h, At(HOP_TO_COLUMN, HOP_TO_HALF_ROW), dt, m));
        // Everything the cycle is about happened: the strike, both shots and the throw.
        EXPECT_EQ(m.minotaurDeaths.size(), 2u);
        EXPECT_TRUE(m.demonShot.has_value());
        EXPECT_TRUE(m.throwRelease.has_value());
        // One heart for each of the two shots; the bomb has only been thrown and still lies on the
        // board, as the count below checks.
        EXPECT_EQ(m.heartsLost.size(), 2u);
        const Board board = Snapshot(h);
        EXPECT_EQ(board.heroCell, At(HOP_TO_COLUMN, HOP_TO_HALF_ROW));
        EXPECT_EQ(std::count_if(board.occupants.begin(), board.occupants.end(), [](const auto& o) { return o.second == "bomb"; }), 1);
        EXPECT_FALSE(h.LogContains("no handler for animation event")) << "a clip called into nobody";
        // The assertions above leave the test when they fail, so the comparison after the loop is
        // reached only with both boards present.
        boards.push_back(board);
    }
    EXPECT_TRUE(boards[0] == boards[1]);
}

// The clips play at the moments the rules show: each sound in the frame of its moment.
class CycleSounds : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override { game::Session::Begin(); }
    // Runs even when an assertion ends the test early, and after the harness local to the test
    // body is gone.
    void TearDown() override { game::Session::Begin(); }
};

TEST_P(CycleSounds, ATurnCyclePlaysEachSoundAtItsMoment) {
    const float dt = GetParam();
    GameHarness h;
    engine::Instantiate(game::AudioPrefabs::AudioManager(game::SoundBank::Instance()));
    h.Start(Cycle());
    // The harness places the level itself, so it marks the board as built.
    game::MapManager::Initialized = true;
    // Waits 0.1 s beyond the delay that holds effects back after loading, so that the cycle's
    // first sounds are not swallowed.
    h.RunFor(game::AudioManager::SFX_DELAY_AFTER_LOAD + 0.1f);
    engine::HeadlessAudio& rec = *engine::Audio::Headless();
    // Drops whatever start-up played, so the counts below concern the cycle alone.
    rec.Clear();
    Moments m;
    ASSERT_TRUE(RunCycle(h, At(HOP_TO_COLUMN, HOP_TO_HALF_ROW), dt, m));
    // The optionals are dereferenced in the case table below, so an absent moment has to stop the
    // test here.
    ASSERT_TRUE(m.execute && m.throwRelease && m.demonShot);
    ASSERT_EQ(m.minotaurDeaths.size(), 2u);
    // One strike animation after the other.
    EXPECT_GE(m.minotaurDeaths[1] - m.minotaurDeaths[0], game::UnitAnimations::HERO_ATTACK_DURATION - 1e-4);
    ASSERT_EQ(m.heartsLost.size(), 2u);

    std::map<std::string, std::vector<double>> played;
    for (const auto& r : rec.records())
        if (r.action == engine::HeadlessAudio::Record::Action::OneShot) played[r.clip].push_back(r.time);
    // Expects exactly one play and returns its time. A clip never heard gives -1, which avoids
    // reading the front of an empty list and lets the remaining checks run.
    auto once = [&](const std::string& name) -> double {
        EXPECT_EQ(played[name].size(), 1u) << name;
        return played[name].empty() ? -1.0 : played[name].front();
    };
    // One frame of tolerance plus a little for rounding: 0.100001 s at ten frames a second.
    const double frame = dt + 1e-6;
    struct Case {
        const char* sound;
        double moment;
    };
    const double hitA = m.heartsLost[0], hitB = m.heartsLost[1];
    // Which shot lands first is left open, so a hit sound may match either lost heart.
    auto atAHit = [&](double t) { return std::fabs(t - hitA) <= frame || std::fabs(t - hitB) <= frame; };
    const Case cases[] = {
        {"hero_hop", *m.execute},
        {"hero_strike_1", m.minotaurDeaths[0]},
        {"hero_strike_2", m.minotaurDeaths[1]},
        {"ork_throw", *m.throwRelease},
        {"demon_shoot", *m.demonShot},
    };
    for (const Case& c : cases) EXPECT_NEAR(once(c.sound), c.moment, frame) << c.sound;
    // The two blows land on the hero with their own sounds, and the shield answers.
    EXPECT_TRUE(atAHit(once("skeleton_missile_hit")));
    EXPECT_TRUE(atAHit(once("demon_arrow_hit")));
    // The block may sound more than once, so only its first play is checked, and the list must not
    // be empty for that.
    ASSERT_FALSE(played["hero_block"].empty());
    EXPECT_TRUE(atAHit(played["hero_block"].front()));
    // The missile is heard as it leaves, before it lands.
    EXPECT_LT(once("skeleton_attack"), played["skeleton_missile_hit"].front());
    // Each Minotaur cries as it dies.
    std::vector<double> cries;
    // Any of the three cries may be chosen for either death, so their plays are pooled.
    for (const char* cry : {"minotaur_death_1", "minotaur_death_2", "minotaur_death_3"})
        for (double t : played[cry]) cries.push_back(t);
    // The pool is ordered by clip name, while the deaths are in time order; sorting lets them be
    // compared index by index.
    std::sort(cries.begin(), cries.end());
    ASSERT_EQ(cries.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(cries[i], m.minotaurDeaths[i], frame);
}

// A step of 0.1 lies above the 0.05 threshold and is named TenFps; 1/60, about 0.017, is named
// SixtyFps.
INSTANTIATE_TEST_SUITE_P(Rates, CycleSounds, ::testing::Values(1.0f / 60.0f, 1.0f / 10.0f),
                         [](const auto& info) { return std::string(info.param > 0.05f ? "TenFps" : "SixtyFps"); });

TEST(HeroSpear, ThePictureInHandFollowsHoldingSpear) {
    GameHarness h;
    h.Start(HeroAlone());
    engine::Transform* spear = h.Hero()->transform().Find(std::string(game::UnitAnimations::FIGURE) + "/" +
                                                          game::UnitAnimations::HERO_SPEAR);
    ASSERT_NE(spear, nullptr);
    auto* picture = spear->gameObject()->GetComponent<engine::SpriteRenderer>();
    engine::Animator* animator = h.Hero()->Animator;
    // Covers both directions of the switch and ends on false, so the strike below starts with the
    // spear hidden.
    for (bool holding : {true, false, true, false}) {
        animator->SetBool("HoldingSpear", holding);
        h.Step(1);
        EXPECT_EQ(picture->enabled(), holding);
    }
    // Through a strike too: the clip in between does not bring the spear back.
    animator->SetTrigger("AttackStraight");
    h.Step(3);
    EXPECT_FALSE(picture->enabled());
}

TEST(EffectSounds, StaySilentWhileTheLevelIsBuilt) {
    game::Session::Begin();
    {
        GameHarness h;
        engine::Instantiate(game::AudioPrefabs::AudioManager(game::SoundBank::Instance()));
        h.Start(HeroAlone());
        h.RunFor(game::AudioManager::SFX_DELAY_AFTER_LOAD + 0.1f);
        engine::HeadlessAudio& rec = *engine::Audio::Headless();
        // The same effect is shown twice in one level, so the built flag is what decides between
        // silence and sound.
        for (bool built : {false, true}) {
            rec.Clear();
            game::MapManager::Initialized = built;
            engine::GameObject* blast = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::ORK_BOMB_EXPLOSION_EFFECT);
            ASSERT_NE(blast, nullptr);
            blast->SetActive(true);
            // Checked straight after activation, with no frame in between: showing the object is
            // itself what plays the blast.
            EXPECT_EQ(rec.PlayedClips(), built ? std::vector<std::string>{"bomb_blast"} : std::vector<std::string>{}) << built;
            blast->SetActive(false);
            h.RunFor(0.2f);
        }
    }
    // Called after the inner scope has destroyed the harness and its level.
    game::Session::Begin();
}

} // namespace
