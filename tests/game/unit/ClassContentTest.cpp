// The hero classes' content: every class once, with its texts and colour, and the prices the
// server's catalogue charges, read from both files as they stand in the tree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/content/Characters.h"

namespace {

using game::CharacterCatalog;
using game::GearSet;

// Resolves the path against the source tree given at build time, so the working directory does not
// matter. A file that cannot be opened throws instead of coming back as an empty string, which
// would show up later as a puzzling parse error.
std::string ReadFile(const std::string& relative) {
    std::ifstream in(std::string(VALKYN_SOURCE_DIR) + "/" + relative);
    if (!in) throw std::runtime_error("cannot read " + relative);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ClassContent, ThePricesAreTheServersCatalogue) {
    const nlohmann::json catalogue = nlohmann::json::parse(ReadFile("server/content/catalogue.json"));
    std::map<std::string, int> prices;
    for (const auto& item : catalogue.at("items")) prices[item.at("itemId").get<std::string>()] = item.at("price").get<int>();
    // A repeated itemId overwrites the earlier price, so this size counts distinct ids. With the
    // ten classes asserted below it leaves nine sold ones plus Valkyn, which is free and must be
    // absent from the catalogue.
    ASSERT_EQ(prices.size(), 9u);
    const auto& all = CharacterCatalog::All();
    ASSERT_EQ(all.size(), 10u);
    for (const game::Character& c : all) {
        const std::string name(game::GearSetName(c.GearSet));
        SCOPED_TRACE(name);
        if (c.GearSet == GearSet::Valkyn) {
            EXPECT_EQ(c.Price, 0);
            EXPECT_EQ(prices.count(name), 0u);
        } else {
            ASSERT_EQ(prices.count(name), 1u);
            EXPECT_EQ(c.Price, prices.at(name));
        }
        EXPECT_FALSE(c.StartBonus.empty());
        EXPECT_FALSE(c.ClassAbility.empty());
    }
    // The compiled-in copies are the files of the tree.
    EXPECT_EQ(CharacterCatalog::Read(ReadFile("game/content/classes.json"), ReadFile("server/content/catalogue.json")).size(), 10u);
    // Compared as whole strings, so even a change of whitespace in the tree's file fails until the
    // built-in copy matches it again.
    EXPECT_EQ(std::string(game::BuiltInCatalogueJson()), ReadFile("server/content/catalogue.json"));
    EXPECT_EQ(std::string(game::BuiltInClassesJson()), ReadFile("game/content/classes.json"));
}

struct Broken {
    const char* name;
    const char* from;
    const char* to;
    const char* says;
};

class ClassContentBroken : public ::testing::TestWithParam<Broken> {};

// A fault in either file is named with its file and its class.
TEST_P(ClassContentBroken, IsRefusedWithWhereAndWhy) {
    const Broken& b = GetParam();
    std::string classes = ReadFile("game/content/classes.json");
    std::string catalogue = ReadFile("server/content/catalogue.json");
    // The text to replace decides which file is broken: "price": 50 goes to the catalogue,
    // "#F2C14E" to the classes. It has to be a reference, because the edit below must change the
    // string handed to Read.
    std::string& target = std::string(b.from).find("itemId") != std::string::npos || std::string(b.from).find("price") != std::string::npos
                              ? catalogue
                              : classes;
    // Just the first match is replaced, so the order of entries in the files matters: the first
    // "price": 50 must belong to Spartan for the ZeroPrice case to get its message. A text no
    // longer in the file stops the test here, before an unbroken file could be read.
    const size_t at = target.find(b.from);
    ASSERT_NE(at, std::string::npos) << b.from;
    target.replace(at, std::string(b.from).size(), b.to);
    try {
        CharacterCatalog::Read(classes, catalogue);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
}

// In the Twice case Healer is renamed to Witch, so one class is doubled and another is gone; the
// expected message is the one about the double. UnknownClass has no valid class to name, so its
// message speaks of the member alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassContentBroken,
    ::testing::Values(Broken{"UnsoldClass", "\"itemId\": \"Viking\"", "\"itemId\": \"Vikings\"", "Viking: the server's catalogue has no price"},
                      Broken{"ZeroPrice", "\"price\": 50", "\"price\": 0", "Spartan: the price must be above 0"},
                      Broken{"UnknownClass", "\"GearSet\": \"Witch\"", "\"GearSet\": \"Warlock\"", "GearSet names no class"},
                      Broken{"BadColour", "\"#F2C14E\"", "\"gold\"", "Valkyn: Color must be #RRGGBB"},
                      Broken{"Twice", "\"GearSet\": \"Healer\"", "\"GearSet\": \"Witch\"", "Witch: the class is listed twice"},
                      Broken{"UnknownMember", "\"TitleSprite\": \"title/spartan\"", "\"Title\": \"title/spartan\"",
                             "Spartan: unknown member"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
