/*
 * Lets each player's cursor choose a team member at the mission, or a stranger who joins for a
 * while. charselect_layout builds one button per member and perhaps one for the stranger. A click
 * on a member changes game.players at once, while a click on the stranger is only noted in
 * temp_slots. The confirm, charselect_process_assignments, turns those notes into new humans,
 * tells the scripts which temporaries have gone and pops the screen. leave_told and
 * game.temps_used link the confirm to later clicks: a temporary reported as gone is counted out
 * once and counted in again when somebody takes him back.
 */
#include "src/charselect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "forth/fsystem.h"
#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_tabs.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/team.h"
#include "src/thing.h"

// Used before their definitions below.
static void charselect_buttons();
static void charselect_process_assignments();

namespace {

constexpr int32_t USER_CHARACTER = 2;  // script stack type 12
constexpr int TEMP_SPRITE = 28;        // particles32: the stranger's figure
constexpr int TEMP_SHADOW_SPRITE = 27;
constexpr int NAME_SHOWN = 19;         // characters of a member's name on his button
constexpr int GLYPH_LEADER = 148;

// Points at buttons of the current layout without owning them, so every new layout has to clear
// it.
BUTTON *temp_slots[CURSOR_COUNT] = {};  // per player, the temporary slot he picked
// Lets charselect_layout run at most once per tick; -1 stands for no layout yet.
int32_t last_ = -1;                      // zov_ticks of the last layout
// A temporary that left is told to the scripts once; cleared when it joins again.
bool leave_told[CHARACTERS_MAX] = {};

// Falls back to 1 because human_caption divides by it.
float gs() { return global_scale > 0 ? global_scale : 1.0f; }

// The player whose cursor clicked: cursors click as device 16 + player.
int click_player(const BUTTON *b) {
    // click_device is stored one higher than the device: 18 means device 17, which is player 1. A
    // 0, or a click by something other than a cursor, gives -1.
    const int device = b->click_device - 1;
    return device >= 16 && device < 16 + CURSOR_COUNT ? device - 16 : -1;
}

int players_used() {
    int n = 0;
    for (THING *t : game.players) n += t != nullptr;
    return n;
}

int members_here() { return team_count_loc_ex(LOCATION_MISSION, 1); }

// An id outside the four slots counts as player 0, so the result can always index game.players.
int leader_player() { return game.leader_playerid >= 0 && game.leader_playerid < 4 ? game.leader_playerid : 0; }

// Null for a null character, one without a thing and one whose thing is not active, so callers can
// pass lookups on without testing them.
THING *member_thing(const CHARACTER *c) { return c && c->cur_thingid > 0 ? thing_get_active(c->cur_thingid) : nullptr; }

bool told(const CHARACTER *c) {
    // leave_told is indexed by character id; anything without a positive id counts as not told and
    // is never marked.
    const int id = chara_id(c);
    return id > 0 && leave_told[id];
}
void set_told(const CHARACTER *c, bool v) {
    const int id = chara_id(c);
    if (id > 0) leave_told[id] = v;
}

void join_sound(float pitch) {
    // The pitch scales what sound_fm set, so 1 leaves it alone; take_member passes 0.3 when the
    // member is taken from another player.
    if (SYNTH_EFFECT_STATE *fx = sound_fm(5, 500, 125)) fx->pitch *= pitch;
}

void leave_sound() {
    SYNTH_EFFECT_STATE *fx = sound_fm(5, 500, 125);
    if (!fx) return;
    fx->pitch = 2;
    fx->duty = 0;
    fx->d = 500;
    fx->scale = 0.5f;
}

void sound_cant() {
    SYNTH_EFFECT_STATE *fx = sound_fm(2.5f, 500, 125);
    if (!fx) return;
    fx->pitch = 0.2f;
    fx->duty = 1;
    fx->d = 500;
    fx->scale = 0.5f;
}

void confirm_sound() {
    SYNTH_EFFECT_STATE *fx = sound_fm(10, 1000, 50);
    if (!fx) return;
    fx->scale = 0.25f;
    fx->delay = 15;
}

// With no leader thing, the first occupied player slot leads.
void keep_a_leader() {
    // A click can empty or move the leader's slot, so btn_human calls this after each change. If
    // no slot is occupied, the leader stays as set.
    if (game.players[leader_player()]) return;
    for (int p = 0; p < 4; ++p) {
        if (!game.players[p]) continue;
        leader_set_playerid(p);
        leader_set_thing(game.players[p]);
        return;
    }
}

void take_member(int p, THING *t) {
    CHARACTER *c = human_char(t);
    // Has to be read before human_buddy_set gives the member to player p; -1 means that nobody was
    // playing him.
    const int owner = player_id_from_thing(t) - 1;
    // Taking a member drops this player's pending pick of the stranger, so the confirm will not
    // also make one for him.
    temp_slots[p] = nullptr;
    if (c->temp == CHARA_TEMP_LEFT) c->temp = CHARA_TEMP_IN_PLAY;
    if (told(c)) {  // the scripts heard it left: it is back in play
        // Telling the scripts lowered temps_used, so it goes up again here. A leave taken back
        // before the confirm was never told and needs no count, only the .temp set above.
        set_told(c, false);
        ++game.temps_used;
        c->temp = CHARA_TEMP_IN_PLAY;
    }
    join_sound(owner >= 0 ? 0.3f : 1.0f);
    // Leadership goes with the member: when player 1 takes the leader's figure from player 0,
    // player 1 leads. This comes before the leader_player() test below, which then sees the new
    // leader.
    if (owner >= 0 && owner == leader_player()) leader_set_playerid(p);
    human_buddy_set(p, t);
    if (p == leader_player()) leader_set_thing(t);
    // Names a leading character only when none is set yet.
    if (!game.leader_charid) game.leader_charid = chara_id(c);
    t->ai.safety_time = 0;
    t->stun = 15;
}

void plot_player_label(int p, double x, double y) {
    float rgb[3];
    cursor_colour(rgb, p);
    const TURTLE saved = turtle;
    turtle_set_pos_unscaled(x, y);
    turtle_set_rgb(rgb[0], rgb[1], rgb[2]);
    // p counts from 0 and the label from 1, so player 0 reads P1.
    plot_text(main_stextf("P%d", p + 1), 1);
    turtle = saved;
}

void human_caption(BUTTON *b) {
    CHARACTER *c = chara_get(b->id);
    THING *t = member_thing(c);
    if (!c || !t) return;
    const TURTLE saved = turtle;
    const double cx = b->x + b->x_offset, cy = b->y + b->y_offset;
    t->angle = 0;
    // The figure is the member's picture: one still sitting in the car shows too.
    THING shown_thing = *t;
    // Changed on the copy only, so the real member stays in his car while his picture is drawn.
    shown_thing.inside_id = 0;
    turtle_set_pos_unscaled(cx, cy);
    turtle_trans(0, -5);
    const TURTLE at = turtle;
    // A black figure first and the coloured one a unit lower, which leaves a dark edge.
    turtle.r = turtle.g = turtle.b = 0;
    human_draw(&shown_thing, 0);
    turtle = at;
    turtle_trans(0, 1);
    human_draw(&shown_thing, 0);
    t->flip = t->turnframe = 0;
    turtle = saved;
    // An injured member's heart blinks: it is hidden while bits 8 and 16 of the tick are both
    // clear, so in every 32 ticks it is missing for ticks 0 to 7 and shown for 8 to 31.
    if (!(chara_is_injured(c) && !(zov_ticks.load() & 24))) {
        turtle_set_pos_unscaled(cx - b->hit_hw + 8 * gs(), cy - 8 * gs());
        team_plot_stat_heart(c->health, chara_effective_stat(c, STAT_VITALITY));
        turtle = saved;
    }
    if (chara_id(c) == game.leader_charid) {
        const char glyph[2] = {static_cast<char>(GLYPH_LEADER), 0};
        turtle_set_pos_unscaled(cx + b->hit_hw - 8 * gs(), cy - 8 * gs());
        plot_text(glyph, 1);
        turtle = saved;
    }
    const char *cursor = c->name;
    // Dividing by the scale brings the button's width back to unscaled units; a very narrow button
    // still gets a width of 1.
    const int width = std::max(1, static_cast<int>(b->w / gs()) - 5);
    const char *line = wrap_text(&cursor, &font6x8, width);
    // Room for 19 characters, the dot and the closing zero.
    char shown[NAME_SHOWN + 2] = {};
    if (line) {
        const size_t n = std::min<size_t>(std::strlen(line), NAME_SHOWN);
        std::memcpy(shown, line, n);
        // A dot marks a name that did not fit on its first line: if 8 of 15 characters fit, they
        // are shown with the dot at index 8.
        if (std::strlen(line) < std::strlen(c->name)) shown[n] = '.';
    }
    turtle_set_pos_unscaled(cx, cy + b->hit_hh - 8 * gs());
    plot_text(shown, 1);
    turtle = saved;
    // The owner counts from 1 here and 0 is nobody, so the label gets one less.
    if (const int owner = player_id_from_thing(t)) plot_player_label(owner - 1, cx, cy + b->hit_hh + 5 * gs());
}

// Each corner moves on its own sine, so the stranger wobbles.
void wobble(SPRITE_QUAD *q, int j) {
    if (!q) return;
    const double t = static_cast<double>(zov_ticks.load()) + 5.0 * j;
    // The four corners run at different speeds and phases, so the picture bends instead of moving
    // as a whole. j shifts the time by 5, which keeps shadow and figure slightly out of step.
    const double dx[4] = {4 * t, 5 * t + 60, 6 * t + 120, 7 * t + 180};
    const double dy[4] = {7 * t + 90, 6 * t + 135, 5 * t + 180, 4 * t + 225};
    for (int k = 0; k < 4; ++k) {
        q->v[k].x += 4 * gs() * sine_lookup(dx[k]);
        q->v[k].y += 4 * gs() * sine_lookup(dy[k]);
    }
}

void temp_caption(BUTTON *b) {
    const TURTLE saved = turtle;
    const double cx = b->x + b->x_offset, cy = b->y + b->y_offset;
    int pickers[CURSOR_COUNT], n = 0;
    // Several players may have picked the same stranger, so all their labels have to be gathered
    // first.
    for (int p = 0; p < CURSOR_COUNT; ++p)
        if (temp_slots[p] == b) pickers[n++] = p;
    const double step = text_w("P0") + 2;
    // Centres the row of labels: one sits at 0, two at -0.5 and +0.5 steps.
    for (int i = 0; i < n; ++i)
        plot_player_label(pickers[i], cx + (i - (n - 1) / 2.0) * step * gs(), cy + b->hit_hh + 5 * gs());
    turtle_set_pos_unscaled(cx, cy);
    // The shadow is plotted before the figure so that it lies beneath it.
    wobble(main_sprite_batch_plot(sprite_get(particles32_base_id + TEMP_SHADOW_SPRITE), 0, 0), 0);
    turtle_trans(-1, 2);
    wobble(main_sprite_batch_plot(sprite_get(particles32_base_id + TEMP_SPRITE), 0, 0), 1);
    turtle = saved;
}

// A new temporary for player p beside the leader, or nothing when the team has no room.
void make_temp(int p) {
    // A 0 in team_charid is a free place. Looking for it first means nothing has to be undone when
    // the team is full.
    if (std::find(std::begin(game.team_charid), std::end(game.team_charid), 0) == std::end(game.team_charid)) return;
    THING *h = human_new();
    if (!h) return;
    // Without a leader thing the newcomer keeps the position human_new gave him.
    if (const THING *leader = player_get()) h->pos = leader->pos;
    h->oldpos = h->pos;
    h->mapid = game.curmapview;
    const int id = chara_gen();
    if (!id || !human_set_characterid(h, id)) {
        human_free(h);
        return;
    }
    game_chara_recruit(id, LOCATION_MISSION);
    CHARACTER *c = chara_get(id);
    // Whether the recruiting worked is read from the record; if it did not, both the human and the
    // character are given back.
    if (!c || c->team_status != TEAM_STATUS_RECRUITED) {
        human_free(h);
        chara_free(id);
        return;
    }
    // The newcomer is tied to his player, marked and counted before the event is posted, so a
    // script that hears of him finds him complete.
    human_buddy_set(p, h);
    c->temp = CHARA_TEMP_IN_PLAY;
    // The flags go by id, so one left from an earlier holder of this id would hide the newcomer's
    // own leave.
    set_told(c, false);
    ++game.temps_used;
    main_post_chara_event(c, 1);
}

}  // namespace

