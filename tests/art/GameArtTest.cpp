// The game's pictures: every file is listed and loads, sheets cut into their frames, pooled
// effects have art and return themselves to the pool, and the review scene builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/render/FlipBook.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/SpriteTexture.h"
#include "engine/render/Window.h"
#include "game/content/ArtCatalog.h"
#include "game/content/ArtGallery.h"
#include "game/misc/PoolTags.h"
#include "tests/support/Harness.h"

namespace {

namespace fs = std::filesystem;
using game::ArtCatalog;
using game::ArtEntry;

// Built from VALKYN_SOURCE_DIR and not from the working directory, so the tests find the art
// wherever they are started.
const fs::path ART = fs::path(VALKYN_SOURCE_DIR) / "game" / "content" / "art";

// A phone 1080 pixels wide showing the board's ten world units across.
constexpr float PHONE_SCALE = 1.08f;

// Reads in binary mode so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error; the one caller passes names it has just listed from the disk.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives names in the form the manifest uses: relative to the folder, without the extension and
// with forward slashes. A file fx/a.svg under the folder becomes "fx/a", so the result can be
// compared directly with ArtEntry::name.
std::set<std::string> SvgFilesUnder(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().extension() != ".svg") continue;
        std::string rel = fs::relative(e.path(), folder).replace_extension().generic_string();
        names.insert(rel);
    }
    return names;
}

// Compares the two sets in both directions, so a stray file and a dangling entry are each reported
// by name. A set folds repeats together, so a name listed twice would not show up here; the
// "twice" case of GameArtManifest covers that.
TEST(GameArt, EveryPictureIsListedOnceAndEveryListedPictureExists) {
    ArtCatalog catalog = ArtCatalog::Read(ART);
    std::set<std::string> listed;
    for (const ArtEntry& e : catalog.Entries()) listed.insert(e.name);
    std::set<std::string> files = SvgFilesUnder(ART);
    for (const std::string& f : files) EXPECT_TRUE(listed.count(f)) << f << ".svg is not in the manifest";
    for (const std::string& l : listed) EXPECT_TRUE(files.count(l)) << l << " is listed but has no file";
}

TEST(GameArt, EveryPooledEffectTheRulesTakeHasItsPicture) {
    // Written out by hand and used in both directions below. A new pool tag with a picture has to
    // be added here too, or the second loop reports it as unknown.
    const std::vector<std::string> tags = {
        game::PoolTags::MELEE_HIT_EFFECT, game::PoolTags::FIRE_DEATH_EFFECT, game::PoolTags::LIGHTNING_LAND,
        game::PoolTags::LEAP_LAND_EFFECT, game::PoolTags::SPEAR_EFFECT, game::PoolTags::DISPLAY_SPEAR_EFFECT,
        game::PoolTags::ICEMAGE_RECALL_EFFECT, game::PoolTags::AVENGERS_SHIELD_EFFECT,
        game::PoolTags::SKELETON_MISSILE_EFFECT, game::PoolTags::SKELETON_MISSILE_EXPLOSION_EFFECT,
        game::PoolTags::DEMON_VANISH_EFFECT, game::PoolTags::DEMON_ARROW_EFFECT, game::PoolTags::ORK_BOMB_TEMPLATE,
        game::PoolTags::ORK_BOMB_EXPLOSION_EFFECT, game::PoolTags::WIND_CIRCLE_EFFECT, game::PoolTags::HEAL_EFFECT,
        game::PoolTags::SPEAR_RECALL_EFFECT, game::PoolTags::JUDGMENT_EFFECT, game::PoolTags::JUDGMENT_IMPACT_EFFECT,
        game::PoolTags::LAVA_FLARE_EFFECT, game::PoolTags::SMOKE_BURST_EFFECT, game::PoolTags::TOME_ACTIVATOR_EFFECT,
        game::PoolTags::AD_UNLOCKED_EFFECT, game::PoolTags::PORTAL_ACTIVATE, "GenericDeathEffect"};
    ArtCatalog catalog = ArtCatalog::Read(ART);
    // ForPoolTag answers null when no entry carries the tag. EXPECT keeps the loop going, so one
    // run names every tag that lacks a picture.
    for (const std::string& tag : tags) EXPECT_NE(catalog.ForPoolTag(tag), nullptr) << "no picture for pool tag " << tag;
    // and no picture claims a tag the game does not have
    std::set<std::string> known(tags.begin(), tags.end());
    for (const ArtEntry& e : catalog.Entries())
        if (!e.poolTag.empty()) {
            // Catches a misspelt tag in the manifest, which the first loop would report only as a
            // missing picture for the right tag. Entries without a tag are skipped, as most
            // pictures need not be pooled.
            EXPECT_TRUE(known.count(e.poolTag)) << e.name << " claims unknown tag " << e.poolTag;
        }
}

