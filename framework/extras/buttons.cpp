/*
 * Keeps a fixed table of on-screen buttons, sends pointer events to them and draws them. button_ex
 * fills the next slot from the shared defaults, so a default copied there affects only buttons
 * made later. button_do_click_ex walks the table from the last button back to the first and passes
 * each hit to a callback or a state switch; buttons_update fades the pulses and clears the
 * per-tick hit counts; buttons_draw_ex paints in creation order. Callbacks may start a new list,
 * so code that calls one compares the generation before touching the old buttons again.
 */
#include "framework/extras/buttons.h"

#include <algorithm>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"

namespace {

constexpr BUTTON_RGBA kFg{1, 1, 1, 1}, kBg{0.5f, 0.5f, 0.5f, 1}, kHiBg{1, 1, 1, 1}, kHiFg{0, 0, 0, 1},
    kDisBg{0.3f, 0.3f, 0.3f, 1}, kDisFg{0, 0, 0, 1};

// The table and its count live until the next buttons_start.
BUTTON btns[BUTTON_MAX];
// Slots 0 to count - 1 are live; the slots above may hold old data, which button_ex zeroes before
// reuse.
int32_t count = 0;
// Raised by buttons_start, so a walk over the table can tell that a callback replaced the list
// under it.
uint32_t generation = 0;
BUTTON scratch;  // handed out for a bad index

// Defaults for new buttons, restored by buttons_init.
struct Defaults {
    float box[4] = {0, 0, 1, 1};  // left, top, right, bottom as fractions of the window
    // Columns and rows of the grid laid over the box; 0 gives cells of no size.
    float across = 0, down = 0;
    BUTTON_RGBA fg = kFg, bg = kBg, hi_bg = kHiBg, hi_fg = kHiFg, dis_bg = kDisBg, dis_fg = kDisFg;
    float shrink = 1.0f;
    float squeeze = 0.8f, squeeze_limit = 1.0f;
    int32_t backing = 0;
    BUTTON_FN action = nullptr;
    // no_click makes a button ignore events, no_click_through keeps them from the buttons below,
    // and press_guard ties a click to the device that pressed.
    uint8_t no_click = 0, no_click_through = 0, press_guard = 0;
    int8_t bg_additive = 0, fg_additive = 0;
    float pulse_amount = 0.4f, pulse_speed = 1.0f;
    float font_scale_x = 1.0f, font_scale_y = 1.0f;
    FONT *font = nullptr;
    SPRITE *sprites = nullptr;
    float fade = 1.0f;
};
Defaults def;

// The edges count as inside. A negative half size can never be hit, which is what a cell of no
// size gets from a positive shrink.
bool is_hit(const BUTTON &b, float x, float y) {
    float cx = b.x + b.x_offset, cy = b.y + b.y_offset;
    return cx - b.hit_hw <= x && x <= cx + b.hit_hw && cy - b.hit_hh <= y && y <= cy + b.hit_hh;
}

// A click has been dealt with: one hit less, and the devices forget it once none is left.
void release_hit(BUTTON *b) {
    if (b->hits > 0) --b->hits;
    if (b->hits == 0) b->press_device = b->motion_device = b->click_device = 0;
}

void set_colour(const BUTTON_RGBA &c, float fade) {
    turtle.r = c.r;
    turtle.g = c.g;
    turtle.b = c.b;
    turtle.a = c.a * fade;
}

// The table set by the caller wins, then the default font's first sprite. With neither,
// buttons_draw_ex draws nothing, captions included.
SPRITE *backing_table() {
    if (def.sprites) return def.sprites;
    if (def.font) return def.font->first;
    return nullptr;
}

enum class Click { Next, Stop };

// Step 4 of the dispatch: a release or click on button b by device d.
Click dispatch_click(BUTTON *b, int32_t d, int32_t kind) {
    // Devices are stored plus one, so 0 can mean none: device 0 is kept as 1. They are held in a
    // byte, so device numbers must stay below 255. A guarded button takes a click only from the
    // device recorded for both its press and its motion; a release is not held to this.
    if (kind == BUTTON_EVENT_CLICK && b->press_guard && (b->press_device != d + 1 || b->motion_device != d + 1))
        return Click::Next;
    if (b->disabled || b->no_click) return Click::Next;
    b->click_device = static_cast<uint8_t>(d + 1);
    int32_t answer = 0;
    if (b->callback) {
        // Taken before the callback, because afterwards b may belong to a different list.
        uint32_t gen = generation;
        answer = b->callback(b, BUTTON_MSG_CLICK);
        // A callback that started a new list leaves nothing of the old one to walk.
        if (generation != gen) return Click::Stop;
        // An answer of 0 declines the click: the button shows no pulse, keeps its hit, and the
        // event goes on to the buttons below.
        if (answer == 0) return Click::Next;
        // The callback may have disabled the button or changed its target, so both are read afresh
        // here.
        if (b->target && !b->disabled) {
            state_switch(b->target);
            // The state being switched to may build its own list; b is released only if the table
            // is still the same.
            if (generation == gen) release_hit(b);
            return Click::Stop;
        }
        // A negative answer accepts the click without the visible pulse.
        if (answer > 0) b->pulse = 1;
    } else if (b->target && !b->disabled) {
        uint32_t gen = generation;
        state_switch(b->target);
        if (generation == gen) release_hit(b);
        return Click::Stop;
    } else {
        b->pulse = 1;
    }
    release_hit(b);
    return answer == BUTTON_ANSWER_STOP ? Click::Stop : Click::Next;
}

// Step 5: press, motion or a caller's own code.
Click dispatch_other(BUTTON *b, int32_t m, int32_t d) {
    if (b->disabled || b->no_click) return Click::Next;
    // Set on motion too, so a button stays fully pulsed while a pointer keeps moving over it.
    b->pulse = 1;
    if (!b->callback) return Click::Next;
    uint32_t gen = generation;
    // A press records its device before the callback, so the callback can read it, and then counts
    // as motion as well. A press and a click from one device therefore pass the guard without any
    // motion event between them.
    if (m == BUTTON_MSG_PRESS) {
        b->press_device = static_cast<uint8_t>(d + 1);
        b->callback(b, BUTTON_MSG_PRESS);
        if (generation != gen) return Click::Stop;
        b->motion_device = static_cast<uint8_t>(d + 1);
    } else {
        b->motion_device = static_cast<uint8_t>(d + 1);
        // On a guarded button, motion reaches the callback only from the device that pressed it.
        if (!b->press_guard || b->press_device == d + 1) b->callback(b, m);
        if (generation != gen) return Click::Stop;
    }
    return Click::Next;
}

float sine_deg(double deg) { return sine_lookup(deg); }

}  // namespace

