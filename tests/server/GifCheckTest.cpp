// The check a defeat clip passes before the server keeps it: well-formed GIFs of every shape the
// game or a player's tool might send are taken with their size and frame count, and everything
// else, down to a file cut one byte short, is refused with a reason.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "server/Gif.h"
#include "tests/server/GifFixture.h"

namespace {

using namespace valkyn::test::gif;
using vserver::ExamineGif;
using vserver::GifInfo;

// The smallest picture there is, written out: one black pixel on a 1x1 screen.
const std::string kOnePixel = Bytes({
    'G',  'I',  'F',  '8',  '9',  'a',  // header
    0x01, 0x00, 0x01, 0x00,             // screen 1x1
    0x80, 0x00, 0x00,                   // a global table of 2 colours, background 0, square pixels
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, // black, white
    0x2C, 0x00, 0x00, 0x00, 0x00,       // image at 0,0
    0x01, 0x00, 0x01, 0x00, 0x00,       // 1x1, no local table
    0x02,                               // LZW minimum code size
    0x02, 0x44, 0x01, 0x00,             // clear, index 0, end; the data's terminator
    0x3B,                               // trailer
});

// Only the version digit at index 4 changes. The picture holds no extension blocks, so the rest of
// the file is equally valid under the older version.
std::string OnePixel87a() {
    std::string bytes = kOnePixel;
    bytes[4] = '7';
    return bytes;
}

// Four colours exactly fill a table written with `bits` of 1, since 2^(1+1) is 4, and their
// indices 0 to 3 fit the minimum code size of 2 that most frames here use.
const std::vector<uint32_t> kColours = {0x14161D, 0x3CDC50, 0xF2C14E, 0x3F6FD8};

// Two frames looping forever: a full first frame, then a smaller one drawn over it.
std::string Animated() {
    // The second frame is 4x4 at (2,1), so it covers columns 2 to 5 and rows 1 to 4: inside the
    // 8x6 screen, and exactly the rectangle that the first frame fills with index 1. Each graphic
    // control stands before the frame it times. With loop, comment, control and image blocks in
    // one file, the cut and damage tests below reach every kind of block the fixture writes.
    return Header("GIF89a", 8, 6, kColours, 1) + Netscape() + Comment("A hero's last stand") +
           GraphicControl(20) + Frame(0, 0, 8, 6, Block(8, 6, 0, 2, 1, 6, 5, 1), 2) + GraphicControl(20) +
           Frame(2, 1, 4, 4, Block(4, 4, 2, 1, 1, 3, 3, 3), 2) + Trailer();
}

// Header, screen and a four-colour global table, 25 bytes in all. Callers append the blocks and
// the trailer, or leave them out to make a broken file.
std::string ScreenOnly(int width, int height) {
    return Header("GIF89a", width, height, kColours, 1);
}

// The count should equal width times height of the frame it fills; index 1 exists in each colour
// table used with it.
std::vector<uint8_t> Ones(int count) {
    return std::vector<uint8_t>(static_cast<size_t>(count), 1);
}

// Puts raw bytes where Frame() would put encoded pixels. The descriptor is a sound 2x2 image at
// (0,0) without a local table, so a refusal can only come from `data`, which starts with the
// minimum code size byte and goes on with the sub-blocks.
std::string WithImageData(const std::string& data) {
    return ScreenOnly(2, 2) + Bytes({0x2C}) + Word(0) + Word(0) + Word(2) + Word(2) + Bytes({0}) + data +
           Trailer();
}

// `info` is both the expected verdict and the expected measurements; `why` is compared only when
// `info` is empty.
struct Case {
    const char* name;
    std::string bytes;
    std::optional<GifInfo> info; // nullopt: refused
    const char* why;             // a word of the reason when refused
};

std::vector<Case> Cases() {
    std::vector<uint32_t> many(256);
    // A grey ramp: entry 16 becomes 0x101010 and entry 255 becomes 0xFFFFFF.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint32_t>(i * 0x010101);
    // 256 pixels use each index of the full table once. At 9 bits a code, with two clears and an
    // end code, that makes 259 codes or 292 bytes, so this case also covers image data split over
    // two sub-blocks, of 255 and 37 bytes.
    std::vector<uint8_t> spread(16 * 16);
    for (size_t i = 0; i < spread.size(); ++i)
        spread[i] = static_cast<uint8_t>(i);

    // Accepted files come first, then refused ones, with pairs on either side of a limit: a side
    // of 4096 passes and 4097 fails, 16 zero bytes after the trailer pass and 17 fail. The 1x1
    // frame at (4095,4095) ends exactly on the edge of the largest screen. The short global table
    // keeps the 13 bytes of header and screen and 30 of the 768 table bytes it announces. Where a
    // file breaks two rules, as the zero-wide screen does with its frame, the expected reason
    // fixes which check speaks first.
    return {
        {"one pixel", kOnePixel, GifInfo{1, 1, 1}, ""},
        {"one pixel, 87a", OnePixel87a(), GifInfo{1, 1, 1}, ""},
        {"two frames looping", Animated(), GifInfo{8, 6, 2}, ""},
        {"local table only",
         Header("GIF89a", 3, 2, {}, -1) + Frame(0, 0, 3, 2, Ones(6), 2, kColours, 1) + Trailer(),
         GifInfo{3, 2, 1}, ""},
        {"code size 8, 256 colours",
         Header("GIF89a", 16, 16, many, 7) + Frame(0, 0, 16, 16, spread, 8) + Trailer(), GifInfo{16, 16, 1},
         ""},
        {"largest screen",
         Header("GIF89a", 4096, 4096, kColours, 1) + Frame(4095, 4095, 1, 1, Ones(1), 2) + Trailer(),
         GifInfo{4096, 4096, 1}, ""},
        {"zero padding after the trailer", kOnePixel + std::string(16, '\0'), GifInfo{1, 1, 1}, ""},

        {"empty", "", std::nullopt, "truncated"},
        {"header alone", "GIF89a", std::nullopt, "truncated"},
        {"GIF88a", "GIF88a" + kOnePixel.substr(6), std::nullopt, "not a GIF"},
        {"lower-case magic", "gif89a" + kOnePixel.substr(6), std::nullopt, "not a GIF"},
        {"PNG", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D',
                       'R',  0,   0,   0,   1,    0,    0,    0,    1, 8, 6, 0,  0,   0}),
         std::nullopt, "not a GIF"},
        {"no image", ScreenOnly(4, 4) + Trailer(), std::nullopt, "no image"},
        {"no image, only extensions", ScreenOnly(4, 4) + Netscape() + GraphicControl(5) + Trailer(),
         std::nullopt, "no image"},
        {"LZW chain of no data", WithImageData(Bytes({2, 0})), std::nullopt, "no LZW data"},
        {"LZW chain cut before its terminator",
         ScreenOnly(2, 2) + Bytes({0x2C}) + Word(0) + Word(0) + Word(2) + Word(2) +
             Bytes({0, 2, 2, 0x44, 0x01}),
         std::nullopt, "truncated"},
        {"LZW sub-block longer than the file", WithImageData(Bytes({2, 200, 0x44, 0x01, 0})), std::nullopt,
         "truncated"},
        {"LZW code size 1", WithImageData(Bytes({1, 2, 0x44, 0x01, 0})), std::nullopt,
         "LZW minimum code size 1"},
        {"LZW code size 9", WithImageData(Bytes({9, 2, 0x44, 0x01, 0})), std::nullopt,
         "LZW minimum code size 9"},
        {"zero-wide screen", ScreenOnly(0, 1) + Frame(0, 0, 1, 1, Ones(1), 2) + Trailer(), std::nullopt,
         "logical screen is 0x1"},
        {"screen past the limit", ScreenOnly(4097, 16) + Frame(0, 0, 1, 1, Ones(1), 2) + Trailer(),
         std::nullopt, "logical screen"},
        {"absurd screen", ScreenOnly(65535, 65535) + Frame(0, 0, 1, 1, Ones(1), 2) + Trailer(), std::nullopt,
         "logical screen"},
        {"image wider than the screen", ScreenOnly(2, 2) + Frame(0, 0, 3, 1, Ones(3), 2) + Trailer(),
         std::nullopt, "outside"},
        {"image placed off the screen", ScreenOnly(2, 2) + Frame(65535, 0, 1, 1, Ones(1), 2) + Trailer(),
         std::nullopt, "outside"},
        {"empty image", ScreenOnly(2, 2) + Frame(0, 0, 0, 1, Ones(1), 2) + Trailer(), std::nullopt, "empty"},
        {"no colour table at all", Header("GIF89a", 1, 1, {}, -1) + Frame(0, 0, 1, 1, Ones(1), 2) + Trailer(),
         std::nullopt, "no colour table"},
        {"global table cut short", Header("GIF89a", 1, 1, kColours, 7).substr(0, 13 + 30), std::nullopt,
         "truncated"},
        {"frame delay block of 5",
         ScreenOnly(1, 1) + Bytes({0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0}) + Frame(0, 0, 1, 1, Ones(1), 2) +
             Trailer(),
         std::nullopt, "not 4"},
        {"application block of 10",
         ScreenOnly(1, 1) + Bytes({0x21, 0xFF, 10}) + "NETSCAPE2." + Bytes({0}) +
             Frame(0, 0, 1, 1, Ones(1), 2) + Trailer(),
         std::nullopt, "not 11"},
        {"unknown extension",
         ScreenOnly(1, 1) + Bytes({0x21, 0x99, 1, 0, 0}) + Frame(0, 0, 1, 1, Ones(1), 2) + Trailer(),
         std::nullopt, "unknown extension 0x99"},
        {"comment without its terminator", ScreenOnly(1, 1) + Bytes({0x21, 0xFE, 3, 'a', 'b', 'c'}),
         std::nullopt, "truncated"},
        {"unknown block", ScreenOnly(1, 1) + Frame(0, 0, 1, 1, Ones(1), 2) + Bytes({0x00}) + Trailer(),
         std::nullopt, "unknown block 0x00"},
        {"no trailer", ScreenOnly(1, 1) + Frame(0, 0, 1, 1, Ones(1), 2), std::nullopt, "no trailer"},
        {"text after the trailer", kOnePixel + "x", std::nullopt, "follow the trailer"},
        {"padding past the tolerance", kOnePixel + std::string(17, '\0'), std::nullopt, "follow the trailer"},
        {"a second file after the trailer", kOnePixel + kOnePixel, std::nullopt, "follow the trailer"},
    };
}

