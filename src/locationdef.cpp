/*
 * Keeps the table of location definitions that scripts fill in, and picks rooms for locations from
 * them. Adding a definition makes it the target of the setters, and adding a room choice makes
 * that pool the target of the weight, count, mode and room script setters, so the calls must come
 * in that order. Script texts are compiled into named words and the definition stores the name. A
 * pick uses up the counts in the location's own choices, while the pool tags come from the
 * definition.
 */
#include "src/locationdef.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "src/console.h"
#include "src/mapgen.h"
#include "src/roomdef.h"
#include "src/scripting.h"

namespace {
// This count also tells the write-back in location_pick_room_for_locationid to leave the
// location's own entry unchanged.
constexpr int32_t RULED_OUT = -1000;  // a choice out for this pick (or this mission)

// Zeroed by locationdef_init (start-up and the scripts' locations-reset),
// filled by the location-definition words; lives until exit. Entry 0 stays
// empty: ids start at 1.
LOCATIONDEF table[LOCATIONDEF_MAX];
int count = 0;     // definitions added, and the id the setters change
int selected = 0;
// Makes the setters do nothing after a refused add, so values meant for that definition don't
// overwrite the one before it.
bool def_refused = false;   // the last add was refused
bool pool_refused = false;  // the last pool was refused
// Body each word name was last compiled from: a definition set again after
// locations-reset keeps its word when the text is the same.
std::map<std::string, std::string> compiled;

// dst must hold LOCATIONDEF_TEXT bytes. Longer text is cut and still ended by a zero; null is
// stored as empty text.
void copy_text(char *dst, const char *src) {
    std::snprintf(dst, LOCATIONDEF_TEXT, "%s", src ? src : "");
}

// This is the newest definition, not the selected one: locationdef_select doesn't redirect the
// setters.
LOCATIONDEF *current() { return count > 0 && !def_refused ? &table[count] : nullptr; }

// *index is written when a pool is returned and left alone otherwise, so callers test the result
// first.
LOCATIONDEF_POOL *last_pool(int *index) {
    LOCATIONDEF *d = current();
    if (!d || pool_refused || d->pool_count <= 0) return nullptr;
    *index = d->pool_count - 1;
    return &d->pools[*index];
}

// The text becomes a word of the locgen vocabulary, where the location
// scripts run, unless that word already holds this text; a changed text
// makes a new word that shadows the old.
void compile_named(char *field, const char *text, const char *format, int a, int b) {
    // The name carries the definition id and, for room scripts, the pool index: "locdef%d-r%ds"
    // with 3 and 0 gives locdef3-r0s.
    char name[LOCATIONDEF_TEXT];
    std::snprintf(name, sizeof name, format, a, b);
    std::string body = text ? text : "";
    auto it = compiled.find(name);
    if (it == compiled.end() || it->second != body) {
        const std::string words = "locgen{ : " + std::string(name) + " " + body + " ; }\n";
        script_inner_eval(words.c_str());
        compiled[name] = body;
    }
    // The field keeps the word's name rather than the script text, so LOCATIONDEF_TEXT doesn't
    // limit the length of a script.
    copy_text(field, name);
}

void set_def_script(char (LOCATIONDEF::*field)[LOCATIONDEF_TEXT], const char *text, const char *format) {
    if (LOCATIONDEF *d = current()) compile_named(d->*field, text, format, count, 0);
}

const char *pool_tags(int i, void *data) {
    auto *d = static_cast<LOCATIONDEF *>(data);
    return d && i >= 0 && i < LOCATIONDEF_POOLS ? d->pools[i].tags : nullptr;
}

void rule_out(WEIGHTED_ITEM *t) {
    t->count = RULED_OUT;
    t->weight = 0;
}

// -1 without a location, so the pick answers 0.
int location_index(const LOCATION *loc) { return loc ? mapgen_location_id(loc) : -1; }
}  // namespace

// ---------------------------------------------------------------- the table

void locationdef_init() {
    std::memset(table, 0, sizeof table);
    count = selected = 0;
    def_refused = pool_refused = false;
}

