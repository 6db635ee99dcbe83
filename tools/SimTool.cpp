/*
 * Plays a batch of headless bot runs in forked worker processes and turns their results into
 * progress lines, a summary and an exit status. The arguments become a SimOptions, PlaySimBatch
 * deals the run numbers out to the workers, and each worker sends text lines back through its own
 * pipe, which the parent watches with poll. A run's settings follow from the options and its
 * number alone, so a run that broke or killed its process can be played a second time with its
 * inputs streamed to a replay. When a worker dies in the middle of a run, the parent records that
 * run in a further process, enters it as a crash and starts a new worker for the runs left over.
 */
#include "tools/SimTool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "engine/Log.h"
#include "game/misc/RunSeeder.h"
#include "tools/Replay.h"
#include "tools/ScratchFolder.h"
#include "tools/ToolFiles.h"

namespace tools {

namespace {

constexpr const char* TOOL = "valkyn sim";
// A run writes its run save at every hero turn through the game's own SaveSystem::Save (encoding,
// size checks, temporary file and rename). On a disk's file system the rename that replaces the
// file makes it flush the data, even without a sync, which was a quarter of a run's time; on a
// memory file system the same code runs without that. Resuming from files on the disk is what
// the resume tests cover.
constexpr ScratchFolder::Place SIM_SAVES = ScratchFolder::Place::Memory;

// Writes the whole text even when the pipe takes only part of it at a time: done counts the bytes
// already accepted, and a call interrupted by a signal is repeated from the same place. Any other
// error ends the attempt without a report to the caller.
void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Run 3 with seed 42 becomes run-3-42.replay in the folder. The number keeps the names of one
// batch apart, and the seed keeps batches with different seeds apart in the same folder.
std::string ReplayPath(const std::string& folder, int run, uint64_t seed) {
    return (std::filesystem::path(folder) / ("run-" + std::to_string(run) + "-" + std::to_string(seed) + ".replay")).string();
}

// Serves both to write a replay problem into a result's detail and to find it there again. The
// detail passes from worker to parent as plain JSON text, so this marker is what tells a replay
// problem from the rest of the detail.
const char* const REPLAY_NOT_WRITTEN = "replay not written: ";
// Years of daily quests.
constexpr uint64_t SIM_QUEST_CATALOGUE_MAX = 10000;
// Far past any level a run reaches.
constexpr uint64_t SIM_LEVEL_MAX = 10000;

// The endings that make a batch fail. The same three are added up from the summary in RunSimTool,
// so an ending added here has to be added there as well.
bool Broken(const SimResult& r) {
    return r.end == "violation" || r.end == "stall" || r.end == "crash";
}

// Keeps what the detail already says: "x" becomes "x; replay not written: problem", while an empty
// detail gets no separator in front.
void NoteReplayProblem(SimResult& result, const std::string& problem) {
    result.detail += (result.detail.empty() ? "" : "; ") + std::string(REPLAY_NOT_WRITTEN) + problem;
}

// Plays the run again with every input and hero turn written to the file as it happens, so that
// even a run that kills its process leaves what led there. The result names the file only when
// all of it was written.
SimResult RecordStreaming(const SimSettings& settings, const std::string& path) {
    // Declared before the run, so that it is destroyed after it: the run saves into this folder
    // and neither creates nor removes it.
    ScratchFolder folder("valkyn-sim", SIM_SAVES);
    // The first thing that went wrong with the file; empty means that all is well so far. It
    // decides at the end whether the result may name the replay.
    std::string problem;
    std::FILE* file = nullptr;
    try {
        // A FIFO in its place would hold the run until someone read it.
        CheckOutputFile(path);
        file = std::fopen(path.c_str(), "wb");
        if (!file) problem = path + ": " + std::strerror(errno);
    } catch (const ToolFileError& e) {
        problem = path + ": " + e.what();
    }
    size_t inputs = 0, turns = 0;
    const auto put = [&file, &problem, &path](const std::string& text) {
        // After the first failure nothing more is written, which keeps the first error as the one
        // reported and avoids a file with a gap in the middle.
        if (!file || !problem.empty()) return;
        // Flushing after each line hands the bytes to the system, where they outlive this process
        // if the run kills it. Left in the stdio buffer, the last inputs before a crash would be
        // lost.
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
            problem = path + ": " + std::strerror(errno);
    };
    SimRun run(settings, folder.path());
    // Without a file the run is still played, just with no sinks attached, so the caller gets its
    // ending and the problem in its detail.
    if (file) {
        ReplayFile header;
        header.settings = settings;
        put(ReplayHeader(header));
        // The two counters go into the end line. They also rise when a write has failed, but then
        // the file is removed and the counts with it.
        run.SetInputSink([&put, &inputs](const SimInput& input) {
            put(ReplayInputLine(input));
            ++inputs;
        });
        run.SetTurnCheck([&put, &turns](const TurnRecord& turn) {
            put(ReplayTurnLine(turn));
            ++turns;
            // There is no recording to compare with here; false would end the run as "diverged".
            return true;
        });
    }
    SimResult result = run.Play();
    if (file) {
        // Reached only when Play returns. A run that kills its process leaves a file without this
        // line, which PlaySimBatch then completes with EndCutReplay.
        put(ReplayEndLine(result.end, result.frames, inputs, turns));
        // Closing can report a write error that came late, so it counts as a problem too. The call
        // stands first in the condition so that the file is closed even when a problem is already
        // noted.
        if (std::fclose(file) != 0 && problem.empty()) problem = path + ": " + std::strerror(errno);
        // A partial replay is not left behind. When CheckOutputFile refused the path, file is null
        // and this is not reached, so whatever stands at the path stays as it was.
        if (!problem.empty()) std::remove(path.c_str());
    }
    if (problem.empty()) {
        result.replayFile = path;
    } else {
        NoteReplayProblem(result, problem);
    }
    return result;
}

// Plays one run inside a worker. With a record folder the run is recorded at the first go; without
// one it is played plainly, and only a broken run costs a second, recorded play. A run that kills
// the process does not get to that second play: the parent sees to it.
SimResult PlayOne(const SimOptions& options, int index, const std::string& failureFolder) {
    const SimSettings settings = SimRunSettings(options, index);
    if (!options.recordFolder.empty())
        return RecordStreaming(settings, ReplayPath(options.recordFolder, index, settings.seed));
    SimResult result;
    {
        // The block ends the plain run and its folder before the recorded one begins, so the
        // second play starts from a scratch folder of its own and not from the saves of the first.
        ScratchFolder folder("valkyn-sim", SIM_SAVES);
        SimRun run(settings, folder.path());
        result = run.Play();
    }
    if (Broken(result)) {
        // Runs are reproducible: the broken one is played again, recorded.
        std::error_code ec;
        std::filesystem::create_directories(failureFolder, ec);
        const SimResult again = RecordStreaming(settings, ReplayPath(failureFolder, index, settings.seed));
        // Only the file name and any problem are taken from the second play; the ending, counters
        // and times stay those of the first.
        result.replayFile = again.replayFile;
        // A different ending means that the replay does not show the failure that was reported, so
        // the detail says so.
        if (again.end != result.end) result.detail += " (recorded run ended '" + again.end + "')";
        // The text after the marker is cut out because NoteReplayProblem puts the marker in again.
        // With "boom; replay not written: disk full" the marker is found at 6 and is 20 characters
        // long, so "disk full" is passed on from 26.
        if (const size_t at = again.detail.find(REPLAY_NOT_WRITTEN); at != std::string::npos)
            NoteReplayProblem(result, again.detail.substr(at + std::strlen(REPLAY_NOT_WRITTEN)));
    }
    return result;
}

// A worker: plays its runs and reports each on the pipe, "S i" before and "R i JSON" after.
[[noreturn]] void Worker(const SimOptions& options, const std::vector<int>& runs, const std::string& failureFolder, int fd) {
    // Drops the log in this process only: after the fork the worker has its own copy of the sink,
    // and the parent's is untouched.
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    for (int i : runs) {
        // Sent before the run starts, so that if the process dies the parent knows which run it
        // was playing.
        WriteAll(fd, "S " + std::to_string(i) + "\n");
        const SimResult r = PlayOne(options, i, failureFolder);
        // dump() without an indent gives a single line and escapes line breaks inside strings, so
        // the newline at the end is a reliable end of message.
        WriteAll(fd, "R " + std::to_string(i) + " " + r.ToJson().dump() + "\n");
    }
    ::close(fd);
    // _exit flushes no stdio buffers and runs no exit handlers or static destructors, which belong
    // to the parent's copy of the program. What the worker buffered must therefore be flushed by
    // hand.
    std::fflush(nullptr);
    ::_exit(0);
}

// The parent's view of one worker slot. The slot outlives its process: after a crash a new process
// takes over the same slot with the runs still in the queue.
struct WorkerProcess {
    pid_t pid = -1;
    // The read end of the worker's pipe; -1 when the slot has no live process, which also keeps it
    // out of the poll set.
    int fd = -1;
    // The runs given to this slot and not yet finished, in the order in which the worker plays
    // them. The front is the one in progress or the next one.
    std::deque<int> runs;
    // Bytes received since the last complete line.
    std::string buffer;
    // The run announced by "S" whose result has not arrived; -1 between runs.
    int started = -1;
};

// Starts a process for the runs queued in the slot. On false the slot keeps its queue and has no
// process, and both ends of any pipe made here are closed again.
bool StartWorker(WorkerProcess& w, const SimOptions& options, const std::string& failureFolder) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    // Text still in a stdio buffer would be copied into the child, and the child's own flush
    // before _exit would print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Does not return, so the child never reaches the parent's code below. The queue is copied
        // because the worker keeps no account of what is left; the parent does that.
        Worker(options, std::vector<int>(w.runs.begin(), w.runs.end()), failureFolder, fds[1]);
    }
    ::close(fds[1]);
    // The parent has just closed its copy of the write end. That is what lets read return 0 once
    // the worker is gone, and since it happens before the next fork, no later worker inherits that
    // end and holds the pipe open.
    w.pid = pid;
    w.fd = fds[0];
    // A worker that died may have left half a line, which would spoil the first line of the new
    // one.
    w.buffer.clear();
    w.started = -1;
    return true;
}

