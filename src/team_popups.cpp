// The party model: team queries, the trunk, the load-up and the Equip and
// Role pages of the team tab screens.
#include "src/zombies.h"
#include "src/team.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/character.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/regiondef.h"
#include "src/screen_utils.h"
#include "src/weapons.h"

namespace {

// The tag tells equip_click what a button's id means: a character's weapon slot for the first
// kind, a trunk slot for the second.
enum { KIND_WEAPON = 1, KIND_TRUNK = 2 };  // button tags on the Equip page
enum { BACK_TRUNK = 130, BACK_TRUNK_SRC = 179, BACK_WEAPON_SRC = 129, BACK_TRASH = 191 };

// The first click of a two-click move. Read it through team_equip_source, because a rebuilt page
// has a new button list and this pointer may then name something else.
BUTTON *src_btn = nullptr;
uint32_t src_generation = 0;  // the button list src_btn belongs to
double trash_stamp = -1;      // zov_seconds when the can was last emptied

// Adding in 64 bits means two int32 values cannot wrap before the clamp: 2147483647 plus 1 stays
// 2147483647. Called with a zero, it simply narrows a 64-bit total.
int32_t sat_add(int64_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Weapon ids come from scripts and stored games: one outside the table reads
// as a weapon with no ammunition that stacks.
const WEAPON_INFO *wdef(int32_t id) {
    // A static record, so the pointer outlives the call and callers can read fields without a null
    // test.
    static const WEAPON_INFO none{};
    return id >= 0 && id < WEAPON_COUNT ? weapon_info(id) : &none;
}
// Such a weapon's count belongs to that one item, so two stacks of it are never merged, only moved
// or swapped.
bool charges(int32_t id) { return wdef(id)->stack_as_charges != 0; }
// Kind 0 stands for no loot. The upper bound matters because the kind is used as an index into
// arrays of LOOT_KINDS entries.
bool loot_kind(int k) { return k >= 1 && k < LOOT_KINDS; }

GAME_TRUNK_WEAPON *trunk() { return game.trunk; }

// The first fitting slot wins, whether empty or holding a stack that can grow. An empty slot 0 is
// therefore taken before a matching stack in slot 3, and the next team_organize_trunk joins the
// two.
int find_add_slot(int id) {
    for (int i = 0; i < GAME_TRUNK_WEAPONS; ++i) {
        const GAME_TRUNK_WEAPON &s = trunk()[i];
        if (!s.weapon || (s.weapon == id && !charges(id))) return i;
    }
    return -1;
}

// A character's slot fields, for exchanging whole records.
struct SLOT_REF {
    int32_t *stack, *weapon, *nodrop;
};
// Any number other than 1 or 2 gives the first slot, so the caller must check the range
// beforehand, as equip_click does.
SLOT_REF slot_ref(CHARACTER *c, int s) {
    if (s == 1) return {&c->stackedb, &c->weaponb, &c->weapon_nodropb};
    if (s == 2) return {&c->stackedc, &c->weaponc, &c->weapon_nodropc};
    return {&c->stackeda, &c->weapona, &c->weapon_nodropa};
}

// Nobody selected is no character: record 0 belongs to no one.
CHARACTER *selected_chara() {
    CHARACTER *c = chara_get(get_selected_charid());
    return c && chara_id(c) ? c : nullptr;
}

}  // namespace

void team_popups_reset() {
    src_btn = nullptr;
    src_generation = 0;
    trash_stamp = -1;
}

// ---- team queries --------------------------------------------------------------

int team_leader_charid() { return game.leader_charid; }
bool region_no_rest() { return regiondef_here()->no_rest != 0; }

int team_slot_char(int slot) { return slot >= 0 && slot < GAME_TEAM_SLOTS ? game.team_charid[slot] : 0; }

int team_leader_slot() {
    // The non-zero test keeps an empty slot from matching when leader_charid is itself 0. Slot 0
    // is also a real answer, so the result alone does not prove that a leader was found.
    for (int i = 0; i < GAME_TEAM_SLOTS; ++i)
        if (game.team_charid[i] && game.team_charid[i] == game.leader_charid) return i;
    return 0;
}

// Members are packed to the front of ids, so gaps between slots do not change their chances. Dead
// members can be drawn too. With nobody in the party, rnd is not called at all.
int team_random() {
    int ids[GAME_TEAM_SLOTS], n = 0;
    for (int32_t id : game.team_charid)
        if (id) ids[n++] = id;
    return n ? ids[rnd(0, n - 1)] : 0;
}

// Shuffles the members with a private generator started from seed, so the same seed and party give
// the same order on every call. Asking for i = 0, 1, 2 in separate calls thus visits three members
// once each. With three members, place 0 draws from 0..2, place 1 from 1..2, and place 2 keeps
// what is left.
int team_random_order(int seed, int i) {
    int ids[GAME_TEAM_SLOTS], n = 0;
    for (int32_t id : game.team_charid)
        if (id) ids[n++] = id;
    uint32_t state = static_cast<uint32_t>(seed);
    for (int j = 0; j < n; ++j) std::swap(ids[j], ids[rnd_ex(&state, j, n - 1)]);
    return i >= 0 && i < n ? ids[i] : 0;
}

// With alive zero the dead are counted as well, which is how team_count and team_count_loc use it.
int team_count_loc_ex(int loc, int alive) {
    int n = 0;
    for (int32_t id : game.team_charid) {
        if (!id) continue;
        const CHARACTER *c = chara_get(id);
        if (!c || (loc >= 0 && c->location != loc) || (alive && c->health <= 0)) continue;
        ++n;
    }
    return n;
}

int team_count_loc(int loc) { return team_count_loc_ex(loc, 0); }
int team_count() { return team_count_loc_ex(-1, 0); }

// n counts down over the members that pass the tests, starting at 0. If the slots hold 7 (dead),
// nobody and 9 (alive), n = 0 gives 9 and n = 1 gives 0. A negative n never reaches zero and also
// gives 0.
int team_at_loc(int n, int loc) {
    for (int32_t id : game.team_charid) {
        if (!id) continue;
        const CHARACTER *c = chara_get(id);
        if (!c || c->health <= 0 || (loc >= 0 && c->location != loc)) continue;
        if (n-- == 0) return id;
    }
    return 0;
}

int team_count_temps() {
    int n = 0;
    for (int i = 0; i < GAME_TEAM_SLOTS; ++i) {
        // Here i is a place among the living members, not a slot. Past the last one team_at_loc
        // answers 0, and the chara_id test drops the record belonging to no one.
        const CHARACTER *c = chara_get(team_at_loc(i, LOCATION_MISSION));
        if (c && chara_id(c) && c->temp) ++n;
    }
    return n;
}

// Both terms count living members at LOCATION_MISSION, so a dead temp is missing from each and
// does not upset the difference.
int team_count_permanent_members() {
    return std::max(0, team_count_loc_ex(LOCATION_MISSION, 1) - team_count_temps());
}

// ---- the trunk ---------------------------------------------------------------------

void team_organize_trunk() {
    // Later stacks are poured into the first of their kind, and nothing is shifted to close the
    // gaps: A2, empty, A3 becomes A5, empty, empty. Slot 14 takes part like the others, so a
    // matching stack in the trash is drawn back into an earlier slot.
    for (int i = 0; i < GAME_TRUNK_WEAPONS - 1; ++i) {
        const int32_t w = trunk()[i].weapon;
        if (!w || charges(w)) continue;
        for (int j = i + 1; j < GAME_TRUNK_WEAPONS; ++j) {
            if (trunk()[j].weapon != w) continue;
            trunk()[i].count = sat_add(trunk()[i].count, trunk()[j].count);
            trunk()[j] = {0, 0};
        }
    }
}

int team_count_trunk_weapon(int id) {
    int64_t n = 0;
    for (const GAME_TRUNK_WEAPON &s : game.trunk)
        if (id < 0 ? s.weapon != 0 : s.weapon == id) n += s.count;
    return sat_add(n, 0);
}

int team_clear_trunk_weapon(int id) {
    int64_t n = 0;
    for (GAME_TRUNK_WEAPON &s : game.trunk) {
        if (id >= 0 && s.weapon != id) continue;
        n += s.count;
        s = {0, 0};
    }
    return sat_add(n, 0);
}

int team_try_add_trunk_weapon(int id, int n) {
    // Merging first may free a slot. Any merge leaves an empty slot, so if the add still fails,
    // nothing was merged and the trunk is as it was.
    team_organize_trunk();
    const int k = find_add_slot(id);
    if (k < 0) return 0;
    GAME_TRUNK_WEAPON &s = trunk()[k];
    // An empty slot's old count is ignored, which is why this is worked out before the weapon is
    // written. The result stays within 0..255: adding 10 to 250 stores 255 and still reports
    // success.
    s.count = std::clamp(sat_add(s.weapon ? s.count : 0, n), 0, 255);
    s.weapon = id;
    return 1;
}

// Both results are non-zero, so a caller that needs to know about the overwritten trash must
// compare with 1 rather than test for truth.
int team_add_trunk_weapon(int id, int n) {
    if (team_try_add_trunk_weapon(id, n)) return 1;
    trunk()[TEAM_TRUNK_TRASH] = {id, std::clamp(n, 0, 255)};
    return -1;
}

// Four cases: an empty trunk slot takes the weapon, a bare character slot takes the trunk's stack,
// equal stackable weapons are joined in the trunk, and anything else is exchanged by way of a
// spare trunk slot. The no-drop rule is not checked here; chara_weapon_swap_slot_with_trunk does
// that first.
int move_stack_between_trunk(CHARACTER *chara, int slot, int t) {
    CHECK_OR_RETURN(chara, 0);
    if (t < 0 || t >= GAME_TRUNK_WEAPONS) {
        ERR_LOG(ERR_CODE_SURVIVED, "trunkslot < 15");
        return 0;
    }
    if (slot < 0 || slot >= chara_slot_max(chara)) return 0;
    const int w = chara_slot_weapon(chara, slot);
    const int s = w ? chara_weapon_stack(chara, slot) : 0;
    GAME_TRUNK_WEAPON &ts = trunk()[t];
    const int tw = ts.weapon;
    // Weapon and count were read above, because clearing the character's slot loses them. If both
    // sides are empty this still answers 1.
    if (!tw) {
        chara_set_weapon(chara, slot, 0, 1);
        ts = {w, s};
        return 1;
    }
    if (!w) {
        chara_set_weapon(chara, slot, tw, 1);
        // Setting the weapon stands for the first of the stack, so only count - 1 more are added.
        // The answer is what did not fit and stays in the trunk: from a count of 5, 4 are offered,
        // and if 1 is left over the trunk keeps 1.
        const int left = chara_inc_weapon_stack(chara, slot, sat_add(ts.count, -1));
        if (left > 0) ts.count = left;
        else ts = {0, 0};
        return 1;
    }
    // The trunk keeps the joined stack and the character's slot ends up bare.
    if (w == tw && !charges(w)) {
        chara_set_weapon(chara, slot, 0, 1);
        ts.count = sat_add(ts.count, s);
        return 1;
    }
    // The exchange needs a spare slot, and merging may provide one. It may also empty the slot
    // that ts refers to, so from here on the trunk is indexed afresh through t.
    team_organize_trunk();
    if (trunk()[t].weapon != tw)  // merged into an earlier stack of its own kind
        for (int i = 0; i < t; ++i)
            if (trunk()[i].weapon == tw) {
                t = i;
                break;
            }
    // The parking slot for the character's weapon: an existing stack of the same kind if it can
    // grow, otherwise the first empty slot.
    int k = -1;
    if (!charges(w))
        for (int i = 0; i < GAME_TRUNK_WEAPONS && k < 0; ++i)
            if (trunk()[i].weapon == w) k = i;
    for (int i = 0; i < GAME_TRUNK_WEAPONS && k < 0; ++i)
        if (!trunk()[i].weapon) k = i;
    // Nothing has changed at this point. Without an empty slot, the merge above cannot have joined
    // anything.
    if (k < 0) return 0;
    // Neither inner call recurses further. Slot k is empty or holds the same stackable weapon, so
    // the first call leaves the character's slot bare, and the second then takes the stack at t.
    // With A in hand, B at 4 and 7 spare: A goes to 7, then B goes to the hand.
    move_stack_between_trunk(chara, slot, k);
    if (!move_stack_between_trunk(chara, slot, t)) {
        team_organize_trunk();
        return 0;
    }
    // If all of the trunk's stack fitted in the hand, the parked weapon moves into the clicked
    // slot, completing the exchange (A from 7 to 4). If some was left over, it keeps slot t and
    // the parked weapon stays at k.
    if (!trunk()[t].weapon) {
        trunk()[t] = trunk()[k];
        trunk()[k] = {0, 0};
    }
    team_organize_trunk();
    return 1;
}

// For the selected character.
static int chara_weapon_swap_slot_with_trunk(int slot, int t) {
    CHARACTER *chara = selected_chara();
    CHECK_OR_RETURN(chara, 0);
    // A weapon the character may not drop stays put. This is the path the Equip page uses; a
    // direct call to move_stack_between_trunk skips the test.
    if (!chara_can_drop_weapon(chara, slot)) return 0;
    return move_stack_between_trunk(chara, slot, t);
}

// ---- the load-up ----------------------------------------------------------------------

void fill_ammo_and_fuel(CHARACTER *chara) {
    CHECK_OR_RETURN(chara);
    // Needs are summed over all slots, so two weapons using the same kind ask for both maxima, and
    // a weapon whose ammunition and fuel are one kind counts twice.
    int64_t need[LOOT_KINDS] = {};
    const int slots = chara_slot_max(chara);
    for (int s = 0; s < slots; ++s) {
        const WEAPON_INFO *w = wdef(chara_slot_weapon(chara, s));
        const int a = w->ammo_type, f = w->fuel_type;
        if (loot_kind(a)) need[a] += w->ammo_max;
        if (loot_kind(f)) need[f] += w->fuel_max;
    }
    for (int k = 1; k < LOOT_KINDS; ++k) {
        // A positive d moves loot to the character, limited by the party's stock; a negative d
        // returns the surplus. Needing 30 with 10 carried and 15 in stock gives 15, leaving 25 and
        // 0. Needing 30 with 50 carried gives -20, so the stock gains 20. Kinds that no weapon
        // uses have need 0 and go back entirely.
        const int64_t d = std::min<int64_t>(need[k] - chara->loot[k], game.trunk_loot[k]);
        chara->loot[k] = sat_add(chara->loot[k], d);
        game.trunk_loot[k] = sat_add(game.trunk_loot[k], -d);
    }
}

void chara_weapons_loadup(CHARACTER *chara) { fill_ammo_and_fuel(chara); }

// Ammunition comes before fuel, so a weapon with both shows only its ammunition. The maximum is
// for one weapon, while the last number is the party's stock, not what the character carries.
void update_weapon_info_text(int id) {
    const WEAPON_INFO *w = wdef(id);
    int kind = 0, max = 0;
    if (loot_kind(w->ammo_type)) kind = w->ammo_type, max = w->ammo_max;
    else if (loot_kind(w->fuel_type)) kind = w->fuel_type, max = w->fuel_max;
    // One byte longer than the field, leaving room for a terminator after a name that fills it.
    char name[sizeof w->name + 1];
    main_strncpy(name, w->name, sizeof name);
    if (kind)
        std::snprintf(team_weapon_info_text, sizeof team_weapon_info_text, "%s uses %c %d of %d", name,
                      static_cast<char>(game_loot_stat_icon(kind)), max, game.trunk_loot[kind]);
    else
        main_strncpy(team_weapon_info_text, uppercase(name), sizeof team_weapon_info_text);
}

// ---- drawing a stack --------------------------------------------------------------------

void team_draw_charge_text(int id, int count, double down) {
    // A weapon with charges gets text even at zero; any other gets it only above 1. With
    // stack_no_show the number is hidden and only "empty" is written, when the count is not
    // positive.
    const WEAPON_INFO *w = wdef(id);
    const char *text = nullptr;
    if (w->stack_as_charges) {
        if (w->stack_no_show)
            text = main_stextf("\275 %s%s", count ? "\360" : "\363\367", count > 0 ? "" : "empty");
        else
            text = main_stextf("\275 %s%d", count ? "\360" : "\363\367", count);
    } else if (count > 1) {
        text = main_stextf("  %d", count);
    }
    // Without text the pen does not move, so a sprite drawn next sits at the starting point. With
    // text the two moves below add up to 8 - down, which is 2 for the usual down of 6.
    if (!text) return;
    turtle_move(-down);
    plot_text(text, 1);
    turtle_move(8);
}

void team_draw_weapon_sprite(int id) {
    if (id <= 0 || id >= WEAPON_COUNT) return;
    SPRITE *s = sprite_get(wdef(id)->spriteid);
    // The whole pen is saved, because the turn, the offset and the colours below would otherwise
    // leak into whatever the caller draws next.
    const TURTLE saved = turtle;
    turtle_turn(90);
    turtle_move(s->offset_y);
    // The black copy goes first and the white one over it, one step aside, so the black shows only
    // as a shadow edge. In the other order it would cover the weapon.
    turtle.r = turtle.g = turtle.b = 0;
    main_sprite_batch_plot(s, 0, 0);
    turtle.r = turtle.g = turtle.b = 1;
    turtle_trans(-1, -1);
    main_sprite_batch_plot(s, 0, 0);
    turtle = saved;
}

// ---- the Equip page ---------------------------------------------------------------------

BUTTON *team_equip_source() { return src_btn && src_generation == buttons_generation() ? src_btn : nullptr; }

namespace {

// tag2 is read only on weapon buttons. equip_click tests both ends of a move, and does so on the
// second click, so a locked slot can still become the source.
bool locked_btn(const BUTTON *b) { return b->tag == KIND_WEAPON && b->tag2; }

// The source blinks; stamp marks the highlight as the blink's, so it goes with the source.
void trunk_slot_tick(BUTTON *b) {
    const bool src = team_equip_source() == b;
    // Bit 3 of the tick counter gives eight ticks lit and eight dark: ticks 8 to 15 are lit, 16 to
    // 23 dark.
    const bool blink = src && (zov_ticks.load() & 8);
    // The trash can keeps the backing its layout gave it, so it blinks by highlight alone.
    if (b->tag == KIND_TRUNK && b->id != TEAM_TRUNK_TRASH) b->backing = blink ? BACK_TRUNK_SRC : BACK_TRUNK;
    if (b->tag == KIND_WEAPON) b->backing = blink ? static_cast<int>(BACK_WEAPON_SRC) : static_cast<int>(MAIN_SPRITE_BACKING);
    // A button that is neither the source nor stamped is left alone, so a highlight set elsewhere
    // survives.
    if (src || b->stamp != 0) {
        b->highlighted = blink ? 1 : 0;
        b->stamp = blink ? 1 : 0;
    }
    if (b->tag == KIND_TRUNK && b->id >= 0 && b->id < GAME_TRUNK_WEAPONS && trunk()[b->id].weapon &&
        main_is_cursor_hover(b))
        update_weapon_info_text(trunk()[b->id].weapon);
}

// The count and the no-drop flag travel with the weapon; swapping the ids alone would give each
// weapon the other's count.
void exchange_weapon_slots(CHARACTER *c, int a, int b) {
    SLOT_REF x = slot_ref(c, a), y = slot_ref(c, b);
    std::swap(*x.stack, *y.stack);
    std::swap(*x.weapon, *y.weapon);
    std::swap(*x.nodrop, *y.nodrop);
}

// The first click only remembers the button. The second carries out the move between the two and
// forgets the source. Answers 1 when the click was taken and 0 when a locked slot refused it.
int equip_click(BUTTON *b) {
    BUTTON *a = team_equip_source();
    if (!a) {
        src_btn = b;
        src_generation = buttons_generation();
        return 1;
    }
    if (locked_btn(a) || locked_btn(b)) {
        zov_beep(50);
        main_rumble_gui(5, 0.5f);
        src_btn = nullptr;
        return 0;
    }
    // May be null. Moves inside the trunk still work then, while those that touch a character's
    // slot are skipped.
    CHARACTER *c = selected_chara();
    // Clicking the can twice empties it. Clicking any other trunk slot twice changes nothing there
    // and just ends the selection.
    if (a == b && b->tag == KIND_TRUNK && b->id == TEAM_TRUNK_TRASH) {
        trunk()[TEAM_TRUNK_TRASH] = {0, 0};
        trash_stamp = zov_seconds();
        zombie_bite(nullptr);
    }
    main_scroll_swap(a, b);
    if (a->tag != b->tag) {
        const BUTTON *ws = a->tag == KIND_WEAPON ? a : b, *ts = a->tag == KIND_WEAPON ? b : a;
        // The answer is not used: a move that cannot be done still ends the selection and counts
        // as a taken click.
        if (c) chara_weapon_swap_slot_with_trunk(chara_wrap_slot_used(c, ws->id), ts->id);
    } else if (a->tag == KIND_TRUNK) {
        if (a != b && a->id >= 0 && a->id < GAME_TRUNK_WEAPONS && b->id >= 0 && b->id < GAME_TRUNK_WEAPONS) {
            GAME_TRUNK_WEAPON &from = trunk()[a->id], &to = trunk()[b->id];
            if (from.weapon && from.weapon == to.weapon && !charges(from.weapon)) {
                // one stack in the clicked slot, the source emptied
                to.count = sat_add(to.count, from.count);
                from = {0, 0};
            } else {
                std::swap(from, to);
            }
        }
    } else if (c) {
        const int sa = chara_wrap_slot_used(c, a->id), sb = chara_wrap_slot_used(c, b->id);
        const int max = chara_slot_max(c);
        if (sa >= 0 && sa < max && sb >= 0 && sb < max) {
            if (sa == sb) {
                // Two clicks on one weapon slot toggle it as the preferred slot: cleared if it
                // already was, set otherwise.
                if (!chara_clear_if_preferred_slot(c, sa)) chara_set_preferred_slot(c, sa);
            } else {
                exchange_weapon_slots(c, sa, sb);
            }
        }
    }
    // A move can change what the character's weapons take, so loot is balanced again. Putting a
    // gun in the trunk, for instance, returns its ammunition to the party unless another weapon
    // uses the same kind.
    if (c) fill_ammo_and_fuel(c);
    src_btn = nullptr;
    return 1;
}

void draw_trash(BUTTON *b) {
    const double t = zov_ticks.load();
    const GAME_TRUNK_WEAPON &s = trunk()[TEAM_TRUNK_TRASH];
    // A scale of zero or below is read as 1, so the divisions that follow are defined.
    const double gs = global_scale > 0 ? global_scale : 1;
    const double hw = b->hit_hw / gs, hh = b->hit_hh / gs;
    SPRITE *can = sprite_get(icons16_id + 27), *lid = sprite_get(icons16_id + 28);
    const TURTLE saved = turtle;
    if (s.weapon) {
        const bool src = team_equip_source() == b;
        // As the source of a move, the can bobs between -4 and -2 and the weapon's circle swells
        // and shrinks. Otherwise the can rests at -3 and the circle keeps half the button's
        // half-size.
        const double sw = src ? sine_lookup(45 * t) : 1;
        const double can_up = src ? sw - 3 : -3, lid_up = src ? 5.5 : 6;
        turtle_move(can_up);
        main_sprite_batch_plot(can, 0, 0);
        turtle_move(lid_up);
        main_sprite_batch_plot(lid, 0, 0);
        turtle = saved;
        const double rate = src ? 15 : 5, amp = src ? sw : 0.5;
        // Sine and cosine of one angle carry the weapon around an ellipse fitted to the button's
        // width and height; the source goes round three times as fast, at rate 15 against 5.
        turtle_trans(amp * hw * sine_lookup(rate * t), amp * hh * cosine_lookup(rate * t));
        team_draw_charge_text(s.weapon, s.count, 6);
        team_draw_weapon_sprite(s.weapon);
    } else {
        // A negative stamp means the can was not emptied yet, and the 1 puts it past the 0.1
        // second effect. Just after emptying, the can is drawn at double size and shrinks back:
        // 0.05 seconds later k is 1.5.
        const double since = trash_stamp < 0 ? 1 : zov_seconds() - trash_stamp;
        const double k = since >= 0 && since < 0.1 ? 2 - since / 0.1 : 1;
        turtle_set_scale(turtle.scalex * k, turtle.scaley * k);
        main_sprite_batch_plot(can, 0, 0);
        main_sprite_batch_plot(lid, 0, 0);
    }
    turtle = saved;
}

}  // namespace

int32_t trunk_slot_btn(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    switch (msg) {
    case BUTTON_MSG_UPDATE: trunk_slot_tick(b); break;
    // The framed handler sees the click too, but the answer comes from equip_click.
    case BUTTON_MSG_CLICK: main_btn_framed(b, msg); return equip_click(b);
    case BUTTON_MSG_CAPTION: {
        if (b->id < 0 || b->id >= GAME_TRUNK_WEAPONS) return 1;
        const GAME_TRUNK_WEAPON &s = trunk()[b->id];
        if (!s.weapon) return 1;
        const TURTLE saved = turtle;
        team_draw_charge_text(s.weapon, s.count, 6);
        team_draw_weapon_sprite(s.weapon);
        turtle = saved;
        return 1;
    }
    default: break;
    }
    return main_btn_framed(b, msg);
}

// Only the drawing differs. Updates and clicks go the same way as for any trunk slot, with id 14.
int32_t trunk_trash_btn(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_CAPTION) {
        draw_trash(b);
        return 1;
    }
    return trunk_slot_btn(b, msg);
}

