// The eight exports over the store SDK. Nothing happens at load or unload;
// no callbacks are registered and the SDK's callback pump never runs.
#include "bridge/vendlink.h"

#include "bridge/store_sdk.h"

namespace {

int32_t init_flag = 0;  // only steam_api_init writes it

void context_fill(STEAM_CONTEXT *c) {
    c->client = static_cast<ISteamClient *>(SteamInternal_CreateInterface(STEAMCLIENT_INTERFACE_VERSION));
    c->user_stats = c->client ? c->client->GetISteamUserStats(STEAMUSERSTATS_INTERFACE_VERSION) : nullptr;
    c->friends = c->client ? c->client->GetISteamFriends(STEAMFRIENDS_INTERFACE_VERSION) : nullptr;
}

STEAM_CONTEXT_HOLDER holder = {context_fill, 0, {nullptr, nullptr, nullptr}};

// The SDK refills the context lazily, so it is asked at every call.
ISteamUserStats *user_stats() {
    STEAM_CONTEXT *c = SteamInternal_ContextInit(&holder);
    return c ? c->user_stats : nullptr;
}

ISteamFriends *friends() {
    STEAM_CONTEXT *c = SteamInternal_ContextInit(&holder);
    return c ? c->friends : nullptr;
}

}  // namespace

extern "C" {

int32_t steam_api_init(void) {
    init_flag = SteamAPI_Init() ? 1 : 0;
    return init_flag;
}

int32_t steam_api_is_steam_running(void) { return SteamAPI_IsSteamRunning() ? 1 : 0; }

void steam_api_shutdown(void) { SteamAPI_Shutdown(); }

const char *steam_api_persona_name(void) {
    if (!init_flag) return nullptr;
    ISteamFriends *f = friends();
    return f ? f->GetPersonaName() : nullptr;
}

int32_t steam_api_set_achievement(const char *name) {
    if (!init_flag) return 0;
    ISteamUserStats *s = user_stats();
    return s && s->SetAchievement(name) ? 1 : 0;
}

int32_t steam_api_set_stat(const char *name, int32_t value) {
    if (!init_flag) return 0;
    ISteamUserStats *s = user_stats();
    return s && s->SetStat(name, value) ? 1 : 0;
}

int32_t steam_api_store_stats(void) {
    if (!init_flag) return 0;
    ISteamUserStats *s = user_stats();
    return s && s->StoreStats() ? 1 : 0;
}

int32_t steam_api_get_achievement_icon(const char *name) {
    if (!init_flag) return 0;
    ISteamUserStats *s = user_stats();
    return s ? s->GetAchievementIcon(name) : 0;
}

}  // extern "C"
