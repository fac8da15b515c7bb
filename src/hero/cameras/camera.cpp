#include "hero/cameras/camera.h"

#include "anim/jobs/pose_handover.h"
#include "entity/actor/actor.h"

camera::camera(string_hash name, entity_base* parent) : entity(name, 0), fov_scale(1.0f), dirty_frames(0) {
  fov_blend.clear();
  fov_blend.duration = 0.0f;
  fov_blend.rate = 0.0f;
  fov_blend.phase = 0.0f;
  if (parent != nullptr) set_parent(parent);
  set_held(false);
}

void camera::apply_view(const entity_base* source) {
  if (is_held() || source == nullptr || source->world_po == nullptr) return;
  // TODO(hero): a parented camera lands at the source in world space; the
  // field-of-view blend restarts and "CAMERA_SNAP" is raised.
  set_rel_po(*source->world_po);
  dirty_frames = 1;
}

float camera::get_fov() {
  if (anim_controller) {
    float animated = anim_controller->get_camera_fov();
    if (animated > 0.0f) return animated;
  }
  return base_fov_degrees * fov_scale;
}

void camera::raise_dirty(int32_t n) {
  if (n > dirty_frames) dirty_frames = n;
}

void camera::set_held(bool on) {
  if (on)
    flags |= flag_hold;
  else
    flags &= ~flag_hold;
}

game_camera::game_camera(string_hash name, entity_base* target)
    : camera(name, nullptr), target_handle(target != nullptr ? target->handle : 0) {}
