/*
 * Gives scripts the words that run the choice dialog, queue messages on the road and switch the
 * music. Most words pop their arguments from the script stack, the last one written coming off
 * first, and pass them to the cyoa_, team_ or main_music_ functions, which hold the real state.
 * The one piece of state kept here is whether the last qmsg was queued; qmsg sets it and the words
 * that fill in a message read it. Three registrars add the words, and they differ in which
 * vocabulary is open when they do so.
 */
#include "src/road.h"
#include "src/roadmsg.h"
#include "src/cyoa.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/scripting_cyoa.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "forth/fsystem.h"
#include "forth/fvalue.h"
#include "framework/core/util.h"
#include "src/character.h"
#include "src/forth_global.h"
#include "src/game.h"
#include "src/main.h"
#include "src/main_music.h"
#include "src/scripting.h"
#include "src/scripting_characters.h"

namespace {

constexpr int LOOT_TEXT_MAX = 512;  // one line of the loot report

// Whether the last qmsg reached the queue: a dropped one leaves the road{
// setters with nothing of theirs to change. Set again at every boot.
int last_qmsg_queued = 1;

float popf(fs_system *sys) { return static_cast<float>(fs_pop_float(sys)); }

// --- the dialog

void word_ok_dialog(fs_system *sys) { cyoa_just_ok(fs_pop_str(sys).c_str()); }
// Road and mission mode each get a "?" button that opens their own party screen. In any other mode
// no button is set, and the word does the same as cyoa-start-.
void word_start(fs_system *) {
    cyoa_start(nullptr);
    if (game.mode == GAME_MODE_ROAD) cyoa_set_title_popup_button("?", team_char_road_tabscreen_no_esc);
    else if (game.mode == GAME_MODE_MISSION) cyoa_set_title_popup_button("?", team_char_mission_tabscreen);
}
void word_start_plain(fs_system *) { cyoa_start(nullptr); }
void word_title(fs_system *sys) { cyoa_set_title(fs_pop_str(sys).c_str()); }
void word_text(fs_system *sys) { cyoa_set_text(fs_pop_str(sys).c_str()); }
void word_text_append(fs_system *sys) { cyoa_append_text(fs_pop_str(sys).c_str()); }
void word_text_cr(fs_system *) { cyoa_append_text("\n"); }
void word_leftjust(fs_system *) { cyoa_set_textmode(0); }
void word_add_choice(fs_system *) { cyoa_add_choice(); }
void word_choice_text(fs_system *sys) { cyoa_set_choice_text(fs_pop_str(sys).c_str()); }
void word_choice_num(fs_system *sys) { cyoa_set_choice_id(fs_pop_int(sys)); }
// The range test comes before the lookup, so 300 or -1 never reaches chara_get. A record with an
// empty name is passed over as well. In these cases the word does nothing and raises no error, and
// the choice keeps the character it had.
void word_choice_charid(fs_system *sys) {
    const int32_t id = fs_pop_int(sys);
    // Negative ids name no character either.
    const CHARACTER *c = id >= 0 && id < 256 ? chara_get(id) : nullptr;
    if (c && c->name[0]) cyoa_set_choice_charid(id);
}
void word_choice_iconid(fs_system *sys) { cyoa_set_choice_iconid(fs_pop_int(sys)); }
// The type is read while the value is still on the stack, which is why forth_need comes first:
// there must be a top value to look at.
void word_choice_handler(fs_system *sys) {
    forth_need(sys, 1);
    // Only a live word will do: a number, even 0, is a bad reference too.
    if (fs_get_type(sys, -1) != FORTH_WORDREF) fs_throw_it(sys, FS_ERR_BAD_REFERENCE);
    cyoa_set_choice_handle(fs_pop_handle(sys));
}
void word_choice_esc(fs_system *) { cyoa_set_choice_esc_default(1); }
void word_picked(fs_system *sys) { fs_push_int(sys, cyoa_picked()); }
void word_chosen_num(fs_system *sys) { fs_push_int(sys, cyoa_chosen_id()); }
void word_chosen_charid(fs_system *sys) { fs_push_int(sys, cyoa_chosen_charid()); }
void word_chosen_text(fs_system *sys) { fs_push_string(sys, cyoa_chosen_text()); }  // none: the null error
// Any negative number removes the icon by clearing its handler; 0 is an ordinary icon number and
// is passed on. word_char_icon follows the same rule for character ids.
void word_image_icon(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (n < 0) cyoa_set_icon_handler(0, nullptr);
    else cyoa_set_image_icon(n);
}
void word_image_rgb(fs_system *sys) {
    forth_need(sys, 3);
    // The script writes r g b, so b is on top. Separate declarations fix the order of the pops;
    // three pops written as arguments of one call could run in any order and mix up the colours.
    const float b = popf(sys), g = popf(sys), r = popf(sys);
    cyoa_set_image_icon_rgb(r, g, b);
}
void word_char_icon(fs_system *sys) {
    const int32_t id = fs_pop_int(sys);
    if (id < 0) cyoa_set_icon_handler(0, nullptr);
    else cyoa_set_character_icon(id);
}
void word_icon_hint(fs_system *sys) { cyoa_set_icon_hint(fs_pop_int(sys)); }
void word_fade(fs_system *sys) { cyoa_set_fade(fs_pop_int(sys)); }
void word_clickspeed(fs_system *sys) { cyoa_set_clickspeed(fs_pop_int(sys)); }
void word_active(fs_system *sys) { fs_push_int(sys, cyoa_is_active() ? 1 : 0); }
void word_show(fs_system *) {}

// The sum is formed in 64 bits, so two large 32-bit amounts cannot overflow before sat_i32 brings
// the result back to 32 bits. The step through double is exact for sums of that size.
int32_t sat_add(int64_t a, int64_t b) { return sat_i32(static_cast<double>(a + b)); }

// The party's loot beside the trunk's, one line per kind the party carries.
void word_loot_text(fs_system *) {
    int64_t sums[CHARA_LOOT_KINDS] = {};
    for (int32_t id : game.team_charid) {
        // Id 0 marks an empty party slot and is skipped before any lookup.
        const CHARACTER *c = id ? chara_get(id) : nullptr;
        if (!c) continue;
        for (int k = 0; k < CHARA_LOOT_KINDS; ++k) sums[k] += c->loot[k];
    }
    for (int k = 0; k < CHARA_LOOT_KINDS; ++k) {
        // A kind the party does not carry gets no line, even when the trunk holds some of it.
        if (sums[k] == 0) continue;
        const int32_t sum = sat_add(sums[k], 0), trunk = game.trunk_loot[k];
        char line[LOOT_TEXT_MAX];
        std::snprintf(line, sizeof line, "%c + %d, \361total %s\360 %d \231 %d\n", game_loot_stat_icon(k), sum,
                      game_loot_stat_name(k), trunk, sat_add(trunk, sum));
        cyoa_append_text(line);
    }
}

const fs_func_row dialog_words[] = {
    {"$cyoa-ok-dialog", word_ok_dialog, 0},
    {"cyoa-start", word_start, 0},
    {"cyoa-start-", word_start_plain, 0},
    {"cyoa-title!", word_title, 0},
    {"cyoa-text!", word_text, 0},
    {"cyoa-text-append", word_text_append, 0},
    {"cyoa-text-cr", word_text_cr, 0},
    {"cyoa-leftjust", word_leftjust, 0},
    {"cyoa-add-choice", word_add_choice, 0},
    {"cyoa-choice-text!", word_choice_text, 0},
    {"cyoa-choice-num!", word_choice_num, 0},
    {"cyoa-choice-charid!", word_choice_charid, 0},
    {"cyoa-choice-iconid!", word_choice_iconid, 0},
    {"cyoa-choice-handler!", word_choice_handler, 0},
    {"cyoa-choice-esc-default", word_choice_esc, 0},
    {"cyoa-picked", word_picked, 0},
    {"cyoa-chosen-num", word_chosen_num, 0},
    {"cyoa-chosen-charid", word_chosen_charid, 0},
    {"cyoa-chosen-text", word_chosen_text, 0},
    {"cyoa-image-icon!", word_image_icon, 0},
    {"cyoa-image-iconrgb!", word_image_rgb, 0},
    {"cyoa-char-icon!", word_char_icon, 0},
    {"cyoa-icon-hint!", word_icon_hint, 0},
    {"cyoa-fade!", word_fade, 0},
    {"cyoa-clickspeed!", word_clickspeed, 0},
    {"cyoa-active?", word_active, 0},
    {"cyoa-show", word_show, 0},
    {"cyoa-loot-text", word_loot_text, 0},
};
static_assert(sizeof dialog_words / sizeof dialog_words[0] == 28);

// --- road messages

void word_clear(fs_system *) { team_clear_blurbs(); }
// Queues a message with the placeholder text "BLANK". The script then fills it in with charid,
// icon, tab, pause, txt and flash, so those words belong after the qmsg they describe.
void word_qmsg(fs_system *) { last_qmsg_queued = team_queue_blurb(0, 0, 0, 0, "BLANK", session.blurb_speed) != 0; }
// One body serves every integer setter; the template argument names the team function to call. The
// value is popped before the flag is tested, so the script stack ends the same whether or not the
// message was queued.
template <void (*set)(int)> void word_last_blurb(fs_system *sys) {
    const int32_t v = fs_pop_int(sys);
    if (last_qmsg_queued) set(v);
}
void word_txt(fs_system *sys) {
    const std::string text = fs_pop_str(sys);
    if (last_qmsg_queued) team_set_last_blurb_text(text.c_str());
}

const fs_func_row road_words[] = {
    {"clear", word_clear, 0},
    {"qmsg", word_qmsg, 0},
    {"charid", word_last_blurb<team_set_last_blurb_charid>, 0},
    {"icon", word_last_blurb<team_set_last_blurb_icon>, 0},
    {"tab", word_last_blurb<team_set_last_blurb_tab>, 0},
    {"pause", word_last_blurb<team_set_last_blurb_dur>, 0},
    {"txt", word_txt, 0},
    {"flash", word_last_blurb<team_set_last_blurb_flash>, 0},
};

uint32_t pop_stat(fs_system *sys) {
    // The cast to unsigned lets one comparison refuse both ends: -1 becomes 4294967295, which is
    // far above STAT_COUNT.
    const uint32_t s = static_cast<uint32_t>(fs_pop_int(sys));
    if (s >= STAT_COUNT) {
        defer_err_bleep();
        script_abort("bad stat id #%u\n", s);
    }
    return s;
}
void word_blurb_emit(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = script_char_pop(sys);
    team_blurb_emit(c, fs_pop_str(sys).c_str());
}
void word_blurb_quote(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = script_char_pop(sys);
    team_blurb_say(c, fs_pop_str(sys).c_str());
}
// The script writes the amount, then the stat, then the character, which is on top. Each of the
// first two pops has its own statement, so their order is certain.
void word_blurb_stat(fs_system *sys) {
    forth_need(sys, 3);
    CHARACTER *c = script_char_pop(sys);
    const uint32_t stat = pop_stat(sys);
    team_blurb_stat_change(c, static_cast<int>(stat), fs_pop_int(sys));
}
void word_blurb_reveal(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = script_char_pop(sys);
    team_blurb_stat_revealed(c, static_cast<int>(pop_stat(sys)));
}
// The script writes the amount first and the loot kind last.
void word_blurb_loot(fs_system *sys) {
    forth_need(sys, 2);
    const int32_t kind = fs_pop_int(sys);
    team_blurb_loot_change(kind, fs_pop_int(sys));
}
void word_blurb_text(fs_system *sys) { fs_push_string(sys, team_get_last_blurb_text()); }

const fs_func_row blurb_words[] = {
    {".blurbemit", word_blurb_emit, 0},
    {".blurbstat", word_blurb_stat, 0},
    {".blurbquote", word_blurb_quote, 0},
    {".blurbreveal", word_blurb_reveal, 0},
    {"blurbloot", word_blurb_loot, 0},
    {"blurbtext@", word_blurb_text, 0},
};

// --- music

// A track name from a script: refused when it could leave the music folder.
bool music_name_ok(const std::string &name) {
    const int r = path_name_check(name.c_str());
    if (r == PATH_OK) return true;
    defer_err_bleep();
    script_abort("music '%s', %s\n", name.c_str(), path_error_text(r));
    return false;
}
void word_music_load(fs_system *sys) {
    const std::string name = fs_pop_str(sys);
    if (music_name_ok(name)) main_music_switch(name.c_str());
}
// The script writes the fade ticks, then the name. Both are popped before the name is checked, so
// a refused name leaves no stray tick count on the stack.
void word_music_fade_load(fs_system *sys) {
    forth_need(sys, 2);
    const std::string name = fs_pop_str(sys);
    const int32_t ticks = fs_pop_int(sys);
    if (music_name_ok(name)) main_music_switch_fade(name.c_str(), ticks);
}
void word_music_vol(fs_system *sys) { main_music_set_volume(popf(sys)); }

const fs_func_row music_words[] = {
    {"$music-load", word_music_load, 0},
    {"$music-fade-load", word_music_fade_load, 0},
    {"music-vol!", word_music_vol, 0},
};

}  // namespace

void script_cyoa(fs_system *sys) {
    // The vocabulary is opened and closed again before the words are added, so they land in the
    // surrounding one. Their names all contain "cyoa-", which keeps them apart there.
    script_do("voc{ cyoa }");
    fs_register_funcs(sys, dialog_words);
}

void script_roadmsg(fs_system *sys) {
    // A boot starts as if a message had been queued, so a result left from an earlier boot cannot
    // silence the setters.
    last_qmsg_queued = 1;
    // Short names such as clear, icon, tab and pause stay inside the road vocabulary. The blurb
    // words are added after the closing brace, so scripts reach them without opening road.
    script_do("voc{ road");
    fs_register_funcs(sys, road_words);
    script_do("}");
    fs_register_funcs(sys, blurb_words);
}

void script_music(fs_system *sys) { fs_register_funcs(sys, music_words); }
