/*
 * Answers geometric questions about the lane table and road network, and builds routes from them.
 * The nearest-lane search spreads breadth first over connected regions and supplies the starting
 * lane for the chain and trick line searches. Straight continuations are chosen at an intersection
 * by direction and strung into chains, while the sphere scan walks the whole lane table and feeds
 * the lane picker, the no-go zone and the trick line targets. The lane tables, the road network
 * and the no-go list are shared globals, so the lanes must be built before a query can find
 * anything.
 */
#include "ai/traffic/road/road_queries.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/random.h"
#include "core/math/geometry/segment_geometry.h"
#include "core/math/geometry/geometry.h"
#include "physics/collision/static_world/region_lists.h"

bool point_in_blocking_spectacle(const vector3d& point) {
  return ai_world().spectacle_point_contains(point, 1) || ai_world().spectacle_point_contains(point, 7);
}

namespace {

// These are indices into the lane table, so they mean something only for the map whose lane
// numbering they follow. The list is not in ascending order (3240 comes after 6071), which rules
// out a binary search. Keep the array size equal to the number of entries: a larger size would
// fill the rest with zeros and exclude lane 0 as well.
constexpr uint16_t excluded_lanes[92] = {
    28,   29,   90,   91,   126,  127,  454,  455,  764,  765,  1052, 1053, 828,  829,  856,  857,  868,  869,  2954,
    2955, 1062, 1063, 1296, 1297, 1512, 1513, 1620, 1621, 1662, 1663, 1858, 1859, 1902, 1903, 2348, 2349, 2350, 2351,
    2420, 2421, 2852, 2853, 2916, 2917, 3140, 3141, 3194, 3195, 3206, 3207, 3288, 3289, 3282, 3283, 3718, 3719, 3794,
    3795, 4438, 4439, 4580, 4581, 4544, 4545, 4680, 4681, 4712, 4713, 4988, 4989, 5336, 5337, 5558, 5559, 5632, 5633,
    5794, 5795, 5838, 5839, 5686, 5687, 6054, 6055, 6070, 6071, 3240, 3241, 6080, 6081, 6168, 6169};

// Stands for "nothing found yet" in the nearest searches and for "not reached" in the trick line
// costs.
constexpr float largest_float = 3.4028235e38f;

// Gives the first region that contains the point, and falls back to a near one so that a point
// outside every region can still start a search. The result is -1 only when no region contains the
// point and none reports bounds.
int32_t region_at_point(const vector3d& p) {
  const ai_world_services& r = ai_world();
  const uint32_t n = r.region_count();
  for (uint32_t i = 0; i < n; ++i)
    if (r.region_contains(i, p)) return static_cast<int32_t>(i);
  // The region whose bounds corner is nearest (the first on ties).
  int32_t best = -1;
  float best_d2 = largest_float;
  for (uint32_t i = 0; i < n; ++i) {
    vector3d lo, hi;
    if (!r.region_bounds(i, &lo, &hi)) continue;
    const float d2 = vector3d_sub(lo, p).length_squared();
    // The test on best lets the first region with bounds in, whatever its distance; the strict
    // comparison then keeps the earlier region on ties.
    if (best < 0 || d2 < best_d2) {
      best = static_cast<int32_t>(i);
      best_d2 = d2;
    }
  }
  return best;
}

}  // namespace

bool lane_is_excluded(uint32_t lane) {
  return std::find(std::begin(excluded_lanes), std::end(excluded_lanes), lane) != std::end(excluded_lanes);
}