// --- list and creation

void buttons_init() {
    def = Defaults{};
    generation = 0;
    buttons_start();
}

// Of the defaults only the action is dropped; the box, layout, colours and font carry over to the
// next list.
void buttons_start() {
    std::memset(btns, 0, sizeof btns);
    count = 0;
    def.action = nullptr;
    ++generation;
}

uint32_t buttons_generation() { return generation; }

// Returns null when the table is full, so callers must check. The grid position counts cells from
// the box's top left: in a window 800 wide, a box from 0.25 to 0.75 split in 4 gives cells of 100,
// and gx 1 puts the centre at 200 + 50 + 100 = 350. Fractions are allowed.
BUTTON *button_ex(float gx, float gy, int32_t id, const char *text, BUTTON_FN callback) {
    if (count >= BUTTON_MAX) return nullptr;
    float W = static_cast<float>(zov_w()), H = static_cast<float>(zov_h());
    float cw = def.across != 0 ? W * (def.box[2] - def.box[0]) / def.across : 0;
    float ch = def.down != 0 ? H * (def.box[3] - def.box[1]) / def.down : 0;
    BUTTON *b = &btns[count];
    std::memset(b, 0, sizeof *b);
    b->index = count;
    b->text = text;
    b->font_scale_x = def.font_scale_x;
    b->font_scale_y = def.font_scale_y;
    b->font = def.font;
    // Text, font and font scale must be set by now, since the size setters also work out the
    // squeeze. The first call still sees a height of 0; the second puts the vertical squeeze
    // right.
    button_set_w(b, cw);
    button_set_h(b, ch);
    b->fg = def.fg;
    b->bg = def.bg;
    b->hi_bg = def.hi_bg;
    b->hi_fg = def.hi_fg;
    b->dis_bg = def.dis_bg;
    b->dis_fg = def.dis_fg;
    b->x = def.box[0] * W + cw / 2 + cw * gx;
    b->y = def.box[1] * H + ch / 2 + ch * gy;
    b->bg_additive = def.bg_additive;
    b->fg_additive = def.fg_additive;
    b->pulse_amount = def.pulse_amount;
    b->pulse_speed = def.pulse_speed;
    b->no_click = def.no_click;
    b->no_click_through = def.no_click_through;
    b->press_guard = def.press_guard;
    b->id = id;
    b->callback = callback ? callback : def.action;
    b->backing = def.backing;
    b->alignment = 1;
    // The INIT callback runs before the slot is counted, so it must not create buttons: a new one
    // would take this same slot.
    button_init(b);
    ++count;
    return b;
}

