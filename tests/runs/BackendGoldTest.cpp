// Gold is kept by the backend client alone: the local record first, written at once.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::GeneralSave;
using game::SaveSystem;

TEST(BackendGold, AddGoldWritesTheRecordAndTellsTheListeners) {
    struct Case {
        int start;
        int amount;
        int expected;
    };
    const Case cases[] = {{10, 4, 14}, {10, 0, 10}, {std::numeric_limits<int32_t>::max() - 1, 5, std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases) {
        // The harness gives every case a data folder of its own.
        valkyn::test::GameHarness h;
        SaveSystem::InitSaves();
        SaveSystem::CurrentGeneralSave->GoldCoins = c.start;
        std::vector<int32_t> told;
        const auto token = BackendHelper::GoldUpdated.Subscribe([&told](int32_t total) { told.push_back(total); });
        BackendHelper::AddGold(c.amount);
        BackendHelper::GoldUpdated.Unsubscribe(token);
        EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, c.expected) << c.amount;
        EXPECT_EQ(SaveSystem::Load<GeneralSave>()->GoldCoins, c.expected) << c.amount;
        EXPECT_EQ(told, std::vector<int32_t>{c.expected}) << c.amount;
    }
}

} // namespace
