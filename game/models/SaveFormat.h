#pragma once
// The three save records to and from their files' bytes (MS-NRBF, as the standard binary
// formatter writes them). Decoding refuses anything else with a nrbf::FormatError that names
// the offset and the fault.
#include <string>
#include <string_view>
#include <variant>

#include "game/models/GeneralSave.h"
#include "game/models/PlayerSave.h"
#include "game/models/SettingsSave.h"
#include "game/models/nrbf/FormatError.h"

namespace game {

using SaveRecord = std::variant<PlayerSave, GeneralSave, SettingsSave>;

template <class T>
concept SaveRecordType =
    std::is_same_v<T, PlayerSave> || std::is_same_v<T, GeneralSave> || std::is_same_v<T, SettingsSave>;

class SaveFormat {
public:
    // Files larger than this are not save files of ours.
    static constexpr size_t MAX_FILE_BYTES = 1u << 20;

    template <SaveRecordType T> static void Encode(const T& record, std::string& out);
    template <SaveRecordType T> static std::string Encode(const T& record) {
        std::string out;
        Encode(record, out);
        return out;
    }
    static std::string Encode(const SaveRecord& record);

    // The record of type T; a stream holding another record is refused.
    template <SaveRecordType T> static T Decode(std::string_view bytes);
    // Whichever of the three records the stream holds.
    static SaveRecord DecodeAny(std::string_view bytes);
};

} // namespace game
