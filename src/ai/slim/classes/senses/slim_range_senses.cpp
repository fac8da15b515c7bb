/*
 * Answers yes or no questions about distance, bearing and surface from the controller passed in
 * and the targets its owner node holds at that moment. Points come either from location options,
 * which can fail to resolve, or from target slots whose type is checked first; the rest is vector
 * work ending in one comparison. The small helpers at the top turn a missing entity, core or hero
 * into null, and the tests turn that null into false. The cramped engager test supplies compute to
 * a cached base where the others supply evaluate, and it alone takes a lock, because it walks a
 * list that other actors change. Whether a limit itself counts differs between the tests, so the
 * comparison operators matter.
 */
#include "ai/slim/classes/senses/slim_range_senses.h"

#include <cmath>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/probes/surface_queries.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/targets/ai_target_geometry.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace slim {

namespace {

// Passed as a target type to get the owner itself, while attack_slot is the slot in which the
// cramped engager test expects the hero.
constexpr int32_t self_type = -2;
constexpr int32_t attack_slot = 2;
constexpr uint32_t basic_node_kind = 36;
// Read on the owner's node of kind basic_node_kind. It decides whether the owner is compared with
// the engaged or with the waiting attackers.
constexpr int32_t engage_flag = 380;
// The bound is used with both signs and includes its own value: a normal with y of 0.7 or more is
// ground, -0.7 or less is ceiling, and what lies between is wall.
constexpr float ground_y = 0.7f;  // 0.699999988: a surface at least this upright is ground
// These words go unchanged to is_valid_target, which judges a candidate as seen from a reference
// actor. The same word therefore selects different actors when the reference is the hero instead
// of the owner.
constexpr uint32_t enemy_flags = 0x10011;
constexpr uint32_t friend_flags = 0x10012;
constexpr uint32_t ped_flags = 0x2010010;

// A null entity yields the origin, which looks like a real position, so a caller that has to tell
// the two apart checks the pointer first.
vector3d position_of(const entity_base* e) {
  vector3d p{0.0f, 0.0f, 0.0f};
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

vector3d up_row_of(const entity_base* e) { return entity_cardinal_direction(e, direction_up); }

// The entity of an entity target, looked up again through its handle so a
// target whose entity has gone reads as none.
entity_base* live_entity_target(ai_root_inode* node, int32_t type) {
  if (node == nullptr || node->get_target_type(type) != ai_target_entity) return nullptr;
  entity_base* e = node->get_target_entity(type);
  return e != nullptr ? entity_base_from_handle(e->handle) : nullptr;
}

ai_core* core_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
}

// Null when there is no hero target, when it holds no entity, or when that entity is no actor. The
// is_actor check has to come before the cast.
actor* hero_entity() {
  ai_simple_target_entity* hero = get_hero_target();
  entity_base* e = hero != nullptr ? hero->get_entity() : nullptr;
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
}

// The kind tag is what justifies the downcast: a controller of another kind has no
// slim_actor_controller behind it and gives null.
actor* actor_owner(slim_generic_controller* c) {
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<slim_actor_controller*>(c)->owner;
}

// A missing hero reads as not in the black suit, so a caller that negates this answer still has to
// check that there is a hero.
bool hero_in_black_suit(actor* hero) {
  player_interface* pi = hero != nullptr && hero->interfaces != nullptr ? player_interface_of(hero) : nullptr;
  return pi != nullptr && pi->is_in_black_mode();
}

// The status starts as resolved, so a location fails when resolve reports something else. The
// output is written in either case and means nothing when the answer is false.
bool resolved(const location_option_var& l, slim_generic_controller* c, vector3d& out) {
  uint32_t status = location_resolved;
  out = l.resolve(c, &status);
  return status == location_resolved;
}

}  // namespace

// ---- within range -------------------------------------------------------------------------

slim_within_range_sense::slim_within_range_sense(const mString& name, const location_option_var& from_location,
                                                 const char* range_text, const location_option_var& to_location,
                                                 const float_option_var& range_mode)
    : slim_sense(name, 11), from(from_location), to(to_location), range(range_text), mode(range_mode) {}

const char* slim_within_range_sense::get_class_name() const { return "slim::slim_within_range_sense::cname"; }