// The progress line of one run. A death cause, a detail and a replay file appear only when the
// result has them.
std::string Describe(const SimResult& r, int index, SimPolicy policy) {
    std::ostringstream s;
    s << "run " << index << " seed " << r.seed << " " << SimPolicyName(policy) << ": " << r.end << " at level " << r.level
      << ", " << r.turnCycles << " turns, kills";
    for (int k = 0; k < 4; ++k) s << " " << SourceName(k) << " " << r.kills[static_cast<size_t>(k)];
    int lost = 0;
    for (int h : r.heartsLost) lost += h;
    s << ", hearts lost " << lost;
    if (r.deathCause >= 0) s << ", killed by " << SourceName(r.deathCause);
    s << ", " << std::fixed << std::setprecision(2) << r.wallSeconds << " s";
    if (!r.detail.empty()) s << " [" << r.detail << "]";
    if (!r.replayFile.empty()) s << " replay " << Escaped(r.replayFile);
    return s.str();
}

// Accepts plain decimal digits from the first character to the last. With a max of 256, "256"
// passes, "257" is over the limit, "12x" stops before the end, and "-1", " 1" and the empty string
// do not parse at all. A number too big for 64 bits comes back as an error in ec. On false, out
// keeps its value.
bool ParseWhole(const std::string& s, uint64_t max, uint64_t& out) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v > max) return false;
    out = v;
    return true;
}

