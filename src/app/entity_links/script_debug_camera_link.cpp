/*
 * Answers from the world's tavik camera which entity it is and at what priority it is held. Both
 * answers look the camera up at each call, so a missing world or camera gives null and no_owner.
 */
#include "app/entity_links/script_debug_camera_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "script/script_controller.h"

namespace {

tavik_camera* world_debug_camera() { return g_world != nullptr ? g_world->debug_cameras.tavik : nullptr; }

// As the entity the natives resolved, so the two pointers compare.
const void* camera_entity() {
  // The cast to the base happens before the type is lost to a void pointer.
  const tavik_camera* camera = world_debug_camera();
  return camera != nullptr ? static_cast<const entity_base*>(camera) : nullptr;
}

float held_stamp() {
  const tavik_camera* camera = world_debug_camera();
  return camera != nullptr ? camera->control_priority : tavik_camera::no_owner;
}

}  // namespace

void script_debug_camera_answers(script_hero_services& s) {
  s.debug_camera_entity = camera_entity;
  s.debug_camera_held_stamp = held_stamp;
}
