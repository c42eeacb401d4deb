/*
 * Builds one custom character on a screen of buttons and draws a live preview of it. Entering
 * rolls the record under edit, then switches to the re-enter state, which lays the buttons out;
 * later changes that alter choice counts switch to that state again, so the layout is made afresh
 * from the record. Buttons hold pointers straight into the record, and the preview thing refers to
 * it by .charid. That id counts in the custom pool, so code that looks the character up makes the
 * pool current first and puts game_characters back after. The arrows and the whole roll end in
 * validate_body, which brings the looks into range and renews the seed.
 */
#include "src/charmake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/custom_chars.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_tabs.h"
#include "src/perks.h"
#include "src/screen_utils.h"
#include "src/sounds.h"
#include "src/thing.h"

namespace {

void customize_enter();
void customize_reenter();
void update();
void render();

}  // namespace

// Both states share update and render and differ only in the enter step: the first rolls a new
// record, the second only rebuilds the buttons, so a re-entry keeps what the player has made so
// far.
STATE customize_state = {customize_enter, update, render, nullptr};
STATE customize_reenter_state = {customize_reenter, update, render, nullptr};

namespace {

// The maker's state: lives until exit; charmake_reset clears it.
THING dude;                         // the preview; .charid the custom record under edit
// Picks which group of selectors customize_layout builds; the two mode buttons carry these same
// values as their ids.
int32_t char_edit_mode = CHARMAKE_MODE_HEAD;
// The pointer only tells whether something was chosen. The name on the button comes from the
// record's own copy, so both have to be set together.
const PERKDEF *selected_perk = nullptr;   // null shows "select..."
const PERKDEF *selected_trait = nullptr;
int32_t first = 0;                  // the next layout puts the cursors on the back button
int32_t init_ = 0;                  // the custom pool was cleared once in this run

typedef void (*ROLL_FN)(CHARACTER *c);
typedef void (*CHANGE_FN)(BUTTON *b);

// One selector of the looks.
struct SELECTOR {
    const char *format;  // "\022 NAME %d \022"
    // Must be the offsetof of a 16-bit member, because look() turns it into a uint16_t pointer
    // without a check.
    size_t field;        // offset of the 16-bit look in CHARACTER
    int offset;          // shown as value + offset
    ROLL_FN roll;
};

constexpr int SELECTORS = 11;
// The longest caption, HAIR CLR with a five-digit number, takes 18 characters and the closing
// zero, so 32 has room for each selector.
constexpr int CAPTION_SIZE = 32;
// The buttons keep a pointer to their text, so every selector has its own static row that outlives
// the handler call.
char captions[SELECTORS][CAPTION_SIZE];  // the middle buttons' texts

// Word 0 of a palette is read as its count. The limit of 256 is applied while the value is still
// unsigned, so a huge word cannot turn into a negative int.
int palette_count(const uint32_t *pal) { return static_cast<int>(std::min<uint32_t>(pal[0], 256)); }

// The looks are declared signed but handled here as unsigned: a stored -1 reads as 65535 and so
// fails the arrows' range test as too large.
uint16_t *look(CHARACTER *c, size_t field) {
    return reinterpret_cast<uint16_t *>(reinterpret_cast<unsigned char *>(c) + field);
}

// A 16-bit look brought below n as an unsigned value: 0 when n is 0.
void wrap16(int16_t *v, int n) {
    // Going through unsigned keeps the result from being negative: -1 with n = 4 is 65535 % 4 = 3,
    // where a signed remainder would give -1. The cap at 65535 stops an n of 65536 from becoming a
    // divisor of 0.
    const uint16_t u = static_cast<uint16_t>(*v);
    *v = static_cast<int16_t>(n > 0 ? u % static_cast<uint16_t>(std::min(n, 65535)) : 0);
}

// The pool is switched around each reach into it and put back as it was.
CHARACTER *edited() { return chara_get_custom(dude.charid); }

// --- rolls of the middle buttons
void roll_gender(CHARACTER *c) { c->female = static_cast<int16_t>(rnd5050()); }
// Tops and bottoms draw from the same body ids, and the draw depends on .female, so in a longer
// sequence .female has to be settled first.
void roll_top(CHARACTER *c) { c->torsotype = static_cast<int16_t>(chara_roll_body_id(c->female, session.unlock_extra_bodies)); }
void roll_size(CHARACTER *c) { c->bodytype = static_cast<int16_t>(rnd(0, CHARMAKE_SIZES - 1)); }
void roll_bottoms(CHARACTER *c) { c->legstype = static_cast<int16_t>(chara_roll_body_id(c->female, session.unlock_extra_bodies)); }
void roll_face(CHARACTER *c) { c->headtype = static_cast<int16_t>(chara_roll_head_id(c->female, session.unlock_extra_heads)); }
void roll_skin(CHARACTER *c) { c->skincolour = static_cast<int16_t>(chara_rand_skinclr()); }
void roll_hair(CHARACTER *c) {
    c->hattype = 0;  // a new hair style always shows without a hat
    c->hairtype = static_cast<int16_t>(chara_roll_hair_id(c->female, session.unlock_extra_hair));
}
void roll_hair_clr(CHARACTER *c) {
    // An empty palette gives rnd(0, 0) and so colour 0; without the max the upper bound would be
    // -1.
    c->haircolour = static_cast<int16_t>(rnd(0, std::max(palette_count(hair_pal), 1) - 1));
}
void roll_hat(CHARACTER *c) { c->hattype = static_cast<int16_t>(chara_roll_hat_id(c->female, session.unlock_extra_hats)); }
void roll_shades(CHARACTER *c) {
    c->glassestype = static_cast<int16_t>(chara_roll_glasses_id(c->female, session.unlock_extra_glasses));
}
void roll_extra(CHARACTER *c) { c->facetype = static_cast<int16_t>(chara_roll_beard_id(c->female, session.unlock_extra_beards)); }

// These values index both selectors and captions, so their order has to match the table below; a
// new look needs a line in each and a higher SELECTORS.
enum { SEL_GENDER, SEL_TOP, SEL_SIZE, SEL_BOTTOMS, SEL_FACE, SEL_SKIN, SEL_HAIR, SEL_HAIR_CLR, SEL_HAT, SEL_SHADES, SEL_EXTRA };
// An offset of 1 makes a look stored from 0 show from 1, so a .torsotype of 0 reads TOP 1. Looks
// where 0 means none have offset 0, so no hat reads HAT 0.
const SELECTOR selectors[SELECTORS] = {
    {"\022 GENDER %d \022", offsetof(CHARACTER, female), 1, roll_gender},
    {"\022 TOP %d \022", offsetof(CHARACTER, torsotype), 1, roll_top},
    {"\022 SIZE %d \022", offsetof(CHARACTER, bodytype), 1, roll_size},
    {"\022 BOTTOMS %d \022", offsetof(CHARACTER, legstype), 1, roll_bottoms},
    {"\022 FACE %d \022", offsetof(CHARACTER, headtype), 1, roll_face},
    {"\022 SKIN CLR %d \022", offsetof(CHARACTER, skincolour), 1, roll_skin},
    {"\022 HAIR %d \022", offsetof(CHARACTER, hairtype), 0, roll_hair},
    {"\022 HAIR CLR %d \022", offsetof(CHARACTER, haircolour), 1, roll_hair_clr},
    {"\022 HAT %d \022", offsetof(CHARACTER, hattype), 0, roll_hat},
    {"\022 SHADES %d \022", offsetof(CHARACTER, glassestype), 0, roll_shades},
    {"\022 EXTRA %d \022", offsetof(CHARACTER, facetype), 0, roll_extra},
};

// The number of choices of each selector for that character.
int selector_count(int sel, const CHARACTER *c) {
    // Most counts depend on .female, so a count taken before a gender change no longer holds after
    // it.
    const int f = c->female;
    // These counts have to agree with the ones validate_body uses. If one here were larger by one,
    // an arrow could reach a value that the check would at once turn back to 0.
    switch (sel) {
    case SEL_GENDER: return 2;
    case SEL_TOP:
    case SEL_BOTTOMS: return char_body_count(f);
    case SEL_SIZE: return CHARMAKE_SIZES;
    case SEL_FACE: return char_head_count(f);
    case SEL_SKIN: return palette_count(skin_pal);
    case SEL_HAIR: return char_hair_count(f) + 1;  // 0 is none
    case SEL_HAIR_CLR: return palette_count(hair_pal);
    case SEL_HAT: return char_hat_count(f) + 1;
    case SEL_SHADES: return char_glasses_count(f) + 1;
    case SEL_EXTRA: return char_beard_count(f) + 1;
    default: return 0;
    }
}

// One draw from a table: uniform among its unlocked records, so a table
// whose records are all locked still ends after one pass. Null when the
// table is empty or all locked: the character then gets the empty name.
const PERKDEF *draw_unlocked(const PERKDEF *(*info)(int32_t), int32_t count) {
    // Two passes: the first counts the unlocked records, the second walks to the one with the
    // drawn number, so no record is favoured and there are no repeated draws.
    int32_t open = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!info(i)->lock) ++open;
    if (open == 0) return nullptr;
    // With three records of which the middle one is locked, open is 2. A k of 1 passes record 0,
    // skips record 1 without counting it and returns record 2.
    int32_t k = rnd(0, open - 1);
    for (int32_t i = 0; i < count; ++i) {
        const PERKDEF *p = info(i);
        if (p->lock) continue;
        if (k-- == 0) return p;
    }
    // Reached only if the second pass finds fewer unlocked records than the first, so not while
    // the locks stay unchanged during the draw.
    return nullptr;
}

