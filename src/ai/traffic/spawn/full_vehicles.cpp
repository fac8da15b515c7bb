// Full vehicles made from records near the player and turned back into
// records when they drift away, the clean-up of dead vehicles, and the
// drivers the behaviour machines made.

#include <algorithm>
#include <cfloat>

#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/math/geometry/segment_geometry.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/vehicle.h"
#include "physics/engine/phys_world.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr vector3d up_axis(0.0f, 1.0f, 0.0f);

// Entity handles rather than pointers: a driver may be destroyed elsewhere, so each use resolves
// the handle again and copes with null.
std::vector<uint32_t> drivers;

vector3d camera_ground() {
  const matrix4x4& c = g_traffic.camera_ground;
  return vector3d(c.m[3][0], c.m[3][1], c.m[3][2]);
}
vector3d position_of(entity_base* e) {
  vector3d p(0, 0, 0);
  if (e != nullptr) ai_world().vehicle_position(e, &p);
  return p;
}
// Rows of an entity matrix: 0 is the side axis, 1 up, 2 forward and 3 the position.
vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }
// Returns a reference into the entity, or a shared identity when it has no world matrix. Callers
// that go on to destroy the entity copy the matrix first.
const matrix4x4& world_po(entity_base* e) {
  static matrix4x4 identity = [] {
    matrix4x4 m;
    m.set_identity();
    return m;
  }();
  return e->world_po != nullptr ? *e->world_po : identity;
}

bool script_holds(entity_base* v) { return ai_world().script_holds(v); }

bool unattended(entity_base* v) { return ai_world().occupant_count(v) == 0 && !script_holds(v); }

// The event goes out before the destruction, while the entity can still receive it.
void unspawn(entity_base* e) {
  e->raise_event(string_hash("UNSPAWNED").value);
  ai_world().destroy_entity(e);
}

// When the vehicle has no such part, the whole vehicle is made visible instead.
void set_part_visible(vehicle* v, const char* name) {
  const int16_t i = v->find_member_index(compute_string_hash(name));
  entity_base* part = i >= 0 && static_cast<uint32_t>(i) < v->member_count() ? v->get_member_entity(i) : nullptr;
  (part != nullptr ? part : static_cast<entity_base*>(v))->set_visible(true, false);
}

// The record's values, kept before it is freed.
struct record_values {
  const vehicle_model* model;
  int32_t lane;
  vector3d forward;
  vector3d position;
  float speed;
};

// Creates, places and registers the vehicle, but does not activate it; the caller does that last.
// Null means that there was no model or that creation failed.
entity_base* make_full_vehicle(const record_values& k, uint32_t purpose) {
  if (k.model == nullptr) return nullptr;
  entity_base* v = entity_base_from_handle(create_vehicle(k.model->name));
  if (v == nullptr) return nullptr;
  place_vehicle(v, k.position, vector3d_add(k.position, k.forward), 0.0f, FLT_MAX, 4);
  if (vehicle_ai* ai = vehicle_ai_of(v)) traffic_vehicle_set_purpose(ai, purpose);
  traffic_vehicle_set_lane(v, k.lane);
  // The lookup keeps the vehicle from being listed twice if its handle is already there.
  if (live_vehicle_list_find(v->handle) == g_live_vehicle_list.end()) live_vehicle_list_add(v->handle);
  return v;
}

}  // namespace

// Does nothing for an entity without a vehicle brain or record. The lane is changed under the
// collision lock.
void traffic_vehicle_set_lane(entity_base* vehicle, int32_t lane) {
  vehicle_ai* ai = vehicle_ai_of(vehicle);
  if (ai == nullptr || ai->record == nullptr) return;
  recursive_lock_guard hold(&collision_lock);
  ai->record->set_lane(lane);
}
// The index counts only while the lane pointer is set; otherwise the answer is -1, for which
// callers find no lane.
int32_t traffic_vehicle_lane(const entity_base* vehicle) {
  const vehicle_ai* ai = vehicle_ai_of(vehicle);
  if (ai == nullptr || ai->record == nullptr || ai->record->lane == nullptr) return -1;
  return ai->record->lane_index;
}