TEST(GameArt, EveryPictureRasterisesAtPhoneScaleWithItsFrames) {
    ArtCatalog catalog = ArtCatalog::Read(ART);
    engine::OffscreenTarget target(64, 64);
    engine::SpriteSource art(ART);
    // Renderer and scale are both set before LoadAll, because the textures checked below have to
    // exist and have to be sized for the phone. The tests further down set no renderer and so work
    // with sizes and frames alone.
    art.SetRenderer(target.renderer());
    art.SetScale(PHONE_SCALE);
    catalog.LoadAll(art);
    for (const ArtEntry& e : catalog.Entries()) {
        SCOPED_TRACE(e.name);
        auto frames = catalog.Frames(art, e.name);
        // ASSERT and not EXPECT: a wrong count ends the test before front() is taken from a list
        // that may be empty.
        ASSERT_EQ(static_cast<int>(frames.size()), e.frames);
        // A sheet's grid divides its picture into whole authored pixels, so frames do not drift.
        engine::Vec2 px = frames.front()->size * 100.0f;
        // Sizes are in world units of 100 authored pixels. A 300 pixel sheet of three columns
        // gives frames of 100 pixels and passes; a 100 pixel sheet would give 33.33 and fail.
        EXPECT_NEAR(px.x, std::round(px.x), 1e-3f);
        EXPECT_NEAR(px.y, std::round(px.y), 1e-3f);
        for (const auto& f : frames) {
            EXPECT_EQ(f->pivot, e.pivot);
            const auto* tex = engine::SpriteTexture::Of(*f);
            ASSERT_NE(tex, nullptr);
            // One pixel of slack allows for rounding to whole texture pixels. A frame 96 authored
            // pixels wide comes to 96 * 1.08 = 103.68, so a texture of 103 or 104 pixels passes.
            EXPECT_NEAR(tex->w, f->size.x * 100.0f * PHONE_SCALE, 1.0f);
            EXPECT_NEAR(tex->h, f->size.y * 100.0f * PHONE_SCALE, 1.0f);
        }
    }
}

// Text needs fonts, images and references need other files, filters are slow to rasterise:
// none of them belongs in the art.
TEST(GameArt, PicturesUseOnlyPlainShapes) {
    // Plain, case-sensitive substrings, searched for in the whole file, comments included. The
    // link entries carry the start of an outside address, so references within the picture, such
    // as url(#id) or href="#id", are still allowed.
    const std::vector<std::string> banned = {"<image", "<text", "<filter", "filter=", "<style", "<script", "@import",
                                             "url(http", "href=\"http", "href=\"file", "font-family"};
    for (const std::string& name : SvgFilesUnder(ART)) {
        std::string svg = Slurp(ART / (name + ".svg"));
        for (const std::string& b : banned) EXPECT_EQ(svg.find(b), std::string::npos) << name << ".svg contains " << b;
    }
}

// One faulty manifest: a label for the failure output, the text to parse, and a piece of the
// message the parser must give. Matching only a piece leaves the rest of the wording free to
// change.
struct BadManifest {
    const char* what;
    const char* json;
    const char* error;
};

