// Road messages: the blurb queue the scripts fill, the visible slots beside
// the road with their slide and typing, the blurb makers and the head and
// event-icon drawing the slots use.
#pragma once
#include <cstdint>

struct BUTTON;
struct CHARACTER;

constexpr int BLURB_QUEUE = 256;  // 255 usable: one entry is kept free
constexpr int BLURB_SLOTS = 5;    // three while the road theme is 4 or more
constexpr int BLURB_ICON_MAX = 25;

// A queued blurb or a visible slot (the fields marked "slots" are theirs only).
struct BLURB {
    int32_t charid;     // who speaks or is concerned; 0 none
    char label[120];    // slots: what the button shows, typed out
    char text[120];     // the message
    int32_t typed;      // slots: characters shown so far
    uint8_t mode;       // 0 shown at once with a blip; else typed with babble
    uint8_t tab;        // carried, never read by the display
    int32_t countdown;  // slots: 15 at filling, the slide-in
    int32_t typing;     // slots: 33 at filling, the typed count while typing, then 0
    int32_t flash;      // counted down each frame while above 0
    int32_t icon;       // event icon 0..25
    int32_t duration;   // queue: ticks it stays current
};

// The visible slots and their header: live from start, cleared with the queue.
struct CHARBLURBS {
    float y0;           // centre y of the first slot button
    float dy;           // distance between two slot buttons
    int32_t delay;      // 15 when a blurb was just shown: the list's upward slide
    int32_t counter;    // blurbs shown so far
    int32_t next;       // the slot the next blurb takes
    int32_t shown;      // slots filled so far
    BLURB slots[BLURB_SLOTS];
};

// Cleared by team_clear_blurbs: as the road is entered and at the first
// blurb layout. Lives until exit.
extern CHARBLURBS charblurbs;

// --- module state (tests)
void roadmsg_reset();  // the queue, the slots and the first-layout flag as at start
int team_blurbs_queued();  // entries waiting, the current one included
const BLURB *team_blurb_queued_at(int n);  // the n-th of them, oldest first; null past the end

// --- the queue; the last blurb is the newest entry
int team_queue_blurb(int32_t charid, int32_t icon, int32_t mode, int32_t tab, const char *text,
                     int32_t duration);  // 1 stored, 0 full or dropped
void team_set_last_blurb_charid(int32_t value);
void team_set_last_blurb_icon(int32_t value);
void team_set_last_blurb_tab(int32_t value);
void team_set_last_blurb_dur(int32_t value);
void team_set_last_blurb_flash(int32_t value);
void team_set_last_blurb_text(const char *text);
const char *team_get_last_blurb_text();
void team_clear_blurbs();

// --- makers: each answers the text it queued, or a marker when the character is missing
const char *team_blurb_say(CHARACTER *c, const char *text);
const char *team_blurb_emit(CHARACTER *c, const char *text);
const char *team_blurb_stat_change(CHARACTER *c, int32_t stat, int32_t change);
const char *team_blurb_stat_revealed(CHARACTER *c, int32_t stat);
const char *team_blurb_loot_change(int32_t kind, int32_t change);

// --- display, run by the road scene
int team_blurb_slot_count();
void team_layout_blurbs(int flag);  // flag: the road without a party (theme 4)
void team_update_blurbs();          // once a road tick
int32_t btn_blurb(BUTTON *b, int32_t msg);
