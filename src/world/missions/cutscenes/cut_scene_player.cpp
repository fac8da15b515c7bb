#include "world/missions/cutscenes/cut_scene_player.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

cut_scene_player* g_cut_scene_player = nullptr;

cut_scene_player::cut_scene_player() : playing(false), clock_usable(false), clock_seconds(0.0f) {
  platform::call_log_record("engine", "cut_scene_player::cut_scene_player");
}
cut_scene_player::~cut_scene_player() { platform::call_log_record("engine", "cut_scene_player::~cut_scene_player"); }

void cut_scene_player::frame_advance(float dt) { frame_trace("cut_scene_player::frame_advance", dt); }
