/*
 * Picks places for peds to appear around a viewer and decides whether that viewer would notice. A
 * search result's sidewalk link becomes a random point on its walking line, plus a direction and a
 * walk target, and the link is handed back only if the point passes the visibility test. The
 * script path does the same with a link it looks up near a random candidate and keeps between
 * calls under a lock. A separate atomic counter deals out directions around a circle to concurrent
 * sweeps.
 */
#include "world/peds/placement/viewer_spawn_placement.h"

#include <cmath>
#include <cstdlib>

#include "core/locks/recursive_lock.h"
#include "core/math/vector4.h"
#include "entity/model/entity.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "entity/model/services/game_state.h"

ped_placement_settings g_ped_placement_settings = {20.0f, 60.0f, 10};
// The first index is the pair and the second one of its two results; readers take the one with the
// larger generation.
ped_spawn_search_result g_ped_spawn_results[2][2];

namespace {

constexpr float cone_cosine = 0.70710677f;  // cos(pi / 4)
constexpr float spawn_lift = 0.7f;

std::atomic<int32_t> g_ring_counter{0};

float xz_distance_squared(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

float random_unit() { return static_cast<float>(rand()) / 32767.0f; }

// A random point t along the link's walking line, moved sideways by the
// lateral factor times half its width and lifted; d runs from the end to
// the start, o is the sideways move.
vector3d link_spawn_point(sidewalk_link& link, float t, float lateral, vector3d& d, vector3d& o) {
  // Because d runs from end to start, subtracting d * t moves from the start toward the end. With
  // start (0,0,0), end (0,0,10), width 4, t 0.25 and lateral 1, d is (0,0,-10), o is (-2,0,0) and
  // the point is (-2,0.7,2.5).
  const vector3d s = link.get_start(), e = link.get_end();
  d = vector3d_sub(s, e);
  const vector3d across = vector3d_unit(vector3d(d.z, 0.0f, -d.x));
  o = vector3d_scale(across, link.get_width() * 0.5f * lateral);
  return vector3d_add(vector3d_add(vector3d_sub(s, vector3d_scale(d, t)), o), vector3d(0.0f, spawn_lift, 0.0f));
}

// The lock covers both point and link, which must change together because later calls reuse them.
struct script_candidate {
  recursive_lock lock{};
  vector3d point{0, 0, 0};
  sidewalk_link link{};
};
script_candidate& candidate() {
  static script_candidate c;
  return c;
}

}  // namespace

bool spawn_height_rule_holds(const vector3d& point, const vector3d& viewer) {
  // Height matters only to a viewer below y = 0; at or above it every point passes.
  return !(viewer.y < 0.0f) || std::fabs(point.y - viewer.y) <= ped_height_limit();
}

bool is_spawn_point_hidden(const vector3d& point, const vector3d& viewer, const vector3d& view_direction) {
  const vector3d n = vector3d_unit(vector3d_sub(point, viewer));
  // Anything 45 degrees or more off the view direction counts as hidden at any distance. The
  // comparison needs view_direction to be of unit length.
  if (cone_cosine >= vector3d_dot(n, view_direction)) return true;
  const float least = ped_radius_scale() * ped_min_visible_spawn_distance();
  if (xz_distance_squared(point, viewer) < least * least) return false;
  return spawn_height_rule_holds(point, viewer);
}

bool is_far_from_viewer(const vector3d& point, const vector3d& viewer) {
  const float least = min_fake_ped_radius();
  // Unlike is_spawn_point_hidden, this ignores where the viewer looks, so points behind it must be
  // far off too.
  return xz_distance_squared(point, viewer) >= least * least && spawn_height_rule_holds(point, viewer);
}

vector3d& spawn_direction_ring(vector3d& out, int32_t quadrant, float length) {
  const int32_t steps = g_ped_placement_settings.spawn_ring_steps;
  // One atomic step of the counter, so two sweeps at once neither repeat
  // nor skip a direction and the wrap stays exact.
  int32_t c = g_ring_counter.load(std::memory_order_relaxed);
  // A failed exchange reloads c, so the next value is worked out again from the current count. On
  // success c still holds the value before the step, which is the one this caller uses.
  while (!g_ring_counter.compare_exchange_weak(c, c + 1 > steps ? 0 : c + 1, std::memory_order_relaxed)) {
  }
  return spawn_direction_ring_at(out, quadrant, length, c);
}

vector3d& spawn_direction_ring_at(vector3d& out, int32_t quadrant, float length, int32_t counter) {
  const int32_t steps = g_ped_placement_settings.spawn_ring_steps;
  const float n = static_cast<float>(steps);
  // Each quadrant adds a quarter of the steps. With 10 steps, quadrant 1 and counter 2 the angle
  // is (2.5 + 2) * 0.628 = 2.826 radians. The step count must not be zero.
  const float angle = (n * 0.25f * static_cast<float>(quadrant) + static_cast<float>(counter)) * (6.28f / n);
  vector4 sc;
  vector4_sin_cos(sc, vector4(angle, angle, 0.0f, 0.0f));
  out = vector3d(length * sc.x, 0.0f, length * sc.y);
  return out;
}

int32_t spawn_direction_ring_next(int32_t counter) {
  // This wrap must match the one in spawn_direction_ring, since both advance the same counter.
  return counter + 1 > g_ped_placement_settings.spawn_ring_steps ? 0 : counter + 1;
}

int32_t spawn_direction_ring_take(int32_t count) {
  int32_t c = g_ring_counter.load(std::memory_order_relaxed);
  int32_t next;
  do {
    next = c;
    // Reserves count values in a single exchange and returns the first. With 10 steps, counter 9
    // and count 3, the caller owns 9, 10 and 0, and the counter is left at 1.
    for (int32_t i = 0; i < count; ++i) next = spawn_direction_ring_next(next);
  } while (!g_ring_counter.compare_exchange_weak(c, next, std::memory_order_relaxed));
  return c;
}

void spawn_direction_ring_reset() { g_ring_counter.store(0); }

vector3d& spawn_candidate_near_viewer(vector3d& out, const vector3d& viewer, const vector3d& d, bool check,
                                      float distance, float second_distance) {
  // The spread along d grows with height above 20: it is 0.5 at y = 20 and 1.0 at y = 40.
  const float spread = viewer.y > 20.0f ? viewer.y / 20.0f * 0.5f : 0.5f;
  const float a = random_unit() * distance - distance / 2.0f;
  const float b = random_unit() * (spread * distance) - spread * distance / 2.0f;
  vector3d base = viewer;
  if (entity* hero = game_hero_entity()) {
    vector3d velocity;
    hero->get_abs_velocity(velocity);
    // Leads the hero by three seconds of its horizontal velocity, so the candidate suits where it
    // is heading.
    base = vector3d(base.x + velocity.x * 3.0f, base.y, base.z + velocity.z * 3.0f);
  }
  out = vector3d_add(vector3d_add(base, vector3d_scale(d, b)), vector3d_scale(vector3d(d.z, 0.0f, d.x), a));
  // A visible candidate is replaced by a point straight ahead of the viewer itself, without the
  // lead, at the mean of the two distances: 100 and 60 give 80.
  if (check && !is_spawn_point_hidden(out, viewer, d))
    out = vector3d_add(viewer, vector3d_scale(d, (distance + second_distance) / 2.0f));
  return out;
}

const ped_spawn_search_result& ped_spawn_newest_result(uint32_t pair) {
  const ped_spawn_search_result& a = g_ped_spawn_results[pair][0];
  const ped_spawn_search_result& b = g_ped_spawn_results[pair][1];
  // Equal generations keep the first result.
  return b.generation.load(std::memory_order_acquire) > a.generation.load(std::memory_order_acquire) ? b : a;
}

sidewalk_link spawn_point_on_search_result(const ped_spawn_search_result& result, uint32_t slot,
                                           vector3d& position, vector3d& direction, vector3d& target,
                                           const vector3d& viewer, const vector3d& view_direction, float lateral) {
  if (slot >= ped_spawn_search_result::slot_count) {
    position = result.position;
    target = result.position;
    direction = vector3d(0, 0, 0);
    return sidewalk_link();
  }
  // Works on a copy, as the result is const and the link is passed on by mutable reference.
  sidewalk_link link = result.slots[slot];
  return spawn_point_on_result_link(link, result.position, position, direction, target, viewer, view_direction,
                                    lateral);
}

sidewalk_link spawn_point_on_result_link(sidewalk_link& link, const vector3d& result_position, vector3d& position,
                                         vector3d& direction, vector3d& target, const vector3d& viewer,
                                         const vector3d& view_direction, float lateral) {
  position = result_position;
  target = result_position;
  direction = vector3d(0, 0, 0);
  if (link.kind() == 0 || !link.valid()) return sidewalk_link();
  const float t = random_unit();
  vector3d d, o;
  position = link_spawn_point(link, t, lateral, d, o);
  // On this refusal position already holds the rejected point while target is still the result's
  // position, so callers must go by the returned link.
  if (!is_spawn_point_hidden(position, viewer, view_direction)) return sidewalk_link();
  direction = d;
  target = vector3d_add(link.get_end(), o);
  return link;
}

sidewalk_link spawn_point_from_newest_result(uint32_t slot, vector3d& position, vector3d& direction,
                                             vector3d& target, const vector3d& viewer,
                                             const vector3d& view_direction, float lateral) {
  return spawn_point_on_search_result(ped_spawn_newest_result(ped_spawn_pair_full), slot, position, direction,
                                      target, viewer, view_direction, lateral);
}

sidewalk_link peds_spawn_point_near_point(uint8_t& refresh, vector3d& position, vector3d& direction,
                                          vector3d& target, const vector3d& point, const vector3d& view_direction,
                                          float lateral, float distance, float second_distance) {
  // Drawn before the candidate's own two draws; moving it would change the outcome for a given
  // seed.
  const float t = random_unit();
  script_candidate& c = candidate();
  recursive_lock_guard hold(&c.lock);
  // Clearing refresh lets a caller try again on the same link, each time at a new random point
  // along it.
  if (refresh != 0) {
    refresh = 0;
    spawn_candidate_near_viewer(c.point, point, view_direction, false, distance, second_distance);
    c.link = nearest_sidewalk_link(c.point);
  }
  position = c.point;
  // Here and on the refusal below, direction and target keep the caller's values; only position
  // has been written.
  if (!c.link.valid()) return c.link;
  vector3d d, o;
  position = link_spawn_point(c.link, t, lateral, d, o);
  if (!is_spawn_point_hidden(position, point, view_direction)) return sidewalk_link();
  direction = d;
  target = vector3d_add(c.link.get_end(), o);
  return c.link;
}