// Shows the windows, brings the region entries up to date, then shows the driver. SPAWNED is
// raised last, so listeners see a vehicle that is already visible and registered.
void vehicle_entity_activate(entity_base* e) {
  if (e == nullptr) return;
  if (e->is_vehicle()) {
    vehicle* v = static_cast<vehicle*>(e);
    for (const char* window : {"winfl", "winfr", "winbl", "winbr"}) set_part_visible(v, window);
  }
  ai_world().update_entity_regions(e);
  e->refresh_region_entries(nullptr);
  if (e->is_vehicle()) set_part_visible(static_cast<vehicle*>(e), "driver");
  e->raise_event(string_hash("SPAWNED").value);
}

// Turns a record into a full vehicle, which happens only at lod_state 0. After a vehicle is
// returned the record is gone. After null it may still exist (no room, or another lod_state) or be
// gone (creation failed), so a caller must not touch r again without resolving its handle.
entity_base* traffic_vehicle_spawn_entity(traffic_vehicle* r) {
  if (g_live_vehicle_list.size() >= static_cast<size_t>(g_traffic.full_vehicle_limit) && !traffic_make_room(r))
    return nullptr;
  // A record in another state gets no vehicle now: it is switched to state 2 with a light entity
  // requested, once, and stays in the pool.
  if (r->lod_state != 0) {
    if (r->lod_state != 2) {
      traffic_request_light_entity(r);
      r->lod_state = 2;
      r->fade = 1.0f;
    }
    return nullptr;
  }
  // Everything needed later is copied here, because r must not be read after its removal below.
  const record_values k{static_cast<const vehicle_model*>(r->vehicle_type), r->lane, row(r->transform, 2),
                        row(r->transform, 3), r->speed};
  traffic_remove_record(traffic_manager_get(), r);
  entity_base* v = make_full_vehicle(k, 2);
  if (v == nullptr) return nullptr;
  // A promoted vehicle whose guards already touch something starts at rest.
  const vehicle_ai* brain = vehicle_ai_of(v);
  const bool blocked = brain != nullptr && brain->record->any_guard_blocked(0, 0);
  if (v->is_vehicle() && k.speed > 0.0f && !blocked) {
    if (auto* body = static_cast<rigid_body*>(static_cast<vehicle*>(v)->rigid_body)) {
      // The record's scalar speed becomes a velocity along its forward axis, so the vehicle
      // carries on at the pace the record had.
      const vector3d vel = vector3d_scale(k.forward, k.speed);
      rigid_body_set_velocity(body, vector4(vel.x, vel.y, vel.z, 0.0f));
    }
  }
  // Activation comes after placement, lane and velocity, so SPAWNED is raised on a vehicle that is
  // fully set up.
  vehicle_entity_activate(v);
  return v;
}

// Null means that no record belongs to the light entity, or that its record gave no vehicle this
// time.
entity_base* traffic_vehicle_claim(entity_base* light_entity) {
  // The record is found under the table's lock and made a vehicle under the
  // traffic lock alone: every writer of the pool holds that one (or runs in
  // the pool job while the main thread holds it), so the record stays, and
  // the table's lock is never held while the new vehicle takes others.
  traffic_lock_enter();
  traffic_vehicle* found = traffic_vehicle_table_find(light_entity);
  entity_base* v = found != nullptr ? traffic_vehicle_spawn_entity(found) : nullptr;
  traffic_lock_leave();
  return v;
}

