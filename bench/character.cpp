// The per-tick character reads of every human: effective stats, slot stacks and
// room, ammunition and loot, for a full pool of 255 characters.
#include <benchmark/benchmark.h>

#include "framework/core/rnd.h"
#include "src/char_stats.h"
#include "src/character.h"

// Fills ids 1 to CHARACTERS_MAX - 1 once, outside the timing, then times passes that only read
// them. Each result goes into a sum handed to DoNotOptimize, so the compiler cannot drop the
// calls.
static void BM_CharacterTickReads(benchmark::State &state) {
    chara_reset();
    mrand_seed = 7;
    for (int id = 1; id < CHARACTERS_MAX; ++id) {
        chara_gen_ex2(id, 18);
        CHARACTER *c = chara_get(id);
        // The remainders vary the loadout from id to id: id 10 gets weapona 1, weaponb 70 % 13 = 5
        // and stackeda 2.
        c->weapona = id % 9;
        c->weaponb = (id * 7) % 13;
        c->stackeda = id % 4;
        // The timed loop passes the same id % 8 to chara_loot_amt.
        c->loot[id % 8] = id;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int id = 1; id < CHARACTERS_MAX; ++id) {
            const CHARACTER *c = chara_get(id);
            for (int s = 0; s < STAT_COUNT; ++s) sum += chara_effective_stat(c, s);
            for (int slot = 0; slot < CHARA_WEAPON_SLOTS; ++slot)
                sum += chara_weapon_stack(c, slot) + chara_weapon_stack_avail(c, slot) +
                       chara_is_usable_as_preferred(c, slot);
            sum += chara_ammo_for_weapon(c, chara_used_weapon(c, 0)) + chara_loot_amt(c, id % 8);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["characters"] = CHARACTERS_MAX - 1;
}
BENCHMARK(BM_CharacterTickReads)->Unit(benchmark::kMicrosecond);
