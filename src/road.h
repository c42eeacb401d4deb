// The road scene between missions: the party's car (or the party on foot)
// passing scenery that scrolls in parallax layers, with rain, exhaust and
// debris, the party panels and the blurbs over it. It owns the trip's
// position and the periodic driving event the scripts start road events from.
#pragma once
#include <cstdint>

struct STATE;

constexpr int ROAD_LAYERS = 10;
constexpr int ROAD_SLOTS = 16;
constexpr float ROAD_TRIP_START = 864000.0f;

struct ROAD_SLOT {
    int32_t offset;  // sprite offset; negative: an empty tile
    float x, y;      // offsets
    float angle;     // degrees
    int32_t flip;    // drawn mirrored
};

struct ROAD_LAYER {
    ROAD_SLOT slots[ROAD_SLOTS];  // a ring of 64-unit tiles
    int32_t base;                 // base sprite id
    int32_t stride;               // sprites per road theme
    float speed;                  // speed factor
};

// One heap block: allocated at the first road entry, freed at exit.
struct ROAD_DATA {
    ROAD_LAYER layers[ROAD_LAYERS];
    float car_x, car_y;        // the car's wobble
    float target_x, target_y;  // where the wobble heads
};

// Allocated at the road's first entry and filled afresh at every entry
// (driving_state_init); freed once at exit.
extern ROAD_DATA *road_data;
extern ROAD_DATA *parallax;  // the same block, for reading the layers
extern float trip_position;  // road distance left
extern STATE driving_state;
extern STATE driving_state_resume;

// --- life
void driving_state_init();  // the road filled afresh (the entry's work)
void driving_state_exit();  // frees the block; once at program exit
void road_reset();          // tests: block freed, every value as at start

// --- the special character beside a walking party
void game_road_set_special_charid(int32_t charid);
int32_t game_road_special_charid();

// --- the rules, one value each (tests and drawing)
float road_speed();                       // this tick's road speed
int road_y0(int scaled_height);           // the scenery's pen height
int road_rain_count(float weather);       // drops to spawn this tick (random for light rain)
int road_renewal_slot(int32_t a);         // slot that scrolled out for ring position a
void road_renew_layers();                 // renews the slots that scrolled out at this position
