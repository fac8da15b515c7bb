/*
 * Writes one destination slot by trying rules in a fixed order, and the first that applies ends
 * the execution. A missing attack or self target clears the slot, then come the override copy, the
 * anchor rules, and last a point worked out from the attack target. Every result goes through the
 * node and then through the mirror update, so slot, mirror and offset flag change together. The
 * two helpers above the class code keep that pairing in one place.
 */
#include "ai/slim/classes/target_slots/slim_maneuver_target.h"

#include "ai/modules/ai_root_inode.h"
#include "ai/slim/classes/target_slots/slim_position_commands.h"
#include "ai/slim/classes/target_slots/slim_target_commands.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/targets/ai_target_geometry.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace slim {

namespace {

constexpr int32_t self_slot = -2;
constexpr int32_t attack_slot = 2;
constexpr int32_t anchor_slot = 5;
constexpr int32_t override_slot = 6;
constexpr int32_t nav_slot = 1;
constexpr int32_t proxy_slot = 7;
// The branch in execute that has no target empties these two slots by hand; on the other paths
// update_target_mirror_from_type looks after the mirror.
constexpr int32_t nav_mirror = 20;
constexpr int32_t proxy_mirror = 21;
constexpr float eighth_pi = 0.39269909f;
// How far past the tether radius the owner may stray before it is sent
// back to the anchor itself.
constexpr float tether_slack = 1.0f;
constexpr vector3d world_up{0.0f, 1.0f, 0.0f};

vector3d position_in(ai_root_inode* node, int32_t slot) {
  vector3d p;
  return node->get_target_position(p, slot);
}

// The destination as a copy of the source slot's target, mirrored from it.
void copy_from(slim_generic_controller* controller, ai_root_inode* node, uint32_t destination, int32_t slot) {
  node->copy_target(static_cast<int32_t>(destination), node->get_target(slot));
  update_target_mirror_from_type(controller, destination, slot, false);
}

// The offset argument is true when p was worked out from the source slot's target, and false when
// p is that target's own position. The slot is written before its mirror.
void write_location(slim_generic_controller* controller, ai_root_inode* node, uint32_t destination,
                    const vector3d& p, int32_t mirror_source, bool offset) {
  node->set_target_location(static_cast<int32_t>(destination), p);
  update_target_mirror_from_type(controller, destination, mirror_source, offset);
}

}  // namespace

set_maneuver_target::set_maneuver_target(const mString& name, uint32_t phase_mask, uint32_t destination_type,
                                         const mString& expression_text, const float_option_var& tether,
                                         const float_option_var& probe, const float_option_var& lift,
                                         const flag_option_var& across, const flag_option_var& use_target_up,
                                         uint32_t turn_direction)
    : slim_command(name, phase_mask),
      destination(destination_type),
      distance_expression(expression_text.c_str()),
      tether_radius(tether),
      probe_height(probe),
      lift_scale(lift),
      sideways(across),
      target_up(use_target_up),
      turn(turn_direction) {}

const char* set_maneuver_target::get_class_name() const { return "slim::set_maneuver_target::cname"; }

