/*
 * Hands out message records from two fixed pools and delivers them by calling the opposite side's
 * hook directly. A sender allocates a record, fills it and sends it. The hook runs before the send
 * returns, and the record is then freed, so neither side may keep the pointer.
 */
#include "framework/core/plat_msg.h"

#include <cstring>

#include "framework/core/zov.h"

namespace {
struct Pool {
    PLAT_MSG msg[PLAT_MSG_POOL];
    int next;     // where the next hand-out starts looking
    int32_t serial;
};
Pool posters, repliers;
PLAT_MSG_HOOK poster_hook = nullptr;
PLAT_MSG_HOOK replier_hook = nullptr;

PLAT_MSG *alloc_from(Pool &p) {
    for (int n = 0; n < PLAT_MSG_POOL; ++n) {
        // Wraps past the end: with next at 15, slots are tried in the order 15, 0, 1.
        int i = (p.next + n) % PLAT_MSG_POOL;
        PLAT_MSG &m = p.msg[i];
        if (m.in_use) continue;
        // Wipes the previous message, so in_use and serial have to be set after it.
        std::memset(&m, 0, sizeof m);
        m.in_use = 1;
        m.serial = ++p.serial;
        p.next = (i + 1) % PLAT_MSG_POOL;
        return &m;
    }
    return nullptr;
}

int send(PLAT_MSG *msg, PLAT_MSG_HOOK from, PLAT_MSG_HOOK to) {
    if (!msg) return 0;
    msg->sender = from;
    msg->tick = zov_ticks.load(std::memory_order_relaxed);
    int r = (from && to) ? to(msg) : 0;
    plat_msg_free(msg);
    return r;
}
}  // namespace

void plat_msg_init() {
    std::memset(&posters, 0, sizeof posters);
    std::memset(&repliers, 0, sizeof repliers);
    poster_hook = replier_hook = nullptr;
}

PLAT_MSG *plat_msg_alloc_poster() { return alloc_from(posters); }
PLAT_MSG *plat_msg_alloc_replier() { return alloc_from(repliers); }
void plat_msg_set_poster(PLAT_MSG_HOOK hook) { poster_hook = hook; }
void plat_msg_set_replier(PLAT_MSG_HOOK hook) { replier_hook = hook; }
int plat_msg_poster_send(PLAT_MSG *msg) { return send(msg, poster_hook, replier_hook); }
int plat_msg_replier_send(PLAT_MSG *msg) { return send(msg, replier_hook, poster_hook); }

void plat_msg_free(PLAT_MSG *msg) {
    if (msg) msg->in_use = 0;
}