// Copies at most 39 characters and fills the rest with zeros. The fill does more than end the
// text: validate_body hashes the whole record, so remains of a longer earlier name would alter the
// seed. A null record gives 40 zeros.
void copy_name(char (&dst)[40], const PERKDEF *rec) {
    const char *src = rec ? rec->name : "";
    const size_t n = strnlen(src, sizeof dst - 1);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, sizeof dst - n);
}

void pip() { sound_pip(frnd(0.25f, 2.0f), 5); }

// A drag counts only while pointer 0 is held: a passing pointer rolls nothing.
bool is_roll(int32_t msg) { return msg == BUTTON_MSG_CLICK || (msg == BUTTON_MSG_MOTION && mouse_down); }

void reenter() { main_state_switch(&customize_reenter_state); }

// --- button handlers

int32_t btn_char_edit_mode(BUTTON *b, int32_t msg) {
    // The button's id is the mode it stands for, so the highlight follows char_edit_mode by
    // comparison on each update.
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = b->id == char_edit_mode;
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    // The frame handler gets the click first, because reenter() below has the buttons laid out
    // again.
    main_btn_framed(b, msg);
    // Any id other than BODY counts as HEAD, so the mode can only take these two values.
    char_edit_mode = b->id == CHARMAKE_MODE_BODY ? CHARMAKE_MODE_BODY : CHARMAKE_MODE_HEAD;
    reenter();
    return 1;
}

