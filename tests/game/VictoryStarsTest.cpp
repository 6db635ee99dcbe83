// The victory panel's stars: under each star a caption names the condition that star stands
// for, lit with the star or dim when it was missed, so a player sees which one escaped him.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/enemies/BaseEnemy.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "game/scenes/OutcomePresenter.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

using engine::Rect;

// Each flag spoils exactly one star, and missedCaption is the text expected to stay dim because of
// it.
struct StarsCase {
    const char* name;
    bool monsterLeft, heartLost, overTurns;
    const char* missedCaption; // nullptr: every star lit
};

// Lets GoogleTest report a failing case by its name.
void PrintTo(const StarsCase& c, std::ostream* os) { *os << c.name; }

class VictoryStars : public ::testing::TestWithParam<StarsCase> {};

// The captions drawn under a star: the texts whose box spans the star's middle, below it.
std::vector<engine::Text*> CaptionsUnder(engine::GameObject* panel, const Rect& star) {
    std::vector<engine::Text*> out;
    const float middle = star.x + star.width / 2.0f;
    // The argument includes inactive objects, which is needed because the lit caption of a missed
    // star is switched off.
    for (auto* text : panel->GetComponentsInChildren<engine::Text>(true)) {
        // Screen y grows upwards here, so a caption's top edge must lie at or below the star's
        // bottom edge and less than 120 units under it. For a star at y = 300 that means a top
        // above 180 and up to 300.
        const Rect r = text->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect();
        if (r.x <= middle && middle <= r.x + r.width && r.y + r.height <= star.y && r.y + r.height > star.y - 120.0f)
            out.push_back(text);
    }
    return out;
}

TEST_P(VictoryStars, EachStarNamesItsConditionLitOrDim) {
    const StarsCase& c = GetParam();
    GameHarness h;
    GameSetup setup;
    setup.heroCell = GameHarness::CellAt(0, 6);
    // Without a monster the kill condition is met from the start. The Minotaur is left alive to
    // miss it.
    if (c.monsterLeft) setup.monsters = {{game::EnemyType::Minotaur, GameHarness::CellAt(2, 14)}};
    h.Build(setup);
    h.BeginFirstTurn();
    game::GameManager* gm = h.Gm();
    // The outcome is written straight into the fields the stars are judged by, so no turns have to
    // be played. This must happen before Victory is entered.
    h.Hero()->Health->BeenHitThisGame = c.heartLost;
    gm->Counters.TurnsRequiredForBonus = 5;
    // The limit itself still earns the star: 5 turns of 5 pass and 6 miss it.
    gm->Counters.TurnsThisGame = c.overTurns ? 6 : 5;
    gm->UpdateState(game::GameState::Victory);
    h.Step(2);
    ASSERT_TRUE(h.Outcome()->VictoryMenu->activeInHierarchy());

    const game::GameManager::LevelStars& stars = gm->LastLevelStars;
    // The order matters: entry i is compared with child i of Stars below, so turns, kills and
    // hearts must match the order in the scene.
    const bool earned[] = {stars.TurnBonus, stars.KillBonus, stars.HitBonus};
    EXPECT_EQ(earned[0], !c.overTurns);
    EXPECT_EQ(earned[1], !c.monsterLeft);
    EXPECT_EQ(earned[2], !c.heartLost);
    engine::GameObject* lit = engine::GameObject::Find("Stars");
    ASSERT_NE(lit, nullptr);
    // Stops the test before GetChild is called with an index that does not exist.
    ASSERT_EQ(lit->transform().childCount(), 3);
    std::vector<std::string> dark;
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* star = lit->transform().GetChild(i)->gameObject();
        SCOPED_TRACE(star->name);
        EXPECT_EQ(star->activeSelf(), earned[i]);
        const auto captions = CaptionsUnder(h.Outcome()->VictoryMenu.Get(), star->GetComponent<engine::RectTransform>()->ScreenRect());
        // A dim caption always, and the lit one over it with the star.
        ASSERT_EQ(captions.size(), 2u);
        EXPECT_EQ(captions[0]->text, captions[1]->text);
        EXPECT_FALSE(captions[0]->text.empty());
        int shown = 0;
        // Looks at the whole parent chain, so a caption hidden along with its star is not counted
        // as shown.
        for (engine::Text* t : captions) shown += t->gameObject()->activeInHierarchy();
        EXPECT_EQ(shown, earned[i] ? 2 : 1);
        if (!earned[i]) dark.push_back(captions[0]->text);
    }
    // Compares the whole list, so a second dim star fails the case just as a wrong caption does.
    if (c.missedCaption) EXPECT_EQ(dark, std::vector<std::string>{c.missedCaption});
    else EXPECT_TRUE(dark.empty());
}

// At most one condition is missed per case, which ties each caption to the star it explains.
INSTANTIATE_TEST_SUITE_P(Cases, VictoryStars,
                         ::testing::Values(StarsCase{"all earned", false, false, false, nullptr},
                                           StarsCase{"over the turns", false, false, true, "Within the turns"},
                                           StarsCase{"a monster left", true, false, false, "Every monster slain"},
                                           StarsCase{"a heart lost", false, true, false, "No heart lost"}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "over the turns" becomes "over_the_turns".
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

} // namespace
} // namespace valkyn::test
