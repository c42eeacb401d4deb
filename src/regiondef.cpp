/*
 * Holds the one region definition that the scripts build up and hands out location ids from its
 * weighted choices. Setters fill the static region; region_configure copies the choice triples
 * into the game record's mission block; region_pick_location then uses up counts and weights in
 * that copy, so the definition stays whole for the next mission. Tag patterns and texts are not
 * copied: picks read them from region by choice index.
 */
#include "src/regiondef.h"

#include <cctype>
#include <cstring>

#include "src/game.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "src/console.h"
#include "src/main_text.h"
#include "src/scripting.h"

namespace {
constexpr int32_t RULED_OUT = -1000;  // a choice out for the rest of the mission

// Zeroed by regiondef_init (the scripts' region word starts a new one); kept
// across games: the boot script defines the first region.
REGIONDEF region;
// The working copy lives in the game record's per-mission block.
REGION_MISSION &mission = game.mission.region_pick;
bool choice_refused = false;  // the last choice added was refused

// Writes at most 39 characters plus the terminator, so the last index touched is 39 of 41. A null
// src gives an empty string.
void copy_text(char *dst, const char *src) {
    size_t n = 0;
    if (src)
        for (; n < REGIONDEF_TEXT - 2 && src[n]; ++n)
            dst[n] = std::isspace(static_cast<unsigned char>(src[n])) ? ' ' : src[n];
    dst[n] = 0;
}

// Null when there is no choice or the last one was refused; index is written only on success.
// Without the refusal test, settings meant for a 17th choice would land on the 16th.
REGIONDEF_CHOICE *last_choice(int *index) {
    if (choice_refused || region.choice_count <= 0) return nullptr;
    *index = region.choice_count - 1;
    return &region.records[*index];
}
}  // namespace

REGIONDEF *regiondef_here() { return &region; }
REGION_MISSION *region_mission() { return &mission; }
int regiondef_id() { return 0; }

void regiondef_init() {
    static const char line[] = "** REGIONDEF INIT**\n";
    console_write("%s", line);
    if (session.textpad_echo) main_textpad_append(line);
    std::memset(&region, 0, sizeof region);
    // Index 0 is a real choice, so the zeroing above can't stand for no pick.
    region.last_picked = -1;
    choice_refused = false;
}

int regiondef_start() {
    regiondef_init();
    region.locations_max = 3;
    region.w = 40;
    region.h = 25;
    return 1;
}

void regiondef_set_tags(const char *text) { copy_text(region.tags, text); }
void regiondef_set_script(const char *text) { copy_text(region.script, text); }
void regiondef_set_pre_script(const char *text) { copy_text(region.pre_script, text); }
void regiondef_set_post_script(const char *text) { copy_text(region.post_script, text); }

void regiondef_start_locdef_choice(const char *pattern) {
    if (region.choice_count >= REGIONDEF_CHOICES) {
        choice_refused = true;
        return;
    }
    int i = region.choice_count++;
    std::memset(&region.records[i], 0, sizeof region.records[i]);
    copy_text(region.records[i].tags, pattern);
    // The id is the index into records; region_pick_location uses it to get from a drawn item back
    // to its tags.
    region.choices[i] = {i, 0, 0};
    choice_refused = false;
}

void regiondef_set_locdef_weight(int n) {
    int i;
    if (last_choice(&i)) region.choices[i].weight = n < 0 ? 0 : n;
}

void regiondef_set_locdef_count(int n) {
    int i;
    if (last_choice(&i)) region.choices[i].count = n < 0 ? 0 : n;
}

void regiondef_set_loc_script(const char *text) {
    int i;
    if (REGIONDEF_CHOICE *c = last_choice(&i)) copy_text(c->pre_script, text);
}

void regiondef_set_loc_script2(const char *text) {
    int i;
    if (REGIONDEF_CHOICE *c = last_choice(&i)) copy_text(c->post_script, text);
}

int region_configure() {
    region.last_picked = -1;  // no pick yet this mission
    std::memcpy(mission.choices, region.choices, sizeof mission.choices);
    mission.choices[REGIONDEF_CHOICES] = {0, 0, 0};
    mission.choice_count = region.choice_count;
    mission.locations_max = region.locations_max;
    if (region.script[0]) return scriptf_do("regiondef{ %s\n }", region.script);
    return region.locations_max;
}

int region_pick_location() {
    if (locationdef_count() == 0) return 0;
    int n = mission.choice_count < 0 ? 0 : mission.choice_count > REGIONDEF_CHOICES ? REGIONDEF_CHOICES
                                                                                     : mission.choice_count;
    region.last_picked = -1;
    if (n == 0) return 0;
    // The counts add up to the draw limit: 2 and 3 allow five draws. 64 bits hold the sum of
    // sixteen large counts without overflow.
    int64_t attempts = 0;
    for (int i = 0; i < n; ++i)
        if (mission.choices[i].count > 0) attempts += mission.choices[i].count;
    // Each miss takes a weight out of the list, so the walk ends within 17 draws.
    for (int64_t a = 0; a < attempts; ++a) {
        WEIGHTED_ITEM *t = choose_weighted_item(mission.choices);
        if (!t) return 0;
        int c = t->id;
        LOCATIONDEF *d =
            c >= 0 && c < REGIONDEF_CHOICES ? locationdef_random_pick_with_tags(region.records[c].tags) : nullptr;
        if (!d) {
            t->count = RULED_OUT;
            t->weight = 0;
            continue;
        }
        // A count of 2 drops to 1 and keeps its weight; a count of 1 reaches 0, so it is marked -1
        // and loses its weight.
        if (--t->count <= 0) {
            t->count = -1;
            t->weight = 0;
        }
        region.last_picked = c;
        return locationdef_id(d);
    }
    return 0;
}
