/*
 * Keeps the table of game modes in one global, which the script words fill and the query functions
 * read. Opening a mode appends a zeroed record and makes it current, and the words for
 * description, icon, lock and apply word then write to that record. Readers go through
 * gamemode_clamp, so a stale or out-of-range index still yields a record inside the table.
 */
#include "src/gamemodes.h"

#include <cstring>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "src/forth_global.h"
#include "src/main.h"
#include "src/scripting.h"

GAME_MODES game_mode;

namespace {

// Cuts src to size - 1 characters and always terminates dst. size must be at least 1, since 0
// would wrap in the subtraction.
void copy_text(char *dst, size_t size, const char *src) {
    const size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// The text is copied into a string before the pop, so the result no longer depends on the stack
// slot.
std::string pop_text(fs_system *sys) {
    forth_need(sys, 1);
    std::string text = fs_get_str(sys, -1);
    fs_pop(sys);
    return text;
}

void word_init(fs_system *) { gamemodes_init(); }
// The same name may be appended twice: modes are picked by place, not name.
void word_mode(fs_system *sys) {
    // The name is popped before the space check, so a refused mode takes its argument off the
    // stack as well.
    const std::string name = pop_text(sys);
    if (game_mode.count >= GAME_MODES_MAX) {
        // With no current record, the words that follow for the refused mode still pop their
        // arguments but write nothing. Otherwise they would overwrite the mode before it.
        game_mode.current = nullptr;
        defer_err_bleep();
        script_abort("OUT OF GAME MODE SPACE\n");
        return;
    }
    PERKDEF *m = &game_mode.mode[game_mode.count++];
    std::memset(m, 0, sizeof *m);
    copy_text(m->name, sizeof m->name, name.c_str());
    game_mode.current = m;
}
void word_desc(fs_system *sys) {
    const std::string text = pop_text(sys);
    if (game_mode.current) copy_text(game_mode.current->desc, sizeof game_mode.current->desc, text.c_str());
}
void word_icon(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (game_mode.current) game_mode.current->icon = n;
}
void word_locked(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (game_mode.current) game_mode.current->lock = n;
}
void word_applyword(fs_system *sys) {
    const fs_handle h = fs_pop_handle(sys);
    if (game_mode.current) game_mode.current->applyword = h;
}

const fs_func_row words[] = {
    {"init", word_init, 0},
    {"$mode", word_mode, 0},
    {"$desc", word_desc, 0},
    {"icon", word_icon, 0},
    {"locked", word_locked, 0},
    {"applyword", word_applyword, 0},
};
static_assert(std::size(words) == 6);

}  // namespace

void gamemodes_init() { std::memset(&game_mode, 0, sizeof game_mode); }

int32_t gamemode_count() { return game_mode.count; }
// With 5 modes, 7 gives 4 and -1 gives 0. An empty table gives 0 rather than -1, so gamemode_info
// then returns the zeroed first record.
int32_t gamemode_clamp(int32_t i) {
    if (game_mode.count < 2 || i < 0) return 0;
    return i >= game_mode.count ? game_mode.count - 1 : i;
}
const PERKDEF *gamemode_info(int32_t i) { return &game_mode.mode[gamemode_clamp(i)]; }
fs_handle gamemode_applyword(int32_t i) { return gamemode_info(i)->applyword; }
int32_t gamemode_is_locked() { return gamemode_info(session.gamemode_start)->lock; }

void script_gamemode_config(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_gamemode_config");
    gamemodes_init();
    // The words must be registered between these two script calls, while the gamedef vocabulary is
    // open.
    script_do("voc{ gamedef");
    fs_register_funcs(sys, words);
    script_do("}");
}
