// The routines on single traffic records and on the manager: set-up, pool
// slots, the record list by lane, light-entity requests, the path pieces,
// the move, the order test, the next-lane choice and the junction queue.

#include <cmath>
#include <cstring>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/math/geometry/segment_geometry.h"
#include "crt/crt.h"
#include "entity/handles/entity_handle.h"

namespace {

// Keeps the traffic records in a fixed pool and in one list grouped by lane. A slot is claimed in
// a bit mask, filled in and then linked into the list, where the records of a lane stand together
// from rear to front and lane_vehicle_map points at the rearmost. Linking and unlinking both go by
// the record's lane, so a lane change has to unlink first, write the new lane and link again.
// Queued work names a record by its handle. The path and next-lane routines expect a record that
// already has its lane.
constexpr vector3d up_axis(0.0f, 1.0f, 0.0f);

vector3d xyz(const vector4& v) { return vector3d(v.x, v.y, v.z); }
vector4 point4(const vector3d& v, float w) { return vector4(v.x, v.y, v.z, w); }
vector3d position_of(const traffic_vehicle* r) {
  return vector3d(r->transform.m[3][0], r->transform.m[3][1], r->transform.m[3][2]);
}
void set_row(matrix4x4& m, int row, const vector3d& v) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
  m.m[row][3] = 0.0f;
}

// The lane's cached test: a multi-lane segment with both side bytes exactly 1.
bool lane_is_special(int32_t lane) {
  const traffic_lane* l = traffic_lane_at(lane);
  return l != nullptr && (l->cached_flags & 1u) != 0;
}

float lane_load(const traffic_lane& l) {
  const float capacity = l.capacity > 0 ? static_cast<float>(l.capacity) : 1.0f;
  return static_cast<float>(l.vehicle_count) / capacity;
}

}  // namespace

uint32_t lane_end_slot(int32_t lane) {
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr || l->segment == nullptr) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(l->segment->signal_slot[l->direction == 0 ? 0 : 1]));
}

traffic_vehicle::traffic_vehicle() {
  // Clears the whole object by bytes, so the type must not gain virtual functions or members that
  // own memory. The lane fields come out as 0, which is a lane index; traffic_vehicle_init writes
  // the -1 for the previous and next lane.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  transform.set_identity();
}

// Sets up a slot that may have been used before. The handle is not touched, and the sound and
// light pointers are dropped without being given back, so a used slot has to come through
// traffic_free_record, which clears all three.
void traffic_vehicle_init(traffic_vehicle* r, const matrix4x4& transform, int32_t lane, const void* vehicle_type,
                          int16_t lod_state) {
  r->lod_state = lod_state;
  r->fade = 0.0f;
  r->speed = 0.0f;
  r->target_speed = 0.0f;
  r->transform = transform;
  r->lane = lane;
  r->previous_lane = -1;
  r->next_lane = -1;
  r->last_moved = 0.0f;
  r->occupancy_entry = nullptr;
  r->engine_sound = nullptr;
  r->light_entity = nullptr;
  r->light_entity_handle = 0;
  r->drive_mode = 0;
  r->flags = lane_is_special(lane) ? traffic_flag_special_lane : 0u;
  r->speed = r->target_speed = 8.0f + 2.0f * static_cast<float>(rand()) / 32767.0f;
  r->vehicle_type = vehicle_type != nullptr ? vehicle_type : ai_world().find_model("city");
  // Comes last because the request copies the transform and vehicle type set above.
  if (lod_state == 0 || lod_state == 6) traffic_request_light_entity(r);
}

traffic_vehicle* traffic_take_record(traffic_manager& m) {
  if (m.records == nullptr) return nullptr;
  for (uint32_t w = 0; w < traffic_pool_size / 32; ++w) {
    if (m.in_use[w] == 0xffffffffu) continue;
    // The lowest clear bit is the slot: a word of binary 1011 gives bit 2, which in the second
    // word is record 34. Full words are skipped above because __builtin_ctz is undefined for 0.
    const uint32_t i = w * 32 + static_cast<uint32_t>(__builtin_ctz(~m.in_use[w]));
    m.in_use[w] |= 1u << (i % 32);
    m.set_resting(i, false);
    return &m.records[i];
  }
  return nullptr;
}

