/*
 * Lets scripts fill the title screen's news box and turns that content into buttons. The script
 * words write into session or load a picture into the loader; newsbox_layout then reads session
 * and makes the buttons, whose callbacks run the ticker, draw the picture and call script
 * handlers. A news button's handler and disable flag are read at layout time, so a later change by
 * a script takes effect at the next layout. The button pointers kept here belong to the last
 * layout and are cleared before each new one.
 */
#include "src/newsbox.h"

#include <algorithm>
#include <cstring>

#include "forth/fsystem.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/rgba_loader.h"
#include "src/scripting.h"
#include "src/scripting_things.h"
#include "src/scripting_values.h"

// Used before their definitions below.
static int32_t image_wrap_bg_btn(BUTTON *b, int32_t msg);
static int32_t script_do_handle_btn(BUTTON *b, int32_t msg);

namespace {

using namespace scriptv;

RGBA_LOADER loader{};
BUTTON *title_button = nullptr;
BUTTON *buttons[MAIN_NEWS_BUTTONS] = {};

bool loader_ready() {
    // A null atlas marks the loader as not set up, so a failed init is tried again on the next
    // call.
    if (!loader.atlas) rgba_loader_init(&loader, NEWSBOX_ATLAS, NEWSBOX_TEXTURE, NEWSBOX_TEXTURE);
    return loader.atlas != nullptr;
}

// The button number, popped first; a bad one aborts before the value is used.
NEWS_BUTTON *pop_button(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (n < 0 || n >= MAIN_NEWS_BUTTONS) {
        defer_err_bleep();
        script_abort("News button # must be between 0-2\n");
        return nullptr;
    }
    return &session.news_btn[n];
}

void word_btn_handler(fs_system *sys) {
    // The button number lies on top of the handle. After a bad number the handle is not popped.
    if (NEWS_BUTTON *b = pop_button(sys)) b->handler = fs_pop_handle(sys);
}

void word_btn_text(fs_system *sys) {
    NEWS_BUTTON *b = pop_button(sys);
    if (!b) return;
    // The number is already popped, so a depth of 1 means the text itself is there.
    if (fs_depth(sys) < 1) fs_throw_it(sys, FS_ERR_UNDERFLOW);
    const char *text = fs_get_string(sys, -1);
    // The zeroed buffer and the copy limit one short of its size keep the text terminated: longer
    // text is cut, null gives an empty one.
    char buf[sizeof b->text] = {};
    if (text) std::strncpy(buf, text, sizeof buf - 1);
    std::memcpy(b->text, buf, sizeof buf);
    fs_pop(sys);
}

void word_btn_disable(fs_system *sys) {
    if (NEWS_BUTTON *b = pop_button(sys)) b->disable = fs_pop_int(sys);
}

void word_load_image(fs_system *sys) {
    if (fs_depth(sys) < 1) fs_throw_it(sys, FS_ERR_UNDERFLOW);
    const char *got = fs_get_string(sys, -1);
    char path[256] = {};
    if (got) std::strncpy(path, got, sizeof path - 1);
    fs_pop(sys);
    // The loader joins the name below the data folder and refuses unsafe ones.
    if (!loader_ready() || !rgba_loader_fetch_image(&loader, path))
        script_warning("Failed to load news image: '%s'\n", path);
}

const fs_func_row words[] = {
    SCRIPTV_INT("news_enable", session.news_enable),
    SCRIPTV_TEXT("news_title", session.news_title),
    SCRIPTV_TEXT("news_bigbox_text", session.news_bigbox_text),
    SCRIPTV_INT("newsbox_ticker_dur", session.newsbox_ticker_dur),
    SCRIPTV_HANDLE("newsbox_ticker_handler", session.newsbox_ticker_handler),
    SCRIPTV_INT("newsbox_disable", session.newsbox_disable),
    {"newsbox_load_image", word_load_image, 0},
    {"#news_btn_handler!", word_btn_handler, 0},
    {"#news_btn_text!", word_btn_text, 0},
    {"#news_btn_disable!", word_btn_disable, 0},
};
// Four plain rows leave twelve entries for the six SCRIPTV_ rows, two for each.
static_assert(std::size(words) == 16);

}  // namespace

