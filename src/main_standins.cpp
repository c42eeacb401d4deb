#include "src/main_standins.h"

#include <algorithm>

#include "src/char_stats.h"
#include "src/character.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_services.h"

// --- for issue 43 until the character maker lands
STATE customize_state = {};
void charmake_load_chars() { main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS); }

// --- for issue 43 until the game start lands
void gamestart_go() { main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS); }

// --- for issue 43 until character selection lands
void charselect_layout() {}

// --- for issue 43 until charmake lands
namespace {
uint16_t wrap_look(int16_t value, int count) {
    const auto v = static_cast<uint16_t>(value);
    return count > 0 ? static_cast<uint16_t>(v % count) : 0;
}
int palette_colours(const uint32_t *pal) { return static_cast<int>(std::min<uint32_t>(pal[0], 256)); }
}  // namespace

int32_t validate_body(int id) {
    CHARACTER *c = chara_get_custom(id);
    if (!c) return 0;
    const int f = c->female;
    c->headtype = static_cast<int16_t>(wrap_look(c->headtype, char_head_count(f)));
    c->torsotype = static_cast<int16_t>(wrap_look(c->torsotype, char_body_count(f)));
    c->legstype = static_cast<int16_t>(wrap_look(c->legstype, char_body_count(f)));
    c->glassestype = static_cast<int16_t>(wrap_look(c->glassestype, char_glasses_count(f) + 1));
    c->hairtype = static_cast<int16_t>(wrap_look(c->hairtype, char_hair_count(f) + 1));
    c->hattype = static_cast<int16_t>(wrap_look(c->hattype, char_hat_count(f) + 1));
    c->facetype = static_cast<int16_t>(wrap_look(c->facetype, char_beard_count(f) + 1));
    c->bodytype = static_cast<int16_t>(wrap_look(c->bodytype, 4));
    c->skincolour = static_cast<int16_t>(wrap_look(c->skincolour, palette_colours(skin_pal)));
    c->haircolour = static_cast<int16_t>(wrap_look(c->haircolour, palette_colours(hair_pal)));
    c->seed = static_cast<int32_t>(hash1way(c, sizeof *c, 0x4B563254u));
    return c->seed;
}
