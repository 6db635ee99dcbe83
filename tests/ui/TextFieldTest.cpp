// The text field: focus by pressing it, typing, backspace, the limit, the password's bullets,
// Tab and Return, and the platform's text input following the focus.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "tests/ui/UiFixture.h"

namespace valkyn::test {
namespace {

using engine::GameObject;
using engine::InputEvent;
using engine::Key;
using engine::TextField;
using engine::Vec2;

// Screen pixels from the bottom left. The canvas centre is (540, 960), and each point adds the
// element's offset from the fixture: 960 + 200 for the email, 960 - 360 for the button.
constexpr Vec2 ON_EMAIL{540, 1160};
constexpr Vec2 ON_PASSWORD{540, 960};
constexpr Vec2 ON_BUTTON{540, 600};
constexpr Vec2 ON_NOTHING{100, 100};

// Two fields and a button on one canvas, driven through queued input events, so that presses and
// typing take the same way through the engine as in play.
class TextFieldTest : public UiFixture {
protected:
    TextFieldTest() {
        canvas = MakeCanvas();
        email = Field("Email", {0, 200});
        password = Field("Password", {0, 0});
        password->password = true;
        // The fields point at each other, so Tab goes round in a ring of two.
        email->next = password;
        password->next = email;
        GameObject* b = Element("Button", canvas, {0.5f, 0.5f}, {0, -360}, {300, 120});
        b->AddComponent<engine::Image>();
        b->AddComponent<engine::Button>();
        harness.Step(1);
    }

    // Builds a field from three objects: the field with its image, and two children for the typed
    // text and the placeholder. The placeholder reads as the field's name.
    TextField* Field(const std::string& name, Vec2 at) {
        GameObject* go = Element(name, canvas, {0.5f, 0.5f}, at, {800, 120});
        // The image is a raycast target, which gives a press something to hit.
        go->AddComponent<engine::Image>();
        auto* field = go->AddComponent<TextField>();
        GameObject* shown = Element(name + "Text", go, {0.5f, 0.5f}, {0, 0}, {760, 100});
        field->textComponent = shown->AddComponent<engine::Text>();
        GameObject* hint = Element(name + "Placeholder", go, {0.5f, 0.5f}, {0, 0}, {760, 100});
        auto* placeholder = hint->AddComponent<engine::Text>();
        placeholder->text = name;
        field->placeholder = placeholder;
        return field;
    }

    // The press and the release are queued for a frame each, hence two steps.
    void Tap(Vec2 at) {
        harness.TapScreen(at);
        harness.Step(2);
    }
    // The whole string arrives as one event in one frame, as a paste or a fast typist would send
    // it. Call it twice to spread text over frames.
    void Type(const std::string& text) {
        InputEvent e{InputEvent::Type::TextInput, {}};
        e.text = text;
        harness.engine().headlessInput().QueueFrame({e});
        harness.Step(1);
    }
    // Within the fixture and its tests this method hides the type of the same name, so the
    // parameter is written engine::Key. Key::Tab still works, as a name before :: is not looked up
    // among functions.
    void Key(engine::Key key) {
        harness.PressKey(key);
        harness.Step(2);
    }

