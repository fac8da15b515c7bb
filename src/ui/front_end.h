#pragma once
// The front end and the user interface as the game frame and the game flow
// drive them: the front-end manager's frames, the user interface's update
// and the loading screen. Each records its call and forwards to the
// front-end manager and the UI root (ui/root).

#include <cstdint>

#include "ui/hud/background_effects.h"

// The front-end manager's front-end frame, with the game's load phase.
void front_end_frame(float dt, uint32_t load_phase);
// The user interface's update (its sixth operation).
void ui_front_end_update(float dt);
// The front-end manager's countdown, which the game lowers by dt each frame.
extern float fe_manager_countdown;
// The front-end manager's frame.
void fe_manager_frame(float dt);
// The front-end manager's set-up, in this order: the manager and its fonts
// (fe_manager_start), the UI root (fe_manager_create_front_end), then the
// front end entered with its screens (fe_manager_start_front_end). The game
// flow destroys the screens when play begins (fe_manager_destroy_screens;
// nothing when there are none).
void fe_manager_start();
void fe_manager_create_front_end();
void fe_manager_start_front_end();
void fe_manager_destroy_screens();
void fe_manager_shutdown();

// The loading screen: its black screen, whether it still wants to be shown,
// and the notice that loading has finished.
void loading_screen_blackscreen_on(float a, bool b, int8_t c, bool d, bool e, float f);
bool loading_screen_wants_to_show();
void loading_screen_loading_finished();

// Draws the in-game overlay (the front-end manager's DrawIGO: the UI root's
// widgets) into the current scene, after the background effects; without a
// root only the background effects and the radar draw.
void fe_manager_draw_igo();

// The letterbox bars as the game asks for them (the cut-scene player, the
// slingshot challenge): UIFrontEnd::SetLetterbox; nothing without a UI root.
void ui_set_letterbox(float time, float amount);

// The blur track and the background effects: ui/hud/background_effects.h.

// The user interface's zoom map (ui/zoommap): while it is open or in its
// transition it covers the world.
class IGO3DZoomMap;
// The user interface's zoom-map member; null while it has none.
extern IGO3DZoomMap* g_ui_zoom_map;
// The member exists and is open or in its transition: the world draw, the
// entity draw and the script controller gate all ask this.
bool ui_zoom_map_is_open();
// The member exists and a script asked to bring it up: the script
// controller keeps running under such a map.
bool ui_zoom_map_brought_up();

// The user interface's quellsense flag: while it is set scripts see the
// hero's quellsense as on. TODO(ui): which of the pause menu's pages set
// and clear it, and when, is not known, so nothing does.
extern uint8_t g_ui_quellsense_flag;

// The two bytes that ask for the hero-sense background effect whatever the
// hero's state: [0] set by the game's effects, [1] while a script keeps the
// effect locked on. TODO(ui): which code sets them is not known (the
// scripts' sense lock goes through the hero's sense, not these bytes), so
// nothing does.
extern uint8_t g_ui_sense_effect_bytes[2];