class GameArtManifest : public testing::TestWithParam<BadManifest> {};

// The second argument of Parse is the name the message must carry, so that a reader knows which
// file to mend. Only runtime_error is caught; another exception type escapes and fails the case.
TEST_P(GameArtManifest, IsRejectedWithAClearError) {
    try {
        ArtCatalog::Parse(GetParam().json, "test.json");
        FAIL() << "accepted: " << GetParam().what;
    } catch (const std::runtime_error& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("test.json"), std::string::npos) << msg;
        EXPECT_NE(msg.find(GetParam().error), std::string::npos) << msg;
    }
}

// Each text should hold just the fault it is named for. The sheet with zero columns, for example,
// still gives an fps, so that a missing fps cannot be what is reported. With 3 columns and no rows
// given the sheet has 3 x 1 = 3 cells, which is why 4 frames are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameArtManifest,
    testing::Values(BadManifest{"not JSON", "{art: [", "not valid JSON"},
                    BadManifest{"no list", R"({"pictures": []})", "needs an \"art\" list"},
                    BadManifest{"no name", R"({"art": [{"pivot": [0.5, 0.5]}]})", "has no \"name\""},
                    BadManifest{"escaping name", R"({"art": [{"name": "../secret"}]})", "not a name inside the art folder"},
                    BadManifest{"too many frames", R"({"art": [{"name": "fx/a", "columns": 3, "frames": 4, "fps": 9}]})",
                                "4 frames do not fit a 3 x 1 sheet"},
                    BadManifest{"sheet without fps", R"({"art": [{"name": "fx/a", "columns": 3}]})", "needs its fps"},
                    BadManifest{"zero columns", R"({"art": [{"name": "fx/a", "columns": 0, "fps": 9}]})", "columns must be"},
                    BadManifest{"bad pivot", R"({"art": [{"name": "a", "pivot": [0.5]}]})", "pivot must be two numbers"},
                    BadManifest{"twice", R"({"art": [{"name": "a"}, {"name": "a"}]})", "'a' is listed twice"},
                    BadManifest{"tag twice", R"({"art": [{"name": "a", "poolTag": "Heal"}, {"name": "b", "poolTag": "Heal"}]})",
                                "pool tag 'Heal' is given to two pictures"}));

// Both mistakes must throw, not hand back a null sprite or a book with nothing to flip.
// "units/hero" does exist, so the second check fails on its being a single picture and not on its
// name.
TEST(GameArt, UnknownNamesAndSinglePicturesAsFlipBooksFailClearly) {
    ArtCatalog catalog = ArtCatalog::Read(ART);
    valkyn::test::Harness harness;
    engine::SpriteSource art(ART);
    engine::GameObject* go = engine::GameObject::Create("effect");
    EXPECT_THROW(catalog.Sprite(art, "hex/nowhere"), std::runtime_error);
    EXPECT_THROW(catalog.AddFlipBook(*go, art, "units/hero"), std::runtime_error);
}

