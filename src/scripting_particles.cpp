/*
 * Lets Forth scripts create particles, choose how they move and draw, and read or write their
 * fields. Native words push or pop particle values, and the boot script text wraps them so that
 * they work on a current particle held in the Forth value p. The update and draw hooks chosen by
 * those words then do the work for each particle: motion and animation in one, fading, tint and
 * blending in the other. The registrar builds the layers in order, natives first, then dotted
 * accessors, then the short names over p.
 */
#include "src/scripting_particles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/particles.h"
#include "src/forth_global.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/lighting.h"
#include "src/main_services.h"
#include "src/scripting.h"

// Used before their definitions below.
static int32_t animtype_particle_update(PARTICLE *p);
static int32_t alpha3_particle_draw(PARTICLE *p);

namespace {

// Pushed with each particle and compiled into the accessors as the number that typechk compares,
// so both sides must use this one constant.
constexpr int32_t USER_PARTICLE = 6;  // PARTICLE values

uint32_t drift_seed = 0x5A0Bu;  // snow drifts on its own generator, never the game's

void push_particle(fs_system *sys, PARTICLE *p) { fs_push_user(sys, p, USER_PARTICLE); }
// PARTICLE keeps the number that registration returns, not a function address, so a function has
// to pass through here before it goes into update or draw.
int32_t hook(PARTICLE_FN fn) { return particle_fn_register(fn); }

// --- natives: they push a new particle or take one from the stack

void word_new(fs_system *sys) {
    PARTICLE *p = game_particle_ex(camera.x, camera.y, 0, 1);
    p->global_colour = 1;
    p->spriteid = particles_base_id;
    p->ticks = 60;
    p->update = hook(particle_update_accel3);
    p->draw = hook(alpha3_particle_draw);
    push_particle(sys, p);
}
void word_new_gas_smoke(fs_system *sys) { push_particle(sys, game_gas_smoke_xy(camera.x, camera.y)); }
void word_glowy(fs_system *sys) { particle_pop(sys)->draw = hook(additive3_particle_draw); }
void word_nonglowy(fs_system *sys) { particle_pop(sys)->draw = hook(alpha3_particle_draw); }
void word_snowtype(fs_system *sys) {
    PARTICLE *p = particle_pop(sys);
    // Besides the hook this overwrites height, fades, lifetime and sprite, so a script that wants
    // its own values must set them after snowtype.
    p->update = hook(snowtype_particle_update);
    p->pos_z = -15.0f;
    p->fade_in = 15.0f;
    p->fade_out = 15.0f;
    p->ticks = 120;
    p->spriteid = particles_base_id + 15;
}
void word_animtype(fs_system *sys) { particle_pop(sys)->update = hook(animtype_particle_update); }
void word_copy(fs_system *sys) {
    forth_need(sys, 2);
    // The destination is on top of the stack, the source below it. Copying a particle onto itself
    // returns early, since memcpy must not be given overlapping memory.
    PARTICLE *dst = particle_pop(sys);
    const PARTICLE *src = particle_pop(sys);
    if (src == dst) return;
    // The slot keeps its own index: the ring finds its particles by it.
    const int32_t id = dst->id;
    std::memcpy(dst, src, sizeof *dst);
    dst->id = id;
}

const fs_func_row natives[] = {
    {"new", word_new, 0},           {"new-gas-smoke", word_new_gas_smoke, 0}, {"glowy", word_glowy, 0},
    {"nonglowy", word_nonglowy, 0}, {"snowtype", word_snowtype, 0},           {"animtype", word_animtype, 0},
    {"copy", word_copy, 0},
};

// The natives redefined to work on p; copy keeps its two arguments.
const char *const word_aliases[] = {
    ": new new to p ; ",
    ": new-gas-smoke new-gas-smoke to p ; ",
    ": glowy p glowy ; ",
    ": nonglowy p nonglowy ; ",
    ": snowtype p snowtype ; ",
    ": animtype p animtype ; ",
};

// The accessor knows a field by offset and width letter alone, so the letter has to suit the
// field's C++ type.
#define F(name, field, width) {name, offsetof(PARTICLE, field), width}
// Names without the dot: the aliases over the current record take them bare.
const SCRIPT_ACCESSOR fields[] = {
    F("spriteid", spriteid, 'i'),
    F("ticks", ticks, 'i'),
    F("wait", wait, 'i'),
    F("global_colour", global_colour, 'i'),
    F("pos.x", pos_x, 'f'),
    F("pos.y", pos_y, 'f'),
    F("pos.z", pos_z, 'f'),
    F("vel.x", vel_x, 'f'),
    F("vel.y", vel_y, 'f'),
    F("vel.z", vel_z, 'f'),
    F("accel.x", accel_x, 'f'),
    F("accel.y", accel_y, 'f'),
    F("accel.z", accel_z, 'f'),
    F("angle", angle, 'f'),
    F("rotate", rotate, 'f'),
    F("scale", scale, 'f'),
    F("scalex", scalex, 'f'),
    F("scaley", scaley, 'f'),
    F("grow", grow, 'f'),
    F("growx", growx, 'f'),
    F("growy", growy, 'f'),
    F("target_id", target_id, 'i'),
    F("flipx", flipx, 'i'),
    F("layer", layer, 'c'),
    F("order", order, 'i'),
    F("frames", frames, 'i'),
    F("framerate", framerate, 'i'),
    F("info", info, 'i'),
    F("state", state, 'i'),
    F("fade_in", fade_in, 'f'),
    F("fade_out", fade_out, 'f'),
    F("clr.r", r, 'f'),
    F("clr.g", g, 'f'),
    F("clr.b", b, 'f'),
    F("clr.a", a, 'f'),
};
#undef F
static_assert(std::size(fields) == 35);

}  // namespace

