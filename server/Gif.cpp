/*
 * Checks the block structure of a GIF in one forward pass and reports its screen size and image
 * count. ExamineGif reads the header and screen descriptor, then hands each block to Extension or
 * Image until the trailer. They all move the same Walk cursor, and a false result means that it
 * already holds the reason, which ExamineGif copies out. Reads are unchecked by themselves, so
 * each one relies on a Need call before it.
 */
#include "server/Gif.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vserver {
namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;

constexpr uint8_t kPlainText = 0x01;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kComment = 0xFE;
constexpr uint8_t kApplication = 0xFF;

// A cursor over the upload that never reads past its end: every read says first how many bytes
// it needs, and a shortfall becomes the reason.
class Walk {
public:
    explicit Walk(std::string_view bytes) : _bytes(bytes) {}

    size_t Offset() const { return _pos; }
    size_t Left() const { return _bytes.size() - _pos; }
    const std::string& Why() const { return _why; }

    // Keeps the first reason, the one closest to the cause, and returns false so that a caller can
    // fail and return in one statement.
    bool Fail(std::string why) {
        if (_why.empty()) _why = std::move(why);
        return false;
    }

    bool Need(size_t count, const char* what) {
        // Comparing with what is left, instead of adding count to the position, cannot overflow.
        if (Left() >= count) return true;
        return Fail(std::string{"truncated: "} + what + " at byte " + std::to_string(_pos) + " needs " +
                    std::to_string(count) + " bytes, the file has " + std::to_string(Left()));
    }

    // Callers have checked Need() for these.
    uint8_t Byte() { return static_cast<uint8_t>(_bytes[_pos++]); }
    // Little-endian: 0x40 then 0x01 is 64 + 256 = 320. The two separate statements fix the order
    // of the reads, which a single expression would not.
    int Word() {
        int lo = Byte();
        int hi = Byte();
        return lo | (hi << 8);
    }
    void Skip(size_t count) { _pos += count; }
    std::string_view Rest() const { return _bytes.substr(_pos); }

    // A colour table of 2^(bits+1) RGB entries.
    bool ColourTable(uint8_t packed, const char* what) {
        // Three bytes per entry, with the entry count in the low three bits: 0 gives 2 entries or
        // 6 bytes, 7 gives 256 entries or 768 bytes.
        size_t size = size_t{3} << ((packed & 0x07) + 1);
        if (!Need(size, what)) return false;
        Skip(size);
        return true;
    }

    // Data sub-blocks up to their zero-length terminator; `data` gets the bytes they hold.
    bool SubBlocks(const char* what, size_t* data = nullptr) {
        // Counts the payload alone, without the length bytes, so a chain that holds only its
        // terminator gives 0.
        size_t total = 0;
        for (;;) {
            if (!Need(1, what)) return false;
            uint8_t size = Byte();
            if (size == 0) break;
            if (!Need(size, what)) return false;
            Skip(size);
            total += size;
        }
        if (data) *data = total;
        return true;
    }

private:
    std::string_view _bytes;
    size_t _pos = 0;
    std::string _why;
};

std::string Hex(uint8_t b) {
    const char* digits = "0123456789ABCDEF";
    return std::string{"0x"} + digits[b >> 4] + digits[b & 0x0F];
}

bool Extension(Walk& w) {
    const size_t at = w.Offset();
    if (!w.Need(2, "an extension")) return false;
    // The main loop only peeked at the introducer, so it is still to be consumed here; `at`
    // therefore names the block's first byte.
    w.Skip(1);
    const uint8_t label = w.Byte();
    // The fixed first sub-block each known extension starts with.
    size_t fixed = 0;
    switch (label) {
    case kGraphicControl:
        fixed = 4;
        break;
    case kApplication:
        fixed = 11;
        break;
    case kPlainText:
        fixed = 12;
        break;
    // A comment has no fixed first block; `fixed` stays 0 and its sub-blocks are walked straight
    // away.
    case kComment:
        break;
    default:
        return w.Fail("unknown extension " + Hex(label) + " at byte " + std::to_string(at));
    }
    if (fixed != 0) {
        if (!w.Need(1, "an extension's first sub-block")) return false;
        // The size is peeked at, not consumed, because SubBlocks has to meet it again as the
        // length of its first block.
        const size_t size = static_cast<uint8_t>(w.Rest()[0]);
        if (size != fixed)
            return w.Fail("the extension " + Hex(label) + " at byte " + std::to_string(at) +
                          " starts with a block of " + std::to_string(size) + " bytes, not " +
                          std::to_string(fixed));
    }
    return w.SubBlocks("an extension's sub-blocks");
}

