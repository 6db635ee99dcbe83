#include "tools/Replay.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "engine/Log.h"
#include "game/models/JsonKeys.h"
#include "game/models/SaveFormat.h"
#include "tools/ScratchFolder.h"
#include "tools/ToolFiles.h"

namespace tools {

namespace {

constexpr const char* TOOL = "valkyn replay";
// Must match the first line exactly, number included, so a change of format that old readers would
// misread needs a new number here.
constexpr const char* MAGIC = "valkyn-replay 2";
// The end kind of a run still being played.
constexpr const char* PLAYING = "playing";
// A long window game's run fits many times over.
constexpr size_t MAX_REPLAY_BYTES = 256u << 20;
// Pointer positions are on or near the screen; game time is capped far below this.
constexpr double MAX_POSITION = 1e6;
constexpr double MAX_SECONDS = 1e12;
constexpr size_t MAX_NAME = 64;

// Save and button names are plain words: no folders, nothing a terminal would act on.
bool IsPlainName(const std::string& name) {
    // "." and ".." consist of allowed characters but name folders, so they are refused by hand;
    // PlayReplay joins save names to its scratch folder.
    if (name.empty() || name.size() > MAX_NAME || name == "." || name == "..") return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

// Hexadecimal notation keeps each bit of the value, which decimal text with few digits would not.
// 0.5 comes out as 0x1p-1, and Words::Real reads it back through strtod to the same number. A
// float passed in widens to double without loss.
std::string HexFloat(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

// Two lowercase digits per byte, high half first: byte 175 becomes "af". The loop variable is
// unsigned because a negative char would give a negative index into DIGITS. Unhex accepts
// lowercase only, so the digits here must stay so.
std::string HexBytes(const std::string& bytes) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

// Reads one line's words and reports the line when one is missing or malformed.
class Words {
public:
    // Holds one line and is used from left to right: each call consumes what it returns, so the
    // order of calls in ReadReplay is the order of the fields in the record.
    Words(const std::string& line, int number) : _in(line), _number(number) {}
    std::string Word(const char* what) {
        std::string w;
        if (!(_in >> w)) Fail(std::string("missing ") + what);
        return w;
    }
    // The word must be a number from end to end and lie between min and max, both included. A
    // value too large for T is reported as bad and does not wrap round.
    template <class T>
    T Whole(const char* what, T min, T max) {
        const std::string w = Word(what);
        T v{};
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (ec != std::errc() || end != w.data() + w.size() || v < min || v > max) Fail(std::string("bad ") + what + " '" + w + "'");
        return v;
    }
    double Real(const char* what, double min, double max) {
        const std::string w = Word(what);
        char* end = nullptr;
        // strtod reports overflow only through errno and never clears it, so a leftover error from
        // an earlier call would reject a good number.
        errno = 0;
        const double v = std::strtod(w.c_str(), &end);
        // The finite check is needed for "nan", which strtod accepts and which would slip through
        // both range comparisons.
        if (errno != 0 || end != w.c_str() + w.size() || !std::isfinite(v) || v < min || v > max)
            Fail(std::string("bad ") + what + " '" + w + "'");
        return v;
    }
    // Takes what is left with its inner spaces, which a JSON snapshot may contain, and drops the
    // leading ones. Nothing left gives an empty string, not an error, so a save of zero bytes can
    // be read back.
    std::string Rest() {
        std::string rest;
        std::getline(_in, rest);
        const size_t start = rest.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : rest.substr(start);
    }
    void Done() {
        std::string extra;
        if (_in >> extra) Fail("unexpected '" + extra + "'");
    }
    // Never returns, which lets callers such as the digit lambda in Unhex end on it without a
    // return value.
    [[noreturn]] void Fail(const std::string& why) const { throw ReplayError("line " + std::to_string(_number) + ": " + why); }

private:
    std::istringstream _in;
    int _number;
};

// The inverse of HexBytes: "4a" gives 4 * 16 + 10 = 74. The Words object serves only to report the
// line number when the digits are bad.
std::string Unhex(const std::string& hex, Words& words) {
    if (hex.size() % 2 != 0) words.Fail("odd number of hex digits");
    std::string out;
    out.reserve(hex.size() / 2);
    auto digit = [&words](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        words.Fail("bad hex digit");
    };
    for (size_t i = 0; i < hex.size(); i += 2) out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return out;
}

// Flattens a snapshot to one value per field: the cells by id, the rest by path.
void Flatten(const nlohmann::ordered_json& j, const std::string& path, std::map<std::string, std::string>& out) {
    // Nested names are joined with dots, so a field b inside a becomes "a.b". An array other than
    // the top-level "cells" is one value and is compared whole. Keying the cells by id lets a
    // difference name the cell instead of printing the full board.
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) Flatten(value, path.empty() ? key : path + "." + key, out);
    } else if (j.is_array() && path == "cells") {
        for (const auto& cell : j) {
            nlohmann::ordered_json rest = cell;
            const std::string id = cell.contains("id") ? cell["id"].dump() : "?";
            rest.erase("id");
            out["cell " + id] = rest.dump();
        }
    } else {
        out[path] = j.dump();
    }
}

} // namespace

// Tells the two ways of replaying apart. One cell or button input is enough, and a greedy run
// counts even with no inputs at all. PlayReplay drops the frame and time limits when this is true.
bool ReplayFile::ByActions() const {
    for (const SimInput& input : inputs)
        if (input.kind == SimInput::Kind::Cell || input.kind == SimInput::Kind::Button) return true;
    return settings.policy == SimPolicy::Greedy;
}

bool IsReplaySaveName(const std::string& name) {
    return IsPlainName(name);
}

std::string ReplayHeader(const ReplayFile& file) {
    const SimSettings& s = file.settings;
    std::ostringstream out;
    out << MAGIC << "\nseed " << s.seed << "\npolicy " << SimPolicyName(s.policy) << "\ntwoTap " << (s.twoTap ? 1 : 0)
        << "\nstep " << HexFloat(s.step) << "\nmaxTurns " << s.maxTurns << "\nmaxSeconds " << HexFloat(s.maxSeconds) << "\n";
    // Only a quest run names its catalogue: an endless run's header is as it always was.
    if (s.quests > 0) out << "quests " << s.quests << "\n";
    if (s.startLevel > 1) out << "level " << s.startLevel << "\n";
    // Runs through hero selection; older recordings start in the game scene as the Valkyn.
    if (s.heroSelection) out << "class " << game::GearSetName(s.gear) << "\n";
    for (const auto& [name, bytes] : file.saves) out << "save " << name << " " << HexBytes(bytes) << "\n";
    return out.str();
}

// Cell and button inputs get the tag A and the others I, and ReadReplay refuses a kind under the
// wrong tag. An Escape key at frame 120 and hero turn 3 becomes "I 120 3 key Escape".
std::string ReplayInputLine(const SimInput& input) {
    std::ostringstream out;
    const bool action = input.kind == SimInput::Kind::Cell || input.kind == SimInput::Kind::Button;
    out << (action ? "A " : "I ") << input.frame << " " << input.turn << " ";
    switch (input.kind) {
    case SimInput::Kind::Down: out << "down " << HexFloat(input.x) << " " << HexFloat(input.y); break;
    case SimInput::Kind::Up: out << "up " << HexFloat(input.x) << " " << HexFloat(input.y); break;
    case SimInput::Kind::Key: out << "key " << input.name; break;
    case SimInput::Kind::Cell: out << "cell " << input.cell; break;
    case SimInput::Kind::Button: out << "button " << input.name; break;
    }
    out << "\n";
    return out.str();
}

// dump() without an indent escapes line breaks inside strings, so the snapshot stays on the one
// line the format allows it.
std::string ReplayTurnLine(const TurnRecord& turn) {
    return "T " + std::to_string(turn.turn) + " " + std::to_string(turn.frame) + " " + turn.snapshot.dump() + "\n";
}

// The counts let a reader notice lines lost from the middle. An empty end is written as a word to
// keep the number of fields fixed: 900 frames, 12 inputs and 5 turns give "end playing 900 12 5".
std::string ReplayEndLine(const std::string& end, int64_t frames, size_t inputs, size_t turns) {
    return "end " + (end.empty() ? std::string(PLAYING) : end) + " " + std::to_string(frames) + " " +
           std::to_string(inputs) + " " + std::to_string(turns) + "\n";
}

// Writes all inputs before all turns, although in play they alternate. ReadReplay accepts either
// layout, because it checks the order of each kind separately.
void WriteReplay(const ReplayFile& file, const std::filesystem::path& path) {
    std::string text = ReplayHeader(file);
    for (const SimInput& input : file.inputs) text += ReplayInputLine(input);
    for (const TurnRecord& turn : file.turns) text += ReplayTurnLine(turn);
    text += ReplayEndLine(file.end, file.frames, file.inputs.size(), file.turns.size());
    // Written beside and renamed over, so that a reader never sees half a file.
    const std::filesystem::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename. The process id in the name keeps
        // two processes that write the same replay from sharing a temporary file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) throw ReplayError("cannot write " + temp.string());
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw ReplayError("cannot write " + path.string());
    }
}

