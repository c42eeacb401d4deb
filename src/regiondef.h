// The region definition: the one current REGIONDEF the scripts define, its
// weighted choices of location definitions by tags, and the mission's
// working copy of those choices that the location picks consume.
#pragma once
#include <cstdint>

#include "framework/core/rnd.h"

constexpr int REGIONDEF_TEXT = 41;   // at most 39 characters are copied
constexpr int REGIONDEF_CHOICES = 16;

struct REGIONDEF_CHOICE {
    char tags[REGIONDEF_TEXT];         // pattern over LOCATIONDEF tags
    char pre_script[REGIONDEF_TEXT];   // location pre-script text
    char post_script[REGIONDEF_TEXT];  // location post-script text (stored only)
};

// Cleared when a new game starts, not by a mission start: it stays until the
// scripts define another region. Reached only through regiondef_here, so the
// game record can take it in.
struct REGIONDEF {
    char tags[REGIONDEF_TEXT];
    char script[REGIONDEF_TEXT];       // run as "regiondef{ %s\n }" when the region map is made
    char pre_script[REGIONDEF_TEXT];   // stored only
    char post_script[REGIONDEF_TEXT];  // run the same way after the party is placed
    int32_t start_mode;
    int32_t no_outside;  // a small closed yard with one door
    int32_t no_prefab;   // stored only
    int32_t no_rest;
    int32_t on_foot;
    WEIGHTED_ITEM choices[REGIONDEF_CHOICES + 1];  // {choice index, count, weight}, zero triple last
    REGIONDEF_CHOICE records[REGIONDEF_CHOICES];
    int32_t last_picked;    // choice the last location pick used, -1 none
    int32_t choice_count;   // 0..16
    int32_t locations_max;  // 0..255, default 3
    int32_t w, h;           // region map size in tiles, default 40 x 25
};

// The mission's copy of the choices (cleared at every mission start, filled
// by region_configure); picks consume counts here only.
struct REGION_MISSION {
    WEIGHTED_ITEM choices[REGIONDEF_CHOICES + 1];
    int32_t choice_count;
    int32_t locations_max;
};

// --- the record
REGIONDEF *regiondef_here();
REGION_MISSION *region_mission();
int regiondef_id();     // 0: there is one region definition
void regiondef_init();  // "** REGIONDEF INIT**\n", then zeroed
int regiondef_start();  // regiondef_init, then locations max 3, 40 x 25; 1

// --- setters: at most 39 characters, every whitespace character a blank
void regiondef_set_tags(const char *text);
void regiondef_set_script(const char *text);
void regiondef_set_pre_script(const char *text);
void regiondef_set_post_script(const char *text);
void regiondef_start_locdef_choice(const char *pattern);  // a choice and its triple {index, 0, 0}
// The last added choice's; nothing without one, or after a refused 17th.
void regiondef_set_locdef_weight(int n);  // negatives as 0
void regiondef_set_locdef_count(int n);
void regiondef_set_loc_script(const char *text);
void regiondef_set_loc_script2(const char *text);

// --- the mission
int region_configure();      // the working copy, then the region script's result, or locations max
int region_pick_location();  // a LOCATIONDEF id, 0 when none