// The change hook of the arrows: the looks checked again and the whole
// screen rebuilt, as the counts follow .female.
void validate_body_reenter(BUTTON *b) {
    // An arrow's id is the custom record. The check comes before the rebuild so that the new
    // layout reads looks already in range: with 5 bodies for the new .female, a .torsotype of 7
    // becomes 7 % 5 = 2.
    validate_body(b->id);
    reenter();
}

void changed(BUTTON *b) {
    // The arrows keep a change hook in link, while the middle buttons keep a ROLL_FN in the same
    // field. This may therefore be called only for buttons whose link is a CHANGE_FN or null.
    CHANGE_FN hook = reinterpret_cast<CHANGE_FN>(b->link);
    if (hook) hook(b);  // may rebuild the list: b is not touched after it
}

// Handler of the middle buttons: it writes the caption from the live value on every update, so a
// roll shows at once without a rebuild. The roll itself changes the record that data points into.
int32_t btn_roll_datafunc(BUTTON *b, int32_t msg) {
    uint16_t *value = static_cast<uint16_t *>(b->data);
    // tag indexes two tables, so a value outside them is pulled to the nearest end before use.
    const int sel = std::clamp(b->tag, 0, SELECTORS - 1);
    if (value && (msg == BUTTON_MSG_UPDATE || msg == BUTTON_MSG_CAPTION || msg == BUTTON_MSG_INIT)) {
        // A .torsotype of 2 with offset 1 prints as TOP 3.
        std::snprintf(captions[sel], CAPTION_SIZE, selectors[sel].format, *value + b->tag2);
        if (msg == BUTTON_MSG_UPDATE) button_set_text(b, captions[sel]);  // refits the squeeze
        else b->text = captions[sel];
    }
    if (is_roll(msg)) {
        pip();
        ROLL_FN roll = reinterpret_cast<ROLL_FN>(b->link);
        if (CHARACTER *c = edited(); c && roll) roll(c);
        // A click is finished here, while a drag goes on to the frame handler so that the button
        // still gets its usual motion handling.
        if (msg == BUTTON_MSG_CLICK) return 1;
    }
    return main_btn_framed(b, msg);
}