// What an empty slot is for, shown while the cursor is on it.
constexpr char kWieldHelp[] =
    "WIELD: in hand when a stop starts (when empty, the first weapon below is). Click a weapon, then a slot, to move it.";
constexpr char kCarryHelp[] = "CARRY: a spare weapon. C swaps to the next slot during a stop; an empty one is bare hands.";
// sizeof includes the terminator, so a help text that grows too long stops the build instead of
// being cut on screen.
static_assert(sizeof kWieldHelp <= TEAM_TEXT_SIZE && sizeof kCarryHelp <= TEAM_TEXT_SIZE);

int32_t btn_char_weapon(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    CHARACTER *chara = selected_chara();
    if (msg == BUTTON_MSG_UPDATE) {
        trunk_slot_tick(b);
        const int s = chara ? chara_wrap_slot_used(chara, b->id) : 0;
        // A button beyond the slots this character has leaves the description as it was.
        if (chara && b->id < chara_slot_max(chara) && main_is_cursor_hover(b)) {
            if (chara_slot_weapon(chara, s)) update_weapon_info_text(chara_slot_weapon(chara, s));
            else main_strncpy(team_weapon_info_text, b->id == 0 ? kWieldHelp : kCarryHelp, sizeof team_weapon_info_text);
        }
    }
    if (msg == BUTTON_MSG_CLICK) {
        CHECK_OR_RETURN(chara, 0);
        main_btn_framed(b, msg);
        return equip_click(b);
    }
    // Updates also come this way after the blink and hover work above, so the ordinary weapon
    // button still gets them.
    return team_btn_char_weapon(b, msg);
}