// The sound and the light entity are given back before the slot's bit is cleared, since the next
// traffic_take_record may hand the slot out at once. The record must be unlinked by then; the list
// is not touched here.
void traffic_free_record(traffic_manager& m, traffic_vehicle* r) {
  if (r->handle != 0) {
    m.handles.release(r->handle);
    r->handle = 0;
  }
  traffic_release_engine_sound(r);
  traffic_return_light_entity(r);
  const uint32_t i = m.index_of(r);
  m.in_use[i / 32] &= ~(1u << (i % 32));
  m.set_resting(i, false);
}

traffic_vehicle* traffic_remove_record(traffic_manager& m, traffic_vehicle* r) {
  if (r->occupancy_entry != nullptr) m.occupancy.remove(r);
  traffic_vehicle* next = traffic_unlink_record(m, r);
  traffic_free_record(m, r);
  return next;
}

// Files the record as the rearmost of its lane, just before the lane's present first record. A
// lane with no records starts a new group at the tail. With A and B on lane 5 and C on lane 9, a
// new D on lane 9 gives A, B, D, C, and the map entry of lane 9 moves to D.
void traffic_link_record(traffic_manager& m, traffic_vehicle* r) {
  auto it = m.lane_vehicle_map.find(r->lane);
  if (it != m.lane_vehicle_map.end() && it->second != nullptr) {
    traffic_vehicle* first = it->second;
    r->next = first;
    r->prev = first->prev;
    if (first->prev != nullptr) first->prev->next = r;
    else m.head = r;
    first->prev = r;
    it->second = r;
  } else {
    r->next = nullptr;
    r->prev = m.tail;
    if (m.tail != nullptr) m.tail->next = r;
    else m.head = r;
    m.tail = r;
    m.lane_vehicle_map[r->lane] = r;
  }
  r->owner = &m;
  ++m.count;
  if (traffic_lane* l = traffic_lane_at(r->lane)) ++l->vehicle_count;
}

traffic_vehicle* traffic_unlink_record(traffic_manager& m, traffic_vehicle* r) {
  auto it = m.lane_vehicle_map.find(r->lane);
  if (it != m.lane_vehicle_map.end() && it->second == r) {
    // The next record in the list may belong to another lane, and the map must not point at it;
    // the entry is erased in that case.
    if (r->next != nullptr && r->next->lane == r->lane) it->second = r->next;
    else m.lane_vehicle_map.erase(it);
  }
  if (traffic_lane* l = traffic_lane_at(r->lane)) --l->vehicle_count;
  if (r->owner != &m) return m.head;
  traffic_vehicle* next = r->next;
  if (r->prev != nullptr) r->prev->next = r->next;
  else m.head = r->next;
  if (r->next != nullptr) r->next->prev = r->prev;
  else m.tail = r->prev;
  --m.count;
  r->next = r->prev = nullptr;
  r->owner = nullptr;
  return next;
}

void traffic_request_light_entity(traffic_vehicle* r) {
  traffic_manager& m = traffic_manager_get();
  if (r->handle == 0) r->handle = m.handles.take(r);
  std::vector<traffic_acquire_request>& q = g_traffic_acquire_queue;
  // Grown in steps of eight, as the queue always was.
  if (q.size() == q.capacity()) q.reserve(q.size() / 8 * 8 + 8);
  traffic_acquire_request request;
  request.transform = r->transform;
  request.handle = r->handle;
  request.vehicle_type = r->vehicle_type;
  q.push_back(request);
}

void traffic_return_light_entity(traffic_vehicle* r) {
  if (r->light_entity == nullptr) return;
  if (entity_from_handle(r->light_entity_handle) != nullptr) {
    std::vector<traffic_release_request>& q = g_traffic_release_queue;
    if (q.size() == q.capacity()) q.reserve(q.size() / 8 * 8 + 8);
    q.push_back({r->light_entity_handle, r->vehicle_type});
  }
  traffic_vehicle_table_unfile(r);
  r->light_entity = nullptr;
  r->light_entity_handle = 0;
}

