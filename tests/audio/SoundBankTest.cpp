/*
 * Checks the game's whole set of rendered sounds against a table that gives each name a permitted
 * length and says whether it loops. The first test holds the bank and the table to each other in
 * both directions, and the second measures the samples of each clip: level, offset, clipping and
 * clean ends or loop seam. The last renders everything afresh and compares it with the shared
 * instance. A new sound therefore needs a row in the table before these tests pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundNames.h"

namespace {

using game::SoundBank;
namespace sounds = game::sounds;

// Both limits are inclusive. The loop flag chooses which end check a clip gets: a smooth seam if
// it loops, near silence at both ends if not.
struct Use {
    float minSeconds;
    float maxSeconds;
    bool loop;
};

// What each use allows: interface ticks are short, effects under a turn's animation, jingles a
// breath, music long enough not to tire.
const Use CLICK{0.02f, 0.1f, false};
const Use UI{0.08f, 0.5f, false};
const Use STEP{0.04f, 0.15f, false};
const Use EFFECT{0.08f, 1.0f, false};
const Use LONG_EFFECT{0.4f, 1.8f, false};
const Use JINGLE{0.6f, 3.5f, false};
const Use MUSIC{60.0f, 120.0f, true};

// The keys are views, so the names behind them must live as long as this map, which lasts until
// the program exits.
const std::map<std::string_view, Use>& Uses() {
    static const std::map<std::string_view, Use> uses = {
        {sounds::HERO_HOP, EFFECT},          {sounds::HERO_STRIKE_1, EFFECT},     {sounds::HERO_STRIKE_2, EFFECT},
        {sounds::HERO_STRIKE_3, EFFECT},     {sounds::HERO_BLOCK, EFFECT},        {sounds::SPEAR_THROW, EFFECT},
        {sounds::SPEAR_DISRUPTIVE, EFFECT},  {sounds::SHIELD_KICK, EFFECT},       {sounds::TELEPORT, LONG_EFFECT},
        {sounds::SPEAR_RECALL, EFFECT},      {sounds::JUDGMENT_BEAM, LONG_EFFECT},
        {sounds::MONSTER_LAND, EFFECT},      {sounds::MINOTAUR_ATTACK, EFFECT},   {sounds::MINOTAUR_HIT_1, EFFECT},
        {sounds::MINOTAUR_HIT_2, EFFECT},    {sounds::MINOTAUR_DEATH_1, LONG_EFFECT},
        {sounds::MINOTAUR_DEATH_2, LONG_EFFECT},                                  {sounds::MINOTAUR_DEATH_3, LONG_EFFECT},
        {sounds::SKELETON_ATTACK, EFFECT},   {sounds::SKELETON_MISSILE_HIT, EFFECT},
        {sounds::DEMON_SHOOT, EFFECT},       {sounds::DEMON_ARROW_HIT, EFFECT},   {sounds::DEMON_BURN, LONG_EFFECT},
        {sounds::ORK_THROW, EFFECT},         {sounds::BOMB_BLAST, LONG_EFFECT},   {sounds::LAVA_SIZZLE, LONG_EFFECT},
        {sounds::GOLD_CHINK, UI},            {sounds::VICTORY_JINGLE, JINGLE},    {sounds::LESSER_VICTORY_JINGLE, JINGLE},
        {sounds::KILL_STREAK, JINGLE},       {sounds::SKILL_SELECTED, JINGLE},    {sounds::POPUP_OPEN, UI},
        {sounds::POPUP_CLOSE, UI},           {sounds::BUTTON_CLICK, CLICK},       {sounds::DROPDOWN, UI},
        {sounds::DROPDOWN_IMPACT, UI},       {sounds::TRANSITION_OUT, UI},        {sounds::TRANSITION_IN, UI},
        {sounds::FOOTSTEP_LEFT, STEP},       {sounds::FOOTSTEP_RIGHT, STEP},      {sounds::LOGO_STING, JINGLE},
        {sounds::LOGO_GLINT, LONG_EFFECT},   {sounds::RATE_STAR, UI},             {sounds::WAR_EFFORT, LONG_EFFECT},      {sounds::MENU_THEME, MUSIC},
        {sounds::GAME_THEME, MUSIC},
    };
    return uses;
}

// Decibels to amplitude is 10^(dB / 20): -1 dB gives about 0.891, and -20 dB gives 0.1.
const float MINUS_1_DBFS = std::pow(10.0f, -1.0f / 20.0f);
const float MINUS_20_DBFS = 0.1f;

TEST(SoundBank, EverySoundTheGameNamesIsThereOnceUnderItsName) {
    const SoundBank& bank = SoundBank::Instance();
    std::set<std::string> names;
    for (const auto& clip : bank.Clips()) {
        // The second member of insert's result is false when the name was already in the set.
        EXPECT_TRUE(names.insert(clip->name).second) << "two clips named " << clip->name;
        EXPECT_TRUE(Uses().count(clip->name)) << clip->name << " has no use in the table";
    }
    // The loop above catches clips without a row; this one catches rows without a clip.
    for (const auto& [name, use] : Uses()) EXPECT_NE(bank.Find(name), nullptr) << name;
    EXPECT_EQ(bank.Get(sounds::GOLD_CHINK)->name, "gold_chink");
    EXPECT_THROW(bank.Get("no_such_sound"), std::out_of_range);
}

TEST(SoundBank, EveryClipIsCleanAndFitsItsUse) {
    for (const auto& clip : SoundBank::Instance().Clips()) {
        SCOPED_TRACE(clip->name);
        const auto& s = clip->samples();
        // The checks below take the first and last sample and divide by the count, so an empty
        // clip must stop here.
        ASSERT_FALSE(s.empty());
        const Use use = Uses().at(clip->name);
        EXPECT_GE(clip->length(), use.minSeconds);
        EXPECT_LE(clip->length(), use.maxSeconds);

        float peak = 0.0f;
        // A double, because a minute or more of music adds up too many samples for a float to keep
        // the small offset exact.
        double sum = 0.0;
        // The run counts equal neighbours, not samples: 0.5 four times in a row gives 0, 1, 2, 3
        // and fails, while three times gives 2 and passes. Samples at or below 0.3 reset it, so
        // silence does not count as clipping.
        int flatRun = 0, longestFlat = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            // A NaN would otherwise slip past the peak, since std::max keeps its first argument
            // when the comparison is false.
            ASSERT_TRUE(std::isfinite(s[i]));
            peak = std::max(peak, std::fabs(s[i]));
            sum += s[i];
            // A clipped wave sits at one value for several samples at its top.
            flatRun = i > 0 && s[i] == s[i - 1] && std::fabs(s[i]) > 0.3f ? flatRun + 1 : 0;
            longestFlat = std::max(longestFlat, flatRun);
        }
        EXPECT_LT(peak, MINUS_1_DBFS) << "peak at or above -1 dBFS";
        EXPECT_GT(peak, MINUS_20_DBFS) << "too quiet to be heard over the music";
        EXPECT_LT(std::fabs(sum / static_cast<double>(s.size())), 2e-3) << "DC offset";
        EXPECT_LT(longestFlat, 3) << "flat-topped samples: clipping";

        if (use.loop) {
            // The seam is one more step of the wave: no bigger than the steps inside the loop.
            std::vector<float> steps(s.size() - 1);
            for (size_t i = 1; i < s.size(); ++i) steps[i - 1] = std::fabs(s[i] - s[i - 1]);
            // Puts the 99.9th percentile at its sorted place without sorting the rest: of 10000
            // steps, the one at index 9990. Using it instead of the largest step keeps a few sharp
            // attacks from excusing a bad seam.
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
            const float p999 = steps[steps.size() * 999 / 1000];
            EXPECT_LE(std::fabs(s.front() - s.back()), p999) << "a click where the loop wraps";
        } else {
            // A clip that begins or ends away from zero makes the speaker jump, which is heard as
            // a click.
            EXPECT_LT(std::fabs(s.front()), 0.01f) << "starts with a click";
            EXPECT_LT(std::fabs(s.back()), 0.01f) << "ends with a click";
        }
    }
}

TEST(SoundBank, RenderingGivesTheSameSamplesEveryTime) {
    const auto& cached = SoundBank::Instance().Clips();
    // Renders a second set, apart from the instance's own clips.
    const auto fresh = SoundBank::RenderAll();
    ASSERT_EQ(fresh.size(), cached.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(fresh[i]->name);
        ASSERT_EQ(fresh[i]->name, cached[i]->name);
        ASSERT_EQ(fresh[i]->samples().size(), cached[i]->samples().size());
        // Compares bytes, which is stricter than ==: even 0.0 against -0.0 would fail.
        EXPECT_EQ(std::memcmp(fresh[i]->samples().data(), cached[i]->samples().data(),
                              fresh[i]->samples().size() * sizeof(float)),
                  0);
    }
}

} // namespace
