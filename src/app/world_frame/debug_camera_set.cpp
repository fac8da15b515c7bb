/*
 * Creates, steers and tears down the world's two debug cameras. debug_cameras_create makes the
 * pair once, files them with the entity list and the director, and hooks four counting callbacks
 * to the free camera's handle. set_animated_camera can be called before that: the director then
 * gets its enable byte and nothing else changes.
 */
#include "app/world_frame/debug_camera_set.h"

#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/handles/entity_handle.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/scripted/tavik_camera.h"

namespace {

// The order the callbacks are attached in; they are detached with STOP first.
const char* const rumble_events[4] = {"RUMBLE_LOW", "RUMBLE_MEDIUM", "RUMBLE_HIGH", "RUMBLE_STOP"};
// Indices into rumble_events and equally into rumble_callbacks, which debug_cameras_create fills
// in the same order; 3 is "RUMBLE_STOP".
constexpr int detach_order[4] = {3, 0, 1, 2};

}  // namespace

debug_camera_set::debug_camera_set()
    : tavik(nullptr), tavik_handle(0), spare(0), animated(nullptr) {}

debug_camera_set::~debug_camera_set() {
  // Must come first: the removal uses tavik_handle, which is zeroed below.
  detach_rumble_callbacks();
  delete tavik;
  tavik = nullptr;
  tavik_handle = 0;
  delete animated;
  animated = nullptr;
}

void debug_camera_set::detach_rumble_callbacks() {
  for (int k : detach_order) rumble_callbacks[k].remove(tavik_handle, compute_string_hash(rumble_events[k]));
}

void debug_camera_set::set_animated_camera(camera_director& director, bool enable, float blend_time,
                                           uint32_t follow_handle, uint32_t source_handle, uint32_t member_hash,
                                           bool collide) {
  // Stored ahead of the early return, so switching off reaches the director too; the animated
  // camera then keeps its last settings.
  director.animated_enabled = enable;
  if (!enable || animated == nullptr) return;
  animated->set_blend_time(blend_time);
  keld_base* follow = entity_from_handle(follow_handle);
  animated->set_focus(follow != nullptr && follow->is_entity_base() ? follow_handle : 0);
  // The member name counts only for a conglomerate: any other source is
  // followed as a whole.
  keld_base* source = entity_from_handle(source_handle);
  // Short-circuit order matters: the cast is reached only for a non-null source that is an entity.
  // A handle that names nothing also counts as whole, so its member name is dropped to 0.
  const bool whole = source == nullptr || !source->is_entity_base() ||
                     !static_cast<entity_base*>(source)->is_conglomerate();
  animated->set_source(source_handle, whole ? 0 : member_hash);
  animated->collide = collide;
}

void debug_cameras_create(world* w) {
  if (w == nullptr) return;
  debug_camera_set& set = w->debug_cameras;
  // One camera already present is enough to leave the set alone, so a second call neither replaces
  // the pointers nor attaches the callbacks twice.
  if (set.animated != nullptr || set.tavik != nullptr) return;
  set.animated = new animated_camera(string_hash("ANIMATED_CAM"));
  w->entity_list.add(set.animated);
  set.tavik = new tavik_camera(string_hash("TAVIK_CAM"));
  w->entity_list.add(set.tavik);
  set.tavik_handle = set.tavik->handle;
  w->director.animated_camera = set.animated;
  w->director.tavik_camera = set.tavik;
  for (int k = 0; k < 4; ++k)
    set.rumble_callbacks[k].add(set.tavik_handle, compute_string_hash(rumble_events[k]), event_count_callback, 0);
  w->camera_object = set.tavik;
}
