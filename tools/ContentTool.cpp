/*
 * Checks skills or achievements by running the game's own catalogue reader over the built-in text
 * or a file. Whatever the reading or parsing throws becomes one error line naming the source, with
 * status 2; the count is printed only after the reader has accepted the whole text.
 */
#include "tools/ContentTool.h"

#include <exception>
#include <iostream>

#include "game/content/BuiltInAchievements.h"
#include "game/content/BuiltInSkills.h"
#include "game/progression/Achievements.h"
#include "game/progression/Skills.h"
#include "tools/ToolFiles.h"

namespace tools {

namespace {

constexpr const char* TOOL = "valkyn content";
// A skills file is a few kilobytes; this is room for any hand-edited one.
constexpr size_t MAX_SKILLS_BYTES = 1 << 20;

void Usage(std::ostream& out) {
    out << "Usage: valkyn content check [FILE]\n"
           "       valkyn content check --achievements [FILE]\n"
           "  reads the skill catalogue or the achievements (the built-in ones, or FILE) as the\n"
           "  game does and prints \"skills: N sound\" or \"achievements: N sound\", or the\n"
           "  first problem (exit status 2)\n";
}

} // namespace

int RunContentTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    // Must be tested before the skills form, which would take "--achievements" for a file name. A
    // fourth word fails this test and ends in the usage error below.
    if (args.size() >= 2 && args[0] == "check" && args[1] == "--achievements" && args.size() <= 3) {
        const bool builtIn = args.size() == 2;
        // Not built-in means exactly three words here, so args[2] exists.
        const std::string source = builtIn ? std::string("the built-in achievements") : args[2];
        try {
            const std::string text =
                builtIn ? std::string(game::BuiltInAchievementsJson()) : ReadInputFile(args[2], MAX_SKILLS_BYTES);
            const size_t count = game::AchievementCatalog::Read(text).size();
            out << "achievements: " << count << " sound\n";
            return 0;
        } catch (const std::exception& e) {
            err << ErrorLine(TOOL, source + ": " + e.what());
            return 2;
        }
    }
    if (args.empty() || args[0] != "check" || args.size() > 2) {
        err << ErrorLine(TOOL, "expected check [FILE] (try valkyn content --help)");
        return 2;
    }
    // One or two words are left at this point: "check" alone reads the built-in skills, "check
    // my.json" reads that file.
    const bool builtIn = args.size() == 1;
    const std::string source = builtIn ? std::string("the built-in skills") : args[1];
    try {
        const std::string text = builtIn ? std::string(game::BuiltInSkillsJson()) : ReadInputFile(args[1], MAX_SKILLS_BYTES);
        const std::vector<game::Skill> skills = game::SkillCatalog::Read(text);
        out << "skills: " << skills.size() << " sound\n";
        return 0;
    } catch (const std::exception& e) {
        err << ErrorLine(TOOL, source + ": " + e.what());
        return 2;
    }
}

int RunContentTool(int argc, char** argv) {
    // Skips the program's name and "content". argc must be at least 2, or the range would run
    // backwards.
    std::vector<std::string> args(argv + 2, argv + argc);
    return RunContentTool(args, std::cout, std::cerr);
}

} // namespace tools