static void team_char_equip_layout_ex(int locked) {
    team_organize_trunk();
    // The buttons are about to be made anew, so a half-finished move is dropped. Stacks were
    // merged just before, so the page opens on a tidy trunk.
    src_btn = nullptr;
    button_set_layout(6, 3);
    if (BUTTON *card = button_ex(0, 0, 0, "", team_btn_char_info_chara)) {
        card->no_click = 1;
        card->no_click_through = 0;  // clicks pass to the buttons beneath
        card->bg = {0.5f, 0.5f, 0.5f, 1};
        card->backing = particles32_base_id - font6x8.first_id;
    }
    for (int i = 0; i < 3; ++i) {
        // The three slots are 2/3 of a row high and 2/3 apart, starting at 5/6, so they stand at
        // about 0.83, 1.5 and 2.17 without gaps or overlap.
        BUTTON *w = button_ex(0, 5.0f / 6.0f + 2.0f / 3.0f * i, i, "", btn_char_weapon);
        if (!w) continue;
        w->tag = KIND_WEAPON;
        button_set_h(w, w->h * 2 / 3);
    }
    button_set_layout(6, 1);
    // The anchor keeps the default framed backing: a label's black panel that
    // the trunk grid and the description stand on.
    BUTTON *anchor = button_ex(3, 0, 0, "", nullptr);
    if (anchor) {
        anchor->no_click = 1;
        anchor->no_click_through = 0;  // clicks pass to the buttons beneath
        button_set_w(anchor, anchor->w * 5);
    }
    button_set_layout(6.25f, 4.25f);
    buttons_set_default_shrink(1);
    for (int j = 0; j <= TEAM_TRUNK_TRASH; ++j) {
        const bool trash = j == TEAM_TRUNK_TRASH;
        // Five columns by three rows: slot 7 is column 2, row 1, which gives x 3.1375 and y 2. The
        // can's fixed place is the last cell, the one the formula gives for 14.
        const float x = trash ? 5.1375f : (j % 5) + 1.1375f, y = trash ? 3.0f : (j / 5) + 1.0f;
        BUTTON *b = button_ex(x, y, j, "", trash ? trunk_trash_btn : trunk_slot_btn);
        if (!b) continue;
        b->tag = KIND_TRUNK;
        b->backing = trash ? BACK_TRASH : BACK_TRUNK;
        const float g = locked ? 0.125f : 0.5f;
        b->bg = {g, g, g, 1};
        // Locking darkens the trunk and stops its clicks; this function leaves the character's own
        // slots clickable.
        if (locked) b->no_click = 1;
    }
    buttons_set_default_shrink(0.5f);
    // The description's layout of one by one fills the anchor's box, so this must come before its
    // button is made.
    if (anchor) main_set_buttons_box_from_button(anchor);
    button_set_layout(1, 1);
    if (BUTTON *d = button_ex(0, 0, 0, "", team_btn_weapon_desc)) {
        d->alignment = 0;
        d->limit = 1;
        d->no_click = 1;
        d->no_click_through = 0;  // clicks pass to the buttons beneath
        d->backing = 0;
    }
    team_layout_char_panel_ex(game.mode, 0, 1);
}

