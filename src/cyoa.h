// The choose-your-own-adventure dialog: one modal box with a title, a
// picture, a body text that types itself out and up to four choices. It is
// pushed over whatever screen is current and draws that screen's bottom
// state dimmed beneath itself.
#pragma once
#include <cstdint>

#include "framework/extras/buttons.h"

struct STATE;
struct CYOA_CHOICE;

typedef void (*CYOA_FUNC)(CYOA_CHOICE *c);  // native handler, told the choice taken
typedef void (*CYOA_LAYOUT_FN)();           // a pop-up layout

constexpr int CYOA_CHOICES = 4;
constexpr int CYOA_TITLE_MAX = 40;
constexpr int CYOA_TEXT_MAX = 4999;
constexpr int CYOA_CHOICE_TEXT_MAX = 79;

// One choice; cleared with the dialog by cyoa_start.
struct CYOA_CHOICE {
    char text[80];         // caption
    int32_t id;            // what cyoa_chosen_id answers
    int32_t charid;        // character whose head is the icon
    int32_t iconid;        // sprite id of the 16-pixel icon
    int32_t index;         // position 0..3
    int32_t esc_default;   // taken by Esc or back
    CYOA_FUNC func;        // native handler
    uint32_t handle;       // script handler (word handle)
    BUTTON_FN draw;        // icon drawer
};

// The one dialog record: static, cleared whole by cyoa_start.
struct CYOA_INFO {
    char title[41];
    char title_popup_label[41];
    CYOA_LAYOUT_FN title_popup_fn;  // when set, the title bar gets a pop-up button
    char text[5000];
    const char *textp;     // where the shown text begins; MORE moves it on
    int32_t typed;         // characters of the shown text typed so far
    int32_t length;        // characters to type
    int32_t more;          // the shown text does not fit the text box
    int32_t fit_length;    // characters of the shown text that fit
    int32_t count;         // choices added, 0..4
    int32_t overflow;      // a fifth choice was added: setters ignored from then on
    CYOA_CHOICE choices[CYOA_CHOICES];
    uint8_t clickspeed;    // ticks a taken choice blinks
    int32_t textmode;      // body alignment
    int32_t selected;      // choice clicked, -1 none
    int32_t blink;         // ticks of the blink still to run
    int32_t picked;        // choice taken
    int32_t fade;          // >0 ticks before the layout; <0 after a choice
    CYOA_FUNC callback;    // fallback handler
    BUTTON_FN picture;     // draws the picture beside the text
    float tint_r, tint_g, tint_b;  // event-card tint
    int32_t picture_param; // event-card sprite id or character id
    int32_t icon_hint;     // turn frame of a lone figure
    int32_t hint;          // kept for the caller
    int32_t stamp;         // zov_ticks at the latest update
};

// Cleared by cyoa_start as each dialog is built (cyoa_reset for tests);
// the dialog module owns it, the dialog words fill it. Lives until exit.
extern CYOA_INFO cyoa_info;
extern STATE cyoa_state;
extern STATE cyoa_state_resume;

// --- module state (tests)
void cyoa_reset();  // the record zeroed, as at start-up

// --- building a dialog; choice setters act on the last choice added (choice 0 while none)
void cyoa_start(CYOA_FUNC callback);
void cyoa_set_title(const char *text);
void cyoa_set_title_popup_button(const char *label, CYOA_LAYOUT_FN layout);
void cyoa_set_text(const char *text);
void cyoa_append_text(const char *text);
void cyoa_set_textmode(int32_t mode);
void cyoa_set_fade(int32_t ticks);
void cyoa_set_clickspeed(int32_t ticks);  // low 8 bits; 0 acts as 1
CYOA_CHOICE *cyoa_add_choice();           // null with four already (overflow set)
CYOA_CHOICE *cyoa_set_choice_text(const char *text);
CYOA_CHOICE *cyoa_set_choice_id(int32_t id);
CYOA_CHOICE *cyoa_set_choice_charid(int32_t charid);
CYOA_CHOICE *cyoa_set_choice_iconid(int32_t sprite_id);
CYOA_CHOICE *cyoa_set_choice_func(CYOA_FUNC fn);
CYOA_CHOICE *cyoa_set_choice_handle(uint32_t handle);
CYOA_CHOICE *cyoa_set_choice_esc_default(int32_t flag);
void cyoa_set_image_icon(int32_t sprite_id);
void cyoa_set_image_icon_rgb(float r, float g, float b);
void cyoa_set_character_icon(int32_t charid);
void cyoa_set_icon_handler(int32_t param, BUTTON_FN draw);  // 0 and null remove the picture
void cyoa_set_icon_hint(int32_t value);
void cyoa_set_hint(int32_t value);
int32_t cyoa_hint();
void cyoa_just_ok(const char *text);
void cyoa_yesno(const char *text, const char *affirm, const char *decline, CYOA_FUNC fn);

// --- reading the result
int32_t cyoa_picked();
int32_t cyoa_chosen_id();        // 0 when picked is outside 0..3
int32_t cyoa_chosen_charid();
const char *cyoa_chosen_text();  // null when picked is outside 0..3
int cyoa_is_active();
int cyoa_is_typing();            // the shell hides the cursors meanwhile
int cyoa_show();                 // always 1

// --- button handlers and drawers
int32_t cyoa_btn_choice(BUTTON *b, int32_t msg);
int32_t cyoa_more_btn(BUTTON *b, int32_t msg);