TEST(GameArt, AOneShotEffectSwitchesItselfOffWhenItEndsAndALoopKeepsPlaying) {
    ArtCatalog catalog = ArtCatalog::Read(ART);
    const ArtEntry* hit = catalog.ForPoolTag(game::PoolTags::MELEE_HIT_EFFECT);
    const ArtEntry* missile = catalog.ForPoolTag(game::PoolTags::SKELETON_MISSILE_EFFECT);
    // Stops here if either lookup gave null, since both pointers are read from now on. The two
    // loop checks then make sure that the pair still stands for one effect of each kind.
    ASSERT_TRUE(hit && missile);
    ASSERT_FALSE(hit->loop);
    ASSERT_TRUE(missile->loop);

    valkyn::test::Harness harness;
    engine::SpriteSource art(ART); // headless: sizes and frames, no pixels
    engine::GameObject* pooled = engine::GameObject::Create("MeleeHit");
    // Switched off before the flip book is added, as an effect waiting in the pool would be, so
    // that playing starts with the SetActive(true) below.
    pooled->SetActive(false);
    catalog.AddFlipBook(*pooled, art, hit->name);
    engine::GameObject* flying = engine::GameObject::Create("SkeletonMissile");
    catalog.AddFlipBook(*flying, art, missile->name);

    pooled->SetActive(true); // taken from the pool
    harness.RunFor(hit->Duration() * 0.5f);
    EXPECT_TRUE(pooled->activeSelf());
    // The two runs add up to the whole duration plus 0.1 s, a margin for time moving in whole
    // frames. The check at the halfway point shows that the effect did not switch off too early.
    harness.RunFor(hit->Duration() * 0.5f + 0.1f);
    EXPECT_FALSE(pooled->activeSelf()) << "the effect did not return to the pool";
    EXPECT_TRUE(flying->activeSelf());
    EXPECT_TRUE(flying->GetComponent<engine::FlipBook>()->IsPlaying());

    pooled->SetActive(true); // taken again: plays from its first frame
    // Read before another frame is run, so switching the object on must itself rewind the book;
    // otherwise a reused effect would begin at its last frame.
    EXPECT_EQ(pooled->GetComponent<engine::FlipBook>()->CurrentFrame(), 0);
    EXPECT_TRUE(pooled->GetComponent<engine::FlipBook>()->IsPlaying());
}

TEST(GameArt, TheGalleryShowsTheBoardTheFiguresAndEveryEffect) {
    ArtCatalog catalog = ArtCatalog::Read(ART);
    valkyn::test::Harness harness;
    engine::SpriteSource art(ART);
    // Registering makes the gallery scenes known to the scene manager, so it has to come before
    // LoadScene asks for one by name.
    game::ArtGallery::Register(art);
    harness.LoadScene(game::ArtGallery::NAME);
    harness.Step(3);

    std::set<std::string> shown;
    for (const auto& obj : engine::World::Current().objects())
        if (auto* r = obj->GetComponent<engine::SpriteRenderer>()) {
            ASSERT_NE(r->sprite, nullptr) << obj->name;
            // The gallery names each object after the picture it shows, and the checks below rest
            // on that. An object with a renderer but no sprite ends the test at once.
            shown.insert(obj->name);
        }
    for (const char* must : {"hex/grass", "hex/lava", "hex/lava-boil", "hex/border", "hex/exit", "overlay/viable",
                             "overlay/threatened", "overlay/ork-threat", "overlay/prepared", "units/hero", "units/hero-spear",
                             "units/minotaur", "units/skeleton", "units/demon", "units/demon-arrow", "units/ork",
                             "units/ork-bomb", "units/stun", "items/bomb", "items/spear", "items/rune", "items/tome",
                             "items/portal"})
        EXPECT_TRUE(shown.count(must)) << must << " is not in the gallery";
    for (const ArtEntry& e : catalog.Entries())
        if (e.name.rfind("fx/", 0) == 0) {
            // Effects are taken from the catalog and not from a fixed list, so a new "fx/" picture
            // is checked without a change here. Calling rfind with position 0 tests only the start
            // of the name.
            EXPECT_TRUE(shown.count(e.name)) << e.name << " is not in the gallery";
        }
}

