/*
 * Picks the point a swing attaches to, and reads the ends and slope of pole records. build_query
 * turns the hero's position, travel and offset into an origin, an ideal point and a cone; find
 * gathers candidates around that point, sorts them by cost and stops at the first that passes
 * validation. find_with_side_search calls find again to the left and right when the first try
 * fails and the cone is wide. The remembered blockers and the static lists are shared by all
 * finders, so two searches must not overlap.
 */
#include "hero/traversal/swing_anchor_finder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "core/memory/frame_scratch.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/model/measures/entity_position.h"
#include "entity/searches/entity_query.h"
#include "hero/traversal/anchor_candidates.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);
constexpr uint32_t remembered_capacity = 7;

// The pieces that stopped the last search's lines of sight. Only their
// identities are kept: the memory behind them may be gone by the next
// search, so they are compared and never followed.
const void* remembered[remembered_capacity];
uint32_t remembered_count = 0;

// Addresses alone are compared, so a new piece at an old address counts as remembered; that
// changes only the order of the tests.
bool is_remembered(const void* object) {
  for (uint32_t i = 0; i < remembered_count; ++i)
    if (remembered[i] == object) return true;
  return false;
}

float distance_sq(const vector3d& a, const vector3d& b) { return v3_sub(a, b).length_squared(); }

vector3d unit(const vector3d& v) {
  vector3d u = v;
  u.normalize();
  return u;
}

// The candidate list of one search: from the frame's scratch memory, or a
// list of the finder's own when the frame has none left (searches run one
// at a time on the main thread).
anchor_candidate_list* take_list() {
  // Built anew by the placement new below, so an earlier search's list must not be used once
  // another search starts. Nothing here destroys either list, so the type must not come to own
  // memory.
  static anchor_candidate_list own;
  void* memory = frame_scratch_alloc(sizeof(anchor_candidate_list));
  return memory != nullptr ? new (memory) anchor_candidate_list() : new (&own) anchor_candidate_list();
}

// Moves the blocker at index i to the front, keeping the others in order.
void move_to_front(anchor_blocker_list& list, uint32_t i) {
  if (i == 0 || i >= list.count) return;
  const anchor_blocker b = list.items[i];
  // The ranges overlap with the target one place later, so the copy runs from the back: for a b c
  // d and i = 2, a and b shift right and the saved c goes in front, giving c a b d.
  std::copy_backward(list.items, list.items + i, list.items + i + 1);
  list.items[0] = b;
}

struct geometry_sink {
  anchor_candidate_list* list;
  anchor_occupancy_grid* grid;
  entity_base* hero;
  vector3d ideal_point;
};

}  // namespace

// The distance band is tested with the squares and the ground rules with the roots, so code that
// changes one of these fields later has to change its partner too.
swing_anchor_finder::swing_anchor_finder(float forward, float h, float scale, float min_sq, float max_sq, float cone)
    : forward_distance(forward), height(h), reach_scale(scale), min_distance_sq(min_sq), max_distance_sq(max_sq),
      min_distance(std::sqrt(min_sq)), max_distance(std::sqrt(max_sq)), cone_cos(cone),
      clearance_limit(std::sqrt(max_sq)), last_ideal_point(0, 0, 0) {}

// Cosines are compared, so a larger cone_cos is a narrower cone: 0.5 admits directions less than
// 60 degrees off, 0 less than 90.
bool anchor_query_in_cone(const anchor_query& q, const vector3d& point) {
  const vector3d d = unit(v3_sub(point, q.origin));
  return vector3d_dot(d, q.direction) > q.cone_cos;
}

bool anchor_line_of_sight(const anchor_blocker_list& blockers, uint32_t& blocker, const vector3d& origin,
                          const vector3d& point) {
  const vector3d start = v3_add(origin, v3_scale(unit(v3_sub(point, origin)), 0.01f));
  const hero_world_services& w = hero_world();
  for (uint32_t i = 0; i < blockers.count; ++i)
    if (w.blocker_hits(blockers.items[i], start, point)) {
      // The index holds for the list's present order, so it must be used before entries move. On a
      // clear line the variable keeps its old value, which lets find tell a blocked line from
      // other refusals.
      blocker = i;
      return false;
    }
  return true;
}