void Usage(std::ostream& out) {
    out << "Usage: valkyn sim --runs N --seed S --policy random|greedy [--jobs J] [--json] [--check]\n"
           "                  [--record DIR] [--step SECONDS] [--max-turns T] [--no-skills] [--quests N]\n"
           "                  [--level L] [--class NAME]\n"
           "  play N headless runs from level 1 with a bot, each in a scratch data folder\n"
           "  random   taps anything at any moment: cells, buttons, the screen, the back key\n"
           "  greedy   plays to survive and progress\n"
           "  --jobs J        play in J worker processes (default 1)\n"
           "  --json          print one JSON object instead of lines\n"
           "  --check         check the board's invariants after every frame\n"
           "  --record DIR    write a replay of every run into DIR\n"
           "  --step SECONDS  the frame step (default 1/60)\n"
           "  --max-turns T   end a run after T hero turns (default 600)\n"
           "  --no-skills     the greedy bot takes a blessing at the rune, never a skill card\n"
           "  --level L       begin the endless runs at level L with a fresh hero (default 1)\n"
           "  --quests N      play quests from the catalogue of N quests instead of the endless run: each\n"
           "                  run begins at a quest its seed picks and goes on to the next quest while the\n"
           "                  won quest's panel offers one\n"
           "  --class NAME    the hero class of every run (Valkyn, DeathKnight, Spartan, Scavenger,\n"
           "                  ForestWarrior, Witch, Healer, IceMage, Viking, DragonMaster; default Valkyn),\n"
           "                  picked on hero selection from the main menu as a player who bought it\n"
           "A run ends at defeat, at the portal, at a won quest's panel that leads only to the main menu,\n"
           "when the hero is walled in with no cell to act on, or at the turn cap (or after an hour of game\n"
           "time). Every panel is passed by its way on, as a player would.\n"
           "Exit status 0 when no run broke an invariant, stalled or crashed; 2 when a replay could not be\n"
           "written.\n";
}

} // namespace

