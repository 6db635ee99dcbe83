// The menus' links come from links.json in the data folder; what cannot be used keeps its default.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "game/misc/Links.h"

namespace {

using game::Links;

// One file content and the three links expected after reading it. An empty optional means that no
// file is written at all, which is a different case from a file with unusable text.
struct LinksCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other rows.
    const char* name;
    std::optional<std::string> file;
    std::string contact, policy, store;
};

class LinksFile : public ::testing::TestWithParam<LinksCase> {};

TEST_P(LinksFile, TakesWhatItCanUseAndKeepsTheDefaultsForTheRest) {
    // The process id keeps tests that run at the same time in separate processes out of each
    // other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("valkyn-links-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / Links::FILE_NAME;
    // A file left by an earlier run with the same id would spoil the case that needs none.
    std::filesystem::remove(file);
    // The stream is a temporary, so it is closed and its text written out by the end of this
    // statement, before Read opens the file.
    if (GetParam().file) std::ofstream(file) << *GetParam().file;
    const Links links = Links::Read(file);
    EXPECT_EQ(links.Contact, GetParam().contact);
    EXPECT_EQ(links.Policy, GetParam().policy);
    EXPECT_EQ(links.Store, GetParam().store);
    std::filesystem::remove_all(dir);
}

const std::string C = Links::DEFAULT_CONTACT, P = Links::DEFAULT_POLICY, S = Links::DEFAULT_STORE;

// Each link is judged by itself: a file with only a policy changes the policy and leaves the other
// two at their defaults. A page address is refused as contact and a mail address as store. The
// script row needs the longer raw string mark, because its text contains a bracket followed by a
// quote, which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinksFile,
    ::testing::Values(
        LinksCase{"NoFile", std::nullopt, C, P, S},
        LinksCase{"AllThree",
                  R"({"contact": "mailto:help@example.org", "policy": "https://example.org/privacy", "store": "https://example.org/game"})",
                  "mailto:help@example.org", "https://example.org/privacy", "https://example.org/game"},
        LinksCase{"OnlyThePolicy", R"({"policy": "http://example.org/p"})", C, "http://example.org/p", S},
        LinksCase{"AContactThatIsAPage", R"({"contact": "https://example.org/contact"})", C, P, S},
        LinksCase{"APageThatIsAMail", R"({"store": "mailto:shop@example.org"})", C, P, S},
        LinksCase{"AScriptLink", R"j({"policy": "javascript:alert(1)"})j", C, P, S},
        LinksCase{"ALinkWithASpace", R"({"policy": "https://example.org/a b"})", C, P, S},
        LinksCase{"NotText", R"({"contact": 5})", C, P, S},
        LinksCase{"NotAnObject", R"(["mailto:a@b.c"])", C, P, S},
        LinksCase{"BrokenJson", "{\"contact\": ", C, P, S}),
    [](const ::testing::TestParamInfo<LinksCase>& info) { return std::string(info.param.name); });

TEST(Links, TheDefaultsReachNobody) {
    // The .example ending is reserved for documentation, so no real site or mailbox can own a name
    // under it.
    for (const std::string& link : {C, P, S}) EXPECT_NE(link.find("valkyn.example"), std::string::npos) << link;
}

} // namespace