int32_t btn_roll_char(BUTTON *b, int32_t msg) {
    // Dragging over the button with pointer 0 held rolls a whole new character for each motion
    // message, just as a click does once.
    if (!is_roll(msg)) return main_btn_image_wrap(b, msg);
    pip();
    charmake_roll_a_char(CHARMAKE_EDIT_ID);
    dude.charid = CHARMAKE_EDIT_ID;
    reenter();  // the counts follow the new .female
    return 1;
}

// Shared body of the perk and trait buttons; kind decides which pointer, record field, callback
// and error name are used.
int32_t btn_select_kind(BUTTON *b, int32_t msg, int kind) {
    const PERKDEF *chosen = kind == PERK_KIND_PERK ? selected_perk : selected_trait;
    if (msg == BUTTON_MSG_UPDATE || msg == BUTTON_MSG_CAPTION) {
        CHARACTER *c = edited();
        if (!c) {
            // A missing record is logged on the caption message only, so one frame does not report
            // it a second time from the update.
            if (msg == BUTTON_MSG_CAPTION) {
                error_log_context("src/charmake_state", kind == PERK_KIND_PERK ? "btn_select_perk" : "btn_select_trait",
                                  __LINE__, ERR_CODE_SURVIVED, "chara");
                return 1;
            }
        } else {
            // The placeholder also appears after a roll that found no unlocked record, since the
            // roll then stores null as the choice.
            const char *text = !chosen ? "select..." : kind == PERK_KIND_PERK ? c->perk : c->trait;
            if (msg == BUTTON_MSG_UPDATE) button_set_text(b, text);
            else b->text = text;
        }
    }
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    main_btn_framed(b, msg);
    // Kind and callback are in place before the push, so the picker starts with both. The callback
    // pops it again once a choice is made.
    perkntrait_select(kind);
    perkntrait_set_callback(kind == PERK_KIND_PERK ? picked_perk : picked_trait);
    main_state_push(&perkntrait_state);
    return 1;
}
int32_t btn_select_perk(BUTTON *b, int32_t msg) { return btn_select_kind(b, msg, PERK_KIND_PERK); }
int32_t btn_select_trait(BUTTON *b, int32_t msg) { return btn_select_kind(b, msg, PERK_KIND_TRAIT); }

