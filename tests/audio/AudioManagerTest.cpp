/*
 * Runs the audio manager against a headless backend that records plays, stops and volume changes
 * instead of making sound. Each test loads scenes through a harness, moves time forward in steps
 * of a sixtieth of a second and then reads the records, told apart by the id of the effects source
 * or the music source. The fixture begins past the quiet spell that follows a load and with an
 * empty record, so counts start from zero. Session state, settings and the board callback are
 * static and outlive a single test, so they are reset around each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/audio/AudioSource.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "game/content/audio/AudioPrefabs.h"
#include "game/misc/Session.h"
#include "game/content/audio/SoundBank.h"
#include "game/models/SaveSystem.h"
#include "game/ui/AudioManager.h"
#include "game/ui/ClickAudio.h"
#include "game/ui/Loader.h"
#include "game/ui/PlaySoundOnShow.h"
#include "game/ui/PopupAudio.h"
#include "tests/support/Harness.h"

namespace {

using engine::AudioClip;
using engine::AudioClipPtr;
using engine::GameObject;
using engine::HeadlessAudio;
using Action = HeadlessAudio::Record::Action;
using game::AudioManager;
using game::BgmType;

// Makes a mono clip at 1000 samples a second, so the default 0.2 s is 200 samples. The music
// themes use 60 s, longer than the tests run, so a track does not end in the middle of a fade.
AudioClipPtr Clip(const char* name, float seconds = 0.2f) {
    return std::make_shared<AudioClip>(AudioClip{name, 1000, 1, std::vector<float>(static_cast<size_t>(seconds * 1000), 0.1f)});
}

class AudioManagerTest : public ::testing::Test {
protected:
    // Static state is reset before the harness exists, so the first scene is built under default
    // settings. The ASSERT guards the tests, which all use the manager pointer without checking
    // it.
    void SetUp() override {
        game::Session::Begin();
        game::SaveSystem::CurrentSettingsSave = game::SettingsSave{};
        game::PlaySoundOnShow::BoardInitialized = nullptr;
        _h = std::make_unique<valkyn::test::Harness>();
        LoadScene("Splash");
        _manager = AudioManager::Instance;
        ASSERT_NE(_manager, nullptr);
        // Past the quiet spell after the first load.
        _h->RunFor(0.5f);
        Rec().Clear();
    }
    // The harness goes first, taking its scene objects with it, and only then is the session begun
    // afresh. Clearing the callback matters because a test may have stored a lambda that refers to
    // its own local variables.
    void TearDown() override {
        _h.reset();
        game::Session::Begin();
        game::PlaySoundOnShow::BoardInitialized = nullptr;
        game::Session::Begin();
    }

    // Every scene carries a manager, as every scene of the game does: only the first one lives.
    void LoadScene(const std::string& name) {
        _h->LoadScene(name, [this] {
            GameObject* root = GameObject::Create("AudioManager");
            // Effects and music get a source each, so that their records can be told apart and one
            // can be disabled without the other. The music source starts at volume zero, from
            // which the first fade rises.
            auto* sfx = root->AddComponent<engine::AudioSource>();
            auto* bgm = root->AddComponent<engine::AudioSource>();
            bgm->loop = true;
            bgm->playOnAwake = true;
            bgm->SetVolume(0.0f);
            auto* m = root->AddComponent<AudioManager>();
            m->SfxAudioSource = sfx;
            m->BgmSource = bgm;
            m->PopupEnabled = _popupOpen;
            m->PopupDisabled = _popupClose;
            m->MainMenuBgm = _menu;
            m->GameBg = _game;
        });
    }

    HeadlessAudio& Rec() { return *engine::Audio::Headless(); }
    uint64_t SfxId() const { return _manager->SfxAudioSource.Get()->SourceId(); }
    uint64_t BgmId() const { return _manager->BgmSource.Get()->SourceId(); }

    // Returns copies in recorded order, so the result stays valid after the record is cleared.
    std::vector<HeadlessAudio::Record> Records(Action action, uint64_t source) {
        std::vector<HeadlessAudio::Record> out;
        for (const auto& r : Rec().records())
            if (r.action == action && r.source == source) out.push_back(r);
        return out;
    }
    size_t OneShots(const std::string& clip) {
        size_t n = 0;
        for (const auto& r : Records(Action::OneShot, SfxId())) n += r.clip == clip;
        return n;
    }
    // The volume in force at a moment is that of the last change at or before it. With no change
    // yet the answer is 0, the volume LoadScene gives the music source. The small allowance keeps
    // rounding from hiding a record made at that very time.
    float BgmVolumeAt(double time) {
        float v = 0.0f;
        for (const auto& r : Records(Action::Volume, BgmId()))
            if (r.time <= time + 1e-9) v = r.volume;
        return v;
    }
    // Scaled time of the first volume record at the target.
    double ReachedAt(float target, double after) {
        // Times before the given one are skipped, so an earlier fade to the same level is not
        // mistaken for this one. The answer is -1 if the level is never reached, which lies far
        // from the times the tests expect.
        for (const auto& r : Records(Action::Volume, BgmId()))
            if (r.time >= after && std::fabs(r.volume - target) < 1e-6f) return r.time;
        return -1.0;
    }

    // Hands out a reference to the live settings, so a test's change is what the manager reads
    // next.
    static game::SettingsSave& Settings() { return *game::SaveSystem::CurrentSettingsSave; }

    AudioClipPtr _popupOpen = Clip("popup_open"), _popupClose = Clip("popup_close");
    AudioClipPtr _menu = Clip("menu_theme", 60.0f), _game = Clip("game_theme", 60.0f);
    std::unique_ptr<valkyn::test::Harness> _h;
    AudioManager* _manager = nullptr;
};

TEST_F(AudioManagerTest, RepeatGuardDropsTheSameNameWithinATenthOfASecond) {
    struct Case {
        const char* what;
        double gap;
        bool sameName;
        size_t plays;
    };
    const Case cases[] = {
        {"same moment", 0.0, true, 1},
        {"half the window", 0.05, true, 1},
        {"exactly the window", AudioManager::REPEAT_WINDOW, true, 1},
        {"just past the window", AudioManager::REPEAT_WINDOW + 1e-3, true, 2},
        {"another name at once", 0.0, false, 2},
    };
    double t = 10.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rec().Clear();
        // Ten seconds between cases keep one case's sounds out of the next one's window. The clock
        // is set by hand and no frame is run, so the gap is exactly the one in the table.
        t += 10.0;
        // Two clip objects: the name is the key, not the clip.
        AudioClipPtr first = Clip(c.what), second = Clip(c.sameName ? c.what : "other");
        engine::Time::realtimeSinceStartup = t;
        _manager->PlaySound(first);
        engine::Time::realtimeSinceStartup = t + c.gap;
        _manager->PlaySound(second);
        EXPECT_EQ(Records(Action::OneShot, SfxId()).size(), c.plays);
    }
    // Nothing is checked afterwards: the call only has to accept a null clip without crashing.
    _manager->PlaySound(nullptr);
}

// The guard must measure real time. Game time stands still at scale zero, so by that clock the
// second click would come 0 s after the first and be dropped.
TEST_F(AudioManagerTest, RepeatsInThePausedGameAreStillHeard) {
    engine::Time::timeScale = 0.0f;
    auto click = Clip("button_click");
    _manager->PlaySound(click);
    _h->Step(12);  // 0.2 s of real time, none of game time
    _manager->PlaySound(click);
    EXPECT_EQ(OneShots("button_click"), 2u);
    engine::Time::timeScale = 1.0f;
}

// Two openings at the same instant carry the same clip name, which PlaySound would reduce to one.
TEST_F(AudioManagerTest, PopupSoundsSkipTheRepeatGuard) {
    _manager->PlayPopupEnabledAudio();
    _manager->PlayPopupEnabledAudio();
    _manager->PlayPopupDisabledAudio();
    EXPECT_EQ(OneShots("popup_open"), 2u);
    EXPECT_EQ(OneShots("popup_close"), 1u);
}

TEST_F(AudioManagerTest, SoundToggleSilencesEffectsAndMusicToggleStopsAndResumesTheTrack) {
    _manager->ToggleAudio(false);
    _manager->PlaySound(Clip("hero_hop"));
    EXPECT_EQ(OneShots("hero_hop"), 0u);
    _manager->ToggleAudio(true);
    // Longer than the repeat window, so the second request is heard whether or not the silenced
    // one was remembered by the guard.
    _h->RunFor(0.2f);
    _manager->PlaySound(Clip("hero_hop"));
    EXPECT_EQ(OneShots("hero_hop"), 1u);

    _manager->PlayBgm(BgmType::Menu);
    _manager->ToggleMusic(false);
    EXPECT_EQ(Records(Action::Stop, BgmId()).size(), 1u);
    EXPECT_FALSE(_manager->BgmSource.Get()->isPlaying());
    _manager->ToggleMusic(true);
    auto plays = Records(Action::Play, BgmId());
    // One play from PlayBgm and one from switching music back on. The second must name the same
    // track and still loop.
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays.back().clip, "menu_theme");
    EXPECT_TRUE(plays.back().loop);
}

TEST_F(AudioManagerTest, EffectsComeBackFourTenthsOfASecondAfterEachSceneLoad) {
    auto strike = Clip("hero_strike_1");
    LoadScene("GameScene");
    // 0.3 s lies inside the quiet spell of 0.4 s, and the further 0.15 s makes 0.45 s, just past
    // it. That step is also longer than the repeat window, so the guard cannot be what silences
    // the second request.
    _h->RunFor(0.3f);
    _manager->PlaySound(strike);
    EXPECT_EQ(OneShots("hero_strike_1"), 0u) << "effects requested while the scene builds are not heard";
    _h->RunFor(0.15f);
    _manager->PlaySound(strike);
    EXPECT_EQ(OneShots("hero_strike_1"), 1u);
}

TEST_F(AudioManagerTest, WithSoundOffEffectsStayOffAfterEveryLoad) {
    Settings().Audio = false;
    for (const char* scene : {"MainMenu", "GameScene", "GameScene"}) {
        SCOPED_TRACE(scene);
        LoadScene(scene);
        // 0.6 s is past the moment at which effects would come back, so this shows that the end of
        // the quiet spell respects the setting.
        _h->RunFor(0.6f);
        EXPECT_FALSE(_manager->SfxAudioSource.Get()->enabled());
        _manager->PlaySound(Clip(scene));
        EXPECT_EQ(OneShots(scene), 0u);
    }
}

TEST_F(AudioManagerTest, AQuickSecondLoadRestartsTheQuietSpell) {
    LoadScene("MainMenu");
    _h->RunFor(0.3f);
    LoadScene("GameScene");
    _h->RunFor(0.2f);  // 0.5 s after the first load, 0.2 s after the second
    // If the first load's wait were still running, it would have enabled effects 0.4 s after that
    // load, only 0.1 s after the second one. The last check comes 0.45 s after the second load,
    // when its own spell is over.
    EXPECT_FALSE(_manager->SfxAudioSource.Get()->enabled());
    _h->RunFor(0.25f);
    EXPECT_TRUE(_manager->SfxAudioSource.Get()->enabled());
}

TEST_F(AudioManagerTest, OneManagerSurvivesLoadsAndLaterCopiesRemoveThemselves) {
    for (const char* scene : {"MainMenu", "GameScene"}) {
        LoadScene(scene);
        // Gives the new scene's copy time to notice the first manager and remove itself. Objects
        // already marked for destruction are not counted.
        _h->Step(2);
        EXPECT_EQ(AudioManager::Instance, _manager);
        size_t managers = 0;
        for (const auto& object : _h->engine().world().objects())
            managers += object->name == "AudioManager" && !object->IsDestroyPending();
        EXPECT_EQ(managers, 1u) << scene;
    }
    // The copies never subscribed: one load disables and re-enables the effects once.
    Rec().Clear();
    LoadScene("GameScene");
    _h->RunFor(0.5f);
    EXPECT_TRUE(_manager->SfxAudioSource.Get()->enabled());
}

TEST_F(AudioManagerTest, FirstTrackFadesInToItsVolumeOverTwoSeconds) {
    const double start = engine::Time::time;
    _manager->PlayBgm(BgmType::Menu);
    auto plays = Records(Action::Play, BgmId());
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].clip, "menu_theme");
    EXPECT_TRUE(plays[0].loop);
    _h->RunFor(2.5f);
    // A straight fade from 0 to 0.35 in two seconds stands at 0.175 after one. A frame changes the
    // volume by about 0.003, so the tolerance covers some three frames.
    EXPECT_NEAR(BgmVolumeAt(start + 1.0), 0.35f * 0.5f, 0.01f);
    // One and a half frames of slack, because the fade can only reach its target on a frame and
    // not at the exact second.
    EXPECT_NEAR(ReachedAt(0.35f, start), start + 2.0, 1.5 / 60.0);
    EXPECT_FLOAT_EQ(_manager->BgmSource.Get()->volume(), 0.35f);
    EXPECT_TRUE(AudioManager::MusicStarted());
}

TEST_F(AudioManagerTest, SwitchingTracksFadesOutSwapsAndFadesBackIn) {
    _manager->PlayBgm(BgmType::Menu);
    _h->RunFor(2.5f);
    const double t0 = engine::Time::time;
    _manager->PlayBgm(BgmType::Game);
    // The type changes at the request, two seconds before the new clip starts. Other code asking
    // in between is told the track that was chosen, not the one still fading out.
    EXPECT_EQ(AudioManager::CurrentBgmType(), BgmType::Game);
    _h->RunFor(4.5f);

    EXPECT_NEAR(BgmVolumeAt(t0 + 1.0), 0.35f * 0.5f, 0.01f) << "halfway through the fade-out";
    const double silent = ReachedAt(0.0f, t0);
    EXPECT_NEAR(silent, t0 + 2.0, 1.5 / 60.0);
    auto plays = Records(Action::Play, BgmId());
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].clip, "game_theme");
    // The swap falls in the same frame as the zero volume, so neither an audible cut nor a gap
    // separates the tracks.
    EXPECT_NEAR(plays[1].time, silent, 1e-9) << "the new track starts when the old one is silent";
    // The slack is a frame wider than for one fade, since two fades in a row can each end up to a
    // frame late.
    EXPECT_NEAR(ReachedAt(0.35f, silent), t0 + 4.0, 2.5 / 60.0);
    EXPECT_FLOAT_EQ(_manager->BgmSource.Get()->volume(), 0.35f);
}

TEST_F(AudioManagerTest, TheGameTrackPlaysOnAcrossGameScenes) {
    _manager->PlayBgm(BgmType::Game);
    _h->RunFor(2.5f);
    Rec().Clear();
    // Asking for the track that is already current must leave no trace: no new Play, which would
    // start the theme over, and no volume change, which would be heard as a dip. The first fade is
    // cleared from the record beforehand.
    for (int level = 0; level < 2; ++level) {
        LoadScene("GameScene");
        _h->Step();
        _manager->PlayBgm(BgmType::Game);
        _h->RunFor(2.5f);
    }
    EXPECT_TRUE(Records(Action::Play, BgmId()).empty());
    EXPECT_TRUE(Records(Action::Volume, BgmId()).empty());
    EXPECT_TRUE(_manager->BgmSource.Get()->isPlaying());
}

TEST_F(AudioManagerTest, WithMusicOffTheChosenTrackIsStillRemembered) {
    Settings().Music = false;
    _manager->PlayBgm(BgmType::Game);
    EXPECT_FALSE(_manager->BgmSource.Get()->enabled());
    EXPECT_TRUE(Records(Action::Play, BgmId()).empty());
    EXPECT_EQ(AudioManager::CurrentBgmType(), BgmType::Game);
    _h->RunFor(2.5f);
    // The wait lets whatever the first request set going come to an end before the record is
    // emptied, so anything found later belongs to the second request.
    Rec().Clear();
    _manager->PlayBgm(BgmType::Game);
    _h->RunFor(2.5f);
    EXPECT_TRUE(Rec().records().empty()) << "a request for the remembered track does nothing";

    // Turning music on later plays the remembered track.
    _manager->ToggleMusic(true);
    auto plays = Records(Action::Play, BgmId());
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].clip, "game_theme");
}

TEST_F(AudioManagerTest, TheLastOfQuickSwitchesDecidesTheTrack) {
    _manager->PlayBgm(BgmType::Menu);
    _h->RunFor(2.5f);
    _manager->PlayBgm(BgmType::Game);
    _h->RunFor(1.0f);
    // Comes one second into the two-second fade-out, with the menu theme still playing. The swap
    // takes the track wanted when silence is reached, so the game theme is never started and the
    // menu theme starts a second time.
    _manager->PlayBgm(BgmType::Menu);
    // Five seconds outlast a whole fade out and in, which take four.
    _h->RunFor(5.0f);
    auto plays = Records(Action::Play, BgmId());
    ASSERT_EQ(plays.size(), 2u) << "one start, one swap";
    EXPECT_EQ(plays[1].clip, "menu_theme");
    EXPECT_FLOAT_EQ(_manager->BgmSource.Get()->volume(), 0.35f);
}

TEST_F(AudioManagerTest, CompanionsPlayThroughTheManager) {
    GameObject* panel = GameObject::Create("Panel");
    GameObject* offer = GameObject::Create("Offer");
    // Both objects are switched off before the components are added, so each SetActive(true) in
    // the loop counts as one showing.
    panel->SetActive(false);
    offer->SetActive(false);
    panel->AddComponent<game::PopupAudio>();
    auto* custom = offer->AddComponent<game::PopupAudio>();
    custom->OverrideSound = true;
    custom->OverrideClip = Clip("skill_offer");
    for (int showing = 1; showing <= 2; ++showing) {
        panel->SetActive(true);
        offer->SetActive(true);
        // Both objects are shown, yet the common sound is counted once per round, so an override
        // replaces that sound and does not add to it.
        EXPECT_EQ(OneShots("popup_open"), static_cast<size_t>(showing));
        EXPECT_EQ(OneShots("skill_offer"), static_cast<size_t>(showing));
        panel->SetActive(false);
        offer->SetActive(false);
        // Moves past the repeat window, so the sounds of the second round are not dropped as
        // repeats of the first.
        _h->RunFor(0.2f);
    }

    GameObject* button = GameObject::Create("Button");
    auto* control = button->AddComponent<engine::Button>();
    auto* click = button->AddComponent<game::ClickAudio>();
    click->Clip = Clip("button_click");
    control->onClick.Invoke();
    EXPECT_EQ(OneShots("button_click"), 1u) << "a click of the button plays its sound";
}

TEST_F(AudioManagerTest, ShownEffectsStaySilentUntilTheBoardIsBuilt) {
    bool built = false;
    // The lambda refers to the local flag, so changing the flag later changes the answer without
    // setting the callback again. TearDown clears it once the flag is gone.
    game::PlaySoundOnShow::BoardInitialized = [&built] { return built; };
    GameObject* flare = GameObject::Create("LavaFlare");
    flare->SetActive(false);
    flare->AddComponent<game::PlaySoundOnShow>()->Clip = Clip("lava_sizzle");
    flare->SetActive(true);
    EXPECT_EQ(OneShots("lava_sizzle"), 0u);
    flare->SetActive(false);
    built = true;
    flare->SetActive(true);
    // Separates the two audible showings by more than the repeat window. With the silent first one
    // this makes three showings and two sounds.
    _h->RunFor(0.2f);
    flare->SetActive(false);
    flare->SetActive(true);
    EXPECT_EQ(OneShots("lava_sizzle"), 2u);
}

TEST_F(AudioManagerTest, LoaderAlternatesFootstepsOnItsOwnSource) {
    // Heard even in the quiet spell after a load, which is when the curtain walks.
    LoadScene("GameScene");
    GameObject* figure = GameObject::Create("Loader");
    auto* source = figure->AddComponent<engine::AudioSource>();
    auto* loader = figure->AddComponent<game::Loader>();
    loader->Source = source;
    loader->Left = Clip("footstep_left");
    loader->Right = Clip("footstep_right");
    // Makes sure that the manager's effects really are off at this point; otherwise the footsteps
    // would prove nothing about the loader's own source.
    ASSERT_FALSE(_manager->SfxAudioSource.Get()->enabled());
    // Three steps at one moment give left, right, left. Through the manager the third would be
    // dropped as a repeat of the first, so this also shows that the guard is not involved.
    for (int i = 0; i < 3; ++i) loader->PlaySound();
    std::vector<std::string> steps;
    for (const auto& r : Records(Action::OneShot, source->SourceId())) steps.push_back(r.clip);
    EXPECT_EQ(steps, (std::vector<std::string>{"footstep_left", "footstep_right", "footstep_left"}));

    Settings().Audio = false;
    loader->PlaySound();
    // The count stays at three, so the setting is read at each step and not just when the loader
    // is set up.
    EXPECT_EQ(Records(Action::OneShot, source->SourceId()).size(), 3u) << "sound off silences the footsteps too";
}

TEST(AudioPrefabs, TheBuiltManagerPlaysTheGamesOwnSounds) {
    game::Session::Begin();
    {
        valkyn::test::Harness h;
        const game::SoundBank& bank = game::SoundBank::Instance();
        h.LoadScene("Splash", [&bank] { engine::Instantiate(game::AudioPrefabs::AudioManager(bank)); });
        ASSERT_NE(AudioManager::Instance, nullptr);
        AudioManager::Instance->PlayBgm(BgmType::Menu);
        // Half a second gets past the quiet spell after the load, so the popup sound is heard.
        // Music needs no such wait and is requested first, which fixes the order of the two names.
        h.RunFor(0.5f);
        AudioManager::Instance->PlayPopupEnabledAudio();
        EXPECT_EQ(engine::Audio::Headless()->PlayedClips(), (std::vector<std::string>{"menu_theme", "popup_open"}));
    }
    game::Session::Begin();
}

} // namespace
