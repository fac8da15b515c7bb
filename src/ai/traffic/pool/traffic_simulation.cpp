// The pool update's per-record step: speeds from the vehicle ahead, stops
// for obstacles and closed junctions, lane changes with their turn curves,
// rest, removal, and the lane order kept rear to front.

#include <algorithm>
#include <cmath>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/pool/traffic_shared.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "audio/sounds/vehicle_sound.h"
#include "core/debug/debug.h"
#include "entity/actor/actor_services.h"
#include "entity/events/entity_collision_event.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"

// Drives the records one step at a time: speed, obstacles, the way through junctions and the order
// within a lane. traffic_simulate_vehicles walks the pool slots and only notes what would disturb
// that walk: records to remove go into a queue by handle, records ready to change lane into a
// buffer. traffic_update_lane_changes then empties the buffer and lists the lanes entered, whose
// rear-to-front order traffic_sort_lane can restore. Each pass works with the target speed and
// near flag left by the pass before. Collisions arrive separately and change a record under the
// traffic lock.
void traffic_pool_tally_note(double distance, uint32_t lane_changes);
void traffic_pool_tally_moving(uint32_t moving);
void traffic_pool_tally_window(double distance, float dt);

traffic_near_list g_traffic_near{};

namespace {

// The engine sounds of the records nearest the camera.
vehicle_sound engine_sounds[traffic_engine_sound_capacity];
uint32_t engine_sounds_used = 0;

constexpr vector3d up_axis(0.0f, 1.0f, 0.0f);

vector3d xyz(const vector4& v) { return vector3d(v.x, v.y, v.z); }
vector4 point4(const vector3d& v, float w) { return vector4(v.x, v.y, v.z, w); }
vector3d position_of(const traffic_vehicle* r) {
  return vector3d(r->transform.m[3][0], r->transform.m[3][1], r->transform.m[3][2]);
}
vector3d forward_of(const traffic_vehicle* r) {
  return vector3d(r->transform.m[2][0], r->transform.m[2][1], r->transform.m[2][2]);
}
float distance_sq(const vector3d& a, const vector3d& b) { return vector3d_length_squared(vector3d_sub(a, b)); }

// Whether p projects beyond the end b of the piece a-b.
bool point_beyond_segment_end(const vector3d& p, const vector4& a, const vector4& b) {
  const vector3d d = vector3d_sub(xyz(b), xyz(a));
  return vector3d_dot(vector3d_sub(p, xyz(a)), d) > vector3d_length_squared(d);
}

uint32_t intersection_key(const road_intersection* x) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(x));
}

void queue_removal(const traffic_vehicle* r) {
  if (r->handle != 0) g_traffic_removal_queue.push_back(r->handle);
}

void take_engine_sound(traffic_vehicle* r) {
  // With every sound in use the record stays silent; the test also keeps __builtin_ctz from
  // getting 0, for which it is undefined.
  if (engine_sounds_used == 0xffffffffu) return;
  const uint32_t i = static_cast<uint32_t>(__builtin_ctz(~engine_sounds_used));
  engine_sounds_used |= 1u << i;
  engine_sounds[i].reset();
  r->engine_sound = &engine_sounds[i];
}

// The record is the lane's outermost of its direction.
bool lane_is_outermost(int32_t lane) {
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr || l->segment == nullptr || l->segment->lists == nullptr) return false;
  const mash_vector<uint16_t>& list = l->segment->lists[l->direction];
  return list.size() > 0 && list[list.size() - 1] == static_cast<uint16_t>(lane);
}

// Puts b before a in the record list (b is a's next).
void swap_with_next(traffic_manager& m, traffic_vehicle* a) {
  // Changes the links alone. Both records must be on the same lane, and the caller has to correct
  // lane_vehicle_map when a was the lane's first.
  traffic_vehicle* b = a->next;
  traffic_vehicle* before = a->prev;
  traffic_vehicle* after = b->next;
  if (before != nullptr) before->next = b;
  else m.head = b;
  if (after != nullptr) after->prev = a;
  else m.tail = a;
  b->prev = before;
  b->next = a;
  a->prev = b;
  a->next = after;
}

}  // namespace