// Depends on the batch seed and the run number only, not on the number of jobs or the worker that
// plays it. The parent relies on this to name the seed of a run whose worker died without sending
// a result.
uint64_t SimRunSeed(uint64_t batchSeed, int run) { return game::RunSeeder::Mix(batchSeed, 0x51AULL, static_cast<uint64_t>(run)); }

// Both the first play and the recorded second one build their settings here, which is why they are
// the same run. Anything that varied between calls would break that. The caps on simulated time
// and frames keep the defaults of SimSettings.
SimSettings SimRunSettings(const SimOptions& options, int run) {
    SimSettings s;
    s.seed = SimRunSeed(options.seed, run);
    s.policy = options.policy;
    // One monkey run in three plays with the two-tap touch mode.
    s.twoTap = options.policy == SimPolicy::Random && s.seed % 3 == 0;
    s.step = options.step;
    s.check = options.check;
    s.maxTurns = options.maxTurns;
    s.takeSkills = options.skills;
    s.quests = options.quests;
    s.startLevel = options.startLevel;
    s.gear = options.gear;
    s.heroSelection = options.heroSelection;
    return s;
}

// Compares the whole word, so the argument must be spelled exactly as SimRun or this file sets it
// in end.
int SimBatch::Count(const std::string& end) const {
    return static_cast<int>(std::count_if(results.begin(), results.end(), [&end](const SimResult& r) { return r.end == end; }));
}

