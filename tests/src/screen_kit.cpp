/*
 * Runs the program's screens under test: input helpers queue SDL events, tick() handles them and
 * steps the current state, render() draws it, and the pixel helpers read the framebuffer back and
 * measure it. Nothing queued takes effect until the next tick. Frames hold their bottom row first,
 * as GL returns them, while callers give coordinates from the top left, so the readers flip y.
 * Window, sheets, settings and event log are shared by the whole process; open_screen() puts them
 * in a known state and belongs before the other calls.
 */
#include "screen_kit.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <stb_image_write.h>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "src/charmake.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/popup.h"
#include "src/scripting.h"
#include "src/screen_utils.h"
#include "src/settings.h"
#include "src/team.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kit {

namespace {
// record_events() and reset_shell() empty the log, stop_events() leaves it readable. events()
// hands out a reference to it, so what a caller holds grows with later events.
std::vector<int32_t> event_log;
void (*event_hook)(int32_t) = nullptr;

// Takes the event number off the script stack once it is read, so the stack stays balanced. The
// event is logged before the hook runs, so a hook that looks at events() finds its own event
// there.
void word_kit_event(fs_system *sys) {
    const int32_t event = fs_get_int(sys, -1);
    event_log.push_back(event);
    fs_pop(sys);
    if (event_hook) event_hook(event);
}

// Tests running in parallel share one X server, its pointer and its focus:
// only the pointer events the kit pushes itself get through, and the focus
// stays as the test set it. A window another test opens takes the focus; the
// road or a mission that loses it opens a screen over itself, which draws the
// screen beneath once a tick, so a second frame in that tick shows none of it.
constexpr Uint32 KIT_MOUSE = 0x4B17;

// SDL drops an event when this returns 0. The filter also sees what SDL_PushEvent is given, so a
// pointer event the kit makes must carry KIT_MOUSE or it is lost. Keys and text pass through the
// default case.
int only_kit_pointer(void *, SDL_Event *e) {
    switch (e->type) {
    case SDL_MOUSEMOTION: return e->motion.which == KIT_MOUSE;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.which == KIT_MOUSE;
    case SDL_MOUSEWHEEL: return e->wheel.which == KIT_MOUSE;
    case SDL_WINDOWEVENT:
        return e->window.event != SDL_WINDOWEVENT_FOCUS_LOST && e->window.event != SDL_WINDOWEVENT_FOCUS_GAINED;
    default: return 1;
    }
}

// Only queues the event, which SDL copies; the program meets it in the next tick().
void push_button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.button.which = KIT_MOUSE;
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}
// The X server sizes a window in its own time: wait for the drawable to have
// the size asked for, then drop the size events on the way, which an older
// size's would undo.
bool sized(int w, int h) {
    // Waits at most 400 rounds of 5 ms, about two seconds. Running out of time does not return
    // early: the flush and the swap still happen, and the last line reports the failure.
    int dw = 0, dh = 0;
    for (int i = 0; i < 400; ++i) {
        SDL_PumpEvents();
        SDL_GL_GetDrawableSize(wrapper_window(), &dw, &dh);
        if (dw == w && dh == h) break;
        SDL_Delay(5);
    }
    // Pumping has only queued the window events, so they can still be dropped here before a tick
    // handles them. This removes window events of every kind, not just sizes.
    SDL_FlushEvent(SDL_WINDOWEVENT);
    wrapper_set_display_size(w, h);
    SDL_GL_SwapWindow(wrapper_window());  // GL takes up the drawable's new size at a swap
    return dw == w && dh == h;
}
}  // namespace

// Reuses a window of the right size and otherwise creates or resizes one. On false the filter and
// the layout have not been set up, so a test can't go on.
bool open_window() {
    // A test of the whole program may have shut SDL down since: ask for the window each time.
    if (!wrapper_window()) {
        wrapper_init();
        if (wrapper_set_graphics(WIN_W, WIN_H, 0, 0) != 1) return false;
    } else if (zov_w() != WIN_W || zov_h() != WIN_H) {
        // An earlier test's window size (a program test's settings, a suite's own window).
        if (wrapper_set_graphics(WIN_W, WIN_H, 0, 0) != 1 || !sized(WIN_W, WIN_H)) return false;
    }
    SDL_SetEventFilter(only_kit_pointer, nullptr);
    draw_reset();
    init_sine_table();
    use_layout();
    return true;
}

