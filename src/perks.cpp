/*
 * Holds the perk and trait tables, the script words that fill them and the screen that picks from
 * them. A script names a record, which becomes curperk, and the words after it edit that record.
 * On the screen, clicking a row makes its record curperk and opens a dialog; accepting hands
 * curperk to the callback. perks_init clears the kind and the callback along with the tables, so
 * perkntrait_select and perkntrait_set_callback have to come after it.
 */
#include "src/perks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/charmake.h"
#include "src/cursor.h"
#include "src/cyoa.h"
#include "src/forth_global.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/scripting.h"

// Used before their definitions below.
static void do_perk_desc(PERKDEF *rec);
static void perkntrait_accept();

PERKS perks;

namespace {

PERKDEF *curperk = nullptr;  // the record the words edit and the dialog shows
int32_t perks_selected = 0;
void (*perk_pick_callback)(const PERKDEF *) = nullptr;

// Cuts text to size - 1 bytes and terminates it. A size of 0 would wrap around, so size must be at
// least 1.
void copy_text(char *dst, size_t size, const char *src) {
    const size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Wraps any index into the table: with 5 records, 7 gives 2 and -1 gives 4. An empty table yields
// its entry 0, so the result is never null.
const PERKDEF *info(const PERKDEF *table, int32_t count, int32_t i) {
    if (count <= 0) return &table[0];
    int32_t n = i % count;
    if (n < 0) n += count;
    return &table[n];
}

// The record of that name becomes current; a new one is appended when none
// has it. A full table aborts the script.
void make_current(PERKDEF *table, int32_t *count, const char *name, const char *full) {
    // Search and storing both use the name cut to 39 characters; anything beyond that cannot tell
    // two records apart.
    char key[40];
    copy_text(key, sizeof key, name);
    for (int32_t i = 0; i < *count; ++i)
        if (!std::strcmp(table[i].name, key)) {
            curperk = &table[i];
            return;
        }
    if (*count >= PERKS_MAX) {
        // With no current record, the editing words that follow are ignored and do not alter the
        // previous record.
        curperk = nullptr;
        defer_err_bleep();
        script_abort("%s", full);
        return;
    }
    // A new record starts zeroed: no description, level 0, unlocked. A record found by name keeps
    // its fields until a word overwrites them.
    curperk = &table[(*count)++];
    std::memset(curperk, 0, sizeof *curperk);
    copy_text(curperk->name, sizeof curperk->name, key);
}

std::string pop_text(fs_system *sys) {
    forth_need(sys, 1);
    std::string text = fs_get_str(sys, -1);
    fs_pop(sys);
    return text;
}

void word_init(fs_system *) { perks_init(); }
void word_perk(fs_system *sys) {
    const std::string name = pop_text(sys);
    make_current(perks.perk, &perks.perk_count, name.c_str(), "OUT OF PERK SPACE\n");
}
void word_trait(fs_system *sys) {
    const std::string name = pop_text(sys);
    make_current(perks.trait, &perks.trait_count, name.c_str(), "OUT OF TRAIT SPACE\n");
}
void word_desc(fs_system *sys) {
    const std::string text = pop_text(sys);
    if (curperk) copy_text(curperk->desc, sizeof curperk->desc, text.c_str());
}
void word_lvl(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (curperk) curperk->lvl = n < 0 ? 0 : n;
}
void word_lock(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (curperk) curperk->lock = n;
}
void word_applyword(fs_system *sys) {
    const fs_handle h = fs_pop_handle(sys);
    if (curperk) curperk->applyword = h;
}
void word_desc_get(fs_system *sys) { fs_push_string(sys, curperk ? curperk->desc : ""); }

const fs_func_row words[] = {
    {"init", word_init, 0},
    {"$perk", word_perk, 0},
    {"$trait", word_trait, 0},
    {"$desc", word_desc, 0},
    {"lvl", word_lvl, 0},
    {"lock", word_lock, 0},
    {"applyword", word_applyword, 0},
    {"desc@", word_desc_get, 0},
};
// Adding or removing a word must go with a change of this number, or the build stops.
static_assert(std::size(words) == 8);

// --- the picker

bool traits() { return perks_selected == PERK_KIND_TRAIT; }
int32_t shown_count() { return traits() ? perks.trait_count : perks.perk_count; }
// Each kind has its own page, so switching kinds does not disturb the other's place. Callers write
// through the pointer.
int32_t *page_start() { return traits() ? &perks.trait_page : &perks.perk_page; }
const PERKDEF *shown_info(int32_t i) { return traits() ? trait_info(i) : perk_info(i); }

void perk_layout(int d);

// The player's answer to a description: "Good" (id 1) hands the record on.
void perkpick(CYOA_CHOICE *choice) {
    if (choice && choice->id == 1) perkntrait_accept();
}

// The turtle is put back after each text, so successive calls measure x from the same origin.
void plot_at(float x, const char *text) {
    const TURTLE saved = turtle;
    turtle_trans(x, 0);
    plot_text_ex(text, 0, 1, &font6x8);
    turtle = saved;
}

int32_t btn_perk(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    switch (msg) {
    case BUTTON_MSG_UPDATE:
        // Halves the offset set by perk_layout on each update: 640, 320, 160 and so on toward 0.
        b->x_offset *= 0.5f;  // slides in
        break;
    case BUTTON_MSG_CLICK: {
        main_btn_framed(b, msg);
        cursor_save();
        // At least 1, so the remainder below never divides by zero.
        const int32_t count = std::max(shown_count(), 1);
        int32_t i = b->id % count;
        if (i < 0) i += count;
        do_perk_desc(const_cast<PERKDEF *>(shown_info(i)));
        return 1;
    }
    case BUTTON_MSG_CAPTION: {
        const PERKDEF *rec = shown_info(b->id);
        // The fallback to 1 avoids dividing by zero. With hit_hw 120 and a scale of 2, x is 120,
        // and a locked trait's glyph goes at 104.
        const float gs = global_scale > 0 ? global_scale : 1.0f;
        const float x = 2 * b->hit_hw / gs;
        const char lock[2] = {PERK_LOCK_GLYPH, 0};
        const TURTLE saved = turtle;
        turtle_set_scale(gs, gs);
        if (traits()) {
            if (rec->lock) plot_at(x - 16, lock);
        } else if (rec->lock) {
            plot_at(x - 40, lock);
            // Takes the place of the level meter, so a locked perk does not show its level here.
            plot_at(x - 28, "\235\235\235");
        } else {
            char meter[4];
            perk_level_meter(rec->lvl, meter);
            plot_at(x - 28, meter);
        }
        turtle = saved;
        break;
    }
    default: break;
    }
    // Updates and captions also reach the common handler; a click has already returned.
    return main_btn_image_wrap(b, msg);
}

int32_t btn_perk_page(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    main_btn_framed(b, msg);
    const int d = b->id < 0 ? -1 : 1;
    int32_t *page = page_start();
    *page = std::clamp(*page + PERK_PAGE_SIZE * d, 0, PERK_PAGE_LAST);
    // Rebuilds the buttons for the new page, with d giving the side they slide in from.
    perk_layout(d);
    return 1;
}

// Builds the screen anew from the current kind and page. A d of 0 puts the rows straight in place;
// 1 or -1 starts them one zov_w() away.
void perk_layout(int d) {
    main_buttons_start();
    main_common_page_setup(traits() ? "SELECT TRAIT" : "SELECT PERK", nullptr);
    button_set_layout(8, 8);
    const int32_t count = shown_count();
    int32_t *page = page_start();
    *page = std::clamp(*page, 0, PERK_PAGE_LAST);
    const PERKDEF *chosen = traits() ? charmake_selected_trait() : charmake_selected_perk();
    const float shift = static_cast<float>(d) * static_cast<float>(zov_w());
    for (int32_t i = 0; i < PERK_PAGE_SIZE && *page + i < count; ++i) {
        const PERKDEF *rec = shown_info(*page + i);
        BUTTON *b = button_ex(3.5f, static_cast<float>(i), *page + i, rec->name, btn_perk);
        if (!b) break;
        button_set_w(b, 5.5f * b->w);
        b->x_offset = shift;
        // Compares addresses, so a row lights up only when the chosen record is this very table
        // entry.
        b->highlighted = rec == chosen;
    }
    if (*page > 0)
        if (BUTTON *b = button_ex(0, 3.5f, -1, "\213\213", btn_perk_page)) button_set_h(b, 2 * b->h);
    if (*page + PERK_PAGE_SIZE < count)
        if (BUTTON *b = button_ex(7, 3.5f, 1, "\216\216", btn_perk_page)) button_set_h(b, 2 * b->h);
    cursor_restore();
}

void perk_enter() { perk_layout(0); }

void perk_update() {
    if (main_update_with_buttons(1)) {
        // A button may have led to another state, whose buttons must not be replaced by these.
        if (state_current() == &perkntrait_state) perk_layout(0);
    } else {
        game_title_update();
    }
}

void perk_render() {
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    game_title_render();
    main_buttons_draw();
    main_sprite_batches_draw();
}

}  // namespace

STATE perkntrait_state = {perk_enter, perk_update, perk_render, nullptr};

// The record's dialog; it becomes current.
static void do_perk_desc(PERKDEF *rec) {
    if (!rec) return;
    // Must be set before the dialog is answered, since perkntrait_accept passes on curperk.
    curperk = rec;
    // A locked record gets a single button and no perkpick, so it cannot reach the callback from
    // here.
    if (rec->lock) {
        cyoa_just_ok(rec->desc);
        cyoa_set_choice_text("Nuts");
    } else {
        cyoa_yesno(rec->desc, "Good", "Nope", perkpick);
    }
    cyoa_set_fade(1);
    cyoa_set_clickspeed(1);
    if (traits()) {
        cyoa_set_title(rec->name);
    } else {
        char meter[4], title[48];
        perk_level_meter(rec->lvl, meter);
        std::snprintf(title, sizeof title, "%s %s", rec->name, meter);
        cyoa_set_title(title);
    }
}

void perks_init() {
    std::memset(&perks, 0, sizeof perks);
    curperk = nullptr;
    perks_selected = 0;
    perk_pick_callback = nullptr;
}

const PERKDEF *perk_info(int32_t i) { return info(perks.perk, perks.perk_count, i); }
const PERKDEF *trait_info(int32_t i) { return info(perks.trait, perks.trait_count, i); }
int32_t perk_count() { return perks.perk_count; }
int32_t trait_count() { return perks.trait_count; }

// Unlike perk_info and trait_info, gives null when nothing matches. The name must match the stored
// one exactly, case included.
const PERKDEF *perkntrait_find(int kind, const char *name) {
    if (!name) return nullptr;
    const PERKDEF *table = kind ? perks.trait : perks.perk;
    const int32_t count = kind ? perks.trait_count : perks.perk_count;
    for (int32_t i = 0; i < count; ++i)
        if (!std::strcmp(table[i].name, name)) return &table[i];
    return nullptr;
}

void perkntrait_select(int kind) { perks_selected = kind & 1; }
void perkntrait_set_callback(void (*fn)(const PERKDEF *rec)) { perk_pick_callback = fn; }
PERKDEF *perkntrait_current() { return curperk; }
// The player took the current record: the callback gets it.
static void perkntrait_accept() {
    if (perk_pick_callback && curperk) perk_pick_callback(curperk);
}

// Fills one to three cells: level 0 or below gives 1, level 1 gives 2, level 2 and above gives 3.
// out needs room for the terminator.
void perk_level_meter(int32_t lvl, char out[4]) {
    const int32_t filled = lvl < 0 ? 1 : lvl >= 2 ? 3 : lvl + 1;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<char>(i < filled ? 28 : 180);
    out[3] = 0;
}

// Starts from empty tables, then registers the words between the opening and the closing of
// perkdef; that order has to stay.
void script_perk_config(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_perk_config");
    perks_init();
    script_do("voc{ perkdef");
    fs_register_funcs(sys, words);
    script_do("}");
}
