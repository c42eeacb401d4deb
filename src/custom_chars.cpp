#include "src/custom_chars.h"

#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/charmake.h"
#include "src/thing.h"

// Used before their definitions below.
static void chardelete(CYOA_CHOICE *choice);
static void set_note();

static_assert(CUSTOM_SLOT_LAST - CUSTOM_SLOT_FIRST + 1 == CUSTOM_CHARS_MAX && CUSTOM_SLOT_LAST == CUSTOM_CHARS_EDIT_MAX);
static_assert(CUSTOM_SLOTS_PER_PAGE * CUSTOM_SLOT_PAGES == CUSTOM_CHARS_MAX);

namespace {

// Screen state of the save and load screens; cleared by custom_chars_reset.
int32_t saving = 0;                  // 1 on the save screen, 0 on the load screen
int32_t changed = 0;                 // a slot was written or deleted since the last save event
CHARACTER *load_to_char = nullptr;   // where the next load copies to; null: the maker's record
int32_t first = 0;                   // the next layout puts the cursors on the back button
int32_t page_start = 0;              // 0, 8 ... 88
char titletext[80];
char captions[CUSTOM_SLOTS_PER_PAGE][sizeof(CHARACTER::name) + 1];  // the slot buttons' texts

// What the scripts' file of the slots came to; cleared by custom_chars_reset.
int32_t file_unread = 0;  // the scripts keep the file the last load could not read: no save or delete is taken
int32_t unsaved = 0;      // the last save event failed: the slots hold what the file does not, and the next leave saves
char note[200];           // said under the slots; "" when there is nothing to say
char unsaved_why[120];    // what failed in that save

constexpr int32_t BACKING_EMPTY = 128, BACKING_USED = 31;  // cells of the font sheet
constexpr int32_t EMPTY_SPRITE = 7;                        // of the particles32 sheet
constexpr float CAPTION_SHIFT = 14;                        // units from the left edge
constexpr int SLOT_NOTE_POPUP_TICKS = 300;

bool slot_ok(int slot) { return slot >= 0 && slot < CUSTOM_CHARS_MAX; }
CHARACTER *slot_record(int slot) { return chara_get_custom(slot + CUSTOM_SLOT_FIRST); }

// The index of a record in the pool it lies in; -1 outside both.
int32_t own_index(const CHARACTER *c) {
    for (const CHARACTER *pool : {session.custom_chars, game.characters})
        if (c >= pool && c < pool + CHARACTERS_MAX) return static_cast<int32_t>(c - pool);
    return -1;
}

// A whole copy that answers to its own slot, not to the source's.
void copy_record(CHARACTER *dst, const CHARACTER *src) {
    const int32_t keep = own_index(dst);
    const int32_t old_id = dst->id;
    std::memcpy(static_cast<void *>(dst), src, sizeof *dst);
    dst->id = keep >= 0 ? keep : old_id;
}

bool terminated(const char *field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

void layout(int direction);
void fill_title();

void save_enter() {
    changed = 0;
    cursor_save();
    first = 1;
    main_state_switch(&charsave_reenter_state);
}
void load_enter() {
    changed = 0;
    cursor_save();
    first = 1;
    main_state_switch(&charload_reenter_state);
}
void save_reenter() {
    saving = 1;
    layout(0);
}
void load_reenter() {
    saving = 0;
    layout(0);
}

void update() {
    if (main_update_with_buttons(1)) {
        // Its leave raises a pending save and its entry lays out; the load target outlives the rebuild.
        CHARACTER *target = load_to_char;
        main_state_switch(state_current());
        load_to_char = target;
        return;
    }
    fill_title();
    game_title_update();
}

void render() {
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    game_title_render();
    main_buttons_draw();
    main_sprite_batches_draw();
}

void leave() {}

void save_and_leave() {
    charmake_validate_chars();
    if (changed || unsaved) {
        main_trigger_event(MAIN_EVENT_DO_SAVE_CUSTCHARS);
        changed = 0;
    }
}

void load_and_leave() { load_to_char = nullptr; }

// The title button shows this text, so a save or a delete counts at once.
void fill_title() {
    std::snprintf(titletext, sizeof titletext, "%s - USED %d/%d - PAGE %d/%d", saving ? "SAVE" : "LOAD",
                  charmake_count_custchars(), CUSTOM_CHARS_MAX, page_start / CUSTOM_SLOTS_PER_PAGE + 1,
                  CUSTOM_SLOT_PAGES);
}

void layout(int direction) {
    main_buttons_start();
    fill_title();
    BUTTON *back = main_common_page_setup(titletext, nullptr);
    if (first) {
        if (back) cursors_reset_nearest(back->x + back->x_offset, back->y + back->y_offset);
        first = 0;
    }

    // A note takes a row and a half below the slots, so it hides none of them.
    button_set_layout(12, note[0] ? 5.5f : 4.0f);
    if (note[0])
        if (BUTTON *b = button_ex(5.5f, 4.25f, -1, note, main_btn_wrap)) {
            button_set_w(b, b->w * 11.5f);
            button_set_h(b, b->h * 1.5f);
            labelify(b);
        }
    for (int j = 0; j < CUSTOM_SLOTS_PER_PAGE; ++j) {
        const int slot = page_start + j;
        BUTTON *b = button_ex(static_cast<float>(j % 2) * 4.75f + 3.25f, static_cast<float>(j / 2), slot, captions[j],
                              btn_chara_slot);
        if (!b) continue;
        button_set_w(b, b->w * 4.75f);
        b->x_offset = static_cast<float>(zov_w()) * static_cast<float>(direction);
    }

    button_set_layout(12, 8);
    static const struct {
        float gx;
        int id;
        const char *text;
    } pagers[] = {{0, -1, "\213\213"}, {11, 1, "\216\216"}};
    for (const auto &p : pagers)
        if (BUTTON *b = button_ex(p.gx, 3.5f, p.id, p.text, btn_chara_page)) button_set_h(b, b->h * 2);
}

}  // namespace

STATE charsave_state = {save_enter, update, render, leave};
STATE charload_state = {load_enter, update, render, leave};
STATE charsave_reenter_state = {save_reenter, update, render, save_and_leave};
STATE charload_reenter_state = {load_reenter, update, render, load_and_leave};

void custom_chars_reset() {
    saving = changed = first = page_start = 0;
    file_unread = unsaved = 0;
    note[0] = unsaved_why[0] = 0;
    load_to_char = nullptr;
    titletext[0] = 0;
    std::memset(captions, 0, sizeof captions);
}

// ---------------------------------------------------------------- the slots

int charmake_is_slot_used(int slot) { return slot_ok(slot) && slot_record(slot)->name[0] != 0; }

CHARACTER *charmake_chara_for_slot(int slot) { return slot_ok(slot) ? slot_record(slot) : chara_get_safe(-1); }

int charmake_count_custchars() {
    int n = 0;
    for (int slot = 0; slot < CUSTOM_CHARS_MAX; ++slot) n += charmake_is_slot_used(slot);
    return n;
}

// An empty slot stays all zero: validate_body would stamp a seed into it.
void charmake_validate_chars() {
    for (int slot = 0; slot < CUSTOM_CHARS_MAX; ++slot)
        if (charmake_is_slot_used(slot)) validate_body(slot + CUSTOM_SLOT_FIRST);
}

// Only the saved slots: the slots are reloaded from their files, while the
// maker's record and the set-up's leader and buddy live in this run only.
void charmake_clear_chars() {
    unsaved = 0;  // what a failed save left in the slots goes with them: they are read again
    set_note();
    std::memset(static_cast<void *>(&session.custom_chars[CUSTOM_SLOT_FIRST]), 0, sizeof(CHARACTER) * CUSTOM_CHARS_MAX);
}

void charmake_do_load_from_slot(CHARACTER *target, int slot) {
    CHECK_OR_RETURN(target);
    CHECK_OR_RETURN(slot_ok(slot));
    const CHARACTER *source = slot_record(slot);
    copy_record(target, source);
    chara_dump_stats(source);
}

void charmake_set_load_to_char(CHARACTER *target) { load_to_char = target; }
CHARACTER *charmake_load_to_char() { return load_to_char; }

int charmake_keep_loaded_char(int id) {
    if (id < CUSTOM_SLOT_FIRST || id > CUSTOM_SLOT_LAST) return 0;
    CHARACTER *c = chara_get_custom(id);
    bool ok = c->id == id && c->name[0] != 0 && terminated(c->name, sizeof c->name) &&
              terminated(c->perk, sizeof c->perk) && terminated(c->trait, sizeof c->trait) &&
              terminated(c->job, sizeof c->job);
    if (ok) {
        // validate_body works in place and stamps a new seed: run it on the record,
        // compare all but the seed, and put the record back as it was read.
        const CHARACTER read = *c;
        validate_body(id);
        CHARACTER after = *c;
        after.seed = read.seed;
        ok = std::memcmp(&after, &read, sizeof read) == 0;
        *c = read;
    }
    if (!ok) std::memset(static_cast<void *>(c), 0, sizeof *c);
    return ok ? 1 : 0;
}

// The note follows the file's state: a file kept unread outweighs a failed save.
static void set_note() {
    if (file_unread)
        std::snprintf(note, sizeof note,
                      "custchars.txt could not be read: it is kept as it is, and no character is saved or deleted "
                      "until it reads.");
    else if (unsaved)
        std::snprintf(note, sizeof note, "Characters NOT saved (%s): custchars.txt keeps what it held before.",
                      unsaved_why[0] ? unsaved_why : "the save failed");
    else
        note[0] = 0;
}

void charmake_set_file_unread(int flag) {
    file_unread = flag ? 1 : 0;
    set_note();
}
int charmake_file_unread() { return file_unread; }

void charmake_custchars_saved(int ok, const char *why) {
    if (file_unread) ok = 0;  // the scripts refused it
    unsaved = ok ? 0 : 1;
    std::snprintf(unsaved_why, sizeof unsaved_why, "%s", why ? why : "");
    set_note();
    if (!ok) {
        main_do_popup(0, file_unread ? "CHARACTERS NOT SAVED: FILE UNREAD" : "CHARACTERS NOT SAVED: OLD FILE KEPT",
                      SLOT_NOTE_POPUP_TICKS);
        defer_err_buzz();
    }
}

int charmake_slots_unsaved() { return unsaved; }
const char *charmake_slots_note() { return note; }

int charmake_page_start() { return page_start; }
const char *charmake_slots_title() { return titletext; }
int charmake_slots_changed() { return changed; }

// ---------------------------------------------------------------- handlers

int32_t btn_chara_page(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    const int step = b->id < 0 ? -1 : 1;
    page_start = (page_start + CUSTOM_SLOTS_PER_PAGE * step + CUSTOM_CHARS_MAX) % CUSTOM_CHARS_MAX;
    main_btn_default(b, msg);
    layout(step);  // the list is rebuilt: b is gone
    return 1;
}

namespace {

void draw_preview(int slot) {
    const TURTLE pen = turtle;
    CHARACTER *was = main_select_custom_chars();
    THING t{};
    t.id = 601;
    t.typeid_ = THING_HUMAN;
    t.charid = slot + CUSTOM_SLOT_FIRST;
    t.anim.state = 11;
    t.thingseed = static_cast<int16_t>(30 * (slot + CUSTOM_SLOT_FIRST));
    turtle_trans(CAPTION_SHIFT, -5);
    turtle.r = turtle.g = turtle.b = 0;
    human_draw(&t, 0);
    turtle = pen;
    turtle_trans(CAPTION_SHIFT, -4);
    turtle.r = turtle.g = turtle.b = 1;
    human_draw(&t, 0);
    game_characters = was;
    turtle = pen;
}

void draw_empty_mark() {
    const TURTLE pen = turtle;
    turtle_trans(CAPTION_SHIFT, -4);
    turtle.r = turtle.g = turtle.b = 0;
    turtle.a *= 0.5f;
    main_sprite_batch_plot_centered(sprite_get(particles32_base_id + EMPTY_SPRITE), 0, 0);
    turtle = pen;
}

// While the file is kept unread a save would be refused: the slot is left as it is.
bool refused_unread() {
    if (!file_unread) return false;
    defer_err_bleep();
    main_do_popup(0, "CHARACTERS NOT SAVED: FILE UNREAD", SLOT_NOTE_POPUP_TICKS);
    return true;
}

void ask_delete(int slot) {
    if (refused_unread()) return;
    char text[96];
    std::snprintf(text, sizeof text, "DELETE existing '%.*s' character?", static_cast<int>(sizeof(CHARACTER::name) - 1),
                  slot_record(slot)->name);
    cyoa_yesno(text, "DELETE", "Keep", chardelete);
    cyoa_set_hint(slot);
    cyoa_set_fade(1);
    cyoa_set_clickspeed(1);
    cyoa_set_title("DELETE CUSTOM CHARACTER");
}

// Saving into an empty slot: the maker's record, whole, under the slot's id.
// A nameless record would count as an empty slot and be lost: refused.
void save_into(int slot) {
    const CHARACTER *edit = chara_get_custom(CUSTOM_SLOT_EDIT);
    if (!edit->name[0]) {
        defer_err_bleep();
        return;
    }
    if (refused_unread()) return;
    copy_record(slot_record(slot), edit);
    changed = 1;
}

void load_from(int slot) {
    charmake_do_load_from_slot(load_to_char ? load_to_char : chara_get_custom(CUSTOM_SLOT_EDIT), slot);
    main_state_pop();
    load_to_char = nullptr;
}

// The caption follows the record, so a load or a delete shows at once.
void refresh_caption(BUTTON *b) {
    const int j = b->id - page_start;
    if (j < 0 || j >= CUSTOM_SLOTS_PER_PAGE || !slot_ok(b->id)) return;
    const bool used = charmake_is_slot_used(b->id);
    char *text = captions[j];
    if (used) {
        std::memcpy(text, slot_record(b->id)->name, sizeof(CHARACTER::name));
        text[sizeof(CHARACTER::name)] = 0;
    } else {
        std::strcpy(text, "empty");
    }
    b->text = text;
    b->backing = used ? BACKING_USED : BACKING_EMPTY;
}

}  // namespace

int32_t btn_chara_slot(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    const int slot = b->id;
    const bool used = charmake_is_slot_used(slot);
    switch (msg) {
    case BUTTON_MSG_INIT:
        refresh_caption(b);
        main_btn_image_wrap(b, msg);
        b->margin_x += CAPTION_SHIFT;
        b->fg = {1, 1, 1, 1};
        return 0;
    case BUTTON_MSG_UPDATE:
        b->x_offset *= 0.5f;
        refresh_caption(b);
        return main_btn_image_wrap(b, msg);
    case BUTTON_MSG_BACKING:
        if (used) {
            const float r = turtle.r;
            turtle.r = turtle.g;
            turtle.g = turtle.b;
            turtle.b = r;
        }
        return main_btn_image_wrap(b, msg);
    case BUTTON_MSG_CAPTION: {
        if (used) draw_preview(slot);
        else draw_empty_mark();
        const TURTLE pen = turtle;
        turtle_trans(CAPTION_SHIFT, 0);
        main_btn_image_wrap(b, msg);
        turtle = pen;
        return 1;
    }
    case BUTTON_MSG_CLICK:
        main_btn_default(b, msg);
        if (!slot_ok(slot)) return 1;
        if (saving) {
            if (used) ask_delete(slot);
            else save_into(slot);
        } else if (used) {
            load_from(slot);
        }
        return 1;
    default:
        return main_btn_image_wrap(b, msg);
    }
}

// The delete question's answer; the hint is the slot.
static void chardelete(CYOA_CHOICE *choice) {
    if (!choice || choice->id != 1) return;
    const int slot = cyoa_hint();
    if (!slot_ok(slot)) return;
    std::memset(static_cast<void *>(slot_record(slot)), 0, sizeof(CHARACTER));
    main_bite_rumble();
    changed = 1;
}
