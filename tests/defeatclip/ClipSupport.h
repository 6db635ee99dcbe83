#pragma once
// What the defeat clip's tests share: a software renderer the scene is drawn with and the
// recorder reads back from, synthetic frames, and the GIF read back with giflib and ffmpeg.
#include <SDL.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/device/FileIO.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenRecorder.h"
#include "engine/render/Viewport.h"
#include "engine/render/Window.h"
#include "tests/support/Harness.h"

namespace valkyn::test {

// The game drawn each frame into memory, as the window would draw it, with the clip recorder on.
struct DrawnFrames {
    engine::OffscreenTarget target{540, 960};
    engine::Renderer renderer{target.renderer()};
    engine::ScreenRecorder recorder;

    explicit DrawnFrames(engine::RecorderSettings settings = {}) : recorder(settings) {
        renderer.SetViewport(engine::Viewport::Fit(540, 960));
        engine::ScreenRecorder::SetActive(&recorder);
    }
    ~DrawnFrames() { engine::ScreenRecorder::SetActive(nullptr); }
    void Frame(Harness& h) {
        h.Step(1);
        renderer.Draw();
        recorder.CaptureFrame(target.renderer(), renderer.viewport());
    }
    void Frames(Harness& h, int n) {
        for (int i = 0; i < n; ++i) Frame(h);
    }
};

// RGBA pixels with the bytes R, G, B, A in memory.
inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) {
    uint32_t v = 0;
    auto* p = reinterpret_cast<uint8_t*>(&v);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
    return v;
}

// A clip of moving shapes over a gradient: a disc that travels, a square that blinks, the rest
// still, as a turn of the game looks.
inline std::shared_ptr<engine::RecordedClip> MovingClip(int width, int height, int fps, int frames) {
    auto clip = std::make_shared<engine::RecordedClip>();
    clip->Width = width;
    clip->Height = height;
    clip->Fps = fps;
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height), before;
    for (int f = 0; f < frames; ++f) {
        const int cx = 20 + f * (width - 40) / std::max(1, frames - 1), cy = height / 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t c = Rgba(static_cast<uint8_t>(40 + x * 120 / width), static_cast<uint8_t>(90 + y * 100 / height), 60);
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 15 * 15) c = Rgba(230, 70, 40);
                if (f % 4 < 2 && x >= 10 && x < 30 && y >= 10 && y < 30) c = Rgba(250, 220, 60);
                frame[static_cast<size_t>(y) * width + x] = c;
            }
        clip->Frames.push_back(std::make_shared<engine::PackedFrame>(
            engine::PackedFrame::Pack(frame.data(), before.empty() ? nullptr : before.data(), frame.size())));
        before = frame;
    }
    return clip;
}

// What giflib reads from a GIF file.
struct DecodedGif {
    int width = 0, height = 0, frames = 0;
    std::vector<int> delays;
    // The NETSCAPE2.0 block's repeat count (0: for ever); -1 without the block.
    int loops = -1;
    std::string error;
};

inline DecodedGif DecodeWithGiflib(const std::filesystem::path& file) {
    DecodedGif out;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(file.string().c_str(), &err);
    if (!gif) {
        out.error = GifErrorString(err);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        out.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &err);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock gcb;
        out.delays.push_back(DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK ? gcb.DelayTime : -1);
        const SavedImage& image = gif->SavedImages[i];
        for (int k = 0; k + 1 < image.ExtensionBlockCount; ++k) {
            const ExtensionBlock& a = image.ExtensionBlocks[k];
            const ExtensionBlock& b = image.ExtensionBlocks[k + 1];
            if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(a.Bytes), 11) == "NETSCAPE2.0" && b.ByteCount == 3 && b.Bytes[0] == 1)
                out.loops = b.Bytes[1] | (b.Bytes[2] << 8);
        }
    }
    DGifCloseFile(gif, &err);
    return out;
}

// A command's standard output ("" when it failed).
inline std::string Output(const std::string& command, int* status = nullptr) {
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return text;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return text;
}

} // namespace valkyn::test
