// Density, spawn segments, the spawn ring, the level-of-detail walk of the
// records and the removals.

#include "ai/framework/ai_world_services.h"
#include "ai/traffic/spawn/traffic_spawn.h"

#include <algorithm>
#include <cmath>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/debug/debug.h"
#include "crt/crt.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "physics/collision/static_world/static_collision_world.h"

// Runs the density, spawn, level-of-detail and removal side of the traffic records.
// traffic_spawn_and_lod_steps turns full vehicles into records and back, refreshes the list of
// road segments near the loaded regions, then draws random points on those segments until the
// record limit is reached or its tries run out. The density checks and the trim only queue
// handles; traffic_process_removals later resolves them and removes the records. The segment list,
// the special-lane allowance and the scan cursor live in one static spawn_state, which
// traffic_spawn_reset empties.
void traffic_pool_tally_spawned();

namespace {

struct spawn_state {
  // Only the first segment_count entries hold a value; the rest are never initialised.
  road_segment* segments[traffic_spawn_segment_capacity];
  uint32_t segment_count = 0;
  std::vector<uint32_t> last_regions;
  bool built_once = false;
  // Zero until traffic_spawn_step has counted 15 calls, so special lanes get nothing at first.
  int32_t special_allowance = 0;
  int32_t special_used = 0;
  int32_t calls = 0;
  // Last pool slot looked at by traffic_promote_scan, kept between calls so that the next scan
  // goes on from there.
  uint32_t promote_cursor = 0;
};
spawn_state& state() {
  static spawn_state s;
  return s;
}

traffic_spawn_tally tally{};

vector3d position_of(const traffic_vehicle* r) {
  return vector3d(r->transform.m[3][0], r->transform.m[3][1], r->transform.m[3][2]);
}

vector3d camera_ground() {
  const matrix4x4& c = g_traffic.camera_ground;
  return vector3d(c.m[3][0], c.m[3][1], c.m[3][2]);
}

// Horizontal: heights are compared on their own.
float ground_distance_sq(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

bool lane_is_special(const traffic_lane& l) { return (l.cached_flags & 1u) != 0; }

void set_alpha(entity_base* e, float alpha) {
  if (e != nullptr && e->is_entity()) static_cast<entity*>(e)->set_render_alpha(alpha);
}

// The stored pointer counts only while its handle still resolves to the same entity. Otherwise
// this gives null, which set_alpha ignores.
entity_base* resolved_light(const traffic_vehicle* r) {
  if (r->light_entity == nullptr) return nullptr;
  return static_cast<keld_base*>(r->light_entity) == entity_from_handle(r->light_entity_handle) ? r->light_entity
                                                                                               : nullptr;
}

void unlist_light(traffic_vehicle* r) { traffic_vehicle_table_unfile(r); }

// The lanes' record list, trimmed of the record's intersection entry too.
void remove_now(traffic_manager& m, traffic_vehicle* r) { traffic_remove_record(m, r); }

}  // namespace

const traffic_spawn_tally& traffic_spawn_tally_get() { return tally; }
void traffic_spawn_tally_demoted() { ++tally.demoted; }
// Keeps the highest value seen; the light pool passes its pooled and in-use entities added
// together.
void traffic_spawn_tally_light_entities(uint32_t held) {
  if (held > tally.light_entities_most) tally.light_entities_most = held;
}

// ---- density ----

void set_traffic_density(float v) {
  // The stored density is an eighth of the setting, so it runs from 0 to 0.125: a setting of 0.5
  // is stored as 0.0625.
  if (v <= 0.0f) g_traffic.density = 0.0f;
  else if (v >= 1.0f) g_traffic.density = 0.125f;
  else g_traffic.density = v * 0.125f;
}

// Takes d on the 0 to 1 scale, not the stored eighth, and queues the surplus records of each lane.
void enforce_traffic_density(float d) {
  float dd = d >= 1.0f ? 1.0f : (d <= 0.0f ? 0.0f : d);
  dd *= 0.125f;
  traffic_manager& m = traffic_manager_get();
  for (uint32_t lane = 0; lane < g_traffic_lane_count; ++lane) {
    const traffic_lane& l = g_traffic_lanes[lane];
    const float allowed = std::max(1.0f, static_cast<float>(l.capacity) * dd);
    // The cast drops the fraction. With capacity 40 and d 0.5, 2.5 are allowed; 6 vehicles give
    // 3.5, so 3 are queued and 3 stay. A lane under its allowance gives zero or less and the loop
    // does not run.
    const int32_t excess = static_cast<int32_t>(static_cast<float>(l.vehicle_count) - allowed);
    // The walk follows next from the lane's first record, and the lane test in the loop stops it
    // if the chain leads into another lane.
    traffic_vehicle* r = m.first_on_lane(static_cast<int32_t>(lane));
    for (int32_t k = 0; k < excess && r != nullptr && r->lane == static_cast<int32_t>(lane); ++k, r = r->next)
      if (r->handle != 0) g_traffic_removal_queue.push_back(r->handle);
  }
}

// Judges one record by its own lane. One in view is never queued here, whatever the crowding.
void traffic_density_check(traffic_vehicle* r) {
  if ((r->flags & traffic_flag_in_view) != 0) return;
  const traffic_manager& m = traffic_manager_get();
  // Seconds without movement that a record is granted: none in clear mode, 20 when flagged near, 3
  // otherwise.
  const float wait = m.clear_mode != 0 ? 0.0f : ((r->flags & traffic_flag_near) != 0 ? 20.0f : 3.0f);
  if (g_traffic.clock - r->last_moved <= wait) return;
  const traffic_lane* l = traffic_lane_at(r->lane);
  if (l == nullptr) return;
  // Times 8 brings the stored density back to 0 to 1 for the clamp, then the eighth is applied
  // again. Capacity 20 at density 0.0625 allows 1.25, so a second vehicle is one too many.
  float allowed = static_cast<float>(l->capacity) * std::clamp(g_traffic.density * 8.0f, 0.0f, 1.0f) * 0.125f;
  // Lets an ordinary lane keep a lone vehicle. Special lanes, and all lanes in clear mode, may be
  // emptied: capacity 4 at full density allows 0.5.
  if (allowed < 1.0f && !lane_is_special(*l) && m.clear_mode == 0) allowed = 1.0f;
  if (static_cast<float>(l->vehicle_count) > allowed && r->handle != 0) g_traffic_removal_queue.push_back(r->handle);
}

// ---- spawn segments ----

uint32_t traffic_spawn_segment_count() { return state().segment_count; }
road_segment* traffic_spawn_segment(uint32_t i) { return i < state().segment_count ? state().segments[i] : nullptr; }

// Clearing built_once makes the next build run even if the region set turns out the same.
void traffic_spawn_reset() {
  spawn_state& s = state();
  s.segment_count = 0;
  s.last_regions.clear();
  s.built_once = false;
  s.special_allowance = s.special_used = s.calls = 0;
  s.promote_cursor = 0;
}

// Gathers the loaded regions and those up to two connections away, then rebuilds the segment list
// only when that set has changed.
void traffic_build_spawn_segments() {
  // Each region once; the lane build's region stamps cover only the regions
  // it saw, so the set itself tells a region already taken.
  std::vector<uint32_t> set;
  // Duplicates, and regions beyond the capacity, are dropped silently.
  const auto add = [&](uint32_t region) {
    if (set.size() < traffic_spawn_region_capacity && std::find(set.begin(), set.end(), region) == set.end())
      set.push_back(region);
  };
  uint32_t loaded[active_region_count];
  const uint32_t loaded_count = ai_world().loaded_regions(loaded, active_region_count);
  for (uint32_t slot = 0; slot < loaded_count; ++slot) {
    const uint32_t region = loaded[slot];
    add(region);
    const uint32_t n1 = ai_world().region_connection_count(region);
    for (uint32_t a = 0; a < n1; ++a) {
      const uint32_t first = ai_world().region_connected(region, a);
      add(first);
      const uint32_t n2 = ai_world().region_connection_count(first);
      for (uint32_t b = 0; b < n2; ++b) add(ai_world().region_connected(first, b));
    }
  }
  // Sorted so that the comparison with last_regions does not depend on the order in which regions
  // were loaded.
  std::sort(set.begin(), set.end());
  spawn_state& s = state();
  if (s.built_once && set == s.last_regions) return;
  s.built_once = true;
  s.last_regions = set;
  s.segment_count = 0;
  for (uint32_t region : set) {
    const region_lane_list list = traffic_region_lanes(region);
    const road_segment* previous = nullptr;
    for (uint32_t i = 0; i < list.count && s.segment_count < traffic_spawn_segment_capacity; ++i) {
      const traffic_lane* l = traffic_lane_at(static_cast<int32_t>(list.first[i]));
      // Lanes of one segment that follow each other in the list add it once; only the segment just
      // before is compared.
      if (l == nullptr || l->segment == nullptr || l->segment == previous) continue;
      previous = l->segment;
      const road_profile* p = road_network_profile(l->segment);
      if (p == nullptr || (p->flags & road_profile::flag_lanes) == 0 || (p->flags & road_profile::flag_single_lane) != 0)
        continue;
      s.segments[s.segment_count++] = l->segment;
    }
  }
}

// ---- spawning ----

void traffic_spawn_step() {
  traffic_manager& m = traffic_manager_get();
  spawn_state& s = state();
  int32_t limit = g_traffic.record_limit;
  // Tested against the full limit, before clear mode lowers it; a step that returns here does not
  // count towards the 15 calls.
  if (m.count >= limit || s.segment_count == 0) return;
  if (m.clear_mode != 0 && ai_world().in_mission())
    limit = static_cast<int32_t>(static_cast<float>(limit) * g_traffic.density);
  // Every fifteenth counted call allows one more spawn on a special lane. Unused allowance does
  // not add up, since it is set to 1 rather than raised.
  if (++s.calls >= 15) {
    s.special_allowance = 1;
    s.special_used = 0;
    s.calls = 0;
  }
  // An attempt may place nothing, so the tries are capped at 100 to keep the loop finite.
  for (int k = 0; k < 100 && m.count < limit; ++k)
    traffic_spawn_attempt(s.segments[static_cast<uint32_t>(rand()) % s.segment_count]);
}

// Tries one random point and gives up quietly at the first test that fails, cheap lane tests
// before the world queries.
void traffic_spawn_attempt(road_segment* segment) {
  if (segment == nullptr || segment->lists == nullptr) return;
  // One draw picks the direction, the lane and the point along it.
  const int32_t r = rand();
  const mash_vector<uint16_t>& list = segment->lists[r % 2];
  if (list.count == 0) return;
  const int32_t lane = list.data[static_cast<uint32_t>(r) % list.count];
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr) return;
  spawn_state& s = state();
  const bool special = lane_is_special(*l);
  if (special && s.special_used >= s.special_allowance) return;
  const uint32_t c = l->capacity;
  if (c == 0) return;
  // The test is on the lane as it stands before the spawn: at density 0.125 and capacity 16, two
  // vehicles (0.125) still let a third in, and three (0.1875) do not.
  if (static_cast<float>(l->vehicle_count) / static_cast<float>(std::max(c, 1u)) > g_traffic.density) return;
  // The last 11 m are left out of the draw. On a 111 m lane r = 0 gives the start, 16384 about 50
  // m and 32767 gives 100 m.
  const float length = vector3d_sub(l->end, l->start).length();
  // Lanes shorter than a car put the point before the lane start.
  const vector3d p =
      vector3d_add(l->start, vector3d_scale(l->unit_direction, (length - 11.0f) * static_cast<float>(r) / 32767.0f));
  const float d2 = ground_distance_sq(p, camera_ground());
  // Spawns only in a ring round the camera, measured on the ground; both limits are stored
  // squared.
  if (d2 < g_traffic.spawn_distance_min_sq || d2 > g_traffic.spawn_distance_max_sq) return;
  if (ai_world().spectacle_point_contains(p, 1) || ai_world().spectacle_point_contains(p, 7)) return;
  if (traffic_spawn_blocked(p, lane)) return;
  // Far points start in state 5, which fades in to state 1 without a light entity; nearer ones
  // start in 6, which fades in to state 0.
  const int16_t lod = d2 >= g_traffic.spawn_distance_far_sq ? 5 : 6;
  matrix4x4 t;
  t.set_from_facing_up_v4(l->unit_direction, vector3d(0, 1, 0), vector4(p.x, p.y, p.z, 1.0f));
  traffic_vehicle* out = nullptr;
  // The lane sort is skipped because traffic_spawn_blocked has only let through a point behind the
  // lane's first record.
  traffic_spawn_vehicle(&out, t, lane, nullptr, true, lod);
  if (special) ++s.special_used;
}