int32_t customize_btn_char_panel(BUTTON *b, int32_t msg) {
    THING *t = static_cast<THING *>(b->data);
    if (msg == BUTTON_MSG_INIT) {
        b->backing = particles32_base_id;
        // The default grey is set once on INIT, and the 0 returned leaves that message without any
        // frame handling.
        b->bg = b->hi_bg = {0.5f, 0.5f, 0.5f, 1};
        return 0;
    }
    if (msg == BUTTON_MSG_CLICK && t) {
        main_btn_framed(b, msg);
        // (flip, turnframe): (0,0) -> (1,0) -> (1,1) -> (0,1) -> (0,0)
        const int f = t->flip ? 1 : 0, tf = t->turnframe ? 1 : 0;
        // Only one of the two bits changes per click: equal bits change flip, different bits
        // change turnframe. From (1,0) flip stays 1 and turnframe becomes 1, and four clicks lead
        // back to the start.
        t->flip = static_cast<uint8_t>(f == tf ? 1 - f : f);
        t->turnframe = static_cast<uint8_t>(f == tf ? tf : 1 - tf);
        return 1;
    }
    if (msg == BUTTON_MSG_CAPTION) {
        if (!t) return 1;
        // The preview's .charid of 1 means custom record 1, so the custom pool has to be current
        // during both draws; in the game's pool the same number would be another character.
        CHARACTER *was = main_select_custom_chars();
        const TURTLE saved = turtle;
        turtle_set_scale(global_scale, global_scale);
        turtle_trans(0, -5);
        // The figure is drawn twice, first in black and then in colour one unit further, so that
        // the black one shows as an edge. Both keep the alpha that was set before.
        turtle_set_rgba(0, 0, 0, saved.a);
        human_draw(t, 0);
        turtle_trans(0, 1);
        turtle_set_rgba(1, 1, 1, saved.a);
        human_draw(t, 0);
        // Position, scale and colour all go back at once, so whatever is drawn after the panel is
        // not affected by it.
        turtle = saved;
        game_characters = was;
        return 1;
    }
    return main_btn_framed(b, msg);
}

// A header that takes no clicks and keeps its own grey (no_click 255 is no label).
BUTTON *header(float gx, float gy, const char *text) {
    BUTTON *b = button_ex(gx, gy, 0, text, main_btn_default);
    if (!b) return nullptr;
    b->no_click = 255;
    button_set_w(b, 1.5f * b->w);
    b->backing = MAIN_SPRITE_TITLE;
    b->bg = {0.25f, 0.25f, 0.25f, 1};
    return b;
}

// Left arrow, value and right arrow at columns 5 col, 5 col + 2 and 5 col + 4
// of the 10-column grid.
void selection(float col, float row, int sel, CHARACTER *c, int id) {
    // The buttons keep this address, so the record has to stay where it is for as long as the
    // layout lives.
    uint16_t *value = look(c, selectors[sel].field);
    // The count is fixed in limit when the arrows are made; that is why a change of .female needs
    // a new layout.
    const int count = selector_count(sel, c);
    for (int side = 0; side < 2; ++side) {
        // In selector column 0 the arrows stand at 0 and 4, and the value at 2 is three cells
        // wide, which fills the cells between them.
        BUTTON *a = button_ex(5 * col + 4 * side, row, id, side ? "\216" : "\213", btn_rotate_uint16_val);
        if (!a) return;
        a->data = value;
        a->limit = count;
        // data and limit have to be set before this call, which reads both and sets a value at or
        // above the count to 0. It is made directly because the one-way handlers installed below
        // do not do that check.
        btn_rotate_uint16_val(a, BUTTON_MSG_INIT);
        game_colour_swap(a);
        a->link = reinterpret_cast<void *>(validate_body_reenter);
        a->callback = side ? btn_rotate_uint16_val_inc : btn_rotate_uint16_val_dec;
    }
    // The middle button comes after the arrows, whose INIT may have just corrected the value it is
    // about to show.
    BUTTON *m = button_ex(5 * col + 2, row, id, "", btn_roll_datafunc);
    if (!m) return;
    button_set_w(m, 3 * m->w);
    m->data = value;
    m->link = reinterpret_cast<void *>(selectors[sel].roll);
    m->tag = sel;
    m->tag2 = selectors[sel].offset;
    // button_ex made the button before data and tag were known, so the caption is formed by this
    // second INIT. That only points text at the caption row; button_set_text then fits it to the
    // widened button.
    btn_roll_datafunc(m, BUTTON_MSG_INIT);
    button_set_text(m, m->text);
}

BUTTON *icon_button(float gx, const char *text, BUTTON_FN fn, int icon, STATE *target) {
    BUTTON *b = button_ex(gx, 0, 0, text, fn);
    if (!b) return nullptr;
    // For these image buttons data holds the drawing function, not a value. button_init runs last,
    // when image, data and target are all filled in.
    b->data = reinterpret_cast<void *>(main_draw_icon);
    b->image = icons16_id + icon;
    b->target = target;
    button_init(b);
    return b;
}

