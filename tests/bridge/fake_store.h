// A fake store layer, compiled into libvendlink_fake.so in place of the
// absent one. Tests tell it what to answer and read back what the bridge
// asked of it, through the fake_store_ exports (found with dlsym).
#pragma once
#include <cstring>
#include <string>

#include "bridge/store_sdk.h"

#define FAKE_STORE_API extern "C" __attribute__((visibility("default")))

namespace {

struct FakeStore {
    int running = 0;            // what SteamAPI_Init and SteamAPI_IsSteamRunning answer
    int init_ok = 0;            // a SteamAPI_Init that answered true has run
    uintptr_t generation = 1;   // bumped by each good init: stale contexts are refilled
    std::string name = "Fake Player";
    int icon = 0;
    int answer = 1;             // what the bool calls answer
    int early = 0;              // interface calls made before a good init
    int calls = 0;              // interface calls in all
    int inits = 0, shutdowns = 0, running_asks = 0;
    std::string last_name;      // the last name argument given
    int32_t last_value = 0;
};
FakeStore fake;

void fake_touch(const char *arg) {
    ++fake.calls;
    if (!fake.init_ok) ++fake.early;
    if (arg) fake.last_name = arg;
}

struct FakeUserStats final : ISteamUserStats {
    bool SetAchievement(const char *name) override { fake_touch(name); return fake.answer; }
    bool SetStat(const char *name, int32_t value) override {
        fake_touch(name);
        fake.last_value = value;
        return fake.answer;
    }
    bool StoreStats() override { fake_touch(nullptr); return fake.answer; }
    int GetAchievementIcon(const char *name) override { fake_touch(name); return fake.icon; }
};

struct FakeFriends final : ISteamFriends {
    const char *GetPersonaName() override { fake_touch(nullptr); return fake.name.c_str(); }
};

FakeUserStats fake_user_stats;
FakeFriends fake_friends;

struct FakeClient final : ISteamClient {
    ISteamUserStats *GetISteamUserStats(const char *version) override {
        fake_touch(nullptr);
        return std::strcmp(version, STEAMUSERSTATS_INTERFACE_VERSION) == 0 ? &fake_user_stats : nullptr;
    }
    ISteamFriends *GetISteamFriends(const char *version) override {
        fake_touch(nullptr);
        return std::strcmp(version, STEAMFRIENDS_INTERFACE_VERSION) == 0 ? &fake_friends : nullptr;
    }
};
FakeClient fake_client;

}  // namespace

bool SteamAPI_Init() {
    ++fake.inits;
    if (fake.running) {
        fake.init_ok = 1;
        ++fake.generation;
    }
    return fake.running;
}

bool SteamAPI_IsSteamRunning() {
    ++fake.running_asks;
    return fake.running;
}

void SteamAPI_Shutdown() { ++fake.shutdowns; }

STEAM_CONTEXT *SteamInternal_ContextInit(STEAM_CONTEXT_HOLDER *holder) {
    fake_touch(nullptr);
    if (holder->counter != fake.generation) {
        holder->counter = fake.generation;
        holder->init(&holder->context);
    }
    return &holder->context;
}

void *SteamInternal_CreateInterface(const char *version) {
    fake_touch(nullptr);
    return std::strcmp(version, STEAMCLIENT_INTERFACE_VERSION) == 0 ? &fake_client : nullptr;
}

// --- what the tests see
FAKE_STORE_API void fake_store_set_running(int running) { fake.running = running; }
FAKE_STORE_API void fake_store_set_name(const char *name) { fake.name = name ? name : ""; }
FAKE_STORE_API void fake_store_set_icon(int icon) { fake.icon = icon; }
FAKE_STORE_API void fake_store_set_answer(int answer) { fake.answer = answer; }
FAKE_STORE_API int fake_store_early_calls() { return fake.early; }
FAKE_STORE_API int fake_store_calls() { return fake.calls; }
FAKE_STORE_API int fake_store_inits() { return fake.inits; }
FAKE_STORE_API int fake_store_shutdowns() { return fake.shutdowns; }
FAKE_STORE_API int fake_store_running_asks() { return fake.running_asks; }
FAKE_STORE_API const char *fake_store_last_name() { return fake.last_name.c_str(); }
FAKE_STORE_API int32_t fake_store_last_value() { return fake.last_value; }
