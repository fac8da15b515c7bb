/*
 * Finds places to put a ped by clipping sidewalk edges to a ring and wedge around a centre, with
 * marked navmesh cells as the fallback. Control runs from a find function through the segment walk
 * to segment_visitor::visit, which cuts an edge to the two circles, then to clip_to_wedge and on
 * to a finder's accept, whose return value decides whether the walk goes on. Finders write
 * straight into the caller's variables. The navmesh half picks a start cell under a lock, then
 * steps across neighbours for a point to face. The same stepping serves wandering peds through
 * ped_navmesh_answers.
 */
#include "world/peds/placement/ped_spawn_search.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/civilian/wander/wander_module.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/traffic/road/road_network.h"
#include "ai/transitions/transition_bindings.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/geometry/geometry.h"
#include "core/math/geometry/segment_geometry.h"
#include "physics/collision/queries/line_info.h"
#include "world/peds/crowd/ped_settings.h"

namespace {

// The wedge's two edges are tested as finite segments from the centre, so this has to reach past
// the outer radius: a crossing farther out is not found.
constexpr float wedge_ray_length = 300.0f;

// Height is ignored, which makes the search ring an upright cylinder. The result is squared, so it
// is compared with squared radii.
float xz_distance_squared(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Minus half pi becomes one and a half pi. Exactly two pi is left alone and stays distinct from 0,
// so a wedge from 0 to two pi is not mistaken for the equal-angles case.
float normalise_angle(float t) {
  // An angle many turns out (a script's argument) is brought within a turn at
  // once: a turn at a time would take ages, and past 2^24 radians adding one
  // changes nothing, so the loops would never end.
  if (!(std::fabs(t) <= 64.0f * two_pi)) t = std::fmod(t, two_pi);
  while (t < 0.0f) t += two_pi;
  while (t > two_pi) t -= two_pi;
  return t;
}

// (x cos t + z sin t, y, z cos t - x sin t).
vector3d rotated(const vector3d& v, float t) {
  // A quarter turn takes (0, 0, 1) to (1, 0, 0). angle_of counts angles in the same sense, and the
  // two must agree or the wedge rays would not bound the angles tested.
  const float c = std::cos(t), s = std::sin(t);
  return vector3d(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}

// The weight t belongs to p0: 1 gives p0 and 0 gives p1, the reverse of the usual order.
vector3d lerp_pieces(const vector3d& p0, const vector3d& p1, float t) {
  return vector3d_add(vector3d_scale(p0, t), vector3d_scale(p1, 1.0f - t));
}

// The divisor fits a RAND_MAX of 32767, which gives 0 to 1 with both ends possible.
float random_unit() { return static_cast<float>(rand()) / 32767.0f; }

// p1 on an even draw unless the position lies on it, else p0.
const vector3d& facing_end(const vector3d& p0, const vector3d& p1, const vector3d& position) {
  // The draw comes first, so a call uses one random number whichever end it returns. The limit is
  // on a squared length, 0.01 units, and keeps the facing direction from having no length.
  const bool even = (rand() & 1) == 0;
  return even && vector3d_sub(p1, position).length_squared() >= 0.0001f ? p1 : p0;
}

// The output is left untouched when the node has no state.
bool node_position(uint16_t node, vector3d& out) {
  const road_node_state* s = road_node_get_state(node);
  if (s == nullptr) return false;
  out = s->position;
  return true;
}

// The edge joins the nodes of one side at the segment's two ends. If either lacks a state the edge
// is passed over, and false lets the walk continue.
bool offer_edge(sidewalk_visitor& visitor, const road_segment* segment, uint32_t side) {
  vector3d a, b;
  if (!node_position(segment->node[0][side], a) || !node_position(segment->node[1][side], b)) return false;
  return visitor.visit(a, b, segment, side);
}

bool side_closed(const road_segment* s, uint32_t side) { return (s->side_flags[side] & road_segment::side_closed) != 0; }

// The navmesh search's cursor and current cell, for the whole run.
struct navmesh_search_state {
  recursive_lock lock{};
  // Index of the marked cell to take next, one past the current one; the search wraps it to 0 at
  // the end of the list.
  uint32_t cursor = 0;
  // Outlives the call that chose it: a search without the restart flag takes it again without
  // testing it against the new centre.
  navmesh_cell* current = nullptr;
};
navmesh_search_state& search_state() {
  static navmesh_search_state s;
  return s;
}

}  // namespace

// ---- visitors ----

bool sidewalk_visitor::visit(const vector3d&, const vector3d&, const road_segment*, uint32_t) { return false; }

// The rays are worked out once from the normalised angles, so changing an angle or the direction
// later would leave them out of step.
segment_visitor::segment_visitor(const vector3d& c, const vector3d& d, float inner, float outer, float a, float b)
    : centre(c), direction(d), inner_radius(inner), outer_radius(outer), angle_a(normalise_angle(a)),
      angle_b(normalise_angle(b)) {
  ray_direction_a = rotated(direction, angle_a);
  ray_direction_b = rotated(direction, angle_b);
}

bool segment_visitor::accept(const vector3d&, const vector3d&, const road_segment*, uint32_t) { return false; }

// Cuts in a fixed order: outer circle, inner circle, wedge. With the centre at the origin, radii
// 65 and 100 and a level edge from x -200 to 200 at z 60, the foot is (0, 60). The half chords are
// 80 and 25, so the pieces run from x -80 to -25 and from 80 to 25.
bool segment_visitor::visit(const vector3d& a, const vector3d& b, const road_segment* segment, uint32_t side) {
  const vector3d q = segment_nearest_point(centre, a, b);
  const float q2 = xz_distance_squared(q, centre);
  const float r2 = outer_radius * outer_radius;
  // The nearest point decides for the whole edge: if it is not inside the outer circle, no part of
  // the edge is.
  if (!(q2 < r2)) return false;
  // Ends beyond the outer circle come in to where the edge leaves it,
  // measured from the foot of the centre on the edge's line: measured from
  // the nearest point, which sits at an end when the foot lies off the edge,
  // the chord's half length would miss the circle.
  vector3d foot;
  closest_point_on_line(centre, a, b, &foot);
  // Rounding can take the difference just below zero when the line grazes the circle; the clamp
  // keeps the root real.
  const float h = std::sqrt(std::fmax(r2 - xz_distance_squared(foot, centre), 0.0f));
  vector3d ends[2] = {a, b};
  for (vector3d& e : ends)
    if (xz_distance_squared(e, centre) > r2 + 0.0001f)
      e = vector3d_add(foot, vector3d_scale(vector3d_unit(vector3d_sub(e, foot)), h));
  // A tiny or negative inner radius means there is no hole to cut out.
  if (inner_radius < 0.0001f) return clip_to_wedge(ends[0], ends[1], segment, side);

  const float i2 = inner_radius * inner_radius;
  // With its nearest point outside the inner circle the edge never enters the hole, so it stays in
  // one piece.
  if (q2 > i2) return clip_to_wedge(ends[0], ends[1], segment, side);
  // The inner circle splits the edge: each end outside it keeps the part
  // from that end inward to the circle, so the second piece runs against
  // the edge. The circle is met half a chord from the foot on the line, as
  // with the outer circle.
  const float k = std::sqrt(std::fmax(i2 - xz_distance_squared(foot, centre), 0.0f));
  // Uses the ends already brought in to the outer circle. An edge lying wholly inside the inner
  // circle yields no piece, and an accepted first piece means the second is not offered.
  for (const vector3d& e : ends) {
    if (!(xz_distance_squared(e, centre) > i2)) continue;
    const vector3d inner_end = vector3d_add(foot, vector3d_scale(vector3d_unit(vector3d_sub(e, foot)), k));
    if (clip_to_wedge(e, inner_end, segment, side)) return true;
  }
  return false;
}

float segment_visitor::angle_of(const vector3d& p) const {
  // The arc sine turned into an arc cosine gives 0 to pi, which cannot tell left from right; the
  // ground-plane cross product below supplies the side.
  const vector3d n = vector3d_unit(vector3d_sub(p, centre));
  // fast_asin clamps the dot to [-1, 1]: a point straight along the
  // direction may round a hair past 1.
  float angle = half_pi - fast_asin(vector3d_dot(n, direction));
  // With direction (0, 0, 1), a level point straight along -x has dot 0 and cross product -1, so
  // half pi becomes minus half pi and then one and a half pi.
  if (direction.z * n.x - direction.x * n.z < 0.0f) angle = -angle;
  while (angle < 0.0f) angle += two_pi;
  return angle;
}

bool segment_visitor::angle_inside(float angle) const {
  // When a is the larger angle the wedge runs through zero: from one and a half pi to half pi,
  // angle 0 is inside and pi is outside.
  if (angle_b > angle_a) return angle_a <= angle && angle <= angle_b;
  return angle < angle_b || angle > angle_a;
}

bool segment_visitor::clip_to_wedge(const vector3d& p0, const vector3d& p1, const road_segment* segment,
                                    uint32_t side) {
  // Equal angles must leave here, since angle_inside has no meaning for a wedge without width.
  if (angle_a == angle_b) return accept(p0, p1, segment, side);
  // Which ends lie inside picks the case below; the ray crossings then supply the new ends.
  const bool in0 = angle_inside(angle_of(p0)), in1 = angle_inside(angle_of(p1));
  vector3d crossing_a, crossing_b;
  const bool has_a = segments_intersect_xz(
      p0, p1, centre, vector3d_add(centre, vector3d_scale(ray_direction_a, wedge_ray_length)), crossing_a);
  const bool has_b = segments_intersect_xz(
      p0, p1, centre, vector3d_add(centre, vector3d_scale(ray_direction_b, wedge_ray_length)), crossing_b);
  // With no crossing at all this still names crossing_b, which then holds no result, so its uses
  // are guarded by has_a or has_b.
  const vector3d& either = has_a ? crossing_a : crossing_b;

  // Two slots are enough, as no case below adds more than two pieces.
  vector3d pieces[2][2];
  int count = 0;
  auto add = [&](const vector3d& s, const vector3d& e) {
    pieces[count][0] = s;
    pieces[count][1] = e;
    ++count;
  };
  // Both ends outside can still mean the edge passes through the wedge, but that takes a crossing
  // with both rays. The piece then runs from ray a to ray b, whichever way the edge ran.
  if (!in0 && !in1) {
    if (has_a && has_b) add(crossing_a, crossing_b);
  } else if (!in0) {
    if (has_a || has_b) add(either, p1);
  } else if (!in1) {
    if (has_a || has_b) add(p0, either);
  } else if (has_a && has_b) {
    // A wedge wider than a half turn cuts the piece twice.
    const bool a_nearer =
        vector3d_sub(crossing_a, p0).length_squared() < vector3d_sub(crossing_b, p0).length_squared();
    // The stretch between the two crossings lies outside the wedge. What remains is p0 to the
    // nearer crossing and the farther crossing to p1, so ordering them by distance from p0
    // matters.
    add(p0, a_nearer ? crossing_a : crossing_b);
    add(a_nearer ? crossing_b : crossing_a, p1);
  } else {
    add(p0, p1);
  }
  for (int i = 0; i < count; ++i)
    if (accept(pieces[i][0], pieces[i][1], segment, side)) return true;
  return false;
}

// The outputs are held as references, so the caller's variables must outlive the finder.
spawn_finder_any::spawn_finder_any(vector3d& position, vector3d& dir, vector3d& target, const vector3d& c,
                                   const vector3d& search_direction, float inner, float outer, float a, float b)
    : segment_visitor(c, search_direction, inner, outer, a, b), out_position(position), out_direction(dir),
      out_target(target) {}

// Position and target get the same offset, which cancels in the direction: the ped faces along the
// edge. The direction keeps its length and is not a unit vector.
bool spawn_finder_any::accept(const vector3d& p0, const vector3d& p1, const road_segment* segment, uint32_t side) {
  const vector3d o = sidewalk_lateral_offset(segment, side);
  const float t = random_unit();
  out_position = vector3d_add(lerp_pieces(p0, p1, t), o);
  out_target = vector3d_add(facing_end(p0, p1, out_position), o);
  out_direction = vector3d_sub(out_target, out_position);
  return true;
}

spawn_finder_closest::spawn_finder_closest(vector3d& position, vector3d& dir, vector3d& target, const vector3d& c,
                                           const vector3d& search_direction, float inner, float outer, float a,
                                           float b)
    : segment_visitor(c, search_direction, inner, outer, a, b), out_position(position), out_direction(dir),
      out_target(target) {}

// Compares this piece's nearest point with the kept position, which is a random point on its own
// piece. If the kept position is 50 away, a piece coming within 40 replaces it, and the new
// position is again drawn anywhere along that piece.
bool spawn_finder_closest::accept(const vector3d& p0, const vector3d& p1, const road_segment* segment,
                                  uint32_t side) {
  const vector3d q = segment_nearest_point(centre, p0, p1);
  // The flag has to be tested first: until a piece is kept, the output position still holds
  // whatever the caller left there.
  if (found != 0 &&
      !(vector3d_sub(out_position, centre).length_squared() > vector3d_sub(q, centre).length_squared()))
    return false;
  found = 1;
  const vector3d o = sidewalk_lateral_offset(segment, side);
  const float t = random_unit();
  out_position = lerp_pieces(p0, p1, t);
  out_target = vector3d_add(facing_end(p0, p1, out_position), vector3d_scale(o, 2.0f));
  out_direction = vector3d_sub(out_target, out_position);
  // Refusing even a kept piece makes the walk go on to the remaining segments.
  return false;
}

// ---- the walk over the sidewalks ----

bool sidewalk_segment_usable(const road_segment* s) {
  if (side_closed(s, 0) && side_closed(s, 1)) return false;
  if (((s->side_flags[0] | s->side_flags[1]) & road_segment::side_open) != 0) return false;
  const road_profile* p = road_network_profile(s);
  return p != nullptr && p->road_width > 0.0f;
}

bool sidewalk_visit_all(sidewalk_visitor& visitor) {
  if (g_road_network == nullptr) return false;
  const uint32_t count = g_road_network->segments.count;
  for (uint32_t i = 0; i < count; ++i) {
    // An index without a segment is skipped and does not end the walk.
    const road_segment* s = road_network_segment(i);
    if (s != nullptr && sidewalk_segment_usable(s) && sidewalk_visit_segment(visitor, s)) return true;
  }
  return false;
}

// Call this for segments that passed sidewalk_segment_usable: with both sides closed, the first
// test would still offer side 1.
bool sidewalk_visit_segment(sidewalk_visitor& visitor, const road_segment* segment) {
  if (side_closed(segment, 0)) return offer_edge(visitor, segment, 1);
  if (side_closed(segment, 1)) return offer_edge(visitor, segment, 0);
  const uint32_t first = (rand() & 1) == 0 ? 1u : 0u;
  // The second side is offered only if the first did not stop the walk.
  return offer_edge(visitor, segment, first) || offer_edge(visitor, segment, 1u - first);
}

// Segments come in index order, so chance decides the side, the point and the facing but not which
// segment is favoured. On false the outputs are untouched.
bool find_any_spawn_point(vector3d& position, vector3d& direction, vector3d& target, const vector3d& centre,
                          const vector3d& search_direction, float inner, float outer, float a, float b) {
  spawn_finder_any finder(position, direction, target, centre, search_direction, inner, outer, a, b);
  return sidewalk_visit_all(finder);
}

bool find_closest_spawn_point(vector3d& position, vector3d& direction, vector3d& target, const vector3d& centre,
                              const vector3d& search_direction, float inner, float outer, float a, float b) {
  spawn_finder_closest finder(position, direction, target, centre, search_direction, inner, outer, a, b);
  // The walk's own result is no use here, because this finder's accept returns false even for a
  // piece it keeps.
  sidewalk_visit_all(finder);
  return finder.found != 0;
}

bool peds_find_spawn_point_with_fallback(bool closest, vector3d& position, vector3d& direction, vector3d& target,
                                         const vector3d& centre, const vector3d& search_direction, float inner,
                                         float outer, float a, float b) {
  const bool found =
      closest ? find_closest_spawn_point(position, direction, target, centre, search_direction, inner, outer, a, b)
              : find_any_spawn_point(position, direction, target, centre, search_direction, inner, outer, a, b);
  if (found) return true;
  // A local flag, so each fallback starts again from the first marked cell and replaces the shared
  // current cell.
  uint8_t restart = 1;
  navmesh_cell* cell = nullptr;
  // The wedge angles are not passed on, so the fallback may answer in any direction. A negative
  // inner radius becomes 0 because the navmesh search would read it as the ped settings' radius.
  // On failure the position has been set to zero.
  if (navmesh_spawn_point_search(restart, position, direction, target, centre, &cell, inner < 0.0f ? 0.0f : inner,
                                 outer) == nullptr)
    return false;
  snap_to_ground(position);
  return true;
}

// ---- geometry ----

vector3d segment_nearest_point(const vector3d& point, const vector3d& a, const vector3d& b) {
  vector3d q;
  closest_point_on_segment(point, a, b, &q);
  return q;
}

bool segments_intersect_xz(const vector3d& p0, const vector3d& p1, const vector3d& q0, const vector3d& q1,
                           vector3d& out) {
  auto overlap = [](float a0, float a1, float b0, float b1) {
    return std::fmax(a0, a1) >= std::fmin(b0, b1) && std::fmax(b0, b1) >= std::fmin(a0, a1);
  };
  if (!overlap(p0.x, p1.x, q0.x, q1.x) || !overlap(p0.z, p1.z, q0.z, q1.z)) return false;
  const float ax = p1.x - p0.x, az = p1.z - p0.z;
  const float bx = q0.x - q1.x, bz = q0.z - q1.z;
  const float cx = p0.x - q0.x, cz = p0.z - q0.z;
  const float f = az * bx - ax * bz;
  // Checks that v / f lies in 0 to 1 without dividing; a negative f reverses both comparisons.
  auto between = [f](float v) { return f > 0.0f ? v >= 0.0f && v <= f : v <= 0.0f && v >= f; };
  const float d = bz * cx - bx * cz;
  if (!between(d)) return false;
  const float e = ax * cz - az * cx;
  if (!between(e)) return false;
  // Segments on one line have f, d and e all 0 and pass both range tests, so this must come before
  // the division by f.
  if (std::fabs(f) < 0.0001f) return false;
  auto rounded = [f](float num) { return (num >= 0.0f) == (f >= 0.0f) ? num + f / 2.0f : num - f / 2.0f; };
  out = vector3d(p0.x + rounded(d * ax) / f, p0.y, p0.z + rounded(d * az) / f);
  return true;
}

vector3d sidewalk_lateral_offset(const road_segment* segment, uint32_t side) {
  vector3d s, e;
  const road_profile* profile = road_network_profile(segment);
  if (profile == nullptr || !node_position(segment->node[0][side], s) || !node_position(segment->node[1][side], e))
    return vector3d(0, 0, 0);
  // For an edge running along +z this points along +x, so a positive scale moves side 0 toward +x
  // and side 1 toward -x.
  vector3d perpendicular(e.z - s.z, 0.0f, -(e.x - s.x));
  perpendicular.normalize();
  // A sidewalk 4 wide gives half of 2.8, an offset of 1.4; at a width of 1.2 the offset is 0.
  float scale = 0.5f * (profile->sidewalk_width + 0.2f - 1.4f);
  if (side == 1) scale = -scale;
  return vector3d_scale(perpendicular, scale);
}

// ---- the marked navmesh cells ----

bool navmesh_cell_is_ped_cell(const navmesh_cell* cell) {
  return cell->kind_code() != 0 || (cell->kind & cell_kind_special_mark) != 0;
}

vector3d& navmesh_cell_random_point(vector3d& out, const navmesh_cell* came_from, const navmesh_cell* cell,
                                    navmesh_cell** next) {
  if (cell == nullptr) cell = came_from;
  // A cell without an owner also gives the zero point. The next cell is not written on this path,
  // so the caller's value stays.
  if (cell == nullptr || cell->owner == nullptr) {
    out = vector3d(0, 0, 0);
    return out;
  }
  // TODO(ai): cells whose neighbours come from the navmesh's neighbour query
  // (kinds 0x20, 0x40) take it only with a link word, which no caller here
  // passes; they walk their stored neighbours like any other cell.
  const int32_t s = rand() % 3;
  int32_t edge = -1;
  // Tries the three edges from a random start: with s at 1 the order is 0, 2, 1.
  for (int32_t step = 2; step >= 0 && edge < 0; --step) {
    const int32_t k = (s + step) % 3;
    const navmesh_cell* n = cell->neighbor[k];
    // Leaving out the cell come from keeps a walker from turning straight back.
    if (n != nullptr && n != came_from && navmesh_cell_is_ped_cell(n)) {
      edge = k;
      if (next != nullptr) *next = const_cast<navmesh_cell*>(n);
    }
  }
  if (edge < 0) {
    edge = s;
    // Naming the cell itself means the walker stays here for this step.
    if (next != nullptr) *next = const_cast<navmesh_cell*>(cell);
  }
  vector3d a, b;
  cell_lerp_edge_toward_apex(cell, edge, &a, &b, 0.05f);
  // Gives 0.1 to 0.9, which keeps the point clear of the edge's two ends.
  const float u = random_unit() * 0.8f + 0.1f;
  out = vector3d_add(vector3d_scale(a, u), vector3d_scale(b, 1.0f - u));
  return out;
}

vector3d& navmesh_cell_point(vector3d& out, const navmesh_cell* cell) {
  return navmesh_cell_random_point(out, cell, cell, nullptr);
}

navmesh_cell* navmesh_cell_near(const vector3d& position, navmesh** mesh) {
  constexpr float reach = 2.0f;
  const region* r = find_pathfinding_region(position);
  // The region must be loaded before its graph is asked for.
  if (r == nullptr || !ai_world().pf_is_loaded(r)) return nullptr;
  const auto* graph = static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r));
  navmesh_cell* cell = nullptr;
  float distance = FLT_MAX;
  navmesh* found = region_data_find_cell(graph, position, &cell, vector3d(0.0f, 1.0f, 0.0f), 0, &distance, false, 0);
  // The distance starts at FLT_MAX, so a query that does not set it fails the reach test.
  if (found == nullptr || cell == nullptr || !(std::fabs(distance) <= reach)) return nullptr;
  if (mesh != nullptr) *mesh = found;
  return cell;
}

