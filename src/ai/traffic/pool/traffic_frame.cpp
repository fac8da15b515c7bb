// The traffic frame on the main thread, the pool update job, and traffic's
// start, shut-down, switch and clears.

#include <cmath>
#include <cstring>
#include <deque>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/vehicle_lod_job_type.h"
#include "core/base/stub_log.h"
#include "crt/crt.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "render/city/world_clock.h"

void traffic_run_pool_job(traffic_manager& m);

namespace {

traffic_pool_tally tally{};
bool job_pending = false;

vector3d position_of(const traffic_vehicle* r) {
  return vector3d(r->transform.m[3][0], r->transform.m[3][1], r->transform.m[3][2]);
}

// True only when the handle still leads to the very object the pointer names. A null pointer never
// resolves, so a record without a light entity gives false.
bool entity_resolves(uint32_t handle, const entity_base* e) {
  return e != nullptr && static_cast<const keld_base*>(e) == entity_from_handle(handle);
}

// Finds records whose light entity has gone while they still point at it. Their handles are queued
// during the scan and the removals run after it, so no record is taken out of the pool in
// mid-scan.
void traffic_queue_dead_entities(traffic_manager& m) {
  if (m.records == nullptr) return;
  for (uint32_t i = 0; i < traffic_pool_size; ++i) {
    if (!m.is_in_use(i)) continue;
    const traffic_vehicle& r = m.records[i];
    if (r.light_entity != nullptr && !entity_resolves(r.light_entity_handle, r.light_entity) && r.handle != 0)
      g_traffic_removal_queue.push_back(r.handle);
  }
  traffic_process_removals();
}

// Compacts the list in place and keeps its order: {a, gone, c} becomes {a, c}. It also renews each
// entity pointer, which vehicle_frame_turns passes on without checking.
void refresh_live_vehicles() {
  std::vector<live_vehicle>& list = g_live_vehicle_list;
  size_t kept = 0;
  for (live_vehicle& v : list) {
    entity_base* e = entity_base_from_handle(v.handle);
    if (e == nullptr) continue;
    v.entity = e;
    list[kept++] = v;
  }
  list.resize(kept);
}

void capture_camera() {
  matrix4x4 cam;
  const matrix4x4* view = ai_world().camera_transform();
  if (view != nullptr)
    cam = *view;
  else
    cam.set_identity();
  g_traffic.camera_position = vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
  // Drops the height from the three axes and from the position row; the orthonormalizing then
  // restores unit axes. camera_position was copied first and so keeps its height.
  for (int row = 0; row < 4; ++row) cam.m[row][1] = 0.0f;
  matrix4x4_orthonormalize(cam);
  g_traffic.camera_ground = cam;
}

// The marks of the records in use go back to zero together with the clock, so none is left far
// ahead of a clock that starts again.
void clock_wrap(traffic_manager& m) {
  g_traffic.clock = 0.0f;
  for (uint32_t i = 0; i < traffic_pool_size; ++i)
    if (m.is_in_use(i)) m.records[i].rest_mark = 0.0f;
}

// The count is signed: testing it first keeps a negative value from turning into a huge peak in
// the cast.
void note_in_use(const traffic_manager& m) {
  if (m.count > 0 && static_cast<uint32_t>(m.count) > tally.most_in_use) tally.most_in_use = static_cast<uint32_t>(m.count);
}

}  // namespace

// Up to four vehicles get their turn: the last to raise the running
// maximum of the waiting times, and up to three earlier record holders.
void vehicle_frame_turns(float dt) {
  // Only the last four record holders get a turn: a ring of four keeps them
  // without a list of every holder built and freed each frame.
  constexpr uint32_t turns = 4;
  live_vehicle* last[turns] = {};
  uint32_t holders = 0;
  float most = -1.0f;
  for (live_vehicle& v : g_live_vehicle_list) {
    v.turn_timer += dt;
    v.turn = 0;
    // An equal wait counts as a new record too. Six vehicles with the same wait are therefore six
    // holders, and the ring ends up with the last four, because the fifth and sixth overwrite the
    // first and second.
    if (v.turn_timer >= most) {
      most = v.turn_timer;
      last[holders++ % turns] = &v;
    }
  }
  // Walks back from the newest holder: six holders read slots 1, 0, 3, 2. With fewer than four
  // holders the loop ends before it reaches an unset slot.
  for (uint32_t k = 0; k < turns && k < holders; ++k) {
    live_vehicle* v = last[(holders - 1 - k) % turns];
    v->turn = 1;
    v->turn_timer = 0.0f;
  }
  // Each listed vehicle is framed whether or not it got a turn, and only after all the turn flags
  // are settled.
  for (live_vehicle& v : g_live_vehicle_list) ai_world().vehicle_frame(v.entity, dt);
}

void traffic_pool_job(jq_job*) { traffic_run_pool_job(traffic_manager_get()); }