// Works without a window too: then only the display size is recorded, which is enough to compute a
// layout. The size has to be settled before layout_compute, and the turtle takes global_scale as
// it stands after it.
void use_layout() {
    if (!wrapper_window()) wrapper_set_display_size(WIN_W, WIN_H);
    else if (zov_w() != WIN_W || zov_h() != WIN_H) wrapper_set_graphics(WIN_W, WIN_H, 0, 0);
    init_sine_table();
    layout_reset();
    layout_compute(zov_w(), zov_h());
    turtle_reset();
    turtle_set_angle(0);
    turtle_set_scale(global_scale, global_scale);
}

// Needs an open window and returns false without one. The new size stays in force after the test,
// until open_window() or use_layout() asks for WIN_W by WIN_H again.
bool resize(int w, int h) {
    if (!wrapper_window() || wrapper_set_graphics(w, h, 0, 0) != 1 || !sized(w, h)) return false;
    draw_reset();
    layout_compute(zov_w(), zov_h());
    turtle_set_scale(global_scale, global_scale);
    return zov_w() == w && zov_h() == h;
}

// Closes first so that a second load starts from an empty atlas and cleared ids instead of adding
// to the earlier ones. load_gfx reports success as 0.
bool load_sheets() {
    close_sheets();
    return load_gfx() == 0;
}

bool open_screen() {
    if (!open_window() || !load_sheets()) return false;
    reset_shell();
    // Grain is drawn once a tick, so with it on, two frames of the same tick would differ
    // everywhere and text_frames() could not single out the text.
    settings[SET_GRAIN] = 0;
    layout_compute(zov_w(), zov_h());
    return true;
}

// What load_gfx derives from the sheets, as before the first load: a test
// that runs after a sheet-loading one finds what it would alone.
static void forget_sheet_numbers() {
    // Addresses, not values, so one loop can clear them all. A global that load_gfx sets has to be
    // listed here or among the pointers below, or this function leaves it with the last load's
    // value.
    static int32_t *const numbers[] = {
    &sprites_base_id,
    &glyphs_base_id,
    &zombies_base_id,
    &zombie_body_parts,
    &zombie_body_count,
    &zombie_heads_base_id,
    &zombie_head_parts,
    &zombie_head_count,
    &skeletons_base_id,
    &male_head_parts,
    &male_head_parts_extra,
    &male_hair_parts,
    &male_hair_parts_extra,
    &male_glasses_parts,
    &male_glasses_parts_extra,
    &male_beard_parts,
    &male_beard_parts_extra,
    &male_hat_parts,
    &male_hat_parts_extra,
    &male_body_parts,
    &male_body_parts_extra,
    &female_head_parts,
    &female_head_parts_extra,
    &female_hair_parts,
    &female_hair_parts_extra,
    &female_glasses_parts,
    &female_glasses_parts_extra,
    &female_hat_parts,
    &female_hat_parts_extra,
    &female_body_parts,
    &female_body_parts_extra,
    &special_chars_base_id,
    &special_chars_count,
    &special_chars48_base_id,
    &special_chars48_count,
    &weapons_base_id,
    &weapons16_base_id,
    &items_base_id,
    &street_objects_base_id,
    &inside_objects_base_id,
    &tiles_base_id,
    &building_tiles_base_id,
    &city_generic_tiles_base_id,
    &city_florida_tiles_base_id,
    &city_carolina_tiles_base_id,
    &houses_tiles_base_id,
    &building_misc_tiles_base_id,
    &building_tiles_count,
    &street_tiles_base_id,
    &street_tiles_id,
    &inside_tiles_base_id,
    &inside_tiles_walltops_id,
    &inside_tiles_walls_blank_id,
    &inside_tiles_walls_id,
    &inside_tiles_floors_id,
    &inside_tiles_doors_id,
    &inside_tiles_shelves_id,
    &special_objects16_base_id,
    &special_objects32_base_id,
    &special_objects48_base_id,
    &special_objects64_base_id,
    &special_objects96_base_id,
    &particles_base_id,
    &particles32_base_id,
    &icons16_id,
    &filmgrain_id,
    &eventcards_base_id,
    &roadscene_base_id,
    &roadscene_count,
    &trees_base_id,
    &cars_base_id,
    &car_wrecks_base_id,
    &cars_unique_base_id,
    &intro_base_id,
    &gnomes_base_id,
    &skeletonbits_base_id,
    &quelbrisk_id,
    &total_sprites_count};
    static SPRITE **const firsts[] = {
    &sprites,
    &glyphs,
    &title,
    &zombies,
    &zombie_heads,
    &skeletons,
    &male_heads,
    &male_hair,
    &male_glasses,
    &male_beards,
    &male_hats,
    &male_bodies,
    &female_heads,
    &female_hair,
    &female_glasses,
    &female_hats,
    &female_bodies,
    &special_chars,
    &weapons,
    &items,
    &street_objects,
    &inside_objects,
    &building_tiles,
    &city_generic_tiles,
    &city_florida_tiles,
    &city_carolina_tiles,
    &building_misc_tiles,
    &street_tiles,
    &inside_tiles,
    &special_objects32,
    &special_objects48,
    &particles,
    &particles32,
    &filmgrain,
    &eventcards,
    &roadscene,
    &cars};
    for (int32_t *n : numbers) *n = 0;
    for (SPRITE **s : firsts) *s = nullptr;
}