bool traffic_spawn_blocked(const vector3d& p, int32_t lane) {
  for (const live_vehicle& v : g_live_vehicle_list) {
    vector3d q;
    if (v.entity == nullptr || !ai_world().vehicle_position(v.entity, &q)) continue;
    // 20 m squared, in three dimensions and whatever lane the full vehicle is on.
    if (vector3d_length_squared(vector3d_sub(q, p)) < 400.0f) return true;
  }
  const traffic_vehicle* first = traffic_manager_get().first_on_lane(lane);
  if (first == nullptr) return false;
  if (first->drive_mode == 1) return true;
  const vector3d f = position_of(first);
  // 11 m squared. With the first record 30 m along a straight lane, a point at 15 m is accepted,
  // one at 25 m is too close, and one at 45 m fails the last test for being ahead.
  if (vector3d_length_squared(vector3d_sub(f, p)) < 121.0f) return true;
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr) return true;
  // The new record must lie behind the lane's rearmost one.
  return vector3d_length_squared(vector3d_sub(p, l->start)) > vector3d_length_squared(vector3d_sub(f, l->start));
}

// Leaves *out null when no record can be taken, so callers must check it. The record is
// initialised before its piece and next lane are worked out, and linked after that.
void traffic_spawn_vehicle(traffic_vehicle** out, const matrix4x4& transform, int32_t lane, const void* model,
                           bool skip_sort, int16_t lod_state) {
  traffic_manager& m = traffic_manager_get();
  *out = nullptr;
  traffic_vehicle* r = traffic_take_record(m);
  if (r == nullptr) return;
  traffic_vehicle_init(r, transform, lane, model, lod_state);
  r->curve_step = 0;
  traffic_vehicle_update_piece(r);
  traffic_choose_next_lane(m, r);
  traffic_link_record(m, r);
  if (!skip_sort) traffic_sort_lane(m, lane);
  // A record needs a handle to be removable, as the removal queue skips handle 0; one it already
  // has is kept.
  if (r->handle == 0) r->handle = m.handles.take(r);
  *out = r;
  ++tally.spawned;
  traffic_pool_tally_spawned();
}

