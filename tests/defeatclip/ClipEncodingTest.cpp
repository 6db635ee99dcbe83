// The defeat clip's frames and its GIF: the packing of recorded frames, the recorder reading
// frames back from a real renderer, and the exporter's file read back by giflib and by ffmpeg.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <thread>
#include <numeric>

#include "game/online/GifExporter.h"
#include "tests/defeatclip/ClipSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using valkyn::test::Rgba;

// Checks the path from recorded pixels to a GIF file one stage at a time, so a failure points at
// the stage that broke. Hand-made pixel patterns go through packing and unpacking, then colours
// drawn into an offscreen target go through the recorder, and last synthetic clips go through the
// encoder, the background export and the PNG round trip. The stages meet in the recorded clip: its
// frames are packed against the one before, so they are read in order through a reader. Tests that
// use the recorder sleep between captures because packing runs on a worker thread.
struct PackCase {
    const char* name;
    std::function<uint32_t(size_t)> before;
    std::function<uint32_t(size_t)> now;
};

TEST(PackedFrames, UnpackToTheFrameTheyWerePackedFrom) {
    std::mt19937 random(7);
    std::vector<uint32_t> noise(4096);
    for (auto& v : noise) v = random();
    const PackCase cases[] = {
        {"first frame of a clip", nullptr, [](size_t i) { return Rgba(static_cast<uint8_t>(i), 3, 9); }},
        {"nothing changed", [](size_t) { return Rgba(1, 2, 3); }, [](size_t) { return Rgba(1, 2, 3); }},
        {"one pixel changed", [](size_t) { return Rgba(1, 2, 3); }, [](size_t i) { return i == 777 ? Rgba(9, 9, 9) : Rgba(1, 2, 3); }},
        {"a flat new colour", [](size_t) { return Rgba(1, 2, 3); }, [](size_t) { return Rgba(200, 0, 0); }},
        {"noise over noise", [&](size_t i) { return noise[i]; }, [&](size_t i) { return noise[(i * 7) % noise.size()]; }},
        {"alternating", [](size_t i) { return Rgba(0, 0, i % 2 ? 255 : 0); }, [](size_t i) { return Rgba(0, 0, i % 3 ? 255 : 0); }},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> before(4096), now(4096);
        for (size_t i = 0; i < now.size(); ++i) {
            now[i] = c.now(i);
            // A first frame is packed with no predecessor, so the buffer it is unpacked over holds
            // filler. A pixel the packing wrongly left as unchanged would keep 0xdeadbeef and fail
            // the comparison.
            before[i] = c.before ? c.before(i) : 0xdeadbeef;
        }
        const engine::PackedFrame packed = engine::PackedFrame::Pack(now.data(), c.before ? before.data() : nullptr, now.size());
        // Unpacked over the frame before (over anything at all for a clip's first).
        std::vector<uint32_t> frame = before;
        ASSERT_TRUE(packed.Unpack(frame.data(), frame.size()));
        EXPECT_EQ(frame, now);
        EXPECT_FALSE(packed.Unpack(frame.data(), frame.size() - 1)) << "a frame of another size is refused";
    }
}

TEST(PackedFrames, StillAndFlatFramesTakeAFewWords) {
    std::vector<uint32_t> a(270 * 480, Rgba(10, 20, 30));
    // Raw, this frame takes 270 * 480 * 4 = 518400 bytes. Packed against itself it has to fit in
    // two 32-bit words, and with no predecessor in four, so the size must not grow with the pixel
    // count.
    EXPECT_LE(engine::PackedFrame::Pack(a.data(), a.data(), a.size()).Bytes(), 8u);
    EXPECT_LE(engine::PackedFrame::Pack(a.data(), nullptr, a.size()).Bytes(), 16u);
}

TEST(PackedFrames, DamagedWordsAreRefusedNotRead) {
    engine::PackedFrame bad;
    // The top two bits of a word give its kind and the low bits a pixel count. The count of 5
    // matches the frame's size in these cases, so the refusal has to come from the missing words
    // or the unknown kind 3, not from a size mismatch.
    bad.words = {2u << 30 | 5u, 1, 2};  // five literals, two given
    std::vector<uint32_t> frame(5);
    EXPECT_FALSE(bad.Unpack(frame.data(), frame.size()));
    bad.words = {3u << 30 | 5u};
    EXPECT_FALSE(bad.Unpack(frame.data(), frame.size()));
    bad.words = {1u << 30 | 5u};  // a run without its colour
    EXPECT_FALSE(bad.Unpack(frame.data(), frame.size()));
}