void customize_layout() {
    const int id = dude.charid;
    CHARACTER *c = chara_get_custom(id);
    // With no record to point into, the tab stays empty.
    if (!c) return;
    // button_ex places by the grid set last, so each button_set_layout has to come before its own
    // group. The upper three grids share eight rows and differ only in columns, which lets their
    // rows line up.
    button_set_layout(6, 8);
    if (BUTTON *p = button_ex(0, 1, id, "", customize_btn_char_panel)) {
        p->data = &dude;
        button_set_h(p, 3 * p->h);
    }
    button_ex(1, 0.5f, CHARMAKE_MODE_HEAD, "HEAD", btn_char_edit_mode);
    button_ex(1, 1.5f, CHARMAKE_MODE_BODY, "BODY", btn_char_edit_mode);

    game_label(2, 0, "NAME");
    game_label(2, 1, "PERK");
    game_label(2, 2, "TRAIT");
    // The edit field works on the record's own name buffer, so what is typed needs no copying
    // back.
    if (BUTTON *n = button_ex(4, 0, id, c->name, main_btn_edit_focus)) {
        button_set_w(n, 3 * n->w);
        n->limit = static_cast<int32_t>(sizeof c->name);  // 39 characters and the zero
        // The bounded length stops at 39 even if the buffer holds no zero.
        n->text_len = static_cast<int32_t>(strnlen(c->name, sizeof c->name - 1));
    }
    if (BUTTON *p = button_ex(4, 1, id, selected_perk ? c->perk : "select...", btn_select_perk))
        button_set_w(p, 3 * p->w);
    if (BUTTON *t = button_ex(4, 2, id, selected_trait ? c->trait : "select...", btn_select_trait))
        button_set_w(t, 3 * t->w);

    button_set_layout(1, 8);
    header(0, 3, char_edit_mode == CHARMAKE_MODE_HEAD ? "HEAD SETTINGS" : "BODY SETTINGS");

    button_set_layout(10, 8);
    if (char_edit_mode == CHARMAKE_MODE_BODY) {
        selection(0, 4, SEL_GENDER, c, id);
        selection(1, 4, SEL_TOP, c, id);
        selection(0, 5, SEL_SIZE, c, id);
        selection(1, 5, SEL_BOTTOMS, c, id);
    } else {
        selection(0, 4, SEL_FACE, c, id);
        selection(1, 4, SEL_SKIN, c, id);
        selection(0, 5, SEL_HAIR, c, id);
        selection(1, 5, SEL_HAIR_CLR, c, id);
        selection(0, 6, SEL_HAT, c, id);
        selection(1, 6, SEL_SHADES, c, id);
        selection(0, 7, SEL_EXTRA, c, id);
    }

    game_lower_box(nullptr);
    button_set_layout(3, 1);
    icon_button(0, "Random", btn_roll_char, 10, nullptr);
    icon_button(1, "Save", main_btn_image_push_state, 7, &charsave_state);
    icon_button(2, "Load", main_btn_image_push_state, 6, &charload_state);
}

// The tab screen's start action: the only way out.
void back_to_start() {
    // One pop is enough to leave, because every rebuild switches the state and never pushes
    // another.
    main_state_pop();
    main_trigger_event(MAIN_EVENT_DO_SELECT);
}

// --- states

void customize_enter() {
    // Makes the customize_reenter that follows place the cursors. Later rebuilds find 0 and leave
    // them alone, so a changed look does not pull a cursor off its arrow.
    first = 1;
    // The record is rolled before the layout, so the arrows count for its .female.
    charmake_load_chars();
    main_state_switch(&customize_reenter_state);
}

void customize_reenter() {
    // The tab and its start action are registered before the layout call, which builds from them
    // and hands back the back button, possibly null.
    main_tabscreen_start();
    main_tabscreen_add_tab("Custom Character", customize_layout);
    main_tabscreen_set_startfunc(back_to_start);
    BUTTON *back = main_tabscreen_layout();
    if (first && back) cursors_reset_nearest(back->x, back->y);
    first = 0;
    main_no_esc(1);
    main_set_default_back_button(back);
}