int locationdef_add() {
    // Entry 0 is left out, so one fewer than LOCATIONDEF_MAX fit. A full table answers 0, which is
    // no definition's id.
    if (count >= LOCATIONDEF_MAX - 1) {
        def_refused = true;
        return 0;
    }
    ++count;
    std::memset(&table[count], 0, sizeof table[count]);
    table[count].rooms_max = 3;
    selected = count;
    def_refused = pool_refused = false;
    return count;
}

int locationdef_count() { return count; }
LOCATIONDEF *locationdef_selected() { return &table[selected]; }
LOCATIONDEF *locationdef_get(int id) { return id >= 0 && id < LOCATIONDEF_MAX ? &table[id] : nullptr; }

void locationdef_select(int id) {
    if (id >= 0 && id < LOCATIONDEF_MAX) selected = id;
}

// A null pointer or one outside the table gives 0, the same as the empty entry.
int locationdef_id(const LOCATIONDEF *d) {
    if (!d || d < table || d >= table + LOCATIONDEF_MAX) return 0;
    return static_cast<int>(d - table);
}

LOCATIONDEF *locationdef_here() {
    LOCATION *loc = mapgen_location_here();
    return loc ? locationdef_get(loc->definition) : nullptr;
}

// ---------------------------------------------------------------- setters

void locationdef_set_tags(const char *text) {
    if (LOCATIONDEF *d = current()) copy_text(d->tags, text);
}

void locationdef_set_entry_tags(const char *text) {
    if (LOCATIONDEF *d = current()) copy_text(d->entry_tags, text);
}

// Afterwards the next set of each script compiles it again, even when its text hasn't changed.
void locationdef_forget_compiled() { compiled.clear(); }

void locationdef_set_script(const char *text) { set_def_script(&LOCATIONDEF::script, text, "locdef%d-s"); }
void locationdef_set_pre_script(const char *text) { set_def_script(&LOCATIONDEF::pre_script, text, "locdef%d-ps"); }
void locationdef_set_post_script(const char *text) { set_def_script(&LOCATIONDEF::post_script, text, "locdef%d-xs"); }

// The new pool's count and weight start at 0, so it adds no draws until
// locationdef_set_roomdef_count is called. A refused pool shuts off the pool setters, which keeps
// them from changing the previous pool.
void locationdef_add_roomdef_choice(const char *pattern) {
    LOCATIONDEF *d = current();
    if (!d) return;
    if (d->pool_count >= LOCATIONDEF_POOLS) {
        pool_refused = true;
        return;
    }
    int i = d->pool_count++;
    copy_text(d->pools[i].tags, pattern);
    d->choices[i] = {i, 0, 0};
    pool_refused = false;
}

void locationdef_set_roomdef_weight(int n) {
    int i;
    if (last_pool(&i)) current()->choices[i].weight = n < 0 ? 0 : n;
}

void locationdef_set_roomdef_count(int n) {
    int i;
    if (last_pool(&i)) current()->choices[i].count = n < 0 ? 0 : n;
}

// Bits gather over several calls; this word can't take one away.
void locationdef_add_roomdef_mode(int bits) {
    int i;
    if (LOCATIONDEF_POOL *p = last_pool(&i)) p->mode |= bits;
}

void locationdef_set_room_script(const char *text) {
    int i;
    if (LOCATIONDEF_POOL *p = last_pool(&i)) compile_named(p->pre_script, text, "locdef%d-r%ds", count, i);
}

void locationdef_set_room_script2(const char *text) {
    int i;
    if (LOCATIONDEF_POOL *p = last_pool(&i)) compile_named(p->post_script, text, "locdef%d-r%dx", count, i);
}

// ---------------------------------------------------------------- picks

// A definition's tags for the tag search
static const char *location_tags(int id, void *) { return id >= 0 && id < LOCATIONDEF_MAX ? table[id].tags : nullptr; }

