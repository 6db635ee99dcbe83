// SVG art turned into sprites: sizes, sheets, re-rasterising, and clear errors for bad files.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "engine/render/SpriteSource.h"
#include "engine/render/SpriteTexture.h"
#include "engine/render/Window.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "tests/ui/UiFixture.h"

namespace valkyn::test {
namespace {

namespace fs = std::filesystem;

// Width and height differ, so swapped axes would show in the sizes checked below.
const char* BOX_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#ff0000"/></svg>)";

class ArtTest : public ::testing::Test {
protected:
    ArtTest() {
        folder = fs::temp_directory_path() / ("valkyn-art-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    ~ArtTest() override { fs::remove_all(folder); }

    // The unnamed stream closes at the end of the statement, so the content is written out before
    // the art is loaded.
    void Write(const std::string& name, const std::string& content) { std::ofstream(folder / name) << content; }

    // The message of the error a call throws.
    template <class F>
    static std::string ErrorOf(F&& f) {
        // Catches every std::exception, so the tests judge an error by its message and not by its
        // type.
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    fs::path folder;
};

TEST_F(ArtTest, SpritesTakeTheirSizeFromTheArtAtOneHundredPixelsPerUnit) {
    Write("box.svg", BOX_SVG);
    engine::SpriteSource art(folder);
    auto sprite = art.Get("box");
    // 200 x 100 pixels at 100 pixels per unit make 2 x 1 units.
    EXPECT_EQ(sprite->size, (engine::Vec2{2.0f, 1.0f}));
    EXPECT_EQ(sprite->texture, nullptr); // no renderer: sizes only
    EXPECT_EQ(art.Get("box"), sprite);    // loaded once
}

TEST_F(ArtTest, MissingAndBrokenFilesFailNamingTheFile) {
    // The markup stops inside the rect tag, so it is not well-formed XML.
    Write("broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect");
    Write("empty.svg", "");
    engine::SpriteSource art(folder);
    std::string missing = ErrorOf([&] { art.Get("nowhere"); });
    EXPECT_NE(missing.find("art file not found"), std::string::npos) << missing;
    EXPECT_NE(missing.find((folder / "nowhere.svg").string()), std::string::npos) << missing;
    for (const char* name : {"broken", "empty"}) {
        std::string broken = ErrorOf([&] { art.Get(name); });
        EXPECT_NE(broken.find((folder / (std::string(name) + ".svg")).string()), std::string::npos) << broken;
    }
    // Both bad files are in the folder when everything is loaded, and the error must name this
    // one.
    EXPECT_NE(ErrorOf([&] { art.LoadAll(); }).find("broken.svg"), std::string::npos);
    // A name that climbs out of the folder is refused for what it is, not reported as a missing
    // file.
    EXPECT_NE(ErrorOf([&] { art.Get("../escape"); }).find("not a name inside the art folder"), std::string::npos);
}

TEST_F(ArtTest, SvgIsRasterisedAtTheScaleTheWindowNeedsAndAgainWhenItChanges) {
    Write("box.svg", BOX_SVG);
    // Gives the art a renderer to make textures with, without opening a window.
    engine::OffscreenTarget target(64, 64);
    engine::SpriteSource art(folder);
    art.SetRenderer(target.renderer());
    // The art's 200 x 100 pixels at half scale give the 100 x 50 texture checked below.
    art.SetScale(0.5f);
    auto sprite = art.Get("box");
    const auto* tex = engine::SpriteTexture::Of(*sprite);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->w, 100);
    EXPECT_EQ(tex->h, 50);
    art.SetScale(0.51f); // within a few percent: kept
    // 0.51 is 2% above 0.5, so the same texture record must come back.
    EXPECT_EQ(engine::SpriteTexture::Of(*sprite), tex);
    art.SetScale(2.0f);
    // Asked for again because the scale change calls for a new raster: 200 x 100 at scale 2 is 400
    // x 200.
    tex = engine::SpriteTexture::Of(*sprite);
    EXPECT_EQ(tex->w, 400);
    EXPECT_EQ(tex->h, 200);
    EXPECT_EQ(sprite->size, (engine::Vec2{2.0f, 1.0f})); // world size never changes
}

TEST_F(ArtTest, ASheetIsCutIntoFramesReadAcrossThenDown) {
    Write("sheet.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><rect width="300" height="200"/></svg>)");
    engine::OffscreenTarget target(64, 64);
    engine::SpriteSource art(folder);
    art.SetRenderer(target.renderer());
    // Three columns and two rows cut 300 x 200 into cells of 100 x 100; only five of the six are
    // taken.
    auto frames = art.Sheet("sheet", 3, 2, 5);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0]->size, (engine::Vec2{1.0f, 1.0f}));
    // Index 4 is column 4 % 3 = 1 and row 4 / 3 = 1, so its corner lies at (100, 100). Reading
    // down first would put it elsewhere.
    const auto* f4 = engine::SpriteTexture::Of(*frames[4]);
    EXPECT_EQ(f4->x, 100);
    EXPECT_EQ(f4->y, 100);
    EXPECT_EQ(f4->texture, engine::SpriteTexture::Of(*frames[0])->texture); // one texture for the sheet
}

TEST_F(ArtTest, AnImageTakesItsSpritesNativeSize) {
    Write("box.svg", BOX_SVG);
    engine::SpriteSource art(folder);
    // Supplies the engine the objects below live in. Being declared after the art, it is destroyed
    // first, so the image goes before its sprite's source.
    Harness harness;
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* go = engine::GameObject::Create("Icon", &canvas->transform());
    auto* image = go->AddComponent<engine::Image>();
    image->sprite = art.Get("box");
    image->SetNativeSize();
    // The sprite's 2 x 1 units become 200 x 100 in the canvas's units. No renderer is set, so the
    // size cannot depend on a texture.
    EXPECT_EQ(go->GetComponent<engine::RectTransform>()->size(), (engine::Vec2{200, 100}));
}

} // namespace
} // namespace valkyn::test
