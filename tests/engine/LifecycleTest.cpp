// Component lifecycle: Awake before any Start, Start before the first Update, deferred
// destruction, activation, and the order of callbacks around scene loads.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Checks the order in which components get their callbacks while objects are created, activated,
// stepped, destroyed and replaced by scene loads. Recorder components append "label.Callback" to
// the one global list below, the harness advances the frames, and the tests compare the list with
// the expected sequence, so a missing, extra or misplaced call fails. The fixture empties the list
// before a test, and tests empty it again between phases to look at one phase alone.
std::vector<std::string> g_calls;

// Writes down its callbacks under a label. The optional hooks run after the entry is added, so
// whatever a hook sets off appears later in the list than the callback that caused it.
class Recorder : public Component {
public:
    explicit Recorder(std::string label) : _label(std::move(label)) {}
    std::function<void()> onUpdate;
    std::function<void()> onDestroy;
    int updates = 0;

protected:
    void Awake() override { g_calls.push_back(_label + ".Awake"); }
    void OnEnable() override { g_calls.push_back(_label + ".OnEnable"); }
    void Start() override { g_calls.push_back(_label + ".Start"); }
    void Update() override {
        // Counted before the hook runs, so a hook sees 1 during the first Update.
        ++updates;
        g_calls.push_back(_label + ".Update");
        if (onUpdate) onUpdate();
    }
    void OnDisable() override { g_calls.push_back(_label + ".OnDisable"); }
    void OnDestroy() override {
        g_calls.push_back(_label + ".OnDestroy");
        if (onDestroy) onDestroy();
    }

private:
    std::string _label;
};

// A component that listens to a static event while enabled, as the game's components do.
Event<int> g_turnEvent;
class Listener : public Component {
public:
    int heard = 0;

protected:
    // The handler holds a bare this pointer, so the subscription must not outlive the component;
    // OnDisable, which also runs on destruction, ends it.
    void OnEnable() override { _token = g_turnEvent.Subscribe([this](int) { ++heard; }); }
    void OnDisable() override { g_turnEvent.Unsubscribe(_token); }

private:
    EventToken _token = 0;
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    valkyn::test::Harness h;
};

TEST_F(LifecycleTest, SceneWakesEverythingBeforeAnyStartAndStartsBeforeFirstUpdate) {
    h.LoadScene("two", [] {
        auto* a = GameObject::Create("a");
        a->AddComponent<Recorder>("A");
        auto* b = GameObject::Create("b", &a->transform());
        b->AddComponent<Recorder>("B");
    });
    // Awake and OnEnable come as a pair for one component before the next one wakes, parent first.
    // No Start runs during the load itself.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
    g_calls.clear();
    h.Step();
    // The first frame finishes the pending Starts before it begins the Updates.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Start", "B.Start", "A.Update", "B.Update"}));
    g_calls.clear();
    h.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Update", "B.Update"}));
}

TEST_F(LifecycleTest, TemplateIsBuiltWholeBeforeItsComponentsWake) {
    Prefab prefab{"unit", [](GameObject& root) {
                      root.AddComponent<Recorder>("Root");
                      auto* child = GameObject::Create("child", &root.transform());
                      child->AddComponent<Recorder>("Child");
                      g_calls.push_back("built");
                  }};
    GameObject* go = Instantiate(prefab, Vec2{2, 3});
    // "built" comes first: Instantiate holds back waking until the builder has returned, so an
    // Awake can already find the children of its template.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"built", "Root.Awake", "Root.OnEnable", "Child.Awake", "Child.OnEnable"}));
    EXPECT_EQ(go->transform().position(), (Vec2{2, 3}));
    // The child has no offset of its own, so it lands exactly on the root's position.
    EXPECT_EQ(go->transform().Find("child")->position(), (Vec2{2, 3}));
}

TEST_F(LifecycleTest, ComponentCreatedDuringUpdateStartsAndUpdatesNextFrame) {
    auto* a = GameObject::Create("a");
    auto* rec = a->AddComponent<Recorder>("A");
    rec->onUpdate = [&] {
        // Checking for the first update keeps a second "late" object from appearing in the next
        // frame.
        if (rec->updates == 1) GameObject::Create("late")->AddComponent<Recorder>("Late");
    };
    g_calls.clear();
    h.Step();
    // The new component wakes at once, inside A's Update, but its Start waits for the next frame
    // and so does its first Update.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Start", "A.Update", "Late.Awake", "Late.OnEnable"}));
    g_calls.clear();
    h.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Late.Start", "A.Update", "Late.Update"}));
}