void charselect_reset() {
    for (BUTTON *&b : temp_slots) b = nullptr;
    last_ = -1;
    std::memset(leave_told, 0, sizeof leave_told);
}

BUTTON *charselect_temp_slot(int player) {
    return player >= 0 && player < CURSOR_COUNT ? temp_slots[player] : nullptr;
}

// Members at the mission not played, never below 0.
static int humans_available() { return std::max(0, members_here() - human_players_active()); }

// Counts from 1 so that 0 can mean nobody; callers subtract 1 to get a slot index, with -1 for
// none.
int player_id_from_thing(const THING *t) {
    if (!t) return 0;
    for (int p = 0; p < 4; ++p)
        if (game.players[p] == t) return p + 1;
    return 0;
}

// 1 when the slot is (now) empty, 0 refused.
static int try_unjoin(int player) {
    if (player < 0 || player >= 4) return 0;
    THING *t = game.players[player];
    // An empty slot is already what the caller wants, so this succeeds without a sound.
    if (!t) return 1;
    // Refused when only one member is at the mission or only one player slot is filled, so leaving
    // can never empty the last slot.
    if (members_here() <= 1 || players_used() <= 1) {
        sound_cant();
        return 0;
    }
    leave_sound();
    game.players[player] = nullptr;
    CHARACTER *c = human_char(t);
    // Only marks the temporary. The scripts hear of it at the confirm, so until then he can be
    // taken back without any event.
    if (c->temp != CHARA_TEMP_NONE) c->temp = CHARA_TEMP_LEFT;
    return 1;
}