bool ours() { return state_current() == &customize_reenter_state || state_current() == &customize_state; }

void update() {
    main_edit_field_update_editing(nullptr);
    // A handler may have pushed the picker or popped the maker during the button update.
    // Rebuilding then would put the maker's buttons on another screen, so ours() is asked after
    // the update, not before.
    if (main_update_with_buttons(1) && ours()) customize_reenter();
    // The walk animation gets the preview thing, whose .charid is valid in the custom pool, so the
    // pool is switched just for this call.
    CHARACTER *was = main_select_custom_chars();
    human_anim_walk(&dude);
    game_characters = was;
    game_title_update();
}

void render() {
    // Drawn from back to front: clear, title, buttons; the sprite batches are drawn last, once
    // everything has been added to them.
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    game_title_render();
    main_buttons_draw();
    main_sprite_batches_draw();
}

}  // namespace

// --- arrows

int32_t btn_rotate_uint16_val(BUTTON *b, int32_t msg) {
    uint16_t *value = static_cast<uint16_t *>(b->data);
    const int count = b->limit;
    if (msg == BUTTON_MSG_INIT) {
        // A count of 0 turns every value into 0, while a negative count skips the check.
        if (value && count >= 0 && *value >= count) *value = 0;
        return 0;
    }
    if (msg == BUTTON_MSG_CLICK && value) {
        main_btn_framed(b, msg);
        // One button serves both directions: a pointer left of b->x steps down, any other steps
        // up. With a count of 4, down from 0 gives 3 and up from 3 gives 0. A count of 0 or less
        // lets the value run through all 16 bits, so down from 0 gives 65535.
        if (b->pointer_x < b->x) {
            *value = count > 0 ? static_cast<uint16_t>(*value == 0 ? count - 1 : *value - 1)
                               : static_cast<uint16_t>(*value - 1);
        } else if (count > 0) {
            *value = static_cast<uint16_t>(*value + 1 >= count ? 0 : *value + 1);
        } else {
            *value = static_cast<uint16_t>(*value + 1);
        }
        changed(b);
        return 1;
    }
    return main_btn_framed(b, msg);
}

int32_t btn_rotate_uint16_val_inc(BUTTON *b, int32_t msg) {
    uint16_t *value = static_cast<uint16_t *>(b->data);
    if (msg != BUTTON_MSG_CLICK || !value) return main_btn_framed(b, msg);
    main_btn_framed(b, msg);
    const int count = b->limit;
    // The test is for at or above the count, so with a count of 4 both 3 and a stray 9 go to 0.
    if (count > 0) *value = static_cast<uint16_t>(*value + 1 >= count ? 0 : *value + 1);  // to 0 at the count
    else *value = static_cast<uint16_t>(*value + 1);
    changed(b);
    return 1;
}

int32_t btn_rotate_uint16_val_dec(BUTTON *b, int32_t msg) {
    uint16_t *value = static_cast<uint16_t *>(b->data);
    if (msg != BUTTON_MSG_CLICK || !value) return main_btn_framed(b, msg);
    main_btn_framed(b, msg);
    const int count = b->limit;
    // With a count of 4, 0 goes to 3 and 2 to 1; a stray 9 goes straight to 3 and does not count
    // down through values that have no picture.
    if (count > 0) *value = static_cast<uint16_t>(*value == 0 || *value > count ? count - 1 : *value - 1);
    else *value = static_cast<uint16_t>(*value - 1);
    // Last, as the hook reads the new value from the record and may replace the buttons.
    changed(b);
    return 1;
}

// --- module state

void charmake_reset() {
    // Clearing init_ below as well means that the next charmake_load_chars wipes the custom pool
    // again.
    std::memset(&dude, 0, sizeof dude);
    char_edit_mode = CHARMAKE_MODE_HEAD;
    selected_perk = selected_trait = nullptr;
    first = init_ = 0;
    std::memset(captions, 0, sizeof captions);
}

int charmake_edit_mode() { return char_edit_mode; }
THING *charmake_dude() { return &dude; }

// --- the working record and the slots

