// The news box: its words as scripts run them, its layout and ticker in a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "console_capture.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "screen_kit.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/newsbox.h"
#include "src/rgba_loader.h"
#include "src/scripting.h"
#include "world_kit.h"

namespace {

class NewsBox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        kit::reset_shell();
        ASSERT_TRUE(kit::boot_scripts());
    }
    void TearDown() override {
        script_reset();
        newsbox_reset();
        kit::reset_shell();
    }
};

TEST_F(NewsBox, ABadButtonNumberAbortsAndChangesNothing) {
    script_do("\"Keep\" 1 #news_btn_text!");
    ASSERT_STREQ(session.news_btn[1].text, "Keep");
    const SESSION before = session;
    for (const char *line : {"\"Lost\" 3 #news_btn_text!", "1 -1 #news_btn_disable!", "0 3 #news_btn_handler!"}) {
        script_do(line);
        EXPECT_NE(console_captured().find("News button # must be between 0-2"), std::string::npos) << line;
        EXPECT_EQ(std::memcmp(session.news_btn, before.news_btn, sizeof session.news_btn), 0) << line;
    }
}

TEST_F(NewsBox, TextsKeepWhatFits) {
    const std::string fifty(50, 'x');
    script_do(("\"" + fifty + "\" news_title!").c_str());
    EXPECT_EQ(std::string(session.news_title), std::string(39, 'x'));
    const std::string long_text(150, 'y');
    script_do(("\"" + long_text + "\" news_bigbox_text!").c_str());
    EXPECT_EQ(std::string(session.news_bigbox_text), std::string(119, 'y'));
    script_do(("\"" + fifty + "\" 2 #news_btn_text!").c_str());
    EXPECT_EQ(std::string(session.news_btn[2].text), std::string(39, 'x'));
    script_do("1 newsbox_disable! 7 newsbox_ticker_dur! 1 news_enable!");
    EXPECT_EQ(session.newsbox_disable, 1);
    EXPECT_EQ(session.newsbox_ticker_dur, 7);
    EXPECT_EQ(session.news_enable, 1);
}

TEST_F(NewsBox, ADisabledBoxKeepsTheButtonsInPlace) {
    script_do("\"A\" 0 #news_btn_text! \"B\" 1 #news_btn_text! \"C\" 2 #news_btn_text!");
    main_buttons_start();
    newsbox_layout();
    ASSERT_NE(newsbox_title_button(), nullptr);
    float x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(newsbox_button(i), nullptr);
        x[i] = newsbox_button(i)->x, y[i] = newsbox_button(i)->y;
    }
    session.newsbox_disable = 1;
    main_buttons_start();
    BUTTON *last = newsbox_layout();
    EXPECT_EQ(last, newsbox_button(2));
    EXPECT_EQ(newsbox_title_button(), nullptr);
    EXPECT_EQ(buttons_count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(newsbox_button(i)->x, x[i]);
        EXPECT_EQ(newsbox_button(i)->y, y[i]);
    }
    session.news_btn[1].disable = 1;
    main_buttons_start();
    newsbox_layout();
    EXPECT_EQ(newsbox_button(1), nullptr);
    EXPECT_EQ(newsbox_button(2)->y, y[2]);
}

TEST_F(NewsBox, TheTickerRunsOncePerPeriodAndNeverAtZero) {
    // news_enable serves as the counter: any word the scripts can reach would do
    script_do(": count-tick news_enable@ 1 + news_enable! ; ' count-tick newsbox_ticker_handler!");
    ASSERT_NE(session.newsbox_ticker_handler, 0u);
    for (int dur : {60, 0}) {
        session.news_enable = 0;
        session.newsbox_ticker_dur = dur;
        session.newsbox_ticker_state = 0;
        main_buttons_start();
        newsbox_layout();
        // The first run at once, then one on every 60th update after it.
        struct Step { int updates, runs; };
        int done = 0;
        for (const Step &s : {Step{1, 1}, Step{60, 1}, Step{61, 2}, Step{121, 3}, Step{180, 3}}) {
            for (; done < s.updates; ++done) buttons_update();
            EXPECT_EQ(session.news_enable, dur ? s.runs : 0) << dur << " after " << s.updates;
        }
    }
}

TEST_F(NewsBox, AMissingOrRefusedPictureOnlyWarns) {
    for (const char *name : {"no_such_news.png", "../news.png", "/etc/news.png"}) {
        script_do((std::string("\"") + name + "\" newsbox_load_image 5").c_str());
        EXPECT_NE(console_captured().find(std::string("Failed to load news image: '") + name + "'"), std::string::npos)
            << name;
        EXPECT_EQ(fs_pop_int(script_get_sys()), 5) << name;  // the script went on
    }
    main_buttons_start();
    newsbox_layout();
    main_buttons_draw();  // the box draws whatever the loader holds
    main_sprite_batches_draw();
}

}  // namespace

