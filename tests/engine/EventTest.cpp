// Static events: order, unsubscribing by token, changes during an invocation.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Event.h"

using engine::Event;
using engine::EventToken;

TEST(EventTest, HandlersRunInSubscriptionOrderAndTokensUnsubscribe) {
    Event<int> e;
    e.Invoke(0); // nobody listens: nothing happens
    std::vector<int> seen;
    EventToken a = e.Subscribe([&](int v) { seen.push_back(v * 10 + 1); });
    e.Subscribe([&](int v) { seen.push_back(v * 10 + 2); });
    e.Invoke(1);
    e.Unsubscribe(a);
    e.Unsubscribe(a); // twice is harmless
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{11, 12, 22}));
}

TEST(EventTest, ChangesDuringInvocation) {
    Event<> e;
    std::vector<int> seen;
    EventToken second = 0;
    e.Subscribe([&] {
        seen.push_back(1);
        e.Unsubscribe(second);                   // removed before it runs: not called
        e.Subscribe([&] { seen.push_back(3); }); // added now: waits for the next invocation
    });
    second = e.Subscribe([&] { seen.push_back(2); });
    e.Invoke();
    EXPECT_EQ(seen, (std::vector<int>{1}));
    e.Invoke();
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 3}));
    EXPECT_EQ(e.SubscriberCount(), 3u);
}
