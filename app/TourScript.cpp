/*
 * Turns the text of a tour into a list of checked steps, one command a line. Load reads the file
 * and passes its text and folder to Parse, which splits each line into words, fills a TourStep by
 * command and appends it. The first bad line throws a TourError with its number, so a faulty tour
 * fails before any of it is played. Parse also keeps the order the player relies on: save, size,
 * scene and backend are refused once a step of play has been read.
 */
#include "app/TourScript.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <system_error>

#include "tools/ToolFiles.h"

namespace valkyn {

namespace {

// The error text for 'tap' spells this limit out and has to change with it.
constexpr int MAX_CELL = 79;
constexpr size_t MAX_NAME = 64;
constexpr size_t MAX_TOUR_BYTES = 1u << 20;

// Accepts the text only if all of it is a number in range: "12a" fails because reading stops at
// the a. On failure out keeps its old value.
bool ParseInt(const std::string& s, long long min, long long max, long long& out) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// The finite test is needed because from_chars also reads "inf" and "nan", and nan would pass the
// comparisons. The upper limit is counted in frames, not seconds.
bool ParseSeconds(const std::string& s, double& out) {
    double v = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v <= 0.0 ||
        v * TourScript::FRAMES_PER_SECOND > TourScript::MAX_FRAMES)
        return false;
    out = v;
    return true;
}

// Picture names become file names: no folders, no dots, nothing a shell would read.
bool IsPictureName(const std::string& s) {
    // Scene names in 'scene' and 'arrive' pass through this test too, so they are bound to the
    // same characters and length.
    if (s.empty() || s.size() > MAX_NAME) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return true;
}

// Compares with the name of each state from PlayerTurn to EndGame, case included. This relies on
// the values running without gaps; a state added outside that range would not be found.
bool ParseState(const std::string& s, game::GameState& out) {
    for (int i = static_cast<int>(game::GameState::PlayerTurn); i <= static_cast<int>(game::GameState::EndGame); ++i) {
        auto state = static_cast<game::GameState>(i);
        if (s == game::GameStateName(state)) {
            out = state;
            return true;
        }
    }
    return false;
}

} // namespace