uint32_t traffic_engine_sounds_in_use() { return static_cast<uint32_t>(__builtin_popcount(engine_sounds_used)); }

void traffic_release_engine_sound(traffic_vehicle* r) {
  if (r->engine_sound == nullptr) return;
  const uint32_t i = static_cast<uint32_t>(r->engine_sound - engine_sounds);
  if (i < traffic_engine_sound_capacity) engine_sounds_used &= ~(1u << i);
  vehicle_sound_stop(*r->engine_sound);
  r->engine_sound->reset();
  r->engine_sound = nullptr;
}

// Works out anew which junctions are closed to newcomers. An entry is blocked while a record on
// its turn curve came from a lane whose signal state is 2; it is also blocked when that lane's
// junction cannot be found. traffic_may_enter_next_lane reads the result.
void traffic_occupancy_refresh(traffic_manager& m) {
  intersection_occupancy_index& index = m.occupancy;
  for (uint32_t i = 0; i < intersection_occupancy_index::entry_count; ++i) {
    if (!index.used(i)) continue;
    intersection_occupancy_entry& e = index.entries[i];
    e.blocked = 0;
    for (const traffic_vehicle* r : e.records) {
      if (e.blocked != 0) break;
      if (r->drive_mode != 1 || r->previous_lane == -1) continue;
      if (g_road_network == nullptr) {
        e.blocked = 1;
        continue;
      }
      const road_intersection* x = lane_end_intersection(r->previous_lane, 1);
      if (x == nullptr) {
        e.blocked = 1;
        continue;
      }
      const bool turned = (r->flags & traffic_flag_entered_turning) != 0;
      if (ai_world().signal_state_for_vehicle(x, lane_end_slot(r->previous_lane), turned) == 2) e.blocked = 1;
    }
  }
}

void traffic_release_stopped(traffic_manager& m) {
  std::vector<uint32_t>& list = g_traffic_stopped_list;
  for (size_t i = 0; i < list.size();) {
    traffic_vehicle* r = m.handles.resolve(list[i]);
    if (r == nullptr || g_traffic.clock - r->rest_mark > 1.0f) {
      if (r != nullptr) m.set_resting(m.index_of(r), false);
      // The last entry takes the place of the removed one, so i stays to look at it. The rest mark
      // stands still while a record rests, because the simulation skips the record before writing
      // the mark; once the mark is over a second old the record is woken.
      list[i] = list.back();
      list.pop_back();
      continue;
    }
    ++i;
  }
}

void traffic_check_obstacles(traffic_manager& m) {
  traffic_obstacle_list& list = g_traffic_obstacles;
  // Clears the flag on every listed record and drops pairs whose record is gone. The flags are set
  // again only after all have been cleared, so two pairs of one record cannot undo each other.
  for (uint32_t i = 0; i < list.count;) {
    if (traffic_vehicle* r = m.handles.resolve(list.pairs[i].record)) {
      r->flags &= ~traffic_flag_obstacle;
      ++i;
    } else {
      list.pairs[i] = list.pairs[--list.count];
    }
  }
  for (uint32_t i = 0; i < list.count;) {
    traffic_vehicle* r = m.handles.resolve(list.pairs[i].record);
    entity_base* e = entity_base_from_handle(list.pairs[i].entity);
    bool keep = false;
    if (r != nullptr && e != nullptr) {
      vector3d p;
      e->get_abs_position(p);
      const vector3d rel = vector3d_sub(p, position_of(r));
      const vector3d f = forward_of(r);
      const float ahead = vector3d_dot(f, rel);
      const float side = std::fabs(f.z * rel.x - f.x * rel.z);
      // An obstacle counts while it is in front of the record, less than 8.25 m ahead and less
      // than 3 m to either side. One that is 5 m ahead but 4 m to the side is dropped and no
      // longer holds the record.
      keep = ahead > 0.0f && ahead < 8.25f && side < 3.0f;
    }
    if (keep) {
      r->flags |= traffic_flag_obstacle;
      ++i;
    } else {
      list.pairs[i] = list.pairs[--list.count];
    }
  }
}