// ---------------------------------------------------------------- hooks

int32_t snowtype_particle_update(PARTICLE *p) {
    particle_update_accel3(p);
    // Each update keeps nine tenths of the speed and adds a random push of up to 0.1 either way:
    // 0.5 becomes 0.45, give or take 0.1. The damping keeps the pushes from building up without
    // limit.
    p->vel_x = 0.9f * p->vel_x + frnd_ex(&drift_seed, -0.1f, 0.1f);
    p->vel_y = 0.9f * p->vel_y + frnd_ex(&drift_seed, -0.1f, 0.1f);
    return 0;
}

// Accelerating, then frames .info .. .info + .frames - 1
static int32_t animtype_particle_update(PARTICLE *p) {
    particle_update_accel3(p);
    int32_t c = p->state;
    // True when one tick of the lifetime has gone. The starting sprite is then saved in info and
    // the countdown loaded, so values a script put in info and state are replaced.
    if (p->ticks + 1 == p->total_ticks) {
        p->info = p->spriteid;
        c = p->framerate;
    }
    p->state = c - 1;
    // With framerate 3 the count runs 3, 2, 1 and the sprite changes on every third update; 0 or 1
    // changes it on each one.
    if (c >= 2) return 0;
    p->state = p->framerate;
    // With sprite 40 and 4 frames this shows 40 to 43, then 44 reaches 40 + 4 and goes back to 40.
    if (++p->spriteid >= p->info + p->frames) p->spriteid = p->info;
    return 0;
}

// Faded alpha; the map's light when .global_colour
static int32_t alpha3_particle_draw(PARTICLE *p) {
    const float f = particle_pre_draw_and_fade(p);
    turtle.a *= f;
    if (p->global_colour) game_set_turtle_lighting_for_pos(p->pos_x, p->pos_y);
    sprite_batch_plot(sprite_get(p->spriteid), p->flipx, 0);
    return 0;
}

int32_t additive3_particle_draw(PARTICLE *p) {
    const float a = particle_pre_draw_and_fade(p) * turtle.a;
    // The colour is scaled by the final alpha so that a fading particle adds less light: alpha 0.5
    // with fade 0.5 gives 0.25, and a red of 0.8 becomes 0.2. global_colour plays no part here.
    turtle.a = a;
    turtle.r *= a;
    turtle.g *= a;
    turtle.b *= a;
    sprite_batch_plot(sprite_get(p->spriteid), p->flipx, 1);
    return 0;
}

// ---------------------------------------------------------------- values

PARTICLE *particle_pop(fs_system *sys) {
    auto *p = static_cast<PARTICLE *>(fs_pop_user(sys));
    const int32_t id = particle_id(p);
    // A pointer whose id is out of range is swapped for the dummy, so the words can write through
    // the result without testing it.
    return id >= 0 && id < PARTICLE_MAX ? p : particle_dummy();
}

// Starting from the same seed again makes the snow drift repeat exactly.
void script_particles_reset() { drift_seed = 0x5A0Bu; }

void script_particles(fs_system *sys) {
    script_do("voc{ particle");
    // p must exist before the aliases are compiled, as they name it.
    script_do("0 value p");
    fs_register_funcs(sys, natives);
    // Writes of the sprite stay within the sprites loaded by now.
    const int32_t last_sprite = std::max(sprite_count() - 1, 0);
    for (const SCRIPT_ACCESSOR &f : fields) {
        const std::string dot = std::string(".") + f.name;
        const auto offset = static_cast<int32_t>(f.offset);
        if (f.offset == offsetof(PARTICLE, spriteid)) {
            // The swaps bring the value above the particle for clamping and then back under it.
            // With 200 sprites loaded, 250 is stored as 199 and -3 as 0.
            scriptf_do(": %s! swap 0 %d clamp swap %d typechk %d i! ; ", dot.c_str(), last_sprite, USER_PARTICLE,
                       offset);
            scriptf_do(": %s@ %d typechk %d i@ ; ", dot.c_str(), USER_PARTICLE, offset);
        } else {
            script_reg_accessor(dot.c_str(), offset, f.width, USER_PARTICLE);
        }
    }
    // Runs after the natives are registered, because the name inside each definition has to find
    // the native word it replaces.
    for (const char *alias : word_aliases) script_do(alias);
    // Makes "pos.x@" mean "p .pos.x@", and likewise for writing, so the dotted words must already
    // be there.
    for (const SCRIPT_ACCESSOR &f : fields) scriptf_do(": %s@ p .%s@ ; : %s! p .%s! ; ", f.name, f.name, f.name, f.name);
    script_do("}");
}
