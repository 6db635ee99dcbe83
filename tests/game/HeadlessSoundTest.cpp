// A headless game plays every sound through the recording back end, and renders none of them:
// the recorder needs a clip's name and length, not its samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/audio/AudioSource.h"
#include "game/content/audio/AudioPrefabs.h"
#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundNames.h"
#include "game/turn/GameState.h"
#include "game/misc/Session.h"
#include "game/ui/AudioManager.h"
#include "tests/support/GameHarness.h"

namespace {

using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

bool Played(const std::vector<std::string>& clips, std::string_view name) {
    return std::find(clips.begin(), clips.end(), name) != clips.end();
}

TEST(HeadlessSound, AGamePlayedHeadlessHearsItsSoundsWithoutRenderingOne) {
    {
        GameHarness h;
        engine::Instantiate(game::AudioPrefabs::AudioManager(game::SoundBank::Instance()));
        ASSERT_NE(game::AudioManager::Instance, nullptr);
        game::AudioManager::Instance->PlayBgm(game::BgmType::Game);
        GameSetup setup;
        setup.heroCell = 5;
        setup.monsters = {{game::EnemyType::Minotaur, 9}};
        h.Start(setup);
        // Past the quiet spell after the load, then the hop to 13 that strikes the Minotaur on 9.
        h.RunFor(0.5f);
        ASSERT_TRUE(h.PlayTurn(13)) << h.DescribeState();

        const std::vector<std::string> played = engine::Audio::Headless()->PlayedClips();
        EXPECT_TRUE(Played(played, game::sounds::GAME_THEME));
        EXPECT_TRUE(Played(played, game::sounds::HERO_HOP));
        for (const engine::AudioClipPtr& clip : game::SoundBank::Instance().Clips())
            EXPECT_FALSE(clip->IsRendered()) << clip->name;
    }
    game::Session::Begin();
}

} // namespace