bool traffic_obstacle_add(traffic_vehicle* r, uint32_t entity_handle) {
  if ((r->flags & traffic_flag_obstacle) != 0 || g_traffic_obstacles.count >= 64) return false;
  r->flags |= traffic_flag_obstacle;
  g_traffic_obstacles.pairs[g_traffic_obstacles.count++] = {r->handle, entity_handle};
  return true;
}

void traffic_near_list_insert(traffic_near_list& list, traffic_vehicle* r, const vector3d& camera) {
  const float d2 = distance_sq(camera, position_of(r));
  // Takes records within 80 m of the camera (6400 is 80 squared). The negated test also refuses a
  // distance that is not a number.
  if (!(d2 < 6400.0f)) return;
  list.entries[list.count++] = {d2, r};
  // The list holds 17 entries for a moment; then the farthest goes and 16 remain, in no particular
  // order.
  if (list.count < 17) return;
  uint32_t far = 0;
  for (uint32_t i = 1; i < list.count; ++i)
    if (list.entries[i].distance_sq > list.entries[far].distance_sq) far = i;
  list.entries[far] = list.entries[--list.count];
}

// Moves the speed toward the target, braking at 25 a second and gaining 5 a second. With a dt of
// 0.1, a stop from 10 takes four steps and getting back to 10 takes twenty.
void traffic_speed_control(traffic_vehicle* r, float dt) {
  float load = 0.0f;
  if (r->speed > r->target_speed) {
    r->speed = std::max(r->target_speed, r->speed - 25.0f * dt);
  } else {
    r->speed = std::min(r->target_speed, r->speed + 5.0f * dt);
    // A crawl below 0.05 becomes exactly 0, the value that the rest test in
    // traffic_simulate_vehicles compares with.
    if (r->speed - 0.05f < 0.0f) r->speed = 0.0f;
    load = r->speed > 0.0f && r->speed < 12.0f ? 1.0f : 0.0f;
  }
  if ((r->flags & traffic_flag_near) != 0) {
    if (r->light_entity != nullptr && r->engine_sound == nullptr) take_engine_sound(r);
    if (vehicle_sound* sound = r->engine_sound) {
      // The loop starts on the light entity that shows the record; an
      // entity without a sound interface leaves it silent and it is asked
      // again on the next step.
      if (sound->playing == 0) sound->play(r->light_entity_handle);
      sound->update(load, r->speed / 12.0f, position_of(r));
    }
  } else {
    traffic_release_engine_sound(r);
  }
}

bool traffic_front_probe(const traffic_vehicle*, const vector3d& point, float radius) {
  const float reach = (radius + 6.0f) * (radius + 6.0f);
  for (const live_vehicle& v : g_live_vehicle_list) {
    vector3d p;
    if (v.entity == nullptr || !ai_world().vehicle_position(v.entity, &p)) continue;
    if (distance_sq(point, p) > reach) continue;
    if (ai_world().vehicle_box_touches(v.entity, point, radius)) return true;
  }
  return false;
}

