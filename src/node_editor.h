// A small editor of boxes ("nodes") on a pannable, zoomable plane: create,
// select, drag and delete them with the pointer. The location-layout editor
// (src/edit_location.cpp) is built on it. Nothing is saved.
#pragma once
#include <cstdint>

#include "framework/extras/calc.h"

struct BUTTON;

constexpr int NODE_SLOTS = 257;  // by id; slot 0 is never used
constexpr int NODE_LAST = 255;   // the highest id a click creates

// One box on the plane, in plane units (y grows downwards).
struct NODE {
    uint8_t id;       // its own slot number; 0 while the slot is free
    float x, y;       // centre
    float hw, hh;     // half the width and height
    float r, g, b;    // fill colour
};

// The editor. Zeroed by node_editor_init at each entry of the editor.
struct NODE_EDITOR {
    int32_t pressed;         // id of the node the present press landed on, 0 none
    int32_t current;         // id of the current node, 0 none
    uint8_t fresh;           // id of the node just created and not yet placed, 0 none
    NODE nodes[NODE_SLOTS];
    int32_t mode;            // NODE_MODE_
    float panel_left;        // window x of the button column; releases right of it are not plane clicks
    VEC2 pointer;            // the pointer on the plane
    VEC2 press_pos;          // window position of the press, moved along while dragging
    VEC2 view_target;        // plane position the camera eases toward
    VEC2 drift;              // the view's velocity a tick after a drag
    float zoom_level;        // 0..1
};

enum { NODE_MODE_IDLE = 0, NODE_MODE_PRESSED = 1, NODE_MODE_PRESSED_FRESH = 2, NODE_MODE_DRAG = 4 };

extern NODE_EDITOR node_editor;

// --- life
void node_editor_init();    // zeroes the whole record: an empty plane at the origin, zoom 0
void node_editor_layout();  // the button column: "...", "loc" and delete

// --- per tick
void node_editor_update();  // keys, pointer, press, release and drag
void node_editor_render();  // the plane, its overview, the buttons and the pointer

// --- queries and drawing
float node_editor_scale();             // window pixels per plane unit
int check_for_node(float x, float y);  // the first node whose box holds the plane point, 0 none
void draw_nodes();                     // every used node around the pen's plane origin
int32_t btn_delete(BUTTON *b, int32_t msg);  // frees the pressed node on click