    engine::Canvas* canvas = nullptr;
    TextField* email = nullptr;
    TextField* password = nullptr;
};

// Text typed with no focus is dropped, not kept for later: "lost" must not turn up in the email
// once it is focused.
TEST_F(TextFieldTest, TypedTextGoesOnlyIntoTheFieldThatHasTheFocus) {
    Type("lost");
    EXPECT_EQ(email->text(), "");
    Tap(ON_EMAIL);
    EXPECT_TRUE(email->isFocused());
    EXPECT_TRUE(engine::Input::TextInputWanted());
    Type("ann@");
    Type("example.org");
    EXPECT_EQ(email->text(), "ann@example.org");
    EXPECT_EQ(password->text(), "");
    Tap(ON_PASSWORD);
    EXPECT_FALSE(email->isFocused());
    EXPECT_TRUE(password->isFocused());
    Type("pw");
    EXPECT_EQ(email->text(), "ann@example.org");
    EXPECT_EQ(password->text(), "pw");
}

// One typing case: each entry of frames is sent as one event in a frame of its own, and a limit of
// 0 means no limit.
struct Typing {
    const char* name;
    std::vector<std::string> frames;
    size_t limit;
    std::string expected;
};

class TextFieldTyping : public TextFieldTest, public ::testing::WithParamInterface<Typing> {};

TEST_P(TextFieldTyping, LeavesTheTextAsAPersonTypingWouldExpect) {
    email->characterLimit = GetParam().limit;
    Tap(ON_EMAIL);
    // With a limit of 4, "abcd" fills the field, the backspace leaves "abc", and of "ef" only the
    // e still fits, giving "abce".
    for (const std::string& frame : GetParam().frames) Type(frame);
    EXPECT_EQ(email->text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFieldTyping,
    ::testing::Values(Typing{"plain", {"abc", "def"}, 0, "abcdef"},
                      Typing{"backspace takes the last character", {"abc", "\b"}, 0, "ab"},
                      Typing{"backspace inside one frame", {"ab\bc"}, 0, "ac"},
                      Typing{"backspace takes a whole accented letter", {"caf\xC3\xA9", "\b"}, 0, "caf"},
                      Typing{"backspace on nothing", {"\b\b", "x"}, 0, "x"},
                      Typing{"control characters are dropped", {"a\tb\nc\x7F"}, 0, "abc"},
                      Typing{"a broken sequence is dropped", {"a\xC3(b"}, 0, "a(b"},
                      Typing{"the limit counts characters, not bytes", {"\xC3\xA9\xC3\xA9\xC3\xA9", "xyz"}, 4,
                             "\xC3\xA9\xC3\xA9\xC3\xA9x"},
                      Typing{"room again after a backspace", {"abcd", "\b", "ef"}, 4, "abce"}),
    [](const ::testing::TestParamInfo<Typing>& info) {
        std::string n;
        // gtest allows only letters, digits and underscores in a test's name, so "backspace on
        // nothing" becomes backspace_on_nothing. The cast is needed because isalnum is undefined
        // for negative char values.
        for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

// The accented letter is two bytes but one character, so the seven bytes typed show as six
// bullets.
TEST_F(TextFieldTest, APasswordShowsBulletsAndKeepsTheRealText) {
    Tap(ON_PASSWORD);
    Type("s3cr\xC3\xA9t");
    EXPECT_EQ(password->text(), "s3cr\xC3\xA9t");
    EXPECT_EQ(password->Shown(false), "\u2022\u2022\u2022\u2022\u2022\u2022");
    const std::string drawn = password->textComponent->text;
    EXPECT_EQ(drawn.find("s3cr"), std::string::npos) << drawn;
    // rfind from position 0 asks whether the text starts with the bullets; a caret may follow
    // them.
    EXPECT_EQ(drawn.rfind("\u2022\u2022\u2022\u2022\u2022\u2022", 0), 0u) << drawn;
}

TEST_F(TextFieldTest, TheCaretBlinksOnlyInTheFocusedField) {
    email->SetText("ann");
    Tap(ON_EMAIL);
    EXPECT_EQ(email->textComponent->text, "ann|");
    // The extra 0.05 s carries the clock clearly past the blink, so the check does not fall on the
    // moment of change. One more blink then lands in the visible half again.
    harness.RunFor(static_cast<float>(TextField::CARET_BLINK) + 0.05f);
    EXPECT_EQ(email->textComponent->text, "ann");
    harness.RunFor(static_cast<float>(TextField::CARET_BLINK));
    EXPECT_EQ(email->textComponent->text, "ann|");
    Tap(ON_NOTHING);
    EXPECT_EQ(email->textComponent->text, "ann");
}

// The empty canvas and a button are both tried, since a press that hits another element must take
// the focus just as a press on nothing does.
TEST_F(TextFieldTest, APressElsewhereTakesTheFocusAndTheTextInputAway) {
    const Vec2 elsewhere[] = {ON_NOTHING, ON_BUTTON};
    for (Vec2 at : elsewhere) {
        Tap(ON_EMAIL);
        ASSERT_TRUE(email->isFocused());
        Tap(at);
        EXPECT_FALSE(email->isFocused());
        EXPECT_EQ(TextField::Focused(), nullptr);
        EXPECT_FALSE(engine::Input::TextInputWanted());
        Type("x");
        EXPECT_EQ(email->text(), "");
    }
}

// In a ring of two, a Tab handled by both fields in the same frame would bring the focus back to
// where it began. Checking after each press catches that.
TEST_F(TextFieldTest, TabHandsTheFocusOnOnceAndReturnSubmits) {
    std::vector<std::string> submitted;
    password->onSubmit.Subscribe([&](const std::string& t) { submitted.push_back(t); });
    Tap(ON_EMAIL);
    Key(Key::Tab);
    EXPECT_TRUE(password->isFocused());
    Key(Key::Tab);
    EXPECT_TRUE(email->isFocused());
    Key(Key::Tab);
    Type("pw");
    Key(Key::Return);
    // Return submits once, with the text of the field that has the focus.
    EXPECT_EQ(submitted, std::vector<std::string>{"pw"});
}

// Either focus or text is enough to hide the placeholder, so each is tried without the other.
TEST_F(TextFieldTest, ThePlaceholderShowsOnlyWhileTheFieldIsEmptyAndUnfocused) {
    EXPECT_TRUE(email->placeholder->enabled());
    Tap(ON_EMAIL);
    EXPECT_FALSE(email->placeholder->enabled());
    Tap(ON_NOTHING);
    EXPECT_TRUE(email->placeholder->enabled());
    email->SetText("ann");
    EXPECT_FALSE(email->placeholder->enabled());
}

TEST_F(TextFieldTest, SetTextFollowsTheTypingRulesAndTellsOnlyWhenAsked) {
    std::vector<std::string> changes;
    email->onValueChanged.Subscribe([&](const std::string& t) { changes.push_back(t); });
    email->characterLimit = 3;
    email->SetText("ab\ncdef");
    // The line break is dropped before the limit of 3 is applied; had it counted, "ab" would be
    // left.
    EXPECT_EQ(email->text(), "abc");
    email->SetText("xy", true);
    // The first SetText changed the text too but was not asked to tell, so one entry is expected.
    EXPECT_EQ(changes, std::vector<std::string>{"xy"});
}

// Switching the object off gives up the focus at once, whereas destroying it is checked after a
// frame has run.
TEST_F(TextFieldTest, AFieldThatGoesAwayGivesUpTheFocus) {
    Tap(ON_EMAIL);
    email->gameObject()->SetActive(false);
    EXPECT_EQ(TextField::Focused(), nullptr);
    EXPECT_FALSE(engine::Input::TextInputWanted());
    email->gameObject()->SetActive(true);
    Tap(ON_PASSWORD);
    engine::Destroy(password->gameObject());
    harness.Step(1);
    EXPECT_EQ(TextField::Focused(), nullptr);
    EXPECT_FALSE(engine::Input::TextInputWanted());
}

// A touchpad's tap: the press and the release in the same frame.
void QuickTap(Harness& harness, Vec2 at) {
    // TapScreen puts the release in the next frame, so both events are queued by hand for one
    // frame here.
    harness.engine().headlessInput().QueueFrame(
        {InputEvent{InputEvent::Type::PointerDown, at}, InputEvent{InputEvent::Type::PointerUp, at}});
    harness.Step(2);
}

// The field sees the pointer already up in the frame it was pressed, and that release must not
// undo the focus.
TEST_F(TextFieldTest, APressAndReleaseInOneFrameGivesTheFocusAndKeepsIt) {
    QuickTap(harness, ON_EMAIL);
    EXPECT_TRUE(email->isFocused());
    Type("ann");
    EXPECT_EQ(email->text(), "ann");
    // Again on the field that has it: it keeps it; on the other field: the focus moves.
    QuickTap(harness, ON_EMAIL);
    EXPECT_TRUE(email->isFocused());
    QuickTap(harness, ON_PASSWORD);
    EXPECT_FALSE(email->isFocused());
    EXPECT_TRUE(password->isFocused());
}

TEST_F(TextFieldTest, SelectAllMarksTheTextForTheNextCharacterOrBackspaceToReplace) {
    struct Case {
        const char* name;
        std::string typed;
        std::string expected;
    } const cases[] = {{"a character replaces it", "x", "x"}, {"a backspace clears it", "\b", ""}, {"backspace then more", "\byz", "yz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tap(ON_EMAIL);
        // Replaces what the round before left behind, so each case starts from the same text.
        email->SetText("ann@example.org");
        Key(engine::Key::SelectAll);
        EXPECT_TRUE(email->allSelected());
        Type(c.typed);
        // For "\byz" the backspace clears the whole marked text, and y and z are then typed as
        // usual within the same event.
        EXPECT_EQ(email->text(), c.expected);
        EXPECT_FALSE(email->allSelected());
    }
    // A press in the field takes the marking away; so does the focus leaving.
    email->SetText("kept");
    Key(engine::Key::SelectAll);
    Tap(ON_EMAIL);
    EXPECT_FALSE(email->allSelected());
    Type("!");
    // With the marking gone, the character is added at the end and replaces nothing.
    EXPECT_EQ(email->text(), "kept!");
    Key(engine::Key::SelectAll);
    Tap(ON_PASSWORD);
    EXPECT_FALSE(email->allSelected());
    // Nothing to mark in an empty field.
    Key(engine::Key::SelectAll);
    EXPECT_FALSE(password->allSelected());
}

} // namespace
} // namespace valkyn::test