uint32_t swing_anchor_remembered_blocker_count() { return remembered_count; }
void swing_anchor_forget_blockers() { remembered_count = 0; }

void swing_anchor_finder::build_query(anchor_query& out, const swing_anchor_finder& f, const vector3d& p,
                                      const vector3d& forward, const vector3d& v, const vector3d& o, float cone) {
  vector3d d(v.x, 0.0f, v.z);
  // Vertical speed is already dropped, so a hero falling straight down counts as still. The facing
  // keeps its horizontal length: an axis pitched 60 degrees up has 0.5 left and halves the forward
  // reach.
  if (d.length() < 0.2f)
    d = vector3d(forward.x, 0.0f, forward.z);  // a still hero looks along his facing, as it is
  else
    d.normalize();
  const vector3d reach = v3_add(v3_scale(d, f.forward_distance), v3_scale(world_up, f.height));
  // The scale stretches distance and height but not the offset. From (1, 2, 3) with travel (3, -7,
  // 4), distance 10, height 6 and scale 2, the reach is (6, 6, 8), doubled to (12, 12, 16), and
  // the ideal point is (13, 14, 19).
  out.ideal_point = v3_add(v3_add(p, o), v3_scale(reach, f.reach_scale));
  out.origin = p;
  out.direction = unit(v3_sub(out.ideal_point, p));
  out.cone_cos = cone;
}

namespace {
vector3d hero_forward_for_search(entity_base* hero) {
  const matrix4x4& po = *hero->world_po;
  vector3d forward = po_axis(po, 2);
  if (player_interface* pi = player_interface_of(hero)) {
    const int32_t state = pi->get_state_id();
    const vector3d up = po_axis(po, 1);
    // An up axis this close to horizontal means the hero is on a wall, where his up axis points
    // away from it. On a floor or ceiling up.y is near 1 or -1 and the facing stays.
    if ((state == hero_state_crawl || state == hero_state_wall_sprint) && up.y >= -0.7f && up.y <= 0.7f)
      forward = up;
  }
  return forward;
}
}  // namespace

vector3d& swing_anchor_finder::ideal_point_for(const swing_anchor_finder& f, entity_base* hero, const vector3d& v,
                                               const vector3d& o, vector3d& out) {
  if (hero == nullptr || hero->world_po == nullptr) {
    out = vector3d(0, 0, 0);
    return out;
  }
  anchor_query q;
  // The cone does not affect the ideal point, so any value would do here.
  build_query(q, f, entity_abs_position(hero), hero_forward_for_search(hero), v, o, 0.0f);
  out = q.ideal_point;
  return out;
}

// The walk over the blockers comes last because it costs the most. The negated comparisons also
// refuse NaN. measure can be written before a refusal, so it counts only when the result is true.
bool swing_anchor_finder::validate_basic(const anchor_candidate& c, const anchor_query& q, float& limit, float& measure,
                                         anchor_blocker_list& blockers, uint32_t& blocker) {
  if (!hero_world().play_area_contains(c.point)) return false;
  if (!(c.weight > 0.0f) || !(c.cost() < limit)) return false;
  if (!anchor_query_in_cone(q, c.point)) return false;
  const float d_sq = distance_sq(c.point, q.origin);
  // Both bounds are strict: an anchor exactly at either distance is refused.
  if (!(min_distance_sq < d_sq && d_sq < max_distance_sq)) return false;
  measure = d_sq;
  return anchor_line_of_sight(blockers, blocker, q.origin, c.point);
}