// Swaps an entity for a full vehicle by way of a temporary record. On any failure e itself is
// returned untouched; on success e has been destroyed, so the caller must go on with the result
// only.
entity_base* traffic_replace_with_vehicle(entity_base* e) {
  if (e == nullptr) return nullptr;
  traffic_lock_enter();
  entity_base* result = e;
  traffic_manager& m = traffic_manager_get();
  // Lane 0 must exist: with no ready lane table the entity stays as it is.
  if (g_traffic_lanes_ready && traffic_lane_at(0) != nullptr) {
    // A copy, since it is used again after e is destroyed.
    const matrix4x4 t = world_po(e);
    const void* model = ai_world().find_model("sedan_black");
    if (traffic_vehicle* r = traffic_take_record(m)) {
      // The record takes its place from e but starts on lane 0, wherever e stands.
      traffic_vehicle_init(r, t, 0, model, 0);
      traffic_vehicle_update_piece(r);
      traffic_choose_next_lane(m, r);
      traffic_link_record(m, r);
      if (r->handle == 0) r->handle = m.handles.take(r);
      // Kept apart from r, because the spawn may free the record.
      const uint32_t handle = r->handle;
      entity_base* v = traffic_vehicle_spawn_entity(r);
      if (v == nullptr) {
        // If the handle still resolves, the spawn refused and left the record in the pool; it is
        // removed so that no stray traffic vehicle remains beside e.
        if (traffic_vehicle* left = m.handles.resolve(handle)) traffic_remove_record(m, left);
      } else {
        ai_world().destroy_entity(e);
        // The first placement happened while e still held this spot, so the vehicle is placed
        // again after e is destroyed.
        place_vehicle(v, row(t, 3), vector3d_add(row(t, 3), row(t, 2)), 0.0f, FLT_MAX, 4);
        // The spawn gave it purpose 2 and activation showed its driver; both are undone here.
        if (vehicle_ai* ai = vehicle_ai_of(v)) traffic_vehicle_set_purpose(ai, 0);
        if (v->is_vehicle()) static_cast<vehicle*>(v)->hide_driver();
        result = v;
      }
    }
  }
  traffic_lock_leave();
  return result;
}

// Frees one entry of the live list for record r. An entry whose entity is gone goes first;
// otherwise the vehicle farthest from the camera ground point gives way, provided it is farther
// than r.
bool traffic_make_room(traffic_vehicle* r) {
  for (auto it = g_live_vehicle_list.begin(); it != g_live_vehicle_list.end(); ++it) {
    // Also refreshes each stored pointer. When this loop finishes, every entry has a live entity,
    // which the search below relies on.
    it->entity = entity_base_from_handle(it->handle);
    if (it->entity == nullptr) {
      g_live_vehicle_list.erase(it);
      return true;
    }
  }
  const vector3d ground = camera_ground();
  auto farthest = g_live_vehicle_list.end();
  float most = -1.0f;
  for (auto it = g_live_vehicle_list.begin(); it != g_live_vehicle_list.end(); ++it) {
    // Vehicles held by a script or in a state other than 0 are never chosen.
    if (script_holds(it->entity) || ai_world().vehicle_state(it->entity) != 0) continue;
    const float d = vector3d_sub(position_of(it->entity), ground).length();
    if (d > most) {
      most = d;
      farthest = it;
    }
  }
  if (farthest == g_live_vehicle_list.end()) return false;
  const vector3d p(r->transform.m[3][0], r->transform.m[3][1], r->transform.m[3][2]);
  // With the farthest vehicle at 120 and the record at 150 nothing is given up; a tie is refused
  // as well.
  if (!(most > vector3d_sub(p, ground).length())) return false;
  if (traffic_can_demote(farthest->entity)) {
    traffic_demote_vehicle(farthest);
  } else {
    ai_world().destroy_entity(farthest->entity);
    g_live_vehicle_list.erase(farthest);
  }
  return true;
}