// Both locations have to resolve before the mode is looked at. The mode then reduces their
// difference to one length, and a length equal to the range still counts as within.
bool slim_within_range_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  if (c == nullptr) return false;
  vector3d a, b;
  if (!resolved(from, c, a) || !resolved(to, c, b)) return false;
  vector3d d = vector3d_sub(a, b);
  float dist;
  // The mode is a float option cut to an integer, so 1.9 selects the horizontal test. Zero and any
  // value without a case measure in 3D.
  switch (truncate_like_x86(mode.get(c))) {
    case WITHIN_RANGE_HORIZ_ONLY:
      d.y = 0.0f;
      dist = d.length();
      break;
    case WITHIN_RANGE_VERT_ONLY:
      dist = std::fabs(d.y);
      break;
    case WITHIN_RANGE_SURFACE_RELATIVE: {
      // World up stands in when the target slot of the second location holds no entity, which
      // makes this mode equal to the horizontal one.
      vector3d n(0.0f, 1.0f, 0.0f);
      ai_root_inode* node = c->owner_node;
      const int32_t t = static_cast<int32_t>(to.target);
      if (node != nullptr && node->get_target_type(t) == ai_target_entity)
        n = vector3d_unit(up_row_of(node->get_target_entity(t)));
      // Removes the part of the difference along the normal. For a difference of (3, 10, 4) an up
      // axis of +y leaves (3, 0, 4), length 5, while an up axis of +x leaves (0, 10, 4), length
      // about 10.77.
      dist = plane_project(d, n).length();
      break;
    }
    default:
      dist = d.length();
      break;
  }
  return range.evaluate(c->owner_node) >= dist;
}

// ---- cramped engager ----------------------------------------------------------------------

slim_cramped_engager_sense::slim_cramped_engager_sense(const mString& name, const char* radius_text,
                                                       uint32_t probe_direction, const float_option_var& spread_share)
    : slim_cached_sense(name, 60), radius(radius_text), direction(probe_direction), spread(spread_share) {}

const char* slim_cramped_engager_sense::get_class_name() const { return "slim::slim_cramped_engager_sense::cname"; }

// True when another attacker in the owner's own group passes three tests at once: he lies less
// than 90 degrees off the probe direction, no farther than the radius, and his bearing as seen
// from the hero is within the owner's share of the circle.
bool slim_cramped_engager_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  ai_root_inode* node = c != nullptr ? c->owner_node : nullptr;
  entity_base* s = live_entity_target(node, self_type);
  ai_core* s_core = core_of(s);
  if (s_core == nullptr) return false;
  const combat_target_inode* own = ai_combat_target_of(s_core);
  ai_root_inode* basic = as_root_inode(s_core->get_inode(basic_node_kind));
  // An owner without this node counts as waiting.
  const bool engaged = basic != nullptr && basic->get_flag(engage_flag);

  entity_base* h = live_entity_target(node, attack_slot);
  if (h == nullptr || !h->is_hero()) return false;
  ai_core* h_core = core_of(h);
  if (h_core == nullptr) return false;

  const vector3d p_s = position_of(s);
  const vector3d p_h = position_of(h);
  const vector3d f = vector3d_unit(vector3d_sub(p_h, p_s));
  // The opposite of f: it points from the hero to the owner and is the bearing from which the
  // share is measured.
  const vector3d back = vector3d_unit(vector3d_sub(p_s, p_h));
  const float r = radius.evaluate(node);
  // Unlike a location's relative direction, a value past the last one
  // probes forward rather than nowhere.
  const int32_t dir = direction > 5 ? direction_forward : static_cast<int32_t>(direction);
  const vector3d probe = vector3d_unit(relative_cardinal_direction(f, s, dir));

  combat_target_inode* t = ai_combat_target_of(h_core);
  // The list has to exist before the guard below can take its lock.
  if (t == nullptr || t->get_engagement() == nullptr) return false;
  // Other attackers add themselves to the hero's list from their own jobs.
  recursive_lock_guard hold(&t->get_engagement()->lock);
  // Both groups lie in one run of slots: the waiting ones start where the engaged ones end. The
  // bounds and the count have to come from the same group, and all are read under the lock, which
  // is held until return.
  combat_target_inode** first = engaged ? t->engaged_begin() : t->engaged_end();
  combat_target_inode** last = engaged ? t->engaged_end() : t->waiting_end();
  const int32_t n = engaged ? t->engaged_count() : t->waiting_count();
  // The count includes the owner when he is listed, so one entry means no rival. Leaving here also
  // keeps the division below away from zero.
  if (n <= 1) return false;
  // Half of an equal slice of the circle, scaled by the spread, since the angle is measured to
  // either side of the owner. With three attackers and a spread of 1 it is pi / 3, or 60 degrees
  // each way.
  const float share = spread.get(c) * pi / static_cast<float>(n);
  for (combat_target_inode** e = first; e != last; ++e) {
    if (*e == nullptr || *e == own) continue;
    const vector3d p_e = position_of((*e)->get_actor());
    vector3d v = vector3d_sub(p_e, p_s);
    // The distance has to be taken before v is normalized on the next line, as the length is lost
    // there.
    const float dist = v.length();
    v.normalize();
    const vector3d w = vector3d_unit(vector3d_sub(p_e, p_h));
    // With owner and rival both 10 from the hero and 50 degrees apart, the rival is about 8.45
    // away and 65 degrees off the line to the hero. Probing forward with radius 20 and a share of
    // 60 degrees, that is cramped.
    if (fast_acos(vector3d_dot(v, probe)) < half_pi && r >= dist && fast_acos(vector3d_dot(w, back)) < share)
      return true;
  }
  return false;
}

