#include "framework/core/zov.h"

ZOV_SETTINGS zov_settings;
std::atomic<int32_t> zov_ticks{0};