// Takes regions from a queue, starting with the point's own, and keeps the closest lane that
// passes the filters. All distances are compared squared, so the two limits are squared once up
// front. Every filter runs before the best is updated, so a rejected lane close by never hides an
// acceptable one farther off.
int32_t find_nearest_lane(float x, float y, float z, const float* min_distance, const float* max_distance,
                          const vector3d* toward, bool avoid_visible, bool avoid_spectacle, bool allow_single,
                          bool allow_restricted) {
  if (!g_traffic_lanes_ready) return -1;
  const vector3d p(x, y, z);
  const int32_t start = region_at_point(p);
  if (start < 0) return -1;
  // Held until return, because the visited marks that the stamp is compared with live on the
  // regions and are shared between searches.
  recursive_lock_guard guard(&region_lock);
  const uint32_t stamp = road_region_search_begin();
  const float min2 = min_distance != nullptr ? *min_distance * *min_distance : 0.0f;
  const float max2 = max_distance != nullptr ? *max_distance * *max_distance : 0.0f;
  const vector3d t = toward != nullptr ? vector3d(toward->x, 0.0f, toward->z) : vector3d(0, 0, 0);
  int32_t best = -1;
  float best_d2 = largest_float;
  std::deque<uint32_t> queue{static_cast<uint32_t>(start)};
  const ai_world_services& regions = ai_world();
  while (!queue.empty()) {
    const uint32_t region = queue.front();
    queue.pop_front();
    // A region can be queued by several neighbours before its turn comes; marking it here makes
    // sure its lanes are scanned once.
    if (!road_region_mark(region, stamp)) continue;
    const region_lane_list list = traffic_region_lanes(region);
    for (uint32_t i = 0; i < list.count; ++i) {
      const uint32_t index = list.first[i];
      const traffic_lane* lane = traffic_lane_at(static_cast<int32_t>(index));
      if (lane == nullptr || lane_is_excluded(index)) continue;
      vector3d c;
      closest_point_on_segment(p, lane->start, lane->end, &c);
      const float d2 = vector3d_sub(c, p).length_squared();
      // Both limits are inclusive: with a minimum of 10, a lane exactly 10 away (100 against 100)
      // stays in.
      if (min_distance != nullptr && min2 > d2) continue;
      if (max_distance != nullptr && d2 > max2) continue;
      if (toward != nullptr) {
        const vector3d v = vector3d_unit_or_zero(vector3d_sub(t, c), 0.0f);
        // The lane must run at least slightly toward the target as seen from its closest point, so
        // one at right angles to it (dot product 0) is dropped too.
        if (vector3d_dot(lane->unit_direction, v) < 0.0001f) continue;
      }
      if (avoid_visible && is_point_in_view(c)) continue;
      if (avoid_spectacle && point_in_blocking_spectacle(c)) continue;
      const road_profile* profile = road_network_profile(lane->segment);
      // A lane whose segment has no profile passes this filter and the next.
      if (!allow_single && profile != nullptr && (profile->flags & road_profile::flag_single_lane) != 0) continue;
      if (!allow_restricted && profile != nullptr && (profile->flags & road_profile::flag_restricted) != 0) continue;
      // Strict, so of two equally near lanes the one met first wins, as with the two directions of
      // a single-lane road that share an axis.
      if (best_d2 > d2) {
        best = static_cast<int32_t>(index);
        best_d2 = d2;
      }
    }
    // A lane found beyond the start region ends the spreading there.
    if (best >= 0 && region != static_cast<uint32_t>(start)) continue;
    // The start region gets here even when it yielded a lane, since a nearer one may lie just
    // across its border. Regions already queued are still scanned after a find; they just add no
    // neighbours of their own.
    const uint32_t connections = std::min<uint32_t>(regions.region_connection_count(region), 10);
    for (uint32_t c = 0; c < connections; ++c) {
      const uint32_t next = regions.region_connected(region, c);
      if (next >= regions.region_count() || road_region_stamp(next) == stamp) continue;
      if (max_distance != nullptr) {
        vector3d lo, hi;
        if (regions.region_bounds(next, &lo, &hi)) {
          lo.y = hi.y = 0.0f;
          if (vector3d_sub(lo, p).length_squared() > max2 && vector3d_sub(hi, p).length_squared() > max2) continue;
        }
      }
      queue.push_back(next);
    }
  }
  return best;
}

