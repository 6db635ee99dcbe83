/*
 * Turns the side record into one line of JSON and back, with the digest of the run save's bytes as
 * the tie between the two files. Decode falls back to the default record unless it gets the same
 * bytes Encode was given.
 */
#include "game/models/RunSideRecord.h"

#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace game {

std::string RunSideRecord::DigestOf(std::string_view runSaveBytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : runSaveBytes) {
        // The XOR comes before the multiply, as FNV-1a demands; swapping them would orphan every
        // stored side file.
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string RunSideRecord::Encode(std::string_view runSaveBytes) const {
    nlohmann::json doc;
    doc["run"] = DigestOf(runSaveBytes);
    doc["swiftLeapExtraTurn"] = SwiftLeapExtraTurn;
    return doc.dump() + "\n";
}

RunSideRecord RunSideRecord::Decode(std::string_view text, std::string_view runSaveBytes) {
    RunSideRecord record;
    // With exceptions off, unparsable text gives a discarded value, which is no object.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return record;
    const auto run = doc.find("run");
    if (run == doc.end() || !run->is_string() || run->get<std::string>() != DigestOf(runSaveBytes)) return record;
    if (const auto extra = doc.find("swiftLeapExtraTurn"); extra != doc.end() && extra->is_boolean())
        record.SwiftLeapExtraTurn = extra->get<bool>();
    return record;
}

} // namespace game
