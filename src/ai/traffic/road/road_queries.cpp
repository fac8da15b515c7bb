#include "ai/traffic/road/road_queries.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "ai/traffic/road/traffic_lanes.h"
#include "core/locks/recursive_lock.h"
#include "core/math/geometry.h"
#include "physics/collision/region_lists.h"

service_table<road_query_services> road_queries(answering_nothing<road_query_services>());

namespace {

constexpr uint16_t excluded_lanes[92] = {
    28,   29,   90,   91,   126,  127,  454,  455,  764,  765,  1052, 1053, 828,  829,  856,  857,  868,  869,  2954,
    2955, 1062, 1063, 1296, 1297, 1512, 1513, 1620, 1621, 1662, 1663, 1858, 1859, 1902, 1903, 2348, 2349, 2350, 2351,
    2420, 2421, 2852, 2853, 2916, 2917, 3140, 3141, 3194, 3195, 3206, 3207, 3288, 3289, 3282, 3283, 3718, 3719, 3794,
    3795, 4438, 4439, 4580, 4581, 4544, 4545, 4680, 4681, 4712, 4713, 4988, 4989, 5336, 5337, 5558, 5559, 5632, 5633,
    5794, 5795, 5838, 5839, 5686, 5687, 6054, 6055, 6070, 6071, 3240, 3241, 6080, 6081, 6168, 6169};

constexpr float largest_float = 3.4028235e38f;

int32_t region_at_point(const vector3d& p) {
  const road_region_services& r = road_regions();
  const uint32_t n = r.count();
  for (uint32_t i = 0; i < n; ++i)
    if (r.contains(i, p)) return static_cast<int32_t>(i);
  // The region whose bounds corner is nearest (the first on ties).
  int32_t best = -1;
  float best_d2 = largest_float;
  for (uint32_t i = 0; i < n; ++i) {
    vector3d lo, hi;
    if (!r.bounds(i, &lo, &hi)) continue;
    const float d2 = vector3d_sub(lo, p).length_squared();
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

int32_t find_nearest_lane(float x, float y, float z, const float* min_distance, const float* max_distance,
                          const vector3d* toward, bool avoid_visible, bool avoid_spectacle, bool allow_single,
                          bool allow_restricted) {
  if (!g_traffic_lanes_ready) return -1;
  const vector3d p(x, y, z);
  const int32_t start = region_at_point(p);
  if (start < 0) return -1;
  recursive_lock_guard guard(&region_lock);
  const uint32_t stamp = road_region_search_begin();
  const float min2 = min_distance != nullptr ? *min_distance * *min_distance : 0.0f;
  const float max2 = max_distance != nullptr ? *max_distance * *max_distance : 0.0f;
  const vector3d t = toward != nullptr ? vector3d(toward->x, 0.0f, toward->z) : vector3d(0, 0, 0);
  int32_t best = -1;
  float best_d2 = largest_float;
  std::deque<uint32_t> queue{static_cast<uint32_t>(start)};
  const road_region_services& regions = road_regions();
  while (!queue.empty()) {
    const uint32_t region = queue.front();
    queue.pop_front();
    if (!road_region_mark(region, stamp)) continue;
    const region_lane_list list = traffic_region_lanes(region);
    for (uint32_t i = 0; i < list.count; ++i) {
      const uint32_t index = list.first[i];
      const traffic_lane* lane = traffic_lane_at(static_cast<int32_t>(index));
      if (lane == nullptr || lane_is_excluded(index)) continue;
      vector3d c;
      closest_point_on_segment(p, lane->start, lane->end, &c);
      const float d2 = vector3d_sub(c, p).length_squared();
      if (min_distance != nullptr && min2 > d2) continue;
      if (max_distance != nullptr && d2 > max2) continue;
      if (toward != nullptr) {
        const vector3d v = vector3d_unit_or_zero(vector3d_sub(t, c), 0.0f);
        if (vector3d_dot(lane->unit_direction, v) < 0.0001f) continue;
      }
      if (avoid_visible && road_queries().point_in_view(c)) continue;
      if (avoid_spectacle &&
          (road_queries().spectacle_point_contains(c, 1) || road_queries().spectacle_point_contains(c, 7)))
        continue;
      const road_profile* profile = road_network_profile(lane->segment);
      if (!allow_single && profile != nullptr && (profile->flags & road_profile::flag_single_lane) != 0) continue;
      if (!allow_restricted && profile != nullptr && (profile->flags & road_profile::flag_restricted) != 0) continue;
      if (best_d2 > d2) {
        best = static_cast<int32_t>(index);
        best_d2 = d2;
      }
    }
    // A lane found beyond the start region ends the spreading there.
    if (best >= 0 && region != static_cast<uint32_t>(start)) continue;
    const uint32_t connections = std::min<uint32_t>(regions.connection_count(region), 10);
    for (uint32_t c = 0; c < connections; ++c) {
      const uint32_t next = regions.connected(region, c);
      if (next >= regions.count() || road_region_stamp(next) == stamp) continue;
      if (max_distance != nullptr) {
        vector3d lo, hi;
        if (regions.bounds(next, &lo, &hi)) {
          lo.y = hi.y = 0.0f;
          if (vector3d_sub(lo, p).length_squared() > max2 && vector3d_sub(hi, p).length_squared() > max2) continue;
        }
      }
      queue.push_back(next);
    }
  }
  return best;
}