bool traffic_may_enter_next_lane(traffic_manager& m, traffic_vehicle* r) {
  // The next lane is chosen as the record enters its lane; when every way on
  // was taken then, the record looks again each time it stands at the end,
  // so a way that has since cleared is taken and the city does not lock up.
  if (r->next_lane < 0) traffic_choose_next_lane(m, r);
  const traffic_lane* next = traffic_lane_at(r->next_lane);
  if (r->next_lane < 0 || next == nullptr || next->spectacle_weight != 0) return false;
  const uint32_t key = intersection_key(lane_end_intersection(r->next_lane, 0));
  // The record is filed at the junction even if it is then refused, so that
  // traffic_junction_queue_step can find the others there through its occupancy entry.
  m.occupancy.insert(r, key);
  // A blocked junction also takes back a grant, so it has to be tested before the grant is used.
  if (r->occupancy_entry != nullptr && r->occupancy_entry->blocked != 0) {
    r->flags &= ~traffic_flag_granted;
    return false;
  }
  // A grant lets a record through without asking the signal, but only on a turn; otherwise signal
  // state 0 is needed.
  const uint32_t granted_turn = traffic_flag_next_turns | traffic_flag_granted;
  if ((r->flags & granted_turn) == granted_turn) {
    r->flags &= ~(traffic_flag_waiting | traffic_flag_granted);
    return true;
  }
  if (ai_world().lane_signal_state(r->lane, (r->flags & traffic_flag_next_turns) != 0) == 0) {
    r->flags &= ~(traffic_flag_waiting | traffic_flag_granted);
    return true;
  }
  if ((r->flags & traffic_flag_waiting) != 0) return false;
  // The stop, once: a record already waiting stays the same stop.
  r->flags |= traffic_flag_waiting;
  traffic_pool_tally_signal_stop();
  // The cross product is positive for a turn toward the side axis of the record: driving along +z
  // into a lane along +x gives a positive value. Only such turns from the outermost lane queue for
  // a grant; the others wait for the signal.
  const vector3d f = vector3d_sub(xyz(r->segment_to), xyz(r->segment_from));
  const vector3d g = vector3d_sub(next->end, next->start);
  if (f.z * g.x - f.x * g.z > 0.0f && lane_is_outermost(r->lane) && r->handle != 0)
    g_traffic_junction_queue.push_back(r->handle);
  return false;
}

void traffic_refresh_light_state(traffic_vehicle* r) {
  if (r->light_entity == nullptr) return;
  const uint32_t word = r->vehicle_type != nullptr ? traffic_model_light_word(r->vehicle_type) : 0u;
  if (interface_table_has(r->light_entity, interface_type_simple_variant))
    entity_interfaces().set_simple_variant(r->light_entity, word);
}

