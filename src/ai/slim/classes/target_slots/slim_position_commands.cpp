/*
 * Fills target slots on AI nodes from positions that are computed rather than searched for. An
 * execute first checks the kind of controller it was given, reads its options through that
 * controller, works out a point with the probes and vector helpers below, and touches the
 * destination slot once the outcome is settled, so an early return leaves the slot as it was. Four
 * commands work on the node of the controller's own actor, while the fight-director one writes
 * into the nodes of the group's members. Three of them also report the write to
 * update_target_mirror_from_type.
 */
#include "ai/slim/classes/target_slots/slim_position_commands.h"

#include <cstdlib>

#include "ai/modules/ai_root_inode.h"
#include "ai/pathfinding/navmesh/far_away_point.h"
#include "ai/slim/classes/target_slots/slim_target_commands.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/targets/ai_target_geometry.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace slim {

namespace {

// Straight up in world space: the ground probe's axis, and the up axis for a near-target anchor
// that is not an entity.
constexpr vector3d world_up{0.0f, 1.0f, 0.0f};

// The commands keep slot numbers unsigned, while the node's accessors take them signed.
int32_t slot_of(uint32_t type) { return static_cast<int32_t>(type); }

// The callers of target_position test this first, because an empty slot has no position to read.
bool holds_target(ai_root_inode* node, uint32_t type) {
  return node->get_target_type(slot_of(type)) != ai_target_invalid;
}

vector3d target_position(ai_root_inode* node, uint32_t type) {
  vector3d p;
  return node->get_target_position(p, slot_of(type));
}

// The entity an entity target names, or null.
entity_base* target_entity(ai_root_inode* node, uint32_t type) {
  // A slot holding a plain location gives null, which tells the caller that there are no entity
  // axes to use.
  return node->get_target_type(slot_of(type)) == ai_target_entity ? node->get_target_entity(slot_of(type)) : nullptr;
}

// p pulled back onto the sphere of the radius around the centre when it
// lies outside it.
vector3d leashed(const vector3d& p, const vector3d& centre, float radius) {
  const vector3d d = vector3d_sub(p, centre);
  // The negated test also returns p when the length is not a number, and a point sitting on the
  // centre of a non-negative radius leaves here before a zero vector would need a unit length.
  // With the centre at the origin and radius 4, (10, 0, 0) becomes (4, 0, 0), while (3, 0, 0)
  // stays.
  if (!(d.length() > radius)) return p;
  return vector3d_add_scaled(centre, vector3d_unit(d), radius);
}

}  // namespace

actor* slim_actor_owner(slim_generic_controller* c) {
  // The kind has to be tested before the downcast, since casting another controller to the actor
  // type would be undefined behaviour. Callers read null as "do nothing", so they need no kind
  // test of their own.
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<slim_actor_controller*>(c)->owner;
}

// ---- probes ---------------------------------------------------------------