const traffic_pool_tally& traffic_pool_tally_get() { return tally; }
void traffic_pool_tally_spawned() { ++tally.spawned; }
void traffic_pool_tally_signal_stop() { ++tally.signal_stops; }
void traffic_pool_tally_moving(uint32_t moving) { tally.moving = moving; }
void traffic_pool_tally_note(double distance, uint32_t lane_changes) {
  tally.distance += distance;
  tally.lane_changes += lane_changes;
}

namespace {

// The last minute's steps: each step's time and distance, oldest first.
struct driven_step {
  float dt;
  double distance;
};
std::deque<driven_step> last_minute;
float last_minute_time = 0.0f;

}  // namespace

void traffic_pool_tally_window(double distance, float dt) {
  last_minute.push_back({dt, distance});
  last_minute_time += dt;
  tally.last_minute_distance += distance;
  // The oldest step leaves only if the remaining ones still cover 60 seconds. With steps of 25
  // seconds, a total of 75 keeps all three, since 50 would be too short; at 100 the first one goes
  // and 75 remain.
  while (!last_minute.empty() && last_minute_time - last_minute.front().dt >= 60.0f) {
    last_minute_time -= last_minute.front().dt;
    tally.last_minute_distance -= last_minute.front().distance;
    last_minute.pop_front();
  }
}

// Sets the limits back to their defaults at each start. The distances are stored squared, so 10000
// means 100 units and 360000 means 600. The record array is allocated on the first start and kept
// by later ones, as shutting down does not free it.
void traffic_start() {
  g_traffic.density = 0.0f;
  g_traffic.spawn_distance_min_sq = 10000.0f;
  g_traffic.spawn_distance_far_sq = 40000.0f;
  g_traffic.spawn_distance_max_sq = 360000.0f;
  g_traffic.full_vehicle_radius_sq = 6400.0f;
  g_traffic.light_entity_distance_sq = 40000.0f;
  g_traffic.cull_distance_sq = 360000.0f;
  g_traffic.full_vehicle_limit = 12;
  g_traffic.record_limit = 192;
  g_traffic.enabled = 1;
  traffic_spawn_reset();
  traffic_pool_rand_reset();
  g_traffic.started = 1;
  traffic_manager& m = traffic_manager_get();
  if (m.records == nullptr) {
    m.records = new traffic_vehicle[traffic_pool_size];
    for (uint32_t i = 0; i < traffic_pool_size; ++i) std::memset(static_cast<void*>(&m.records[i]), 0, sizeof(traffic_vehicle));
  }
}

void traffic_shutdown() {
  for (live_vehicle& v : g_live_vehicle_list)
    if (entity_base* e = entity_base_from_handle(v.handle)) ai_world().destroy_entity(e);
  g_live_vehicle_list.clear();
  g_live_vehicle_list.shrink_to_fit();
  traffic_clear_all();
  traffic_spawn_reset();
  traffic_light_pool_reset();
  traffic_driver_list_clear();
  g_traffic.enabled = 0;
  g_traffic.started = 0;
}

// Switching off clears first but spares live vehicles that a script holds. The flag stops the
// spawning steps of the frame; the pool update has a switch of its own.
void traffic_enable(bool on) {
  if (!on) traffic_clear(false);
  g_traffic.enabled = on ? 1 : 0;
}

// Force matters only for live vehicles: the pool's records go either way. Entries stay in the live
// list here, and refresh_live_vehicles drops them once their handles stop resolving.
void traffic_clear(bool force) {
  for (live_vehicle& v : g_live_vehicle_list) {
    entity_base* vehicle = entity_base_from_handle(v.handle);
    if (vehicle == nullptr) continue;
    if (!force && ai_world().script_holds(vehicle)) continue;
    ai_world().destroy_entity(vehicle);
  }
  traffic_clear_all();
}

void traffic_clear_all() {
  traffic_manager& m = traffic_manager_get();
  for (traffic_vehicle* r = m.head; r != nullptr;) {
    if (r->occupancy_entry != nullptr) m.occupancy.remove(r);
    // Unlinking hands back the record to visit next, so it has to come before the record is freed.
    traffic_vehicle* next = traffic_unlink_record(m, r);
    traffic_free_record(m, r);
    r = next;
  }
  m.lane_vehicle_map.clear();
  m.occupancy.clear();
  g_traffic_junction_queue.clear();
  g_traffic_stopped_list.clear();
  g_traffic_removal_queue.clear();
  g_traffic_obstacles.count = 0;
}