ReplayFile ReadReplay(std::istream& in) {
    ReplayFile file;
    std::string line;
    int number = 0;
    if (!std::getline(in, line) || line != MAGIC) throw ReplayError("not a replay file (no '" + std::string(MAGIC) + "' line)");
    ++number;
    std::set<std::string> seen;
    bool ended = false;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        if (ended) Words(line, number).Fail("text after the end line");
        Words w(line, number);
        const std::string tag = w.Word("record");
        const bool setting = tag == "seed" || tag == "policy" || tag == "twoTap" || tag == "step" ||
                             tag == "maxTurns" || tag == "maxSeconds" || tag == "quests" || tag == "level" ||
                             tag == "class";
        if (setting && !seen.insert(tag).second) w.Fail("'" + tag + "' given twice");
        if (tag == "seed") {
            file.settings.seed = w.Whole<uint64_t>("seed", 0, UINT64_MAX);
        } else if (tag == "policy") {
            const std::string p = w.Word("policy");
            if (p != "random" && p != "greedy") w.Fail("unknown policy '" + p + "'");
            file.settings.policy = p == "random" ? SimPolicy::Random : SimPolicy::Greedy;
        } else if (tag == "class") {
            const std::string name = w.Word("class");
            const std::optional<game::GearSet> gear = game::GearSetFromName(name);
            if (!gear) w.Fail("unknown class '" + name + "'");
            file.settings.gear = *gear;
            file.settings.heroSelection = true;
        } else if (tag == "twoTap") {
            file.settings.twoTap = w.Whole<int>("twoTap", 0, 1) == 1;
        } else if (tag == "step") {
            file.settings.step = static_cast<float>(w.Real("step", 1e-4, 1.0));
        } else if (tag == "maxTurns") {
            file.settings.maxTurns = w.Whole<int>("maxTurns", 1, 100000000);
        } else if (tag == "quests") {
            file.settings.quests = w.Whole<int>("quests", 2, 10000);
        } else if (tag == "level") {
            file.settings.startLevel = w.Whole<int>("level", 1, 10000);
        } else if (tag == "maxSeconds") {
            file.settings.maxSeconds = w.Real("maxSeconds", 1.0, MAX_SECONDS);
        } else if (tag == "save") {
            const std::string name = w.Word("save name");
            if (!IsReplaySaveName(name)) w.Fail("a save name is a plain file name");
            if (!seen.insert("save " + name).second) w.Fail("the save " + name + " is given twice");
            std::string hex = w.Rest();
            if (hex.size() / 2 > game::SaveFormat::MAX_FILE_BYTES)
                w.Fail("the save " + name + " is larger than a save can be");
            file.saves.emplace_back(name, Unhex(hex, w));
        } else if (tag == "I" || tag == "A") {
            SimInput input;
            input.frame = w.Whole<int64_t>("frame", 0, INT64_MAX);
            input.turn = w.Whole<int>("turn", 0, INT32_MAX);
            const std::string kind = w.Word("input");
            if (tag == "I" && (kind == "down" || kind == "up")) {
                input.kind = kind == "down" ? SimInput::Kind::Down : SimInput::Kind::Up;
                input.x = static_cast<float>(w.Real("x", -MAX_POSITION, MAX_POSITION));
                input.y = static_cast<float>(w.Real("y", -MAX_POSITION, MAX_POSITION));
            } else if (tag == "I" && kind == "key") {
                input.kind = SimInput::Kind::Key;
                input.name = w.Word("key");
                if (input.name != "Escape" && input.name != "Q") w.Fail("unknown key '" + input.name + "'");
            } else if (tag == "A" && kind == "cell") {
                input.kind = SimInput::Kind::Cell;
                input.cell = w.Whole<int>("cell", 1, 79);
            } else if (tag == "A" && kind == "button") {
                input.kind = SimInput::Kind::Button;
                input.name = w.Word("button");
                if (!IsPlainName(input.name)) w.Fail("a button name is a plain word");
            } else {
                w.Fail("unknown input '" + kind + "'");
            }
            w.Done();
            if (!file.inputs.empty() && input.frame < file.inputs.back().frame) w.Fail("inputs out of frame order");
            file.inputs.push_back(input);
            continue;
        } else if (tag == "T") {
            TurnRecord turn;
            turn.turn = w.Whole<int>("turn", 0, INT32_MAX);
            turn.frame = w.Whole<int64_t>("frame", 0, INT64_MAX);
            if (turn.turn != static_cast<int>(file.turns.size())) w.Fail("hero turns out of order");
            if (!file.turns.empty() && turn.frame < file.turns.back().frame)
                w.Fail("hero turns out of frame order");
            try {
                turn.snapshot = game::ParseJsonUniqueKeys<nlohmann::ordered_json>(w.Rest());
            } catch (const std::exception& e) {
                w.Fail(std::string("the snapshot is not JSON: ") + e.what());
            }
            if (!turn.snapshot.is_object()) w.Fail("the snapshot is not an object");
            file.turns.push_back(std::move(turn));
            continue;
        } else if (tag == "end") {
            file.end = w.Word("end");
            if (!IsPlainName(file.end)) w.Fail("bad end '" + file.end + "'");
            if (file.end == PLAYING) file.end.clear();
            file.frames = w.Whole<int64_t>("frames", 0, INT64_MAX);
            const auto inputs = w.Whole<size_t>("input count", 0, SIZE_MAX);
            const auto turns = w.Whole<size_t>("hero turn count", 0, SIZE_MAX);
            if (inputs != file.inputs.size() || turns != file.turns.size())
                w.Fail("truncated: the end line counts " + std::to_string(inputs) + " inputs and " +
                       std::to_string(turns) + " hero turns, the file holds " +
                       std::to_string(file.inputs.size()) + " and " + std::to_string(file.turns.size()));
            // A cut that takes only the last line break is still a cut.
            if (in.eof()) w.Fail("truncated: the end line has no line break");
            ended = true;
        } else {
            w.Fail("unknown record '" + tag + "'");
        }
        w.Done();
    }
    if (!seen.count("seed") || !seen.count("policy") || !seen.count("step"))
        throw ReplayError("truncated: the settings are incomplete");
    if (!ended) throw ReplayError("truncated: no end line after line " + std::to_string(number));
    const int64_t lastFrame = std::max(file.inputs.empty() ? 0 : file.inputs.back().frame,
                                       file.turns.empty() ? 0 : file.turns.back().frame);
    if (file.frames > 0 && lastFrame > file.frames)
        throw ReplayError("frame " + std::to_string(lastFrame) + " is after the run's end at frame " +
                          std::to_string(file.frames));
    for (const SimInput& input : file.inputs)
        if (input.turn > static_cast<int>(file.turns.size()))
            throw ReplayError("an input at hero turn " + std::to_string(input.turn) + " of a file with " +
                              std::to_string(file.turns.size()) + " hero turns");
    return file;
}

