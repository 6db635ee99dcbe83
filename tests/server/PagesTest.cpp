// The public pages: players' texts escaped wherever they land, and the pages as a real browser
// shows them under their own security headers (headless Chromium on a small HTTP server of the
// test's own): the clip loads and plays in its card, a picture from elsewhere stays blocked, the
// leaderboards come out as the game's dark cards with every board named.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Content.h"
#include "server/Gif.h"
#include "server/Pages.h"
#include "tests/server/GifFixture.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vserver::BoardView;
using vserver::ClipPageView;

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(Pages, EscapesEveryCharacterThatCouldOpenMarkup) {
    const struct {
        std::string text, html;
    } cases[] = {
        {"", ""},
        {"Valkyn", "Valkyn"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\" onerror=\"x", "&quot; onerror=&quot;x"},
        {"it's", "it&#39;s"},
        {"Tallowick & co", "Tallowick &amp; co"},
        {"&amp;", "&amp;amp;"},
        {"Hero \xE2\x9C\xA6 17", "Hero \xE2\x9C\xA6 17"}, // UTF-8 passes as it is
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vserver::HtmlEscape(c.text), c.html) << c.text;
}

ClipPageView HostileClip() {
    ClipPageView clip;
    clip.Id = "k3X9";
    clip.GifUrl = "/clips/k3X9.gif";
    clip.Tags = {"Valkyn", "<script>alert('x')</script>", "\"><img src=x>", "Tallowick & Sons"};
    clip.Width = 64;
    clip.Height = 48;
    clip.UploadedOn = "2026-12-24";
    return clip;
}

