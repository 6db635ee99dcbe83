#pragma once
// The check a clip upload passes before it is stored: the whole block structure of a GIF walked
// from the header to the trailer, every length checked against the bytes there are. The LZW
// data itself is not decoded; the browser that shows the clip decodes it.
#include <optional>
#include <string>
#include <string_view>

namespace vserver {

struct GifInfo {
    int Width = 0; // the logical screen
    int Height = 0;
    int Frames = 0; // image descriptors
};

// The largest logical screen side a clip may have: a phone recording fits many times over, and
// a browser never has to allocate a canvas of billions of pixels for a clip page.
inline constexpr int kGifMaxSide = 4096;
// Bytes after the trailer that are tolerated when they are all zero (encoders that pad).
inline constexpr int kGifTrailingPadding = 16;

// The screen size and frame count when `bytes` is a well-formed GIF87a or GIF89a with at least
// one image; otherwise nullopt and, when `why` is given, a short reason naming the offset.
std::optional<GifInfo> ExamineGif(std::string_view bytes, std::string* why = nullptr);

bool IsGif(std::string_view bytes, std::string* why = nullptr);

} // namespace vserver
