#pragma once
// GIF files written block by block for the upload check and the clip page: the header with its
// screen and colour table, the loop and frame-delay extensions, frames of palette indices and
// the trailer. The LZW data sends a clear code before the table would widen its codes, so every
// code has the same width: large, but what any decoder reads.
#include <cstdint>
#include <string>
#include <vector>

namespace valkyn::test::gif {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(static_cast<uint8_t>(v));
    return out;
}

inline std::string Word(int v) {
    return Bytes({v & 0xFF, (v >> 8) & 0xFF});
}

// A colour table of 2^(bits+1) entries from 0xRRGGBB colours, padded with black.
inline std::string ColourTable(const std::vector<uint32_t>& colours, int bits) {
    std::string out;
    for (size_t i = 0; i < (size_t{1} << (bits + 1)); ++i) {
        const uint32_t c = i < colours.size() ? colours[i] : 0;
        out += Bytes({static_cast<int>(c >> 16), static_cast<int>(c >> 8), static_cast<int>(c)});
    }
    return out;
}

// "GIF89a" (or "GIF87a"), the logical screen and, with `bits` of 0 to 7, a global table.
inline std::string Header(const std::string& version, int width, int height,
                          const std::vector<uint32_t>& colours, int bits) {
    std::string out = version + Word(width) + Word(height);
    out += static_cast<char>(bits >= 0 ? 0x80 | (bits << 4) | bits : 0);
    out += Bytes({0, 0});
    if (bits >= 0) out += ColourTable(colours, bits);
    return out;
}

// Loops forever (count 0) in the browsers that read it.
inline std::string Netscape(int loops = 0) {
    return Bytes({0x21, 0xFF, 11}) + "NETSCAPE2.0" + Bytes({3, 1}) + Word(loops) + Bytes({0});
}

inline std::string GraphicControl(int delayCentiseconds) {
    return Bytes({0x21, 0xF9, 4, 0x04}) + Word(delayCentiseconds) + Bytes({0, 0});
}

inline std::string Comment(const std::string& text) {
    return Bytes({0x21, 0xFE, static_cast<int>(text.size())}) + text + Bytes({0});
}

inline std::string SubBlocks(const std::string& data) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string piece = data.substr(at, 255);
        out += static_cast<char>(piece.size());
        out += piece;
    }
    return out + Bytes({0});
}

// The minimum code size byte and the LZW data of `pixels` (each below 2^minCodeSize).
inline std::string ImageData(const std::vector<uint8_t>& pixels, int minCodeSize) {
    const int width = minCodeSize + 1;
    const int clear = 1 << minCodeSize, end = clear + 1;
    // After a clear the table grows by one entry per code from the second on; it reaches the
    // next code width after 2^minCodeSize - 1 codes.
    const int perClear = (1 << minCodeSize) - 2;
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = perClear;
    for (uint8_t p : pixels) {
        if (sinceClear == perClear) {
            put(clear);
            sinceClear = 0;
        }
        put(p);
        ++sinceClear;
    }
    put(end);
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    return static_cast<char>(minCodeSize) + SubBlocks(data);
}

// An image descriptor, a local table when `localBits` is 0 to 7, and the frame's data.
inline std::string Frame(int left, int top, int width, int height, const std::vector<uint8_t>& pixels,
                         int minCodeSize, const std::vector<uint32_t>& localColours = {},
                         int localBits = -1) {
    std::string out = Bytes({0x2C}) + Word(left) + Word(top) + Word(width) + Word(height);
    out += static_cast<char>(localBits >= 0 ? 0x80 | localBits : 0);
    if (localBits >= 0) out += ColourTable(localColours, localBits);
    return out + ImageData(pixels, minCodeSize);
}

inline std::string Trailer() {
    return Bytes({0x3B});
}

// A rectangle of one palette index inside a frame filled with another.
inline std::vector<uint8_t> Block(int width, int height, uint8_t fill, int x0, int y0, int x1, int y1,
                                  uint8_t inside) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height), fill);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels[static_cast<size_t>(y * width + x)] = inside;
    return pixels;
}

} // namespace valkyn::test::gif
