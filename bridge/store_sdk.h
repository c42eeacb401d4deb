// The store SDK surface the bridge uses. On this platform no store client
// exists: store_absent.cpp answers as a store that is not running. Test
// builds define VENDLINK_FAKE_STORE and link a fake that can be told what
// to answer instead.
#pragma once
#include <cstdint>

struct ISteamUserStats {
    virtual bool SetAchievement(const char *name) = 0;
    virtual bool SetStat(const char *name, int32_t value) = 0;
    virtual bool StoreStats() = 0;
    virtual int GetAchievementIcon(const char *name) = 0;

protected:
    ~ISteamUserStats() = default;
};

struct ISteamFriends {
    virtual const char *GetPersonaName() = 0;

protected:
    ~ISteamFriends() = default;
};

struct ISteamClient {
    virtual ISteamUserStats *GetISteamUserStats(const char *version) = 0;
    virtual ISteamFriends *GetISteamFriends(const char *version) = 0;

protected:
    ~ISteamClient() = default;
};

#define STEAMCLIENT_INTERFACE_VERSION "SteamClient017"
#define STEAMUSERSTATS_INTERFACE_VERSION "STEAMUSERSTATS_INTERFACE_VERSION011"
#define STEAMFRIENDS_INTERFACE_VERSION "SteamFriends015"

// The interface pointers, filled by the SDK on first use.
struct STEAM_CONTEXT {
    ISteamClient *client;
    ISteamUserStats *user_stats;
    ISteamFriends *friends;
};

// Handed to SteamInternal_ContextInit at every call: the initialiser the SDK
// runs when the context is stale, the counter it compares, the context.
struct STEAM_CONTEXT_HOLDER {
    void (*init)(STEAM_CONTEXT *context);
    uintptr_t counter;
    STEAM_CONTEXT context;
};

bool SteamAPI_Init();
bool SteamAPI_IsSteamRunning();
void SteamAPI_Shutdown();
STEAM_CONTEXT *SteamInternal_ContextInit(STEAM_CONTEXT_HOLDER *holder);
void *SteamInternal_CreateInterface(const char *version);
