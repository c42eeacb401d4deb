// The party: the queries over the four team slots, the car's trunk of fifteen
// weapon stacks, the load-up of ammunition and fuel, and the team pages that
// show and edit them (src/team_popups.cpp); the head buttons, hearts, the
// character and road panels, the loot lines and the team tab screens
// (src/team.cpp). The records are fields of `game`. Main thread only.
#pragma once
#include <cstdint>

struct BUTTON;
struct CHARACTER;
struct WEAPON_INFO;

constexpr int TEAM_TRUNK_TRASH = 14;  // the trunk slot shown as the trash can
constexpr int TEAM_TEXT_SIZE = 128;

// ---- src/team_popups.cpp -------------------------------------------------------

void team_popups_reset();  // tests: source button and trash stamp

// --- team queries (slots in order 0..3; a member is a non-zero slot)
int team_leader_charid();
int team_slot_char(int slot);  // 0 outside 0..3
int team_leader_slot();        // 0 when no slot holds the leader
int team_random();             // 0 with no member
int team_random_order(int seed, int i);
int team_count_loc_ex(int loc, int alive);  // loc < 0: anywhere
int team_count_loc(int loc);
int team_count();
int team_at_loc(int n, int loc);  // the n-th living member at loc, or 0
int team_count_temps();
int team_count_permanent_members();
bool region_no_rest();  // the region here lets no member rest

// --- the trunk
void team_organize_trunk();  // merges stacks of a weapon that does not count charges
int team_count_trunk_weapon(int id);   // id < 0: everything
int team_clear_trunk_weapon(int id);   // id < 0: every slot; the count removed
int team_add_trunk_weapon(int id, int n);      // 1, or -1 when full (slot 14 overwritten)
int team_try_add_trunk_weapon(int id, int n);  // 1, or 0 when full (nothing changed)
int move_stack_between_trunk(CHARACTER *chara, int slot, int t);  // 1 done, 0 not possible

// --- the load-up: what its weapons take, from and back to the party's loot
void fill_ammo_and_fuel(CHARACTER *chara);
void chara_weapons_loadup(CHARACTER *chara);

// --- the Equip and Role pages
void update_weapon_info_text(int id);
void team_char_equip_layout();
void team_char_equip_layout_locked();
void team_char_role_layout();
BUTTON *team_equip_source();  // the blinking source of a move, or null
int32_t btn_char_weapon(BUTTON *b, int32_t msg);
int32_t trunk_slot_btn(BUTTON *b, int32_t msg);
int32_t trunk_trash_btn(BUTTON *b, int32_t msg);
int32_t btn_role_text(BUTTON *b, int32_t msg);
int32_t btn_radio_lead_mode(BUTTON *b, int32_t msg);
int32_t btn_radio_rest_mode(BUTTON *b, int32_t msg);
void team_draw_charge_text(int id, int count, double down);  // a stack's count text down there, then 8 up
void team_draw_weapon_sprite(int id);           // turned, shadow then white

// ---- src/team.cpp ---------------------------------------------------------------

extern char team_weapon_info_text[TEAM_TEXT_SIZE];       // party loot summary or weapon description
extern char team_chara_weapon_info_text[TEAM_TEXT_SIZE]; // a character's loot line

void team_reset();  // tests: selection, tabs and texts as at start-up

// --- selection
int get_selected_charid();  // a dead or absent member gives way to the first valid one
void team_set_selected_button(BUTTON *b);
BUTTON *team_get_selected_button();

// --- loot lines and hearts
void team_update_weapon_loot_string();  // the party's loot line, then the selected member's
void team_update_char_loot_string(CHARACTER *chara);  // an empty line keeps the old one
void team_plot_stat_heart(int v, int max);
void team_draw_char_head(CHARACTER *chara);  // a menu portrait at the pen

// --- panels
BUTTON *team_layout_char_panel_ex(int key, int no_click, int mode);  // the first head, or null
BUTTON *team_layout_char_panel(int key, int no_click);
void team_layout_char_panel_driving(int key, int no_click);

// --- tab screens (pop-up layouts) and pages
void team_char_road_tabscreen();
void team_char_road_tabscreen_no_esc();  // the same, ESC held off
void team_char_mission_trunk_tabscreen();  // Vehicle, Status and Trunk; opens on the tab last used (Trunk at first)
void team_char_mission_tabscreen();
void team_char_stats_layout();
void team_char_team_layout();
void team_char_info_layout();
int char_get_statmod_descs(const CHARACTER *chara, char *out, int size);  // the length written

// --- button handlers
int32_t team_btn_char_head_lite(BUTTON *b, int32_t msg);  // id: the member; a click selects it
int32_t team_btn_char_head(BUTTON *b, int32_t msg);       // the same, the role glyph for the smiley
int32_t team_btn_char_info_chara(BUTTON *b, int32_t msg);  // the selected member's figure
int32_t team_btn_char_weapon(BUTTON *b, int32_t msg);  // id: the selected member's slot
int32_t team_btn_weapon_desc(BUTTON *b, int32_t msg);  // shows team_weapon_info_text
int32_t team_btn_loot(BUTTON *b, int32_t msg);  // id: the loot kind; the trunk's count
int32_t team_btn_fuel(BUTTON *b, int32_t msg);  // the car's fuel gauge, E to F
