// The rules know nothing of the screens: no file of the rules' folders includes an interface or
// scene header. They raise events, and the screens listen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every include of a screen header in the rules' folders, as "file:line: text".
std::vector<std::string> ScreenIncludes(const fs::path& game) {
    static const std::regex screen(R"(^\s*#\s*include\s*["<](game/)?(ui|scenes)/)");
    std::vector<std::string> found;
    for (const char* folder : {"board", "units", "enemies", "turn", "models", "progression"}) {
        for (const auto& entry : fs::recursive_directory_iterator(game / folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (std::regex_search(line, screen))
                    found.push_back(fs::relative(entry.path(), game).string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    return found;
}

TEST(RuleLayers, NoRuleIncludesAScreenHeader) {
    const fs::path game = fs::path(VALKYN_SOURCE_DIR) / "game";
    ASSERT_TRUE(fs::is_directory(game / "units"));
    for (const std::string& include : ScreenIncludes(game)) ADD_FAILURE() << include;
}

// The check itself sees an include of either kind, quoted or angled, with or without the
// folder's prefix.
TEST(RuleLayers, TheCheckSeesEveryFormOfAScreenInclude) {
    const fs::path root = fs::temp_directory_path() / ("rule-layers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* folder : {"board", "units", "enemies", "turn", "models", "progression"}) fs::create_directories(root / folder);
    std::ofstream(root / "units" / "A.cpp") << "#include \"game/ui/GameMenu.h\"\n#include \"game/units/Player.h\"\n";
    std::ofstream(root / "turn" / "B.h") << "  #  include <game/scenes/GameScene.h>\n";
    std::ofstream(root / "models" / "C.cpp") << "#include \"ui/Panel.h\"\n// game/ui/GameMenu.h in a comment\n";
    const std::vector<std::string> found = ScreenIncludes(root);
    EXPECT_EQ(found.size(), 3u);
    fs::remove_all(root);
}

} // namespace