void set_maneuver_target::execute(slim_generic_controller* controller, float, uint32_t) const {
  actor* owner = slim_actor_owner(controller);
  ai_root_inode* node = owner != nullptr ? controller->owner_node : nullptr;
  // With no actor as owner nothing is written, so the destination keeps what it held.
  if (node == nullptr) return;
  const float r = tether_radius.get(controller);
  const float d = distance_expression.evaluate(node);
  const float h = probe_height.get(controller);
  const float k = lift_scale.get(controller);
  const bool use_target_up = target_up.get(controller);
  const bool across = sideways.get(controller);
  const int32_t dest = static_cast<int32_t>(destination);

  // Tested before the override slot, so an override target is not used without a valid attack
  // target. Both mirrors are cleared for either destination, but only the destination's own offset
  // flag is reset.
  if (node->get_target_type(attack_slot) == ai_target_invalid || node->get_target_type(self_slot) == ai_target_invalid) {
    node->clear_target(dest);
    if (dest == nav_slot) {
      node->clear_target(nav_mirror);
      node->set_nav_entity_target_offset(false);
      node->clear_target(proxy_mirror);
    } else if (dest == proxy_slot) {
      node->clear_target(proxy_mirror);
      node->set_proxy_entity_target_offset(false);
      node->clear_target(nav_mirror);
    }
    return;
  }
  if (node->get_target_type(override_slot) != ai_target_invalid) {
    copy_from(controller, node, destination, override_slot);
    return;
  }
  const bool anchored = node->get_target_type(anchor_slot) != ai_target_invalid;
  if (anchored && r == 0.0f) {
    copy_from(controller, node, destination, anchor_slot);
    return;
  }

  if (anchored && r > 0.0f) {
    const vector3d t = position_in(node, attack_slot);
    const vector3d s = position_in(node, anchor_slot);
    const vector3d m = position_in(node, self_slot);
    // The extra unit keeps an owner near the edge from being sent back at once: with r = 5 it may
    // stand 5.5 away, while 6.5 exceeds 6 and gives the anchor.
    if (vector3d_sub(m, s).length() > r + tether_slack) {
      copy_from(controller, node, destination, anchor_slot);
      return;
    }
    vector3d v = vector3d_sub(t, s);
    if (v.length() <= r) {
      write_location(controller, node, destination, t, attack_slot, false);
      return;
    }
    // Dropping the part along the owner's up keeps the point level with the anchor. From anchor
    // (0, 1, 0) to a target at (10, 6, 0) with r = 5, v becomes (10, 0, 0) and the point (5, 1,
    // 0); unflattened it would be about (4.47, 3.24, 0).
    if (h < 0.0f) {
      const vector3d up = entity_cardinal_direction(owner, direction_up);
      v = vector3d_add_scaled(v, up, -vector3d_dot(v, up));
    }
    write_location(controller, node, destination, vector3d_add_scaled(s, vector3d_unit(v), r), anchor_slot, true);
    return;
  }

  // Reached only with no anchor or a negative radius, so a tethered owner ignores the distance.
  if (d < 0.0f) {
    copy_from(controller, node, destination, attack_slot);
    return;
  }
  vector3d u = world_up;
  if (use_target_up && node->get_target_type(attack_slot) == ai_target_entity) {
    if (const entity_base* e = node->get_target_entity(attack_slot)) u = entity_cardinal_direction(e, direction_up);
  }
  const vector3d t = position_in(node, attack_slot);
  const vector3d to_owner = vector3d_sub(position_in(node, self_slot), t);
  vector3d dir;
  if (across) {
    const vector3d s = vector_turned_about(world_up, u, half_pi);
    dir = vector3d_dot(to_owner, s) >= 0.0f ? s : vector3d_scale(s, -1.0f);
  } else {
    // Removing the height difference makes d count along the plane across u, whatever the owner's
    // height.
    dir = vector3d_add_scaled(to_owner, u, -vector3d_dot(to_owner, u));
  }
  dir.normalize();
  if (turn == turn_right)
    dir = vector_turned_about(dir, u, -eighth_pi);
  else if (turn == turn_left)
    dir = vector_turned_about(dir, u, eighth_pi);
  const vector3d x = vector3d_add_scaled(t, dir, d);

  vector3d point = x;
  if (h < 0.0f) {
    slim_short_probe(point, u);
  } else {
    vector3d hit;
    // h is both the reach of the probe and the height kept over the hit. From y = 1 with h = 4 a
    // floor at 0 gives y = 4; a miss leaves x as it is.
    if (slim_probe_line(x, vector3d_add_scaled(x, u, -h), &hit)) point = vector3d_add_scaled(hit, u, h);
    // A hit lies at most h below x, so the move is along +u and the cap can be measured from x.
    // With d = 3 and k = 0.5, a move of 3 is cut to 1.5.
    if (k > 0.0f && vector3d_sub(point, x).length() > k * d) point = vector3d_add_scaled(x, u, k * d);
  }
  write_location(controller, node, destination, point, attack_slot, true);
}

}  // namespace slim
