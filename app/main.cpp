// The game's entry point: command line, back end selection, the frame loop.
#include <cstdio>
#include <cstring>
#include <string>

#ifndef VALKYN_VERSION
#define VALKYN_VERSION "0.0.0"
#endif

namespace {

void PrintHelp() {
    std::printf(
        "Usage: valkyn [options]\n"
        "\n"
        "Valkyn, a turn-based tactics game on a board of hex cells.\n"
        "\n"
        "Options:\n"
        "  --help        show this help and exit\n"
        "  --version     print the version and exit\n");
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--version") {
            std::printf("valkyn %s\n", VALKYN_VERSION);
            return 0;
        }
        std::fprintf(stderr, "valkyn: unknown option '%s' (try --help)\n", arg.c_str());
        return 2;
    }
    std::fprintf(stderr, "valkyn: the game window is not built yet; try --help\n");
    return 1;
}