int charmake_load_chars() {
    std::memset(&dude, 0, sizeof dude);
    main_select_custom_chars();
    // Only the first visit of a run wipes the pool, so records made since then survive when the
    // maker is opened again.
    if (!init_) {
        std::memset(session.custom_chars, 0, sizeof session.custom_chars);
        init_ = 1;
    }
    charmake_roll_a_char(CHARMAKE_EDIT_ID);
    dude.charid = CHARMAKE_EDIT_ID;
    // The walk's splash check fires when thingseed + tick_count is 0 mod 64; the
    // preview never ticks, so a seed of 1 keeps it off the title world's tiles.
    dude.thingseed = 1;
    // Ends on the game's pool whichever one was current at the call, unlike the helpers that put
    // the former one back.
    main_select_game_chars();
    return main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}

int charmake_roll_a_char(int id) {
    // 0 is the failure result and so can never be a usable id; the highest one is
    // MAIN_CUSTOM_CHARS - 1.
    if (id < 1 || id >= MAIN_CUSTOM_CHARS) return 0;
    CHARACTER *was = main_select_custom_chars();
    chara_gen_ex2(id, 0);
    const PERKDEF *perk = draw_unlocked(perk_info, perk_count());
    const PERKDEF *trait = draw_unlocked(trait_info, trait_count());
    // chara_get reads the current pool, so this has to come before game_characters is put back.
    CHARACTER *c = chara_get(id);
    copy_name(c->perk, perk);
    copy_name(c->trait, trait);
    if (id == CHARMAKE_EDIT_ID) {  // the set-up's rolls of 255 and 254 leave the maker's choice alone
        selected_perk = perk;
        selected_trait = trait;
    }
    game_characters = was;
    // Runs after the names are copied, so that the seed covers them too. It finds the record
    // through the custom pool by itself, so the former pool may already be back.
    validate_body(id);
    return id;
}

uint32_t validate_body(int id) {
    CHARACTER *c = chara_get_custom(id);
    if (!c) return 0;
    // Slots come from files: every look lands inside its own count.
    wrap16(&c->female, 2);
    // .female is settled first, because the counts below are looked up with it.
    const int f = c->female;
    wrap16(&c->headtype, char_head_count(f));
    wrap16(&c->torsotype, char_body_count(f));
    wrap16(&c->legstype, char_body_count(f));
    wrap16(&c->glassestype, char_glasses_count(f) + 1);
    wrap16(&c->hairtype, char_hair_count(f) + 1);
    wrap16(&c->hattype, char_hat_count(f) + 1);
    wrap16(&c->facetype, char_beard_count(f) + 1);
    wrap16(&c->bodytype, CHARMAKE_SIZES);
    wrap16(&c->skincolour, palette_count(skin_pal));
    wrap16(&c->haircolour, palette_count(hair_pal));
    hash1way(nullptr, 0, 0);  // byte i always takes mixing step i mod 8
    // The hash runs over the whole record, the previous .seed included, so a second call on
    // otherwise unchanged looks starts from different bytes.
    c->seed = static_cast<int32_t>(hash1way(c, static_cast<int32_t>(sizeof *c), CHARMAKE_LOOK_HASH_START));
    return static_cast<uint32_t>(c->seed);
}

CHARACTER *charmake_chara_for_edit() {
    CHARACTER *was = main_select_custom_chars();
    CHARACTER *c = chara_get(CHARMAKE_EDIT_ID);
    // Only the pool's base pointer is put back; the record does not move, so c stays usable
    // afterwards.
    game_characters = was;
    return c;
}

// --- the picker's link

const PERKDEF *charmake_selected_perk() { return selected_perk; }
const PERKDEF *charmake_selected_trait() { return selected_trait; }

void picked_perk(const PERKDEF *rec) {
    // A null record is allowed: the name becomes empty and the button shows its placeholder again.
    selected_perk = rec;
    if (CHARACTER *c = edited()) copy_name(c->perk, rec);
    // Brings the maker back on top; it was left underneath when the picker was pushed.
    main_state_pop();
}

void picked_trait(const PERKDEF *rec) {
    selected_trait = rec;
    if (CHARACTER *c = edited()) copy_name(c->trait, rec);
    main_state_pop();
}