// Reads the file in one go under the size limit and rethrows its errors as ReplayError, so a
// caller has one type to catch for an unreadable and a malformed file.
ReplayFile ReadReplay(const std::filesystem::path& path) {
    std::istringstream in;
    try {
        in.str(ReadInputFile(path, MAX_REPLAY_BYTES));
    } catch (const ToolFileError& e) {
        throw ReplayError(e.what());
    }
    return ReadReplay(in);
}

// Makes a recording that stopped without an end line readable by ReadReplay: drops the torn last
// line, counts the whole input and turn lines that remain and appends an end line with those
// counts. A file that already has an end line is left as it is.
void EndCutReplay(const std::filesystem::path& path) {
    std::string text;
    try {
        text = ReadInputFile(path, MAX_REPLAY_BYTES);
    } catch (const ToolFileError& e) {
        throw ReplayError(e.what());
    }
    // Only whole lines count; a line cut in the middle goes.
    text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    size_t inputs = 0, turns = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("end ", 0) == 0) return;
        if (line.rfind("I ", 0) == 0 || line.rfind("A ", 0) == 0) ++inputs;
        if (line.rfind("T ", 0) == 0) ++turns;
    }
    // A file with no line break at all has been emptied above and fails here too. The check comes
    // before the file is opened for writing, so a file that is refused keeps its contents.
    if (text.rfind(MAGIC, 0) != 0) throw ReplayError("not a replay file");
    // The frame count is given as 0 because the number of frames played is not known here, and
    // ReadReplay takes 0 as no bound.
    text += ReplayEndLine("crash", 0, inputs, turns);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw ReplayError("cannot write it");
}