// Live vehicles are measured on the ground plane, records in all three dimensions. With a radius
// of 20, a live vehicle 40 units above the point is cleared, while a record there stays.
void traffic_clear_near(const vector3d& point, float radius, bool force) {
  for (live_vehicle& v : g_live_vehicle_list) {
    entity_base* vehicle = entity_base_from_handle(v.handle);
    if (vehicle == nullptr) continue;
    vector3d p;
    if (!ai_world().vehicle_position(vehicle, &p)) continue;
    const float dx = p.x - point.x, dz = p.z - point.z;
    if (dx * dx + dz * dz > radius * radius) continue;
    if (!force && ai_world().script_holds(vehicle)) continue;
    ai_world().destroy_entity(vehicle);
  }
  traffic_clear_radius(point, radius);
}

void traffic_clear_radius(const vector3d& point, float radius) {
  traffic_manager& m = traffic_manager_get();
  for (traffic_vehicle* r = m.head; r != nullptr;) {
    if (vector3d_length_squared(vector3d_sub(position_of(r), point)) <= radius * radius) r = traffic_remove_record(m, r);
    else r = r->next;
  }
}

// Returns null for an unknown lane or when no record can be taken. The lane is tested first, so a
// bad one costs no record. The new record is linked and given its piece before its next lane is
// chosen.
traffic_vehicle* traffic_place_record(traffic_manager& m, int32_t lane, const vector3d& point) {
  if (traffic_lane_at(lane) == nullptr) return nullptr;
  traffic_vehicle* r = traffic_take_record(m);
  if (r == nullptr) return nullptr;
  matrix4x4 t;
  t.set_identity();
  t.m[3][0] = point.x;
  t.m[3][1] = point.y;
  t.m[3][2] = point.z;
  traffic_vehicle_init(r, t, lane, nullptr, 1);
  r->fade = 1.0f;
  r->drive_mode = 0;
  r->curve_step = 0;
  r->handle = m.handles.take(r);
  traffic_link_record(m, r);
  traffic_vehicle_update_piece(r);
  traffic_choose_next_lane(m, r);
  return r;
}

// Holds the traffic lock for the whole frame, so each way out must release it. Dead entities and
// stale live entries are dealt with first, because the later steps use the pointers.
void traffic_frame_advance(float dt) {
  frame_trace("traffic_frame_advance", dt);
  traffic_lock_enter();
  if (g_road_network == nullptr) {
    traffic_lock_leave();
    return;
  }
  traffic_manager& m = traffic_manager_get();
  traffic_queue_dead_entities(m);
  refresh_live_vehicles();
  if (g_traffic.enabled != 0) {
    capture_camera();
    ai_world().spawn_and_lod_steps();
  }
  // The pool moves in scaled game time, while vehicle_frame_turns below receives the unscaled
  // step.
  g_traffic.time_step = dt * game_time_scale();
  if (m.pool_update_enabled != 0 && m.records != nullptr) {
    ai_world().light_pool_update();
    // One job, waited for at once below: on a worker it would only read
    // the pool's records from this processor's cache and hand them back
    // (the capacity scene's traffic step takes 48 us a frame inline and 72
    // to 76 us on 1 and 3 workers), so it runs here.
    jq_job job{};
    vehicle_lod_job_type.run_here(job);
    job_pending = true;
    ++tally.frames;
  }
  if (job_pending) {
    vehicle_lod_job_type.wait();
    job_pending = false;
  }
  note_in_use(m);
  vehicle_frame_turns(dt);
  traffic_lock_leave();
}

void update_vehicle_pool(traffic_manager& m) {
  g_traffic.clock += g_traffic.time_step;
  if (g_traffic.clock > 1000.0f) clock_wrap(m);
  traffic_process_removals();
  traffic_occupancy_refresh(m);
  traffic_junction_queue_step(m);
  traffic_release_stopped(m);
  traffic_check_obstacles(m);
  // Static, so its storage is reused from pass to pass; the count must be reset each time or old
  // lane changes would be applied again.
  static traffic_lane_change_buffer buffer;
  buffer.count = 0;
  traffic_simulate_vehicles(m, buffer, g_traffic.time_step);
  std::vector<int32_t> lanes;
  traffic_update_lane_changes(m, buffer, lanes);
  // Sorting waits until the lane changes are applied, as that step gets the list of lanes to fill.
  for (int32_t lane : lanes) traffic_sort_lane(m, lane);
  for (uint32_t i = 0; i < traffic_pool_size; ++i) {
    if (!m.is_in_use(i)) continue;
    traffic_vehicle& r = m.records[i];
    // A held record keeps its moved flag, so its light entity catches up on the first pass after
    // the hold ends.
    if ((r.flags & traffic_flag_moved) == 0 || (r.flags & traffic_flag_held) != 0) continue;
    // The light entity may have been destroyed since it was attached; then the transform is not
    // written, but the flag is still cleared.
    if (entity_resolves(r.light_entity_handle, r.light_entity)) {
      r.light_entity->set_rel_po(r.transform);
      entity_mark_moved(r.light_entity_handle);
    }
    r.flags &= ~traffic_flag_moved;
  }
}