// Forks the workers, then collects their lines until no pipe is open. A run ends up in finish by
// one of four ways: its result arrived, its result could not be read, its worker died while
// playing it, or its worker could not be started.
SimBatch PlaySimBatch(const SimOptions& options, std::ostream* progress) {
    SimBatch batch;
    // Sized in advance and filled by run number, so the results stand in run order whichever
    // worker finishes first.
    batch.results.resize(static_cast<size_t>(options.runs));
    // Only a name at this point; the folder is made when a run breaks. The process id keeps
    // batches that run at the same time apart.
    batch.failureFolder = options.recordFolder.empty()
                              ? (std::filesystem::temp_directory_path() / ("valkyn-sim-failures-" + std::to_string(::getpid()))).string()
                              : options.recordFolder;
    const auto start = std::chrono::steady_clock::now();
    // No more workers than runs, and at least one: 8 jobs for 3 runs give 3 workers.
    const int jobs = std::max(1, std::min(options.jobs, options.runs));
    // Must not be resized later, since the poll loop keeps pointers to its elements.
    std::vector<WorkerProcess> workers(static_cast<size_t>(jobs));
    // Dealt out in turn: 7 runs over 3 workers give 0 3 6, 1 4 and 2 5.
    for (int i = 0; i < options.runs; ++i) workers[static_cast<size_t>(i % jobs)].runs.push_back(i);
    std::vector<bool> done(static_cast<size_t>(options.runs), false);
    auto finish = [&](int index, SimResult r) {
        // Printed before the result is moved into the batch, after which r must not be read.
        if (progress) *progress << Describe(r, index, options.policy) << "\n" << std::flush;
        batch.results[static_cast<size_t>(index)] = std::move(r);
        done[static_cast<size_t>(index)] = true;
    };
    // A worker that cannot be started fails the runs it was given, as crashes.
    const auto startOrFail = [&](WorkerProcess& w) {
        // An empty queue counts as success, so a worker that has played all its runs is not
        // replaced.
        if (w.runs.empty() || StartWorker(w, options, batch.failureFolder)) return;
        for (int i : w.runs) {
            SimResult r;
            r.seed = SimRunSeed(options.seed, i);
            r.end = "crash";
            r.detail = "could not start a worker process";
            finish(i, r);
        }
        w.runs.clear();
    };
    for (WorkerProcess& w : workers) startOrFail(w);
    for (;;) {
        // Built anew on each pass, because workers end and new ones open other pipes in between.
        // owners[k] is the slot of fds[k].
        std::vector<pollfd> fds;
        std::vector<WorkerProcess*> owners;
        for (WorkerProcess& w : workers)
            if (w.fd >= 0) {
                fds.push_back({w.fd, POLLIN, 0});
                owners.push_back(&w);
            }
        // No open pipe means that no worker is left to wait for.
        if (fds.empty()) break;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t k = 0; k < fds.size(); ++k) {
            // A hang-up can be signalled while lines are still waiting in the pipe. It is
            // therefore handled by reading: read hands out the remaining data first and returns 0
            // only after that.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            WorkerProcess& w = *owners[k];
            char chunk[65536];
            const ssize_t n = ::read(w.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                w.buffer.append(chunk, static_cast<size_t>(n));
                size_t eol;
                // One read can bring several lines or stop in the middle of one. Complete lines
                // are taken off the front and the rest waits for the next read: "S 7\nR 7 {"
                // leaves "R 7 {" in the buffer.
                while ((eol = w.buffer.find('\n')) != std::string::npos) {
                    const std::string line = w.buffer.substr(0, eol);
                    w.buffer.erase(0, eol + 1);
                    if (line.rfind("S ", 0) == 0) {
                        w.started = std::atoi(line.c_str() + 2);
                    } else if (line.rfind("R ", 0) == 0) {
                        // The search starts behind "R ", so it finds the space after the number.
                        // In "R 12 {}" that is position 4 and the JSON starts at 5, while atoi
                        // reads 12 and stops at the same space.
                        const size_t space = line.find(' ', 2);
                        const int index = std::atoi(line.c_str() + 2);
                        SimResult r;
                        try {
                            r = SimResult::FromJson(nlohmann::json::parse(line.substr(space + 1)));
                        } catch (const std::exception& e) {
                            // The line still tells which run it was, so the run is entered as a
                            // crash under its own seed and the batch goes on.
                            r.seed = SimRunSeed(options.seed, index);
                            r.end = "crash";
                            r.detail = std::string("unreadable result: ") + e.what();
                        }
                        if (!w.runs.empty() && w.runs.front() == index) w.runs.pop_front();
                        // The run is settled; if the worker ends now, the code below must not take
                        // it for a death in mid-run.
                        w.started = -1;
                        finish(index, std::move(r));
                    }
                }
                // The pipe may hold more; the next poll returns at once if it does.
                continue;
            }
            // The worker is gone.
            ::close(w.fd);
            w.fd = -1;
            // Collects the exit status, which also keeps the ended process from staying behind as
            // a zombie.
            int status = 0;
            ::waitpid(w.pid, &status, 0);
            // A run that was announced and has no result is the one that took the worker down.
            // After a normal exit started is -1 and this is passed over.
            if (w.started >= 0 && !done[static_cast<size_t>(w.started)]) {
                const int index = w.started;
                SimResult r;
                r.seed = SimRunSeed(options.seed, index);
                r.end = "crash";
                // The signal number is meaningful only when WIFSIGNALED holds, and the exit status
                // only when the process ended by itself, hence the two branches.
                r.detail = WIFSIGNALED(status) ? std::string("worker killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                                                     strsignal(WTERMSIG(status)) + ")"
                                               : "worker exited with status " + std::to_string(WEXITSTATUS(status));
                // The run is played again in a process of its own, which writes its inputs as
                // it goes, so that the crash leaves its replay.
                std::error_code ec;
                std::filesystem::create_directories(batch.failureFolder, ec);
                const std::string path = ReplayPath(batch.failureFolder, index, r.seed);
                // For the same reason as in StartWorker: the child flushes its buffers before it
                // leaves.
                std::fflush(nullptr);
                const pid_t pid = ::fork();
                // The run is expected to crash again, so it must not be played in the parent,
                // which holds the results of the whole batch.
                if (pid == 0) {
                    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
                    RecordStreaming(SimRunSettings(options, index), path);
                    std::fflush(nullptr);
                    ::_exit(0);
                }
                // The file may be completed only when its writer is gone. The status is of no
                // interest, since the result is already a crash. Other workers go on meanwhile,
                // and their lines wait in their pipes.
                if (pid > 0) ::waitpid(pid, nullptr, 0);
                // The recording most likely died as the run did, before its end line.
                try {
                    EndCutReplay(path);
                    r.replayFile = path;
                } catch (const ReplayError& e) {
                    NoteReplayProblem(r, path + ": " + e.what());
                }
                // Takes the crashed run off the queue so that the next worker does not play it
                // again. If a slot with 0 3 6 dies in run 3, its queue is 3 6 by then and the new
                // worker gets 6 alone.
                if (!w.runs.empty() && w.runs.front() == index) w.runs.pop_front();
                finish(index, std::move(r));
            }
            // Goes on with the runs behind the crashed one; after a normal end the queue is empty
            // and nothing is started.
            startOrFail(w);
        }
    }
    batch.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return batch;
}