namespace {
// A text word with only the button number underflows and changes nothing.
TEST_F(NewsBox, TheTextWordWithoutItsTextUnderflows) {
    script_do("\"Keep\" 0 #news_btn_text!");
    script_do("0 #news_btn_text!");
    EXPECT_NE(console_captured().find("underflow"), std::string::npos) << console_captured();
    EXPECT_STREQ(session.news_btn[0].text, "Keep");
    script_do("1 2 #news_btn_disable!");
    EXPECT_EQ(session.news_btn[2].disable, 1);
    script_do("0 2 #news_btn_disable!");
    EXPECT_EQ(session.news_btn[2].disable, 0);
}

// The buttons stand below the big box, and a click runs the button's handler.
TEST_F(NewsBox, TheButtonsStandBelowTheBoxAndRunTheirHandlers) {
    script_do(": news-click news_enable@ 1 + news_enable! ; ' news-click 0 #news_btn_handler!");
    script_do("\"BOX\" news_bigbox_text! \"A\" 0 #news_btn_text! \"B\" 1 #news_btn_text!");
    session.news_enable = 0;
    main_buttons_start();
    newsbox_layout();
    const BUTTON *box = kit::find("BOX");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(newsbox_button(0), nullptr);
    EXPECT_FLOAT_EQ(box->h, 4 * newsbox_button(0)->h);  // four rows tall
    for (int i = 0; i < MAIN_NEWS_BUTTONS; ++i) {
        ASSERT_NE(newsbox_button(i), nullptr);
        EXPECT_GE(newsbox_button(i)->y - newsbox_button(i)->hit_hh, box->y + box->hit_hh - 0.01f) << i;
    }
    BUTTON *a = newsbox_button(0), *b = newsbox_button(1);
    a->callback(a, BUTTON_MSG_CLICK);
    EXPECT_EQ(session.news_enable, 1);
    b->callback(b, BUTTON_MSG_CLICK);  // no handler: nothing runs
    EXPECT_EQ(session.news_enable, 1);
}

}  // namespace

namespace {
float picture_w = 0, picture_h = 0;
void record_picture(const SPRITE *s, int, int, void *) {
    if (s && s->atlas && s->atlas == newsbox_loader()->atlas)
        picture_w = s->w * std::fabs(turtle.scalex), picture_h = s->h * std::fabs(turtle.scaley);
}

// The picture is drawn as large as its box allows, never past either side.
TEST_F(NewsBox, ThePictureFillsItsBoxWithoutSpilling) {
    script_do("\"BOX\" news_bigbox_text!");
    main_buttons_start();
    newsbox_layout();
    BUTTON *box = kit::find("BOX");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(newsbox_loader()->atlas, nullptr);
    for (const auto &[hw, hh] : {std::pair{100.0f, 40.0f}, std::pair{40.0f, 100.0f}}) {
        SCOPED_TRACE(hw);
        box->hit_hw = hw, box->hit_hh = hh;
        box->pulse = 0;
        picture_w = picture_h = 0;
        sprite_set_plot_recorder(record_picture, nullptr);
        box->callback(box, BUTTON_MSG_BACKING);
        sprite_set_plot_recorder(nullptr, nullptr);
        ASSERT_GT(picture_w, 0.0f);
        EXPECT_LE(picture_w, 2 * hw + 0.01f);
        EXPECT_LE(picture_h, 2 * hh + 0.01f);
        EXPECT_NEAR(std::max(picture_w / (2 * hw), picture_h / (2 * hh)), 1.0f, 0.001f);
    }
    main_sprite_batches_draw();
}
}  // namespace

namespace {
// A picture under the data folder loads without a warning; a name too long
// for the path is cut to 255 characters in the warning.
TEST_F(NewsBox, APictureLoadsAndALongNameIsCut) {
    // A fresh page: an earlier test's atlas shut-down leaves the loader without pixels.
    rgba_loader_init(newsbox_loader(), NEWSBOX_ATLAS, NEWSBOX_TEXTURE, NEWSBOX_TEXTURE);
    script_do("\"gfx/misc/gnomes.png\" newsbox_load_image");
    EXPECT_EQ(console_captured().find("Failed to load news image"), std::string::npos) << console_captured();
    ASSERT_NE(newsbox_loader()->atlas, nullptr);
    const std::string name(300, 'n');
    script_do(("\"" + name + "\" newsbox_load_image").c_str());
    EXPECT_NE(console_captured().find("'" + std::string(255, 'n') + "'"), std::string::npos);
    rgba_loader_init(newsbox_loader(), NEWSBOX_ATLAS, NEWSBOX_TEXTURE, NEWSBOX_TEXTURE);  // no picture left for the next test
}

// The title and the big box stand in the right-hand column; the box draws
// its own backing; a button runs its handler when clicked, and only then.
TEST_F(NewsBox, TheBoxStandsRightAndAButtonRunsOnlyWhenClicked) {
    script_do(": news-run news_enable@ 1 + news_enable! ; ' news-run 0 #news_btn_handler!");
    script_do("\"TITLE\" news_title! \"BOX\" news_bigbox_text! \"A\" 0 #news_btn_text!");
    session.news_enable = 0;
    main_buttons_start();
    newsbox_layout();
    const float *box = button_box();
    const float cw = zov_w() * (box[2] - box[0]) / 3;
    const float right = box[0] * zov_w() + cw / 2 + 2 * cw;
    for (const char *caption : {"TITLE", "BOX", "A"}) {
        ASSERT_NE(kit::find(caption), nullptr) << caption;
        EXPECT_NEAR(kit::find(caption)->x, right, 0.01f) << caption;
    }
    BUTTON *big = kit::find("BOX");
    EXPECT_NE(big->callback(big, BUTTON_MSG_BACKING), 0);  // drawn: the default backing stays off
    main_sprite_batches_draw();
    BUTTON *a = newsbox_button(0);
    for (int i = 0; i < 3; ++i) buttons_update();
    for (int32_t msg : {BUTTON_MSG_PRESS, BUTTON_MSG_MOTION, BUTTON_MSG_CAPTION}) a->callback(a, msg);
    EXPECT_EQ(session.news_enable, 0);
    EXPECT_EQ(a->callback(a, BUTTON_MSG_CLICK), 1);
    EXPECT_EQ(session.news_enable, 1);
}
}  // namespace
