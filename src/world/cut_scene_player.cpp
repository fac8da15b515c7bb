/*
 * Starts the process-wide player pointer at null; constructing or destroying a player is logged
 * but leaves that pointer alone, so it must be set and cleared separately.
 */
#include "world/cut_scene_player.h"

#include "common/call_log.h"

cut_scene_player* g_cut_scene_player = nullptr;

cut_scene_player::cut_scene_player() : playing(false) {
  platform::call_log_record("engine", "cut_scene_player::cut_scene_player");
}
cut_scene_player::~cut_scene_player() { platform::call_log_record("engine", "cut_scene_player::~cut_scene_player"); }