nlohmann::ordered_json SimSummaryJson(const SimOptions& options, const SimBatch& batch) {
    int64_t turnCycles = 0;
    // wall adds up the time of the single runs, not the time of the batch. Four runs of 10 s in
    // four jobs give 40 play seconds but only about 10 wall seconds, so the rates per second below
    // are per worker and not for the whole batch.
    double wall = 0.0, sim = 0.0, levels = 0.0;
    int maxLevel = 0;
    std::array<int64_t, 4> kills{};
    std::array<int64_t, SOURCE_COUNT> hearts{};
    std::array<int64_t, SOURCE_COUNT> deaths{};
    std::array<int64_t, ACTION_COUNT> actions{};
    std::map<std::string, int64_t> skills;
    nlohmann::ordered_json perRun = nlohmann::ordered_json::array();
    std::vector<std::string> broken;
    for (const SimResult& r : batch.results) {
        turnCycles += r.turnCycles;
        wall += r.wallSeconds;
        sim += r.simSeconds;
        levels += r.level;
        maxLevel = std::max(maxLevel, r.level);
        for (size_t k = 0; k < 4; ++k) kills[k] += r.kills[k];
        for (size_t k = 0; k < SOURCE_COUNT; ++k) hearts[k] += r.heartsLost[k];
        // The cause is -1 when it is not known, which would be no valid index.
        if (r.end == "defeat" && r.deathCause >= 0) ++deaths[static_cast<size_t>(r.deathCause)];
        for (size_t k = 0; k < ACTION_COUNT; ++k) actions[k] += r.actions[k];
        for (const auto& [name, count] : r.skills) skills[name] += count;
        perRun.push_back(r.ToJson());
    }
    // Generic because the arrays differ in length: kills has 4 entries for the kinds of monster,
    // the others SOURCE_COUNT. n must not be greater than the array.
    auto bySource = [](const auto& counts, int n) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        for (int k = 0; k < n; ++k) j[SourceName(k)] = counts[static_cast<size_t>(k)];
        return j;
    };
    nlohmann::ordered_json byAction = nlohmann::ordered_json::object();
    for (int k = 0; k < ACTION_COUNT; ++k) byAction[ActionName(k)] = actions[static_cast<size_t>(k)];
    nlohmann::ordered_json bySkill = nlohmann::ordered_json::object();
    for (const auto& [name, count] : skills) bySkill[name] = count;
    // Zero for an empty batch, for which the mean level is given as 0 instead of a division by
    // zero.
    const int runs = static_cast<int>(batch.results.size());
    return {{"runs", runs},
            {"policy", SimPolicyName(options.policy)},
            {"seed", options.seed},
            {"step", options.step},
            {"violations", batch.Count("violation")},
            {"stalls", batch.Count("stall")},
            {"crashes", batch.Count("crash")},
            {"won", batch.Count("won")},
            {"defeats", batch.Count("defeat")},
            {"capped", batch.Count("cap")},
            {"boxedIn", batch.Count("boxed")},
            {"turnCycles", turnCycles},
            {"turnCyclesPerSecond", wall > 0.0 ? static_cast<double>(turnCycles) / wall : 0.0},
            {"simSecondsPerSecond", wall > 0.0 ? sim / wall : 0.0},
            {"playSeconds", wall},
            {"wallSeconds", batch.wallSeconds},
            {"meanLevel", runs > 0 ? levels / runs : 0.0},
            {"maxLevel", maxLevel},
            {"kills", bySource(kills, 4)},
            {"heartsLost", bySource(hearts, SOURCE_COUNT)},
            {"deaths", bySource(deaths, SOURCE_COUNT)},
            {"actions", byAction},
            {"skills", bySkill},
            {"failureFolder", batch.Count("violation") + batch.Count("stall") + batch.Count("crash") > 0 ? batch.failureFolder : ""},
            {"perRun", perRun}};
}