BUTTON *button(float gx, float gy, int32_t id, const char *text) { return button_ex(gx, gy, id, text, def.action); }

// Still gets the default action, so a label receives messages such as INIT and UPDATE though it
// takes no clicks.
BUTTON *button_label(float gx, float gy, const char *text) {
    BUTTON *b = button_ex(gx, gy, 0, text, def.action);
    if (!b) return nullptr;
    b->backing = 0;
    b->no_click = 1;
    // Undoes the default squeeze: with a factor of 1000 and a limit of 1, the text keeps its
    // natural width unless the cell is under a thousandth of it.
    button_set_squeeze_x(b, 1000, 1);
    return b;
}

void button_init(BUTTON *b) {
    CHECK_OR_RETURN(b != nullptr);
    if (b->callback) b->callback(b, BUTTON_MSG_INIT);
    button_set_text(b, b->text);
}

// Only ever shortens the list; a larger n changes nothing. The generation stays as it was.
void buttons_reset_to(int32_t n) {
    CHECK_OR_RETURN(n >= 0);
    if (n < count) count = n;
}

int32_t buttons_count() { return count; }
int32_t button_count() { return count; }

BUTTON *button_get(int32_t index) {
    if (index < 0 || index >= count) {
        ERR_LOG(ERR_CODE_SURVIVED, "index < 0 || index >= count");
        // Zeroed on each bad lookup, so writes through an earlier bad pointer do not show up in
        // the next one.
        std::memset(&scratch, 0, sizeof scratch);
        return &scratch;
    }
    return &btns[index];
}

// --- placement and size

void button_set_box(float left, float top, float right, float bottom) {
    def.box[0] = left;
    def.box[1] = top;
    def.box[2] = right;
    def.box[3] = bottom;
}

float *button_box() { return def.box; }
float button_box_left() { return def.box[0]; }
float button_box_top() { return def.box[1]; }
float button_box_right() { return def.box[2]; }
float button_box_bottom() { return def.box[3]; }

void button_set_layout(float across, float down) {
    def.across = across;
    def.down = down;
}

float buttons_layout_w() { return def.across; }
float buttons_layout_h() { return def.down; }

void button_set_w_ex(BUTTON *b, float w, float shrink) {
    CHECK_OR_RETURN(b != nullptr);
    b->w = w;
    // The shrink is taken off each side at the turtle's present scale: width 100, shrink 1 and
    // scale 2 give 50 - 2 = 48. The backing is drawn to this size too, which leaves a gap between
    // neighbouring cells.
    b->hit_hw = static_cast<float>(w / 2 - shrink * turtle.scalex);
    // Puts the squeeze back to the defaults, so a squeeze of the caller's own must be set after
    // the size.
    button_set_text(b, b->text);
}

void button_set_h_ex(BUTTON *b, float h, float shrink) {
    CHECK_OR_RETURN(b != nullptr);
    b->h = h;
    b->hit_hh = static_cast<float>(h / 2 - shrink * turtle.scaley);
    button_set_text(b, b->text);
}

void button_set_w(BUTTON *b, float w) { button_set_w_ex(b, w, def.shrink); }
void button_set_h(BUTTON *b, float h) { button_set_h_ex(b, h, def.shrink); }
void buttons_set_default_shrink(float shrink) { def.shrink = shrink; }