TEST_F(LifecycleTest, AnUpdateThatWakesOrStopsOthersKeepsTheCreationOrder) {
    auto* a = GameObject::Create("a")->AddComponent<Recorder>("A");
    auto* b = GameObject::Create("b")->AddComponent<Recorder>("B");
    auto* c = GameObject::Create("c")->AddComponent<Recorder>("C");
    auto* d = GameObject::Create("d")->AddComponent<Recorder>("D");
    // Gets the Starts out of the way so that they do not show up in the lists compared below.
    h.Step();
    a->SetEnabled(false);
    c->gameObject()->SetActive(false);
    h.Step(2); // asleep for whole frames
    bool once = true;
    b->onUpdate = [&] {
        // exchange hands back the old value: true on the first call, false from then on, so the
        // changes are made in one frame only.
        if (!std::exchange(once, false)) return;
        c->gameObject()->SetActive(true); // later than B: updates in its turn this frame
        d->SetEnabled(false);             // later than B: no Update this frame
        a->SetEnabled(true);              // earlier than B: its turn has passed
    };
    g_calls.clear();
    h.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B.Update", "C.OnEnable", "D.OnDisable", "A.OnEnable", "C.Update"}));
    g_calls.clear();
    h.Step();
    // A is back in its place before B, not at the end of the line, although it was enabled last. D
    // stays disabled.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Update", "B.Update", "C.Update"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrameAndRefsSeeIt) {
    auto* a = GameObject::Create("a");
    auto* child = GameObject::Create("child", &a->transform());
    auto* rec = child->AddComponent<Recorder>("C");
    Ref<GameObject> refA(a);
    Ref<Recorder> refRec(rec);
    h.Step();
    rec->onUpdate = [&] {
        Destroy(a);
        // Still there for the rest of the frame.
        EXPECT_TRUE(refA);
        EXPECT_TRUE(a->IsDestroyPending());
    };
    g_calls.clear();
    h.Step();
    // Destroying the parent takes the child's component along, and OnDisable precedes OnDestroy.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C.Update", "C.OnDisable", "C.OnDestroy"}));
    EXPECT_FALSE(refA);
    EXPECT_FALSE(refRec);
    // IsNull tells a reference that was never set from one whose target has gone; this one is of
    // the second kind and merely tests false.
    EXPECT_FALSE(refA.IsNull());
    EXPECT_EQ(h.engine().world().ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsScaledTime) {
    auto* a = GameObject::Create("a");
    Ref<GameObject> ref(a);
    Destroy(a, 0.5f);
    // The checks fall at about 0.45 s and 0.55 s, on both sides of the 0.5 s delay, which leaves
    // room for time advancing in whole frames.
    h.RunFor(0.45f);
    EXPECT_TRUE(ref);
    h.RunFor(0.1f);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, OnDestroyMayDestroyOthers) {
    auto* a = GameObject::Create("a");
    auto* b = GameObject::Create("b");
    Ref<GameObject> refB(b);
    a->AddComponent<Recorder>("A")->onDestroy = [b] { Destroy(b); };
    b->AddComponent<Recorder>("B");
    Destroy(a);
    // A single step must be enough: B's destruction is asked for while A is being destroyed and
    // has to be carried out in that same pass.
    h.Step();
    EXPECT_FALSE(refB);
}

TEST_F(LifecycleTest, InactiveObjectWakesWhenFirstActivatedAndSkipsUpdate) {
    auto* parent = GameObject::Create("parent");
    parent->SetActive(false);
    auto* child = GameObject::Create("child", &parent->transform());
    child->AddComponent<Recorder>("C");
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    h.Step(2);
    // Not even Awake has run, since the child's parent was inactive when the component was added.
    EXPECT_TRUE(g_calls.empty());
    parent->SetActive(true);
    // Waking happens inside SetActive, without waiting for a frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    g_calls.clear();
    parent->SetActive(false);
    parent->SetActive(true);
    // Awake is not repeated on later activations.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C.OnDisable", "C.OnEnable"}));
    g_calls.clear();
    h.Step();
    // No frame has passed while the object was active, so Start is still owed; switching it off
    // and on has not lost it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C.Start", "C.Update"}));
}

TEST_F(LifecycleTest, ActiveSelfAndHierarchyDiffer) {
    auto* root = GameObject::Create("root");
    auto* mid = GameObject::Create("mid", &root->transform());
    auto* leaf = GameObject::Create("leaf", &mid->transform());
    mid->SetActive(false);
    EXPECT_TRUE(root->activeInHierarchy());
    EXPECT_FALSE(mid->activeInHierarchy());
    EXPECT_TRUE(leaf->activeSelf());
    EXPECT_FALSE(leaf->activeInHierarchy());
    // Moving the leaf out from under the inactive parent activates it.
    leaf->transform().SetParent(&root->transform());
    EXPECT_TRUE(leaf->activeInHierarchy());
    EXPECT_EQ(GameObject::Find("mid"), nullptr); // inactive objects are not found
    EXPECT_EQ(GameObject::Find("leaf"), leaf);
}

TEST_F(LifecycleTest, DisabledComponentAwakesButStartsOnlyWhenEnabled) {
    auto* go = GameObject::Create("a");
    Recorder* rec = nullptr;
    {
        // Holds back waking until the block ends. Without it AddComponent would call OnEnable at
        // once, before SetEnabled(false) could prevent it.
        BatchScope batch;
        rec = go->AddComponent<Recorder>("R");
        rec->SetEnabled(false);
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"R.Awake"}));
    h.Step(2);
    EXPECT_EQ(rec->updates, 0);
    rec->SetEnabled(true);
    h.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"R.Awake", "R.OnEnable", "R.Start", "R.Update"}));
}