// Parses the arguments, plays the batch and prints it. Returns 0 when all went well, 1 when runs
// broke and their replays are there, and 2 for bad arguments, an unusable folder or a replay that
// could not be written. Errors go to err, so that out holds results only.
int RunSimTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help is recognised only as the sole argument; next to others it is reported as unexpected.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    SimOptions options;
    bool haveRuns = false, haveSeed = false, havePolicy = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but stands last matches none of its branches and ends in
        // the "unexpected" message.
        const bool hasValue = i + 1 < args.size();
        uint64_t v = 0;
        if (a == "--json") {
            options.json = true;
        } else if (a == "--check") {
            options.check = true;
        } else if (a == "--runs" && hasValue) {
            // The increment happens inside the condition, so args[i] in the message is already the
            // value, while a still refers to the option.
            if (!ParseWhole(args[++i], 1000000, v) || v < 1) {
                err << ErrorLine(TOOL,
                                 "--runs needs a whole number from 1 to 1000000, not '" + args[i] + "'");
                return 2;
            }
            options.runs = static_cast<int>(v);
            haveRuns = true;
        } else if (a == "--seed" && hasValue) {
            // With the largest 64-bit value as the limit, only text that is no number or does not
            // fit in 64 bits is refused.
            if (!ParseWhole(args[++i], UINT64_MAX, v)) {
                err << ErrorLine(TOOL, "--seed needs a whole number from 0 to 18446744073709551615, not '" +
                                           args[i] + "'");
                return 2;
            }
            options.seed = v;
            haveSeed = true;
        } else if (a == "--policy" && hasValue) {
            const std::string& p = args[++i];
            if (p != "random" && p != "greedy") {
                err << ErrorLine(TOOL, "--policy is random or greedy, not '" + p + "'");
                return 2;
            }
            options.policy = p == "random" ? SimPolicy::Random : SimPolicy::Greedy;
            havePolicy = true;
        } else if (a == "--jobs" && hasValue) {
            if (!ParseWhole(args[++i], 256, v) || v < 1) {
                err << ErrorLine(TOOL, "--jobs needs a whole number from 1 to 256, not '" + args[i] + "'");
                return 2;
            }
            options.jobs = static_cast<int>(v);
        } else if (a == "--quests" && hasValue) {
            if (!ParseWhole(args[++i], SIM_QUEST_CATALOGUE_MAX, v) || v < 2) {
                err << ErrorLine(TOOL, "--quests needs a whole number from 2 to " + std::to_string(SIM_QUEST_CATALOGUE_MAX) +
                                           ", not '" + args[i] + "'");
                return 2;
            }
            options.quests = static_cast<int>(v);
        } else if (a == "--level" && hasValue) {
            if (!ParseWhole(args[++i], SIM_LEVEL_MAX, v) || v < 1) {
                err << ErrorLine(TOOL, "--level needs a whole number from 1 to " + std::to_string(SIM_LEVEL_MAX) + ", not '" +
                                           args[i] + "'");
                return 2;
            }
            options.startLevel = static_cast<int>(v);
        } else if (a == "--no-skills") {
            options.skills = false;
        } else if (a == "--class" && hasValue) {
            const std::optional<game::GearSet> gear = game::GearSetFromName(args[++i]);
            if (!gear) {
                err << ErrorLine(TOOL, "--class names a hero class (Valkyn, DeathKnight, Spartan, Scavenger, ForestWarrior, "
                                       "Witch, Healer, IceMage, Viking, DragonMaster), not '" + args[i] + "'");
                return 2;
            }
            options.gear = *gear;
            // Naming a class also changes where the run starts: with --class Valkyn the bot goes
            // through the main menu and hero selection, which it does not do by the default class
            // alone.
            options.heroSelection = true;
        } else if (a == "--max-turns" && hasValue) {
            if (!ParseWhole(args[++i], 100000000, v) || v < 1) {
                err << ErrorLine(TOOL, "--max-turns needs a whole number from 1 to 100000000, not '" +
                                           args[i] + "'");
                return 2;
            }
            options.maxTurns = static_cast<int>(v);
        } else if (a == "--step" && hasValue) {
            const std::string& s = args[++i];
            char* end = nullptr;
            const double step = std::strtod(s.c_str(), &end);
            // The end pointer rules out trailing text such as "0.1s". The range test is written as
            // a negation because strtod also accepts "nan": every comparison with it is false, so
            // the negation refuses it, where step < 1e-4 || step > 1.0 would let it through.
            if (s.empty() || end != s.c_str() + s.size() || !(step >= 1e-4 && step <= 1.0)) {
                err << ErrorLine(TOOL, "--step needs seconds from 0.0001 to 1, not '" + s + "'");
                return 2;
            }
            options.step = static_cast<float>(step);
        } else if (a == "--record" && hasValue) {
            options.recordFolder = args[++i];
        } else {
            err << ErrorLine(TOOL, "unexpected '" + a + "' (try valkyn sim --help)");
            return 2;
        }
    }
    // There are no silent defaults for these three, so a batch is always started with its seed and
    // policy stated.
    if (!haveRuns || !haveSeed || !havePolicy) {
        err << ErrorLine(TOOL, "expected --runs N --seed S --policy random|greedy (try valkyn sim --help)");
        return 2;
    }
    // Done before the first run, so that a folder that cannot be used gives one error and not one
    // for every run.
    if (!options.recordFolder.empty()) {
        try {
            PrepareFolder(options.recordFolder);
        } catch (const ToolFileError& e) {
            err << ErrorLine(TOOL, "the folder " + options.recordFolder + ": " + e.what());
            return 2;
        }
    }
    // Every run is played in a scratch folder of its own: one that cannot be made fails here,
    // not in each worker.
    try {
        ScratchFolder probe("valkyn-sim");
    } catch (const std::filesystem::filesystem_error& e) {
        err << ErrorLine(TOOL, ScratchFolderProblem(e));
        return 2;
    }
    // No progress lines in JSON mode, where out must hold a single object.
    const SimBatch batch = PlaySimBatch(options, options.json ? nullptr : &out);
    const nlohmann::ordered_json summary = SimSummaryJson(options, batch);
    const int broken = summary["violations"].get<int>() + summary["stalls"].get<int>() + summary["crashes"].get<int>();
    if (options.json) {
        out << summary.dump() << "\n";
    } else {
        // Applies to doubles written to the stream directly. A JSON value formats itself, so the
        // fractional figures below are taken out with get<double>() first.
        out << std::fixed << std::setprecision(2);
        out << "runs " << summary["runs"] << " (" << SimPolicyName(options.policy) << "): won at the portal " << summary["won"]
            << ", defeats " << summary["defeats"] << ", capped " << summary["capped"]
            << ", hero walled in " << summary["boxedIn"] << "\n";
        out << "levels reached: mean " << summary["meanLevel"].get<double>() << ", max " << summary["maxLevel"] << "\n";
        out << "hero turn cycles " << summary["turnCycles"] << "\n";
        auto line = [&out](const char* title, const nlohmann::ordered_json& j) {
            out << title;
            for (const auto& [k, v] : j.items()) out << " " << k << " " << v;
            out << "\n";
        };
        line("kills:", summary["kills"]);
        line("hearts lost:", summary["heartsLost"]);
        line("deaths:", summary["deaths"]);
        line("hero actions:", summary["actions"]);
        line("skills taken:", summary["skills"]);
        out << "violations " << summary["violations"] << ", stalls " << summary["stalls"] << ", crashes " << summary["crashes"]
            << "\n";
        if (broken > 0) out << "replays of the broken runs: " << Escaped(batch.failureFolder) << "\n";
        out << "throughput: " << summary["turnCyclesPerSecond"].get<double>() << " hero turn cycles/s, "
            << summary["simSecondsPerSecond"].get<double>() << " game s/s (" << summary["playSeconds"].get<double>()
            << " s of play over " << options.jobs << " job(s), " << batch.wallSeconds << " s wall)\n";
    }
    // A run that was to leave a replay and did not fails the batch: its line names no file.
    int unwritten = 0;
    std::string problem;
    for (const SimResult& r : batch.results) {
        // Passes over runs that owed no replay and runs that have one. Every run owes one under
        // --record, otherwise only a broken one.
        if ((options.recordFolder.empty() && !Broken(r)) || !r.replayFile.empty()) continue;
        // Only the first problem is quoted; the others are just counted.
        if (unwritten++ == 0) {
            // A run whose worker could not be started has a detail without the marker; then the
            // whole detail is given as the reason.
            const size_t at = r.detail.find(REPLAY_NOT_WRITTEN);
            problem =
                at == std::string::npos ? r.detail : r.detail.substr(at + std::strlen(REPLAY_NOT_WRITTEN));
        }
    }
    if (unwritten > 0) {
        err << ErrorLine(TOOL, std::to_string(unwritten) + (unwritten == 1 ? " replay" : " replays") +
                                   " could not be written (" + problem + ")");
        // Comes before the check for broken runs, so 2 wins over 1 when both apply.
        return 2;
    }
    return broken > 0 ? 1 : 0;
}

// Skips the program name and the word that chose this tool. argc must be at least 2, otherwise the
// range would begin behind its end.
int RunSimTool(int argc, char** argv) {
    std::vector<std::string> args(argv + 2, argv + argc);
    return RunSimTool(args, std::cout, std::cerr);
}

} // namespace tools
