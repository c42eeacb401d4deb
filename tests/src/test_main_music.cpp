// Music selection over the dummy audio driver (each frame stepped by hand),
// the shipped tracks as the sample scripts choose them, and the replaceable
// image on its own atlas page in a real window.
#include <gtest/gtest.h>

#include <limits>

#include <GL/gl.h>
#include <SDL_mixer.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../framework/gl_pin.h"
#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper_sound.h"
#include "framework/core/zov.h"
#include "src/app.h"
#include "src/game.h"
#include "src/main.h"
#include "src/main_music.h"
#include "src/rgba_loader.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "console_capture.h"
#include "screen_kit.h"
#include "script_kit.h"

namespace fs = std::filesystem;

namespace {

// Each track handed to the engine that cannot be played leaves one entry.
int failed_loads() {
    // Counts over the whole log, so a test must empty the log first to count only its own loads.
    // Entries can be null or have no text, and both are skipped.
    int n = 0;
    for (uint32_t i = 0; i < ERROR_LOG_SIZE; ++i) {
        const ERROR_CONTEXT *e = error_context_at(i);
        if (e && e->text && std::strcmp(e->text, "Mix_LoadMUS") == 0) ++n;
    }
    return n;
}

class MusicTest : public testing::Test {
protected:
    // The audio device is opened once for the suite, and no test can say anything without it.
    static void SetUpTestSuite() { ASSERT_EQ(wrapper_sound_init(22050, 512), 1); }
    static void TearDownTestSuite() { wrapper_sound_exit(); }
    void SetUp() override {
        // The player is reset before the log is emptied, so that entries the reset might make are
        // not counted. 128 is the mixer's full volume, the base for the volumes expected below.
        main_music_reset();
        error_init_log();
        Mix_VolumeMusic(128);
    }
    // Loading null drops the track, so nothing plays on into the next test.
    void TearDown() override { main_music_load(nullptr); }
};

TEST_F(MusicTest, AMissingTrackCountsAsLoadedAndIsNotLoadedTwice) {
    // Returns 1 although the file cannot be played. The name is kept as current, which stops later
    // requests for it from trying the disk again.
    EXPECT_EQ(main_music_load("missing.ogg"), 1);
    EXPECT_EQ(failed_loads(), 1);
    EXPECT_STREQ(main_music_current(), "missing.ogg");
    EXPECT_STREQ(main_music_last_known(), "missing.ogg");
    EXPECT_EQ(main_music_switch("missing.ogg"), 0);
    main_music_switch_fade("missing.ogg", 30);
    // Runs 40 frames, more than the 30 of the fade. A fade to the current track must not start at
    // all, so the volume is still 128.
    for (int i = 0; i < 40; ++i) main_music_update();
    EXPECT_EQ(failed_loads(), 1);  // no reload, no restart
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
}

TEST_F(MusicTest, RefusedNamesLoadNothing) {
    main_music_load("kept.ogg");
    // The kept track is missing too and has left a failed load of its own, so the log is emptied
    // before the refused names are tried.
    error_init_log();
    for (const char *bad : {"../x", "/etc/passwd", "a\\b", ""}) {
        EXPECT_EQ(main_music_load(bad), 0) << bad;
        // A refused name returns 0 and does not become the remembered track, unlike a valid name
        // whose file is missing.
        EXPECT_STREQ(main_music_last_known(), "kept.ogg") << bad;
    }
    EXPECT_EQ(failed_loads(), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(MusicTest, SixtyTickFadeLowersOver59FramesAndSwitchesOnThe60th) {
    main_music_load("a.ogg");
    main_music_switch_fade("b.ogg", 60);
    for (int frame = 1; frame <= 59; ++frame) {
        main_music_update();
        // The volume falls in equal steps and is cut to a whole number: frame 1 gives 59 / 60 *
        // 128 = 125, frame 20 gives 85 and frame 59 gives 2.
        EXPECT_EQ(Mix_VolumeMusic(-1), static_cast<int>((60 - frame) / 60.0f * 128)) << frame;
        EXPECT_STREQ(main_music_current(), "a.ogg") << frame;
        // The new length of 5 is ignored while a fade runs. The loop goes on checking the old
        // slope, and the switch still comes at frame 60.
        if (frame == 20) main_music_switch_fade("c.ogg", 5);  // only the target changes
    }
    // The switch and the return to full volume happen in the same frame. The update after it shows
    // that the finished fade does not fire again.
    main_music_update();
    EXPECT_STREQ(main_music_current(), "c.ogg");
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    main_music_update();
    EXPECT_STREQ(main_music_current(), "c.ogg");
}

TEST_F(MusicTest, ZeroAndNegativeFadesSwitchAtTheNextFrame) {
    // None of these lengths leaves a frame to fade in, yet the switch still waits for the update
    // and is not made inside the call.
    for (int ticks : {0, -1, -30}) {
        main_music_load("start.ogg");
        main_music_switch_fade("next.ogg", ticks);
        EXPECT_STREQ(main_music_current(), "start.ogg") << ticks;
        main_music_update();
        EXPECT_STREQ(main_music_current(), "next.ogg") << ticks;
    }
}

TEST_F(MusicTest, MusicOffRemembersTheTrackAndSwitchingOnStartsIt) {
    settings_defaults();
    main_music_load("before.ogg");
    // A volume of 0 turns music off as a whole: the current track is cleared, not just played
    // silently.
    settings[SET_MUSIC_VOLUME] = 0;
    main_update_audio_settings();
    EXPECT_STREQ(main_music_current(), "");
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    // Returns 0 because nothing is loaded while music is off, but the name is remembered, and that
    // is what starts once the volume comes back. Volume 50 gives half of 128.
    EXPECT_EQ(main_music_load("wanted.ogg"), 0);
    EXPECT_STREQ(main_music_current(), "");
    EXPECT_STREQ(main_music_last_known(), "wanted.ogg");
    settings[SET_MUSIC_VOLUME] = 50;
    main_update_audio_settings();
    EXPECT_STREQ(main_music_current(), "wanted.ogg");
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
}

TEST_F(MusicTest, VolumeIsTheSettingTimesTheRequestClamped) {
    // The mixer gets the product times 128, held to 0 through 128: 0.5 * 0.5 gives 32, 1 * 3 stops
    // at 128 and a negative factor gives 0.
    const struct { float global, request; int mixer; } rows[] = {
        {1, 1, 128}, {0.5f, 1, 64}, {0.5f, 0.5f, 32}, {2, 1, 128}, {1, 3, 128}, {1, -1, 0}, {-1, 1, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0},  // a setting that is no number: silent
    };
    for (const auto &r : rows) {
        main_music_set_global_volume(r.global);
        main_music_set_volume(r.request);
        EXPECT_EQ(Mix_VolumeMusic(-1), r.mixer) << r.global << " " << r.request;
    }
    main_music_set_global_volume(1);
    main_music_set_volume(1);
    main_music_disable(1);
    // Would set 32 if music were on.
    main_music_set_volume(0.25f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);  // left alone while off
}

// A track that plays is loaded (1) and becomes the one remembered.
TEST_F(MusicTest, AShippedTrackPlaysAndIsRemembered) {
    EXPECT_EQ(main_music_load("road.wav"), 1);
    // A missing track also returns 1 and becomes current, so only the playing check and the empty
    // log prove that this one was really loaded.
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_STREQ(main_music_current(), "road.wav");
    EXPECT_STREQ(main_music_last_known(), "road.wav");
    EXPECT_EQ(failed_loads(), 0);
}

// --- the shipped tracks

// The data tree's tracks (the working folder), each where the sample scripts
// choose it: the event or word that runs, and the track that then plays.
TEST_F(MusicTest, TheScriptsChooseEachShippedTrackAndItPlays) {
    // The scripts read the game when they choose a track, so it is cleared and put in road mode
    // before they start, and a party is made before the first row.
    std::memset(&game, 0, sizeof game);
    game.mode = GAME_MODE_ROAD;
    ASSERT_EQ(script_init(), 0) << console_captured();
    ASSERT_EQ(script_do("sample-party trip-new"), 0) << console_captured();
    // The rows run in order on one player. Tracks come back after others, so a choice that only
    // worked the first time would fail.
    const struct { const char *script, *track; } rows[] = {
        {"MAIN_EVENT_DO_TITLE on-main-event", "title.wav"},
        {"MAIN_EVENT_DRIVING_START on-main-event", "road.wav"},
        {"\"\" night-event", "night.wav"},
        {"MAIN_EVENT_DRIVING_START on-main-event", "road.wav"},
        {"MAIN_EVENT_MISSION_START on-main-event", "mission.wav"},
        {"MAIN_EVENT_MISSION_NIGHTFALL on-main-event", "night.wav"},
        {"MAIN_EVENT_DO_TITLE on-main-event", "title.wav"},
        {"1 music-mission", "night.wav"},  // an ambush
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(script_do(r.script), 0) << console_captured();
        // The words may leave values behind; dropping them keeps each row from starting on the
        // last one's stack.
        fs_remove(sys(), fs_depth(sys()));
        // Gives a fade time to end, since the current track changes only when the fade is over.
        for (int frame = 0; frame < 120; ++frame) main_music_update();
        EXPECT_STREQ(main_music_current(), r.track);
        // A name without a file would pass the check above, so the file itself is looked for as
        // well.
        EXPECT_TRUE(fs::is_regular_file(fs::path("data/music") / r.track));
        EXPECT_EQ(Mix_PlayingMusic(), 1);
        EXPECT_EQ(Mix_GetMusicType(nullptr), MUS_WAV);
    }
    EXPECT_EQ(failed_loads(), 0);
    // Catches script errors that were printed without making the call fail.
    EXPECT_EQ(console_captured().find("ERROR"), std::string::npos) << console_captured();
    script_reset();
}

// --- the image loader


class ImageLoaderTest : public testing::Test {
protected:
    // Taken when the fixture is built, before SetUp moves to the temporary folder, so TearDown can
    // go back.
    fs::path old_cwd = fs::current_path();
    fs::path dir;
    // One window serves the suite, since the pages need a GL context for their textures.
    static void SetUpTestSuite() {
        zov_init();
        ASSERT_EQ(zov_graphics(kit::WIN_W, kit::WIN_H, 0, 0), 1);
        pin_gl_driver();
    }
    static void TearDownTestSuite() { zov_exit(); }
    void SetUp() override {
        // Has to be a writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/kv2t_image_XXXXXX";
        dir = mkdtemp(tmpl);
        fs::current_path(dir);  // the data folder
        // Gives each test empty pages. The loaders are locals of the tests, so the list that
        // restores them must be emptied too, or it would keep pointers to loaders that are gone.
        atlas_exit();
        atlas_init();
        rgba_loader_forget_all();
        error_init_log();
    }
    void TearDown() override {
        // Leaves the folder before it is deleted, so the process is not left in a working
        // directory that no longer exists.
        fs::current_path(old_cwd);
        fs::remove_all(dir);
        atlas_exit();
        rgba_loader_forget_all();
    }
    // Top half red, bottom half blue.
    static void write_image(const char *name, int w, int h) {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = y < h / 2 ? 0xff0000ffu : 0xffff0000u;
        ASSERT_TRUE(stbi_write_png(name, w, h, 4, px.data(), w * 4));
    }
    static uint32_t pixel(const ATLAS *page, int i) {
        uint32_t v;
        // Copied as bytes, since the page is a byte array. On a little-endian machine 0xff0000ff
        // is then opaque red and 0xffff0000 opaque blue.
        std::memcpy(&v, page->pixels + static_cast<size_t>(i) * 4, 4);
        return v;
    }
};

TEST_F(ImageLoaderTest, FreshLoaderHoldsGreyNoise) {
    RGBA_LOADER l;
    ASSERT_EQ(rgba_loader_init(&l, 1, 64, 64), 1);
    EXPECT_EQ(l.atlas, atlas_get(1));
    EXPECT_EQ(l.width, 64);
    EXPECT_EQ(l.height, 64);
    EXPECT_EQ(l.changed, 1);
    int distinct = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        const uint8_t *p = l.atlas->pixels + i * 4;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << i;
        // Counts the pixels that differ from the one before. A flat fill gives 0 and noise gives
        // most of the 4095 pairs; the first pixel has no neighbour and is left out.
        distinct += i > 0 && p[0] != l.atlas->pixels[(i - 1) * 4];
    }
    EXPECT_GT(distinct, 1000);
    EXPECT_NE(l.atlas->texture, 0u);
}

TEST_F(ImageLoaderTest, FetchCutsToThePageAndPacksTheRows) {
    RGBA_LOADER l;
    ASSERT_EQ(rgba_loader_init(&l, 1, 64, 64), 1);
    // A new loader counts as changed, so the first upload does its work and clears the mark, and
    // the second has nothing to do.
    EXPECT_EQ(rgba_loader_upload_changed(&l), 1);
    EXPECT_EQ(rgba_loader_upload_changed(&l), 0);
    write_image("wide.png", 100, 40);
    ASSERT_EQ(rgba_loader_fetch_image(&l, "wide.png"), 1);
    EXPECT_EQ(l.width, 64);
    EXPECT_EQ(l.height, 40);
    EXPECT_EQ(l.changed, 1);
    EXPECT_EQ(pixel(l.atlas, 0), 0xff0000ffu);
    EXPECT_EQ(pixel(l.atlas, 64 * 19 + 63), 0xff0000ffu);  // row 19 at the packed stride
    // Row 20 is the first blue row of 40. If the rows kept the source width of 100, index 1280
    // would fall in row 12 and still be red.
    EXPECT_EQ(pixel(l.atlas, 64 * 20), 0xffff0000u);
    EXPECT_EQ(rgba_loader_upload_changed(&l), 1);

    // Names the join refuses, and missing files, leave the image as it was.
    for (const char *bad : {"../wide.png", "/tmp/wide.png", "missing.png"}) {
        EXPECT_EQ(rgba_loader_fetch_image(&l, bad), 0) << bad;
        // The size is checked as well as the result, as a failed fetch must not leave the size of
        // a picture that never arrived.
        EXPECT_EQ(l.width, 64);
        EXPECT_EQ(l.height, 40);
    }
    write_image("tall.png", 8, 200);
    ASSERT_EQ(rgba_loader_fetch_image(&l, "tall.png"), 1);
    EXPECT_EQ(l.width, 8);
    // The height is cut to the page just as the width was, and the width is now smaller than in
    // the last picture, so it must be set again and not kept.
    EXPECT_EQ(l.height, 64);
}

TEST_F(ImageLoaderTest, DrawsUprightAtThePen) {
    RGBA_LOADER l;
    ASSERT_EQ(rgba_loader_init(&l, 1, 64, 64), 1);
    write_image("pic.png", 40, 40);
    ASSERT_EQ(rgba_loader_fetch_image(&l, "pic.png"), 1);
    ASSERT_EQ(rgba_loader_upload_changed(&l), 1);
    draw_clear(0, 0, 0);
    turtle_reset();
    // At scale 2 the picture of 40 covers 80 pixels, 40 to each side of the pen. The samples at 20
    // above and below fall inside it, and the one at 60 above falls on the cleared black.
    turtle_set_scale(2, 2);
    turtle_set_pos_unscaled(kit::WIN_W / 2, kit::WIN_H / 2);
    rgba_loader_draw_current(&l);
    glFinish();
    auto read = [](int x, int y) {
        unsigned char p[3];
        // GL counts rows from the bottom, so y is turned over to let the checks count from the
        // top.
        glReadPixels(x, kit::WIN_H - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(read(kit::WIN_W / 2, kit::WIN_H / 2 - 20), (std::vector<int>{255, 0, 0}));  // the top half is red
    EXPECT_EQ(read(kit::WIN_W / 2, kit::WIN_H / 2 + 20), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(read(kit::WIN_W / 2, kit::WIN_H / 2 - 60), (std::vector<int>{0, 0, 0}));  // 80 pixels high at scale 2
}

TEST_F(ImageLoaderTest, ReloadOfEveryPageSetsTheLoaderUpAgain) {
    RGBA_LOADER l;
    ASSERT_EQ(rgba_loader_init(&l, 1, 64, 64), 1);
    atlas_exit();  // what a reload of the sprite sheets does first
    EXPECT_EQ(atlas_get(1)->pixels, nullptr);
    // Takes no loader, so it finds this one through the list it was put on when it was set up. The
    // page must get back both its pixels and its texture.
    rgba_loader_restore_all();
    ASSERT_NE(atlas_get(1)->pixels, nullptr);
    EXPECT_NE(atlas_get(1)->texture, 0u);
    EXPECT_EQ(l.width, 64);
    write_image("after.png", 4, 4);
    // A fetch and an upload after the restore show that the loader works with the new page, not
    // only that the page exists.
    EXPECT_EQ(rgba_loader_fetch_image(&l, "after.png"), 1);
    EXPECT_EQ(rgba_loader_upload_changed(&l), 1);
}

}  // namespace
