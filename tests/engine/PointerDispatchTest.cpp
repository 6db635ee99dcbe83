// Pointer presses, releases and hover reach the components of the collider under the pointer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PointerDispatch.h"
#include "engine/SceneManager.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

using Log = std::vector<std::string>;

// Writes one line per callback into a log shared by all recorders of a test, as the object's name
// and a short word such as "A down". Because the tests compare the whole log, an extra, missing or
// reordered callback fails them just as a wrong one does.
class Recorder : public Component {
public:
    // The log is borrowed, not owned, so several recorders can append to the same one in the order
    // in which they are called.
    Recorder(Log* log, bool throws = false) : _log(log), _throws(throws) {}

protected:
    void OnPointerDown() override { Note("down"); }
    void OnPointerUp() override { Note("up"); }
    void OnPointerUpAsButton() override { Note("click"); }
    void OnPointerEnter() override { Note("enter"); }
    void OnPointerExit() override { Note("exit"); }

private:
    void Note(const char* what) {
        // The entry is written before the throw, so a recorder that fails still shows in the log
        // that it was called.
        _log->push_back(gameObject()->name + " " + what);
        if (_throws) throw std::runtime_error("handler failed");
    }
    Log* _log;
    bool _throws;
};

// Sets up a board with a camera and two recorded colliders, A at (-2, 0) and B at (2, 0). Tests
// queue pointer input on the harness, step frames so that it is dispatched, and then compare the
// log. A is created before B, which matters to tests in which the two overlap.
class PointerDispatchTest : public ::testing::Test {
protected:
    PointerDispatchTest() {
        GameObject* cam = GameObject::Create("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        a = Button("A", {-2, 0});
        b = Button("B", {2, 0});
    }

    // Puts the collider and the Recorder on the same object, since callbacks go to the components
    // of the object whose collider is hit. The default layer 0 is one the pointer sees.
    GameObject* Button(const std::string& name, Vec2 at, int layer = 0) {
        GameObject* go = GameObject::Create(name);
        go->layer = layer;
        go->transform().SetPosition(at);
        go->AddComponent<BoxCollider2D>();
        go->AddComponent<Recorder>(&log);
        return go;
    }

    // Goes through the camera, so it may only be called while the camera object is alive.
    Vec2 Screen(Vec2 world) const { return camera->WorldToScreenPoint(world); }

    // Members are built before the constructor body runs, so the harness already exists when the
    // body creates the first object.
    valkyn::test::Harness h;
    Camera* camera = nullptr;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    Log log;
};

// The tap leaves the pointer over A, so no exit comes with the click. The exit follows only once
// the pointer has moved to (0, 3), where there is no collider.
TEST_F(PointerDispatchTest, TapSendsEnterDownUpAndUpAsButtonThenExitWhenThePointerLeaves) {
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "A up", "A click"}));
    log.clear();
    h.MovePointerWorld({0, 3});
    h.Step();
    EXPECT_EQ(log, (Log{"A exit"}));
}

// A scene that hears no hover still gets every press and release; the next scene hears hover again.
TEST_F(PointerDispatchTest, WithoutHoverOnlyPressesAndReleasesLookUnderThePointer) {
    // The flag is static and so not tied to this fixture. Loading a scene at the end of the test
    // is what turns it back on.
    PointerDispatch::SceneTracksHover = false;
    h.MovePointerWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, Log{});
    // The press has to look under the pointer anyway, so A is entered at that moment, just before
    // its down, even though the earlier hover over it went unnoticed.
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "A up", "A click"}));
    log.clear();
    // Moving away looks nothing up while hover is off, so A still counts as entered and gets no
    // exit here.
    h.MovePointerWorld({0, 3});
    h.Step(2);
    EXPECT_EQ(log, Log{}) << "no exit without a press";
    SceneManager::Register("hovering", [] {});
    SceneManager::Load("hovering");
    h.Step();
    EXPECT_TRUE(PointerDispatch::SceneTracksHover);
}

// The object under the press is remembered until the release. That object gets the up wherever the
// pointer is by then, while the click also needs the release to be over the same collider.
TEST_F(PointerDispatchTest, ReleaseGoesToThePressedObjectButClicksOnlyOverTheSameCollider) {
    h.PressWorld({-2, 0});
    h.Step();
    h.ReleaseScreen(Screen({2, 0}));
    h.Step();
    // In the frame of the release the hover is brought up to date first: A is left and B is
    // entered before A hears its up. B was never pressed, so it gets neither up nor click.
    EXPECT_EQ(log, (Log{"A enter", "A down", "A exit", "B enter", "A up"}));
    log.clear();
    // Pressed over nothing: the release over B is no click and no release for anyone.
    h.PressWorld({0, 3});
    h.Step();
    h.ReleaseScreen(Screen({2, 0}));
    h.Step();
    // B was still entered from the first half, so pressing at (0, 3) raises its exit, and coming
    // back for the release raises its enter. With no pressed object there is no up to send.
    EXPECT_EQ(log, (Log{"B exit", "B enter"}));
}

