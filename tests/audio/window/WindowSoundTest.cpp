// The window's sound end to end: a tour played under a private X server on SDL's file-writing
// audio driver, which writes what would reach the speakers to a file in real time. The tour's
// log says, frame by frame, how far the device had mixed; each expected effect is looked for in
// the recording near its moment by normalised cross-correlation with the game's own render of
// it, and the game's music is looked for as a whole loop playing on under the effects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundNames.h"
#include "tests/support/AppProcess.h"

namespace valkyn::test {
namespace {

namespace fs = std::filesystem;
namespace sounds = game::sounds;

constexpr int RATE = 44100;
// What is played in a frame is mixed into one of the next buffers: the device opens with
// 1024-frame buffers, and the driver may write a silent one before the first mix.
constexpr int64_t EARLY = 4096;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct LogFrame {
    int64_t frame;
    int line;
    std::string state;
    int64_t mixed;
};

struct TourLog {
    std::vector<LogFrame> frames;
    int rate = 0;
    int channels = 0;

    // The device's clock at the end of the first frame of the tour line (and, if given, in the
    // state): a sound played in that frame starts before this, or in the buffer after.
    int64_t MixedAt(int line, const std::string& state = "") const {
        const size_t i = First(line, state);
        return i < frames.size() ? frames[i].mixed : -1;
    }
    // The clock at the end of the frame before that one: such a sound starts after this.
    int64_t MixedBefore(int line, const std::string& state = "") const {
        const size_t i = First(line, state);
        return i < frames.size() ? (i > 0 ? frames[i - 1].mixed : 0) : -1;
    }
    size_t First(int line, const std::string& state) const {
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].line >= line && (state.empty() || frames[i].state == state)) return i;
        return frames.size();
    }
};

TourLog ReadLog(const fs::path& file) {
    TourLog log;
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream words(text);
        if (text.rfind("device ", 0) == 0) {
            std::string word;
            words >> word >> log.rate >> log.channels;
            continue;
        }
        LogFrame f;
        if (words >> f.frame >> f.line >> f.state >> f.mixed) log.frames.push_back(f);
    }
    return log;
}

// The recording as one mono channel: 16-bit interleaved frames, the channels averaged.
std::vector<float> ReadMono(const fs::path& file, int channels) {
    std::ifstream in(file, std::ios::binary);
    std::vector<int16_t> raw;
    int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        raw.push_back(s);
    std::vector<float> mono(raw.size() / static_cast<size_t>(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += raw[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        mono[i] = sum / (32768.0f * static_cast<float>(channels));
    }
    return mono;
}

void Fft(std::vector<std::complex<double>>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2.0 * M_PI / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& x : a)
            x /= static_cast<double>(n);
}

struct Match {
    int64_t at = -1;    // where in the recording the template starts
    double score = 0.0; // normalised cross-correlation there, 1 for the template itself
};

// The best start of `pattern` in the recording between `from` and `to`, by normalised
// cross-correlation (the level of the pattern in the mix does not matter).
Match BestMatch(const std::vector<float>& x, int64_t from, int64_t to, const std::vector<float>& pattern) {
    const int64_t n = static_cast<int64_t>(pattern.size());
    from = std::max<int64_t>(0, from);
    to = std::min<int64_t>(to, static_cast<int64_t>(x.size()) - n);
    Match best;
    if (to < from || n == 0) return best;
    const size_t span = static_cast<size_t>(to - from + n);
    size_t size = 1;
    while (size < span + static_cast<size_t>(n))
        size <<= 1;
    std::vector<std::complex<double>> a(size), b(size);
    for (size_t i = 0; i < span; ++i)
        a[i] = x[static_cast<size_t>(from) + i];
    double patternEnergy = 0.0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        b[i] = pattern[i];
        patternEnergy += static_cast<double>(pattern[i]) * pattern[i];
    }
    Fft(a, false);
    Fft(b, false);
    for (size_t i = 0; i < size; ++i)
        a[i] *= std::conj(b[i]);
    Fft(a, true);
    std::vector<double> energy(span + 1, 0.0);
    for (size_t i = 0; i < span; ++i)
        energy[i + 1] = energy[i] + static_cast<double>(x[static_cast<size_t>(from) + i]) *
                                        x[static_cast<size_t>(from) + i];
    for (int64_t lag = 0; lag <= to - from; ++lag) {
        const double e = energy[static_cast<size_t>(lag + n)] - energy[static_cast<size_t>(lag)];
        if (e <= 1e-9) continue;
        const double score = a[static_cast<size_t>(lag)].real() / std::sqrt(e * patternEnergy);
        if (score > best.score) best = {from + lag, score};
    }
    return best;
}

