#pragma once
// The service's public pages, rendered on the server as plain HTML in the game's colours: a
// defeat clip with its tags, the leaderboards, and the page for an address that holds nothing.
// They need no script; the headers below forbid every script, frame and foreign picture, and
// every text that comes from players is escaped.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vserver {

struct ClipPageView {
    std::string Id;
    std::string GifUrl;            // relative, "/clips/ID.gif", so the page's policy lets it load
    std::vector<std::string> Tags; // as the uploader gave them
    int Width = 0;                 // the GIF's logical screen; 0 leaves the size to the browser
    int Height = 0;
    std::string UploadedOn; // ISO date, "2026-12-24" (a time after it is ignored)
};

struct BoardEntryView {
    int64_t Rank = 0;
    std::string Player; // "Hero 17"
    int64_t Score = 0;
};

struct BoardView {
    std::string Name;                    // the configured name, "Stars collected in a game"
    std::vector<BoardEntryView> Entries; // best first
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kPageContentType = "text/html; charset=utf-8";
inline constexpr std::string_view kClipContentType = "image/gif";

// & < > " ' as character references, so the text is safe both between tags and in a quoted
// attribute.
std::string HtmlEscape(std::string_view text);

std::string RenderClipPage(const ClipPageView& clip);
std::string RenderLeaderboardsPage(const std::vector<BoardView>& boards);
std::string RenderNotFoundPage();

// The headers every page above is served with (beside Content-Type kPageContentType): the
// content security policy (its style source is the hash of the pages' one stylesheet), nosniff,
// no framing, no referrer.
const HeaderList& PageHeaders();

// The headers a stored clip is served with (beside Content-Type kClipContentType): nosniff, so
// an upload is never taken for anything but a picture, and a policy that runs nothing should it
// be opened as a document.
const HeaderList& ClipHeaders();

} // namespace vserver