void traffic_simulate_vehicles(traffic_manager& m, traffic_lane_change_buffer& buffer, float dt) {
  g_traffic_moved_entities = 0;
  g_traffic_near.count = 0;
  const float cull_sq = g_traffic.cull_distance_sq;
  const vector3d camera = g_traffic.camera_position;
  const bool any_full_vehicle = !g_live_vehicle_list.empty();
  const float clock = g_traffic.clock;
  double driven = 0.0;
  uint32_t moving = 0;
  if (m.records == nullptr) return;
  for (uint32_t i = 0; i < traffic_pool_size; ++i) {
    if (!m.is_in_use(i)) continue;
    traffic_vehicle* r = &m.records[i];
    if (r->light_entity != nullptr &&
        static_cast<keld_base*>(r->light_entity) != entity_from_handle(r->light_entity_handle)) {
      queue_removal(r);
      continue;
    }
    // Comes before the rest test, so the fade step runs for a resting record too.
    ai_world().lod_fade_step(r, dt);
    if (m.is_resting(i)) {
      if (m.clear_mode != 0) ai_world().density_check(r);
      continue;
    }
    // A record in state 4 no longer drives and is removed when its fade reaches 0. Records past
    // the cull distance enter this state below and still finish the current step.
    if (r->lod_state == 4) {
      if (r->fade <= 0.0f) queue_removal(r);
      continue;
    }
    const vector3d p = position_of(r);
    if (distance_sq(camera, p) > cull_sq) {
      if (r->lod_state == 0 && r->light_entity != nullptr) traffic_vehicle_table_unfile(r);
      r->lod_state = 4;
    }
    // Has to run before the flags are rebuilt: it reads the near flag of the last pass, which the
    // next line clears.
    traffic_speed_control(r, dt);
    uint32_t f = r->flags & ~(traffic_flag_blocked_ahead | traffic_flag_moved | traffic_flag_near);
    r->rest_mark = clock;
    if (r->lod_state == 0) traffic_near_list_insert(g_traffic_near, r, camera);
    const vector3d forward = forward_of(r);
    if (any_full_vehicle && r->lod_state == 0) {
      const vector3d probe = vector3d_add(vector3d_add(p, vector3d_scale(forward, 5.0f)), vector3d(0, 0.5f, 0));
      if (traffic_front_probe(r, probe, 1.8f)) {
        f |= traffic_flag_blocked_ahead;
        r->speed = 0.0f;
      }
    }

    // The leader is the record ahead on this lane, or else the rearmost on the next lane. A
    // special-lane record in state 0 whose next lane is empty and shorter than 11 m looks one lane
    // further, since a vehicle there could still be within the stopping gap of 11 m.
    const traffic_vehicle* leader = r->next != nullptr && r->next->lane == r->lane ? r->next : nullptr;
    if (leader == nullptr) leader = m.first_on_lane(r->next_lane);
    if (leader == nullptr && r->lod_state == 0 && (f & traffic_flag_special_lane) != 0 && r->next_lane != -1) {
      const traffic_lane* nl = traffic_lane_at(r->next_lane);
      if (nl != nullptr && distance_sq(nl->end, nl->start) < 121.0f) {
        lane_link_list after{};
        lane_neighbours(r->next_lane, 1, after, false, true, false, false, false);
        if (after.count > 0) leader = m.first_on_lane(static_cast<int32_t>(after.lanes[0]));
      }
    }
    if (leader == r) leader = nullptr;

    float v;
    if ((f & (traffic_flag_blocked_ahead | traffic_flag_obstacle)) != 0) {
      v = 0.0f;
    } else {
      // The free speed depends on the slot: slot 0 gives 7, slot 3 gives 8 and slot 15 gives 12,
      // and slot 16 starts again at 7.
      v = 7.0f + 5.0f * static_cast<float>(i % 16) / 15.0f;
      if (leader != nullptr) {
        const float d2 = distance_sq(p, position_of(leader));
        // The limits are the squares of 11 and 16.5. Under 11 m the record stops; between them the
        // speed rises from 0 to 7, for example 4.8 at 15 m, but is not set below the leader's own.
        if (d2 < 121.0f) v = 0.0f;
        else if (d2 < 272.25f) v = std::max((d2 - 121.0f) / 151.25f * 7.0f, leader->speed);
      }
    }
    // Written back before traffic_may_enter_next_lane, which changes r->flags itself; writing f
    // any later would lose its waiting and granted bits.
    r->flags = f;

    if (r->drive_mode == 0) {
      // Only the front record of a lane asks to leave it, once a point 4 m ahead of it has passed
      // the lane's end.
      if (leader == nullptr || leader->lane != r->lane) {
        const vector3d ahead = vector3d_add(p, vector3d_scale(forward, 4.0f));
        if (point_beyond_segment_end(ahead, r->segment_from, r->segment_to)) {
          // A full buffer leaves the record standing: it tries again on a
          // later update.
          if (buffer.count < traffic_lane_change_capacity && traffic_may_enter_next_lane(m, r))
            buffer.records[buffer.count++] = r;
          else
            v = 0.0f;
        }
      }
      // The record rests with its new target speed stored below, and traffic_release_stopped wakes
      // it after more than a second to try again.
      if (r->speed == 0.0f) {
        m.set_resting(i, true);
        if (r->handle != 0) g_traffic_stopped_list.push_back(r->handle);
        if ((f & traffic_flag_in_view) == 0) ai_world().density_check(r);
      }
    } else if (r->drive_mode == 1) {
      // Steers ahead of the curve: while t runs from 0 to 1 on this piece, the aim slides from its
      // end to the end of the next piece. On the last piece it slides over the first tenth of the
      // lane, so the heading carries over into the lane.
      const float t = segment_parameter(r->segment_from, r->segment_to, point4(p, 1.0f));
      vector3d aim;
      const traffic_lane* l = traffic_lane_at(r->lane);
      if (r->curve_step + 1 < 10) {
        const vector3d q = xyz(bezier_point4(r->curve, static_cast<float>(r->curve_step + 2) * 0.1f));
        const vector3d to = xyz(r->segment_to);
        aim = vector3d_add(to, vector3d_scale(vector3d_sub(q, to), t));
      } else if (l != nullptr) {
        aim = vector3d_add(l->start, vector3d_scale(vector3d_sub(l->end, l->start), t * 0.1f));
      } else {
        aim = p;
      }
      if (distance_sq(p, aim) < 0.01f && l != nullptr) aim = l->end;
      // An aim on the record itself gives no direction: the record keeps
      // the way it faces.
      if (distance_sq(p, aim) >= 1e-8f) matrix4x4_look_at(r->transform, aim);
      // A record held on its curve is removed after 3 s without moving when out of view, and after
      // 10 s in view only when it is more than 400 m from the camera.
      if (v <= 0.0f) {
        const float still = clock - r->last_moved;
        if ((f & traffic_flag_in_view) == 0 ? still > 3.0f : (still > 10.0f && distance_sq(p, camera) > 160000.0f))
          queue_removal(r);
      }
      if (v > 0.0f && point_beyond_segment_end(p, r->segment_from, r->segment_to)) {
        r->curve_step += 1;
        // The curve ends after ten pieces, or sooner when the record is already on the lane.
        // drive_mode is then set to 0 before the piece is updated, because it decides whether the
        // lane or the curve supplies the piece.
        if (r->curve_step < 10 && !traffic_vehicle_on_segment(r, r->lane_start, r->lane_end)) {
          traffic_vehicle_update_piece(r);
        } else {
          r->drive_mode = 0;
          m.occupancy.remove(r);
          traffic_vehicle_update_piece(r);
          traffic_refresh_light_state(r);
        }
      }
    }
    r->target_speed = v;
    if (r->speed > 0.0f) {
      const vector3d before = position_of(r);
      traffic_vehicle_advance(r, dt, clock);
      const float step = std::sqrt(distance_sq(before, position_of(r)));
      driven += step;
      if (step > 0.0f) ++moving;
    }
  }
  // Flagged only now, since a record entered early can still be pushed out of the list by nearer
  // ones.
  for (uint32_t k = 0; k < g_traffic_near.count; ++k) g_traffic_near.entries[k].record->flags |= traffic_flag_near;
  traffic_pool_tally_note(driven, 0);
  traffic_pool_tally_window(driven, dt);
  traffic_pool_tally_moving(moving);
}