// ---- level of detail ----

namespace {
// Steps of 2 dt add up with rounding error: a fade within a hair of its end
// is at its end, so 0.5 s of steps always completes it.
float fade_down(float fade, float step) {
  // With dt 0.1 the step is 0.2, and five of them take a fade from 1 to 0.
  const float f = fade - step;
  return f < 1e-5f ? 0.0f : f;
}
float fade_up(float fade, float step) {
  const float f = fade + step;
  return f > 1.0f - 1e-5f ? 1.0f : f;
}
}  // namespace

// Advances one record's fade. Coming nearer runs 1, 2, 0 and going away 0, 3, 1; new records enter
// through 5 or 6.
void traffic_lod_fade_step(traffic_vehicle* r, float dt) {
  const float step = 2.0f * dt;
  switch (r->lod_state) {
    case 0:
      r->fade = 1.0f;
      // Files a record whose light entity is there but which is not yet listed, for instance after
      // state 2 or 6 has ended.
      if (r->light_entity != nullptr && (r->flags & traffic_flag_listed) == 0) traffic_vehicle_table_file(r);
      set_alpha(resolved_light(r), 1.0f);
      break;
    case 1:
      r->fade = 1.0f;
      break;
    case 2:
      r->fade = fade_down(r->fade, step);
      if (r->fade <= 0.0f) r->lod_state = 0;
      break;
    case 3:
      r->fade = fade_up(r->fade, step);
      if (r->fade >= 1.0f) {
        // The light entity is given back only once the fade is complete, so it stays with the
        // record throughout state 3.
        traffic_return_light_entity(r);
        r->lod_state = 1;
      }
      break;
    case 4:
      // State 4 has no way out here: the fade stays at 0 until other code deals with the record.
      r->fade = fade_down(r->fade, step);
      break;
    case 5:
      r->fade = fade_up(r->fade, step);
      if (r->fade >= 1.0f) r->lod_state = 1;
      break;
    case 6:
      r->fade = fade_up(r->fade, step);
      set_alpha(resolved_light(r), r->fade);
      if (r->fade >= 1.0f) r->lod_state = 0;
      break;
    default:
      break;
  }
}

