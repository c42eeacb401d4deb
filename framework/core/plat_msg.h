// Platform messages: two small pools of records passed between a poster and a replier hook.
// On this platform the replier answers -1000 to everything and nothing posts.
#pragma once
#include <cstdint>

enum { PLAT_MSG_POOL = 16, PLAT_MSG_PAYLOAD = 64 };

struct PLAT_MSG;
typedef int (*PLAT_MSG_HOOK)(PLAT_MSG *msg);

// A message record; lives in its pool until exit.
struct PLAT_MSG {
    int32_t in_use;
    int32_t serial;  // running number of the pool's hand-outs
    int32_t tick;    // zov_ticks when sent
    int32_t kind;    // free for the sender
    PLAT_MSG_HOOK sender;  // hook that sent it
    char payload[PLAT_MSG_PAYLOAD];
};

// --- life
void plat_msg_init();  // frees every record and forgets both hooks

// --- records
PLAT_MSG *plat_msg_alloc_poster();   // null when all 16 are in use
PLAT_MSG *plat_msg_alloc_replier();
void plat_msg_free(PLAT_MSG *msg);

// --- hooks and sending
void plat_msg_set_poster(PLAT_MSG_HOOK hook);
void plat_msg_set_replier(PLAT_MSG_HOOK hook);
int plat_msg_poster_send(PLAT_MSG *msg);   // replier's answer, 0 without both hooks; frees msg
int plat_msg_replier_send(PLAT_MSG *msg);  // poster's answer, 0 without both hooks; frees msg
