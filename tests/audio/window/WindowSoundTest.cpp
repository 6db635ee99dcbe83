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

    // The device's clock at the first frame of the tour line (and, if given, in the state).
    int64_t MixedAt(int line, const std::string& state = "") const {
        for (const LogFrame& f : frames)
            if (f.line >= line && (state.empty() || f.state == state)) return f.mixed;
        return -1;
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
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) raw.push_back(s);
    std::vector<float> mono(raw.size() / static_cast<size_t>(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += raw[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        mono[i] = sum / (32768.0f * static_cast<float>(channels));
    }
    return mono;
}

void Fft(std::vector<std::complex<double>>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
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
        for (auto& x : a) x /= static_cast<double>(n);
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
    while (size < span + static_cast<size_t>(n)) size <<= 1;
    std::vector<std::complex<double>> a(size), b(size);
    for (size_t i = 0; i < span; ++i) a[i] = x[static_cast<size_t>(from) + i];
    double patternEnergy = 0.0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        b[i] = pattern[i];
        patternEnergy += static_cast<double>(pattern[i]) * pattern[i];
    }
    Fft(a, false);
    Fft(b, false);
    for (size_t i = 0; i < size; ++i) a[i] *= std::conj(b[i]);
    Fft(a, true);
    std::vector<double> energy(span + 1, 0.0);
    for (size_t i = 0; i < span; ++i) energy[i + 1] = energy[i] + static_cast<double>(x[static_cast<size_t>(from) + i]) * x[static_cast<size_t>(from) + i];
    for (int64_t lag = 0; lag <= to - from; ++lag) {
        const double e = energy[static_cast<size_t>(lag + n)] - energy[static_cast<size_t>(lag)];
        if (e <= 1e-9) continue;
        const double score = a[static_cast<size_t>(lag)].real() / std::sqrt(e * patternEnergy);
        if (score > best.score) best = {from + lag, score};
    }
    return best;
}

// The opening of a clip, rendered as the game renders it: enough to know it by.
std::vector<float> Opening(std::string_view name, double seconds) {
    const std::vector<float>& all = game::SoundBank::Instance().Get(name)->samples();
    const size_t n = std::min(all.size(), static_cast<size_t>(seconds * RATE));
    return {all.begin(), all.begin() + static_cast<long>(n)};
}

std::vector<float> Excerpt(std::string_view name, double from, double seconds) {
    const std::vector<float>& all = game::SoundBank::Instance().Get(name)->samples();
    const auto a = static_cast<size_t>(from * RATE), n = static_cast<size_t>(seconds * RATE);
    return {all.begin() + static_cast<long>(a), all.begin() + static_cast<long>(std::min(all.size(), a + n))};
}

// The best of several clips that may play at that moment (the hero's strike has three).
Match BestOf(const std::vector<float>& x, int64_t from, int64_t to, std::initializer_list<std::string_view> names,
             std::string& which) {
    Match best;
    for (std::string_view name : names) {
        Match m = BestMatch(x, from, to, Opening(name, 0.25));
        if (m.score > best.score) {
            best = m;
            which = name;
        }
    }
    return best;
}