void team_char_equip_layout() { team_char_equip_layout_ex(0); }
void team_char_equip_layout_locked() { team_char_equip_layout_ex(1); }

// ---- the Role page ---------------------------------------------------------------------

namespace {

// The can't sound and shake of a refused choice.
void refuse() {
    zov_beep(50);
    main_rumble_gui(5, 0.5f);
}

// Serves both FOLLOW and REST, which share the character's party field: the button's id, 1 or 0,
// is the value each stands for.
int32_t party_radio(BUTTON *b, int32_t msg) {
    CHARACTER *c = selected_chara();
    if (msg == BUTTON_MSG_CLICK) {
        CHECK_OR_RETURN(c, 0);
        const int id = chara_id(c);
        // A leader who picks another role must first pass the lead to the first other member in
        // team order. With nobody else to take it, the choice is refused and nothing changes.
        if (id && id == game.leader_charid) {
            int other = 0;
            for (int n = 0; n < GAME_TEAM_SLOTS && !other; ++n) {
                const int m = game_get_team_member(n);
                if (m && m != id) other = m;
            }
            if (!other) {  // the party would have no leader
                refuse();
                return 0;
            }
            game.leader_charid = other;
        }
        // Set again on each click, because drawing may have left data pointing at the -1 below.
        b->data = &c->party;
        return main_btn_radio(b, msg);
    }
    if (msg == BUTTON_MSG_CAPTION) {
        // While the leader is selected, -1 matches neither button's id, so neither role shows as
        // chosen. It is static because the button keeps the pointer after this returns.
        static int32_t none = -1;
        b->data = c && chara_id(c) == game.leader_charid ? &none : c ? &c->party : nullptr;
    }
    return main_btn_radio(b, msg);
}

}  // namespace

