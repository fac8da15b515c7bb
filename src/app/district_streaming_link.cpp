#include "app/district_streaming_link.h"

#include "app/game.h"
#include "app/world.h"
#include "hero/cameras/camera.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/stream_suspension.h"

namespace {

bool world_exists() { return g_game != nullptr && g_game->world_object != nullptr; }
entity* hero() { return world_exists() ? g_game->world_object->hero : nullptr; }
bool session_ending() { return g_game != nullptr && g_game->session_ending; }
bool hero_placed() { return g_game != nullptr && g_game->hero_placed; }

bool camera_position(vector3d* out) {
  camera* c = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  if (c == nullptr) return false;
  c->get_abs_position(*out);
  return true;
}

}  // namespace

void install_district_streaming_services() {
  district_streaming_services s = {};
  s.world_exists = world_exists;
  s.hero = hero;
  s.session_ending = session_ending;
  s.hero_placed = hero_placed;
  s.camera_position = camera_position;
  // TODO(app): the world's regions-changed byte, once the world keeps one.
  district_streaming.install(s);
  stream_suspension_install();
}

void remove_district_streaming_services() {
  stream_suspension_reset();
  district_streaming.reset();
}