class WindowSoundTest : public ::testing::Test {
protected:
    WindowSoundTest() {
        dir = fs::temp_directory_path() / ("valkyn-sound-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~WindowSoundTest() override { fs::remove_all(dir); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    fs::path dir;
    const std::string app = VALKYN_APP;
};

// Lines of the tour the moments are read at.
constexpr int HOP_LINE = 6;
constexpr int WIN_LINE = 9;

TEST_F(WindowSoundTest, ATourHearsTheHopTheStrikeTheVictoryAndTheMusic) {
    PrivateXServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started (scripts/setup installs the Debian package xvfb)";
    Write("settings.json", R"({"$type": "Assets.Scripts.Models.SettingsSave", "ShownRuneTutorial": true,)"
                           R"( "ShownWelcomeMessage": true, "Audio": true, "Music": true, "Vibrate": false})");
    // The hero on 66 with a Minotaur on 62, a cell next to both 66 and 71: the hop to 71 strikes
    // it down, and 75 beside 71 is the way out.
    Write("board.json", R"({"$type": "PlayerSave", "Started": true, "Level": 2, "TurnsThisGame": 1, "MaxHealth": 2,)"
                        R"( "CurrentHealth": 2, "MaxMana": 2, "CurrentMana": 2, "AppliedClassAbilities": true,)"
                        R"( "HexInfos": [{"$type": "HexInfo", "HexId": 66, "HexInfoType": 4},)"
                        R"( {"$type": "HexInfo", "HexId": 62, "HexInfoType": 1, "EnemyType": 0}]})");
    Write("t.tour", "save settings.json\n"
                    "save board.json\n"
                    "seed 3\n"
                    "pace real\n"
                    "wait 3\n"
                    "tap 71\n"   // HOP_LINE
                    "until PlayerTurn\n"
                    "wait 1\n"
                    "tap 75\n"   // WIN_LINE
                    "until Victory\n"
                    "wait 4\n");
    const fs::path raw = dir / "sound.raw", log = dir / "tour.log", out = dir / "out.log";
    const std::vector<std::string> env{"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                                       "SDL_DISKAUDIOFILE=" + raw.string(), "ASAN_OPTIONS=detect_leaks=0"};
    const int rc = RunApp({app, "--tour", (dir / "t.tour").string(), "--data", (dir / "data").string(), "--shots",
                           dir.string(), "--size", "270x480", "--tour-log", log.string()},
                          env, out.string(), 300);
    ASSERT_EQ(rc, 0) << Slurp(out);

    const TourLog tour = ReadLog(log);
    ASSERT_EQ(tour.rate, RATE) << Slurp(log).substr(0, 2000);
    ASSERT_GT(tour.channels, 0);
    const std::vector<float> heard = ReadMono(raw, tour.channels);
    const int64_t hop = tour.MixedAt(HOP_LINE), win = tour.MixedAt(WIN_LINE), victory = tour.MixedAt(WIN_LINE, "Victory");
    const int64_t backAtTurn = tour.MixedAt(HOP_LINE + 1, "PlayerTurn");
    ASSERT_GE(hop, 0);
    ASSERT_GT(backAtTurn, hop);
    ASSERT_GT(victory, win);
    ASSERT_GT(static_cast<int64_t>(heard.size()), victory + 3 * RATE) << "the recording runs past the victory";

    // Each effect from its moment on: the hop as the tap lands, the strike before the hero's
    // next turn, the jingle as the level is won.
    struct Expected {
        const char* what;
        std::initializer_list<std::string_view> clips;
        int64_t from, to;
    };
    const Expected expected[] = {
        {"hop", {sounds::HERO_HOP}, hop - EARLY, hop + RATE},
        {"strike", {sounds::HERO_STRIKE_1, sounds::HERO_STRIKE_2, sounds::HERO_STRIKE_3}, hop - EARLY, backAtTurn},
        {"victory", {sounds::VICTORY_JINGLE, sounds::LESSER_VICTORY_JINGLE}, victory - RATE / 2, victory + RATE},
    };
    int64_t last = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.what);
        std::string which;
        const Match m = BestOf(heard, e.from, e.to, e.clips, which);
        std::printf("%s: %s at %.3f s (moment %.3f s), score %.2f\n", e.what, which.c_str(),
                    static_cast<double>(m.at) / RATE, static_cast<double>(e.from) / RATE, m.score);
        EXPECT_GT(m.score, 0.6) << which << " is not heard near its moment";
        EXPECT_GE(m.at, last) << "the effects come in the order of play";
        last = m.at;
    }
    // Effects are heard only from their moment: before the first tap the hop is nowhere.
    const Match early = BestMatch(heard, 0, hop - EARLY - RATE / 4, Opening(sounds::HERO_HOP, 0.25));
    std::printf("hop before its moment: score %.2f\n", early.score);
    EXPECT_LT(early.score, 0.5);

    // The game's track, started with the window: one part of the loop found in the recording
    // places the loop's start, and two later parts lie where that start puts them.
    const Match part = BestMatch(heard, 0, hop + 4 * RATE, Excerpt(sounds::GAME_THEME, 4.0, 1.0));
    const int64_t start = part.at - 4 * RATE;
    std::printf("music: loop starts at %.3f s, score %.2f\n", static_cast<double>(start) / RATE, part.score);
    EXPECT_GT(part.score, 0.6) << "the game's music is not heard";
    EXPECT_LT(start, hop) << "the music plays from the start of the game";
    for (double at : {7.0, static_cast<double>(victory - start) / RATE + 1.0}) {
        SCOPED_TRACE(at);
        const auto where = start + static_cast<int64_t>(at * RATE);
        const Match later = BestMatch(heard, where - 64, where + 64, Excerpt(sounds::GAME_THEME, at, 1.0));
        std::printf("music at %.1f s of the loop: score %.2f, off by %lld\n", at, later.score,
                    static_cast<long long>(later.at - where));
        EXPECT_GT(later.score, 0.5) << "the music plays on";
        EXPECT_LE(std::abs(later.at - where), 2);
    }
}

} // namespace
} // namespace valkyn::test