void main_post_chara_event(CHARACTER *chara, int joined) {
    if (!chara) {
        error_log_context("src/charselect_layout", "main_post_chara_event", __LINE__, ERR_CODE_SURVIVED, "chara");
        return;
    }
    fs_system *sys = script_get_sys();
    if (!sys || !sys->dict) return;  // no system built yet
    // Both are read before the pushes: whether a word is already running, and how deep the stack
    // was, so that the clean-up can tell its own values from the caller's.
    const bool nested = fs_is_running(sys);
    const int32_t depth = fs_depth(sys);
    // The order is the word's calling convention: character below, joined flag above it, event
    // number on top.
    fs_push_user(sys, chara, USER_CHARACTER);
    fs_push_int(sys, joined);
    fs_push_int(sys, MAIN_EVENT_MISSION_CHARACTER);
    const int r = script_do_handle(static_cast<fs_handle>(session.main_event_handle));
    // Nested, the word runs only after the calling native returns: it still needs its arguments.
    if (!nested || r != 0) {
        // Removes only what is left above the old depth. If the stack held 5 values and now holds
        // 7, two go; if the word used up all three arguments, none do.
        const int32_t above = fs_depth(sys) - depth;
        if (above > 0) fs_remove(sys, above);
    }
}

void charselect_layout() {
    // A second call within the same tick would rebuild the buttons and lose the picks just made,
    // so it is ignored.
    if (zov_ticks.load() == last_) return;
    last_ = zov_ticks.load();
    main_pause_dingle_ex(5);
    game_set_resume_pause(CHARSELECT_RESUME_PAUSE);
    main_tabscreen_start();
    main_tabscreen_add_tab("\371SELECT CHARACTER", charselect_buttons);
    main_set_default_start_button(nullptr);
    main_set_default_back_button(nullptr);
    // Everything but the member clicks takes effect in this start action, which has to be set
    // before the layout call below.
    main_tabscreen_set_startfunc(charselect_process_assignments);
    main_tabscreen_layout_ex(0);
}