bool slim_probe_line(const vector3d& from, const vector3d& to, vector3d* hit) {
  line_info line(from, to);
  const bool found = line.check_collision(
      local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  // The contact is copied out before the line leaves the check list. On a miss hit keeps its old
  // value, so callers look at it only after a true result.
  if (found && hit != nullptr) *hit = line.hit_position;
  line.remove_from_check_list();
  return found;
}

bool slim_ground_probe(vector3d& point, float hover, float* height) {
  vector3d start = point;
  // Consecutive segments share an end point, so there is no gap between them, and the loop stops
  // at the first segment that hits.
  for (uint32_t i = 0; i < slim_ground_probe_segments; ++i) {
    const vector3d end = vector3d_add_scaled(start, world_up, -slim_ground_probe_segment);
    vector3d hit;
    if (slim_probe_line(start, end, &hit)) {
      // Measured from the original point, not from the start of the current segment. From y = 5
      // with ground at -250 the third segment hits, h is 255, and a hover of 300 puts the point at
      // y = 50.
      const float h = point.y - hit.y;
      // Written before the hover test, so a caller learns the height even when the point is too
      // high to be moved and the result is false.
      if (height != nullptr) *height = h;
      if (!(hover >= h)) return false;
      point.y = hit.y + hover;
      return true;
    }
    start = end;
  }
  // No ground within reach is not ground at -1: the point stays.
  return false;
}

void slim_short_probe(vector3d& point, const vector3d& up) {
  vector3d hit;
  // A miss leaves the point untouched and is not reported, so a caller cannot tell from the call
  // alone whether a surface was found.
  if (slim_probe_line(point, vector3d_add_scaled(point, up, -slim_short_probe_length), &hit))
    point = vector3d_add_scaled(hit, up, slim_short_probe_lift);
}

// ---- slim_set_target_from_position_command -----------------------------------

slim_set_target_from_position_command::slim_set_target_from_position_command(const mString& name,
                                                                             uint32_t phase_mask,
                                                                             uint32_t destination_type,
                                                                             const vector3d_option_var& where,
                                                                             uint32_t include, int32_t exclude)
    : slim_command(name, phase_mask),
      destination(destination_type),
      position(where),
      include_mask(include),
      exclude_mask(exclude) {}

const char* slim_set_target_from_position_command::get_class_name() const {
  return "slim::slim_set_target_from_position_command::cname";
}

void slim_set_target_from_position_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (controller == nullptr || controller->kind != SLIM_CONTROLLER_FIGHT_DIRECTOR) return;
  // The host supplies the member list. The director's own node is not used here.
  const slim_fight_group_view* group = static_cast<slim_fight_director_controller*>(controller)->host;
  if (group == nullptr) return;
  for (uint32_t i = 0; i < group->member_count(); ++i) {
    const uint32_t bits = group->member_sub_groups(i);
    // One shared bit is enough: a member with bits 0x3 passes an include mask of 0x1 as well as
    // 0x2.
    if (include_mask != 0 && (bits & include_mask) == 0) continue;
    // The mask is signed so that -1 can stand for no exclusion. Cast without the sign test, -1
    // would have every bit set and would drop each member that has any sub-group.
    if (exclude_mask > 0 && (bits & static_cast<uint32_t>(exclude_mask)) != 0) continue;
    slim_actor_controller* member = group->member_controller(i);
    // A group entry may have no controller, and a controller may lack its actor or node. Such a
    // member is skipped and the rest are still written.
    if (member == nullptr || member->owner == nullptr || member->owner_node == nullptr) continue;
    // Another owner's slots: the node's accessors take its slot lock.
    member->owner_node->set_target_location(slot_of(destination), position.get(controller));
  }
}

// ---- slim_set_target_from_target_command -------------------------------------

slim_set_target_from_target_command::slim_set_target_from_target_command(
    const mString& name, uint32_t phase_mask, const location_option_var& from, uint32_t destination_type,
    const location_option_var& leash_centre, const float_option_var& leash, const flag_option_var& on_ground)
    : slim_command(name, phase_mask),
      source(from),
      destination(destination_type),
      limit(leash_centre),
      distance(leash),
      ground_mode(on_ground) {}

const char* slim_set_target_from_target_command::get_class_name() const {
  return "slim::slim_set_target_from_target_command::cname";
}

// Takes one of two routes. A source without a direction can be copied whole, so an entity stays an
// entity, and it turns into a location only when hovering or leashing changes the point. A source
// with a direction is a computed point from the start and is written as a location or not at all.
void slim_set_target_from_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = slim_actor_owner(controller) != nullptr ? controller->owner_node : nullptr;
  if (node == nullptr) return;
  // One value with two uses: the hover height in ground mode, and the leash radius whenever a
  // limit is given. With both, the same number serves for each.
  const float d = distance.get(controller);
  const bool on_ground = ground_mode.get(controller);
  // ai_target_count is not a slot but the mark for "no limit".
  const bool leash = limit.target != ai_target_count;
  // The limit is resolved in ground mode too, so that a leash given with it
  // holds against the limit's position rather than the origin.
  uint32_t limit_status = location_resolved;
  // Without a limit the status stays resolved and q is an unused origin, so the later status tests
  // need no separate case for it.
  const vector3d q = leash ? limit.resolve(controller, &limit_status) : vector3d(0.0f, 0.0f, 0.0f);

  if (source.has_no_direction(controller)) {
    if (!holds_target(node, source.target)) return;
    vector3d p = target_position(node, source.target);
    bool found = false;
    if (on_ground) {
      // The probe may already have changed p when the limit turns out to be unresolved. That does
      // no harm, as found is then false and the slot is copied instead of p.
      found = slim_ground_probe(p, d) && (!leash || limit_status == location_resolved);
    } else if (leash && limit_status == location_resolved) {
      // The same strict comparison as in leashed, so a source exactly on the sphere is copied
      // rather than replaced by a location.
      found = vector3d_sub(p, q).length() > d;
    }
    if (!found) node->copy_target(slot_of(destination), node->get_target(slot_of(source.target)));
    // Called before the location is written, so if source and destination are the same slot, that
    // slot still holds the original target in the found case.
    update_target_mirror_from_type(controller, destination, slot_of(source.target), found);
    // The leash is applied after the hover and can lower the point again. A hover point (10, 2, 0)
    // leashed to (9, 0, 0) with radius 2 ends near (9.89, 1.79, 0).
    if (found) node->set_target_location(slot_of(destination), leash ? leashed(p, q, d) : p);
    return;
  }

  uint32_t status = location_resolved;
  vector3d p = source.resolve(controller, &status);
  // The result is ignored on purpose of this route: without ground in range the resolved point is
  // used as it is, since there is no plain target to copy instead.
  if (on_ground) slim_ground_probe(p, d);
  // Here an unresolved limit stops the write, unlike in the copying route above, where it leads to
  // a plain copy.
  if (leash && limit_status != location_resolved) return;
  if (status != location_resolved) return;
  node->set_target_location(slot_of(destination), leash ? leashed(p, q, d) : p);
}