void traffic_update_lane_changes(traffic_manager& m, traffic_lane_change_buffer& buffer,
                                 std::vector<int32_t>& lanes_out) {
  for (uint32_t k = 0; k < buffer.count; ++k) {
    traffic_vehicle* r = buffer.records[k];
    const traffic_lane* old_lane = traffic_lane_at(r->lane);
    const traffic_lane* new_lane = traffic_lane_at(r->next_lane);
    if (new_lane == nullptr) continue;
    // Unlinking uses the old lane for the map and the vehicle count, so it must come before
    // r->lane changes; linking and choosing the next lane need the new one.
    traffic_unlink_record(m, r);
    r->previous_lane = r->lane;
    r->lane = r->next_lane;
    if ((new_lane->cached_flags & 1u) != 0) r->flags |= traffic_flag_special_lane;
    else r->flags &= ~traffic_flag_special_lane;
    traffic_link_record(m, r);
    traffic_choose_next_lane(m, r);
    r->lane_start = point4(new_lane->start, 0.0f);
    r->lane_end = point4(new_lane->end, 0.0f);
    // A record that already stands on the new lane drives straight on; the others get a curve and
    // stay in the junction's occupancy entry until they finish it.
    if (traffic_vehicle_on_segment(r, r->lane_start, r->lane_end)) {
      r->drive_mode = 0;
    } else {
      r->drive_mode = 1;
      m.occupancy.insert(r, intersection_key(lane_end_intersection(r->lane, 0)));
      const vector3d p0 = old_lane != nullptr ? old_lane->end : position_of(r);
      const vector3d old_dir = old_lane != nullptr ? old_lane->unit_direction : forward_of(r);
      // The inner control points lie 0.4 of the gap from its ends, 4 m for a gap of 10 m, along
      // the old and new directions, so the curve leaves and joins the lanes without a kink. The
      // minimum of 0.01 keeps them apart from the end points.
      const float L = std::max(0.4f * std::sqrt(distance_sq(new_lane->start, p0)), 0.01f);
      r->curve[0] = point4(p0, 1.0f);
      r->curve[1] = point4(vector3d_add(p0, vector3d_scale(old_dir, L)), 0.0f);
      r->curve[2] = point4(vector3d_sub(new_lane->start, vector3d_scale(new_lane->unit_direction, L)), 0.0f);
      r->curve[3] = point4(new_lane->start, 0.0f);
      r->segment_from = point4(p0, 1.0f);
      r->curve_step = 0;
    }
    traffic_vehicle_update_piece(r);
    traffic_refresh_light_state(r);
    lanes_out.push_back(r->lane);
  }
  traffic_pool_tally_note(0.0, buffer.count);
  buffer.count = 0;
}