navmesh_cell* navmesh_spawn_point_at(const vector3d& position, vector3d& point, navmesh** mesh) {
  navmesh* found = nullptr;
  navmesh_cell* cell = navmesh_cell_near(position, &found);
  if (cell == nullptr) return nullptr;
  navmesh_cell_random_point(point, cell, cell, nullptr);
  if (mesh != nullptr) *mesh = found;
  return cell;
}

// The number tested is itself random and less than the cell count. With 10 cells, n might be 7 and
// start 5, testing cells 5, 6 and then 0 to 4.
bool navmesh_find_random_cell_point(vector3d& position, bool) {
  navmesh* mesh = nullptr;
  const navmesh_cell* own = navmesh_cell_near(position, &mesh);
  // The count check also guards the remainder below against dividing by zero.
  if (own == nullptr || mesh->cell_count() == 0) return false;
  const int32_t n = rand() % static_cast<int32_t>(mesh->cell_count());
  if (n < 1) return false;
  const int32_t start = rand() % n;
  vector3d own_facing;
  cell_surface_normal(own, &own_facing, false);
  const vector3d up(0.0f, 1.0f, 0.0f);
  for (int32_t k = 0; k < n; ++k) {
    const navmesh_cell* c = mesh->cells.data[(start + k) % n];
    if (c == nullptr || c == own) continue;
    vector3d facing;
    cell_surface_normal(c, &facing, false);
    // For unit normals, a dot below 0.7 means more than about 45 degrees apart.
    if (vector3d_dot(facing, own_facing) < 0.7f && vector3d_dot(facing, up) < 0.7f) {
      cell_centroid(c, &position);
      return true;
    }
  }
  return false;
}