// A vehicle can become a record only if the pool has space, nobody occupies or holds it, and it
// sits on its own lane the way a record would: on the lane's line and turned along it.
bool traffic_can_demote(entity_base* v) {
  if (v == nullptr || traffic_manager_get().count >= g_traffic.record_limit || !unattended(v)) return false;
  if (vehicle_ai_of(v) == nullptr) return false;
  const traffic_lane* l = traffic_lane_at(traffic_vehicle_lane(v));
  if (l == nullptr) return false;
  const matrix4x4& t = world_po(v);
  // The routine answers the squared distance: within 0.1 m is 0.01.
  if (segment_point_distance(row(t, 3), l->start, l->end) > 0.01f) return false;
  const vector3d d = l->unit_direction;
  // Each axis must lie within about 26 degrees of the lane's frame, as cos 26 is roughly 0.9. A
  // vehicle facing against the lane scores near -1 and fails.
  return vector3d_dot(row(t, 0), vector3d_cross(up_axis, d)) > 0.9f && vector3d_dot(row(t, 1), up_axis) > 0.9f &&
         vector3d_dot(row(t, 2), d) > 0.9f;
}

// Returns where the caller's loop goes on: past the erased entry, past a vehicle kept for want of
// a lane, or at the end when no record is free, which stops the scan. Other iterators into the
// list do not survive an erase.
std::vector<live_vehicle>::iterator traffic_demote_vehicle(std::vector<live_vehicle>::iterator node) {
  entity_base* v = entity_base_from_handle(node->handle);
  if (v == nullptr) return g_live_vehicle_list.erase(node);
  // Copied because the record must keep the pose after the entity is destroyed.
  const matrix4x4 t = world_po(v);
  int32_t lane = traffic_vehicle_lane(v);
  if (traffic_lane_at(lane) == nullptr)
    lane = find_nearest_lane(t.m[3][0], t.m[3][1], t.m[3][2], nullptr, nullptr, nullptr, false, false, true, true);
  // Without a lane the vehicle stays what it is.
  if (traffic_lane_at(lane) == nullptr) return std::next(node);
  traffic_manager& m = traffic_manager_get();
  traffic_vehicle* r = traffic_take_record(m);
  if (r == nullptr) return g_live_vehicle_list.end();
  const void* model = v->is_vehicle() ? static_cast<vehicle*>(v)->model : nullptr;
  traffic_vehicle_init(r, t, lane, model, 0);
  r->curve_step = 0;
  traffic_vehicle_update_piece(r);
  traffic_choose_next_lane(m, r);
  traffic_link_record(m, r);
  traffic_sort_lane(m, lane);
  if (r->handle == 0) r->handle = m.handles.take(r);
  traffic_spawn_tally_demoted();
  // The vehicle is given up only once its record is linked, so every earlier exit leaves a live
  // vehicle intact.
  unspawn(v);
  return g_live_vehicle_list.erase(node);
}

// Handles full vehicles outside the full zone: those that qualify become records, and idle ones at
// 666 units or more are destroyed. It reads the stored entity pointers without resolving handles,
// so these must have been refreshed beforehand, as traffic_cleanup_dead_vehicles does.
void traffic_demote_scan() {
  const vector3d ground = camera_ground();
  for (auto it = g_live_vehicle_list.begin(); it != g_live_vehicle_list.end();) {
    entity_base* v = it->entity;
    if (v == nullptr) {
      ++it;
      continue;
    }
    const vector3d p = position_of(v);
    if (traffic_in_full_zone(p)) {
      ++it;
      continue;
    }
    if (traffic_can_demote(v)) {
      it = traffic_demote_vehicle(it);
      continue;
    }
    const vehicle_ai* ai = vehicle_ai_of(v);
    // Purpose 2, given on promotion from a record, does not count as idle; such a vehicle is not
    // destroyed here for distance alone while it keeps that purpose.
    const bool idle = ai == nullptr || (ai->record->held == 0 && ai->record->purpose == 0);
    if (!script_holds(v) && idle && vector3d_sub(p, ground).length() >= 666.0f) {
      ai_world().destroy_entity(v);
      it = g_live_vehicle_list.erase(it);
      continue;
    }
    ++it;
  }
}