// The tab's content.
static void charselect_buttons() {
    const int members = members_here();
    // The stranger is offered only when more than one cursor is active, no member is left without
    // a player and the limit of temporaries is not reached.
    const bool extra = cursors_active() > 1 && humans_available() == 0 && game.temps_used < CHARSELECT_TEMPS_MAX;
    const int n = members + (extra ? 1 : 0);
    if (BUTTON *bg = button_ex(0, 0, 0, nullptr, main_btn_framed)) bg->no_click = 1;
    button_set_layout(5, 2);
    for (BUTTON *&b : temp_slots) b = nullptr;
    // One place more than the team has, for the stranger; the loops below stop at the same bound.
    BUTTON *made[GAME_TEAM_SLOTS + 1] = {};
    bool is_member[GAME_TEAM_SLOTS + 1] = {};
    for (int i = 0; i < n && i <= GAME_TEAM_SLOTS; ++i) {
        // Centres n buttons on five columns: three stand at 1, 2 and 3, two at 1.5 and 2.5, five
        // at 0 to 4.
        const float x = static_cast<float>(i) + 2.5f - static_cast<float>(n) / 2;
        CHARACTER *c = i < members ? chara_get(team_at_loc(i, LOCATION_MISSION)) : nullptr;
        // A member without an active thing falls to the other branch and gets the stranger's
        // button, whose id is the position i and not a character id.
        if (member_thing(c)) {
            made[i] = button_ex(x, 0.5f, chara_id(c), nullptr, btn_human);
            is_member[i] = made[i] != nullptr;
        } else if (BUTTON *b = button_ex(x, 0.5f, i, nullptr, btn_temp_char)) {
            b->image = particles32_base_id + TEMP_SPRITE;
            made[i] = b;
        }
    }
    if (!made[0]) return;
    // The cursors are placed in steps: all on the first button, then each player on his own
    // member, then the free members each get one unplaced cursor, and the rest go to the last
    // member. With P1 on A and B free, cursor 0 is on A and all others are on B.
    for (int p = 0; p < CURSOR_COUNT; ++p) cursor_to_button(p, made[0]);
    bool placed[CURSOR_COUNT] = {};
    for (int i = 0; i < n && i <= GAME_TEAM_SLOTS; ++i) {
        if (!is_member[i]) continue;
        const int owner = player_id_from_thing(member_thing(chara_get(made[i]->id))) - 1;
        if (owner < 0 || owner >= CURSOR_COUNT) continue;
        cursor_to_button(owner, made[i]);
        placed[owner] = true;
    }
    BUTTON *last_member = nullptr;
    for (int i = 0; i < n && i <= GAME_TEAM_SLOTS; ++i) {
        if (!is_member[i]) continue;
        last_member = made[i];
        if (player_id_from_thing(member_thing(chara_get(made[i]->id)))) continue;
        for (int p = 0; p < CURSOR_COUNT; ++p) {
            if (placed[p]) continue;
            cursor_to_button(p, made[i]);
            placed[p] = true;
            break;
        }
    }
    // With only strangers' buttons every cursor stays on the first one.
    if (!last_member) return;
    for (int p = 0; p < CURSOR_COUNT; ++p)
        if (!placed[p]) cursor_to_button(p, last_member);
}