namespace {

navmesh_cell* wander_nearest_cell(const vector3d& position, vector3d* out, navmesh** mesh) {
  vector3d point = out != nullptr ? *out : position;
  navmesh_cell* cell = navmesh_spawn_point_at(position, point, mesh);
  if (cell != nullptr && out != nullptr) *out = point;
  return cell;
}

void wander_next_edge_point(vector3d* out, navmesh_cell* cell, navmesh_cell* previous, navmesh_cell** next,
                            navmesh**) {
  vector3d point(0, 0, 0);
  // The previous cell goes in as the one come from, so its place in the argument order differs
  // from this function's own.
  navmesh_cell_random_point(point, previous, cell, next);
  if (out != nullptr) *out = point;
}

bool wander_region_loaded(const navmesh* mesh) {
  return mesh != nullptr && mesh->owner_region != nullptr && ai_world().pf_is_loaded(mesh->owner_region);
}

}  // namespace

void ped_navmesh_answers(ai_world_services& s) {
  s.wander_nearest_cell = wander_nearest_cell;
  s.wander_next_edge_point = wander_next_edge_point;
  s.wander_region_loaded = wander_region_loaded;
}

// Returns the start cell, whose centroid is the position, while out_cell receives the cell that
// the walk toward the target reached.
navmesh_cell* navmesh_spawn_point_search(uint8_t& restart, vector3d& position, vector3d& direction,
                                         vector3d& target, const vector3d& centre, navmesh_cell** out_cell,
                                         float inner_radius, float outer_radius) {
  const float fallback = ped_radius_scale() * ped_spawn_radius();
  const float outer2 = outer_radius > 0.0f ? outer_radius * outer_radius : fallback * fallback;
  const float inner2 = inner_radius >= 0.0f ? inner_radius * inner_radius : fallback * fallback;
  navmesh_search_state& st = search_state();
  navmesh_cell* cell;
  {
    // The lock covers the shared cursor and current cell; the choice is copied to a local, and the
    // rest works on that copy after release.
    recursive_lock_guard hold(&st.lock);
    if (restart != 0) {
      restart = 0;
      const std::vector<navmesh_cell*>& cells = world_marked_cells();
      const uint32_t n = static_cast<uint32_t>(cells.size());
      st.current = n != 0 ? cells[0] : nullptr;
      st.cursor = 1;
      bool fits = false;
      // The test count bounds the loop, so the wrapping cursor cannot run forever. With three
      // cells none of which fits, 0, 1 and 2 are tested once each, and the cursor then wraps.
      for (uint32_t tested = 0; tested < n; ++tested) {
        vector3d c;
        cell_centroid(st.current, &c);
        const float d2 = xz_distance_squared(c, centre);
        if (d2 <= outer2 && d2 >= inner2 && std::fabs(c.y - centre.y) <= ped_height_limit()) {
          fits = true;
          break;
        }
        if (st.cursor >= n) st.cursor = 0;
        st.current = cells[st.cursor];
        ++st.cursor;
      }
      if (!fits && n != 0) st.current = cells[0];
    }
    cell = st.current;
  }
  position = vector3d(0, 0, 0);
  // The mark is tested on this call too, so it also applies to a cell kept from an earlier search.
  if (cell == nullptr || (cell->kind & cell_kind_special_mark) == 0) return nullptr;
  cell_centroid(cell, &position);
  navmesh_cell* walked = cell;
  navmesh_cell_random_point(target, cell, cell, &walked);
  // The limit is 2 units squared. Further tries step on from the cell last reached, with the start
  // cell as the one come from, so the walk does not step back into it.
  for (int tries = 0; tries < 2 && vector3d_sub(target, position).length_squared() < 4.0f; ++tries)
    navmesh_cell_random_point(target, cell, walked, &walked);
  if (out_cell != nullptr) *out_cell = walked;
  direction = vector3d_sub(target, position);
  return cell;
}

void snap_to_ground(vector3d& position) {
  if (line_check_hits(position, vector3d(position.x, position.y - 2.0f, position.z), nullptr)) return;
  line_info line;
  // With ground at height 10 and the point at 20, the short probe ends at 18 and misses; this one
  // runs from 50 down to -45 and, with nothing else in the way, puts the point at 11.
  if (line_check_hits(vector3d(position.x, position.y + 30.0f, position.z),
                      vector3d(position.x, position.y - 65.0f, position.z), &line))
    position = vector3d(line.hit_position.x, line.hit_position.y + 1.0f, line.hit_position.z);
}
