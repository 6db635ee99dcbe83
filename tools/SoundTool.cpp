/*
 * Turns the words after the subcommand into one of three actions on the clips of the shared
 * SoundBank: list them, write each as a WAV file, or play one. Only playing creates a mixer.
 * Results go to out and complaints to err. The exit code is 2 for bad arguments, an unknown sound
 * or an unusable folder, and 1 for a sound device that won't open or an exception caught on the
 * way.
 */
#include "tools/SoundTool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "engine/audio/MixerAudio.h"
#include "engine/audio/WavFile.h"
#include "game/content/audio/SoundBank.h"
#include "tools/ToolFiles.h"

namespace game {

namespace {

void Usage(std::ostream& out) {
    out << "Usage: valkyn sounds --list\n"
           "       valkyn sounds --out DIR          write every sound as DIR/NAME.wav\n"
           "       valkyn sounds --play NAME [--seconds S]\n"
           "                                        play one sound (music: S seconds, default 15)\n";
}

// Loudest absolute sample in decibels relative to 1.0, so a peak of 0.5 gives about -6.0. A silent
// or empty clip gives minus infinity without taking the logarithm of zero.
double PeakDb(const engine::AudioClip& clip) {
    float peak = 0.0f;
    for (float s : clip.samples()) peak = std::max(peak, std::fabs(s));
    return peak > 0.0f ? 20.0 * std::log10(peak) : -INFINITY;
}

void Describe(std::ostream& out, const engine::AudioClip& clip) {
    char line[160];
    // A very long name is cut to fit the buffer, which then loses the columns after it.
    std::snprintf(line, sizeof line, "%-24s %7.2f s  peak %6.1f dBFS", clip.name.c_str(), clip.length(), PeakDb(clip));
    out << line << "\n";
}

// Blocks until the sound has been heard, because the mixer is a local that must outlive the
// playback.
int Play(const std::string& name, double seconds, std::ostream& out, std::ostream& err) {
    engine::AudioClipPtr clip = SoundBank::Instance().Find(name);
    if (!clip) {
        err << tools::ErrorLine("valkyn sounds", "no sound named '" + name + "' (try --list)");
        return 2;
    }
    engine::MixerAudio mixer;
    if (!mixer.Open()) {
        err << "valkyn sounds: no sound device could be opened\n";
        return 1;
    }
    mixer.Play(1, clip, 1.0f, false);
    // A long clip is made ready off this thread; the time it plays counts from its start.
    while (mixer.IsWaiting(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mixer.Update();
    }
    // A 3 s clip stops after 3 s even with the default of 15, while 60 s of music is cut at 15.
    const double length = std::min<double>(clip->length(), seconds);
    Describe(out, *clip);
    // The extra 0.2 s leaves room for the clip's end before the mixer is destroyed on return.
    std::this_thread::sleep_for(std::chrono::duration<double>(length + 0.2));
    return 0;
}

} // namespace

int RunSoundTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // Asking for help is a success on out; giving no words at all is a usage error on err.
        Usage(args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    try {
        // The exact word counts make a command with extra words fall through to the usage text at
        // the end.
        if (args[0] == "--list" && args.size() == 1) {
            for (const engine::AudioClipPtr& clip : SoundBank::Instance().Clips()) Describe(out, *clip);
            return 0;
        }
        if (args[0] == "--out" && args.size() == 2) {
            const std::filesystem::path dir = args[1];
            // Caught separately so that a bad folder counts as a wrong argument (2), while a
            // failure in the writes below reaches the outer handler (1).
            try {
                tools::PrepareFolder(dir);
            } catch (const tools::ToolFileError& e) {
                err << tools::ErrorLine("valkyn sounds", args[1] + ": " + e.what());
                return 2;
            }
            for (const engine::AudioClipPtr& clip : SoundBank::Instance().Clips()) {
                const std::filesystem::path file = dir / (clip->name + ".wav");
                engine::WavFile::Write(file, *clip);
                out << file.string() << "\n";
            }
            return 0;
        }
        if (args[0] == "--play" && (args.size() == 2 || (args.size() == 4 && args[2] == "--seconds"))) {
            double seconds = 15.0;
            if (args.size() == 4) {
                char* end = nullptr;
                seconds = std::strtod(args[3].c_str(), &end);
                // Refuses text without a number, trailing characters as in "5s", zero and
                // negatives. The negated comparison also catches NaN, and isfinite catches "inf".
                if (end == args[3].c_str() || *end != '\0' || !(seconds > 0.0) || !std::isfinite(seconds)) {
                    err << "valkyn sounds: --seconds wants a positive number\n";
                    return 2;
                }
            }
            return Play(args[1], seconds, out, err);
        }
    } catch (const std::exception& e) {
        err << tools::ErrorLine("valkyn sounds", e.what());
        return 1;
    }
    Usage(err);
    return 2;
}

int RunSoundTool(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return RunSoundTool(args, std::cout, std::cerr);
}

} // namespace game