TourScript TourScript::Parse(std::istream& in, const std::filesystem::path& folder) {
    TourScript script;
    std::string text;
    int line = 0;
    bool playing = false;
    while (std::getline(in, text)) {
        // Counted before blank lines and # comments are skipped, so the numbers match those an
        // editor shows.
        ++line;
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty() || w[0][0] == '#') continue;
        const std::string at = "line " + std::to_string(line) + ": ";
        // Throws, so the code after a failed check can count on the check having passed.
        auto fail = [&](const std::string& message) { throw TourError(at + message); };
        // The command itself is not counted: "tap 3 4" has two arguments, over its limit of one.
        auto arguments = [&](size_t min, size_t max) {
            if (w.size() - 1 < min || w.size() - 1 > max)
                fail("'" + w[0] + "' takes " +
                     (min == max ? std::to_string(min) : std::to_string(min) + " or " + std::to_string(max)) +
                     (max == 1 ? " argument" : " arguments"));
        };
        TourStep step;
        step.line = line;
        long long n = 0;
        const std::string& command = w[0];
        if (command == "save") {
            arguments(1, 1);
            if (playing) fail("'save' comes before the first step of play");
            step.kind = TourStep::Kind::Save;
            // A relative path starts from the tour file's folder; an absolute one replaces it.
            step.file = folder / w[1];
        } else if (command == "size") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Size;
            if (playing) fail("'size' comes before the first step of play");
            const size_t x = w[1].find('x');
            long long width = 0, height = 0;
            // For "540x960" x is 3, which leaves "540" and "960". A missing x is tested first,
            // because npos + 1 would wrap to 0 and take the whole word as the height.
            if (x == std::string::npos || !ParseInt(w[1].substr(0, x), 16, 8192, width) ||
                !ParseInt(w[1].substr(x + 1), 16, 8192, height))
                fail("'size' needs WIDTHxHEIGHT from 16 to 8192, not '" + w[1] + "'");
            step.number = static_cast<int>(width);
            step.height = static_cast<int>(height);
        } else if (command == "scene") {
            arguments(1, 1);
            if (playing) fail("'scene' comes before the first step of play");
            step.kind = TourStep::Kind::Scene;
            if (!IsPictureName(w[1])) fail("'scene' needs a scene's name, not '" + w[1] + "'");
            step.name = w[1];
        } else if (command == "backend") {
            arguments(0, 0);
            if (playing) fail("'backend' comes before the first step of play");
            step.kind = TourStep::Kind::Backend;
        } else if (command == "type") {
            if (w.size() < 2) fail("'type' needs the text to type");
            step.kind = TourStep::Kind::Type;
            // Taken from the raw line, as the split words would lose repeated spaces: "type red
            // fox" keeps both. The argument check above ensures there is text to find. Trailing
            // blanks go, and so does the carriage return of a Windows line end.
            const size_t start = text.find_first_not_of(" \t", text.find("type") + 4);
            step.name = text.substr(start);
            while (!step.name.empty() && (step.name.back() == ' ' || step.name.back() == '\t' || step.name.back() == '\r'))
                step.name.pop_back();
        } else if (command == "arrive") {
            arguments(1, 2);
            step.kind = TourStep::Kind::Arrive;
            if (!IsPictureName(w[1])) fail("'arrive' needs a scene's name, not '" + w[1] + "'");
            step.name = w[1];
            step.number = DEFAULT_UNTIL_FRAMES;
            if (w.size() == 3) {
                if (!ParseInt(w[2], 1, MAX_FRAMES, n))
                    fail("'arrive' needs a frame limit from 1 to " + std::to_string(MAX_FRAMES) + ", not '" + w[2] + "'");
                step.number = static_cast<int>(n);
            }
        } else if (command == "seed") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Seed;
            // Read apart from ParseInt, whose signed type cannot hold the upper half of the 64-bit
            // seeds. A minus sign is refused.
            uint64_t v = 0;
            auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), v);
            if (ec != std::errc() || end != w[1].data() + w[1].size()) fail("'seed' needs a whole number, not '" + w[1] + "'");
            step.seed = v;
        } else if (command == "tap") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Tap;
            if (!ParseInt(w[1], 1, MAX_CELL, n)) fail("'tap' needs a cell from 1 to 79, not '" + w[1] + "'");
            step.number = static_cast<int>(n);
        } else if (command == "button") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Button;
            // Taken unchecked, but as a single word, so an object with a space in its name cannot
            // be given.
            step.name = w[1];
        } else if (command == "key") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Key;
            if (w[1] != "back") fail("'key' knows only 'back', not '" + w[1] + "'");
            step.name = w[1];
        } else if (command == "wait") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Wait;
            double seconds = 0.0;
            if (!ParseSeconds(w[1], seconds)) fail("'wait' needs seconds above 0 and up to 600, not '" + w[1] + "'");
            // Rounded to whole frames and at least one: at 60 a second 0.5 gives 30, while 0.001
            // rounds to 0 and is raised to 1.
            step.number = std::max(1, static_cast<int>(std::lround(seconds * FRAMES_PER_SECOND)));
        } else if (command == "until") {
            arguments(1, 2);
            step.kind = TourStep::Kind::Until;
            if (!ParseState(w[1], step.state)) fail("'until' needs a game state (PlayerTurn, Victory, ...), not '" + w[1] + "'");
            step.number = DEFAULT_UNTIL_FRAMES;
            if (w.size() == 3) {
                if (!ParseInt(w[2], 1, MAX_FRAMES, n))
                    fail("'until' needs a frame limit from 1 to " + std::to_string(MAX_FRAMES) + ", not '" + w[2] + "'");
                step.number = static_cast<int>(n);
            }
        } else if (command == "shot") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Shot;
            if (!IsPictureName(w[1])) fail("'shot' needs a name of letters, digits, - and _, not '" + w[1] + "'");
            step.name = w[1];
        } else if (command == "pace") {
            arguments(1, 1);
            step.kind = TourStep::Kind::Pace;
            if (w[1] != "real" && w[1] != "fast") fail("'pace' is 'real' or 'fast', not '" + w[1] + "'");
            step.number = w[1] == "real" ? 1 : 0;
        } else {
            fail("unknown command '" + command + "'");
        }
        // Setup commands leave the flag alone. Seed is among them but has no check of its own, so
        // it may also come later, and the player then applies it in mid-game.
        if (step.kind != TourStep::Kind::Save && step.kind != TourStep::Kind::Seed && step.kind != TourStep::Kind::Size &&
            step.kind != TourStep::Kind::Scene && step.kind != TourStep::Kind::Backend)
            playing = true;
        script._steps.push_back(std::move(step));
    }
    return script;
}

TourScript TourScript::Load(const std::filesystem::path& file) {
    std::istringstream in;
    try {
        in.str(tools::ReadInputFile(file, MAX_TOUR_BYTES));
    } catch (const tools::ToolFileError& e) {
        // Changed to a TourError so that callers have one type to catch for both an unreadable
        // file and a bad line.
        throw TourError(std::string("cannot read the tour file: ") + e.what());
    }
    return Parse(in, file.parent_path());
}

} // namespace valkyn