// The atlas is started again right after its exit, so load_sheets() can load straight into it.
void close_sheets() {
    atlas_exit();
    atlas_init();
    sprites_reset();
    forget_sheet_numbers();
}

// Leaves the window, the sheets and the script system alone. It drops the hook, and open_screen()
// calls it, so on_event() has to come after open_screen().
void reset_shell() {
    main_reset();
    main_buttons_reset();
    main_services_reset();
    report_kit_reset();
    state_init();
    input_init();
    buttons_init();
    error_clear_log();
    main_text_reset();
    screen_utils_reset();
    team_reset();
    team_popups_reset();
    popup_reset();
    premission_reset();
    charmake_reset();
    event_log.clear();
    event_hook = nullptr;
}

// There is one hook at a time: a new one replaces the last and null turns it off. It runs only for
// events that reach kit-event, so record_events() is needed as well.
void on_event(void (*hook)(int32_t event)) { event_hook = hook; }

// The release gets a tick of its own, so it has been handled on return: hold(k, 5) takes 6 ticks
// and key(k) takes 2. With 0 ticks, press and release are handled in the same tick.
void hold(int sdl_keycode, int ticks) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sdl_keycode;
        SDL_PushEvent(&e);
        tick(type == SDL_KEYDOWN ? ticks : 1);
    }
}

void key(int sdl_keycode) { hold(sdl_keycode, 1); }

// The zeroed event ends the string after one byte, so this suits ASCII only. It sends text alone,
// with no key press or release around it.
void type(char c) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = c;
    SDL_PushEvent(&e);
    tick();
}

// The caption must match exactly, case included, and the first match in button order wins. Buttons
// without text are passed over, and a null caption finds nothing.
BUTTON *find(const char *caption) {
    for (int i = 0; i < buttons_count(); ++i) {
        BUTTON *b = button_get(i);
        if (b->text && caption && std::strcmp(b->text, caption) == 0) return b;
    }
    return nullptr;
}

// True means that a button with this caption was there and got the click, not that it did
// anything.
bool click(const char *caption) {
    BUTTON *b = find(caption);
    if (!b) return false;
    click(b);
    return true;
}

// Starts the script system afresh, so anything a test defines in it must come after this call. The
// word has to be registered before its handle can be looked up.
void record_events() {
    script_reset();
    script_init();
    fs_register_func(script_get_sys(), "kit-event", word_kit_event, 0);
    main_register_event_handle(script_find_word_handle("kit-event"));
    event_log.clear();
}

const std::vector<int32_t> &events() { return event_log; }

void stop_events() {
    // The handle goes first, so the program is not left with one that belongs to the script system
    // being reset.
    main_register_event_handle(0);
    script_reset();
}

// The order matters: queued SDL events become input, the state sees that input, and clearing it
// last keeps one press from counting again in the next tick. Nothing is drawn here, and tick(0)
// leaves the queue waiting.
void tick(int n) {
    for (int i = 0; i < n; ++i) {
        zov_ticks.fetch_add(1);
        wrapper_handle_events();
        input_update_events();
        state_update();
        input_clear_events();
    }
}

// Moves no time on, so whatever is drawn once a tick shows only in the first render after a tick.
// There is no swap either: the picture stays where pixel() and frame() read it.
void render() {
    draw_reset_last_texture_bind();
    state_render();
    glFinish();
}

