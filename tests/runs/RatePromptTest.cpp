// The rate-the-game prompt: after the win of level 9 of an endless run when the rule allows it;
// fewer than three stars offer feedback, three or more the store; what each button leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/device/Device.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/device/Preferences.h"
#include "game/misc/Links.h"
#include "game/misc/RatingRequests.h"
#include "game/models/SaveSystem.h"
#include "game/turn/GameManager.h"
#include "game/ui/RateMessage.h"
#include "tests/support/GameHarness.h"

namespace {

using game::GameState;
using game::HexInfoType;
using game::PlayerSave;
using game::RateMessage;
using game::RatingRequests;
using valkyn::test::GameHarness;

// A level in progress with the hero one hop below the exit.
PlayerSave NearTheExit(int level) {
    PlayerSave save = GameHarness::FreshRun(level);
    // The record is marked as started and lists the hero alone, so the level resumes in progress
    // and a single hop wins it.
    save.Started = true;
    save.TurnsThisGame = 2;
    save.HexInfos = std::vector<game::HexInfo>{GameHarness::Record(HexInfoType::Player, GameHarness::CellAt(0, 16))};
    return save;
}

// Gives each prompt test clean preferences and a device of its own, and the steps they share:
// winning a level, finding the prompt and clicking a button.
class RatePromptTest : public ::testing::Test {
protected:
    RatePromptTest() {
        // Preferences outlast a single test, so they are cleared before and after. A request count
        // or a switch-off left behind would change whether the prompt shows.
        engine::Preferences::Reset();
        auto device = std::make_unique<engine::HeadlessDevice>();
        _device = device.get();
        engine::Device::SetBackend(std::move(device));
    }
    ~RatePromptTest() override {
        engine::Device::SetBackend(std::make_unique<engine::HeadlessDevice>());
        engine::Preferences::Reset();
    }

    // Returns null when there is no RateCanvas. A prompt that is found need not be showing: the
    // canvas is there after a win even when the rule keeps its menu hidden.
    RateMessage* Prompt() {
        engine::GameObject* canvas = engine::GameObject::Find("RateCanvas");
        return canvas ? canvas->GetComponent<RateMessage>() : nullptr;
    }
    // Wins the level with one hop onto the exit.
    void WinLevel(int level) {
        h.StartLevel(NearTheExit(level));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.PlayTurn(75));
        ASSERT_EQ(h.Gm()->State, GameState::Victory);
        // The prompt gets half a second to come up over the victory panel before a test looks for
        // it.
        h.RunFor(0.5f);
    }
    void Click(const std::string& name) {
        h.ClickButton(name);
        h.Step(2);
    }

    GameHarness h;
    engine::HeadlessDevice* _device = nullptr;
};

// One won level, whether requests were switched off before it, and whether the prompt must show.
struct ShowCase {
    const char* name;
    int level;
    bool switchedOff;
    bool shown;
};

class RatePromptShows : public RatePromptTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(RatePromptShows, AfterLevelNineWhenTheRuleAllows) {
    // This must come before the win, since the victory decides whether to ask.
    if (GetParam().switchedOff) RatingRequests::SwitchOff();
    WinLevel(GetParam().level);
    ASSERT_NE(Prompt(), nullptr);
    EXPECT_EQ(GameHarness::Showing("RateMenu"), GetParam().shown);
    EXPECT_TRUE(GameHarness::Showing("VictoryMenu")) << "the prompt is over the victory panel";
    // Only a prompt that was really shown counts as a request, so a win that does not ask uses
    // nothing up.
    EXPECT_EQ(RatingRequests::Load().RequestsThisYear, GetParam().shown ? 1 : 0);
    // Asked once, it does not ask again in this version; not asked, it still may.
    EXPECT_EQ(RatingRequests::AllowedNow(), !GetParam().shown && !GetParam().switchedOff);
}

