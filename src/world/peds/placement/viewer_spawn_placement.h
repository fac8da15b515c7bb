#pragma once
// Peds are put into the world out of the viewer's sight: behind the viewer,
// or in front of it but far enough away. The hidden and distance tests, the
// ring of directions the spawn-position search sweeps around the viewer,
// the search's results and the choice of a spawn point on one of their
// sidewalk links, and the random point near the viewer that scripts ask for.
//
// The tests are pure. The ring counter is stepped atomically (the near and
// far searches may sweep it from two workers at once). A search result is
// written by its job and then published by storing its generation with
// release; readers load the generations with acquire before they read the
// newer result. The script candidate is guarded by a recursive lock.

#include <atomic>
#include <cstdint>

#include "ai/civilian/sidewalk_link.h"
#include "core/math/vector3d.h"

// The height rule: the vertical limit applies only while the viewer is below
// height 0 (tunnels and underground stations).
bool spawn_height_rule_holds(const vector3d& point, const vector3d& viewer);
// Outside the 45-degree view cone (its boundary counts as outside), or
// inside it at least the scaled minimum visible distance away on the ground
// and within the height rule. A zero view direction hides every point.
bool is_spawn_point_hidden(const vector3d& point, const vector3d& viewer, const vector3d& view_direction);
// At least min_fake_ped_radius away on the ground, within the height rule.
bool is_far_from_viewer(const vector3d& point, const vector3d& viewer);

// (length sin a, 0, length cos a) with a = (N / 4 quadrant + c) 6.28 / N, N
// the ring steps and c the ring counter, which then steps through 0 .. N
// (N + 1 values) and back to 0.
vector3d& spawn_direction_ring(vector3d& out, int32_t quadrant, float length);
// The same direction at ring counter value `counter`, the counter left alone.
vector3d& spawn_direction_ring_at(vector3d& out, int32_t quadrant, float length, int32_t counter);
// The ring counter's value after `counter`.
int32_t spawn_direction_ring_next(int32_t counter);
// Takes `count` steps of the ring counter in one and answers the first value
// taken: spawn_direction_ring_at with it and the values after it gives the
// directions `count` calls of spawn_direction_ring would.
int32_t spawn_direction_ring_take(int32_t count);
// The ring counter, for tests of its wrap.
void spawn_direction_ring_reset();

// The view used when a point is chosen near the viewer: a random point
// across and along the view direction from the viewer (moved by 3 s of the
// hero's level velocity); with check, a point that is not hidden is
// replaced by one straight ahead at the mean of the two distances.
vector3d& spawn_candidate_near_viewer(vector3d& out, const vector3d& viewer, const vector3d& view_direction,
                                      bool check, float distance, float second_distance);

// One spawn-position search result: eight candidate links, the viewer
// position the search used and its generation.
struct ped_spawn_search_result {
  static constexpr uint32_t slot_count = 8;
  sidewalk_link slots[slot_count];
  vector3d position{0, 0, 0};
  std::atomic<uint32_t> generation{0};

  // Stores the generation with release once the slots and position are
  // written.
  void publish(uint32_t generation_value) { generation.store(generation_value, std::memory_order_release); }
};
// Pair 0 for full peds, pair 1 for fake peds; of a pair the result with the
// greater generation is the newer.
inline constexpr uint32_t ped_spawn_pair_full = 0;
inline constexpr uint32_t ped_spawn_pair_fake = 1;
extern ped_spawn_search_result g_ped_spawn_results[2][2];
// The newer result of a pair (generations read with acquire).
const ped_spawn_search_result& ped_spawn_newest_result(uint32_t pair);

// A random point along link `slot` of the result, moved sideways by the
// lateral factor times half the link's width and raised 0.7; a copy of the
// link when the point is hidden (direction from the link's end towards its
// start, target its end), else the default link. The position starts as
// the result's; the direction as zero.
sidewalk_link spawn_point_on_search_result(const ped_spawn_search_result& result, uint32_t slot,
                                           vector3d& position, vector3d& direction, vector3d& target,
                                           const vector3d& viewer, const vector3d& view_direction, float lateral);
// The same for a link and position already copied out of a result, so that
// a caller can hold the result's lock for the copy alone. The link's
// geometry is worked out in place (the copy's own), so that further tries
// on the same copy find it done.
sidewalk_link spawn_point_on_result_link(sidewalk_link& link, const vector3d& result_position, vector3d& position,
                                         vector3d& direction, vector3d& target, const vector3d& viewer,
                                         const vector3d& view_direction, float lateral);
sidewalk_link spawn_point_from_newest_result(uint32_t slot, vector3d& position, vector3d& direction,
                                             vector3d& target, const vector3d& viewer,
                                             const vector3d& view_direction, float lateral);

// With the refresh flag (cleared here) a new candidate near the point and
// the sidewalk link nearest it are kept; then a random point along the kept
// link as on a search result (the candidate itself while no link is kept).
sidewalk_link peds_spawn_point_near_point(uint8_t& refresh, vector3d& position, vector3d& direction,
                                          vector3d& target, const vector3d& point, const vector3d& view_direction,
                                          float lateral, float distance, float second_distance);