const std::vector<float>& Samples(std::string_view name) {
    return game::SoundBank::Instance().Get(name)->samples();
}

std::vector<float> Excerpt(std::string_view name, double from, double seconds) {
    const std::vector<float>& all = Samples(name);
    const auto a = static_cast<size_t>(from * RATE), n = static_cast<size_t>(seconds * RATE);
    return {all.begin() + static_cast<long>(a), all.begin() + static_cast<long>(std::min(all.size(), a + n))};
}

// One sound the game plays at a moment; a few clips when the game picks one of them.
struct Part {
    const char* what;
    std::vector<std::string_view> clips;
    // Only the clip's opening, when what follows it overlaps sounds the moment does not name.
    double seconds = 0.0;
};

struct Heard {
    std::string clip;
    int64_t at = -1;
    double score = 0.0;
};

// The sounds of one moment, each found between `from` and `to` and judged against what the
// others leave: effects started in one frame overlap, and a clip mixed with another as loud
// correlates with the sum at only 0.7. Each clip is fitted at its best place with its best
// level; the others are taken away and it is fitted again, a few times over.
std::vector<Heard> Explain(const std::vector<float>& x, int64_t from, int64_t to,
                           const std::vector<Part>& parts) {
    std::map<std::string_view, std::vector<float>> templates;
    size_t longest = 0;
    for (const Part& part : parts)
        for (std::string_view clip : part.clips) {
            const std::vector<float>& all = Samples(clip);
            const size_t n = part.seconds > 0.0
                                 ? std::min(all.size(), static_cast<size_t>(part.seconds * RATE))
                                 : all.size();
            templates[clip].assign(all.begin(), all.begin() + static_cast<long>(n));
            longest = std::max(longest, n);
        }
    const int64_t begin = std::max<int64_t>(0, from);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(x.size()), to + static_cast<int64_t>(longest));
    if (end <= begin) return std::vector<Heard>(parts.size());
    const std::vector<float> span(x.begin() + begin, x.begin() + end);
    std::vector<Heard> heard(parts.size());
    std::vector<double> gain(parts.size(), 0.0);
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i < parts.size(); ++i) {
            std::vector<float> rest = span;
            for (size_t j = 0; j < parts.size(); ++j) {
                if (j == i || heard[j].at < 0) continue;
                const std::vector<float>& t = templates.at(heard[j].clip);
                for (size_t k = 0; k < t.size() && static_cast<size_t>(heard[j].at) + k < rest.size(); ++k)
                    rest[static_cast<size_t>(heard[j].at) + k] -= static_cast<float>(gain[j]) * t[k];
            }
            Heard best;
            for (std::string_view clip : parts[i].clips) {
                if (pass > 0 && clip != heard[i].clip) continue;
                const int64_t lo = pass == 0 ? from - begin : heard[i].at - 64;
                const int64_t hi = pass == 0 ? to - begin : heard[i].at + 64;
                const Match m = BestMatch(rest, lo, hi, templates.at(clip));
                if (m.score > best.score) best = {std::string(clip), m.at, m.score};
            }
            heard[i] = best;
            if (best.at < 0) continue;
            const std::vector<float>& t = templates.at(best.clip);
            double dot = 0.0, energy = 0.0;
            for (size_t k = 0; k < t.size() && static_cast<size_t>(best.at) + k < rest.size(); ++k) {
                dot += static_cast<double>(rest[static_cast<size_t>(best.at) + k]) * t[k];
                energy += static_cast<double>(t[k]) * t[k];
            }
            gain[i] = energy > 0.0 ? dot / energy : 0.0;
        }
    }
    for (Heard& h : heard)
        if (h.at >= 0) h.at += begin;
    return heard;
}