// Draws a frame of one colour into the target, as the renderer would.
void Fill(engine::OffscreenTarget& target, uint8_t r, uint8_t g, uint8_t b) {
    SDL_SetRenderDrawColor(target.renderer(), r, g, b, 255);
    SDL_RenderClear(target.renderer());
}

// At 15 frames a second out of 60 drawn, one draw in four is kept, so 120 draws give 30 frames.
// Kept frame k comes from draw 4k, whose red is 4k * 2 = 8k; the last, k = 29, has red 232, which
// still fits a byte.
TEST(ScreenRecorder, TakesFramesAtItsRateScaledToItsSize) {
    engine::OffscreenTarget target(540, 960);
    engine::ScreenRecorder recorder({270, 480, 15, 8.0f});
    recorder.Start();
    // Two seconds at 60 frames a second, the colour changing every frame.
    for (int i = 0; i < 120; ++i) {
        Fill(target, static_cast<uint8_t>(i * 2), 100, 50);
        recorder.Capture(target.renderer(), nullptr, 1.0f / 60.0f);
        // A frame's time, in which the worker packs the frame before.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // This has to hold for the checks below to mean anything: one dropped frame would change the
    // count and shift the red expected of the frames after it.
    EXPECT_EQ(recorder.DroppedFrames(), 0);
    std::shared_ptr<engine::RecordedClip> clip = recorder.Stop();
    ASSERT_TRUE(clip);
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(clip->Width, 270);
    EXPECT_EQ(clip->Height, 480);
    EXPECT_EQ(clip->Fps, 15);
    EXPECT_EQ(clip->Frames.size(), 30u);
    // Every fourth drawn frame: 0, 4, 8, ...
    engine::ClipReader reader(*clip);
    for (int k = 0; reader.Next(); ++k) {
        // Row 240, column 135 is the middle of the 270x480 picture, away from edges where scaling
        // could differ.
        const auto* px = reinterpret_cast<const uint8_t*>(reader.Pixels() + 270 * 240 + 135);
        EXPECT_EQ(px[0], static_cast<uint8_t>(k * 8)) << "frame " << k;
        EXPECT_EQ(px[1], 100);
        EXPECT_EQ(px[2], 50);
    }
}

// Red sums to 255 + 128 = 383, and 383 / 4 = 95.75 gives 96; blue sums to 510, and 127.5 gives
// 128. The average is therefore rounded to nearest with halves going up, where plain integer
// division would give 95 and 127.
TEST(ScreenRecorder, AveragesThePixelsItScalesDown) {
    // ARGB words in: a 2x2 block of red (255), half red and two of blue average to R 96, B 128,
    // written R, G, B, A.
    std::vector<uint32_t> source = {0xffff0000u, 0xff800000u, 0xff0000ffu, 0xff0000ffu};
    uint32_t out = 0;
    engine::ScreenRecorder::Downscale(source.data(), 2, 2, 2, &out, 1, 1);
    const auto* p = reinterpret_cast<const uint8_t*>(&out);
    EXPECT_EQ(p[0], 96);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 128);
    EXPECT_EQ(p[3], 255);
}

