#include "src/perks.h"

#include <cstring>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "src/forth_global.h"
#include "src/main.h"
#include "src/scripting.h"

PERKS perks;

namespace {

PERKDEF *curperk = nullptr;  // the record the words edit and the dialog shows
int32_t perks_selected = 0;
void (*perk_pick_callback)(const PERKDEF *) = nullptr;

void copy_text(char *dst, size_t size, const char *src) {
    const size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

const PERKDEF *info(const PERKDEF *table, int32_t count, int32_t i) {
    if (count <= 0) return &table[0];
    int32_t n = i % count;
    if (n < 0) n += count;
    return &table[n];
}

// The record of that name becomes current; a new one is appended when none
// has it. A full table aborts the script.
void make_current(PERKDEF *table, int32_t *count, const char *name, const char *full) {
    char key[40];
    copy_text(key, sizeof key, name);
    for (int32_t i = 0; i < *count; ++i)
        if (!std::strcmp(table[i].name, key)) {
            curperk = &table[i];
            return;
        }
    if (*count >= PERKS_MAX) {
        curperk = nullptr;
        defer_err_bleep();
        script_abort("%s", full);
        return;
    }
    curperk = &table[(*count)++];
    std::memset(curperk, 0, sizeof *curperk);
    copy_text(curperk->name, sizeof curperk->name, key);
}

std::string pop_text(fs_system *sys) {
    forth_need(sys, 1);
    std::string text = fs_get_str(sys, -1);
    fs_pop(sys);
    return text;
}

void word_init(fs_system *) { perks_init(); }
void word_perk(fs_system *sys) {
    const std::string name = pop_text(sys);
    make_current(perks.perk, &perks.perk_count, name.c_str(), "OUT OF PERK SPACE\n");
}
void word_trait(fs_system *sys) {
    const std::string name = pop_text(sys);
    make_current(perks.trait, &perks.trait_count, name.c_str(), "OUT OF TRAIT SPACE\n");
}
void word_desc(fs_system *sys) {
    const std::string text = pop_text(sys);
    if (curperk) copy_text(curperk->desc, sizeof curperk->desc, text.c_str());
}
void word_lvl(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (curperk) curperk->lvl = n < 0 ? 0 : n;
}
void word_lock(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (curperk) curperk->lock = n;
}
void word_applyword(fs_system *sys) {
    const fs_handle h = fs_pop_handle(sys);
    if (curperk) curperk->applyword = h;
}
void word_desc_get(fs_system *sys) { fs_push_string(sys, curperk ? curperk->desc : ""); }

const fs_func_row words[] = {
    {"init", word_init, 0},
    {"$perk", word_perk, 0},
    {"$trait", word_trait, 0},
    {"$desc", word_desc, 0},
    {"lvl", word_lvl, 0},
    {"lock", word_lock, 0},
    {"applyword", word_applyword, 0},
    {"desc@", word_desc_get, 0},
};
static_assert(std::size(words) == 8);

}  // namespace

void perks_init() {
    std::memset(&perks, 0, sizeof perks);
    curperk = nullptr;
    perks_selected = 0;
    perk_pick_callback = nullptr;
}

const PERKDEF *perk_info(int32_t i) { return info(perks.perk, perks.perk_count, i); }
const PERKDEF *trait_info(int32_t i) { return info(perks.trait, perks.trait_count, i); }
int32_t perk_count() { return perks.perk_count; }
int32_t trait_count() { return perks.trait_count; }

const PERKDEF *perkntrait_find(int kind, const char *name) {
    if (!name) return nullptr;
    const PERKDEF *table = kind ? perks.trait : perks.perk;
    const int32_t count = kind ? perks.trait_count : perks.perk_count;
    for (int32_t i = 0; i < count; ++i)
        if (!std::strcmp(table[i].name, name)) return &table[i];
    return nullptr;
}

void perkntrait_select(int kind) { perks_selected = kind & 1; }
int perkntrait_selected() { return perks_selected; }
void perkntrait_set_callback(void (*fn)(const PERKDEF *rec)) { perk_pick_callback = fn; }
PERKDEF *perkntrait_current() { return curperk; }
void perkntrait_accept() {
    if (perk_pick_callback && curperk) perk_pick_callback(curperk);
}

void perk_level_meter(int32_t lvl, char out[4]) {
    const int32_t filled = lvl < 0 ? 1 : lvl >= 2 ? 3 : lvl + 1;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<char>(i < filled ? 28 : 180);
    out[3] = 0;
}

void script_perk_config(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_perk_config");
    perks_init();
    script_do("voc{ perkdef");
    fs_register_funcs(sys, words);
    script_do("}");
}
