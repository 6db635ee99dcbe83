#pragma once
// What the server sends is read the way a save file is: every member's type and range checked
// before anything of it is used, and nothing it says sizes a loop or an allocation unchecked.
// A record that fails is refused whole (the caller falls back to the local one); a value whose
// meaning stays clear is brought into range and logged, as SaveValidation does for files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/models/GeneralSave.h"
#include "game/online/BackendHelper.h"

namespace game {

class ServerRecords {
public:
    // Lists longer than this are refused (a hundred years of daily quests is 36,500; no player
    // comes near 10,000).
    static constexpr size_t MAX_LIST = 10'000;
    // Answers are read no deeper than this.
    static constexpr int MAX_DEPTH = 8;

    struct General {
        std::optional<GeneralSave> Record;
        // Why it was refused; empty when it was read.
        std::string Refused;
        // One line per value brought into range.
        std::vector<std::string> Adjusted;
    };

    // The answer of "getGeneralData" ({"functionName", "functionResult": the record}). A
    // "QuestAmount" beyond one day past dayCount (the server's clock may be a day ahead) is
    // brought down to dayCount + 1.
    static General ReadGeneral(std::string_view body, int32_t dayCount);
    // The answer of "getStatistics"; none when it cannot be read.
    static std::optional<Statistics> ReadStatistics(std::string_view body);
    // The "message" of an error answer when it is a short readable text; none otherwise.
    static std::optional<std::string> ReadMessage(std::string_view body);
    // The answer of a purchase: the item bought (must be `itemId`) and the new balance.
    static bool ReadPurchase(std::string_view body, const std::string& itemId);
};

} // namespace game