TEST(GifCheck, TakesWellFormedClipsAndRefusesTheRestWithAReason) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<GifInfo> info = ExamineGif(c.bytes, &why);
        // The short form must reach the same verdict as the full examination, here without asking
        // for a reason.
        EXPECT_EQ(vserver::IsGif(c.bytes), c.info.has_value());
        if (c.info) {
            // An assertion rather than an expectation, because the lines below dereference the
            // result.
            ASSERT_TRUE(info.has_value()) << why;
            EXPECT_EQ(info->Width, c.info->Width);
            EXPECT_EQ(info->Height, c.info->Height);
            EXPECT_EQ(info->Frames, c.info->Frames);
        } else {
            EXPECT_FALSE(info.has_value());
            // A substring is enough, so a case can pin the kind of fault with "truncated" or the
            // exact values with "logical screen is 0x1".
            EXPECT_NE(why.find(c.why), std::string::npos) << "the reason: " << why;
        }
    }
}

TEST(GifCheck, RefusesEveryCutOfAGoodFile) {
    for (const std::string& good : {kOnePixel, Animated()}) {
        // The whole file has to pass first; otherwise the refusals below would prove nothing about
        // cutting.
        ASSERT_TRUE(vserver::IsGif(good));
        // Runs from the empty string to a file lacking only its trailer byte; for the 35-byte
        // one-pixel file that is sizes 0 to 34.
        for (size_t size = 0; size < good.size(); ++size) {
            std::string why;
            EXPECT_FALSE(vserver::IsGif(good.substr(0, size), &why))
                << "cut to " << size << " of " << good.size();
            EXPECT_FALSE(why.empty()) << "cut to " << size;
        }
    }
}

