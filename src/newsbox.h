// The title screen's news box: a title line, a picture with a text over it, a
// ticker and up to three buttons, all set by the scripts through sixteen words.
// The picture lives on atlas page 1 in the box's own image loader.
#pragma once
#include <cstdint>

struct BUTTON;
struct fs_system;
struct RGBA_LOADER;

constexpr int NEWSBOX_ATLAS = 1;
constexpr int NEWSBOX_TEXTURE = 1024;  // width and height of the picture's page

// --- module state (tests)
void newsbox_reset();  // forgets the buttons made; the loader's page stays
RGBA_LOADER *newsbox_loader();

// --- registration
void newsbox_script_register(fs_system *sys);

// --- the layout: into the current title layout; the last button made
BUTTON *newsbox_layout();
BUTTON *newsbox_title_button();
BUTTON *newsbox_button(int n);  // news button 0..2 of the last layout, or null