// Straight driving takes the whole lane as its piece and turns the record to the lane's direction
// without moving it. On a curve the piece is one tenth of the curve, from curve_step / 10 to
// (curve_step + 1) / 10.
void traffic_vehicle_update_piece(traffic_vehicle* r) {
  if (r->drive_mode == 0) {
    const traffic_lane* l = traffic_lane_at(r->lane);
    if (l == nullptr) return;
    r->segment_from = r->lane_start = point4(l->start, 0.0f);
    r->segment_to = r->lane_end = point4(l->end, 0.0f);
    const vector3d forward = vector3d_unit_or_zero(vector3d_sub(l->end, l->start), 0.0f);
    const vector3d side = vector3d_cross(up_axis, forward);
    set_row(r->transform, 2, forward);
    set_row(r->transform, 0, side);
    set_row(r->transform, 1, vector3d_cross(forward, side));
    return;
  }
  if (r->drive_mode != 1) return;
  const vector3d p = position_of(r);
  int32_t k = r->curve_step;
  // Passes over pieces whose end is within 0.2 m of the record, pieces of nearly no length and
  // pieces the record has gone beyond, so one call can skip several. When curve_step reaches 10
  // the last piece stays in place.
  while (k < 10) {
    r->segment_from = bezier_point4(r->curve, static_cast<float>(k) * 0.1f);
    r->segment_to = bezier_point4(r->curve, static_cast<float>(k + 1) * 0.1f);
    const vector3d a = xyz(r->segment_from);
    const vector3d b = xyz(r->segment_to);
    const vector3d d = vector3d_sub(b, a);
    const float len2 = vector3d_length_squared(d);
    const bool reached = vector3d_length_squared(vector3d_sub(p, b)) < 0.04f;
    const bool beyond = len2 >= 0.0001f * 0.0001f && vector3d_dot(vector3d_sub(p, a), d) > len2;
    if (!(reached || len2 < 0.0001f * 0.0001f || beyond)) break;
    ++k;
    r->curve_step = k;
  }
}

vector4 bezier_point4(const vector4* p, float t) {
  auto lerp = [t](const vector4& a, const vector4& b) {
    return vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
  };
  const vector4 a = lerp(p[0], p[1]), b = lerp(p[1], p[2]), c = lerp(p[2], p[3]);
  return lerp(lerp(a, b), lerp(b, c));
}

void traffic_vehicle_advance(traffic_vehicle* r, float dt, float clock) {
  if (r->light_entity != nullptr) {
    // The counter starts at 0 for each simulation pass and the values 0 to 125 still move, so at
    // most 126 records with a light entity move in a pass. Records without one are not counted.
    if (g_traffic_moved_entities > 125) {
      r->speed = 0.0f;
      return;
    }
    ++g_traffic_moved_entities;
  }
  const float step = r->speed * dt;
  for (int c = 0; c < 3; ++c) r->transform.m[3][c] += r->transform.m[2][c] * step;
  r->transform.m[3][3] = 1.0f;
  r->flags |= traffic_flag_moved;
  r->last_moved = clock;
}

bool traffic_vehicle_on_segment(const traffic_vehicle* r, const vector4& a, const vector4& b) {
  const vector3d d = vector3d_sub(xyz(b), xyz(a));
  const float len = d.length();
  if (!(len >= 0.0001f)) return false;
  const vector3d p = position_of(r);
  const float along = vector3d_dot(vector3d_sub(p, xyz(a)), d) / len;
  // Positions before the start or past the end fail even when they are close to the end point.
  if (along < 0.0f || along > len) return false;
  return segment_point_distance(p, xyz(a), xyz(b)) < 0.25f * 0.25f;
}