// --- text

void button_set_text(BUTTON *b, const char *text) {
    CHECK_OR_RETURN(b != nullptr);
    button_set_squeeze(b, def.squeeze, def.squeeze_limit);
    b->text = text;
}

void button_set_squeeze_x(BUTTON *b, float squeeze, float limit) {
    CHECK_OR_RETURN(b != nullptr);
    double tw = b->text ? glyphs_w(b->font, b->text) * def.font_scale_x / turtle.scalex : 0;
    // Fits the text to a share of the button, up to the limit. For a button 100 wide and a squeeze
    // of 0.8, text 160 wide gets 0.5; text 40 wide would get 2 and is held at a limit of 1.
    // Missing or zero-width text gets 1, which avoids a division by zero.
    b->squeeze_x = tw != 0 ? std::min(static_cast<float>(b->w / tw * squeeze), limit) : 1.0f;
}

void button_set_squeeze_y(BUTTON *b, float squeeze, float limit) {
    CHECK_OR_RETURN(b != nullptr);
    double th = b->text ? glyphs_h(b->font, b->text) * def.font_scale_y / turtle.scaley : 0;
    b->squeeze_y = th != 0 ? std::min(static_cast<float>(b->h / th * squeeze), limit) : 1.0f;
}

void button_set_squeeze(BUTTON *b, float squeeze, float limit) {
    button_set_squeeze_x(b, squeeze, limit);
    button_set_squeeze_y(b, squeeze, limit);
}

void buttons_set_default_squeeze(float squeeze, float limit) {
    def.squeeze = squeeze;
    def.squeeze_limit = limit;
}

void buttons_set_font(FONT *font) {
    def.font = font;
    // The first font also supplies the backing sprites; a later font does not replace a table
    // already set.
    if (!def.sprites && font) def.sprites = font->first;
}

void buttons_set_sprites(SPRITE *table) { def.sprites = table; }
// The turtle's scale is multiplied in at the time of the call, so changing it later does not alter
// this default.
void buttons_set_font_scalex(float scale) { def.font_scale_x = static_cast<float>(scale * turtle.scalex); }
void buttons_set_font_scaley(float scale) { def.font_scale_y = static_cast<float>(scale * turtle.scaley); }

void buttons_set_font_scale(float scale) {
    buttons_set_font_scalex(scale);
    buttons_set_font_scaley(scale);
}

// --- colours, pulse, flags and defaults

void buttons_fg(float r, float g, float b, float a) { def.fg = {r, g, b, a}; }
void buttons_bg(float r, float g, float b, float a) { def.bg = {r, g, b, a}; }
void buttons_hi_fg(float r, float g, float b, float a) { def.hi_fg = {r, g, b, a}; }
void buttons_hi_bg(float r, float g, float b, float a) { def.hi_bg = {r, g, b, a}; }
void buttons_dis_fg(float r, float g, float b, float a) { def.dis_fg = {r, g, b, a}; }
void buttons_dis_bg(float r, float g, float b, float a) { def.dis_bg = {r, g, b, a}; }

void buttons_default_colours() {
    def.fg = kFg;
    def.bg = kBg;
    def.hi_bg = kHiBg;
    def.hi_fg = kHiFg;
    def.dis_bg = kDisBg;
    def.dis_fg = kDisFg;
}

void buttons_set_pulse(float amount, float speed) {
    def.pulse_amount = amount;
    def.pulse_speed = speed;
}

// Unlike the colours, the fade is not copied into buttons: it scales the alpha of all of them at
// drawing time.
void buttons_set_fade(float fade) { def.fade = fade; }
float buttons_fade() { return def.fade; }
void buttons_set_action(BUTTON_FN callback) { def.action = callback; }
void buttons_set_default_backing(int32_t sprite_id) { def.backing = sprite_id; }

void buttons_set_click_defaults(int no_click, int no_click_through, int press_guard) {
    def.no_click = static_cast<uint8_t>(no_click);
    def.no_click_through = static_cast<uint8_t>(no_click_through);
    def.press_guard = static_cast<uint8_t>(press_guard);
}