// If the overlay were hit, its own entries would replace those of A. If the disabled recorder were
// called, each entry of A would appear twice, because both recorders on A write the same name.
TEST_F(PointerDispatchTest, IgnorePointerLayerAndDisabledReceiversAreSkipped) {
    Button("Overlay", {-2, 0}, 2); // newer and on top, but on the layer the pointer ignores
    auto* silent = a->AddComponent<Recorder>(&log);
    silent->SetEnabled(false);
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "A up", "A click"}));
}

// The press is remembered over several frames, so the remembered object can disappear before the
// release. The step after Destroy lets the removal finish before the pointer is released.
TEST_F(PointerDispatchTest, ObjectDestroyedBetweenPressAndReleaseIsNotTouched) {
    h.PressWorld({-2, 0});
    h.Step();
    Destroy(a);
    h.Step();
    h.ReleaseScreen(Screen({-2, 0}));
    h.Step();
    // Neither an up nor an exit is raised for the destroyed object, though it was both pressed and
    // entered.
    EXPECT_EQ(log, (Log{"A enter", "A down"}));
    // The pointer goes on working for what is left.
    h.TapWorld({2, 0});
    h.Step(2);
    // B is entered with no "A exit" before it, so the lost object is no longer held as the hovered
    // one either.
    EXPECT_EQ(log, (Log{"A enter", "A down", "B enter", "B down", "B up", "B click"}));
}

TEST_F(PointerDispatchTest, WithoutACameraNothingIsDispatched) {
    // The screen point has to be worked out while the camera still exists. The tap is then given
    // in screen coordinates, so it needs no conversion after the camera is gone.
    Vec2 overA = Screen({-2, 0});
    Destroy(camera->gameObject());
    h.Step();
    h.TapScreen(overA);
    h.Step(2);
    EXPECT_TRUE(log.empty());
}

// The panel's RectTransform is stretched over its parent canvas, so its image covers the place
// where A is seen. The empty log shows that hover is held back as well as the press.
TEST_F(PointerDispatchTest, TheInterfaceKeepsThePointerFromTheCollidersUnderIt) {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* panel = GameObject::Create("Panel", &canvas->transform());
    panel->AddComponent<RectTransform>()->Stretch();
    panel->AddComponent<Image>();
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_TRUE(log.empty());
    // With the panel inactive, the same tap at the same place reaches A, which shows that the
    // panel and not the position was what blocked it.
    panel->SetActive(false);
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "A up", "A click"}));
}

// C carries two recorders, and the one added first throws in every callback. The second entry of
// each pair can only come from the healthy recorder, so it would be missing if an exception ended
// the loop over the components.
TEST_F(PointerDispatchTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
    GameObject* c = GameObject::Create("C");
    c->transform().SetPosition({0, -3});
    c->AddComponent<BoxCollider2D>();
    c->AddComponent<Recorder>(&log, true);
    c->AddComponent<Recorder>(&log);
    h.PressWorld({0, -3});
    h.Step();
    EXPECT_EQ(log, (Log{"C enter", "C enter", "C down", "C down"}));
    // The logged message names the callback, the object and the exception's text.
    EXPECT_TRUE(h.LogContains("Exception in OnPointerDown of C: handler failed"));
}

// A still pointer over a still board searches the colliders once; a change to what lies under it,
// whether the collider moves or only stops being pickable, still raises the exit and the enter.
using BoardChange = std::function<void(GameObject* a, GameObject* b, Log* log)>;

// One change to the board made while the pointer rests over A, with the events it must raise.
struct StillPointerCase {
    // Also used as the suffix of the generated test's name, so it must be unique and hold only
    // characters that GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    // Runs between frames, after "A enter" has been checked and cleared from the log.
    BoardChange change;
    // A second change some frames later, to see that the first was taken up.
    BoardChange after;
    // What the log holds after both changes together, without the first "A enter".
    Log events;
};

// GoogleTest finds this by argument lookup in the struct's own namespace. Without it a failing
// case would be printed as raw bytes instead of its name.
void PrintTo(const StillPointerCase& c, std::ostream* out) {
    *out << c.name;
}

// A free function, because the case lambdas run without access to the fixture's Button. It takes
// the log so that C's entries land among those of A and B.
GameObject* NewButtonUnderThePointer(Log* log) {
    GameObject* c = GameObject::Create("C");
    c->transform().SetPosition({-2, 0});
    c->AddComponent<BoxCollider2D>();
    c->AddComponent<Recorder>(log);
    return c;
}

class StillPointerTest : public PointerDispatchTest,
                         public ::testing::WithParamInterface<StillPointerCase> {};

