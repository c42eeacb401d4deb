// Location definitions: the table the scripts fill at start-up (weighted
// pools of room templates by tags, with scripts compiled once into named
// words), and the room picks over a running location's pools.
#pragma once
#include <cstdint>

#include "framework/core/rnd.h"

constexpr int LOCATIONDEF_MAX = 256;  // id 0 stays empty; ids 1..255 in order
constexpr int LOCATIONDEF_TEXT = 41;  // at most 40 characters and the terminator
constexpr int LOCATIONDEF_POOLS = 16;
constexpr int MODE_FILTERED_PICK = 1;  // keeps a pool out of picks that name no pattern

struct LOCATIONDEF_POOL {
    int32_t mode;                          // MODE_ bits
    char tags[LOCATIONDEF_TEXT];           // tag pattern of the pool's templates
    char pre_script[LOCATIONDEF_TEXT];     // word run before a room of the pool is plotted, "locdef%d-r%ds"
    char post_script[LOCATIONDEF_TEXT];    // word run after it, "locdef%d-r%dx"
};

// One location definition; the table lives from start-up to exit and is
// cleared by locationdef_init.
struct LOCATIONDEF {
    char tags[LOCATIONDEF_TEXT];         // words that region choices find it by
    char entry_tags[LOCATIONDEF_TEXT];   // pattern of the entry room's template
    char script[LOCATIONDEF_TEXT];       // set-up word "locdef%d-s", empty when none
    char pre_script[LOCATIONDEF_TEXT];   // word before each room, "locdef%d-ps"
    char post_script[LOCATIONDEF_TEXT];  // word after each room, "locdef%d-xs"
    WEIGHTED_ITEM choices[LOCATIONDEF_POOLS + 1];  // {pool index, count, weight}; the zero triple ends the list
    LOCATIONDEF_POOL pools[LOCATIONDEF_POOLS];
    int32_t pool_count;                  // 0..16
    int32_t rooms_max;                   // 0..255, default 3
};

// --- the table
void locationdef_init();  // all 256 cleared, count and selection 0 (start-up, locations-reset)
int locationdef_add();    // the new id, now current and selected; 0 when 255 exist
int locationdef_count();
LOCATIONDEF *locationdef_selected();
LOCATIONDEF *locationdef_get(int id);  // 0..255, else null
void locationdef_select(int id);       // 0..255
int locationdef_id(const LOCATIONDEF *d);  // 0 for null
LOCATIONDEF *locationdef_here();       // the definition of the selected map's location, or null

// --- setters of the current definition. After a refused add they do
// nothing until an add succeeds; the pool setters likewise after a refused pool.
void locationdef_set_tags(const char *text);
void locationdef_set_entry_tags(const char *text);
void locationdef_set_script(const char *text);       // compiled as "locdef%d-s"
void locationdef_set_pre_script(const char *text);   // "locdef%d-ps"
void locationdef_set_post_script(const char *text);  // "locdef%d-xs"
void locationdef_add_roomdef_choice(const char *pattern);  // a pool and its triple {index, 0, 0}
void locationdef_set_roomdef_weight(int n);  // the last pool's; negatives as 0
void locationdef_set_roomdef_count(int n);
void locationdef_add_roomdef_mode(int bits);
void locationdef_forget_compiled();  // at each boot: the words made from texts are gone
void locationdef_set_room_script(const char *text);   // the last pool's, "locdef%d-r%ds"
void locationdef_set_room_script2(const char *text);  // "locdef%d-r%dx"

// --- picks
LOCATIONDEF *locationdef_random_pick_with_tags(const char *pattern);  // uniform among the matches, or null
// ROOMDEF id from the location's pools (consumed unless peek), or 0.
int location_pick_room_for_locationid(int location, const char *pattern, int edge, int peek);
int location_pick_room_here(const char *pattern, int edge);
int location_peek_room_here(const char *pattern, int edge);
