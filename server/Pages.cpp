/*
 * Builds complete HTML pages as strings, and the header lists that go with them. Each renderer
 * assembles a body and hands it to Page, which adds the shared head, title line and footer. Page
 * escapes the title and the line but inserts the body as markup, so a renderer must escape every
 * outside text itself. Pages and PageHeaders belong together: the policy admits the inline
 * stylesheet by a hash of the same kStyle bytes that Page writes.
 */
#include "server/Pages.h"

#include <array>
#include <cctype>
#include <stdexcept>

#include <openssl/evp.h>

namespace vserver {
namespace {

// The one stylesheet of every page. The policy names it by its hash, so no other style (an
// injected one included) could ever apply; change it freely, the hash follows.
// Colours are the game's: board background, light text, gold titles, the panels' slate card
// with its gold rim and ink edge, the empty slots' plum for chips, dim grey for what matters less.
constexpr std::string_view kStyle = R"css(
:root{color-scheme:dark}
*{box-sizing:border-box}
html,body{background:#14161d}
body{margin:0;min-height:100vh;color:#f4f1ea;font:16px/1.45 "DejaVu Sans",Verdana,sans-serif}
header{text-align:center;padding:20px 16px 8px}
h1{margin:0;font:56px/1 "Goudy Bookletter 1911","Palatino Linotype",Georgia,serif;color:#f2c14e;letter-spacing:.04em;text-shadow:0 3px 0 #1d1a24}
.line{margin:6px 0 0;font:22px/1.3 "Goudy Bookletter 1911",Georgia,serif;color:#b9b2c4}
main{max-width:960px;margin:0 auto;padding:12px 16px 24px}
.card{background:#2a2633;border:3px solid #b8862b;outline:2px solid #1d1a24;border-radius:10px;padding:16px}
.clip{margin:0}
.clip img{display:block;width:100%;height:auto;max-height:60vh;object-fit:contain;background:#1d1a24;border-radius:4px;image-rendering:pixelated}
.tags{list-style:none;margin:14px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:8px}
.tag{background:#3a3340;border:1px solid #7a6f80;border-radius:999px;padding:2px 12px;font-size:14px;overflow-wrap:anywhere}
.date{margin:10px 0 0;font-size:14px;color:#787084}
.note{margin:0}
.boards{display:grid;grid-template-columns:repeat(auto-fit,minmax(300px,1fr));gap:20px}
h2{margin:0 0 10px;font:26px/1.15 "Goudy Bookletter 1911",Georgia,serif;color:#f2c14e}
table{width:100%;border-collapse:collapse;font-variant-numeric:tabular-nums}
th{text-align:left;font-size:12px;font-weight:normal;text-transform:uppercase;letter-spacing:.08em;color:#b9b2c4;border-bottom:1px solid #7a6f80;padding:4px 6px}
td{padding:5px 6px;border-bottom:1px solid #3a3340;overflow-wrap:anywhere}
.rank{width:3.5em;color:#f2c14e}
.score{text-align:right}
.empty{margin:8px 0 0;color:#787084}
footer{text-align:center;padding:0 16px 24px;font-size:14px}
a{color:#f2c14e}
)css";

std::string Base64(const unsigned char* data, size_t size) {
    // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a
    // terminating zero, hence the extra byte. A 32-byte digest needs 4 * 11 + 1 = 45.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    // The returned length leaves out the terminating zero, so this cuts it off: 44 characters
    // remain of the 45.
    out.resize(static_cast<size_t>(written));
    return out;
}

// Browsers hash the exact text between the style tags, the line break at the start of kStyle
// included. The digest therefore covers the whole constant, and a failure throws rather than yield
// a policy that would block the style.
std::string StyleHash() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(kStyle.data(), kStyle.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 of the pages' stylesheet failed");
    return "sha256-" + Base64(digest.data(), size);
}

std::string Page(std::string_view title, std::string_view line, std::string_view body) {
    std::string html;
    // The 512 is room for the fixed markup, the title and the line; a longer page just grows the
    // string.
    html.reserve(kStyle.size() + body.size() + 512);
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
    html += HtmlEscape(title);
    html += "</title>\n<style>";
    // Must stand directly between the tags: even one added space would change the hash, and the
    // browser would drop the stylesheet.
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<header>\n<h1>Valkyn</h1>\n<p class=\"line\">";
    html += HtmlEscape(line);
    html += "</p>\n</header>\n<main>\n";
    html += body;
    html += "</main>\n<footer><a href=\"/leaderboards\">Leaderboards</a></footer>\n</body>\n</html>\n";
    return html;
}

// "2026-12-24" as "24 December 2026"; empty when the text does not start with such a date.
std::string HumanDate(std::string_view iso) {
    // The length test comes first, so that every index used below exists.
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return {};
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!std::isdigit(static_cast<unsigned char>(iso[i]))) return {};
    // A time may follow the date, as in "2026-12-24T10:00:00Z", but a further digit, as in
    // "2026-12-245", makes it no date.
    if (iso.size() > 10 && iso[10] != 'T' && iso[10] != ' ') return {};
    const int month = (iso[5] - '0') * 10 + (iso[6] - '0');
    const int day = (iso[8] - '0') * 10 + (iso[9] - '0');
    static constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                            "May",       "June",     "July",     "August",
                                                            "September", "October",  "November", "December"};
    // Refusing months 0 and 13 here keeps the index month - 1 within the twelve names.
    if (month < 1 || month > 12 || day < 1 || day > 31) return {};
    return std::to_string(day) + " " + kMonths[static_cast<size_t>(month - 1)] + " " +
           std::string(iso.substr(0, 4));
}

// 1234567 as "1,234,567".
std::string Grouped(int64_t value) {
    std::string digits = std::to_string(value);
    // A minus sign is not a digit, so it moves the limit by one: "-123" stays as it is instead of
    // becoming "-,123".
    const size_t first = digits[0] == '-' ? 1 : 0;
    // Works from the right, so an insertion never shifts the places still to come. For "1234567",
    // i = 7 puts a comma at 4, i = 4 puts one at 1, and i = 1 ends the loop.
    for (size_t i = digits.size(); i > first + 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

} // namespace

// Makes text fit for element content and for attribute values in either kind of quotes. It reads
// each input character once, so the ampersands it writes are not escaped again; running it twice
// on a text would turn "&lt;" into "&amp;lt;". UTF-8 passes unchanged, as the five characters are
// ASCII.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string RenderClipPage(const ClipPageView& clip) {
    std::string body = "<article class=\"card\">\n<figure class=\"clip\">\n<img src=\"";
    body += HtmlEscape(clip.GifUrl);
    body += "\"";
    // The size is given only when both sides are known; it lets the browser keep the space free
    // before the image has loaded.
    if (clip.Width > 0 && clip.Height > 0)
        body +=
            " width=\"" + std::to_string(clip.Width) + "\" height=\"" + std::to_string(clip.Height) + "\"";
    body += " alt=\"A defeat in Valkyn\">\n<figcaption>\n";
    if (!clip.Tags.empty()) {
        body += "<ul class=\"tags\">";
        for (const std::string& tag : clip.Tags)
            body += "<li class=\"tag\">" + HtmlEscape(tag) + "</li>";
        body += "</ul>\n";
    }
    if (!clip.UploadedOn.empty()) {
        const std::string human = HumanDate(clip.UploadedOn);
        body += "<p class=\"date\">Recorded ";
        // A text that is no date is shown as it came, escaped. The other branch needs no escaping:
        // a non-empty result proves that the first ten characters are digits and hyphens.
        if (human.empty())
            body += HtmlEscape(clip.UploadedOn);
        else
            body += "<time datetime=\"" + clip.UploadedOn.substr(0, 10) + "\">" + human + "</time>";
        body += "</p>\n";
    }
    body += "</figcaption>\n</figure>\n</article>\n";
    // The two escapes are the UTF-8 bytes of a middle dot. The space after them is needed, because
    // a hex escape takes in every hex digit that follows, and the next letter is an A.
    return Page("Valkyn \xC2\xB7 A hero's last stand", "A hero's last stand", body);
}

std::string RenderLeaderboardsPage(const std::vector<BoardView>& boards) {
    std::string body = "<div class=\"boards\">\n";
    for (const BoardView& board : boards) {
        body += "<section class=\"card board\">\n<h2>" + HtmlEscape(board.Name) + "</h2>\n";
        // An empty board keeps its card and title, with a note in place of the table.
        if (board.Entries.empty()) {
            body += "<p class=\"empty\">No scores yet</p>\n";
        } else {
            body +=
                "<table>\n<thead><tr><th class=\"rank\" scope=\"col\">Rank</th><th scope=\"col\">Hero</th>"
                "<th class=\"score\" scope=\"col\">Score</th></tr></thead>\n<tbody>\n";
            // Rows keep the order of the entries, and the rank is printed as given, not counted
            // here. The player's name is the only free text in a row and so the only part escaped.
            for (const BoardEntryView& e : board.Entries)
                body += "<tr><td class=\"rank\">" + std::to_string(e.Rank) + "</td><td class=\"player\">" +
                        HtmlEscape(e.Player) + "</td><td class=\"score\">" + Grouped(e.Score) +
                        "</td></tr>\n";
            body += "</tbody>\n</table>\n";
        }
        body += "</section>\n";
    }
    body += "</div>\n";
    return Page("Valkyn \xC2\xB7 Leaderboards", "Leaderboards", body);
}

std::string RenderNotFoundPage() {
    // The text is fixed and repeats nothing from the request, so there is nothing to escape.
    return Page("Valkyn \xC2\xB7 Not found", "Not found",
                "<article class=\"card\">\n<p class=\"note\">Nothing is kept at this address: the link may "
                "be mistyped, or what it "
                "showed is gone.</p>\n</article>\n");
}

const HeaderList& PageHeaders() {
    // Built on the first call and shared by reference afterwards; if the hash throws, the next
    // call tries again. Everything not named in the policy is refused, scripts included. Images
    // may come only from the page's own origin, so a clip's GifUrl has to point there.
    static const HeaderList headers = {
        {"Content-Security-Policy", "default-src 'none'; img-src 'self'; style-src '" + StyleHash() +
                                        "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
    };
    return headers;
}

const HeaderList& ClipHeaders() {
    // With no source allowed and the sandbox on, content opened directly as a document can load
    // nothing and run no script. The nosniff header holds browsers to the declared content type.
    static const HeaderList headers = {
        {"Content-Security-Policy", "default-src 'none'; sandbox"},
        {"X-Content-Type-Options", "nosniff"},
    };
    return headers;
}

} // namespace vserver