// Levels 8 and 10 stand on both sides of 9, so a rule such as "from level nine on" would fail.
INSTANTIATE_TEST_SUITE_P(Cases, RatePromptShows,
                         ::testing::Values(ShowCase{"LevelNine", 9, false, true}, ShowCase{"LevelEight", 8, false, false},
                                           ShowCase{"LevelTen", 10, false, false}, ShowCase{"SwitchedOff", 9, true, false}),
                         [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

struct StarsCase {
    int stars;
    bool offersFeedback;
};

class RatePromptStars : public RatePromptTest, public ::testing::WithParamInterface<StarsCase> {};

// Chooses a star, checks which offer appears, then takes that offer and checks what it leaves
// behind.
TEST_P(RatePromptStars, FewerThanThreeOfferFeedbackAndThreeOrMoreTheStore) {
    WinLevel(9);
    ASSERT_TRUE(GameHarness::Showing("RateMenu"));
    EXPECT_TRUE(GameHarness::Showing("Arrow"));
    Click("Star" + std::to_string(GetParam().stars));
    // The small margin past the fade lets the alphas reach their end values, which are compared
    // with 0 and 1 below.
    h.RunFor(RateMessage::STAR_FADE + 0.05f);
    EXPECT_EQ(Prompt()->StarsChosen(), GetParam().stars);
    EXPECT_FALSE(GameHarness::Showing("Arrow"));
    const bool feedback = GetParam().offersFeedback;
    EXPECT_EQ(GameHarness::Showing("FeedbackBtn"), feedback);
    EXPECT_EQ(GameHarness::Showing("BadText"), feedback);
    EXPECT_EQ(GameHarness::Showing("RateBtn"), !feedback);
    EXPECT_EQ(GameHarness::Showing("GoodText"), !feedback);
    for (int i = 1; i <= 5; ++i) {
        auto* lit = engine::GameObject::Find("Star" + std::to_string(i) + "Lit")->GetComponent<engine::CanvasGroup>();
        // The stars light up to the chosen one: with 3 chosen, Star1Lit to Star3Lit are at 1 and
        // the other two at 0.
        EXPECT_FLOAT_EQ(lit->alpha, i <= GetParam().stars ? 1.0f : 0.0f) << "star " << i;
    }
    // The offered button opens its address and ends the requests for good.
    Click(feedback ? "FeedbackBtn" : "RateBtn");
    h.RunFor(0.4f);
    const game::Links links = game::Links::Current();
    // Exactly one link may be opened: 2 stars lead to the contact address and 3 to the store.
    EXPECT_EQ(_device->openedLinks, std::vector<std::string>{feedback ? links.Contact : links.Store});
    EXPECT_FALSE(GameHarness::Showing("RateMenu"));
    EXPECT_TRUE(RatingRequests::Load().Off);
}

// All five stars are tried, with the change of offer between 2 and 3.
INSTANTIATE_TEST_SUITE_P(Cases, RatePromptStars,
                         ::testing::Values(StarsCase{1, true}, StarsCase{2, true}, StarsCase{3, false}, StarsCase{4, false},
                                           StarsCase{5, false}),
                         [](const ::testing::TestParamInfo<StarsCase>& info) { return std::to_string(info.param.stars) + "Stars"; });

// A button that leaves the prompt without rating, and whether it ends the requests for good.
struct LeaveCase {
    const char* name;
    const char* button;
    bool switchesOff;
};

class RatePromptLeaves : public RatePromptTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(RatePromptLeaves, LaterOnlyHidesItAndClosingEndsTheRequests) {
    WinLevel(9);
    Click(GetParam().button);
    h.RunFor(0.4f);
    EXPECT_FALSE(GameHarness::Showing("RateMenu"));
    // Neither way out may open a link.
    EXPECT_TRUE(_device->openedLinks.empty());
    // Later leaves Off unset, although showing the prompt has already counted as a request.
    EXPECT_EQ(RatingRequests::Load().Off, GetParam().switchesOff);
}

INSTANTIATE_TEST_SUITE_P(Cases, RatePromptLeaves,
                         ::testing::Values(LeaveCase{"Later", "LaterBtn", false}, LeaveCase{"Close", "RateCloseBtn", true}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

} // namespace