// True near a script-held vehicle that is driving, or within the full-vehicle radius of the
// camera.
bool traffic_in_full_zone(const vector3d& p) {
  for (const live_vehicle& v : g_live_vehicle_list) {
    if (v.entity == nullptr || !ai_world().script_holds(v.entity)) continue;
    const vehicle_ai* ai = vehicle_ai_of(v.entity);
    if (ai == nullptr) continue;
    const bool driving = ai_world().vehicle_state(v.entity) != 1 && ai->record->held == 0 &&
                         ai->record->purpose != 0 && ai->record->purpose != 1;
    // Speed alone is enough: a held or idle vehicle still moving faster than 0.1 counts.
    if (!driving && !(ai->record->speed > 0.1f)) continue;
    vector3d q;
    if (!ai_world().vehicle_position(v.entity, &q)) continue;
    // 35 m squared, height included, while the camera test below ignores height.
    if (vector3d_length_squared(vector3d_sub(q, p)) < 1225.0f) return true;
  }
  return ground_distance_sq(p, camera_ground()) < g_traffic.full_vehicle_radius_sq;
}

void traffic_leave_view(traffic_vehicle* r) {
  // Must come before lod_state is overwritten, since only a record in state 0 is taken off the
  // table.
  if (r->lod_state == 0) unlist_light(r);
  r->fade = 0.0f;
  r->lod_state = 3;
  traffic_release_engine_sound(r);
}

