/*
 * Answers the ped frame from g_game and g_world as they stand at each call, with no camera or a
 * scale of 1 when they are missing.
 */
#include "app/ped_frame_link.h"

#include "app/game.h"
#include "app/world.h"
#include "hero/cameras/camera.h"
#include "world/peds/ped_frame.h"

namespace {

bool current_camera(vector3d* position, vector3d* forward) {
  camera* c = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  if (c == nullptr) return false;
  c->get_abs_position(*position);
  // Without world_po the caller's forward is left unchanged, yet the answer is still true.
  if (c->world_po != nullptr) *forward = vector3d(c->world_po->m[2][0], c->world_po->m[2][1], c->world_po->m[2][2]);
  return true;
}

float time_scale() { return g_world != nullptr ? g_world->clock.global_time_scale() : 1.0f; }

}  // namespace

void install_ped_frame_services() { ped_frame_world.install({current_camera, time_scale}); }

void remove_ped_frame_services() { ped_frame_world.reset(); }