TEST(Pages, ClipPageShowsTheClipItsTagsAndDateWithNothingUnescaped) {
    const std::string html = vserver::RenderClipPage(HostileClip());
    EXPECT_NE(html.find("<h1>Valkyn</h1>"), std::string::npos);
    EXPECT_NE(html.find("A hero&#39;s last stand"), std::string::npos);
    EXPECT_NE(html.find("<img src=\"/clips/k3X9.gif\" width=\"64\" height=\"48\""), std::string::npos);
    EXPECT_EQ(Occurrences(html, "<li class=\"tag\">"), 4u);
    EXPECT_NE(html.find("<li class=\"tag\">&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</li>"),
              std::string::npos);
    EXPECT_NE(html.find("<li class=\"tag\">&quot;&gt;&lt;img src=x&gt;</li>"), std::string::npos);
    EXPECT_NE(html.find("<li class=\"tag\">Tallowick &amp; Sons</li>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(Occurrences(html, "<img"), 1u);
    EXPECT_NE(html.find("<time datetime=\"2026-12-24\">24 December 2026</time>"), std::string::npos);

    const struct {
        std::string uploaded, shown;
    } dates[] = {
        {"2026-01-05T10:20:00Z", "<time datetime=\"2026-01-05\">5 January 2026</time>"},
        {"2026-13-05", "Recorded 2026-13-05"},
        {"<b>soon</b>", "Recorded &lt;b&gt;soon&lt;/b&gt;"},
    };
    for (const auto& d : dates) {
        ClipPageView clip = HostileClip();
        clip.UploadedOn = d.uploaded;
        EXPECT_NE(vserver::RenderClipPage(clip).find(d.shown), std::string::npos) << d.uploaded;
    }

    ClipPageView bare;
    bare.GifUrl = "/clips/\"onload=\"x.gif";
    const std::string plain = vserver::RenderClipPage(bare);
    EXPECT_EQ(plain.find("class=\"tags\""), std::string::npos);
    EXPECT_EQ(plain.find(" width=\""), std::string::npos);
    EXPECT_NE(plain.find("<img src=\"/clips/&quot;onload=&quot;x.gif\""), std::string::npos);
}

std::vector<BoardView> Boards() {
    const auto& config = vserver::Content::BuiltIn().Leaderboards;
    std::vector<BoardView> boards;
    for (const auto& board : config)
        boards.push_back({board.Name, {}});
    for (int rank = 1; rank <= 10; ++rank)
        boards.at(0).Entries.push_back({rank, "Hero " + std::to_string(100 + rank), 30 - rank});
    boards.at(1).Entries = {{1, "<b>Hero</b> & \"co\"", 1234567}, {2, "Hero 9", 12}};
    boards.at(3).Entries = {{1, "Hero 3", 1000000000}};
    return boards;
}

TEST(Pages, LeaderboardsPageHoldsEveryBoardWithEscapedPlayers) {
    const std::vector<BoardView> boards = Boards();
    ASSERT_EQ(boards.size(), 4u);
    const std::string html = vserver::RenderLeaderboardsPage(boards);
    size_t last = 0;
    for (const BoardView& board : boards) {
        const size_t at = html.find("<h2>" + vserver::HtmlEscape(board.Name) + "</h2>");
        ASSERT_NE(at, std::string::npos) << board.Name;
        EXPECT_GT(at, last) << "the boards keep their order";
        last = at;
    }
    EXPECT_EQ(Occurrences(html, "No scores yet"), 1u);
    EXPECT_EQ(Occurrences(html, "<tr><td class=\"rank\">"), 13u);
    EXPECT_NE(html.find("<td class=\"player\">&lt;b&gt;Hero&lt;/b&gt; &amp; &quot;co&quot;</td><td "
                        "class=\"score\">1,234,567</td>"),
              std::string::npos);
    EXPECT_NE(html.find(">1,000,000,000</td>"), std::string::npos);
    EXPECT_NE(
        html.find("<td class=\"rank\">10</td><td class=\"player\">Hero 110</td><td class=\"score\">20</td>"),
        std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);

    const std::string none = vserver::RenderLeaderboardsPage({{"Quests Completed", {}}});
    EXPECT_EQ(Occurrences(none, "No scores yet"), 1u);
    EXPECT_EQ(none.find("<table"), std::string::npos);
}

TEST(Pages, NotFoundPageIsThePlainGamePage) {
    const std::string html = vserver::RenderNotFoundPage();
    EXPECT_NE(html.find("<h1>Valkyn</h1>"), std::string::npos);
    EXPECT_NE(html.find("Not found"), std::string::npos);
    EXPECT_NE(html.find("href=\"/leaderboards\""), std::string::npos);
}

std::string HeaderValue(const vserver::HeaderList& headers, const std::string& name) {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

TEST(Pages, HeadersAllowNoScriptNoFrameAndNoForeignPicture) {
    const std::string policy = HeaderValue(vserver::PageHeaders(), "Content-Security-Policy");
    for (const char* rule : {"default-src 'none'", "img-src 'self'", "style-src 'sha256-", "base-uri 'none'",
                             "form-action 'none'", "frame-ancestors 'none'"})
        EXPECT_NE(policy.find(rule), std::string::npos) << rule << " in " << policy;
    for (const char* loose : {"unsafe", "script-src", "*", "data:", "http"})
        EXPECT_EQ(policy.find(loose), std::string::npos) << loose;
    EXPECT_EQ(HeaderValue(vserver::PageHeaders(), "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(HeaderValue(vserver::PageHeaders(), "X-Frame-Options"), "DENY");
    EXPECT_EQ(HeaderValue(vserver::ClipHeaders(), "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(HeaderValue(vserver::ClipHeaders(), "Content-Security-Policy").rfind("default-src 'none'", 0),
              0u);
}

// ---- in a real browser ------------------------------------------------------------------------

// The test's own web server on a free loopback port: each path answers with its content type,
// body and headers.
class PageServer {
public:
    struct Answer {
        std::string contentType, body;
        vserver::HeaderList headers;
    };

    explicit PageServer(std::map<std::string, Answer> answers) : _answers(std::move(answers)) {
        _server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            auto it = _answers.find(request.path);
            if (it == _answers.end()) {
                response.status = 404;
                return;
            }
            for (const auto& [name, value] : it->second.headers)
                response.set_header(name, value);
            response.set_content(it->second.body, it->second.contentType.c_str());
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        // The socket listens from here on: a browser started now waits in its backlog.
        if (_port > 0) _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~PageServer() {
        if (!_thread.joinable()) return;
        for (int i = 0; i < 500 && !_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        _server.stop();
        _thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    int Port() const { return _port; }

private:
    std::map<std::string, Answer> _answers;
    httplib::Server _server;
    int _port = -1;
    std::thread _thread;
};

PageServer::Answer Page(const std::string& html) {
    return {std::string(vserver::kPageContentType), html, vserver::PageHeaders()};
}

PageServer::Answer Clip(const std::string& gif) {
    return {std::string(vserver::kClipContentType), gif, vserver::ClipHeaders()};
}

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr int kChromiumSeconds = 120;

// Runs headless Chromium on `url` with one more switch (the screenshot or the DOM dump) in a
// process group of its own, so a browser that hangs goes with all its helpers. Its standard output
// goes to `out`; the return is its exit status, or -1 when it could not run or ran out of time.
int RunChromium(const fs::path& folder, const std::string& action, const std::string& url,
                const fs::path& out) {
    std::vector<std::string> args = {kChromium,
                                     "--headless=new",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--no-proxy-server",
                                     "--hide-scrollbars",
                                     "--mute-audio",
                                     "--user-data-dir=" + (folder / "profile").string(),
                                     "--window-size=800,600",
                                     action,
                                     url};
    // The sandbox refuses to start as root; a normal user keeps it.
    if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string outPath = out.string(), logPath = (folder / "chromium.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kChromium, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;

    // Its end is seen without reaping it, so the group's id stays its own while the helpers it
    // left behind are sent away.
    int result = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kChromiumSeconds);
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            if (info.si_code == CLD_EXITED) result = info.si_status;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return result;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    // Pixels within `tolerance` of 0xRRGGBB on every channel.
    int Count(uint32_t colour, int tolerance = 6) const {
        const int r = static_cast<int>(colour >> 16) & 0xFF, g = static_cast<int>(colour >> 8) & 0xFF,
                  b = static_cast<int>(colour) & 0xFF;
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
                std::abs(rgb[i + 2] - b) <= tolerance)
                ++n;
        return n;
    }
    int Area() const { return width * height; }
};

Picture ReadPng(const fs::path& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb = std::move(pixels);
    return picture;
}

class InChromium : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kChromium))
            << kChromium
            << " is missing: the page checks need Debian's chromium package (apt-get install chromium)";
    }

    // A screenshot of `url` at 800x600.
    Picture Screenshot(const std::string& url) {
        const fs::path shot = _folder.path() / "shot.png";
        fs::remove(shot);
        const int status =
            RunChromium(_folder.path(), "--screenshot=" + shot.string(), url, _folder.path() / "stdout.txt");
        EXPECT_EQ(status, 0) << "chromium on " << url << ":\n" << ReadFile(_folder.path() / "chromium.log");
        Picture picture = ReadPng(shot);
        EXPECT_EQ(picture.width, 800) << "no screenshot of " << url << ":\n"
                                      << ReadFile(_folder.path() / "chromium.log");
        EXPECT_EQ(picture.height, 600);
        return picture;
    }

    // The document of `url` as Chromium holds it once loaded.
    std::string Dom(const std::string& url) {
        const fs::path dom = _folder.path() / "dom.html";
        const int status = RunChromium(_folder.path(), "--dump-dom", url, dom);
        EXPECT_EQ(status, 0) << "chromium on " << url << ":\n" << ReadFile(_folder.path() / "chromium.log");
        return ReadFile(dom);
    }

    valkyn::test::TempFolder _folder{"valkyn-pages"};
};

constexpr uint32_t kBackground = 0x14161D, kSlate = 0x2A2633, kGold = 0xF2C14E, kLight = 0xF4F1EA;
constexpr uint32_t kClipGreen = 0x3CDC50, kClipBlue = 0x3F6FD8;

// 64x48, two frames looping: a bright green field with a blue block that moves between them.
std::string ClipGif() {
    using namespace valkyn::test::gif;
    return Header("GIF89a", 64, 48, {0x1D1A24, kClipGreen, kClipBlue, 0xF2C14E}, 1) + Netscape() +
           GraphicControl(25) + Frame(0, 0, 64, 48, Block(64, 48, 1, 8, 8, 24, 24, 2), 2) +
           GraphicControl(25) + Frame(8, 8, 32, 32, Block(32, 32, 1, 16, 16, 32, 32, 2), 2) + Trailer();
}

TEST_F(InChromium, ClipPageShowsTheClipLargeInTheGameColours) {
    const std::string gif = ClipGif();
    const std::optional<vserver::GifInfo> info = vserver::ExamineGif(gif);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Frames, 2);

    ClipPageView clip = HostileClip();
    clip.Width = info->Width;
    clip.Height = info->Height;
    // Written out too, for a look at what the browser was given when a check below fails.
    std::ofstream(_folder.path() / "clip.html") << vserver::RenderClipPage(clip);
    std::ofstream(_folder.path() / "clip.gif", std::ios::binary) << gif;
    PageServer server({{"/clips/k3X9", Page(ReadFile(_folder.path() / "clip.html"))},
                       {"/clips/k3X9.gif", Clip(ReadFile(_folder.path() / "clip.gif"))}});
    ASSERT_GT(server.Port(), 0);

    const Picture shot = Screenshot(server.Url("/clips/k3X9"));
    ASSERT_EQ(shot.Area(), 800 * 600);
    // The clip loaded under the policy and is shown large: scaled up from 64x48 to fill the
    // card, its green far outweighs what the small picture alone could cover.
    EXPECT_GT(shot.Count(kClipGreen), 64 * 48 * 20) << "the clip's green";
    EXPECT_GT(shot.Count(kClipBlue), 64 * 48) << "the clip's blue block";
    // The stylesheet applied (the policy names it by hash): the dark board colour around it,
    // the slate card and the gold title.
    EXPECT_GT(shot.Count(kBackground, 2), shot.Area() / 20) << "the page background";
    EXPECT_GT(shot.Count(kSlate, 2), 5000) << "the card's slate face";
    EXPECT_GT(shot.Count(kGold, 24), 300) << "the gold title";

    const std::string dom = Dom(server.Url("/clips/k3X9"));
    EXPECT_NE(dom.find("<h1>Valkyn</h1>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("A hero's last stand"), std::string::npos);
    // Each hostile tag is one chip of plain text; the browser made no element of it.
    EXPECT_EQ(Occurrences(dom, "<li class=\"tag\">"), 4u);
    EXPECT_NE(dom.find("<li class=\"tag\">&lt;script&gt;alert('x')&lt;/script&gt;</li>"), std::string::npos)
        << dom;
    EXPECT_NE(dom.find("<li class=\"tag\">\"&gt;&lt;img src=x&gt;</li>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(Occurrences(dom, "<img"), 1u);
}

// The same page, its picture on another origin (another port): under the policy it stays out,
// without the policy it shows, so the policy is what keeps it out.
TEST_F(InChromium, PictureFromAnotherOriginLoadsOnlyWithoutThePolicy) {
    PageServer pictures({{"/clips/k3X9.gif", Clip(ClipGif())}});
    ASSERT_GT(pictures.Port(), 0);
    ClipPageView clip = HostileClip();
    clip.GifUrl = pictures.Url("/clips/k3X9.gif");
    const std::string html = vserver::RenderClipPage(clip);
    PageServer pages(
        {{"/with", Page(html)}, {"/without", {std::string(vserver::kPageContentType), html, {}}}});
    ASSERT_GT(pages.Port(), 0);

    const struct {
        const char* path;
        bool shows;
    } cases[] = {{"/with", false}, {"/without", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Picture shot = Screenshot(pages.Url(c.path));
        ASSERT_EQ(shot.Area(), 800 * 600);
        if (c.shows)
            EXPECT_GT(shot.Count(kClipGreen), 64 * 48 * 20);
        else
            EXPECT_EQ(shot.Count(kClipGreen), 0);
        // The page itself renders either way.
        EXPECT_GT(shot.Count(kGold, 24), 300);
    }
}

TEST_F(InChromium, LeaderboardsShowAsDarkCardsWithEveryBoard) {
    const std::vector<BoardView> boards = Boards();
    PageServer server({{"/leaderboards", Page(vserver::RenderLeaderboardsPage(boards))}});
    ASSERT_GT(server.Port(), 0);

    const Picture shot = Screenshot(server.Url("/leaderboards"));
    ASSERT_EQ(shot.Area(), 800 * 600);
    EXPECT_GT(shot.Count(kBackground, 2), shot.Area() / 20) << "the page background";
    // Two cards side by side fill most of the window below the title.
    EXPECT_GT(shot.Count(kSlate, 2), shot.Area() / 4) << "the cards' slate face";
    EXPECT_GT(shot.Count(kGold, 24), 1000) << "the gold title, board names and ranks";
    EXPECT_GT(shot.Count(kLight, 24), 300) << "the light table text";

    const std::string dom = Dom(server.Url("/leaderboards"));
    for (const BoardView& board : boards)
        EXPECT_NE(dom.find("<h2>" + board.Name + "</h2>"), std::string::npos) << board.Name;
    EXPECT_EQ(Occurrences(dom, "<section class=\"card board\">"), 4u);
    EXPECT_EQ(Occurrences(dom, "No scores yet"), 1u);
    EXPECT_EQ(Occurrences(dom, "<td class=\"player\">"), 13u);
    EXPECT_NE(dom.find("<td class=\"player\">&lt;b&gt;Hero&lt;/b&gt; &amp; \"co\"</td>"), std::string::npos)
        << dom;
    EXPECT_EQ(dom.find("<b>"), std::string::npos);
}

} // namespace
