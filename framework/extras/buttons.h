// GUI buttons: a list of up to 300 rectangles laid out on a grid inside a layout box,
// hit-tested by pointer events, pulsed, and drawn with a backing sprite and a caption.
#pragma once
#include <cstdint>

struct BUTTON;
struct FONT;
struct SPRITE;
struct STATE;

enum { BUTTON_MAX = 300 };

// Message codes passed to button callbacks.
enum {
    BUTTON_MSG_INIT = 0,      // at creation; answer ignored
    BUTTON_MSG_PRESS = 1,     // a press hit the button
    BUTTON_MSG_MOTION = 2,    // a pointer moved over it (other event kinds pass through unchanged)
    BUTTON_MSG_CLICK = 3,     // release or click: 0 nothing, non-zero enters the target, -1000 stops the test
    BUTTON_MSG_UPDATE = 5,    // once a tick
    BUTTON_MSG_BACKING = 6,   // before the backing: non-zero skips the default backing
    BUTTON_MSG_CAPTION = 7,   // before the text: non-zero skips the default text
};
enum { BUTTON_ANSWER_STOP = -1000 };

// Input event kinds the hit test takes; other codes reach callbacks like a motion.
enum { BUTTON_EVENT_PRESS = 1, BUTTON_EVENT_MOTION = 2, BUTTON_EVENT_CLICK = 3, BUTTON_EVENT_RELEASE = 4 };

typedef int32_t (*BUTTON_FN)(BUTTON *b, int32_t msg);

struct BUTTON_RGBA {
    float r, g, b, a;
};

// One button. The table is cleared by every buttons_start; the screen that built the
// list owns its texts and creator fields. Positions and sizes are window pixels.
struct BUTTON {
    int32_t index;            // slot in the table
    int32_t id;               // the creator's identifier
    int32_t backing;          // backing sprite id; 0 or below for none
    int32_t tag;              // for the creator
    float x, y;               // centre
    float x_offset, y_offset; // added to the centre for drawing and hit testing
    float w, h;
    float hit_hw, hit_hh;     // hit box half-sizes; the backing is drawn at twice these
    BUTTON_RGBA fg, bg, hi_bg, hi_fg, dis_bg, dis_fg;
    int8_t bg_additive, fg_additive;  // draw into the additive sprite batch
    float pulse;              // 0..1, set by activity, decays every tick
    float pulse_amount;       // shrink at full pulse
    float pulse_speed;        // decay speed
    uint8_t glow;             // keeps its size; the caption moves toward a rainbow instead
    float squeeze_x, squeeze_y;       // text scale that fits the caption to the button
    float font_scale_x, font_scale_y; // text scale, pen scale included
    float pointer_x, pointer_y;       // last event that hit the button
    uint8_t highlighted, disabled, no_click, no_click_through, press_guard;
    uint8_t alignment;        // 0 left, 1 centre, 2 right
    uint8_t message;          // message of the last hit this tick; 0 after each update
    uint8_t press_device, motion_device, click_device;  // device + 1; 0 none
    uint8_t hits;             // events that hit it this tick
    uint8_t hit_limit;        // 0 none
    const char *text;         // owned by the creator
    int32_t text_len;         // above 0: only that many characters are drawn
    double stamp;             // for the creator
    int32_t click_value;      // value passed with the last event that hit it
    int32_t tag2;             // for the creator
    STATE *target;            // entered after an accepted click
    BUTTON_FN callback;
    // Creator fields: cleared at creation, never read by this module.
    void *data;               // stick record, value cell, function or state
    int32_t limit;
    int32_t icon;
    int32_t image;
    float image_w, image_h;
    float margin_x, margin_y;
    float grid[5];
    FONT *font;
    void *link;               // for the creator
};

// --- list and creation
void buttons_init();                   // restores every module default and empties the list
void buttons_start();                  // empties the list; the generation moves on
uint32_t buttons_generation();         // moved on by every buttons_start
BUTTON *button_ex(float gx, float gy, int32_t id, const char *text, BUTTON_FN callback);  // null when full
BUTTON *button(float gx, float gy, int32_t id, const char *text);
BUTTON *button_label(float gx, float gy, const char *text);
void button_init(BUTTON *b);           // message 0, then refits the caption
void buttons_reset_to(int32_t count);  // drops the buttons from count on
int32_t buttons_count();
int32_t button_count();
BUTTON *button_get(int32_t index);     // a zeroed scratch record for a bad index

// --- placement and size
void button_set_box(float left, float top, float right, float bottom);
float *button_box();                   // left, top, right, bottom; callers may write
float button_box_left();
float button_box_top();
float button_box_right();
float button_box_bottom();
void button_set_layout(float across, float down);
float buttons_layout_w();
float buttons_layout_h();
void button_set_w(BUTTON *b, float w);
void button_set_h(BUTTON *b, float h);
void button_set_w_ex(BUTTON *b, float w, float shrink);
void button_set_h_ex(BUTTON *b, float h, float shrink);
void buttons_set_default_shrink(float shrink);

// --- text
void button_set_text(BUTTON *b, const char *text);
void button_set_squeeze_x(BUTTON *b, float squeeze, float limit);
void button_set_squeeze_y(BUTTON *b, float squeeze, float limit);
void button_set_squeeze(BUTTON *b, float squeeze, float limit);
void buttons_set_default_squeeze(float squeeze, float limit);
void buttons_set_font(FONT *font);     // also the backing table when none is set
void buttons_set_sprites(SPRITE *table);
void buttons_set_font_scalex(float scale);  // times the pen's x scale
void buttons_set_font_scaley(float scale);
void buttons_set_font_scale(float scale);

// --- colours, pulse, flags and defaults for new buttons
void buttons_fg(float r, float g, float b, float a);
void buttons_bg(float r, float g, float b, float a);
void buttons_hi_fg(float r, float g, float b, float a);
void buttons_hi_bg(float r, float g, float b, float a);
void buttons_dis_fg(float r, float g, float b, float a);
void buttons_dis_bg(float r, float g, float b, float a);
void buttons_default_colours();
void buttons_set_pulse(float amount, float speed);
void buttons_set_fade(float fade);     // multiplies every alpha when drawing
float buttons_fade();
void buttons_set_action(BUTTON_FN callback);
void buttons_set_default_backing(int32_t sprite_id);
void buttons_set_click_defaults(int no_click, int no_click_through, int press_guard);
void buttons_set_fg_additive(int flag);
void buttons_set_bg_additive(int flag);

// --- per tick and per event
void buttons_update();
int32_t button_do_click(int32_t x, int32_t y, int32_t kind);
// Hit test and dispatch of one event; returns the number of buttons examined.
int32_t button_do_click_ex(int32_t x, int32_t y, int32_t device, int32_t value, int32_t kind);
void buttons_draw_ex(int32_t keep_angle, int32_t only);
void buttons_draw();