TEST(ScreenRecorder, KeepsTheFirstSecondsOfALongRecordingAndNothingWhenStopped) {
    engine::OffscreenTarget target(64, 64);
    // Ten frames a second for at most one second makes a limit of 10 frames. The loop offers 50
    // captures of 0.1 s, each one due, so only the limit can hold the count at 10.
    engine::ScreenRecorder recorder({32, 32, 10, 1.0f});
    Fill(target, 1, 2, 3);
    recorder.Capture(target.renderer(), nullptr, 0.1f);
    EXPECT_FALSE(recorder.Stop()) << "not recording: nothing";
    recorder.Start();
    for (int i = 0; i < 50; ++i) {
        recorder.Capture(target.renderer(), nullptr, 0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(recorder.Stop()->Frames.size(), 10u);
}

TEST(ScreenRecorder, EachClipStandsAloneAfterTheOneBefore) {
    // Two recordings of different colours read as one clip, as the defeat panel joins them.
    engine::OffscreenTarget target(64, 64);
    // Each capture advances 0.1 s, exactly one frame at this rate, so the three draws of a colour
    // give three frames.
    engine::ScreenRecorder recorder({32, 32, 10, 8.0f});
    auto joined = std::make_shared<engine::RecordedClip>();
    joined->Width = joined->Height = 32;
    joined->Fps = 10;
    for (uint8_t colour : {40, 200}) {
        recorder.Start();
        for (int i = 0; i < 3; ++i) {
            Fill(target, colour, colour, colour);
            recorder.Capture(target.renderer(), nullptr, 0.1f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        auto clip = recorder.Stop();
        // Only the pointers to the packed frames are joined. When the clip is read through, the
        // second recording's first frame lands on pixels of 40, so it has to set them all itself.
        joined->Frames.insert(joined->Frames.end(), clip->Frames.begin(), clip->Frames.end());
    }
    engine::ClipReader reader(*joined);
    std::vector<int> seen;
    while (reader.Next()) seen.push_back(reinterpret_cast<const uint8_t*>(reader.Pixels())[0]);
    EXPECT_EQ(seen, (std::vector<int>{40, 40, 40, 200, 200, 200}));
}

TEST(GifDelays, KeepTheFrameRateInHundredths) {
    // A frame at 15 a second lasts 6.67 hundredths, which a GIF can't store. Rounding the running
    // end times instead, 7, 13, 20, 27, 33, 40, gives these steps and keeps the error from adding
    // up: 45 frames make 300, where a flat 7 would make 315.
    EXPECT_EQ(game::GifDelays(6, 15), (std::vector<int>{7, 6, 7, 7, 6, 7}));
    EXPECT_EQ(game::GifDelays(3, 10), (std::vector<int>{10, 10, 10}));
    const std::vector<int> d = game::GifDelays(45, 15);
    EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0), 300);
}

// Encodes one synthetic clip before each test and writes it to a temporary folder, so the tests
// read the same kind of file through different decoders. The clip is kept as the reference for the
// decoded pictures, and the progress values are kept in the order they were reported.
class ExportedGif : public ::testing::Test {
protected:
    void SetUp() override {
        clip = valkyn::test::MovingClip(W, H, FPS, FRAMES);
        bytes = game::EncodeGif(*clip, game::GifOptions{}, [this](float p) { progress.push_back(p); });
        file = folder.path() / "valkyn-death.gif";
        engine::WriteFileAtomic(file, bytes, false);
    }
    static constexpr int W = 120, H = 90, FPS = 15, FRAMES = 24;
    valkyn::test::TempFolder folder{"valkyn-gif"};
    std::shared_ptr<engine::RecordedClip> clip;
    std::string bytes;
    std::vector<float> progress;
    std::filesystem::path file;
};

TEST_F(ExportedGif, GiflibReadsItsFramesSizeDelaysAndLoop) {
    const valkyn::test::DecodedGif gif = valkyn::test::DecodeWithGiflib(file);
    ASSERT_TRUE(gif.error.empty()) << gif.error;
    EXPECT_EQ(gif.width, W);
    EXPECT_EQ(gif.height, H);
    EXPECT_EQ(gif.frames, FRAMES);
    EXPECT_EQ(gif.delays, game::GifDelays(FRAMES, FPS));
    // The helper reports -1 when the file has no loop block, so 0 also shows that the block was
    // written.
    EXPECT_EQ(gif.loops, 0) << "loops for ever";
    // The progress rises to the whole.
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

TEST_F(ExportedGif, FfmpegReadsTheSameAndItsPicturesAreTheFrames) {
    int status = 0;
    const std::string probe = valkyn::test::Output(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=width,height,nb_read_frames:frame=pkt_duration_time -of json '" +
            file.string() + "'",
        &status);
    ASSERT_EQ(status, 0) << "ffprobe failed";
    const nlohmann::json j = nlohmann::json::parse(probe);
    EXPECT_EQ(j["streams"][0]["width"], W);
    EXPECT_EQ(j["streams"][0]["height"], H);
    // ffprobe writes this count as a JSON string, so the expected number is turned into text too.
    EXPECT_EQ(j["streams"][0]["nb_read_frames"], std::to_string(FRAMES));
    std::vector<int> delays;
    for (const auto& f : j["frames"]) delays.push_back(static_cast<int>(std::lround(std::stod(f["pkt_duration_time"].get<std::string>()) * 100.0)));
    EXPECT_EQ(delays, game::GifDelays(FRAMES, FPS));

    // Each decoded picture (the changed rectangles laid over the frames before, through the
    // transparent pixels) is its source frame within the dither's reach.
    const std::string raw = valkyn::test::Output("ffmpeg -v error -i '" + file.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba -");
    // The passthrough mode makes ffmpeg give one picture per GIF frame; resampling the uneven
    // delays to a constant rate could repeat or drop some. The size check, 120 * 90 * 4 * 24 =
    // 1036800 bytes, also keeps the offsets below inside the buffer.
    ASSERT_EQ(raw.size(), static_cast<size_t>(W) * H * 4 * FRAMES);
    engine::ClipReader reader(*clip);
    for (int f = 0; reader.Next(); ++f) {
        const auto* source = reinterpret_cast<const uint8_t*>(reader.Pixels());
        const auto* decoded = reinterpret_cast<const uint8_t*>(raw.data()) + static_cast<size_t>(f) * W * H * 4;
        double error = 0;
        int far = 0;
        for (int i = 0; i < W * H; ++i)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(source[i * 4 + c] - decoded[i * 4 + c]);
                error += d;
                // This counts colour channels, so one pixel can add up to three. The limit of 108
                // in 32400 catches a small leftover patch, such as an old disc position, that the
                // average would hide.
                if (d > 48) ++far;
            }
        EXPECT_LT(error / (W * H * 3), 6.0) << "frame " << f;
        EXPECT_LT(far, W * H / 100) << "frame " << f << ": pixels far from their source";
    }
}

TEST_F(ExportedGif, LaterFramesHoldOnlyWhatChanged) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(file.string().c_str(), &err);
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width, W) << "the first frame is whole";
    int partial = 0;
    for (int i = 1; i < gif->ImageCount; ++i) {
        const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
        // The largest change is at frame 22, where the square goes out while the disc is centred
        // at x = 96. Together they span columns 10 to 110 and rows 10 to 59, 101 * 50 = 5050
        // pixels, still under half the picture, 5400.
        if (d.Width * d.Height < W * H / 2) ++partial;
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.TransparentColor, 255);
        // Leaving the old picture in place is what lets a small rectangle work: pixels outside it,
        // and transparent ones inside it, show the frame before.
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
    }
    EXPECT_EQ(partial, FRAMES - 1);
    DGifCloseFile(gif, &err);
}