namespace {

// The lane of a ready table, or null.
const traffic_lane* ready_lane(int32_t lane) {
  // The network is checked along with the lanes because callers go on to read segments and
  // intersections.
  if (!g_traffic_lanes_ready || g_road_network == nullptr) return nullptr;
  return traffic_lane_at(lane);
}

uint32_t segment_lanes_both_ways(const road_segment* s) {
  return static_cast<uint32_t>(road_segment_lane_count(s, 0) + road_segment_lane_count(s, 1));
}

int32_t nearest_any_lane(const vector3d& p, bool allow_single, bool allow_restricted) {
  return find_nearest_lane(p.x, p.y, p.z, nullptr, nullptr, nullptr, false, false, allow_single, allow_restricted);
}

// The point of the intersection at the lane's end (far end 1: the one it
// drives toward), or the lane's own end point there without one.
vector3d lane_end_point(int32_t lane, int32_t far_end) {
  // The fallback below reads this lane without a check, so callers must pass an index that is in
  // the table.
  const traffic_lane* l = traffic_lane_at(lane);
  vector3d p;
  if (const road_intersection* x = lane_end_intersection(lane, far_end); x != nullptr && road_intersection_point(x, p))
    return p;
  return far_end != 0 ? l->end : l->start;
}

// Exact comparison is enough for lanes that meet at an intersection, since lane_end_point takes
// both ends from that same intersection.
bool same_point(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

vector3d nearest_lane_direction(const vector3d& point) {
  const traffic_lane* l = traffic_lane_at(nearest_any_lane(point, true, true));
  return l != nullptr ? l->unit_direction : vector3d(0, 0, 0);
}

vector3d find_spot_on_road(int32_t lane, float fraction, float margin) {
  const traffic_lane* l = ready_lane(lane);
  vector3d a, b;
  if (l == nullptr || !road_segment_points(l->segment, a, b)) return vector3d(0, 0, 0);
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  const float half = (vector3d_sub(b, a).length() - margin) * 0.5f;
  // Written as a negation so that a half-length that is not a number is refused as well.
  if (!(half >= 0.0f)) return vector3d(0, 0, 0);
  const float u = random_unit_float();
  // Maps the draw from 0..1 to -1..1 and scales it. On a 100 long segment with margin 20, half is
  // 40; a fraction of 1 and a draw of 0.75 give an offset of 20 from the middle.
  const float offset = (2.0f * u - 1.0f) * f * half;
  return vector3d_add_scaled(vector3d_scale(vector3d_add(a, b), 0.5f), l->unit_direction, offset);
}

vector3d find_particular_intersection(const vector3d& point, float radius, uint32_t min_segments,
                                      uint32_t min_lanes) {
  if (!g_traffic_lanes_ready || g_road_network == nullptr) return vector3d(0, 0, 0);
  for (uint32_t i = 0; i < g_road_network->intersections.count; ++i) {
    const road_intersection* x = road_network_intersection(i);
    vector3d at;
    if (x == nullptr || !road_intersection_point(x, at)) continue;
    if (vector3d_sub(at, point).length_squared() > radius * radius) continue;
    if (x->segments.count < min_segments) continue;
    bool wide_enough = true;
    // One missing or too narrow segment rules out the intersection and ends the loop early.
    for (uint32_t k = 0; k < x->segments.count && wide_enough; ++k) {
      const road_segment* s = road_network_segment(x->segments.data[k]);
      wide_enough = s != nullptr && segment_lanes_both_ways(s) >= min_lanes;
    }
    if (wide_enough) return at;
  }
  return vector3d(0, 0, 0);
}

bool find_lanes_in_sphere(const vector3d& centre, float radius, std::vector<uint32_t>& out) {
  if (!g_traffic_lanes_ready) return false;
  const size_t before = out.size();
  for (uint32_t i = 0; i < g_traffic_lane_count; ++i) {
    const traffic_lane& l = g_traffic_lanes[i];
    vector3d q;
    // The value returned is compared with the squared radius, so it is a squared distance; a lane
    // that just touches the sphere counts.
    if (point_segment_distance(centre, l.start, l.end, q) <= radius * radius) out.push_back(i);
  }
  // Compared with the size on entry, since the lanes are appended and entries already in the list
  // must not count as a find.
  return out.size() > before;
}

int32_t find_particular_lane(const vector3d& point, float radius, float min_length, uint32_t min_lanes) {
  std::vector<uint32_t> lanes;
  if (!find_lanes_in_sphere(point, radius, lanes)) return -1;
  for (uint32_t i : lanes) {
    const traffic_lane& l = g_traffic_lanes[i];
    // The length must exceed the minimum; a lane of exactly that length is passed over.
    if (vector3d_sub(l.end, l.start).length() > min_length && segment_lanes_both_ways(l.segment) >= min_lanes)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool set_vehicle_nogo_zone(const vector3d& centre, float radius) {
  // The search only appends, so without this the old zone's lanes would remain. A sphere that
  // holds no lane therefore leaves no zone at all.
  g_vehicle_nogo_lanes.clear();
  return find_lanes_in_sphere(centre, radius, g_vehicle_nogo_lanes);
}

void clear_vehicle_nogo_zone() { g_vehicle_nogo_lanes.clear(); }

// Tests the half-space ahead of the camera and the distance, not a viewing angle. With the camera
// at the origin looking along z, (100, 0, 60) counts: the dot product is 60 and the squared
// distance 13600 is below 14400. Without a camera nothing is in view, so avoid_visible then
// rejects no lane.
bool is_point_in_view(const vector3d& point) {
  const matrix4x4* view = ai_world().camera_transform();
  if (view == nullptr) return false;
  const vector3d d = vector3d_sub(point, vector3d(view->m[3][0], view->m[3][1], view->m[3][2]));
  const vector3d z(view->m[2][0], view->m[2][1], view->m[2][2]);
  return vector3d_dot(d, z) > 0.0f && d.length_squared() < 120.0f * 120.0f;
}

// Looks at the intersection at whichever end of the lane the reference points to, and scores one
// lane of each other segment there by how well it continues the direction of travel.
int32_t find_straight_lane(int32_t lane, const vector3d& reference) {
  const traffic_lane* l = ready_lane(lane);
  if (l == nullptr) return -1;
  const bool reversed = vector3d_dot(l->unit_direction, reference) < 0.0f;
  const vector3d r = reversed ? vector3d_scale(l->unit_direction, -1.0f) : l->unit_direction;
  const road_intersection* at = lane_end_intersection(lane, reversed ? 0 : 1);
  if (at == nullptr) return -1;
  int32_t best = -1;
  // The cosine of 60 degrees between unit vectors; a candidate has to beat it, so a turn of
  // exactly 60 degrees is not straight.
  float best_score = 0.5f;
  for (uint32_t k = 0; k < at->segments.count; ++k) {
    const road_segment* s = road_network_segment(at->segments.data[k]);
    if (s == nullptr || s->lists == nullptr) continue;
    const mash_vector<uint16_t>& d0 = s->lists[0];
    const mash_vector<uint16_t>& d1 = s->lists[1];
    const bool holds = std::find(d0.data, d0.data + d0.count, lane) != d0.data + d0.count ||
                       std::find(d1.data, d1.data + d1.count, lane) != d1.data + d1.count;
    // The segment the lane itself belongs to is skipped, or the way back could be offered as a
    // continuation.
    if (holds) continue;
    const mash_vector<uint16_t>& list = d1.count > 0 ? d1 : d0;
    if (list.count == 0) continue;
    const int32_t candidate = list.data[list.count - 1];
    const traffic_lane* c = traffic_lane_at(candidate);
    if (c == nullptr) continue;
    // Turns the candidate's direction so that it points away from the intersection. If travel is
    // along (1, 0, 0) and the candidate drives toward the crossing along (-1, 0, 0), it is flipped
    // and scores 1 rather than -1.
    const vector3d cd =
        lane_end_intersection(candidate, 0) != at ? vector3d_scale(c->unit_direction, -1.0f) : c->unit_direction;
    const float score = vector3d_dot(cd, r);
    if (score > best_score) {
      best_score = score;
      best = candidate;
    }
  }
  return best;
}

void find_lane_chain(const vector3d& point, bool reverse, float max_distance, std::vector<uint32_t>& out) {
  out.clear();
  int32_t lane = nearest_any_lane(point, true, true);
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr) return;
  // Stays fixed for the whole chain, so each step is judged against the first lane's heading and
  // gradual bends can turn a later lane against it.
  const vector3d d = reverse ? vector3d_scale(l->unit_direction, -1.0f) : l->unit_direction;
  // The farther end decides. With a limit of 150, a lane whose ends are 50 and 160 away is kept in
  // the list but not continued.
  while (std::max(vector3d_sub(l->start, point).length(), vector3d_sub(l->end, point).length()) < max_distance) {
    const int32_t next = find_straight_lane(lane, d);
    // Lanes can lead back to one another, and without the repeat test the walk might never end.
    if (next < 0 || std::find(out.begin(), out.end(), static_cast<uint32_t>(next)) != out.end()) break;
    out.push_back(static_cast<uint32_t>(next));
    lane = next;
    l = traffic_lane_at(lane);
  }
}

// Works for routes listed in either order, because it joins lanes by their shared end points and
// not by driving direction. A route of n lanes gives n widths and n + 1 points, one width per
// stretch. A lane outside the table fails the whole route and leaves both lists empty.
bool lane_route_to_polyline(std::vector<uint32_t> route, std::vector<vector3d>& points, std::vector<float>& widths) {
  points.clear();
  widths.clear();
  if (route.empty() || !g_traffic_lanes_ready) return false;
  std::vector<vector3d> ends;
  for (uint32_t lane : route) {
    const traffic_lane* l = traffic_lane_at(static_cast<int32_t>(lane));
    if (l == nullptr) {
      widths.clear();
      return false;
    }
    // Lane i puts its start side at index 2 * i and its far side at 2 * i + 1; the joining below
    // relies on this layout.
    ends.push_back(lane_end_point(static_cast<int32_t>(lane), 0));
    ends.push_back(lane_end_point(static_cast<int32_t>(lane), 1));
    const road_profile* p = road_network_profile(l->segment);
    widths.push_back(p != nullptr ? p->road_width : 0.0f);
  }
  if (route.size() == 1) {
    points = {ends[0], ends[1]};
    return true;
  }
  // Start so that the first lane runs into the second.
  if (same_point(ends[0], ends[2]) || same_point(ends[0], ends[3])) {
    points = {ends[1], ends[0]};
  } else {
    points = {ends[0], ends[1]};
  }
  // Each lane adds the end that is not the last point so far. Take a lane from x = 100 to 200
  // followed by one from 0 to 100: the first pair is laid down as 200, 100, then the second lane's
  // start, 0, differs from 100 and is added, giving 200, 100, 0.
  for (size_t i = 1; i < route.size(); ++i) {
    const vector3d& first = ends[2 * i];
    points.push_back(same_point(first, points.back()) ? ends[2 * i + 1] : first);
  }
  return true;
}

// Spreads costs outward from the start lane along successor links, picks the cheapest target
// reached, then walks predecessor links back to the start.
bool find_trick_line(const vector3d& from, const vector3d& to, float radius, bool allow_single, bool allow_restricted,
                     bool whole_intersection, std::vector<uint32_t>& out) {
  out.clear();
  const int32_t start = nearest_any_lane(from, allow_single, allow_restricted);
  if (start < 0) return false;
  std::vector<uint32_t> targets;
  // Lanes in the sphere become targets without regard to the single-lane and restricted filters;
  // only the fallback applies them.
  if (!find_lanes_in_sphere(to, radius, targets)) {
    const int32_t t = nearest_any_lane(to, allow_single, allow_restricted);
    if (t < 0) return false;
    targets.push_back(static_cast<uint32_t>(t));
  }
  std::vector<float> cost(g_traffic_lane_count, largest_float);
  cost[static_cast<uint32_t>(start)] = 0.0f;
  std::deque<uint32_t> queue{static_cast<uint32_t>(start)};
  lane_link_list next;
  while (!queue.empty()) {
    const uint32_t at = queue.front();
    const traffic_lane& l = g_traffic_lanes[at];
    next.count = 0;
    lane_neighbours(static_cast<int32_t>(at), 1, next, allow_single, allow_restricted, true, whole_intersection, false);
    for (uint32_t i = 0; i < next.count; ++i) {
      const uint32_t m_index = next.lanes[i];
      if (m_index >= g_traffic_lane_count) continue;
      const traffic_lane& m = g_traffic_lanes[m_index];
      // The smallest gap over all four pairs of ends, as a link may join the lanes at either end
      // of each.
      const float gap2 = std::min({vector3d_sub(l.end, m.start).length_squared(),
                                   vector3d_sub(l.end, m.end).length_squared(),
                                   vector3d_sub(l.start, m.start).length_squared(),
                                   vector3d_sub(l.start, m.end).length_squared()});
      // Lengths are added squared, which favours routes of short lanes: with no gaps, one lane of
      // 100 costs 10000 and two of 50 cost 5000.
      const float candidate = cost[at] + gap2 + vector3d_sub(m.end, m.start).length_squared();
      // A lane is queued again only when its cost really drops, so loops in the network cannot
      // keep the search running.
      if (cost[m_index] > candidate) {
        cost[m_index] = candidate;
        queue.push_back(m_index);
      }
    }
    const bool all_reached =
        std::all_of(targets.begin(), targets.end(), [&cost](uint32_t t) { return cost[t] < largest_float; });
    // Stops as soon as every target has some cost. If one cannot be reached, the search runs until
    // the queue is empty.
    if (all_reached) queue.clear();
    else queue.pop_front();
  }
  int32_t goal = -1;
  for (uint32_t t : targets)
    if (cost[t] < largest_float && (goal < 0 || cost[t] < cost[static_cast<uint32_t>(goal)]))
      goal = static_cast<int32_t>(t);
  if (goal < 0) return false;
  // Back from the goal through ever cheaper predecessors; a step that finds
  // none cheaper, or a walk longer than the lane table, gives up.
  uint32_t current = static_cast<uint32_t>(goal);
  out.push_back(current);
  // When the goal is the start lane, the loop does not run and the route is that one lane.
  for (uint32_t steps = 0; current != static_cast<uint32_t>(start); ++steps) {
    if (steps >= g_traffic_lane_count) {
      out.clear();
      return false;
    }
    next.count = 0;
    lane_neighbours(static_cast<int32_t>(current), 0, next, allow_single, allow_restricted, true, whole_intersection,
                    false);
    int32_t best = -1;
    for (uint32_t i = 0; i < next.count; ++i) {
      const uint32_t p = next.lanes[i];
      if (p >= g_traffic_lane_count) continue;
      if (best < 0 || cost[p] < cost[static_cast<uint32_t>(best)]) best = static_cast<int32_t>(p);
    }
    // An equal cost is refused too, otherwise the walk could circle between lanes that cost the
    // same.
    if (best < 0 || !(cost[static_cast<uint32_t>(best)] < cost[current])) {
      out.clear();
      return false;
    }
    current = static_cast<uint32_t>(best);
    out.push_back(current);
  }
  return true;
}