void traffic_sort_lane(traffic_manager& m, int32_t lane) {
  traffic_vehicle* first = m.first_on_lane(lane);
  if (first == nullptr) return;
  // A position that is not a number has no place in the order: the record
  // goes, and the sort stops after n² swaps whatever the positions say.
  uint32_t n = 0;
  for (traffic_vehicle* r = first; r != nullptr && r->lane == lane; r = r->next) {
    ++n;
    const vector3d p = position_of(r);
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
      debug_printf("traffic_sort_lane: a record of lane %d has no position; it is removed\n", static_cast<int>(lane));
      queue_removal(r);
    }
  }
  // Sorting n records by neighbour swaps needs at most n(n - 1) / 2 of them, 10 for five records
  // against a limit of 25, so an order without contradictions stays under it.
  const uint32_t swap_limit = n * n;
  uint32_t swaps = 0;
  uint32_t k = 0;
  traffic_vehicle* r = first;
  while (r != nullptr && r->lane == lane && r->next != nullptr && r->next->lane == lane) {
    if (traffic_vehicle_is_behind(r, r->next)) {
      r = r->next;
      ++k;
      continue;
    }
    if (++swaps > swap_limit) break;
    traffic_vehicle* ahead = r->next;
    swap_with_next(m, r);
    if (m.first_on_lane(lane) == r) m.lane_vehicle_map[lane] = ahead;
    r = r->prev;  // the record now before it
    // Steps back one record after a swap, to compare the one that moved with those behind it.
    // Distances to the lane's end of 10, 30, 20 become 30, 10, 20 and then 30, 20, 10.
    if (k > 0 && r->prev != nullptr) {
      r = r->prev;
      --k;
    }
  }
}

void traffic_light_collision(event* ev, uint32_t recipient, uint32_t) {
  if (ev == nullptr || (ev->get_class_hash() != entity_collision_event::mash_class_hash &&
                        !ev->derives_from(entity_collision_event::mash_class_hash)))
    return;
  const entity_collision_event* e = static_cast<const entity_collision_event*>(ev);
  entity_base* other = entity_base_from_handle(e->other_handle);
  entity_base* light = entity_base_from_handle(recipient);
  if (other == nullptr || light == nullptr) return;
  // The collision code calls from its own context, while the pool may be
  // changing on the main thread: the record is read and changed under the
  // traffic lock.
  traffic_lock_enter();
  traffic_vehicle* r = traffic_vehicle_table_find(light);
  if (r != nullptr && other->is_actor() && other != light->parent) {
    vector3d p;
    other->get_abs_position(p);
    const vector3d f = forward_of(r);
    if (vector3d_dot(f, vector3d_sub(p, position_of(r))) >= 0.0f) {
      vector3d velocity;
      other->get_abs_velocity(velocity);
      const vector3d direction = e->first_contact;
      // The closing speed along the contact direction. A record at speed 10 driving straight at a
      // standing hero closes at 10, over the 7.5 needed for damage; the hero must also be moving
      // slower than 1.5 on the ground.
      const float closing = vector3d_dot(vector3d_sub(vector3d_scale(f, r->speed), velocity), direction);
      entity_base* hero = game_hero();
      // Any other actor stops the record at once; for the hero, the obstacle pair added below
      // makes the next pass set its target speed to 0.
      if (other != hero) {
        r->speed = 0.0f;
      } else if (closing > 7.5f && vector3d(velocity.x, 0.0f, velocity.z).length() < 1.5f) {
        ai_world().damage_hero(hero, light, 10, vector3d_scale(direction, std::min(closing, 20.0f)));
      }
      traffic_obstacle_add(r, e->other_handle);
    }
  }
  // No path returns between the two lock calls; a return added there would leave the lock held.
  traffic_lock_leave();
}
