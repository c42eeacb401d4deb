// vendlink: the store-platform bridge. The program links it at load time.
// Every call comes from the program's main thread; nothing is locked.
#pragma once
#include <cstdint>

#if defined(VENDLINK_BUILD)
#define VENDLINK_API __attribute__((visibility("default")))
#else
#define VENDLINK_API
#endif

extern "C" {
// --- connection
VENDLINK_API int32_t steam_api_init(void);              // 1 when the store client answered, else 0; kept as the init flag
VENDLINK_API int32_t steam_api_is_steam_running(void);  // asks the store, whatever the init flag says
VENDLINK_API void steam_api_shutdown(void);             // the init flag stays as it was

// --- the player
VENDLINK_API const char *steam_api_persona_name(void);  // the store's string, never freed; null before a good init

// --- achievements and statistics: 0 before a good init
VENDLINK_API int32_t steam_api_set_achievement(const char *name);
VENDLINK_API int32_t steam_api_set_stat(const char *name, int32_t value);
VENDLINK_API int32_t steam_api_store_stats(void);
VENDLINK_API int32_t steam_api_get_achievement_icon(const char *name);  // the store's image handle, whole
}