float segment_parameter(const vector4& a, const vector4& b, const vector4& p) {
  const vector3d d = vector3d_sub(xyz(b), xyz(a));
  const float len2 = vector3d_length_squared(d);
  // A piece of no length has its start as the only parameter.
  if (len2 < 1e-12f) return 0.0f;
  const float t = vector3d_dot(vector3d_sub(xyz(p), xyz(a)), d) / len2;
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Says whether a belongs behind b in the lane order. A record on its turn curve ranks behind one
// driving straight; two driving straight compare their distance to the lane's end. Equal distances
// give true both ways, which keeps traffic_sort_lane from swapping such a pair back and forth.
bool traffic_vehicle_is_behind(const traffic_vehicle* a, const traffic_vehicle* b) {
  const bool a_turning = a->drive_mode != 0, b_turning = b->drive_mode != 0;
  if (a_turning && !b_turning) return true;
  if (b_turning && !a_turning) return false;
  const vector3d ref = xyz(a_turning && b_turning ? a->lane_start : a->segment_to);
  return vector3d_length_squared(vector3d_sub(position_of(a), ref)) >=
         vector3d_length_squared(vector3d_sub(position_of(b), ref));
}

bool lanes_turn(int32_t a, int32_t b) {
  const traffic_lane* la = traffic_lane_at(a);
  const traffic_lane* lb = traffic_lane_at(b);
  if (la == nullptr || lb == nullptr) return false;
  const vector3d da = vector3d_unit_or_zero(vector3d(la->unit_direction.x, 0.0f, la->unit_direction.z), 0.0f);
  const vector3d db = vector3d_unit_or_zero(vector3d(lb->unit_direction.x, 0.0f, lb->unit_direction.z), 0.0f);
  // A turn is an angle between 60 and 120 degrees: a right angle gives 0, while 45 degrees gives
  // 0.71 and a reversal 1, which do not count. Height is dropped first, so slopes have no effect.
  return std::fabs(vector3d_dot(da, db)) < 0.5f;
}

void traffic_choose_next_lane(traffic_manager&, traffic_vehicle* r) {
  lane_link_list candidates{};
  lane_neighbours(r->lane, 1, candidates, false, true, false, false, false);
  if (candidates.count == 0) {
    r->next_lane = -1;
    return;
  }
  const float allowance = g_traffic.density * 8.0f;
  uint32_t choice = candidates.lanes[0];
  float chosen_load = lane_load(g_traffic_lanes[choice]);
  if (candidates.count > 1) {
    // The random start spreads the records over the ways on. The first lane under the allowance
    // wins, otherwise the least loaded one.
    const uint32_t start = static_cast<uint32_t>(rand()) % candidates.count;
    float least = 1000.0f;
    for (uint32_t k = 0; k < candidates.count; ++k) {
      const uint32_t lane = candidates.lanes[(start + k) % candidates.count];
      const float load = lane_load(g_traffic_lanes[lane]);
      if (load < allowance) {
        choice = lane;
        chosen_load = load;
        break;
      }
      if (load < least) {
        least = load;
        choice = lane;
        chosen_load = load;
      }
    }
  }
  if (chosen_load > allowance) {
    r->next_lane = -1;
    return;
  }
  r->next_lane = static_cast<int32_t>(choice);
  // The old next-turn bit becomes the entered-turning bit before it is overwritten, so the record
  // still knows how it came into its present lane. Both early returns leave the two bits alone.
  const bool turned = (r->flags & traffic_flag_next_turns) != 0;
  r->flags = (r->flags & ~traffic_flag_entered_turning) | (turned ? traffic_flag_entered_turning : 0u);
  r->flags = (r->flags & ~traffic_flag_next_turns) | (lanes_turn(r->lane, r->next_lane) ? traffic_flag_next_turns : 0u);
}

// Grants at most one waiting turn per call. Stale handles and records that no longer wait are
// dropped on the way. A record that is held back loses its waiting flag without a grant, so
// traffic_may_enter_next_lane sees a new stop and can queue it again.
void traffic_junction_queue_step(traffic_manager& m) {
  traffic_vehicle* queued = nullptr;
  while (!g_traffic_junction_queue.empty()) {
    const uint32_t h = g_traffic_junction_queue.front();
    g_traffic_junction_queue.pop_front();
    traffic_vehicle* r = m.handles.resolve(h);
    if (r != nullptr && (r->flags & traffic_flag_waiting) != 0) {
      queued = r;
      break;
    }
  }
  if (queued == nullptr) return;
  queued->flags &= ~traffic_flag_waiting;

  lane_link_list approaches{};
  lane_neighbours(queued->next_lane, 0, approaches, false, true, false, false, false);
  for (uint32_t i = 0; i < approaches.count; ++i) {
    const int32_t p = static_cast<int32_t>(approaches.lanes[i]);
    if (p == queued->lane) continue;
    for (traffic_vehicle* other = m.first_on_lane(p); other != nullptr && other->lane == p; other = other->next) {
      if (other->next_lane != queued->next_lane || !g_traffic_lanes_ready) continue;
      const road_intersection* x = lane_end_intersection(other->lane, 1);
      if (x == nullptr) continue;
      const bool turning = (other->flags & traffic_flag_next_turns) != 0;
      if (ai_world().signal_state_for_vehicle(x, lane_end_slot(other->lane), turning) != 2) return;
    }
  }
  // A record of the same junction that is still on its turn curve, coming
  // from the queued record's lane or turning into its next lane, holds it
  // back: letting it go would cut across that turn.
  if (queued->occupancy_entry != nullptr) {
    for (const traffic_vehicle* other : queued->occupancy_entry->records) {
      if (other == queued || other->drive_mode == 0) continue;
      if (other->previous_lane == queued->lane || other->lane == queued->next_lane) return;
    }
  }
  queued->flags |= traffic_flag_granted;
}
