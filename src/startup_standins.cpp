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

// --- title

namespace {
void title_first_entry() {
    mark("main_state enter");
    adjust_layout();
    sound_set_global_echo(0, 0, 0, 22050);
    main_state_switch(&main_state_reenter);
}

void title_reentry() {
    mark("main_state_reenter enter");
    main_state_reset_stack();
}

void title_update() { main_update_with_buttons(1); }

void title_render() { draw_clear(0, 0, 0); }
}  // namespace

STATE main_state = {title_first_entry, title_update, title_render, nullptr};
STATE main_state_reenter = {title_reentry, title_update, title_render, nullptr};