bool swing_anchor_finder::validate_candidate(const anchor_candidate& c, const anchor_query& q, float& limit,
                                             float& measure, float ground, anchor_blocker_list& blockers,
                                             uint32_t& blocker) {
  const vector3d& p = c.point;
  if (!hero_world().play_area_contains(p)) return false;
  if (!(c.weight > 0.0f) || !(c.cost() < limit)) return false;
  if (!anchor_query_in_cone(q, p)) return false;
  const float d_sq = distance_sq(p, q.origin);
  if (!(min_distance_sq < d_sq && d_sq < max_distance_sq)) return false;
  if (!(p.y > min_distance + ground)) return false;
  // Stepping 0.2 off the surface keeps the line down from starting inside the piece the anchor
  // sits on.
  const vector3d start = v3_add(p, v3_scale(c.normal, 0.2f));
  const vector3d end(start.x, ground + c.normal.y * 0.2f, start.z);
  vector3d hit;
  const bool hit_something = hero_world().line_check(start, end, &hit);
  const float clearance = p.y - (hit_something ? hit.y : ground);
  // A surface that was hit may lie exactly min_distance below; the assumed ground must lie
  // further. With a minimum of 5, an anchor at 7 over a ledge at 2 passes, and one at 6.5 does
  // not.
  if (hit_something ? !(clearance >= min_distance) : !(clearance > min_distance)) return false;
  measure = clearance;
  // With the constructor's limit, the maximum distance, this refuses nothing, since the distance
  // is already below it; it matters once clearance_limit is lowered.
  if (std::sqrt(d_sq) - clearance > clearance_limit) return false;
  return anchor_line_of_sight(blockers, blocker, q.origin, p);
}

bool swing_anchor_finder::find(entity_base* hero, const vector3d&, const vector3d&, anchor_result& r, bool restricted,
                               const anchor_query& q) {
  // Flags are added and not cleared, so for a reused result the return value tells whether this
  // search succeeded.
  r.flags |= anchor_result::score_set;
  r.score = FLT_MAX;
  if (hero == nullptr) return false;
  const hero_world_services& w = hero_world();
  const vector3d h = entity_abs_position(hero);
  // The radius is also held to the hero's distance from the ideal point, so the search sphere
  // reaches him at most and does not extend behind him.
  const float s = std::min(std::sqrt(distance_sq(h, q.ideal_point)), anchor_search_max_half_extent);

  // The ground below the hero, raised by 1.
  vector3d hit;
  float ground = w.line_check(q.origin, v3_sub(q.origin, vector3d(0, 50.0f, 0)), &hit) ? hit.y : q.origin.y - 50.0f;
  ground += 1.0f;

  // The search box: no anchor below the hero unless restricted, at least 5 high.
  vector3d box_min(q.ideal_point.x - s, q.ideal_point.y - s, q.ideal_point.z - s);
  vector3d box_max(q.ideal_point.x + s, q.ideal_point.y + s, q.ideal_point.z + s);
  if (!restricted && box_min.y < q.origin.y) box_min.y = q.origin.y;
  if (box_max.y < box_min.y + 5.0f) box_max.y = box_min.y + 5.0f;

  // Blockers over every line of sight the search may test: from the hero to
  // any point of the search box.
  static anchor_blocker_list blockers;
  {
    const vector3d lo(std::min(h.x, box_min.x), std::min(h.y, box_min.y), std::min(h.z, box_min.z));
    const vector3d hi(std::max(h.x, box_max.x), std::max(h.y, box_max.y), std::max(h.z, box_max.z));
    blockers.count = w.gather_blockers(lo, hi, blockers.items, anchor_blocker_list::capacity);
    // Those that stopped the last search go first, in their order of the list.
    std::stable_partition(blockers.items, blockers.items + blockers.count,
                          [](const anchor_blocker& b) { return is_remembered(b.object); });
  }

  anchor_occupancy_grid grid;
  // Slightly more than the largest search radius of 28, so the whole search sphere fits inside the
  // grid.
  const float half = anchor_search_sphere_limit - 0.0001f;
  grid.init(v3_sub(q.ideal_point, vector3d(half, half, half)), v3_add(q.ideal_point, vector3d(half, half, half)));

  anchor_candidate_list* list = take_list();
  // Both gathering passes use this slot and it is closed after the loop, so no return may be added
  // in between.
  const uint32_t slot = subdivision_visit_begin(false);

  geometry_sink sink{list, &grid, hero, q.ideal_point};
  // Geometry goes in before the entities, and the first candidate in a grid cell keeps it.
  // Swapping the two passes would change which anchors survive.
  w.geometry_points(anchor_geometry_query{box_min, box_max, q.ideal_point, s, h, slot},
                    [](void* context, const vector3d& p, const vector3d& n) {
                      auto* k = static_cast<geometry_sink*>(context);
                      k->list->add_candidate(k->grid, p, n, p, distance_sq(p, k->ideal_point), nullptr, nullptr,
                                             k->hero);
                    },
                    &sink);
  {
    const uint32_t buffer = entity_query_buffer_acquire(false);
    anchor_query_visitor visitor(list, q.ideal_point, q.origin, !restricted, &grid, hero, buffer);
    visitor.traversal_slot = slot;
    if (!restricted) visitor.min_point_y = q.origin.y;
    w.visit_entities(q.ideal_point, s, visitor);
    entity_query_buffer_release(buffer, false);
  }

  list->sort_by_cost();
  bool found = false;
  // Ranks 0 to 20 are tested, then 22, 24 and so on, which halves the cost of a long tail. The
  // list is sorted, so the first valid candidate is the cheapest of those tested.
  for (uint32_t i = 0; i < list->size(); i += (i < 20 ? 1 : 2)) {
    const anchor_candidate& c = (*list)[i];
    float limit = FLT_MAX, measure = -1.0f;
    uint32_t blocker = UINT32_MAX;
    const bool valid = restricted ? validate_basic(c, q, limit, measure, blockers, blocker)
                                  : validate_candidate(c, q, limit, measure, ground, blockers, blocker);
    if (valid) {
      r.point = c.point;
      r.normal = c.normal;
      r.second_point = c.second_point;
      r.score = c.score;
      r.measure = measure;
      r.entity = c.owner != nullptr ? nullptr : c.entity;
      r.flags |= anchor_result::point_set | anchor_result::normal_set | anchor_result::second_point_set |
                 anchor_result::entity_set | anchor_result::score_set | anchor_result::found;
      found = true;
      break;
    }
    if (blocker != UINT32_MAX) move_to_front(blockers, blocker);
  }

  subdivision_visit_end(slot, false);
  // The front seven are kept even if some stopped nothing. With nine blockers of which only the
  // last one blocked, it is kept with the first six; next time the partition restores gathered
  // order among them, so it is tested seventh.
  remembered_count = std::min(blockers.count, remembered_capacity);
  for (uint32_t i = 0; i < remembered_count; ++i) remembered[i] = blockers.items[i].object;
  return found;
}