void newsbox_reset() {
    title_button = nullptr;
    std::fill(std::begin(buttons), std::end(buttons), nullptr);
}

RGBA_LOADER *newsbox_loader() { return &loader; }

void newsbox_script_register(fs_system *sys) { fs_register_funcs(sys, words); }

BUTTON *newsbox_layout() {
    loader_ready();
    newsbox_reset();
    BUTTON *last = nullptr;
    button_set_layout(3, 8);
    // This flag drops the title and the picture only; the news buttons below are still made.
    if (!session.newsbox_disable) {
        if ((title_button = button_ex(2, 0, 0, session.news_title, main_btn_wrap))) {
            labelify(title_button);
            last = title_button;
        }
        if (BUTTON *box = button_ex(2, 2.5f, 0, session.news_bigbox_text, image_wrap_bg_btn)) {
            button_set_h(box, 4 * box->h);
            box->no_click = 1;
            last = box;
        }
    }
    for (int i = 0; i < MAIN_NEWS_BUTTONS; ++i) {
        NEWS_BUTTON &n = session.news_btn[i];
        // A disabled button leaves its row empty and its pointer null: with button 1 off, 0 and 2
        // stay on rows 5 and 7.
        if (n.disable) continue;
        if ((buttons[i] = button_ex(2, static_cast<float>(5 + i), 0, n.text, script_do_handle_btn))) {
            buttons[i]->tag = static_cast<int32_t>(n.handler);
            last = buttons[i];
        }
    }
    return last;
}

BUTTON *newsbox_title_button() { return title_button; }
BUTTON *newsbox_button(int n) { return n >= 0 && n < MAIN_NEWS_BUTTONS ? buttons[n] : nullptr; }

static int32_t image_wrap_bg_btn(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_UPDATE && session.newsbox_ticker_dur != 0) {
        // One step per update. From state 0 and duration 60, the first update fires at once and
        // reloads 60, and the next firing comes 60 updates later. The count lives in session, so a
        // new layout does not restart it.
        if (--session.newsbox_ticker_state <= 0) {
            session.newsbox_ticker_state = session.newsbox_ticker_dur;
            if (session.newsbox_ticker_handler) script_do_handle_clean(session.newsbox_ticker_handler);
        }
    }
    if (msg != BUTTON_MSG_BACKING) return main_btn_image_wrap(b, msg);
    const TURTLE saved = turtle;
    turtle.r = turtle.g = turtle.b = 1;
    const float flash = 1 - b->pulse * b->pulse_amount;
    // The smaller ratio makes the whole square picture fit: a box of 512 by 256 gives min(0.5,
    // 0.25) = 0.25 before the pulse.
    const float s = flash * std::min(2 * b->hit_hw / NEWSBOX_TEXTURE, 2 * b->hit_hh / NEWSBOX_TEXTURE);
    turtle_set_pos_unscaled(b->x + b->x_offset, b->y + b->y_offset);
    turtle_set_scale(s, s);
    if (loader.atlas) {
        rgba_loader_upload_changed(&loader);
        rgba_loader_draw_current(&loader);
    }
    // The frame must be drawn with the caller's pen, not the picture's white, rescaled one.
    turtle = saved;
    main_btn_frame_draw_ex(b, 0, MAIN_SPRITE_FRAME, 1);
    return 1;
}

static int32_t script_do_handle_btn(BUTTON *b, int32_t msg) {
    // The tag holds the handler from the layout; with tag 0 the click is treated like that of a
    // plain button.
    if (b && msg == BUTTON_MSG_CLICK && b->tag) {
        main_btn_framed(b, msg);
        script_do_handle_clean(static_cast<fs_handle>(b->tag));
        return 1;
    }
    return main_btn_wrap(b, msg);
}
