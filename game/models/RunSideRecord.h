#pragma once
// What the run needs beyond the run save's fixed byte layout, kept in a small file beside it.
// The file names the run save it belongs to by a digest of that file's bytes: read next to any
// other run save (an older one, after a write cut short), it is ignored.
#include <string>
#include <string_view>

namespace game {

struct RunSideRecord {
    static constexpr const char* FILE_NAME = "player.side.json";

    // The hero turn under way is the one a swift leap bought: it has no leap, and the monsters
    // move after it.
    bool SwiftLeapExtraTurn = false;

    bool operator==(const RunSideRecord&) const = default;

    // A digest of a run save's bytes (64-bit FNV-1a, as 16 hex digits): it only pairs the two
    // files, it guards nothing.
    static std::string DigestOf(std::string_view runSaveBytes);
    // The side file's text for the run save with these bytes.
    std::string Encode(std::string_view runSaveBytes) const;
    // The record in the text when it belongs to the run save with these bytes; the default
    // record for a text that is not one, or that belongs to another run save.
    static RunSideRecord Decode(std::string_view text, std::string_view runSaveBytes);
};

} // namespace game