// The confirm: temporaries made, joins and leaves told, pop.
static void charselect_process_assignments() {
    // The newcomers are made first, so that the loop below and the member count further down
    // already include them.
    for (int p = 0; p < CURSOR_COUNT; ++p)
        if (temp_slots[p]) make_temp(p);
    for (int i = 0; i < GAME_TEAM_SLOTS; ++i) {
        CHARACTER *c = chara_get(team_at_loc(i, LOCATION_MISSION));
        // Skips empty places, permanent members and temporaries whose leave was already told.
        if (!c || !chara_id(c) || c->temp == CHARA_TEMP_NONE || told(c)) continue;
        // A temporary counts as gone when he is marked as left, or when no player holds him even
        // though he was never marked.
        if (c->temp != CHARA_TEMP_LEFT && player_id_from_thing(member_thing(c))) continue;
        set_told(c, true);
        // Held at 0 so that a leave too many cannot make room for more temporaries than the limit.
        game.temps_used = std::max(0, game.temps_used - 1);
        main_post_chara_event(c, 0);
    }
    main_state_pop();
    const int members = members_here();
    for (int slot = 0; slot < members && slot < 4; ++slot) {
        THING *t = game.players[slot];
        if (!t) continue;
        if (PARTICLE *r = thing_report(t, main_stextf("P%d", slot + 1), 30)) {
            float rgb[3];
            cursor_colour(rgb, slot);
            r->r = rgb[0], r->g = rgb[1], r->b = rgb[2];
        }
    }
    confirm_sound();
}

