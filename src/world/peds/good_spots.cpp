/*
 * Searches at random for places round a centre point and pads the answer to a fixed length. Each
 * try sends a line out from the centre, stops it short of whatever it meets, raises the end point
 * and keeps it only over a loaded region. The direction carries over from one try to the next, so
 * the tries form a chain and not independent draws. One line_info serves the outward checks, with
 * both ends set again before each.
 */
#include "world/peds/good_spots.h"

#include <cstdlib>

#include "core/math/matrix4x4.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "world/streaming/regions/region.h"

namespace {

float unit_random() { return static_cast<float>(rand()) / 32767.0f; }

bool on_loaded_ground(const vector3d& p) {
  const region* r = find_district_for_point(p, nullptr);
  return r != nullptr && r->is_loaded();
}

// The world's standard line check against statics and entities.
bool world_line_check(line_info& line) {
  return line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_lineseg),
                              local_collision::shared_static_filter(
                                  local_collision::shared_static_filter_line_segment_test));
}

}  // namespace

bool find_good_spots(std::vector<vector3d>& out, int32_t count, vector3d centre, float outer, float inner,
                     float clearance) {
  (void)clearance;
  // A centre just below the ground plane is searched from above it.
  if (centre.y > -0.3f && centre.y < 0.0f) centre.y += 0.5f;
  if (!on_loaded_ground(centre)) {
    for (int32_t i = 0; i < count; ++i) out.push_back(centre);
    return false;
  }
  out.clear();
  line_info main_line;
  main_line.start = centre;
  vector3d d = vector3d_unit(vector3d(100.0f * unit_random(), 0.0f, 100.0f * unit_random()));
  const float inner_sq = inner * inner;
  int32_t found = 0;
  int32_t failures = 0;
  const vector3d up(0.0f, 1.0f, 0.0f);
  while (found < count && failures < good_spot_max_failures) {
    const float r = unit_random() * (outer - inner) + inner;
    // The span of 41 radians is about six and a half full turns, so the heading can come out
    // anywhere round the centre.
    const float angle = 4.0f + 41.0f * unit_random();  // radians: a pseudo-random turn
    const vector3d p = vector3d_add_scaled(centre, d, r);
    matrix4x4 turn;
    turn.set_rotation_about_axis(up, angle);
    const vector3d rel = vector3d_sub(p, centre);
    const vector3d q(centre.x + rel.x * turn.m[0][0] + rel.y * turn.m[1][0] + rel.z * turn.m[2][0],
                     centre.y + rel.x * turn.m[0][1] + rel.y * turn.m[1][1] + rel.z * turn.m[2][1],
                     centre.z + rel.x * turn.m[0][2] + rel.y * turn.m[1][2] + rel.z * turn.m[2][2]);
    main_line.start = centre;
    main_line.end = q;
    vector3d spot = world_line_check(main_line) ? vector3d_add_scaled(main_line.hit_position, main_line.hit_normal, 0.5f)
                                                : q;
    // Measured after the pull back and before the lift: with inner at 3, a wall met head-on at 2
    // leaves the spot 1.5 away, and the try fails.
    bool ok = vector3d_length_squared(vector3d_sub(spot, centre)) >= inner_sq;
    if (ok) {
      line_info lift(spot, vector3d(spot.x, spot.y + 4.0f, spot.z));
      if (world_line_check(lift))
        spot = lift.hit_position;
      else
        spot.y += 4.0f;
      lift.remove_from_check_list();
      ok = on_loaded_ground(spot);
      if (ok) {
        out.push_back(spot);
        ++found;
      }
    }
    const vector3d away = vector3d_sub(spot, centre);
    d = vector3d_length_squared(away) > 0.0f ? vector3d_unit(away) : vector3d(0.0f, 0.0f, 0.0f);
    // Failures add up over the whole search; a success does not reset them.
    if (!ok) ++failures;
  }
  // Taken before the padding, after which the size no longer tells how many were found.
  const bool all = static_cast<int32_t>(out.size()) == count;
  while (static_cast<int32_t>(out.size()) < count) out.push_back(centre);
  main_line.remove_from_check_list();
  return all;
}