int32_t btn_role_text(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    // The leader test comes before party, since a leader's party value does not decide the role
    // shown. Where the region allows no rest, a resting member gets the follow text.
    if (msg == BUTTON_MSG_UPDATE || msg == BUTTON_MSG_INIT) {
        const CHARACTER *c = selected_chara();
        if (!c || !chara_id(c)) b->text = "WHAT THE...";
        else if (chara_id(c) == game.leader_charid)
            b->text = "ROLE:\n\nLead the mission through the scavenging site.\n\nControlled by PLAYER.";
        else if (c->party || region_no_rest())
            b->text = "ROLE:\n\nFollow and assist the lead member.";
        else
            b->text = "ROLE:\n\nRest and recover from afar while guarding team supplies.";
    }
    return main_btn_wrap(b, msg);
}

int32_t btn_radio_lead_mode(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    CHARACTER *c = selected_chara();
    // The radio compares and sets the leader's id, so its own id is the selected character. It is
    // renewed on every message because the selection can change while the page is open.
    b->id = c ? chara_id(c) : 0;
    b->data = &game.leader_charid;
    // With nobody selected the id is 0, and a click would leave the party without a leader.
    if (msg == BUTTON_MSG_CLICK && !b->id) return 0;
    return main_btn_radio(b, msg);
}