void traffic_start_fade_out(traffic_vehicle* r) {
  if (r->lod_state == 0) unlist_light(r);
  // The fade is not reset, so a record caught halfway through another fade goes on from its
  // current value.
  r->lod_state = 4;
}

void traffic_promote_scan() {
  traffic_manager& m = traffic_manager_get();
  if (m.records == nullptr) return;
  spawn_state& s = state();
  const vector3d ground = camera_ground();
  // Looks at 100 slots a call, used or not, so a full round of the pool is spread over several
  // frames.
  for (int k = 0; k < 100; ++k) {
    s.promote_cursor = (s.promote_cursor + 1) % traffic_pool_size;
    if (!m.is_in_use(s.promote_cursor)) continue;
    traffic_vehicle* r = &m.records[s.promote_cursor];
    const vector3d p = position_of(r);
    const float d2 = ground_distance_sq(p, ground);
    if (r->lod_state == 0) {
      // At exactly this distance neither branch acts on the state: a record in 0 stays, and one in
      // 1 asks for nothing, which needs a strictly smaller distance.
      if (d2 <= g_traffic.light_entity_distance_sq) {
        // The record is not touched again after a promotion, which hands its place to a full
        // vehicle.
        if (traffic_in_full_zone(p) && traffic_vehicle_spawn_entity(r) != nullptr) ++tally.promoted;
      } else {
        traffic_leave_view(r);
      }
    } else if (r->lod_state == 1 && d2 < g_traffic.light_entity_distance_sq) {
      traffic_request_light_entity(r);
      r->lod_state = 2;
      // State 2 counts down from here, so it must start at 1 to last its full half second.
      r->fade = 1.0f;
    }
  }
}

// ---- removals ----

void traffic_trim_farthest(uint32_t n) {
  traffic_manager& m = traffic_manager_get();
  if (m.records == nullptr || n == 0) return;
  std::vector<std::pair<float, uint32_t>> all;
  const vector3d c = g_traffic.camera_position;
  for (uint32_t i = 0; i < traffic_pool_size; ++i) {
    if (!m.is_in_use(i)) continue;
    const traffic_vehicle& r = m.records[i];
    all.emplace_back(ground_distance_sq(position_of(&r), c), r.handle);
  }
  // Keeps the middle iterator of partial_sort within the vector when fewer records exist than were
  // asked for.
  n = std::min<uint32_t>(n, static_cast<uint32_t>(all.size()));
  // Farthest first, and only the first n are put in order: distances 10, 50 and 30 with n = 2
  // queue 50 and 30.
  std::partial_sort(all.begin(), all.begin() + n, all.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  for (uint32_t k = 0; k < n; ++k)
    if (all[k].second != 0) g_traffic_removal_queue.push_back(all[k].second);
  tally.trimmed += n;
}

void traffic_process_removals() {
  traffic_manager& m = traffic_manager_get();
  // Trimming comes first so that the handles it queues are removed in this same call.
  if (m.count > traffic_trim_limit) traffic_trim_farthest(static_cast<uint32_t>(m.count - traffic_trim_limit));
  // Handles are queued rather than pointers, so an entry whose record has gone by now is skipped.
  for (uint32_t h : g_traffic_removal_queue)
    if (traffic_vehicle* r = m.handles.resolve(h)) remove_now(m, r);
  g_traffic_removal_queue.clear();
}

// ---- the frame's steps ----

void traffic_spawn_and_lod_steps() {
  traffic_cleanup_dead_vehicles();
  traffic_driver_pass();
  traffic_demote_scan();
  traffic_promote_scan();
  // Has to precede the spawn step, which does nothing while the segment list is empty.
  traffic_build_spawn_segments();
  traffic_spawn_step();
}

