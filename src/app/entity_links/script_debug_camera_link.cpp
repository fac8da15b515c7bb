#include "app/entity_links/script_debug_camera_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "script/library/script_native_frame.h"

namespace {

tavik_camera* world_debug_camera() { return g_world != nullptr ? g_world->debug_cameras.tavik : nullptr; }

// As the entity the natives resolved, so the two pointers compare.
const void* camera_entity() {
  const tavik_camera* camera = world_debug_camera();
  return camera != nullptr ? static_cast<const entity_base*>(camera) : nullptr;
}

float held_stamp() {
  const tavik_camera* camera = world_debug_camera();
  return camera != nullptr ? camera->control_priority : tavik_camera::no_owner;
}

}  // namespace

void install_script_debug_camera() { script_debug_camera.install({camera_entity, held_stamp}); }

void remove_script_debug_camera() { script_debug_camera.reset(); }
