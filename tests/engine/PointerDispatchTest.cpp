// Pointer presses, releases and hover reach the components of the collider under the pointer.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

using Log = std::vector<std::string>;

class Recorder : public Component {
public:
    Recorder(Log* log, bool throws = false) : _log(log), _throws(throws) {}

protected:
    void OnPointerDown() override { Note("down"); }
    void OnPointerUp() override { Note("up"); }
    void OnPointerUpAsButton() override { Note("click"); }
    void OnPointerEnter() override { Note("enter"); }
    void OnPointerExit() override { Note("exit"); }

private:
    void Note(const char* what) {
        _log->push_back(gameObject()->name + " " + what);
        if (_throws) throw std::runtime_error("handler failed");
    }
    Log* _log;
    bool _throws;
};

class PointerDispatchTest : public ::testing::Test {
protected:
    PointerDispatchTest() {
        GameObject* cam = GameObject::Create("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        a = Button("A", {-2, 0});
        b = Button("B", {2, 0});
    }

    GameObject* Button(const std::string& name, Vec2 at, int layer = 0) {
        GameObject* go = GameObject::Create(name);
        go->layer = layer;
        go->transform().SetPosition(at);
        go->AddComponent<BoxCollider2D>();
        go->AddComponent<Recorder>(&log);
        return go;
    }

    Vec2 Screen(Vec2 world) const { return camera->WorldToScreenPoint(world); }

    valkyn::test::Harness h;
    Camera* camera = nullptr;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    Log log;
};

TEST_F(PointerDispatchTest, TapSendsEnterDownUpAndUpAsButtonThenExitWhenThePointerLeaves) {
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "A up", "A click"}));
    log.clear();
    h.MovePointerWorld({0, 3});
    h.Step();
    EXPECT_EQ(log, (Log{"A exit"}));
}

TEST_F(PointerDispatchTest, ReleaseGoesToThePressedObjectButClicksOnlyOverTheSameCollider) {
    h.PressWorld({-2, 0});
    h.Step();
    h.ReleaseScreen(Screen({2, 0}));
    h.Step();
    EXPECT_EQ(log, (Log{"A enter", "A down", "A exit", "B enter", "A up"}));
    log.clear();
    // Pressed over nothing: the release over B is no click and no release for anyone.
    h.PressWorld({0, 3});
    h.Step();
    h.ReleaseScreen(Screen({2, 0}));
    h.Step();
    EXPECT_EQ(log, (Log{"B exit", "B enter"}));
}

TEST_F(PointerDispatchTest, IgnorePointerLayerAndDisabledReceiversAreSkipped) {
    Button("Overlay", {-2, 0}, 2); // newer and on top, but on the layer the pointer ignores
    auto* silent = a->AddComponent<Recorder>(&log);
    silent->SetEnabled(false);
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "A up", "A click"}));
}

TEST_F(PointerDispatchTest, ObjectDestroyedBetweenPressAndReleaseIsNotTouched) {
    h.PressWorld({-2, 0});
    h.Step();
    Destroy(a);
    h.Step();
    h.ReleaseScreen(Screen({-2, 0}));
    h.Step();
    EXPECT_EQ(log, (Log{"A enter", "A down"}));
    // The pointer goes on working for what is left.
    h.TapWorld({2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "B enter", "B down", "B up", "B click"}));
}

TEST_F(PointerDispatchTest, WithoutACameraNothingIsDispatched) {
    Vec2 overA = Screen({-2, 0});
    Destroy(camera->gameObject());
    h.Step();
    h.TapScreen(overA);
    h.Step(2);
    EXPECT_TRUE(log.empty());
}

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
    panel->SetActive(false);
    h.TapWorld({-2, 0});
    h.Step(2);
    EXPECT_EQ(log, (Log{"A enter", "A down", "A up", "A click"}));
}

TEST_F(PointerDispatchTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
    GameObject* c = GameObject::Create("C");
    c->transform().SetPosition({0, -3});
    c->AddComponent<BoxCollider2D>();
    c->AddComponent<Recorder>(&log, true);
    c->AddComponent<Recorder>(&log);
    h.PressWorld({0, -3});
    h.Step();
    EXPECT_EQ(log, (Log{"C enter", "C enter", "C down", "C down"}));
    EXPECT_TRUE(h.LogContains("Exception in OnPointerDown of C: handler failed"));
}

} // namespace