TEST(GameArt, TheInterfaceGalleryShowsEveryInterfacePictureAndEachAbilityIconOnBothButtonFaces) {
    ArtCatalog catalog = ArtCatalog::Read(ART);
    valkyn::test::Harness harness;
    engine::SpriteSource art(ART);
    game::ArtGallery::Register(art);
    harness.LoadScene(game::ArtGallery::INTERFACE_NAME);
    harness.Step(1);

    std::set<std::string> shown;
    std::map<std::string, std::set<std::string>> facesUnder; // ability icon -> the faces it sits on
    for (const auto& obj : engine::World::Current().objects()) {
        auto* r = obj->GetComponent<engine::SpriteRenderer>();
        if (!r) continue;
        ASSERT_NE(r->sprite, nullptr) << obj->name;
        shown.insert(obj->name);
        engine::Transform* parent = obj->transform().parent();
        // The button faces share the "ui/ability-" prefix with the icons. A face that stands
        // without a parent leaves the loop here; what remains is taken to be an icon hanging on
        // its face.
        if (obj->name.rfind("ui/ability-", 0) != 0 || !parent) continue;
        auto* face = parent->gameObject()->GetComponent<engine::SpriteRenderer>();
        ASSERT_NE(face, nullptr) << obj->name << " hangs on an object without a picture";
        // Must be strictly greater: with equal orders nothing here would settle which of the two
        // is drawn on top.
        EXPECT_GT(r->sortingOrder, face->sortingOrder) << obj->name << " is drawn under its button";
        facesUnder[obj->name].insert(parent->gameObject()->name);
    }
    const std::set<std::string> bothFaces = {"ui/ability-frame", "ui/ability-frame-selected"};
    for (const ArtEntry& e : catalog.Entries()) {
        if (e.name.rfind("ui/", 0) != 0) continue;
        EXPECT_TRUE(shown.count(e.name)) << e.name << " is not in the interface gallery";
        if (e.name.rfind("ui/ability-", 0) == 0 && !bothFaces.count(e.name)) {
            // Indexing the map makes an empty set for an icon that was never hung on a face, so
            // such an icon fails the comparison too. The faces themselves are left out by the
            // condition above.
            EXPECT_EQ(facesUnder[e.name], bothFaces) << e.name << " is not shown on both button faces";
        }
    }
}

TEST(GameArt, TheSkillGalleryShowsEverySkillIconAtBothSizesAndEverySkillHasOne) {
    ArtCatalog catalog = ArtCatalog::Read(ART);
    valkyn::test::Harness harness;
    engine::SpriteSource art(ART);
    game::ArtGallery::Register(art);
    harness.LoadScene(game::ArtGallery::SKILLS_NAME);
    harness.Step(1);

    std::map<std::string, std::set<float>> scales; // picture -> the sizes it is shown at
    for (const auto& obj : engine::World::Current().objects()) {
        auto* r = obj->GetComponent<engine::SpriteRenderer>();
        if (!r) continue;
        ASSERT_NE(r->sprite, nullptr) << obj->name;
        // Only the x scale is kept, and a set holds each size once however often the icon appears.
        scales[obj->name].insert(obj->transform().localScale().x);
    }
    int skills = 0;
    for (const ArtEntry& e : catalog.Entries()) {
        if (e.name.rfind("skills/", 0) != 0) continue;
        ++skills;
        // The set must match exactly, so a missing size and an extra one both fail. Comparing
        // floats this way works because 0.5 and 1.0 have exact binary forms.
        EXPECT_EQ(scales[e.name], (std::set<float>{0.5f, 1.0f})) << e.name << " is not shown at a card's and a list's size";
        EXPECT_EQ(e.pivot, engine::Vec2(0.5f, 0.5f)) << e.name;
        // The size is turned back into authored pixels: 0.96 world units are 96 pixels, which the
        // smaller scale of 0.5 shows as 48.
        engine::Vec2 size = catalog.Sprite(art, e.name)->size * 100.0f;
        EXPECT_NEAR(size.x, 96.0f, 1e-3f) << e.name;
        EXPECT_NEAR(size.y, 96.0f, 1e-3f) << e.name;
    }
    // one icon for each of the thirty-six upgrade skills, named after it
    EXPECT_EQ(skills, 36);
    // The count alone would accept thirty-six icons with wrong names, so a few names are looked up
    // as well.
    for (const char* name : {"skills/piercing-lunge", "skills/improved-throw-3", "skills/let-there-be-light",
                             "skills/avengers-shield", "skills/superior-mana"})
        EXPECT_TRUE(catalog.Find(name)) << name;
}

} // namespace