// Lets the click guard run out, so that a click sent next is not ignored. The new state has
// therefore been updated MAIN_CLICK_GUARD_TICKS times on return, which a test that counts ticks
// must allow for.
void switch_to(STATE *s) {
    main_state_switch(s);
    tick(MAIN_CLICK_GUARD_TICKS);
}

void mouse_move(int x, int y) {
    SDL_Event e{};
    e.motion.which = KIT_MOUSE;
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// Press and release are separate so that a test can drag or hold; put a tick() between them, or
// both are handled in the same one.
void mouse_down(int x, int y) { push_button(SDL_MOUSEBUTTONDOWN, x, y); }
void mouse_up(int x, int y) { push_button(SDL_MOUSEBUTTONUP, x, y); }

void mouse_right(int x, int y, bool down) {
    push_button(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, x, y, SDL_BUTTON_RIGHT);
}

void mouse_middle(int x, int y, bool down) {
    push_button(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, x, y, SDL_BUTTON_MIDDLE);
}

// A positive dy is a turn away from the user, which SDL counts as up.
void mouse_wheel(int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.which = KIT_MOUSE;
    e.wheel.y = dy;
    SDL_PushEvent(&e);
}

void click(const BUTTON *b) {
    if (!b) return;
    // Worked out once, before the press: the first tick may move the button or replace the screen,
    // so b is not read again after it.
    const int x = static_cast<int>(b->x + b->x_offset), y = static_cast<int>(b->y + b->y_offset);
    mouse_down(x, y);
    tick();
    mouse_up(x, y);
    tick();
}

// GL counts rows from the bottom: in a window 480 high, y = 0 reads GL row 479. The four bytes
// land directly in Pixel, which must stay laid out as r, g, b, a.
Pixel pixel(int x, int y) {
    Pixel p{};
    glReadPixels(x, zov_h() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

YellowSpread yellow_around(int cx, int cy, int r) {
    const int n = 2 * r + 1;
    std::vector<uint8_t> px(static_cast<size_t>(n) * static_cast<size_t>(n) * 4);
    // Reads a square of side 2r + 1 centred on (cx, cy), 7 by 7 for r = 3. GL wants its lower left
    // corner, hence the row cy + r.
    glReadPixels(cx - r, zov_h() - 1 - (cy + r), n, n, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    YellowSpread y;
    y.row_width.assign(static_cast<size_t>(n), 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // j counts from the top while the buffer starts at the bottom: for n = 7, j = 0 reads
            // buffer row 6.
            const uint8_t *p = &px[(static_cast<size_t>(n - 1 - j) * static_cast<size_t>(n) + static_cast<size_t>(i)) * 4];
            // Yellow means strong red and green with blue more than 60 below red: (200, 160, 80)
            // passes since 140 < 200, while white (200, 200, 200) fails.
            if (!(p[0] > 120 && p[1] > 90 && p[2] + 60 < p[0])) continue;
            const int dx = i - r, dy = j - r;
            y.left = std::max(y.left, -dx), y.right = std::max(y.right, dx);
            y.up = std::max(y.up, -dy), y.down = std::max(y.down, dy);
            // Counts the yellow pixels of the row, so gaps between them are not part of its width.
            ++y.row_width[static_cast<size_t>(j)];
        }
    return y;
}

// Finds an arrow's tip by rows one or two pixels wide on one side of the first widest row: 1 for a
// tip below, -1 for one above, 0 when both sides or neither have one. {5, 4, 3, 1} gives 1, {1, 3,
// 5} gives -1 and {1, 5, 1} gives 0.
int arrow_points(const std::vector<int> &row_width) {
    if (row_width.empty()) return 0;
    const size_t widest = static_cast<size_t>(std::max_element(row_width.begin(), row_width.end()) - row_width.begin());
    bool above = false, below = false;
    for (size_t j = 0; j < row_width.size(); ++j)
        if (row_width[j] >= 1 && row_width[j] <= 2) (j < widest ? above : below) = true;
    return above == below ? 0 : below ? 1 : -1;
}

// Both corners are included. Every pixel is a separate GL read, so for a large area lit_box() on
// one frame() is the quicker way.
bool any_lit(int x0, int y0, int x1, int y1, int threshold) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            Pixel p = pixel(x, y);
            if (p.r > threshold || p.g > threshold || p.b > threshold) return true;
        }
    return false;
}

namespace {
std::string drawn_glyphs;
void record_glyph(const SPRITE *s, int, int, void *) {
    // Turns a sprite id back into its character: with first_id 100 and first_char 32, id 133 is
    // 65, 'A'. Ids outside the printable range are skipped, as are spaces and glyphs drawn in
    // black, so a black copy under a text does not double it.
    const int c = sprite_get_id(s) - font6x8.first_id + font6x8.first_char;
    if (sprite_get_id(s) < font6x8.first_id || c <= ' ' || c > '~' || turtle.r + turtle.g + turtle.b <= 0) return;
    drawn_glyphs += static_cast<char>(c);
}
}  // namespace

// Renders once with the recorder on and removes it, so later frames add nothing. Characters come
// in drawing order without spaces or line breaks: look for "NEWGAME", not "NEW GAME".
std::string drawn_text() {
    drawn_glyphs.clear();
    sprite_set_plot_recorder(record_glyph, nullptr);
    render();
    sprite_set_plot_recorder(nullptr, nullptr);
    return drawn_glyphs;
}

std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(static_cast<size_t>(zov_w()) * zov_h() * 4);
    glReadPixels(0, 0, zov_w(), zov_h(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

namespace {
int win_w() { return static_cast<int>(zov_w()); }
int win_h() { return static_cast<int>(zov_h()); }
// The first pixel becomes both corners, since an empty box has no edges worth comparing with.
// Corners are inclusive, so a single pixel gives x0 == x1.
void grow(Box &b, int x, int y) {
    if (b.empty()) {
        b = {x, y, x, y};
        return;
    }
    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
}
// Uses the window's present size and checks no bounds, so callers test the frame's length and clip
// the box first. At 640 by 480, pixel (0, 0) lies at byte 479 * 640 * 4 = 1226240.
const uint8_t *at(const std::vector<uint8_t> &f, int x, int y) {
    return &f[(static_cast<size_t>(win_h() - 1 - y) * win_w() + x) * 4];
}
// A box wholly outside the window comes back with a first edge past its last, so the callers'
// loops simply do not run.
Box clipped(Box b) {
    b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, win_w() - 1), b.y1 = std::min(b.y1, win_h() - 1);
    return b;
}
}  // namespace

Box changed_box(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, Box within, int threshold) {
    Box out;
    const size_t n = static_cast<size_t>(win_w()) * win_h() * 4;
    // A frame taken in a smaller window is too short for at(), so the answer is an empty box.
    if (a.size() < n || b.size() < n) return out;
    within = clipped(within);
    for (int y = within.y0; y <= within.y1; ++y)
        for (int x = within.x0; x <= within.x1; ++x) {
            const uint8_t *p = at(a, x, y), *q = at(b, x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > threshold) {
                    grow(out, x, y);
                    // One colour channel over the threshold is enough; alpha is not compared.
                    break;
                }
        }
    return out;
}

Box lit_box(const std::vector<uint8_t> &f, Box within, int threshold) {
    Box out;
    if (f.size() < static_cast<size_t>(win_w()) * win_h() * 4) return out;
    within = clipped(within);
    for (int y = within.y0; y <= within.y1; ++y)
        for (int x = within.x0; x <= within.x1; ++x) {
            const uint8_t *p = at(f, x, y);
            if (p[0] > threshold || p[1] > threshold || p[2] > threshold) grow(out, x, y);
        }
    return out;
}

// A sum, not an average: each pixel adds up to 765, so compare only boxes of equal size.
double brightness(const std::vector<uint8_t> &f, Box within) {
    double sum = 0;
    if (f.size() < static_cast<size_t>(win_w()) * win_h() * 4) return sum;
    within = clipped(within);
    for (int y = within.y0; y <= within.y1; ++y)
        for (int x = within.x0; x <= within.x1; ++x) {
            const uint8_t *p = at(f, x, y);
            sum += p[0] + p[1] + p[2];
        }
    return sum;
}

// Relies on the text being drawn only in the first render of a tick, so call it after a tick()
// with no other render in between.
TextFrames text_frames() {
    TextFrames f;
    render();
    f.with = frame();
    render();
    f.without = frame();
    return f;
}

// Predicts the pixels a text covers from layout units: x is the centre unless left is set, y the
// middle of the first line, and each line is 8 high. At scale 2, a text 30 wide centred on (100,
// 50) gives (170,92)-(229,107). The -1 makes the far corner inclusive.
Box text_box(const char *text, float x, float y, bool left, int wrap) {
    const float gs = global_scale;
    std::vector<std::string> lines;
    if (wrap > 0) {
        const char *cursor = text;
        while (const char *line = wrap_text(&cursor, &font6x8, wrap)) lines.emplace_back(line);
    } else {
        lines.emplace_back(text);
    }
    int widest = 0;
    for (const std::string &l : lines) widest = std::max(widest, text_w(l.c_str()));
    const float x0 = left ? x : x - widest / 2.0f;
    return {static_cast<int>(x0 * gs), static_cast<int>((y - 4) * gs), static_cast<int>((x0 + widest) * gs) - 1,
            static_cast<int>((y - 4 + 8 * static_cast<float>(lines.size())) * gs) - 1};
}

bool drew_text(const TextFrames &f, Box within, const char *text, float x, float y, float rise, int wrap,
               std::string *seen) {
    const Box drawn = f.in(within);
    if (seen) *seen = "drawn " + str(drawn) + ", not " + str(text_box(text, x, y, false, wrap));
    const int tolerance = 2 * static_cast<int>(global_scale);
    // Looks for text that may have floated up by as much as rise, in half units: a rise of 1 tries
    // 0, 0.5 and 1. The extra 0.25 keeps rounding from losing the last step.
    for (float risen = 0; risen <= rise + 0.25f; risen += 0.5f)
        if (near(drawn, text_box(text, x, y - risen, false, wrap), tolerance)) return true;
    return false;
}

// Compares each edge on its own. An empty box is near nothing, not even another empty one, so text
// that was not drawn can't pass as a match.
bool near(const Box &a, const Box &b, int tolerance) {
    return !a.empty() && !b.empty() && std::abs(a.x0 - b.x0) <= tolerance && std::abs(a.x1 - b.x1) <= tolerance &&
           std::abs(a.y0 - b.y0) <= tolerance && std::abs(a.y1 - b.y1) <= tolerance;
}

std::string str(const Box &b) {
    if (b.empty()) return "(nothing)";
    return "(" + std::to_string(b.x0) + "," + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + "," + std::to_string(b.y1) + ")";
}

bool save_png(const std::string &path) {
    const int w = zov_w(), h = zov_h();
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL gave the bottom row first and a PNG starts at the top, so stb turns the rows over.
    stbi_flip_vertically_on_write(1);
    const bool ok = stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
    stbi_flip_vertically_on_write(0);  // the flag is stb's own global: other writers expect it off
    return ok;
}

// Counts the pixels that differ between a frame drawn with solid runs and one without. Returns -1
// when two frames drawn alike already differ, as the count would then mean nothing.
int solid_runs_changed_pixels() {
    const int grain = settings[SET_GRAIN];
    settings[SET_GRAIN] = 0;  // drawn once a tick: a second frame would lack it
    int32_t drawn[PARTICLE_MAX];
    for (int i = 0; i < PARTICLE_MAX; ++i) drawn[i] = particle_get(i)->drawn_tick;
    const int w = zov_w(), h = zov_h();
    auto draw = [&](int runs) {
        for (int i = 0; i < PARTICLE_MAX; ++i) particle_get(i)->drawn_tick = drawn[i];  // particles draw once a tick too
        sprite_batch_set_solid_runs(runs);
        zov_force_render();
        glFinish();
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    // Initialised from left to right: two frames with runs off to prove the scene repeats, then
    // one with them on.
    const std::vector<uint8_t> blended = draw(0), again = draw(0), runs = draw(1);
    for (int i = 0; i < PARTICLE_MAX; ++i) particle_get(i)->drawn_tick = drawn[i];  // the next frame draws them as it would have
    // Runs are left on, whatever the setting was before the call.
    sprite_batch_set_solid_runs(1);
    settings[SET_GRAIN] = grain;
    if (blended != again) return -1;
    int n = 0;
    for (size_t i = 0; i < runs.size(); i += 4) n += std::memcmp(&runs[i], &blended[i], 4) != 0;
    return n;
}

// Bottom state first, current one last. The current state is not among the entries below
// main_state_index(), so it is added separately and the result has at least one element.
std::vector<STATE *> state_stack() {
    std::vector<STATE *> out;
    for (int i = 0; i < main_state_index(); ++i) out.push_back(main_state_stack_at(i));
    out.push_back(state_current());
    return out;
}

}  // namespace kit
