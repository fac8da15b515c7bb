// The target rating and the candidate table.

#include "ai/behaviours/target_search/target_rating.h"

#include <algorithm>
#include <cmath>

#include "ai/behaviours/target_search/target_validity.h"
#include "ai/pathfinding/target_point.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

// Null both for a handle that no longer resolves and for an object that is not an entity_base.
entity_base* resolve(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

bool is_mission_tracked(const entity_base* e) { return (e->flags2 & entity_base::flags2_hero) != 0; }

// Set on both parties of a hostage hold while it lasts: nobody but the hero
// may pick them.
bool held_hostage(const entity_base* e) {
  auto* d = static_cast<damage_interface*>(entity_get_interface(e, interface_type_damage));
  return d != nullptr && (d->flags & damage_interface::flag_only_hero_damages) != 0;
}

// Starts at the parent, so an entity does not count as its own descendant. The collect method asks
// in both directions to refuse the searcher's whole line of parents and children.
bool is_descendant_of(const entity_base* e, const entity_base* ancestor) {
  for (const entity_base* p = e->parent; p != nullptr; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

bool has_colgeom(entity_base* e) { return e->is_actor() && static_cast<actor*>(e)->get_colgeom() != nullptr; }

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Takes the part along the axis out of d, given h = dot(d, axis) and a unit axis. For d (0, 3, 4)
// and axis +y, h is 3 and (0, 0, 4) remains.
vector3d along(const vector3d& d, const vector3d& axis, float h) {
  return vector3d(d.x - axis.x * h, d.y - axis.y * h, d.z - axis.z * h);
}

// A value that is no number fails both comparisons and passes through unchanged, so the finite
// check in collect still sees it.
double clamp_unit(double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); }

// A cone or band whose width vanishes cannot grade anything: its term is full.
bool no_width(double denominator) { return std::fabs(denominator) < 1e-6; }

// Non-finite values sort below every finite one.
float ranking_key(float v) { return std::isnan(v) ? -INFINITY : v; }

// A handle of 0 means that nothing is locked, so it must not match a candidate.
bool locked_by_hero(entity_base* searcher, uint32_t candidate) {
  player_interface* pi = player_interface_of(searcher);
  if (pi == nullptr) return false;
  entity_handle locked = 0;
  pi->get_combat_target(&locked);
  return locked != 0 && locked == candidate;
}

}  // namespace

// The origin is kept as a pointer and read again by pick_best, so the caller's vector must live as
// long as the table.
target_search_results::target_search_results(uint32_t flags_, entity_base* searcher_, const vector3d* origin_)
    : count(0), flags(flags_), searcher(searcher_), origin(origin_) {}

float target_search_results::collect(target_hit_info* hit, entity_base* searcher, const vector3d& origin,
                                     const vector3d& facing, const vector3d& up, float min_range, float max_range,
                                     float min_height, float max_height, float min_cos, float min_elevation_cos,
                                     uint32_t flags, target_filter_callback filter, target_search_results* results,
                                     uint32_t extra, uint32_t team) {
  namespace bit = target_hit_bits;
  if (hit == nullptr) return target_hit_value_unset;
  // Set first, so that each early return leaves a failed hit and a hit can be reused from one
  // rating to the next. The score is left alone.
  hit->value = target_hit_value_unset;
  hit->flags = 0;
  const bool every_test = (flags & target_rating_flags::full_compute) != 0;
  bool passed = true;
  // A failed test ends the rating unless every test is to be reported.
  auto test = [&](bool ok, uint32_t bit) {
    if (ok) {
      hit->flags |= bit;
      return true;
    }
    // Remembers the failure for the end, since with full_compute the remaining tests still run and
    // may pass.
    passed = false;
    return every_test;
  };

  entity_base* candidate = resolve(hit->handle);
  // These refusals come before the tests and end the rating with no bits set, even with
  // full_compute.
  if (candidate == nullptr || candidate == searcher) return target_hit_value_unset;
  if (searcher != nullptr) {
    if (!is_mission_tracked(searcher) && held_hostage(candidate)) return target_hit_value_unset;
    if (is_descendant_of(candidate, searcher) || is_descendant_of(searcher, candidate)) return target_hit_value_unset;
  }

  if (!test(is_valid_target(searcher, candidate, flags, 0, team), bit::filter)) return target_hit_value_unset;

  matrix4x4 m;
  // Row 1 of the matrix is the up axis and row 2 the facing; heights and the cone are measured
  // against these and not against the world's axes.
  m.set_from_facing_up(facing, up, origin);
  const vector3d my(m.m[1][0], m.m[1][1], m.m[1][2]);
  const vector3d mz(m.m[2][0], m.m[2][1], m.m[2][2]);
  vector3d target;
  candidate->get_abs_position(target);

  const bool by_bounds = (flags & target_rating_flags::by_bounds) != 0;
  if (by_bounds && has_colgeom(candidate)) {
    auto* a = static_cast<actor*>(candidate);
    vector3d centre;
    a->get_collision_centre(centre);
    const float radius = a->get_collision_radius();
    const vector3d dc = sub(centre, origin);
    const vector3d across = along(dc, my, dot(dc, my));
    // Coarse rejection across the up axis: with a range of 1 and a radius of 0.5, a centre 5 away
    // is dropped before its nearest point is computed. It returns directly, so even full_compute
    // reports just the filter bit.
    if (across.length() > max_range + radius) return target_hit_value_unset;
    // From here on the aim point replaces the position in the tests, the line of sight and the
    // table entry.
    compute_target_point_by_bounds(target, candidate, origin);
  }

  const vector3d d = sub(target, origin);
  const float h = dot(d, my);
  // Splits the offset into the height h along up and the part across it. Range and cone use the
  // second, so a target's height does not count towards its distance.
  const vector3d dh = along(d, my, h);
  const float d2 = dot(dh, dh);

  bool inside = false;
  bool in_band;
  // A negative minimum opens a circle around the viewpoint in which direction does not matter.
  // With -2, a target 1 behind is inside (1 < 4) and skips the cone, while one 3 behind has to
  // pass it and fails.
  if (min_range < 0.0f && d2 < min_range * min_range) {
    inside = true;
    in_band = true;
  } else {
    // The minimum is inclusive and the maximum exclusive: at a range of 30, a target exactly 30
    // away is out.
    in_band = min_range * min_range <= d2 && d2 < max_range * max_range;
  }
  if (!test(in_band, bit::distance)) return target_hit_value_unset;
  if (!test(min_height <= h && h < max_height, bit::height)) return target_hit_value_unset;

  const float dist = std::sqrt(d2);
  float cosine = 1.0f;
  vector3d direction(0.0f, 0.0f, 0.0f);
  bool in_cone = true;
  // A target almost on the up axis has no direction. The defaults then stand: a cosine of 1, the
  // cone passed, and a zero direction for the callback.
  if (dist > 0.0001f) {
    direction = vector3d(dh.x / dist, dh.y / dist, dh.z / dist);
    cosine = dot(direction, mz);
    in_cone = inside || cosine >= min_cos;
  }
  if (!test(in_cone, bit::cone)) return target_hit_value_unset;

  float e = 1.0f;
  const float full = d.length();
  bool in_elevation = true;
  if (full > 0.0001f) {
    // The cosine of the elevation angle: 4 across and 3 up give 4 / 5 = 0.8. It is not negative,
    // so a minimum below 0 lets every height angle through.
    e = dist / full;
    in_elevation = e >= min_elevation_cos;
  }
  if (!test(in_elevation, bit::elevation)) return target_hit_value_unset;

  // Comes after the cheaper geometric tests, so that without full_compute a candidate outside the
  // volume costs no line of sight.
  const bool seen = has_line_of_sight(target, searcher, candidate, origin, (flags & target_rating_flags::ai_sight) != 0,
                                      (flags & target_rating_flags::beam_sight) != 0, by_bounds,
                                      (flags & target_rating_flags::absolute_position) != 0);
  if (!test(seen, bit::sight)) return target_hit_value_unset;

  const double cone_width = 1.0 - double(min_cos);
  const double band_width = double(max_range) - double(min_range);
  // Runs from 0 on the cone's edge to 1 straight ahead: a minimum of 0.5 and a cosine of 0.8 give
  // 0.6.
  const double a = clamp_unit(inside || no_width(cone_width) ? 1.0 : (double(cosine) - min_cos) / cone_width);
  // Runs from 1 at the minimum range to 0 at the maximum: a band from -2 to 30 and a distance of 1
  // give 1 - 3 / 32 = 0.90625.
  const double b = clamp_unit(no_width(band_width) ? 1.0 : 1.0 - (double(dist) - min_range) / band_width);
  const double ec = clamp_unit(e);
  // Multiplying a by its own size squares the cone term but keeps its sign. At (3, 0, 4), with a
  // minimum cosine of 0 and a range of 10, the value is 0.8 x 0.8 x 0.5 = 0.32.
  float value = static_cast<float>(std::fabs(ec) * a * std::fabs(a) * b);
  // A value that is no number (bad input somewhere) fails the rating.
  if (!std::isfinite(value)) return target_hit_value_unset;

  // Comes before the callback, which may still change or veto the value, and does not rescue a
  // candidate that failed a test.
  if (searcher != nullptr && is_mission_tracked(searcher) && locked_by_hero(searcher, hit->handle)) value = 1.0f;
  // A rated candidate never reaches the unset value.
  if (value <= -0.8999f) value = -0.8998f;

  // With full_compute the callback also runs for candidates that failed an earlier test.
  if (filter != nullptr && !filter(searcher, candidate, mz, direction, dist, cosine, &value))
    return target_hit_value_unset;
  hit->flags |= bit::callback;
  // Checked again because the callback may have written a value that is no number.
  if (!std::isfinite(value)) return target_hit_value_unset;

  if (!passed) return target_hit_value_unset;
  hit->flags |= bit::all;
  hit->value = value;
  // The table copies the hit, so this comes after its flags and value are complete.
  if (results != nullptr) results->add(hit->handle, target, value, *hit, extra);
  return hit->value;
}

void target_search_results::add(uint32_t entity, const vector3d& aim_point, float value, const target_hit_info& hit,
                                uint32_t extra) {
  uint32_t slot = count;
  if (count >= capacity) {
    // Full: the lowest entry makes room for a better one.
    slot = 0;
    // On equal lowest values the earliest slot is given up, and a newcomer that merely equals the
    // lowest is dropped.
    for (uint32_t i = 1; i < capacity; ++i)
      if (ranking_key(candidates[i].value) < ranking_key(candidates[slot].value)) slot = i;
    if (!(ranking_key(value) > ranking_key(candidates[slot].value))) return;
  } else {
    ++count;
  }
  target_candidate& c = candidates[slot];
  c.entity = entity;
  c.extra = extra;
  c.aim_point = aim_point;
  c.value = value;
  c.hit = hit;
}

void target_search_results::sorted_order(target_search_order& out) const {
  const uint32_t n = std::min(count, capacity);
  out.count = n;
  for (uint32_t i = 0; i < n; ++i) out.index[i] = static_cast<uint8_t>(i);
  // Comparing ranking keys keeps the order consistent when a value is no number, which the sort
  // requires. A byte is enough for an index, since 160 entries stay below the 255 that stands for
  // none.
  std::stable_sort(out.index, out.index + n, [this](uint8_t x, uint8_t y) {
    return ranking_key(candidates[x].value) > ranking_key(candidates[y].value);
  });
}

// Tests sight in ranking order and stops at the first visible entry, so lines are not cast for the
// entries below it. The answer is an index into the table and not a rank.
uint8_t target_search_results::pick_best() const {
  target_search_order order;
  sorted_order(order);
  vector3d eye(0.0f, 0.0f, 0.0f);
  if (origin != nullptr)
    eye = *origin;
  else if (searcher != nullptr)
    searcher->get_abs_position(eye);
  for (uint32_t k = 0; k < order.count; ++k) {
    const target_candidate& c = candidates[order.index[k]];
    entity_base* e = resolve(c.entity);
    if (e == nullptr) continue;
    // Aims at the point stored when the candidate was rated, even if the entity has moved since.
    if (has_line_of_sight(c.aim_point, searcher, e, eye, (flags & target_rating_flags::ai_sight) != 0,
                          (flags & target_rating_flags::beam_sight) != 0,
                          (flags & target_rating_flags::by_bounds) != 0,
                          (flags & target_rating_flags::absolute_position) != 0))
      return order.index[k];
  }
  return none;
}

void target_viewpoint_of(const entity_base* e, vector3d& origin, vector3d& facing, vector3d& up) {
  origin = vector3d(0.0f, 0.0f, 0.0f);
  facing = vector3d(0.0f, 0.0f, 1.0f);
  up = vector3d(0.0f, 1.0f, 0.0f);
  // The defaults are written first, so all three outputs are set on this early return as well.
  if (e == nullptr || e->world_po == nullptr) return;
  const matrix4x4& po = *e->world_po;
  origin = vector3d(po.m[3][0], po.m[3][1], po.m[3][2]);
  up = vector3d(po.m[1][0], po.m[1][1], po.m[1][2]);
  facing = vector3d(po.m[2][0], po.m[2][1], po.m[2][2]);
}

float evaluate_target_for_actor(target_hit_info* hit, actor* a, float min_range, float max_range, float min_height,
                                float max_height, float min_cos, float min_elevation_cos, uint32_t flags,
                                target_filter_callback filter) {
  vector3d origin, facing, up;
  target_viewpoint_of(a, origin, facing, up);
  // The actor is also the searcher, so collect refuses the actor itself and its hierarchy.
  return target_search_results::collect(hit, a, origin, facing, up, min_range, max_range, min_height, max_height,
                                        min_cos, min_elevation_cos, flags, filter, nullptr, 0,
                                        target_search_results::no_team);
}
