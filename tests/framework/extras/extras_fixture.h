// Shared set-up for the button and stick suites: a 480 x 320 window as the drawing
// code sees it, a pen at the given scale and a fresh button list.
#pragma once
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/extras/buttons.h"

namespace extras_test {
inline void reset_gui(double pen_scale) {
    init_sine_table();
    error_init_log();
    wrapper_set_display_size(480, 320);
    turtle_reset();
    turtle_set_scale(pen_scale, pen_scale);
    state_init();
    buttons_init();
}
}  // namespace extras_test