// Answers null for an empty pattern or when nothing matches, otherwise one of the matching entries
// at random.
LOCATIONDEF *locationdef_random_pick_with_tags(const char *pattern) {
    if (!pattern || !*pattern) return nullptr;
    int found[LOCATIONDEF_MAX];
    int n = search_with_tags_ex(pattern, LOCATIONDEF_MAX, location_tags, nullptr, found);
    return n > 0 ? &table[found[rnd(0, n - 1)]] : nullptr;
}

// Draws a pool by weight, then a room by that pool's tags and the edge, and returns the room
// definition's id or 0. It works on a local copy, so a peek leaves the location as it was. Each
// call draws afresh, so a peek doesn't settle what the next pick returns.
int location_pick_room_for_locationid(int location, const char *pattern, int edge, int peek) {
    LOCATION *loc = mapgen_location(location);
    if (!loc) return 0;
    LOCATIONDEF *def = locationdef_get(loc->definition);
    if (!def) return 0;
    WEIGHTED_ITEM local[LOCATIONDEF_POOLS + 1];
    std::memcpy(local, loc->choices, sizeof local);
    // An all-zero entry after the last pool closes the list handed to choose_weighted_item.
    local[LOCATIONDEF_POOLS] = {0, 0, 0};
    int pools = loc->pool_count < 0 ? 0 : loc->pool_count > LOCATIONDEF_POOLS ? LOCATIONDEF_POOLS : loc->pool_count;

    if (pattern && *pattern) {
        int found[LOCATIONDEF_POOLS];
        int n = search_with_tags_ex(pattern, LOCATIONDEF_POOLS, pool_tags, def, found);
        if (n == 0) return 0;
        // Pools that don't match are out for this call alone.
        bool match[LOCATIONDEF_POOLS] = {};
        for (int k = 0; k < n; ++k) match[found[k]] = true;
        for (int i = 0; i < LOCATIONDEF_POOLS; ++i)
            if (!match[i]) local[i] = {0, RULED_OUT, 0};
    } else {
        // Pools with MODE_FILTERED_PICK take part just in calls that give a pattern.
        for (int i = 0; i < LOCATIONDEF_POOLS; ++i)
            if (def->pools[i].mode & MODE_FILTERED_PICK) rule_out(&local[i]);
    }

    // The positive counts add up to the limit on draws: 2, -1 and 3 give 5. The wide type holds
    // the sum of large counts.
    int64_t attempts = 0;
    for (int i = 0; i < pools; ++i)
        if (local[i].count > 0) attempts += local[i].count;

    int result = 0, chosen = -1;
    // Every miss takes a weight out of the list, so the walk ends within 17 draws.
    for (int64_t a = 0; a < attempts; ++a) {
        WEIGHTED_ITEM *t = choose_weighted_item(local);
        if (!t) break;
        int p = t->id;
        ROOMDEF *r = p >= 0 && p < LOCATIONDEF_POOLS ? roomdef_random_pick_with_tags(def->pools[p].tags, edge) : nullptr;
        if (!r) {
            // No room fits this pool, so it leaves the draw and the next round tries the others.
            rule_out(t);
            continue;
        }
        // The last use takes a pool out: a count of 1 drops to 0 and is stored as -1 with weight
        // 0, which the write-back carries into the location.
        if (--t->count == 0) {
            t->count = -1;
            t->weight = 0;
        }
        result = roomdef_id(r);
        chosen = p;
        break;
    }
    if (peek) return result;
    // Ruled-out entries are skipped, so a pool passed over in this call keeps its count and weight
    // for later ones.
    for (int i = 0; i <= LOCATIONDEF_POOLS; ++i)
        if (local[i].count != RULED_OUT) loc->choices[i] = local[i];
    // Stored one higher than the index so that 0 can mean no pool: pool 2 is kept as 3.
    loc->last_pool = chosen >= 0 ? chosen + 1 : 0;
    return result;
}

int location_pick_room_here(const char *pattern, int edge) {
    return location_pick_room_for_locationid(location_index(mapgen_location_here()), pattern, edge, 0);
}

int location_peek_room_here(const char *pattern, int edge) {
    return location_pick_room_for_locationid(location_index(mapgen_location_here()), pattern, edge, 1);
}
