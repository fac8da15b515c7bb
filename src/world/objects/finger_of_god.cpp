/*
 * Keeps a marker's world side and its interface side in step. place makes the entity first, since
 * the tracker and the trigger are built on its handle; the position and radius setters then pass a
 * change to whichever pieces exist and store it in the marker. Interface entries may be null, so
 * each is tested before it is called. An ENTER event on the trigger comes back through
 * on_trigger_enter with the marker's handle and leads to arrived. The destructor takes the pieces
 * down, callback first and entity last.
 */
#include "world/objects/finger_of_god.h"

#include <string>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/game_state.h"
#include "world/objects/triggers/sphere_trigger.h"

namespace {

// The handle is looked up afresh at each use, so an entity destroyed meanwhile gives null and not
// a dangling pointer; the type test guards the downcast.
entity_base* marker_entity(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

}  // namespace

finger_of_god::finger_of_god(const vector3d& at, float r, float limit, bool mission, bool second)
    : position(at), radius(r), time_limit(limit), mission_marker(mission ? 1 : 0), second_flag(second ? 1 : 0) {}

finger_of_god::~finger_of_god() {
  const mission_ui_services& ui = mission_ui();
  // The callback is registered under the trigger's handle, so it must go while the trigger can
  // still be read.
  if (enter_callback != 0 && trigger != nullptr)
    remove_event_callbacks(enter_callback, event_id::ENTER, trigger->handle);
  delete trigger;
  trigger = nullptr;
  // The interface lets go of the entity, the tracker and the point before
  // the entity goes, so nothing of it is left pointing at a dead handle.
  if (ui.release != nullptr) ui.release(*this);
  tracker = no_tracker;
  map_slot = -1;
  if (entity_base* e = marker_entity(entity)) scene_entity_world().destroy_entity(e);
  entity = 0;
}

void finger_of_god::place() {
  const mission_ui_services& ui = mission_ui();
  world_entity_list* list = g_game_state.world_entities;
  entity_base* e = list != nullptr ? world_create_entity_by_name(list, compute_string_hash("nullo"), 0) : nullptr;
  if (e != nullptr) {
    e->set_rel_position(position);
    e->set_visible(false, false);
    entity = e->handle;
    tracker = ui.make_tracker != nullptr ? ui.make_tracker(entity) : no_tracker;
  }
  if (ui.add_map_point != nullptr) map_slot = ui.add_map_point(position);
  if (e != nullptr) {
    // Without an entity there is no trigger and no ENTER callback, yet the map point is still
    // asked for and the marker still goes active.
    trigger = new sphere_trigger(string_hash("sphere_trigger"), entity, radius);
    enter_callback = add_event_callback(event_id::ENTER, trigger->handle, on_trigger_enter, handle, false);
  }
  active = 1;
  timer = 0.0f;
  if (ui.show != nullptr) ui.show(*this, true);
  visible = 1;
}

void finger_of_god::set_position(const vector3d& at) {
  const mission_ui_services& ui = mission_ui();
  // Valid slots run from 0 to 449; the -1 of a marker without a map point fails the first test.
  if (map_slot >= 0 && map_slot < map_slots && ui.move_map_point != nullptr) ui.move_map_point(map_slot, at);
  if (entity_base* e = marker_entity(entity)) e->set_rel_position(at);
  position = at;
}

void finger_of_god::set_radius(float r) {
  if (r < 0.0f) return;
  if (trigger != nullptr) trigger->set_radius(r);
  radius = r;
}

void finger_of_god::set_visibility(bool on) {
  const mission_ui_services& ui = mission_ui();
  if (ui.show != nullptr) ui.show(*this, on);
  // Stored after the call: during show the field still holds the previous value.
  visible = on ? 1 : 0;
}

void finger_of_god::set_active(bool on) {
  // Set before the show call, which is handed the whole marker and so finds the new active state
  // and a zero timer.
  active = on ? 1 : 0;
  timer = 0.0f;
  set_visibility(on);
}

void finger_of_god::set_fog_requires_senses(bool on) {
  const mission_ui_services& ui = mission_ui();
  if (tracker != no_tracker && ui.set_requires_senses != nullptr) ui.set_requires_senses(tracker, on);
}

void finger_of_god::set_wpt_widget_active(bool on, bool sticky) {
  const mission_ui_services& ui = mission_ui();
  if (tracker != no_tracker && ui.set_wpt_widget_active != nullptr) ui.set_wpt_widget_active(tracker, on, sticky);
}

void finger_of_god::arrived() { raise_event(compute_string_hash("REACHED_FOG"), handle); }

void finger_of_god::on_trigger_enter(event*, uint32_t recipient, uint32_t data) {
  if (recipient == 0) return;
  // The data word is the marker's handle, so a marker deleted since finds
  // nothing.
  if (finger_of_god* m = finger_of_god_from_handle(data)) m->arrived();
}

void finger_of_god::set_poi_icon(int32_t icon) {
  if (entity != 0 && mission_ui().set_target_icon != nullptr) mission_ui().set_target_icon(entity, icon);
}

finger_of_god* finger_of_god_from_handle(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_finger_of_god() ? static_cast<finger_of_god*>(k) : nullptr;
}