// Drops entries whose entity is gone, refreshes the stored pointer of the others, and removes
// unattended vehicles that are finished. An occupant or a script keeps even a wreck in place.
void traffic_cleanup_dead_vehicles() {
  for (auto it = g_live_vehicle_list.begin(); it != g_live_vehicle_list.end();) {
    entity_base* v = entity_base_from_handle(it->handle);
    if (v == nullptr) {
      it = g_live_vehicle_list.erase(it);
      continue;
    }
    it->entity = v;
    float hp = 0.0f;
    // An entity that reports no hit points is not taken for dead; hp is read only after a
    // successful answer.
    const bool dead = ai_world().hit_points(v, &hp) && hp <= 0.0f && !script_holds(v);
    if (unattended(v) && ((v->flags & 1u) != 0 || v->get_primary_region() == nullptr || dead)) {
      unspawn(v);
      it = g_live_vehicle_list.erase(it);
      continue;
    }
    ++it;
  }
}

// ---- drivers ----

const std::vector<uint32_t>& traffic_driver_list() { return drivers; }
void traffic_driver_list_clear() { drivers.clear(); }

// Makes room before adding, so the list never grows past traffic_driver_limit here. A driver
// already gone is dropped first, otherwise the one farthest from the camera ground point is
// destroyed.
void traffic_driver_list_add(uint32_t handle) {
  const vector3d ground = camera_ground();
  while (drivers.size() >= traffic_driver_limit) {
    auto farthest = drivers.begin();
    // Squared distances are enough for comparing; starting at -1 lets a driver at distance 0 be
    // chosen.
    float most = -1.0f;
    for (auto it = drivers.begin(); it != drivers.end(); ++it) {
      entity_base* d = entity_base_from_handle(*it);
      // A driver already gone is the first to make room.
      if (d == nullptr) {
        farthest = it;
        break;
      }
      vector3d p;
      d->get_abs_position(p);
      const float dist = vector3d_length_squared(vector3d_sub(p, ground));
      if (dist > most) {
        most = dist;
        farthest = it;
      }
    }
    if (entity_base* d = entity_base_from_handle(*farthest)) {
      d->raise_event(string_hash("UNSPAWNED").value);
      ai_world().destroy_entity(d);
    }
    drivers.erase(farthest);
  }
  drivers.push_back(handle);
}

// Discards drivers that are nearly dead, that are not shown and have no target, or that are too
// far from the hero. Without a hero the distance test is skipped.
void traffic_driver_pass() {
  entity_base* hero = game_hero();
  vector3d hero_at(0, 0, 0);
  if (hero != nullptr) hero->get_abs_position(hero_at);
  for (auto it = drivers.begin(); it != drivers.end();) {
    entity_base* d = entity_base_from_handle(*it);
    if (d == nullptr) {
      it = drivers.erase(it);
      continue;
    }
    float hp = 0.0f;
    // The bound is 1, not 0, so a driver with 0.5 hit points left is discarded too.
    bool discard = ai_world().hit_points(d, &hp) && hp < 1.0f;
    const bool shown = (d->flags & 0x200u) != 0 && (d->flags2 & 0x1000u) == 0;
    // Only a driver that is not shown needs a target to stay.
    if (!discard && !shown) discard = !ai_world().driver_has_target(d);
    if (!discard && hero != nullptr) {
      vector3d p;
      d->get_abs_position(p);
      // Both sides are squared: beyond 170 units means a squared distance above 28900.
      discard = vector3d_length_squared(vector3d_sub(p, hero_at)) > 170.0f * 170.0f;
    }
    if (discard) {
      d->raise_event(string_hash("UNSPAWNED").value);
      ai_world().destroy_entity(d);
      it = drivers.erase(it);
      continue;
    }
    ++it;
  }
}
