#include "natives/road_line_natives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/math/scalar/random.h"
#include "entity/model/entity_base.h"
#include "render/world_data/city_data.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
constexpr int32_t no_segment = -1;

// The segment nearest the point (its axis, horizontally); -1 without a
// network or a usable segment.
int32_t nearest_segment(const vector3d& p) {
  if (g_road_network == nullptr) return no_segment;
  int32_t best = no_segment;
  float best_d2 = FLT_MAX;
  for (uint32_t i = 0; i < g_road_network->segments.count; ++i) {
    const road_segment* s = road_network_segment(i);
    if (s == nullptr) continue;
    const float d2 = road_segment_distance_sq(s, p.x, p.y, p.z);
    if (d2 < best_d2) {
      best_d2 = d2;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

// From point a towards point b, unit length (zero for a segment of none).
vector3d segment_direction(const road_segment* s) {
  vector3d a, b;
  if (!road_segment_points(s, a, b)) return vector3d(0, 0, 0);
  const vector3d d = vector3d_sub(b, a);
  const float l = d.length();
  return l > 0.0f ? vector3d_scale(d, 1.0f / l) : d;
}

// The intersection at end 0 (point a) or end 1 (point b), or null.
const road_intersection* end_intersection(const road_segment* s, uint32_t end) {
  return road_network_intersection(s->intersection[end]);
}

// The segment that carries on from `from` at its end that `toward` points
// to, the one heading most nearly along `toward` (more than half way); -1.
int32_t continuing_segment(int32_t from, const vector3d& toward) {
  const road_segment* s = road_network_segment(static_cast<uint32_t>(from));
  if (s == nullptr) return no_segment;
  const uint32_t end = vector3d_dot(segment_direction(s), toward) >= 0.0f ? 1 : 0;
  const road_intersection* x = end_intersection(s, end);
  if (x == nullptr) return no_segment;
  int32_t best = no_segment;
  float best_dot = 0.5f;
  for (uint32_t k = 0; k < x->segments.count; ++k) {
    const int32_t c = x->segments.data[k];
    if (c == from) continue;
    const road_segment* cs = road_network_segment(static_cast<uint32_t>(c));
    if (cs == nullptr) continue;
    // Taken in the sense that leaves the intersection.
    vector3d d = segment_direction(cs);
    if (cs->intersection[1] == s->intersection[end]) d = vector3d_scale(d, -1.0f);
    const float dot = vector3d_dot(d, toward);
    if (dot > best_dot) {
      best_dot = dot;
      best = c;
    }
  }
  return best;
}

// A chain of segments as its points: the first segment's two ends in the
// chain's sense, then each further segment's far end.
std::vector<vector3d> chain_points(const std::vector<int32_t>& chain, const vector3d& sense) {
  std::vector<vector3d> points;
  for (size_t i = 0; i < chain.size(); ++i) {
    const road_segment* s = road_network_segment(static_cast<uint32_t>(chain[i]));
    vector3d a, b;
    if (s == nullptr || !road_segment_points(s, a, b)) continue;
    if (vector3d_dot(segment_direction(s), sense) < 0.0f) std::swap(a, b);
    if (points.empty()) points.push_back(a);
    points.push_back(b);
  }
  return points;
}

// The straight continuations of the segment nearest p, along its direction
// or against it, while the last segment still has an end nearer to p than
// the length; stops at a segment already met. The nearest one itself is
// left out, so a length inside it gives none.
std::vector<int32_t> trace_segments(const vector3d& p, bool reversed, float length) {
  std::vector<int32_t> chain;
  const int32_t start = nearest_segment(p);
  int32_t at = start;
  const road_segment* s = at != no_segment ? road_network_segment(static_cast<uint32_t>(at)) : nullptr;
  if (s == nullptr) return chain;
  const vector3d sense = vector3d_scale(segment_direction(s), reversed ? -1.0f : 1.0f);
  for (;;) {
    vector3d a, b;
    if (!road_segment_points(s, a, b)) break;
    if (std::max(vector3d_sub(a, p).length(), vector3d_sub(b, p).length()) >= length) break;
    const int32_t next = continuing_segment(at, sense);
    if (next == no_segment || next == start || std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
    at = next;
    s = road_network_segment(static_cast<uint32_t>(at));
    if (s == nullptr) break;
  }
  return chain;
}

script_ref_item* array_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  return script_native_array(stack, at, offset);
}

void append_points(script_stack* s, script_ref_item* array, const std::vector<vector3d>& points) {
  if (array == nullptr) return;
  for (const vector3d& p : points) script_array_append(s->owner, array, &p, sizeof p);
}

// Each per-segment value goes in as its 32-bit word in the element's first
// slot, as the route gives it, not turned into a number.
void append_values(script_stack* s, script_ref_item* array, const std::vector<float>& values) {
  if (array == nullptr) return;
  for (const float& value : values) script_array_append(s->owner, array, &value, sizeof value);
}

// (position, direction of travel, array): the road crossing the one ahead at
// its next intersection, the one turning most to the left of the travel
// (the lowest score along the right-hand side), with its continuation.
void find_crossfire_attackline(script_stack* s, const uint8_t* at) {
  const vector3d p = script_native_vector(at, 0), d = script_native_vector(at, v);
  const int32_t start = nearest_segment(p);
  const road_segment* seg = start != no_segment ? road_network_segment(static_cast<uint32_t>(start)) : nullptr;
  const road_intersection* x =
      seg != nullptr ? end_intersection(seg, vector3d_dot(segment_direction(seg), d) >= 0.0f ? 1 : 0) : nullptr;
  if (x == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  // cross(d, up) with y up.
  const vector3d side(-d.z, 0.0f, d.x);
  int32_t best = no_segment;
  float best_score = 1.0f;
  for (uint32_t k = 0; k < x->segments.count; ++k) {
    const int32_t c = x->segments.data[k];
    const road_segment* cs = c != start ? road_network_segment(static_cast<uint32_t>(c)) : nullptr;
    if (cs == nullptr) continue;
    const float score = vector3d_dot(segment_direction(cs), side);
    if (score < best_score) {
      best_score = score;
      best = c;
    }
  }
  if (best == no_segment) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  std::vector<int32_t> chain{best};
  if (const int32_t next = continuing_segment(best, side); next != no_segment) chain.push_back(next);
  const std::vector<vector3d> points = chain_points(chain, side);
  append_points(s, array_at(s, at, 2 * v), points);
  script_stack_push_num(s, static_cast<float>(points.size()));
}

// (position, length, array): a sweep along the road through the position:
// the points ahead out to the far end, the midpoint between the two far
// ends, then the points behind from their far end back. The count is that
// of the half ahead; nothing is appended unless both halves have points.
void find_aircraft_attackline(script_stack* s, const uint8_t* at) {
  const vector3d p = script_native_vector(at, 0);
  const float length = script_native_num(at, v);
  const int32_t start = nearest_segment(p);
  const road_segment* seg = start != no_segment ? road_network_segment(static_cast<uint32_t>(start)) : nullptr;
  if (seg == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  const vector3d ahead = segment_direction(seg);
  const std::vector<vector3d> forward = chain_points(trace_segments(p, false, length), ahead);
  const std::vector<vector3d> back = chain_points(trace_segments(p, true, length), vector3d_scale(ahead, -1.0f));
  if (forward.empty() || back.empty()) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  std::vector<vector3d> points = forward;
  points.push_back(vector3d_scale(vector3d_add(forward.back(), back.back()), 0.5f));
  points.insert(points.end(), back.rbegin(), back.rend());
  append_points(s, array_at(s, at, v + n), points);
  script_stack_push_num(s, static_cast<float>(forward.size()));
}

// A random point at a distance in [near, far] from `to`, in a direction
// turned about the up axis by up to a quarter turn either way from the
// from-to direction (horizontal). The trick line never asks for the
// line-of-sight pull-back, so there is none here.
vector3d point_in_quarter_cone(const vector3d& from, const vector3d& to, float near, float far) {
  vector3d axis = vector3d_unit_or_zero(vector3d(to.x - from.x, 0.0f, to.z - from.z), 1e-8f);
  if (axis.length_squared() == 0.0f) {
    const float a = random_range(0.0f, 6.2831855f);
    axis = vector3d(std::sin(a), 0.0f, std::cos(a));
  }
  const float turn = random_range(0.0f, 1.5707964f) * (random_unit_float() < 0.5f ? -1.0f : 1.0f);
  const float c = std::cos(turn), sn = std::sin(turn);
  const vector3d dir(axis.x * c + axis.z * sn, 0.0f, axis.z * c - axis.x * sn);
  return vector3d_add(to, vector3d_scale(dir, random_range(near, far)));
}

// (position, direction, outer, inner, point array, value array): walks
// ahead along the roads until a segment has an end at least the inner
// distance away (34 segments at most), then routes from that segment's
// middle to a random point about outer - inner beyond it, ahead; 1.0 when
// the route has more than one point. A dead end on the walk adds nothing.
void find_new_trickline(script_stack* s, const uint8_t* at) {
  const vector3d p = script_native_vector(at, 0), d = script_native_vector(at, v);
  const float outer = script_native_num(at, 2 * v), inner = script_native_num(at, 2 * v + n);
  int32_t index = nearest_segment(p);
  const road_segment* seg = index != no_segment ? road_network_segment(static_cast<uint32_t>(index)) : nullptr;
  if (seg == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  for (uint32_t k = 0;; ++k) {
    vector3d a, b;
    road_segment_points(seg, a, b);
    if (!(inner > std::min(vector3d_sub(a, p).length(), vector3d_sub(b, p).length()))) break;
    vector3d e = segment_direction(seg);
    if (vector3d_dot(e, d) < 0.0f) e = vector3d_scale(e, -1.0f);
    const int32_t next = continuing_segment(index, e);
    seg = next != no_segment ? road_network_segment(static_cast<uint32_t>(next)) : nullptr;
    if (seg == nullptr) {
      script_stack_push_num(s, 0.0f);
      return;
    }
    index = next;
    if (k == 33) break;
  }
  vector3d a, b;
  road_segment_points(seg, a, b);
  const vector3d middle = vector3d_scale(vector3d_add(a, b), 0.5f);
  const vector3d goal = point_in_quarter_cone(middle, vector3d_add(middle, d), outer - inner, outer - inner + 100.0f);
  std::vector<uint32_t> route;
  std::vector<vector3d> points;
  std::vector<float> values;
  if (!find_trick_line(middle, goal, 4.0f, true, true, true, route) ||
      !lane_route_to_polyline(route, points, values)) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  append_points(s, array_at(s, at, 2 * v + 2 * n), points);
  append_values(s, array_at(s, at, 2 * v + 3 * n), values);
  script_stack_push_num(s, points.size() > 1 ? 1.0f : 0.0f);
}

// (vehicle, point array, value array): the route the vehicle's AI follows
// as points, with each segment's road width as the value beside them.
void ai_vehicle_get_trickline(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = vehicle_ai_of(entity_base_from_handle(script_native_word(at, 0)));
  std::vector<vector3d> points;
  std::vector<float> values;
  if (ai == nullptr || ai->record == nullptr || !vehicle_get_trick_line(*ai->record, points, values)) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  append_points(s, array_at(s, at, n), points);
  append_values(s, array_at(s, at, 2 * n), values);
  script_stack_push_num(s, 1.0f);
}

// (position, array): the intersections at end 0 and then end 1 of the
// nearest road; an end without one adds nothing.
void find_road_intersections(script_stack* s, const uint8_t* at) {
  const int32_t nearest = nearest_segment(script_native_vector(at, 0));
  const road_segment* seg = nearest != no_segment ? road_network_segment(static_cast<uint32_t>(nearest)) : nullptr;
  if (seg == nullptr) return;
  std::vector<vector3d> points;
  for (uint32_t end = 0; end < 2; ++end) {
    vector3d p;
    if (const road_intersection* x = end_intersection(seg, end); x != nullptr && road_intersection_point(x, p))
      points.push_back(p);
  }
  append_points(s, array_at(s, at, v), points);
}

const script_core_native all[] = {
    script_argument_entry<2 * v + n, find_crossfire_attackline>(
        {0, 149, "slf__find_crossfire_attackline__vector3d__vector3d__dynamic_array__t"}),
    script_argument_entry<v + 2 * n, find_aircraft_attackline>(
        {0, 832, "slf__find_aircraft_attackline__vector3d__num__dynamic_array__t"}),
    script_argument_entry<2 * v + 4 * n, find_new_trickline>(
        {0, 386, "slf__find_new_trickline__vector3d__vector3d__num__num__dynamic_array__dynamic_array__t"}),
    script_argument_entry<3 * n, ai_vehicle_get_trickline>(
        {0, 384, "slf__ai_vehicle_get_trickline__entity__dynamic_array__dynamic_array__t"}),
    script_argument_entry<v + n, find_road_intersections>(
        {0, 151, "slf__find_road_intersections__vector3d__dynamic_array__t"}),
};

}  // namespace

std::span<const script_core_native> road_line_natives() { return all; }