void buttons_set_fg_additive(int flag) { def.fg_additive = static_cast<int8_t>(flag); }
void buttons_set_bg_additive(int flag) { def.bg_additive = static_cast<int8_t>(flag); }

// --- per tick and per event

void buttons_update() {
    // The floor of 1 keeps the division sound for a rate of 0.
    const double dt = 1.0 / std::max<double>(zov_logic_rate(), 1);
    const uint32_t gen = generation;
    for (int32_t i = 0; i < count; ++i) {
        BUTTON *b = &btns[i];
        if (b->glow) {
            // A glow fades slowly: at 60 ticks a second it loses a sixtieth of itself per tick and
            // takes about 4.6 seconds to fall below 0.01, where it is cut to 0.
            b->pulse = static_cast<float>(b->pulse * (1 - dt));
            if (b->pulse < 0.01f) b->pulse = 0;
        } else {
            float s = b->pulse_speed;
            // A speed above 1 lasts one partial step: at speed 2 and 60 ticks a second, the pulse
            // goes 1, 0.6, 0. Speed 0 ends it at once.
            if ((s > 1 && b->pulse < 1) || s == 0) {
                b->pulse = 0;
            } else {
                // At speed 1 and 60 ticks a second the factor is 1 - 12 / 60 = 0.8, so a full
                // pulse is gone in 21 ticks. A large step can make the factor negative, which the
                // next line also turns into 0.
                b->pulse = static_cast<float>(b->pulse * (1 - 12 * s * dt));
                if (b->pulse < 0.01f) b->pulse = 0;
            }
        }
        if (b->callback) {
            b->callback(b, BUTTON_MSG_UPDATE);
            // A new list starts with clean per-tick state; stop walking the old one.
            if (generation != gen) return;
        }
        // Cleared after the callback, so its UPDATE message can still read what happened during
        // the tick.
        b->message = 0;
        b->hits = 0;
    }
}

int32_t button_do_click(int32_t x, int32_t y, int32_t kind) { return button_do_click_ex(x, y, 0, 0, kind); }

int32_t button_do_click_ex(int32_t x, int32_t y, int32_t device, int32_t value, int32_t kind) {
    // A release is delivered as a click message; other kinds are passed on unchanged, so event and
    // message codes must agree.
    const int32_t m = kind == BUTTON_EVENT_RELEASE ? BUTTON_MSG_CLICK : kind;
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    int32_t examined = 0;
    // Later buttons are drawn over earlier ones, so walking backwards offers the event to the
    // topmost first. The result counts the buttons looked at, hit or not: with five buttons and a
    // stop at index 3, it is 2.
    for (int32_t i = count - 1; i >= 0; --i) {
        BUTTON *b = &btns[i];
        ++examined;
        if (!is_hit(*b, px, py)) continue;
        bool skip = false;
        if (b->hits < 255) ++b->hits;
        if (kind != BUTTON_EVENT_RELEASE) {
            // Hits add up until the next buttons_update, so a guarded button takes one event a
            // tick and hit_limit can allow more. Releases are exempt, so a press is not left
            // hanging.
            if (b->press_guard && b->hits > 1) skip = true;
            if (b->hit_limit > 0 && b->hits > b->hit_limit) skip = true;
        }
        if (!skip) {
            // Stored before the dispatch, so the callback can read the pointer, message and value
            // from the button.
            b->pointer_x = px;
            b->pointer_y = py;
            b->message = static_cast<uint8_t>(m);
            b->click_value = value;
            Click c = m == BUTTON_MSG_CLICK ? dispatch_click(b, device, kind) : dispatch_other(b, m, device);
            if (c == Click::Stop) break;
        }
        // A shielding button keeps the event from the buttons under it.
        if (b->no_click_through) break;
    }
    return examined;
}