static int32_t btn_radio_follow_mode(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    return party_radio(b, msg);
}

int32_t btn_radio_rest_mode(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_UPDATE) b->disabled = region_no_rest() ? 1 : 0;
    return party_radio(b, msg);
}

void team_char_role_layout() {
    button_set_layout(1, 1);
    if (BUTTON *t = button_ex(0, 0, 0, "ROLE:", btn_role_text)) {
        t->alignment = 0;
        t->limit = 1;
        t->no_click = 1;
        t->no_click_through = 0;  // clicks pass to the buttons beneath
        main_set_buttons_box_from_button(t);
    }
    button_set_layout(3, 4);
    // The ids of FOLLOW and REST are values of the party field. LEAD's 0 is a placeholder that its
    // handler replaces.
    const struct {
        float x;
        int id;
        const char *text;
        BUTTON_FN fn;
    } radios[] = {{0, 0, "LEAD", btn_radio_lead_mode}, {1, 1, "FOLLOW", btn_radio_follow_mode},
                  {2, 0, "REST", btn_radio_rest_mode}};
    for (const auto &r : radios)
        if (BUTTON *b = button_ex(r.x, 3, r.id, r.text, r.fn)) {
            b->backing = 0;
            // Set here as well as on updates, so the button is already disabled before its first
            // update.
            if (r.fn == btn_radio_rest_mode && region_no_rest()) b->disabled = 1;
        }
    team_layout_char_panel_ex(game.mode, 0, 1);
}
