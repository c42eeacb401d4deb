// The sample mission with the real actors, as the mission frame benchmark
// runs it: the sample scripts' party on its generated region, filled up to
// the shared scene's counts of zombies, humans and items, and the tick of the
// running state with the leader's keys held. The caller has booted the
// script system. Header only, like scene.h.
#pragma once
#include <cstdint>

#include "bench/scene.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "src/character.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/humans.h"
#include "src/items.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/weapons.h"
#include "src/zombies.h"

namespace mission_scene {

inline int count_type(int type) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == type;
    return n;
}

// The sample mission, seeded, then filled up to the shared scene's counts;
// false when there is no such scene (no sample scripts where it runs).
inline bool build() {
    main_reset();
    state_init();
    input_init();
    game_reset();
    game_fx_reset();
    game_tick_reset();
    lighting_reset();
    sounds_reset();
    chara_reset();
    zov_settings.has_focus = 1;
    mrand_seed = 0x46F0u;
    game_init();
    script_do("sample-party");
    game_segue_to_mission();
    state_update();  // the start state starts the mission and moves on
    THING *leader = player_get();
    if (!leader || state_current() != &game_running_mission_state) return false;
    game_switch_to_map(leader->mapid);
    uint32_t s = 0x5EEDu;
    float x, y;
    // Strangers with characters of their own, near the party.
    while (count_type(THING_HUMAN) < bench_scene::HUMANS) {
        const int charid = chara_gen();
        THING *h = charid ? human_new() : nullptr;
        if (!h) break;
        human_set_characterid(h, charid);
        bench_scene::free_point(&s, &x, &y);
        h->pos = {x, y, 0.0f};
        h->oldpos = h->pos;
    }
    while (count_type(THING_ITEM) < bench_scene::ITEMS) {
        THING *t = rnd_ex(&s, 0, 2) ? item_new(ITEM_PICKUP) : weapon_new(rnd_ex(&s, 1, 12));
        if (!t) break;
        bench_scene::free_point(&s, &x, &y);
        t->pos = {x, y, 0.0f};
        t->oldpos = t->pos;
        if (t->subtypeid == ITEM_PICKUP) t->loot = static_cast<uint8_t>(rnd_ex(&s, 1, 7));
    }
    while (count_type(THING_ZOMBIE) < bench_scene::ZOMBIES) {
        bench_scene::free_point(&s, &x, &y);
        THING *z = zombie_new(x, y);
        if (!z) break;
        zombie_set_state(z, rnd_ex(&s, 1, 3));
    }
    // The table fills before the last zombie: one slot is the car.
    return count_type(THING_ZOMBIE) >= bench_scene::ZOMBIES - 1 && count_type(THING_HUMAN) >= bench_scene::HUMANS;
}

// The running state's update with the leader's keys held, as one tick of the loop.
inline void tick(int n) {
    INPUT_EVENT e{};
    e.code = (n / 60) % 2 ? K_LEFT : K_RIGHT;
    e.kind = n % 60 == 0 ? INPUT_EVENT_PRESS : 0;
    if (e.kind) {
        INPUT_EVENT up = e;
        up.code = e.code == K_LEFT ? K_RIGHT : K_LEFT;
        up.kind = INPUT_EVENT_RELEASE;
        input_add_event(&up);
        input_add_event(&e);
    }
    zov_ticks.fetch_add(1);
    input_update_events();
    state_update();
    input_clear_events();
}

}  // namespace mission_scene