bool swing_anchor_finder::find_from_entity(entity_base* hero, const vector3d& velocity, const vector3d& offset,
                                           anchor_result& result, bool restricted) {
  if (hero == nullptr || hero->world_po == nullptr) return false;
  anchor_query q;
  build_query(q, *this, entity_abs_position(hero), po_axis(*hero->world_po, 2), velocity, offset, cone_cos);
  return find(hero, velocity, offset, result, restricted, q);
}

bool swing_anchor_finder::find_with_side_search(entity_base* hero, const vector3d& velocity, const vector3d& offset,
                                                anchor_result& result, bool restricted) {
  if (hero == nullptr || hero->world_po == nullptr) return false;
  const vector3d position = entity_abs_position(hero);
  const vector3d forward = po_axis(*hero->world_po, 2);
  anchor_query q;
  build_query(q, *this, position, forward, velocity, offset, cone_cos);
  if (find(hero, velocity, offset, result, restricted, q)) {
    last_ideal_point = q.ideal_point;
    return true;
  }
  const float l = std::sqrt(distance_sq(q.ideal_point, q.origin));
  // The bracket is the cone's half angle, so this is the straight distance from the ideal point to
  // the cone's rim at the same range. For cone_cos 0 and l = 45 it is 63.6; 63.6 / 28 = 2.27
  // passes the test below, while l = 44 gives 2.22 and stops.
  const float chord = 2.0f * l * std::sin((1.5707964f - std::asin(std::clamp(cone_cos, -1.0f, 1.0f))) * 0.5f);
  if (chord / anchor_search_max_half_extent <= 2.25f) return false;

  const vector3d side = unit(vector3d(-q.direction.z, 0.0f, q.direction.x));
  const float offset_s = (chord * 0.5f - anchor_search_max_half_extent) * 0.5f + anchor_search_max_half_extent;
  vector3d points[2] = {v3_sub(q.ideal_point, v3_scale(side, offset_s)), v3_add(q.ideal_point, v3_scale(side, offset_s))};
  for (vector3d& p : points) {
    const vector3d from_origin = v3_sub(p, q.origin);
    const float len = from_origin.length();
    // Pulls the side point in to three quarters of the range. For l = 45 straight along z,
    // offset_s is 29.9, and the point (29.9, 0, 45) at length 54 becomes (18.7, 0, 28.1).
    if (len > 0.75f * l) p = v3_add(q.origin, v3_scale(from_origin, 0.75f * l / len));
  }

  const float saved_cone = cone_cos;
  // The angle whose chord at range 0.75 l is 28. For l = 45 the sine is 28 / 67.5 = 0.415, the
  // angle 49 degrees and the cosine 0.656. It stays in cone_cos after a successful side search.
  cone_cos = std::cos(2.0f * std::asin(std::min(1.0f, anchor_search_max_half_extent / (2.0f * 0.75f * l))));
  anchor_query side_q[2];
  anchor_result side_r[2];
  bool side_found[2];
  for (int i = 0; i < 2; ++i) {
    const vector3d toward = unit(vector3d(points[i].x - q.origin.x, 0.0f, points[i].z - q.origin.z));
    const vector3d side_offset = v3_sub(points[i], q.ideal_point);
    build_query(side_q[i], *this, position, forward, toward, side_offset, cone_cos);
    side_found[i] = find(hero, toward, side_offset, side_r[i], restricted, side_q[i]);
  }
  if (!side_found[0] && !side_found[1]) {
    cone_cos = saved_cone;
    return false;
  }
  float miss[2];
  for (int i = 0; i < 2; ++i) miss[i] = side_found[i] ? distance_sq(side_r[i].point, side_q[i].ideal_point) : FLT_MAX;
  const int winner = miss[0] < miss[1] ? 0 : 1;  // ties go to the second side
  last_ideal_point = side_q[winner].ideal_point;
  result = side_r[winner];
  return true;
}