// Lines of the tour the moments are read at.
constexpr int HOP_LINE = 6;
constexpr int WIN_LINE = 9;

// What the device was given during one tour, and the tour's log.
struct Recording {
    TourLog log;
    std::vector<float> heard;
    std::string output;
    int status = -1;
};

class WindowSoundTest : public ::testing::Test {
protected:
    WindowSoundTest() {
        dir = fs::temp_directory_path() / ("valkyn-sound-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~WindowSoundTest() override { fs::remove_all(dir); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // The tour with the player's sound and music settings: the hero on 66 with a Minotaur on 62,
    // a cell next to both 66 and 71, so the hop to 71 strikes it down; 75 beside 71 is the way out.
    Recording Play(const std::string& display, bool audio, bool music) {
        Write("settings.json",
              std::string(R"({"$type": "Assets.Scripts.Models.SettingsSave", "ShownRuneTutorial": true,)") +
                  R"( "ShownWelcomeMessage": true, "Audio": )" + (audio ? "true" : "false") +
                  R"(, "Music": )" + (music ? "true" : "false") + R"(, "Vibrate": false})");
        Write("board.json",
              R"({"$type": "PlayerSave", "Started": true, "Level": 2, "TurnsThisGame": 1, "MaxHealth": 2,)"
              R"( "CurrentHealth": 2, "MaxMana": 2, "CurrentMana": 2, "AppliedClassAbilities": true,)"
              R"( "HexInfos": [{"$type": "HexInfo", "HexId": 66, "HexInfoType": 4},)"
              R"( {"$type": "HexInfo", "HexId": 62, "HexInfoType": 1, "EnemyType": 0}]})");
        Write("t.tour", "save settings.json\n"
                        "save board.json\n"
                        "seed 3\n"
                        "pace real\n"
                        "wait 4\n"
                        "tap 71\n" // HOP_LINE
                        "until PlayerTurn\n"
                        "wait 1\n"
                        "tap 75\n" // WIN_LINE
                        "until Victory\n"
                        "wait 4\n");
        const fs::path raw = dir / "sound.raw", log = dir / "tour.log", out = dir / "out.log";
        fs::remove_all(dir / "data");
        fs::remove(raw);
        const std::vector<std::string> env{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                           "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(),
                                           "ASAN_OPTIONS=detect_leaks=0"};
        Recording r;
        r.status = RunApp({app, "--tour", (dir / "t.tour").string(), "--data", (dir / "data").string(),
                           "--shots", dir.string(), "--size", "270x480", "--tour-log", log.string()},
                          env, out.string(), 300);
        r.output = Slurp(out);
        r.log = ReadLog(log);
        if (r.log.channels > 0) r.heard = ReadMono(raw, r.log.channels);
        return r;
    }

    fs::path dir;
    const std::string app = VALKYN_APP;
};

// Each run hears one part alone, so that nothing else masks it: the effects with the music
// off, the music with the effects off.
TEST_F(WindowSoundTest, ATourHearsTheHopTheStrikeTheVictoryAndTheMusicAtTheirMoments) {
    PrivateXServer x;
    ASSERT_FALSE(x.display.empty())
        << "Xvfb could not be started (scripts/setup installs the Debian package xvfb)";

    const Recording effects = Play(x.display, true, false);
    ASSERT_EQ(effects.status, 0) << effects.output;
    ASSERT_EQ(effects.log.rate, RATE) << effects.output;
    const TourLog& tour = effects.log;
    const std::vector<float>& heard = effects.heard;
    const int64_t hop = tour.MixedAt(HOP_LINE), hopBefore = tour.MixedBefore(HOP_LINE);
    const int64_t victory = tour.MixedAt(WIN_LINE, "Victory"),
                  victoryBefore = tour.MixedBefore(WIN_LINE, "Victory");
    const int64_t backAtTurn = tour.MixedAt(HOP_LINE + 1, "PlayerTurn");
    ASSERT_GT(hop, RATE / 2) << "the device opens with the window";
    ASSERT_GT(backAtTurn, hop);
    ASSERT_GT(victory, backAtTurn);
    ASSERT_GT(static_cast<int64_t>(heard.size()), victory + 3 * RATE)
        << "the recording runs past the victory";

    // The hop as the tap lands and the Minotaur's death as it is struck down, before the hero's
    // next turn; then, with no monster left, the hero teleports onto the exit and the level is
    // won: the jingle, with the gold's chinks soon over its tail.
    const std::vector<Heard> struck = Explain(
        heard, hopBefore - EARLY, backAtTurn,
        {
            {"hop", {sounds::HERO_HOP}},
            {"strike", {sounds::MINOTAUR_DEATH_1, sounds::MINOTAUR_DEATH_2, sounds::MINOTAUR_DEATH_3}},
        });
    const std::vector<Heard> won = Explain(heard, victoryBefore - RATE / 2, victory + RATE / 2,
                                           {
                                               {"teleport", {sounds::TELEPORT}, 0.8},
                                               {"victory", {sounds::LESSER_VICTORY_JINGLE}, 0.8},
                                           });
    const Heard& hopHeard = struck[0];
    const Heard& strikeHeard = struck[1];
    const Heard& victoryHeard = won[1];
    for (const Heard* h : {&hopHeard, &strikeHeard, &won[0], &victoryHeard}) {
        SCOPED_TRACE(h->clip);
        EXPECT_GT(h->score, 0.8) << h->clip << " is not heard at its moment";
    }
    EXPECT_LE(hopHeard.at, hop + RATE / 2) << "the hop is heard as the tap lands";
    EXPECT_LT(hopHeard.at, strikeHeard.at);
    EXPECT_GE(victoryHeard.at, victoryBefore - EARLY) << "the jingle is heard as the level is won";
    EXPECT_LE(victoryHeard.at, victory + EARLY) << "the jingle is heard as the level is won";
    // Nothing is heard before it is played: no hop before the tap, and no music at all.
    EXPECT_LT(BestMatch(heard, 0, hopBefore - EARLY - RATE / 4, Samples(sounds::HERO_HOP)).score, 0.3);
    EXPECT_LT(BestMatch(heard, 0, victory, Excerpt(sounds::GAME_THEME, 4.0, 1.0)).score, 0.3)
        << "the music is off";

    const Recording music = Play(x.display, false, true);
    ASSERT_EQ(music.status, 0) << music.output;
    ASSERT_EQ(music.log.rate, RATE) << music.output;
    const int64_t musicHop = music.log.MixedAt(HOP_LINE),
                  musicVictory = music.log.MixedAt(WIN_LINE, "Victory");
    ASSERT_GT(musicHop, 0);
    ASSERT_GT(static_cast<int64_t>(music.heard.size()), musicVictory + 2 * RATE);
    // The game's track starts with the window, once the loop is rendered (off the main thread;
    // a slow machine takes a moment): a part of the loop found in the recording places the
    // loop's start, and later parts lie exactly where that start puts them, through the victory.
    const Match part = BestMatch(music.heard, 0, static_cast<int64_t>(music.heard.size()),
                                 Excerpt(sounds::GAME_THEME, 2.0, 1.0));
    const int64_t start = part.at - 2 * RATE;
    EXPECT_GT(part.score, 0.8) << "the game's music is not heard";
    ASSERT_LT(start, musicVictory - 2 * RATE) << "the music plays while the level is played";
    for (int64_t where : {std::max(musicHop, start + 3 * RATE), musicVictory}) {
        const double at = static_cast<double>(where - start) / RATE;
        SCOPED_TRACE(at);
        const Match later = BestMatch(music.heard, where - RATE / 10, where + RATE / 10,
                                      Excerpt(sounds::GAME_THEME, at, 1.0));
        EXPECT_GT(later.score, 0.8) << "the music plays on";
        EXPECT_LE(std::abs(later.at - where), 2);
    }
    EXPECT_LT(BestMatch(music.heard, musicHop - EARLY, musicHop + RATE, Samples(sounds::HERO_HOP)).score, 0.3)
        << "the effects are off";
}

} // namespace
} // namespace valkyn::test