// Random damage to a good file: the check must stay inside the bytes it was given (the
// sanitizers watch every read) and whatever it takes must still be a sound clip.
TEST(GifCheck, DamagedFilesNeverLeadItOutsideTheUpload) {
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(20261224);
    const std::string good = Animated();
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = good;
        // One to four edits, applied one on top of the other, so later ones may hit bytes that
        // earlier ones moved or inserted.
        const int damage = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damage; ++d) {
            const size_t at = random() % bytes.size();
            // Overwriting a byte and flipping a bit keep the length, while erasing and inserting
            // one to eight bytes shift what follows, so length bytes no longer match their blocks.
            // An erase near the end simply stops at the end of the string.
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                break;
            case 2:
                bytes.erase(at, 1 + random() % 8);
                break;
            default:
                bytes.insert(at, 1 + random() % 8, static_cast<char>(random()));
                break;
            }
            // The next edit takes its position modulo the length, which must not be zero.
            if (bytes.empty()) bytes = "G";
        }
        const std::optional<GifInfo> info = ExamineGif(bytes);
        // A refusal is a fine result for a damaged file; only those taken have to show sane
        // measurements.
        if (!info) continue;
        ++taken;
        EXPECT_GE(info->Frames, 1);
        EXPECT_GE(info->Width, 1);
        EXPECT_LE(info->Width, vserver::kGifMaxSide);
        EXPECT_GE(info->Height, 1);
        EXPECT_LE(info->Height, vserver::kGifMaxSide);
    }
    // Flipped palette and pixel bytes leave a well-formed file: the damage reached both kinds.
    EXPECT_GT(taken, 0);
    // If every round were taken, the damage would never have led to a refusal, and the loop would
    // have tested only the accepting path.
    EXPECT_LT(taken, 20000);

    // Up to 63 random bytes follow a valid signature, which gets the input past the first check
    // and into the parsing of screen and blocks. No verdict is expected; the point is only that
    // the reads stay in bounds.
    for (int round = 0; round < 5000; ++round) {
        std::string bytes = "GIF89a";
        const size_t size = random() % 64;
        for (size_t i = 0; i < size; ++i)
            bytes += static_cast<char>(random());
        (void)ExamineGif(bytes);
    }
}

} // namespace