// Returns an empty string for equal snapshots, otherwise the first difference by name. The maps
// sort their keys as text, so "cell 10" is reported before "cell 2". The second loop is needed for
// fields that exist only in the new snapshot, which the first cannot meet.
std::string SnapshotDiff(const nlohmann::ordered_json& recorded, const nlohmann::ordered_json& now) {
    if (recorded == now) return {};
    std::map<std::string, std::string> a, b;
    Flatten(recorded, "", a);
    Flatten(now, "", b);
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        const std::string other = it == b.end() ? "(none)" : it->second;
        if (other != value) return key + ": recorded " + value + ", now " + other;
    }
    for (const auto& [key, value] : b)
        if (!a.count(key)) return key + ": recorded (none), now " + value;
    // Reached when the flattened fields agree but the snapshots do not, as when the same members
    // come in another order: ordered_json counts that as a difference.
    return "the snapshots differ in order";
}

ReplayOutcome PlayReplay(const ReplayFile& file, const ReplayOptions& options) {
    ReplayOutcome outcome;
    ScratchFolder folder("valkyn-replay");
    for (const auto& [name, bytes] : file.saves) {
        std::ofstream out(folder.path() / name, std::ios::binary);
        out << bytes;
    }
    SimSettings settings = file.settings;
    settings.check = false;
    const bool byActions = file.ByActions();
    if (options.step > 0.0f) settings.step = options.step;
    if (byActions) {
        // Actions wait for the run: the recorded frame count and time no longer bound it.
        settings.maxSeconds = 1e12;
        settings.maxFrames = 0;
    } else if (!file.end.empty()) {
        settings.maxFrames = file.frames;
    }
    SimRun run(settings, folder.path());
    run.SetScript(file.inputs);
    run.SetRestartAfterTurn(options.restartAfterTurn);
    if (options.afterFrame) run.SetFrameHook(options.afterFrame);
    run.SetTurnCheck([&](const TurnRecord& turn) {
        if (turn.turn >= static_cast<int>(file.turns.size())) {
            // A recording still being played stops where it stops.
            if (file.end.empty()) return true;
            outcome.diff = "hero turn " + std::to_string(turn.turn) + ": the recording ended with " +
                           std::to_string(file.turns.size()) + " hero turns, the replay goes on";
            return false;
        }
        const std::string diff = SnapshotDiff(file.turns[static_cast<size_t>(turn.turn)].snapshot, turn.snapshot);
        ++outcome.turnsCompared;
        if (diff.empty()) return true;
        outcome.diff = "hero turn " + std::to_string(turn.turn) + ", " + diff;
        return false;
    });
    outcome.result = run.Play();
    if (outcome.diff.empty()) {
        if (outcome.turnsCompared < static_cast<int>(file.turns.size())) {
            outcome.diff = "the replay ended (" + outcome.result.end + ") after " + std::to_string(outcome.turnsCompared) +
                           " hero turns, the recording has " + std::to_string(file.turns.size());
        } else if (!file.end.empty() && !byActions && outcome.result.end != file.end) {
            outcome.diff = "the run ended '" + outcome.result.end + "', the recording '" + file.end + "'";
        }
    }
    outcome.matched = outcome.diff.empty();
    return outcome;
}

int RunReplayTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << "Usage: valkyn replay FILE [--step SECONDS]\n"
               "  play a recorded run again, checking the board and counters at every hero turn;\n"
               "  exit 0 when it matches to the end, 1 at the first difference, 2 for a bad file\n";
        return 0;
    }
    std::string path;
    ReplayOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        // A --step with no value after it fails this test and, because of its dash, the next one
        // too, so it is reported as unexpected. When --step is repeated, the last value counts.
        if (args[i] == "--step" && i + 1 < args.size()) {
            const std::string& s = args[++i];
            char* end = nullptr;
            const double v = std::strtod(s.c_str(), &end);
            // Written as a negated range so that "nan" is refused: its comparisons are false, and
            // the negation turns that into an error.
            if (s.empty() || end != s.c_str() + s.size() || !(v >= 1e-4 && v <= 1.0)) {
                err << ErrorLine(TOOL, "--step needs seconds from 0.0001 to 1, not '" + s + "'");
                return 2;
            }
            options.step = static_cast<float>(v);
        } else if (path.empty() && !args[i].empty() && args[i][0] != '-') {
            path = args[i];
        } else {
            err << ErrorLine(TOOL, "unexpected '" + args[i] + "' (try valkyn replay --help)");
            return 2;
        }
    }
    if (path.empty()) {
        err << ErrorLine(TOOL, "expected a replay FILE (try valkyn replay --help)");
        return 2;
    }
    ReplayFile file;
    try {
        file = ReadReplay(std::filesystem::path(path));
    } catch (const ReplayError& e) {
        err << ErrorLine(TOOL, path + ": " + e.what());
        return 2;
    }
    // The sink holds a reference to err, which may not outlive this call. Lines below error level
    // are dropped, which keeps the output down to the verdict and real errors.
    engine::Log::SetSink([&err](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Error) err << Escaped(line) << "\n";
    });
    // The destructor removes the sink on each way out from here on, exceptions included, so that
    // later log lines do not reach a stream that is gone.
    struct SinkReset {
        ~SinkReset() { engine::Log::SetSink(nullptr); }
    } sinkReset;
    ReplayOutcome outcome;
    try {
        outcome = PlayReplay(file, options);
    } catch (const std::filesystem::filesystem_error& e) {
        err << ErrorLine(TOOL, ScratchFolderProblem(e));
        return 2;
    }
    if (!outcome.matched) {
        out << TOOL << ": " << Escaped(path + ": diverged at " + outcome.diff) << "\n";
        return 1;
    }
    out << TOOL << ": " << Escaped(path) << ": matched " << outcome.turnsCompared << " hero turns (" << outcome.result.end
        << ")\n";
    return 0;
}

// Skips the program name and the subcommand, so argc must be at least 2. "valkyn replay run.txt"
// leaves the single word run.txt.
int RunReplayTool(int argc, char** argv) {
    std::vector<std::string> args(argv + 2, argv + argc);
    return RunReplayTool(args, std::cout, std::cerr);
}

} // namespace tools