// ---- entity type within range ---------------------------------------------------------------

slim_entity_type_within_range_sense::slim_entity_type_within_range_sense(const mString& name, uint32_t type,
                                                                         const float_option_var& range_limit,
                                                                         const location_option_var& where,
                                                                         uint32_t excluded_target)
    : slim_sense(name, 12), entity_type(type), location(where), excluded(excluded_target), range(range_limit) {}

const char* slim_entity_type_within_range_sense::get_class_name() const {
  return "slim::slim_entity_type_within_range_sense::cname";
}

bool slim_list_has_actor_within(entity_base* reference, const ai_core_list& list, float r, uint32_t flag_word,
                                const entity_base* excluded) {
  // The searches centred on the hero pass a null reference when there is no hero, and end here.
  if (reference == nullptr) return false;
  const vector3d c = position_of(reference);
  const float r2 = r * r;
  for (const ai_core_link* l = list.head; l != nullptr; l = l->next) {
    actor* listed = l->core != nullptr ? l->core->get_actor() : nullptr;
    // Goes back through the handle, so an actor that is already gone is skipped like an empty
    // link.
    entity_base* a = listed != nullptr ? entity_base_from_handle(listed->handle) : nullptr;
    if (a == nullptr || a == excluded) continue;
    // The distance is the cheap test and rejects most of a crowd; the target
    // filter has no effects of its own, so it runs only for those in range.
    if (!(vector3d_length_squared(vector3d_sub(position_of(a), c)) < r2)) continue;
    if (a->is_alive() && is_valid_target(reference, a, flag_word, 0, 20)) return true;
  }
  return false;
}

// Measures from the owning actor, or from the hero for the good guy and bad guy types. Those two
// use the friend and enemy words of the list search, but both the distance and the point of view
// are the hero's.
bool slim_entity_type_within_range_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  actor* o = actor_owner(c);
  if (o == nullptr) return false;
  const float r = range.get(c);
  const entity_base* x = nullptr;
  // A slot number equal to ai_target_count means that nobody is excluded. The exclusion reaches
  // the list searches and has no effect on the tests for the hero himself.
  if (excluded != ai_target_count && c->owner_node != nullptr)
    x = c->owner_node->get_target_entity(static_cast<int32_t>(excluded));
  actor* hero = hero_entity();
  // The hero counts at exactly the range, unlike listed actors, who have to be strictly inside it.
  // The null check here also covers the suit cases below.
  auto hero_within = [&] { return hero != nullptr && vector3d_distance(position_of(hero), position_of(o)) <= r; };
  // Pedestrians are searched in the light list, where the AI frame keeps
  // the civilians, the true neutrals and the actors whose AI asks for it.
  const ai_core_list& active = ai_active_list;
  switch (entity_type) {
    case ENTITY_TYPE_ENEMY:
      return slim_list_has_actor_within(o, active, r, enemy_flags, x);
    case ENTITY_TYPE_FRIEND:
      return slim_list_has_actor_within(o, active, r, friend_flags, x);
    case ENTITY_TYPE_PED:
      return slim_list_has_actor_within(o, ai_light_list, r, ped_flags, x);
    case ENTITY_TYPE_GOOD_GUY:
      return slim_list_has_actor_within(hero, active, r, friend_flags, x);
    case ENTITY_TYPE_BAD_GUY:
      return slim_list_has_actor_within(hero, active, r, enemy_flags, x);
    case ENTITY_TYPE_HOSTLESS_SPAWNER:
      return false;
    case ENTITY_TYPE_REDSUIT:
      return !hero_in_black_suit(hero) && hero_within();
    case ENTITY_TYPE_RARURORED:
      return hero_in_black_suit(hero) && hero_within();
    default:
      // Reached by ENTITY_TYPE_HERO and by any number without a case of its own.
      return hero_within();
  }
}

// ---- no-fly cone --------------------------------------------------------------------------

