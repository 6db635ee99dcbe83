// Fuzz target for the save reader: any input must either decode or be refused with a
// FormatError, never crash, hang or grow without bound. What decodes must survive the trip
// through our writer and the JSON form unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/models/SaveFormat.h"
#include "game/models/SaveJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    game::SaveRecord record;
    try {
        record = game::SaveFormat::DecodeAny(bytes);
    } catch (const game::nrbf::FormatError&) {
        return 0;
    }
    std::string written = game::SaveFormat::Encode(record);
    game::SaveRecord again = game::SaveFormat::DecodeAny(written);
    if (!(again == record)) std::abort();
    if (game::SaveFormat::Encode(again) != written) std::abort();
    game::SaveRecord fromJson = game::SaveJson::FromJson(game::SaveJson::ToJson(record));
    if (!(fromJson == record)) std::abort();
    return 0;
}