// ---- slim_set_target_near_target_command -------------------------------------

slim_set_target_near_target_command::slim_set_target_near_target_command(
    const mString& name, uint32_t phase_mask, const location_option_var& close_to, uint32_t destination_type,
    const mString& expression_text, const flag_option_var& random, const flag_option_var& drop,
    const flag_option_var& probe, const float_option_var& depth, const float_option_var& lift, uint32_t toward,
    const float_option_var& height_kept)
    : slim_command(name, phase_mask),
      anchor(close_to),
      destination(destination_type),
      distance_expression(expression_text.c_str()),
      random_direction(random),
      drop_to_ground(drop),
      probe_surface(probe),
      probe_depth(depth),
      lift_scale(lift),
      from_type(toward),
      clearance(height_kept) {}

const char* slim_set_target_near_target_command::get_class_name() const {
  return "slim::slim_set_target_near_target_command::cname";
}

void slim_set_target_near_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = slim_actor_owner(controller) != nullptr ? controller->owner_node : nullptr;
  if (node == nullptr) return;
  const bool random = random_direction.get(controller);
  const bool drop = drop_to_ground.get(controller);
  const bool probe = probe_surface.get(controller);
  // Both slots must be filled even in random mode, where the from target's position has no
  // influence on the direction.
  if (!holds_target(node, anchor.target) || !holds_target(node, from_type)) return;
  const float d = distance_expression.evaluate(node);

  const vector3d p = target_position(node, anchor.target);
  const vector3d q = target_position(node, from_type);
  // World axes are the fallback for an anchor that is a bare location. An entity supplies its own,
  // so "level" means across its up axis even when it is tilted.
  vector3d u = world_up;
  vector3d f(0.0f, 0.0f, 1.0f);
  if (const entity_base* e = target_entity(node, anchor.target)) {
    u = entity_cardinal_direction(e, direction_up);
    f = entity_cardinal_direction(e, direction_forward);
  }
  vector3d dir;
  if (random) {
    // A draw of 32767 is one full turn.
    const float angle = static_cast<float>(std::rand()) * (1.0f / 32767.0f) * two_pi;
    dir = vector_turned_about(f, u, angle);
  } else {
    const vector3d toward = vector3d_sub(q, p);
    // Removes the part along u so that a height difference does not tilt the line. From (10, 2, 0)
    // toward (0, 4, 0) the vector (-10, 2, 0) becomes (-10, 0, 0), and with d = 3 the point is (7,
    // 2, 0).
    dir = vector3d_add_scaled(toward, u, -vector3d_dot(toward, u));
  }
  dir.normalize();
  const vector3d c = vector3d_add_scaled(p, dir, d);

  vector3d point = c;
  // The drop wins when both flags are set. With neither, the computed point is written unchanged.
  if (drop) {
    slim_short_probe(point, u);
  } else if (probe) {
    const float depth = probe_depth.get(controller);
    const float kept = clearance.get(controller);
    // The allowed displacement grows with the distance from the anchor: a scale of 1 at distance 2
    // allows 2 units.
    const float reach = lift_scale.get(controller) * d;
    vector3d hit;
    if (slim_probe_line(c, vector3d_add_scaled(c, u, -depth), &hit)) point = vector3d_add_scaled(hit, u, depth + kept);
    if (vector3d_sub(point, c).length() > reach) point = vector3d_add_scaled(c, u, reach - kept);
  }
  node->set_target_location(slot_of(destination), point);
  // The mirror is given the anchor's slot, since the destination itself now holds just a location.
  update_target_mirror_from_type(controller, destination, slot_of(anchor.target), true);
}

