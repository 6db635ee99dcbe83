// Defeat clips: GIFs uploaded by players, kept in the database so that every server behind a
// load balancer serves every clip.
#include <strings.h>

#include <algorithm>
#include <ctime>

#include "server/Gif.h"
#include "server/Pages.h"
#include "server/Routes.h"
#include "server/Service.h"

namespace vserver {
namespace {

// Splits at commas, trims spaces, and drops empty tags and repeats while keeping the order: "a,
// b,,a" gives "a" and "b". A breach of a limit refuses the whole text.
std::vector<std::string> Tags(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Equality is let in for a text that ends in a comma: start then equals the size, substr gives
    // an empty tag, and the loop leaves by the break.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string tag = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        tag.erase(0, tag.find_first_not_of(' '));
        // For a tag of nothing but spaces the line above has erased it all; here npos + 1 wraps to
        // 0, and erasing from 0 is harmless.
        tag.erase(tag.find_last_not_of(' ') + 1);
        if (!tag.empty()) {
            // The length is in bytes, so a tag in a non-Latin script reaches it with fewer
            // letters.
            if (tag.size() > 32) throw ApiError{400, "bad_request", "\"tags\": a tag may be at most 32 characters"};
            if (std::any_of(tag.begin(), tag.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
                throw ApiError{400, "bad_request", "\"tags\" may not hold control characters"};
            if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
            // Tested after repeats are dropped, so the same tag sent eleven times counts once.
            if (out.size() > 10) throw ApiError{400, "bad_request", "\"tags\": at most 10 tags"};
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

} // namespace

// The tags and the GIF are both examined before the transaction, so a refused upload never touches
// the database.
json Service::UploadClip(int64_t account, const std::string& gif, const std::string& tagText) {
    const std::vector<std::string> tags = Tags(tagText);
    std::string why;
    std::optional<GifInfo> info = ExamineGif(gif, &why);
    if (!info) throw ApiError{415, "unsupported_media_type", "The body is not a GIF: " + why};
    // The id becomes part of the clip's address, so it has to fit the patterns in ClipRoutes:
    // letters, digits, '_' and '-', at most 64.
    const std::string id = RandomToken(16);
    _db.Write([&](Tx& tx) {
        tx.Exec("INSERT INTO clips (id, account_id, created_at, tags, width, height, data) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {id, account, NowMs(), json(tags).dump(), static_cast<int64_t>(info->Width),
                 static_cast<int64_t>(info->Height), Blob{gif}});
    });
    return {{"id", id}, {"url", _settings.PublicUrl + "/clips/" + id + ".gif"}, {"page", _settings.PublicUrl + "/clips/" + id}};
}

// Returns nothing when no clip has this id, which the routes turn into a 404 page.
std::optional<StoredClip> Service::Clip(const std::string& id) {
    std::optional<StoredClip> out;
    _db.ReadStatement([&](Tx& tx) {
        auto r = tx.One("SELECT id, data, tags, width, height, created_at FROM clips WHERE id = ?", {id});
        if (!r) return;
        // The values follow the order of StoredClip's fields, not of the columns: the tags, column
        // 2, are left empty here and filled below.
        StoredClip c{r->Text(0), r->Bytes(1), {}, static_cast<int>(r->Int(3)), static_cast<int>(r->Int(4)), r->Int(5)};
        // Parsing without exceptions turns damaged text into a value that is no array, so the clip
        // is still served, only without tags.
        json tags = json::parse(r->Text(2), nullptr, false);
        if (tags.is_array())
            for (const json& t : tags)
                if (t.is_string()) c.Tags.push_back(t.get<std::string>());
        out = std::move(c);
    });
    return out;
}

void ClipRoutes(Routes& routes, Service& service) {
    Service* s = &service;
    routes.Post("/v1/clips", "/v1/clips", true, [s](Call& c) {
        // Exactly the GIF type: "image/gifx", "image/gif-like" or one with parameters is not it.
        std::string type = c.Req.Header("Content-Type");
        type.erase(0, type.find_first_not_of(" \t"));
        type.erase(type.find_last_not_of(" \t") + 1);
        // Media types are compared without regard to case, so "Image/GIF" is accepted. A missing
        // or blank header is refused too.
        if (strcasecmp(type.c_str(), "image/gif") != 0) throw ApiError{415, "unsupported_media_type", "A clip is sent as image/gif."};
        SendJson(c.Res, 201, s->UploadClip(c.Account, c.Req.Body, c.Req.Param("tags")));
    });
    // Shared by the HTML answers, so that error pages carry the same headers as the rest. It
    // captures nothing, and the handlers keep their own copy.
    auto page = [](HttpResponse& res, int status, const std::string& html) {
        res.Status = status;
        for (const auto& [name, value] : PageHeaders()) res.Set(name, value);
        res.Body = html;
        res.Set("Content-Type", std::string(kPageContentType));
    };
    // The dot is not among the characters allowed in an id, so "abc.gif" cannot be taken for an id
    // by the page route below.
    routes.Get(PathPattern{"/clips/", "A-Za-z0-9_-", 64, ".gif"}, "/clips/:id.gif", false, [s, page](Call& c) {
        std::optional<StoredClip> clip = s->Clip(c.Captures.at(0));
        if (!clip) return page(c.Res, 404, RenderNotFoundPage());
        for (const auto& [name, value] : ClipHeaders()) c.Res.Set(name, value);
        // A clip never changes once uploaded.
        c.Res.Set("Cache-Control", "public, max-age=31536000, immutable");
        // The clip is this request's own copy, so its bytes are moved into the answer instead of
        // being copied again.
        c.Res.Body = std::move(clip->Data);
        c.Res.Set("Content-Type", std::string(kClipContentType));
    });
    routes.Get(PathPattern{"/clips/", "A-Za-z0-9_-", 64, ""}, "/clips/:id", false, [s, page](Call& c) {
        std::optional<StoredClip> clip = s->Clip(c.Captures.at(0));
        if (!clip) return page(c.Res, 404, RenderNotFoundPage());
        // CreatedAt is in milliseconds and time_t counts seconds: 86400000 becomes 86400, one day
        // after the epoch. gmtime_r makes the day UTC, whatever the server's time zone, and writes
        // to a local, as handlers may run in parallel.
        std::time_t t = static_cast<std::time_t>(clip->CreatedAt / 1000);
        std::tm day{};
        gmtime_r(&t, &day);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &day);
        page(c.Res, 200, RenderClipPage({clip->Id, "/clips/" + clip->Id + ".gif", clip->Tags, clip->Width, clip->Height, date}));
    });
    // Gives other paths under /clips/ the HTML page as well. Keep it after the two id patterns,
    // since it covers their prefix.
    routes.Get(PathPattern{"/clips/", "", 0, "", true}, "/clips/:id", false, [page](Call& c) { page(c.Res, 404, RenderNotFoundPage()); });
    routes.Get("/leaderboards", "/leaderboards", false, [s, page](Call& c) {
        std::vector<BoardView> boards;
        for (const BoardTop& b : s->AllBoardsTop(10)) {
            BoardView v{b.Name, {}};
            // On a const json, operator[] neither adds nor checks a key, so every entry from
            // AllBoardsTop must hold rank, player and score. A value of another kind makes get
            // throw.
            for (const json& e : b.Entries) v.Entries.push_back({e["rank"].get<int64_t>(), e["player"].get<std::string>(), e["score"].get<int64_t>()});
            boards.push_back(std::move(v));
        }
        page(c.Res, 200, RenderLeaderboardsPage(boards));
    });
}

} // namespace vserver