// The pointer is moved once, at the start, so each event after the clear comes from a change on
// the board.
TEST_P(StillPointerTest, ChangesUnderAStillPointerRaiseExitAndEnter) {
    h.MovePointerWorld({-2, 0});
    h.Step();
    ASSERT_EQ(log, (Log{"A enter"}));
    log.clear();
    GetParam().change(a, b, &log);
    h.Step(3);
    // Cases with a single change pass nullptr, which gives an empty function that tests as false
    // and must not be called.
    if (GetParam().after) {
        GetParam().after(a, b, &log);
        h.Step(3);
    }
    EXPECT_EQ(log, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    PointerDispatch, StillPointerTest,
    ::testing::Values(
        StillPointerCase{"AMovesAwayAndBMovesIn",
                         [](GameObject* a, GameObject* b, Log*) {
                             // Both moves happen between two frames, so the pointer is compared
                             // only with the finished board: one exit and one enter, with no stage
                             // in between.
                             a->transform().SetPosition({0, 3});
                             b->transform().SetPosition({-2, 0});
                         },
                         nullptr,
                         {"A exit", "B enter"}},
        StillPointerCase{"AMovesAwayAndBack",
                         [](GameObject* a, GameObject*, Log*) {
                             a->transform().SetPosition({0, 3});
                         },
                         [](GameObject* a, GameObject*, Log*) {
                             a->transform().SetPosition({-2, 0});
                         },
                         {"A exit", "A enter"}},
        StillPointerCase{"BGrowsUnderThePointer",
                         [](GameObject*, GameObject* b, Log*) {
                             // A stays where it is, so both colliders now lie under the pointer. B
                             // wins because it was created later.
                             b->transform().SetLocalScale({10, 10});
                         },
                         nullptr,
                         {"A exit", "B enter"}},
        StillPointerCase{"ANewColliderOnTop",
                         [](GameObject*, GameObject*, Log* log) { NewButtonUnderThePointer(log); },
                         nullptr,
                         {"A exit", "C enter"}},
        // A destroyed object hears nothing more; what comes in its place is entered.
        StillPointerCase{"AIsDestroyed",
                         [](GameObject* a, GameObject*, Log*) { Destroy(a); },
                         [](GameObject*, GameObject*, Log* log) { NewButtonUnderThePointer(log); },
                         {"C enter"}},
        StillPointerCase{
            "AsColliderIsDisabledAndEnabled",
            [](GameObject* a, GameObject*, Log*) { a->GetComponent<BoxCollider2D>()->SetEnabled(false); },
            [](GameObject* a, GameObject*, Log*) { a->GetComponent<BoxCollider2D>()->SetEnabled(true); },
            {"A exit", "A enter"}},
        // An inactive object hears nothing, but it was left: it is entered again once active.
        StillPointerCase{"AIsDeactivatedAndActivated",
                         [](GameObject* a, GameObject*, Log*) { a->SetActive(false); },
                         [](GameObject* a, GameObject*, Log*) { a->SetActive(true); },
                         {"A enter"}},
        StillPointerCase{
            "AGoesToTheIgnoredLayerAndBack",
            [](GameObject* a, GameObject*, Log*) { a->layer = PointerDispatch::IGNORE_POINTER_LAYER; },
            [](GameObject* a, GameObject*, Log*) { a->layer = 0; },
            {"A exit", "A enter"}}),
    [](const ::testing::TestParamInfo<StillPointerCase>& info) { return std::string(info.param.name); });

// Counts the point queries of the physics world to show that the hover reuses its last search
// until a collider or the pointer moves, and that each such move costs one query and not one per
// frame.
TEST_F(PointerDispatchTest, NothingChangingMeansNoSearchAndAChangeMeansOne) {
    PhysicsWorld& physics = Engine::Current().physics();
    h.MovePointerWorld({-2, 0});
    h.Step();
    // Taken after the first hover has done its search, so the later checks count only what comes
    // on top of that.
    const uint64_t searched = physics.PointQueryCount();
    // Other objects moving, and changes of state that move nothing, need no search.
    GameObject* mover = GameObject::Create("Mover");
    h.Step();
    // Mover has no collider, so its movement cannot change what lies under the pointer.
    mover->transform().SetPosition({5, 5});
    h.Step(5);
    // Switching A's collider off and on must raise the exit and the enter from what is already
    // known, since the count checked below stays the same.
    a->GetComponent<BoxCollider2D>()->SetEnabled(false);
    h.Step();
    a->GetComponent<BoxCollider2D>()->SetEnabled(true);
    h.Step();
    EXPECT_EQ(physics.PointQueryCount(), searched);
    EXPECT_EQ(log, (Log{"A enter", "A exit", "A enter"}));
    // A collider moving anywhere, or the pointer moving, searches again once.
    b->transform().SetPosition({2, 1});
    h.Step(3);
    // Three frames passed but only one query was added. B is still away from the pointer, so the
    // search changes nothing that is heard.
    EXPECT_EQ(physics.PointQueryCount(), searched + 1);
    h.MovePointerWorld({-2, 0.1f});
    h.Step(3);
    // The pointer moved by 0.1 and is still over A: one more query, but no new event.
    EXPECT_EQ(physics.PointQueryCount(), searched + 2);
    EXPECT_EQ(log, (Log{"A enter", "A exit", "A enter"}));
}

} // namespace
