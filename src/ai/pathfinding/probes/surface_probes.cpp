/*
 * Casts rays against entities and static geometry to find ground, nearby surfaces and free paths
 * for pathfinding. Most probes share one pair of filters; the transition probe looks at static
 * geometry alone. The surface search works outwards in passes of growing radius, gathers the
 * surroundings once per pass, and falls back to a ray straight down when no pass hits. Results go
 * out through pointers or references that are written on a hit, so callers must look at the return
 * value or at what they passed in.
 */
#include "ai/pathfinding/probes/surface_probes.h"

#include <algorithm>
#include <cmath>

#include "core/math/vector4.h"
#include "entity/model/entity_base.h"
#include "physics/collision/subdivision/cached_gather.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

// Ties the largest search radius to the gather's cap, so that a change to either constant alone
// stops the build.
static_assert(best_surface_max_radius == local_collision_gather_radius_cap - 0.05f);

namespace {

const local_collision::entfilter_base* entity_filter() {
  return local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules);
}
const local_collision::static_colgeom_filter_base* static_filter() {
  return local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
}

vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d scale(const vector3d& v, float s) { return vector3d(v.x * s, v.y * s, v.z * s); }
vector3d below(const vector3d& p) { return vector3d(p.x, p.y - ground_probe_below_reach, p.z); }

}  // namespace

// Either output may be null, and on a miss both keep their old values.
bool probe_ground_below(const vector3d& p, vector3d* hit_point, vector3d* hit_normal) {
  line_info line(p, below(p));
  const bool hit = line.check_collision(entity_filter(), static_filter());
  if (hit) {
    if (hit_point != nullptr) *hit_point = line.hit_position;
    if (hit_normal != nullptr) *hit_normal = line.hit_normal;
  }
  line.remove_from_check_list();
  return hit;
}

bool probe_ground_below_entity(entity_base* e, vector3d* hit_point, vector3d* hit_normal) {
  if (e == nullptr) return false;
  // The probe starts inside the actor: its collisions are off meanwhile
  // (the collision filters read this bit), then back as they were.
  const bool actor = e->is_actor();
  const uint32_t were_on = e->flags & entity_base::flag_collisions;
  if (actor) e->flags &= ~entity_base::flag_collisions;
  vector3d from;
  e->get_abs_position(from);
  const bool hit = probe_ground_below(from, hit_point, hit_normal);
  // Puts back just the collision bit, so changes made to other flags during the probe survive.
  if (actor) e->flags = (e->flags & ~entity_base::flag_collisions) | were_on;
  return hit;
}

// Fills out with rising radii that end at the capped r, and returns how many. Below 8 there is one
// pass; for r = 12 there are 2 + 1 = 3, with radii 5.5, 10.5 and 12. The caller's array must have
// room for best_surface_max_passes entries.
uint32_t best_surface_pass_radii(float r, float* out) {
  r = std::min(r, best_surface_max_radius);
  if (r < 8.0f) {
    out[0] = r;
    return 1;
  }
  const uint32_t passes = 2 + static_cast<uint32_t>((r - 5.5f) / 5.0f);
  float radius = 5.5f;
  for (uint32_t i = 0; i < passes; ++i) {
    out[i] = radius;
    radius = std::min(radius + 5.0f, r);
  }
  return passes;
}

bool find_best_surface_pos(const vector3d& p, float r, line_info* out, const vector3d& preferred, bool diagonals,
                           bool horizontal_only) {
  float radii[best_surface_max_passes];
  const uint32_t passes = best_surface_pass_radii(r, radii);
  // Cleared before the search, so a miss cannot leave an earlier hit in out.
  if (out != nullptr) out->clear_collision();

  constexpr float half_root = 0.70710677f;
  // The diagonals come last so that a count of 7 leaves them out. Directions ruled out by
  // horizontal_only stay as zero vectors, which keeps the positions fixed. The preferred vector is
  // not normalised, so its length scales its own ray.
  const vector3d table[11] = {
      vector3d(preferred.x, horizontal_only ? 0.0f : preferred.y, preferred.z),
      horizontal_only ? vector3d(0, 0, 0) : vector3d(0, -1, 0),
      vector3d(0, 0, 1),
      vector3d(0, 0, -1),
      vector3d(1, 0, 0),
      vector3d(-1, 0, 0),
      horizontal_only ? vector3d(0, 0, 0) : vector3d(0, 1, 0),
      vector3d(half_root, 0, half_root),
      vector3d(-half_root, 0, half_root),
      vector3d(half_root, 0, -half_root),
      vector3d(-half_root, 0, -half_root),
  };
  const uint32_t directions = diagonals ? 11 : 7;

  bool found = false;
  // A hit ends the search after the current pass, whose remaining directions are still tried.
  for (uint32_t pass = 0; pass < passes && !found; ++pass) {
    cached_gather gather;
    gather.fill(p, radii[pass], entity_filter(), local_collision::static_filter_accept_all());
    float reach = radii[pass];
    for (uint32_t i = 0; i < directions; ++i) {
      const vector3d& v = table[i];
      // Skips the zero entries and a zero preferred direction. Written as a negated test, it skips
      // NaN too.
      if (!(vector3d_dot(v, v) > 0.0001f)) continue;
      line_info line(p, add(p, scale(v, reach)));
      if (!line.check_collision(entity_filter(), static_filter(), &gather, true)) continue;
      if (out != nullptr) *out = line;
      const vector3d d(line.hit_position.x - p.x, line.hit_position.y - p.y, line.hit_position.z - p.z);
      // Later rays are cut to the distance of this hit, so a later direction replaces it only with
      // a surface no farther away. A hit at 4 in the 5.5 pass leaves rays of length 4.
      reach = std::sqrt(vector3d_dot(d, d));
      found = true;
    }
  }
  // This last ray goes down even with horizontal_only, so that mode can still return the ground.
  if (!found) {
    line_info line(p, below(p));
    if (line.check_collision(entity_filter(), static_filter())) {
      if (out != nullptr) *out = line;
      found = true;
    }
  }
  return found;
}

// Only the heading from a to b counts, not the distance. The ray climbs at 45 degrees: from (0, 0,
// 0) towards (10, 0, 0) it ends at (3, 3, 0).
bool probe_step_clear(const vector3d& a, const vector3d& b) {
  const vector4 flat = vector4_normalize3(vector4(vector3d(b.x - a.x, 0.0f, b.z - a.z)));
  const vector3d step(flat.x, flat.y + 1.0f, flat.z);
  line_info line(a, add(a, scale(step, 3.0f)));
  return !line.check_collision(entity_filter(), static_filter());
}

bool is_leap_clear(const vector3d& from, const vector3d& to) {
  line_info line(from, to);
  return !line.check_collision(entity_filter(), static_filter());
}

// The listed codes probe along direction, the others against it. The ray starts 2 before p and
// ends 2 past it for a unit direction, so a surface on either side of p can be found. On a miss p
// stays as it was.
void probe_transition_surface(vector3d& p, const vector3d& direction, int32_t transition_code) {
  bool ahead = false;
  switch (transition_code) {
    case 1: case 2: case 5: case 7: case 8: case 13: case 14: ahead = true; break;
    default: break;
  }
  const vector3d d = ahead ? direction : scale(direction, -1.0f);
  line_info line(add(p, scale(d, -2.0f)), add(p, scale(d, 2.0f)));
  if (line.check_collision(local_collision::entfilter_reject_all(), static_filter())) p = line.hit_position;
}