TEST_F(LifecycleTest, DisableUnsubscribesFromEvents) {
    auto* go = GameObject::Create("l");
    auto* l = go->AddComponent<Listener>();
    g_turnEvent.Invoke(1);
    go->SetActive(false);
    g_turnEvent.Invoke(2);
    go->SetActive(true);
    g_turnEvent.Invoke(3);
    // Events 1 and 3 were heard; event 2 came while the object was inactive.
    EXPECT_EQ(l->heard, 2);
    Destroy(go);
    h.Step();
    // The event is global, so a subscription left behind would reach into later tests and call a
    // handler whose component is gone.
    EXPECT_EQ(g_turnEvent.SubscriberCount(), 0u);
}

TEST_F(LifecycleTest, SceneLoadKeepsPersistentObjectsAndDestroysTheRest) {
    SceneManager::Register("first", [] {
        GameObject::Create("scenery")->AddComponent<Recorder>("S");
        auto* keeper = GameObject::Create("keeper");
        keeper->AddComponent<Recorder>("K");
        DontDestroyOnLoad(keeper);
    });
    SceneManager::Register("second", [] { GameObject::Create("fresh")->AddComponent<Recorder>("F"); });
    std::vector<std::string> loaded;
    auto token = SceneManager::SceneLoaded.Subscribe([&](const std::string& n) { loaded.push_back(n); });
    h.LoadScene("first");
    // Lets S and K start now, so the list for the next frame holds no Start.
    h.Step();
    g_calls.clear();
    // A load asked for during a frame happens at its end.
    auto* trigger = GameObject::Find("scenery")->GetComponent<Recorder>();
    trigger->onUpdate = [] { SceneManager::Load("second"); };
    h.Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "second");
    EXPECT_NE(GameObject::Find("keeper"), nullptr);
    EXPECT_EQ(GameObject::Find("scenery"), nullptr);
    // The old scene is gone before the new one wakes. K has no OnDisable or OnDestroy entry
    // because the keeper stays alive through the load.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"S.Update", "K.Update", "S.OnDisable", "S.OnDestroy",
                                                 "F.Awake", "F.OnEnable"}));
    EXPECT_EQ(loaded, (std::vector<std::string>{"first", "second"}));
    // The event is static and the handler refers to a local vector, so it must be removed before
    // the test returns.
    SceneManager::SceneLoaded.Unsubscribe(token);
    EXPECT_THROW(SceneManager::Load("nowhere"), std::invalid_argument);
}

TEST_F(LifecycleTest, FailingUpdateIsLoggedAndPlayGoesOn) {
    auto* a = GameObject::Create("bad");
    a->AddComponent<Recorder>("Bad")->onUpdate = [] { throw std::runtime_error("boom"); };
    auto* good = GameObject::Create("good")->AddComponent<Recorder>("Good");
    h.Step(2);
    // Good was created after the failing object, so it reaches 2 only if the exception is caught
    // around the single Update and not around the whole frame.
    EXPECT_EQ(good->updates, 2);
    EXPECT_TRUE(h.LogContains("Exception in Update of bad: boom"));
}

TEST_F(LifecycleTest, EngineShutdownRunsOnDestroyAndFreesEverySlot) {
    size_t before = ObjectRegistry::LiveCount();
    {
        GameObject::Create("x")->AddComponent<Recorder>("X");
        // The game object and its Recorder take one slot each. Counting from the earlier total
        // leaves out whatever the harness itself holds.
        EXPECT_EQ(ObjectRegistry::LiveCount(), before + 2);
        // Works at once: no frame is stepped before the slots are counted again.
        h.engine().world().DestroyAll();
    }
    EXPECT_EQ(ObjectRegistry::LiveCount(), before);
    EXPECT_EQ(g_calls.back(), "X.OnDestroy");
}

} // namespace
