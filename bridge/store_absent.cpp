// The store layer of this platform: no store client exists, so the SDK
// answers as one that is not running and gives no interfaces.
#ifndef VENDLINK_FAKE_STORE
#include "bridge/store_sdk.h"

bool SteamAPI_Init() { return false; }
bool SteamAPI_IsSteamRunning() { return false; }
void SteamAPI_Shutdown() {}

STEAM_CONTEXT *SteamInternal_ContextInit(STEAM_CONTEXT_HOLDER *holder) {
    if (!holder) return nullptr;
    if (holder->counter == 0) {
        holder->counter = 1;
        holder->init(&holder->context);
    }
    return &holder->context;
}

void *SteamInternal_CreateInterface(const char *) { return nullptr; }
#else
#include "tests/bridge/fake_store.h"
#endif