// ---- slim_set_target_away_from_target_command --------------------------------

slim_set_target_away_from_target_command::slim_set_target_away_from_target_command(
    const mString& name, uint32_t phase_mask, const location_option_var& away_from, uint32_t destination_type,
    const float_option_var& how_far, const float_option_var& added_height, const float_option_var& vertical,
    const location_option_var& beyond, const flag_option_var& on_ground)
    : slim_command(name, phase_mask),
      from(away_from),
      destination(destination_type),
      distance(how_far),
      height(added_height),
      vertical_scale(vertical),
      pivot(beyond),
      ground_mode(on_ground) {}

const char* slim_set_target_away_from_target_command::get_class_name() const {
  return "slim::slim_set_target_away_from_target_command::cname";
}

void slim_set_target_away_from_target_command::execute(slim_generic_controller* controller, float,
                                                       uint32_t) const {
  ai_root_inode* node = slim_actor_owner(controller) != nullptr ? controller->owner_node : nullptr;
  // An empty from slot ends the command here, even when the option has a direction to resolve.
  if (node == nullptr || !holds_target(node, from.target)) return;
  vector3d p;
  if (from.has_no_direction(controller)) {
    p = target_position(node, from.target);
  } else {
    uint32_t status = location_resolved;
    p = from.resolve(controller, &status);
    if (status != location_resolved) return;
  }
  // Only the pivot's slot is read; a direction set on this option has no effect. Its position is
  // the base that the distance is added to.
  if (pivot.target == ai_target_count || !holds_target(node, pivot.target)) return;
  const vector3d a = target_position(node, pivot.target);
  const float far = distance.get(controller);
  const float h = height.get(controller);

  vector3d x;
  if (ground_mode.get(controller)) {
    // Ground mode follows the full sloping line and does not read the vertical scale, because the
    // probe is what settles the height.
    x = vector3d_add_scaled(a, vector3d_unit(vector3d_sub(a, p)), far);
    // If the ground is missing or lies more than h below, x stays where the line put it.
    slim_ground_probe(x, h);
  } else {
    vector3d v = vector3d_sub(a, p);
    // Scaled before the unit vector is taken, so the distance is kept whatever the scale. With a
    // pivot at (3, 4, 0) seen from the origin, scale 0 and distance 2 give (5, 4, 0), and a height
    // of 1 then makes it (5, 5, 0).
    v.y *= vertical_scale.get(controller);
    x = vector3d_add_scaled(a, vector3d_unit(v), far);
    x.y += h;
  }
  node->set_target_location(slot_of(destination), x);
  update_target_mirror_from_type(controller, destination, slot_of(from.target), true);
}

// ---- slim_set_target_far_away_from_target_command ----------------------------

slim_set_target_far_away_from_target_command::slim_set_target_far_away_from_target_command(
    const mString& name, uint32_t phase_mask, const location_option_var& away_from, uint32_t destination_type,
    const float_option_var& how_far)
    : slim_command(name, phase_mask), from(away_from), destination(destination_type), distance(how_far) {}

const char* slim_set_target_far_away_from_target_command::get_class_name() const {
  return "slim::slim_set_target_far_away_from_target_command::cname";
}

void slim_set_target_far_away_from_target_command::execute(slim_generic_controller* controller, float,
                                                           uint32_t) const {
  actor* owner = slim_actor_owner(controller);
  ai_root_inode* node = owner != nullptr ? controller->owner_node : nullptr;
  if (node == nullptr) return;
  uint32_t status = location_resolved;
  vector3d p = from.resolve(controller, &status);
  // The other commands give up on an unresolved source. This one measures from the owner's own
  // position instead.
  if (status != location_resolved) owner->get_abs_position(p);
  vector3d x;
  // No region or mesh around the point: nothing to go to, nothing written.
  if (!find_far_away_point(x, p, distance.get(controller), nullptr)) return;
  // No mirror update follows, so this command changes the destination slot alone.
  node->set_target_location(slot_of(destination), x);
}

}  // namespace slim