// An index above 0 draws that button alone; 0 or less draws them all, so the first button cannot
// be picked out by itself.
void buttons_draw_ex(int32_t keep_angle, int32_t only) {
    if (only > 0 && only >= count) {
        ERR_LOG(ERR_CODE_SURVIVED, "only >= count");
        return;
    }
    SPRITE *table = backing_table();
    if (!table) return;
    // Drawing changes the turtle's position, scale and colour, and callbacks may too; the copy is
    // put back after the loop.
    const auto saved = turtle;
    if (!keep_angle) turtle_set_angle(0);
    const float W = static_cast<float>(zov_w()), H = static_cast<float>(zov_h());
    const int32_t table_id = sprite_get_id(table);
    const int32_t first = only > 0 ? only : 0;
    const int32_t last = only > 0 ? only + 1 : count;
    for (int32_t i = first; i < last; ++i) {
        BUTTON *b = &btns[i];
        const float cx = b->x + b->x_offset, cy = b->y + b->y_offset;
        // A pulse shows as a smaller button: pulse 1 with amount 0.4 draws it at 0.6 of its size.
        // A glowing button keeps its full size.
        const float k = b->glow ? 1.0f : 1.0f - b->pulse * b->pulse_amount;
        if (cx + b->w < 0 || cx - b->w > W || cy + b->h < 0 || cy - b->h > H) continue;

        if (b->backing > 0) {
            SPRITE *s = sprite_get(table_id + b->backing);
            turtle_set_pos_unscaled(cx, cy);
            // Stretches the sprite over the hit area: half width 48 and a sprite 32 wide give 96 /
            // 32 = 3.
            turtle.scalex = s->w != 0 ? k * 2 * b->hit_hw / s->w : 0;
            turtle.scaley = s->h != 0 ? k * 2 * b->hit_hh / s->h : 0;
            set_colour(b->disabled ? b->dis_bg : (b->highlighted ? b->hi_bg : b->bg), def.fade);
            // The turtle is already placed, scaled and coloured, so the callback can draw its own
            // backing there; a non-zero answer leaves out the built-in one.
            if (!(b->callback && b->callback(b, BUTTON_MSG_BACKING) != 0))
                sprite_batch_plot(s, 0, b->bg_additive ? 1 : 0);
        }

        // Scales the text's anchor with the backing, so left- or right-aligned text stays at its
        // edge while the button shrinks.
        const float t = b->glow ? 1.0f : k;
        if (b->alignment == 0)
            turtle_set_pos_unscaled(cx - b->hit_hw * t, cy);
        else if (b->alignment == 2)
            turtle_set_pos_unscaled(cx + b->hit_hw * t, cy);
        else
            turtle_set_pos_unscaled(cx, cy);
        if (!b->glow) {
            turtle.scalex = k * b->font_scale_x * b->squeeze_x;
            turtle.scaley = k * b->font_scale_y * b->squeeze_y;
            set_colour(b->disabled ? b->dis_fg : (b->highlighted ? b->hi_fg : b->fg), def.fade);
        } else {
            turtle.scalex = b->font_scale_x * b->squeeze_x;
            turtle.scaley = b->font_scale_y * b->squeeze_y;
            // A glow shows its pulse as colour instead of size.
            if (1.0f - b->pulse * b->pulse_amount == 1.0f) {
                set_colour(b->fg, def.fade);
            } else {
                // Three sines 120 degrees apart run the colour through about four cycles a second.
                // The pulse is the share of that colour: at 0.25, a red of 1 mixed with A at 0
                // gives 0.75.
                const double T = zov_seconds() * 1460;
                const float A = sine_deg(T) * 0.5f + 0.5f;
                const float B = sine_deg(T + 120) * 0.5f + 0.5f;
                const float D = sine_deg(T + 240) * 0.5f + 0.5f;
                const float p = b->pulse;
                turtle.r = (1 - p) * b->fg.r + p * A;
                turtle.g = (1 - p) * b->fg.g + p * B;
                turtle.b = (1 - p) * b->fg.b + p * D;
                turtle.a = b->fg.a * def.fade;
            }
        }
        // A non-zero answer means the callback drew the caption itself, so the text is skipped.
        if (b->callback && b->callback(b, BUTTON_MSG_CAPTION) != 0) continue;
        if (b->text) {
            if (b->text_len > 0)
                glyphs_batch_plot_ex(b->font, b->text, b->text_len, b->alignment, b->fg_additive ? 1 : 0);
            else
                glyphs_batch_plot(b->font, b->text, b->alignment, b->fg_additive ? 1 : 0);
        }
    }
    turtle = saved;
}

void buttons_draw() { buttons_draw_ex(0, 0); }