int32_t btn_human(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    switch (msg) {
    case BUTTON_MSG_CLICK: {
        const int p = click_player(b);
        THING *t = member_thing(chara_get(b->id));
        if (p >= 0 && t) {
            // Clicking one's own member lets him go, if try_unjoin allows it; clicking any other
            // takes him over, even from another player.
            if (game.players[p] == t) try_unjoin(p);
            else take_member(p, t);
            keep_a_leader();
        }
        return main_btn_framed(b, msg);
    }
    case BUTTON_MSG_BACKING: {
        const int owner = player_id_from_thing(member_thing(chara_get(b->id)));
        if (!owner) return main_btn_framed(b, msg);
        // The owner's colour is lent to the button for this one draw and then taken back, so a
        // member let go shows the normal colour again. The alpha stays the button's own.
        const BUTTON_RGBA saved = b->bg, saved_hi = b->hi_bg;
        float rgb[3];
        cursor_colour(rgb, owner - 1);
        b->bg = b->hi_bg = {rgb[0], rgb[1], rgb[2], b->bg.a};
        const int32_t r = main_btn_framed(b, msg);
        b->bg = saved;
        b->hi_bg = saved_hi;
        return r;
    }
    case BUTTON_MSG_CAPTION:
        human_caption(b);
        return 1;
    default:
        return main_btn_framed(b, msg);
    }
}

int32_t btn_temp_char(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    switch (msg) {
    case BUTTON_MSG_CLICK: {
        const int p = click_player(b);
        if (p < 0) return main_btn_framed(b, msg);
        // The stranger is only for a player who holds nobody. With that slot empty, try_unjoin
        // changes nothing and merely refuses player numbers of 4 and up.
        if (!game.players[p] && humans_available() == 0 && try_unjoin(p)) {
            // Only the wish is stored; the human is made at the confirm, so picking costs nothing
            // if the player then takes a member instead.
            temp_slots[p] = b;
            join_sound(1);
        } else {
            sound_cant();
        }
        return main_btn_framed(b, msg);
    }
    case BUTTON_MSG_BACKING: {
        int picker = -1;
        // When several players picked this button, the lowest player number gives the colour; the
        // labels under it still show them all.
        for (int p = 0; p < CURSOR_COUNT && picker < 0; ++p)
            if (temp_slots[p] == b) picker = p;
        if (picker < 0) return main_btn_framed(b, msg);
        const BUTTON_RGBA saved = b->bg, saved_hi = b->hi_bg;
        float rgb[3];
        cursor_colour(rgb, picker);
        b->bg = b->hi_bg = {rgb[0], rgb[1], rgb[2], b->bg.a};
        const int32_t r = main_btn_framed(b, msg);
        b->bg = saved;
        b->hi_bg = saved_hi;
        return r;
    }
    case BUTTON_MSG_CAPTION:
        temp_caption(b);
        return 1;
    default:
        return main_btn_framed(b, msg);
    }
}