bool Image(Walk& w, const GifInfo& screen, bool globalTable) {
    const size_t at = w.Offset();
    // One introducer byte, four 2-byte words and the packed byte make 10.
    if (!w.Need(10, "an image descriptor")) return false;
    w.Skip(1);
    const int left = w.Word();
    const int top = w.Word();
    const int width = w.Word();
    const int height = w.Word();
    const uint8_t packed = w.Byte();
    const std::string where = " at byte " + std::to_string(at);
    if (width == 0 || height == 0) return w.Fail("the image" + where + " is empty");
    // Each value is at most 65535, so the sums fit an int. An image that ends exactly on the
    // screen's edge passes.
    if (left + width > screen.Width || top + height > screen.Height)
        return w.Fail("the image" + where + " reaches outside the logical screen");
    const bool localTable = (packed & 0x80) != 0;
    // A local table follows the descriptor directly and must be stepped over even when there is a
    // global one, or the code size would be read from its colours.
    if (localTable && !w.ColourTable(packed, "a local colour table")) return false;
    if (!localTable && !globalTable) return w.Fail("the image" + where + " has no colour table");
    if (!w.Need(1, "the LZW minimum code size")) return false;
    const int codeSize = w.Byte();
    if (codeSize < 2 || codeSize > 8)
        return w.Fail("the image" + where + " has LZW minimum code size " + std::to_string(codeSize) +
                      ", not 2 to 8");
    size_t data = 0;
    if (!w.SubBlocks("the image data", &data)) return false;
    if (data == 0) return w.Fail("the image" + where + " has no LZW data");
    return true;
}

} // namespace

std::optional<GifInfo> ExamineGif(std::string_view bytes, std::string* why) {
    Walk w(bytes);
    // Hands the cursor's reason to the caller, if one was asked for, and gives the empty result.
    auto fail = [&]() -> std::optional<GifInfo> {
        if (why) *why = w.Why();
        return std::nullopt;
    };

    if (!w.Need(6, "the header")) return fail();
    const std::string_view magic = bytes.substr(0, 6);
    if (magic != "GIF87a" && magic != "GIF89a") {
        w.Fail("not a GIF: the header is not GIF87a or GIF89a");
        return fail();
    }
    w.Skip(6);

    GifInfo info;
    if (!w.Need(7, "the logical screen descriptor")) return fail();
    info.Width = w.Word();
    info.Height = w.Word();
    const uint8_t packed = w.Byte();
    w.Skip(2); // background colour index, pixel shape
    // Image relies on this check, since it compares each frame with these sizes.
    if (info.Width == 0 || info.Height == 0 || info.Width > kGifMaxSide || info.Height > kGifMaxSide) {
        w.Fail("the logical screen is " + std::to_string(info.Width) + "x" + std::to_string(info.Height) +
               ", not 1 to " + std::to_string(kGifMaxSide) + " a side");
        return fail();
    }
    const bool globalTable = (packed & 0x80) != 0;
    if (globalTable && !w.ColourTable(packed, "the global colour table")) return fail();

    // Each turn consumes at least the introducer or returns, so the loop ends on any input.
    for (;;) {
        if (!w.Need(1, "a block (the file has no trailer)")) return fail();
        // Only peeked at, so that Extension and Image can report the offset where their block
        // starts.
        const uint8_t introducer = static_cast<uint8_t>(w.Rest()[0]);
        if (introducer == kTrailer) {
            w.Skip(1);
            break;
        }
        if (introducer == kExtension) {
            if (!Extension(w)) return fail();
        } else if (introducer == kImage) {
            // Checked before the increment, because overflowing a signed int is undefined.
            if (info.Frames == INT_MAX) {
                w.Fail("too many images");
                return fail();
            }
            if (!Image(w, info, globalTable)) return fail();
            ++info.Frames;
        } else {
            w.Fail("unknown block " + Hex(introducer) + " at byte " + std::to_string(w.Offset()));
            return fail();
        }
    }

    if (info.Frames == 0) {
        w.Fail("the file holds no image");
        return fail();
    }
    const std::string_view rest = w.Rest();
    // Sixteen zero bytes after the trailer pass; a seventeenth, or a single byte that is not zero,
    // fails.
    if (rest.size() > static_cast<size_t>(kGifTrailingPadding) ||
        rest.find_first_not_of('\0') != std::string_view::npos) {
        w.Fail(std::to_string(rest.size()) + " bytes follow the trailer");
        return fail();
    }
    return info;
}

bool IsGif(std::string_view bytes, std::string* why) {
    return ExamineGif(bytes, why).has_value();
}

} // namespace vserver