slim_within_no_fly_cone_sense::slim_within_no_fly_cone_sense(const mString& name, const float_option_var& cone_slope,
                                                             const float_option_var& cone_offset,
                                                             uint32_t apex_target, uint32_t point_target)
    : slim_sense(name, 46), slope(cone_slope), offset(cone_offset), apex(apex_target), point(point_target) {}

// Splits the vector from apex to point into a part along the apex entity's up axis and a part
// across it, then compares their lengths. The apex has to be an entity, because its axis is
// needed; the point may be any valid target.
bool slim_within_no_fly_cone_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_root_inode* node = c != nullptr ? c->owner_node : nullptr;
  if (node == nullptr) return false;
  const int32_t pt = static_cast<int32_t>(point), at = static_cast<int32_t>(apex);
  if (node->get_target_type(pt) == ai_target_invalid || node->get_target_type(at) == ai_target_invalid) return false;
  entity_base* e = node->get_target_entity(at);
  if (e == nullptr) return false;
  vector3d p;
  node->get_target_position(p, pt);
  const vector3d o = position_of(e);
  const vector3d u = up_row_of(e);
  const vector3d v = vector3d_sub(p, o);
  // A projection, which relies on u having unit length. Its length below drops the sign, so a
  // point under the apex is treated like one above it.
  const vector3d along = vector3d_scale(u, vector3d_dot(v, u));
  const vector3d across = vector3d_sub(vector3d_sub(p, along), o);
  // At slope 1 a point 4 up and 4 across gives 4 > 4 and is outside; an offset of 0.5 makes it 4 >
  // 3.5, inside.
  return along.length() > across.length() * slope.get(c) - offset.get(c);
}

// ---- surface ------------------------------------------------------------------------------

slim_target_on_surface_sense::slim_target_on_surface_sense(const mString& name, const location_option_var& where,
                                                           uint32_t which_test,
                                                           const location_option_var& reference_location)
    : slim_sense(name, 13), location(where), test(which_test), reference(reference_location) {}

// Finds the navigation cell for the location, then either compares it with the reference's cell or
// sorts it by the y of its normal.
bool slim_target_on_surface_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  if (c == nullptr) return false;
  vector3d p;
  if (!resolved(location, c, p)) return false;
  const navmesh_cell* cell = target_on_surface(p, world_up, 0, nullptr);
  if (cell == nullptr) return false;
  // The reference is resolved for this test alone, so an unresolved one does not disturb the
  // ground, wall and ceiling tests.
  if (test == SURFACE_SAME_AS_REFERENCE) {
    vector3d q;
    if (!resolved(reference, c, q)) return false;
    const navmesh_cell* other = target_on_surface(q, world_up, 0, nullptr);
    return other != nullptr && cells_on_same_surface(cell, other);
  }
  vector3d n;
  cell_surface_normal(cell, &n, false);
  const float k = n.y;
  // The three returns split the whole range of k, so exactly one kind fits a cell. A normal with y
  // of 0.69 falls through to wall, and a test number outside the enum matches none of them.
  if (k >= ground_y) return test == SURFACE_ON_GROUND;
  if (k <= -ground_y) return test == SURFACE_ON_CEILING;
  return test == SURFACE_ON_WALL;
}

slim_within_range_of_surface_sense::slim_within_range_of_surface_sense(const mString& name, const char* extra_text,
                                                                       const float_option_var& reach,
                                                                       uint32_t up_source_target,
                                                                       uint32_t point_target)
    : slim_sense(name, 45), extra(extra_text), distance(reach), up_source(up_source_target), point(point_target) {}

// Casts one segment from the point against the up axis and reports whether it hits anything. The
// point is required, while a missing up source falls back to world up.
bool slim_within_range_of_surface_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_root_inode* node = c != nullptr ? c->owner_node : nullptr;
  if (node == nullptr) return false;
  const int32_t pt = static_cast<int32_t>(point), ut = static_cast<int32_t>(up_source);
  if (node->get_target_type(pt) == ai_target_invalid) return false;
  // The option and the expression add up, so either can extend the reach given by the other.
  const float reach = distance.get(c) + extra.evaluate(node);
  vector3d p;
  node->get_target_position(p, pt);
  vector3d u(0.0f, 1.0f, 0.0f);
  if (node->get_target_type(ut) != ai_target_invalid) {
    // The up axis as stored: a source lying on a wall probes into the wall.
    if (entity_base* e = node->get_target_entity(ut)) u = up_row_of(e);
  }
  // From (0, 1, 0) with world up, a reach of 1.5 ends at y = -0.5 and crosses a floor at 0, while
  // a reach of 0.5 stops above it.
  line_info line(p, vector3d_add_scaled(p, u, -reach));
  return line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                              local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
}

}  // namespace slim