bool swing_anchor_finder::find_with_side_search_no_offset(entity_base* hero, const vector3d& velocity,
                                                          anchor_result& result, bool restricted) {
  return find_with_side_search(hero, velocity, vector3d(0, 0, 0), result, restricted);
}

// ---- pole records ----

namespace {
// An unresolved pole gives the origin, which is also a possible position, so pole_is_valid has to
// be asked to tell them apart. An entity that is not a line anchor has both ends at its position.
vector3d pole_point(const pole_record& pole, bool end_b) {
  entity_base* e = entity_base_from_handle(pole.pole);
  if (e == nullptr) return vector3d(0, 0, 0);
  vector3d p;
  if (e->is_line_anchor()) {
    const auto* line = static_cast<const line_marker_base*>(e);
    end_b ? line->get_abs_end_b(p) : line->get_abs_end_a(p);
  } else {
    p = entity_abs_position(e);
  }
  if (entity_base* owner = entity_base_from_handle(pole.owner); owner != nullptr && owner->world_po != nullptr)
    p = po_transform_point(*owner->world_po, p);
  return p;
}
}  // namespace

vector3d pole_get_point_a(const pole_record& pole) { return pole_point(pole, false); }
vector3d pole_get_point_b(const pole_record& pole) { return pole_point(pole, true); }
bool pole_is_valid(const pole_record& pole) { return entity_base_from_handle(pole.pole) != nullptr; }
entity_base* pole_get_entity(const pole_record& pole) { return entity_base_from_handle(pole.pole); }

float pole_get_inclination(const pole_record& pole) {
  entity_base* e = entity_base_from_handle(pole.pole);
  if (e == nullptr || !e->is_line_anchor()) return 0.0f;
  const vector3d d = v3_sub(pole_get_point_b(pole), pole_get_point_a(pole));
  const float len = d.length();
  if (!(len > 0.0f)) return 0.0f;
  // In radians from 0 to a quarter turn, whichever end is higher: a rise of 3 over a length of 5
  // gives asin(0.6) = 0.64. The min keeps rounding from pushing the ratio past 1, where asin has
  // no answer.
  return std::asin(std::min(1.0f, std::fabs(d.y) / len));
}