// Identical frames must not be merged or skipped, or the clip would lose its length.
TEST(GifExport, AStillClipStillHasEveryFrame) {
    auto clip = std::make_shared<engine::RecordedClip>();
    clip->Width = 16;
    clip->Height = 16;
    clip->Fps = 10;
    std::vector<uint32_t> frame(256, Rgba(5, 5, 5));
    for (int i = 0; i < 4; ++i)
        clip->Frames.push_back(std::make_shared<engine::PackedFrame>(engine::PackedFrame::Pack(frame.data(), i ? frame.data() : nullptr, 256)));
    valkyn::test::TempFolder folder("valkyn-gif");
    engine::WriteFileAtomic(folder.path() / "still.gif", game::EncodeGif(*clip), false);
    const auto gif = valkyn::test::DecodeWithGiflib(folder.path() / "still.gif");
    EXPECT_EQ(gif.frames, 4);
    EXPECT_EQ(gif.delays, (std::vector<int>{10, 10, 10, 10}));
}

TEST(GifExport, AnEmptyOrDamagedClipIsAnErrorNotACrash) {
    engine::RecordedClip empty;
    empty.Width = empty.Height = 8;
    empty.Fps = 15;
    EXPECT_THROW(game::EncodeGif(empty), std::runtime_error);
    auto damaged = valkyn::test::MovingClip(8, 8, 15, 2);
    auto bad = std::make_shared<engine::PackedFrame>();
    // The word counts 5 pixels where an 8x8 frame has 64. It follows two good frames, so the error
    // comes up partway through the clip.
    bad->words = {5};
    damaged->Frames.push_back(bad);
    EXPECT_THROW(game::EncodeGif(*damaged), std::runtime_error);
}

TEST(GifExport, RunsOnItsWorkerAndWritesTheFile) {
    valkyn::test::TempFolder folder("valkyn-gif");
    auto clip = valkyn::test::MovingClip(64, 64, 15, 10);
    game::GifExport job(clip, folder.path() / "valkyn-death.gif");
    while (!job.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(job.Failure(), "");
    EXPECT_FLOAT_EQ(job.Progress(), 1.0f);
    EXPECT_EQ(valkyn::test::DecodeWithGiflib(job.File()).frames, 10);

    // A failed job must still report that it finished, or a caller polling as below would wait for
    // ever; the failure text is what tells the two outcomes apart.
    game::GifExport nowhere(clip, folder.path() / "missing" / "valkyn-death.gif");
    while (!nowhere.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(nowhere.Failure(), "");
}

TEST(PngFrames, WrittenAndReadBackEncodeToTheSameGif) {
    valkyn::test::TempFolder folder("valkyn-frames");
    auto clip = valkyn::test::MovingClip(40, 30, 15, 6);
    game::WritePngFrames(*clip, folder.path());
    auto back = game::ReadPngFrames(folder.path(), 15);
    ASSERT_EQ(back->Frames.size(), 6u);
    EXPECT_EQ(back->Width, 40);
    EXPECT_EQ(back->Height, 30);
    // Equal bytes need the PNG files to keep each pixel and the frame order, and the encoder to
    // give the same output for the same input. The rate is passed to the reader, since it sets the
    // delays.
    EXPECT_EQ(game::EncodeGif(*back), game::EncodeGif(*clip));
}

} // namespace
