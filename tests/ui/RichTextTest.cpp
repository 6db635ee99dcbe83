// Inline colour tags in interface texts.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "tests/support/Harness.h"

namespace valkyn::test {
namespace {

using engine::Color;
using engine::TextRun;
namespace RichText = engine::RichText;

constexpr Color BASE = Color::White();
// The cases spell this value as FFD916 and as ffd916, so hex digits of either case must give the
// same colour.
constexpr Color GOLD = Color::Rgb8(0xFF, 0xD9, 0x16);
// Three spellings must lead here: the name red, FF0000 in the expected runs, and the short form
// F00, in which each digit stands for two.
constexpr Color RED = Color::Rgb8(255, 0, 0);

struct Case {
    const char* text;
    // In the order of the text. Tags do not appear here, and text outside them carries the base
    // colour given to Parse.
    std::vector<TextRun> runs;
};

TEST(RichTextTest, ColourTagsSplitTheTextIntoColouredRuns) {
    const Case cases[] = {
        {"plain", {{"plain", BASE}}},
        // An unclosed tag colours the rest of the text.
        {"<color=#FFD916>Give it a try: 1/2", {{"Give it a try: 1/2", GOLD}}},
        {"Failed sharing. You can manually share via: <color=#FFD916>https://x.y/z",
         {{"Failed sharing. You can manually share via: ", BASE}, {"https://x.y/z", GOLD}}},
        {"a <color=#ffd916>b</color> c", {{"a ", BASE}, {"b", GOLD}, {" c", BASE}}},
        {"<color=red>r<color=#FFD916>g</color>r</color>w", {{"r", RED}, {"g", GOLD}, {"r", RED}, {"w", BASE}}},
        {"<color=#F00>x</color>", {{"x", RED}}},
        {"<color=#FF000080>x", {{"x", Color::Rgb8(255, 0, 0, 128)}}},
        // Anything malformed stays as written.
        {"<color=#GGGGGG>x", {{"<color=#GGGGGG>x", BASE}}},
        {"<color=>x", {{"<color=>x", BASE}}},
        {"<b>bold</b>", {{"<b>bold</b>", BASE}}},
        {"1 < 2 and 3 > 2", {{"1 < 2 and 3 > 2", BASE}}},
        {"unclosed <color=#FFD916", {{"unclosed <color=#FFD916", BASE}}},
        {"stray </color> end", {{"stray </color> end", BASE}}},
        {"<color=#FFD916></color>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Whole vectors are compared, so a run split in two or an empty run left over fails as
        // well. The pair of tags with nothing between them must therefore give no run at all.
        EXPECT_EQ(RichText::Parse(c.text, BASE), c.runs);
    }
}

TEST(RichTextTest, StrippingLeavesTheVisibleText) {
    EXPECT_EQ(RichText::Strip("Pressed <color=#FFD916>3</color> times"), "Pressed 3 times");
    EXPECT_EQ(RichText::Strip("<b>kept</b>"), "<b>kept</b>");
}

TEST(RichTextTest, TextsWithoutRichTextShowTheirTagsLiterally) {
    Harness harness;
    auto* t = engine::GameObject::Create("Label")->AddComponent<engine::Text>();
    t->text = "<color=#FFD916>gold";
    t->richText = false;
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(t->Runs().size(), 1u);
    EXPECT_EQ(t->Runs()[0].text, "<color=#FFD916>gold");
    // Only the switch changes, not the text, so runs kept from the calls above would fail the next
    // check.
    t->richText = true;
    EXPECT_EQ(t->Runs(), (std::vector<TextRun>{{"gold", GOLD}}));
}

} // namespace
} // namespace valkyn::test
