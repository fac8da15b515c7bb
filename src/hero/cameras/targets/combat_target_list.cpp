#include "hero/cameras/targets/combat_target_list.h"

#include <algorithm>

#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"

combat_target_list::combat_target_list()
    : engaged_count(0),
      top_level(0),
      top_score(0.0f),
      tracked_point{0.0f, 0.0f, 0.0f},
      hero_velocity(),
      hero_camera(nullptr),
      focus_timer(0.0f),
      facing_hold_timer(0.0f),
      ping_timer(0.0f),
      idle_time(0.0f),
      lock{} {
  hero_velocity.set_rates(100.0f, 10.0f, 10.0f);
}

combat_target_list::~combat_target_list() { clear(); }

combat_target_list& combat_target_list::instance() {
  static combat_target_list the_list;
  return the_list;
}

void combat_target_list::clear() {
  recursive_lock_guard hold(&lock);
  for (combat_target_record* r : records) delete r;
  records.clear();
  engaged_count = 0;
  top_level = 0;
  top_score = 0.0f;
  focus_timer = facing_hold_timer = ping_timer = idle_time = 0.0f;
}

// TODO(hero): the frame's steps, the choices and the ping.
void combat_target_list::frame_update(float dt) {}
void combat_target_list::track_hero(float dt) {}
void combat_target_list::register_hostile_vehicles() {}
void combat_target_list::register_actors() {}
void combat_target_list::record_pass(float dt) {}
void combat_target_list::score_records(float dt) {}
void combat_target_list::add(combat_target_record* r) {
  recursive_lock_guard hold(&lock);
  records.push_back(r);
}
combat_target_record* combat_target_list::find(entity_handle h) {
  if (h == 0) return nullptr;
  recursive_lock_guard hold(&lock);
  for (combat_target_record* r : records)
    if (r != nullptr && r->entity == h) return r;
  return nullptr;
}
combat_target_record* combat_target_list::get_or_create(entity_handle h, int32_t kind, bool allow_friendly) {
  return nullptr;
}
void combat_target_list::get_or_create_default(entity_handle h) {}
void combat_target_list::remove(combat_target_record* r) {}
bool combat_target_list::contains(const combat_target_record* r) const {
  return r != nullptr && std::find(records.begin(), records.end(), r) != records.end();
}
entity_base* combat_target_list::hero() const { return nullptr; }
bool combat_target_list::is_qualified(const combat_target_record* r) const { return false; }
combat_target_record* combat_target_list::pick_best_target(combat_target_record* current) { return nullptr; }
int32_t combat_target_list::weighted_centre(vector3d& out, const combat_target_record* centre, float near_range,
                                            float far_range, float count_radius) {
  return 0;
}
void combat_target_list::score_by_facing(const vector3d& hero_position, const vector3d& hero_facing) {}
combat_target_record* combat_target_list::next_target(const combat_target_record* excluded, bool weighting,
                                                      bool use_priority) {
  return nullptr;
}
combat_target_record* combat_target_list::switch_target_by_direction(combat_target_record* current,
                                                                     const vector3d& origin,
                                                                     const vector3d& first_axis,
                                                                     const vector3d& second_axis,
                                                                     const vector3d& view_axis,
                                                                     const vector3d& stick) {
  return current;
}
bool combat_target_list::is_valid_lock_target(const combat_target_record* r) { return false; }
void combat_target_list::trigger_threat_ping(entity_handle h, int32_t kind) {}

int32_t combat_target_list_count() { return combat_target_list::instance().count(); }
void combat_target_list_focus() { combat_target_list::instance().focus(); }
void combat_target_list_set_camera(camera* c) { combat_target_list::instance().set_camera(c); }
void combat_target_list_add(combat_target_record* r) { combat_target_list::instance().add(r); }
combat_target_record* combat_target_list_find(entity_handle h) { return combat_target_list::instance().find(h); }
combat_target_record* combat_target_list_get_or_create(entity_handle h, int32_t kind, bool allow_friendly) {
  return combat_target_list::instance().get_or_create(h, kind, allow_friendly);
}
void combat_target_list_get_or_create_default(entity_handle h) {
  combat_target_list::instance().get_or_create_default(h);
}
void combat_target_list_remove(combat_target_record* r) { combat_target_list::instance().remove(r); }
combat_target_record* next_lock_target(const combat_target_record* excluded, bool weighting, bool use_priority) {
  return combat_target_list::instance().next_target(excluded, weighting, use_priority);
}
combat_target_record* switch_lock_target(combat_target_record* current, const vector3d& origin,
                                         const vector3d& first_axis, const vector3d& second_axis,
                                         const vector3d& view_axis, const vector3d& stick) {
  return combat_target_list::instance().switch_target_by_direction(current, origin, first_axis, second_axis,
                                                                   view_axis, stick);
}
void trigger_threat_ping(entity_handle h, int32_t kind) { combat_target_list::instance().trigger_threat_ping(h, kind); }
void combat_target_list_hold_record(entity_handle old_entity, entity_handle new_entity, entity_handle keep) {}
void combat_target_script_set_zlock_ranges(entity_handle h, float near_range, float far_range) {}
void combat_target_script_reset_zlock_ranges(entity_handle h) {}
void combat_target_script_zlock_ignore_los(entity_handle h, float v) {}
void combat_target_script_enable_zlock(entity_handle h, float v) {}
void combat_target_script_set_camera_priority_boost(entity_handle h, float v) {}
void combat_target_script_set_distance_clip(entity_handle h, float d) {}
void combat_target_set_poi_range(entity_handle h, float near_range, float far_range) {}
