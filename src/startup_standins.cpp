/*
 * The one function here does no road work: through mark it appends its own name to the probe list,
 * so repeated calls leave repeated entries.
 */
#include "src/startup_standins.h"

#include <unistd.h>

#include <cstdio>

#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "src/app.h"
#include "src/main.h"
#include "src/main_standins.h"
#include "src/sounds.h"
#include "src/tiledef.h"

namespace {
void mark(const char *name) { standin_probe().emplace_back(name); }
}  // namespace

// --- the road

void driving_state_exit() { mark("driving_state_exit"); }
