#pragma once
// What the interface drew in the frames of play, for the headless run's
// summary: the render nodes the UI's scenes ("UIFrontEnd::Draw (1)" and
// "(2)") hold once the frame is drawn, before it is sent to the device:
//
//   interface: 240 frames drew the HUD (7200 render nodes), 50 the loading screen (150), 30 the pause menu (900);
//   the radar's scene in 240 frames (2400 render nodes)
//
// A frame is the loading screen's while it shows, the pause menu's while
// the scrapbook is open and the HUD's otherwise, but for a frame in which
// the game stands paused under a dialog (the HUD is not drawn then), which
// counts in none; only frames whose UI scenes hold a node count. The HUD's radar draws in a scene of its own
// ("radar", the city seen from above), counted in every frame it is opened.

#include <cstddef>
#include <cstdint>

struct nglScene;

struct ui_report_tally {
  uint32_t hud_frames, loading_frames, pause_frames, radar_frames;
  uint64_t hud_nodes, loading_nodes, pause_nodes, radar_nodes;
  // The front end's frames before play, by the screen that shows.
  uint32_t legal_frames, start_frames, menu_frames;
  uint64_t legal_nodes, start_nodes, menu_nodes;
  // World frames in which the trackers' hero tracker followed the hero.
  uint32_t hero_tracked_frames;
};

// The render nodes of every UI scene in the tree under `root`.
uint32_t ui_report_nodes_under(const nglScene* root);
// Once a world frame, after the world and the interface were drawn.
void ui_report_frame();
// Once a front-end frame (no world running), after the front end was drawn:
// the frame is the screen's that shows (the legal screen, the start screen,
// the main menu), counted when the screen has its model (its layout named
// one that could be made) and the UI's scenes hold a node:
//
//   front end: 230 frames drew the legal screen (460 render nodes), 2 the start screen (4), 58 the main menu (116)
void ui_report_front_end_frame();
const ui_report_tally& ui_report_tally_get();
void ui_report_reset();
int ui_report_line(char* out, size_t size);
int ui_report_front_end_line(char* out, size_t size);
// What the HUD did that the run counts since start-up: the health rings'
// updates that found their ring, the district flags played, the quest
// objective lines held back while a menu was busy and the world frames in
// which the trackers' hero tracker stood on the hero:
//
//   interface events: 120 health-ring frames (40 pulsing on one of the hero's targets), 2 district flags
//   shown, 0 objective lines held while a menu was busy; the hero's tracker marked him in 900 frames
int ui_report_events_line(char* out, size_t size);
