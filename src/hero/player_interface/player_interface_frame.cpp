/*
 * Runs one frame of a player interface as a fixed sequence of steps, mostly local helpers working
 * on the interface, its owner and the owner's AI core. The order carries the data: input is
 * sampled first so that later steps see this frame's buttons and stick, the movement record is
 * refreshed before the speed blur reads its average, and the grab targets are zeroed just before
 * the two searches that may fill them. The out-of-bounds and blur values sit in one static record,
 * so two interfaces advancing in the same program change each other's values.
 */
#include "hero/player_interface/player_interface_frame.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/player_interface/searches/interaction_searches.h"
#include "hero/player_interface/searches/target_list_search.h"
#include "hero/player_interface/tricks/trick_events.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/master_script_watch.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/player/trick_display.h"
#include "interfaces/standing_interface.h"
#include "interfaces/switch_obj_interface.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/script_controller.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

// The movement record's teleport limits: a displacement of 10 or more, or a
// speed of 200 or more, in one frame does not enter the average.
constexpr float teleport_distance_squared = 100.0f;
// Held squared (200 x 200) so that squared lengths compare without a root. The comparison is
// strict, so exactly 200 is already left out.
constexpr float teleport_speed_squared = 40000.0f;
// Frames this short or shorter skip every division by dt; a dt of 0 would otherwise give infinite
// or NaN velocities.
constexpr float least_frame_time = 0.0001f;

// Program-wide: every player interface shares them.
struct frame_statics {
  // Counts recovery frames in a row. Reaching 1 fixes the push and raises the event; a measured
  // frame without recovery sets it back to 0.
  uint32_t out_of_bounds_count = 0;
  // Chosen when the count reaches 1 and reused for the rest of the visit. It points outward, so
  // its users negate it.
  vector3d push{0.0f, 0.0f, 0.0f};
  float blur_level = 0.0f;
  // Taken off the level on each call; a new peak replaces it with a thirtieth of that peak.
  float blur_decay = 1.0f / 300.0f;
};
frame_statics statics;

// Needs a non-null world_po, which the frame checks once before any step runs.
vector3d position_of(const entity_base* owner) { return po_axis(*owner->world_po, 3); }

// Pressed this frame, or let go before its press delay ran out.
bool command_pressed(const player_interface& pi, int32_t index) {
  const game_control* c = pi.get_logical_control(index);
  return c != nullptr && c->is_active() &&
         (c->flags & (game_control::flag_pressed | game_control::flag_let_go_early)) != 0;
}

// The upright copy of a transform: its own forward and position under the
// world up.
matrix4x4 upright(const matrix4x4& m) {
  matrix4x4 out;
  out.set_from_facing_up(po_axis(m, 2), vector3d{0.0f, 1.0f, 0.0f}, po_axis(m, 3));
  return out;
}

// Step 2: the controls, the game axes and the axis controls.
void update_input(player_interface& pi, entity_base* owner, const ai_core* core, float dt) {
  if (core != nullptr && ai_core_is_controlled(core)) {
    // An outside controller drives the hero: samples go, buttons stay down.
    player_interface_clear_controls(pi, false);
    return;
  }
  // Copies, because the swing branch rewrites them and the real transforms must stay as they are.
  matrix4x4 owner_copy = *owner->world_po;
  matrix4x4 camera_copy;
  if (const matrix4x4* camera = hero_world().camera_transform(); camera != nullptr)
    camera_copy = *camera;
  else
    camera_copy.set_identity();
  if (pi.state_id == hero_state_swing) {
    // A swinging hero tilts with the web: the sticks still steer in the
    // upright frames.
    camera_copy = upright(camera_copy);
    owner_copy = upright(owner_copy);
  }
  // Control 0 is cleared instead of sampled, which is why the loop below starts at 1.
  if (game_control* c = pi.get_base_control(0)) c->clear_sample_state();
  const bool skip_leaf = pi.override_mode != 0;
  for (int32_t i = 1; i < static_cast<int32_t>(player_base_controls); ++i)
    if (game_control* c = pi.get_base_control(i)) c->update(dt, false, skip_leaf);
  for (game_axis* axis : pi.game_axes)
    if (axis != nullptr) axis->update(dt, skip_leaf);
  for (int32_t i = 0; i < static_cast<int32_t>(player_logical_controls); ++i)
    if (game_control* c = pi.get_logical_control(i)) c->update(dt, false, skip_leaf);
  const bool crawling = pi.state_id == hero_state_crawl;
  for (player_axis_control* axis : pi.axis_controls)
    if (axis != nullptr) axis->update_with_view(dt, camera_copy, owner_copy, crawling);
}

// Step 3.
void update_ability_flag_0(player_interface& pi, entity_base* owner) {
  // This step only raises the flag. In a state outside the list, with the owner not standing, it
  // leaves the flag as it was.
  switch (pi.state_id) {
    case -1: case 0: case 1: case 2: case 3: case 6: case 7: case 8: case 10: case 11: case 13: case 21:
    case 22: case 32:
      pi.set_ability_flag_0_virtual(true);
      return;
    default:
      break;
  }
  const standing_interface* standing = find_standing_interface(owner);
  // The masked flags must equal the whole mask, so either bit alone does not raise the flag.
  constexpr uint32_t managed_and_standing = standing_interface::flag_allow_manage | standing_interface::flag_standing;
  if (standing != nullptr && (standing->flags & managed_and_standing) == managed_and_standing)
    pi.set_ability_flag_0_virtual(true);
}

// Step 6: the script decides whether the switch found may be flicked.
void offer_switch_flick(player_interface& pi, entity_base* owner) {
  // A negative index means there is no function to run, so the switch search is skipped as well.
  if (pi.switch_flick_script_function < 0) return;
  switch_obj_interface* found = nullptr;
  uint8_t near_found = 0;
  uint8_t from_range = 0;
  if (!player_interface_find_flickable_switch(pi, &found, &near_found, &from_range)) return;
  // The function is the hero's master object's: it runs on that object's
  // instance when he has one.
  script_instance* instance = master_script_watch_instance(static_cast<const master_script_watch*>(pi.script_watch));
  if (instance == nullptr) instance = hero_world().hero_script_instance(&pi);
  if (instance == nullptr) instance = script_hero().entity_script_instance(owner);
  vm_thread* thread = script_thread_spawn(pi.switch_flick_script_function, instance, 0);
  if (thread == nullptr) return;
  // The thread gets three arguments in this order: the switch's owner, the near flag and the range
  // flag, the flags as floats 1 or 0. The script function has to match that order.
  script_thread_push_entity(thread, found != nullptr ? found->owner : nullptr);
  const float near_num = near_found != 0 ? 1.0f : 0.0f;
  const float range_num = from_range != 0 ? 1.0f : 0.0f;
  script_thread_push_value(thread, &near_num);
  script_thread_push_value(thread, &range_num);
  script_thread_run_now_if(thread, true);
}

// Whether the out-of-bounds recovery may move the owner.
bool recovery_allowed(entity_base* owner, const ai_core* core) {
  // An owner that does not lack a region may always be moved. Otherwise the core's actor decides:
  // it needs a primary region or the core's exemption flag, and must not be suspended.
  if (!owner->lacks_region()) return true;
  if (core == nullptr) return false;
  entity_base* body = core->get_actor();
  if (body == nullptr) return false;
  const bool placed = body->get_primary_region() != nullptr || (core->flags & ai_core_flags::region_exempt) != 0;
  return placed && (body->flags2 & entity_base::flags2_suspended) == 0;
}

// The owner has left the allowed world volume: push it back toward the
// last position that was inside.
void recover_out_of_bounds(player_interface& pi, entity_base* owner, ai_core* core, const vector3d& d) {
  hero_world().end_summon();
  const vector3d position = position_of(owner);
  // Only the first frame of a visit chooses the push and raises the event; later frames reuse the
  // stored push, so the direction does not swing about while the owner is outside.
  if (++statics.out_of_bounds_count == 1) {
    // Height is dropped to keep the push level. With a safe x of 40 and a present x of 52, back is
    // (12, 0, 0) and the push (1, 0, 0). If the level offset is 0.01 or less there is no usable
    // direction, so this frame's step d is stored instead, with its height and without being
    // normalized.
    const vector3d back{position.x - pi.last_safe_position.x, 0.0f, position.z - pi.last_safe_position.z};
    statics.push = vector3d_length_squared(back) <= 0.0001f ? d : vector3d_unit(back);
    raise_event(compute_string_hash("FAILED_GLASS_HOUSE_CHECK"), 0);
  }
  const vector3d& push = statics.push;
  physical_interface* physical = find_physical_interface(owner);
  if (physical == nullptr) {
    // With no physics to take a force, the owner is placed 5 units from its previous position,
    // against the push: from x 48 with push (1, 0, 0) it lands at x 43. This relies on the caller
    // updating last_position only after the recovery.
    const vector3d in = vector3d_unit(vector3d{-push.x, -push.y, -push.z});
    owner->set_abs_position(vector3d{pi.last_position.x + 5.0f * in.x, pi.last_position.y + 5.0f * in.y,
                                     pi.last_position.z + 5.0f * in.z});
    return;
  }
  // The old velocity goes before the new force is applied, so that outward motion does not eat
  // into the push.
  physical->cancel_velocity(vector3d{0.0f, 0.0f, 0.0f}, true);
  if (core != nullptr) core->stop_locomotion();
  pi.break_web(0, true);
  if (standing_interface* standing = find_standing_interface(owner)) {
    standing->clear_standing();
    if (standing->get_standing_parent() != nullptr) standing->set_standing_parent(nullptr);
  }
  // Only these states hold the hero to a surface, so only they ask to leave it; elsewhere no
  // request is made.
  if (pi.state_id == hero_state_crawl || pi.state_id == hero_state_wall_sprint || pi.state_id == hero_state_wall_evade)
    pi.set_leave_surface_requested(true);
  const vector3d across = vector3d_unit(vector3d{-push.x, 0.0f, -push.z});
  vector3d direction;
  float magnitude;
  // Height picks the tilt and the strength. At y 80 with across (-1, 0, 0) the direction is (-1,
  // -1, 0), its unit form about (-0.707, -0.707, 0) and the impulse about (-14.1, -14.1, 0).
  if (position.y >= 75.0f) {
    direction = vector3d{across.x, -1.0f, across.z};  // high up: down and back in
    magnitude = 20.0f;
  } else if (position.y >= 50.0f) {
    direction = vector3d{across.x, 0.0f, across.z};
    magnitude = 30.0f;
  } else {
    direction = vector3d{across.x, 1.0f, across.z};  // low: up and back in
    magnitude = 40.0f;
  }
  // Normalizing after the vertical part is added keeps the total strength equal to magnitude; a
  // diagonal push would otherwise be about 1.41 times as strong.
  const vector3d u = vector3d_unit(direction);
  physical->apply_force(vector3d{u.x * magnitude, u.y * magnitude, u.z * magnitude}, false);
}

// Steps 8 and 9: the movement record, the allowed volume, frame velocity.
void update_movement_record(player_interface& pi, entity_base* owner, ai_core* core, float dt) {
  vector3d position = position_of(owner);
  if (dt > least_frame_time) {
    const vector3d d{position.x - pi.last_position.x, position.y - pi.last_position.y,
                     position.z - pi.last_position.z};
    // Distance and speed are both tested because neither covers the other: 9 units in 0.05 s is
    // 180 a second and counts, while 9.9 units in 0.04 s is under 10 units but 247.5 a second and
    // is left out.
    if (vector3d_length_squared(d) < teleport_distance_squared) {
      const vector3d v{d.x / dt, d.y / dt, d.z / dt};
      if (vector3d_length_squared(v) < teleport_speed_squared) {
        // Exponential smoothing, k being the share of the new sample. With k 0.25, an average of 1
        // and a sample of 6 give 0.25 * 6 + 0.75 * 1 = 2.25.
        const float k = pi.velocity_smoothing;
        vector3d& a = pi.average_velocity;
        a = vector3d{k * v.x + (1.0f - k) * a.x, k * v.y + (1.0f - k) * a.y, k * v.z + (1.0f - k) * a.z};
      }
    }
    const bool inside = hero_world().glass_house_test(position);
    // Stops following the owner once it is outside, so the recovery can measure from the last
    // point that was inside.
    if (inside) pi.last_safe_position = position;
    if (!inside && recovery_allowed(owner, core)) {
      recover_out_of_bounds(pi, owner, core, d);
      position = position_of(owner);  // the recovery may have placed the owner
    } else {
      // Also reached when the owner is outside but may not be moved, so the first frame that
      // allows recovery counts as a new visit with its own event.
      statics.out_of_bounds_count = 0;
    }
    // Uses the position after any recovery and ignores the teleport limits: a 12-unit jump in 1/30
    // s shows as 360 a second here, though it never enters the average.
    pi.frame_velocity = vector3d{(position.x - pi.last_position.x) / dt, (position.y - pi.last_position.y) / dt,
                                 (position.z - pi.last_position.z) / dt};
  }
  // A frame too short to measure keeps the last frame velocity, but the
  // next frame measures from here.
  pi.last_position = position;
}

// Step 10: the stick to the hero's animation logic.
void update_animation_parameters(player_interface& pi, entity_base* owner, const ai_core* core) {
  als_inode* als = ai_core_als_of(core);
  if (als == nullptr) return;
  // While the puppet node drives, no parameter is written at all; a jump charge is released and
  // the step ends.
  if (const std_puppet_inode* puppet = ai_puppet_of(core); puppet != nullptr && puppet->is_driving()) {
    pi.release_jump_charge(false);
    return;
  }
  if (ai_core_is_controlled(core)) {
    // Under outside control the stick has no say: the owner's own forward axis serves as the
    // direction and the speed is 0. Parameters 144 and 1 are not written on this path.
    als->set_vector_param(143, po_axis(*owner->world_po, 2), 0);
    als->set_float_param(0, 0.0f, 0);
    pi.release_jump_charge(false);
    return;
  }
  const vector3d direction = *pi.get_movement_direction();
  als->set_vector_param(144, direction, 0);
  als->set_vector_param(143, direction, 0);
  // Parameters 0 and 1 come from two different getters, so they need not hold the same number.
  als->set_float_param(0, pi.get_movement_speed_input_virtual(), 0);
  als->set_float_param(1, pi.get_movement_speed_input(), 0);
}

// Step 14.
void update_trick_level(player_interface& pi, float dt) {
  // The timer runs only while a level is held outside the trick state: 0.08 s at 30 frames a
  // second survives two frames and the level drops on the third. During a trick the timer is
  // forced to 0 but the level stays, so unless the timer is raised again the level is lost on the
  // first frame after the trick.
  if (pi.get_trick_level() >= 1 && pi.state_id != hero_state_trick) {
    pi.trick_level_timer -= dt;
    if (pi.trick_level_timer < 0.0f) pi.trick_level_timer = 0.0f;
    if (pi.trick_level_timer <= 0.0f) pi.set_trick_level(0);
  } else {
    pi.trick_level_timer = 0.0f;
  }
}

// Step 16: a hero that dies lets go of whom it carries.
void update_carry(player_interface& pi, entity_base* owner, const ai_core* core) {
  if (core == nullptr) return;
  std_carry_inode* carry = ai_carry_of(core);
  // The drop comes before the busy flag is worked out, and holds_actor is asked again below, so a
  // dead hero's hand reads free in the same frame.
  if (carry != nullptr && carry->holds_actor() && !owner->is_alive()) carry->drop_all();
  pi.set_hand_1_busy(carry != nullptr && carry->holds_actor());
}

// Step 18: the civilian the grab would take.
void find_civilian_target(player_interface& pi, entity_base* owner) {
  // Searching depends on a press, and the frame zeroes actor_target beforehand, so a target found
  // here lasts one frame.
  if (!command_pressed(pi, player_command_combat_grab_civ)) return;
  player_grab_box box;
  if (!player_interface_civilian_grab_box(pi.state_id, &box)) return;
  target_list_search_args args;
  args.min_distance = 0.0f;
  args.max_distance = box.max_distance;
  args.min_height = box.min_height;
  args.max_height = box.max_height;
  // The cosine bounds the angle from the owner's facing: 0 keeps the half in front, -1 admits
  // every direction.
  args.cone_cosine = box.cone_cosine;
  args.elevation_limit = -1.0f;
  args.flags = 0x44;
  args.last = 20.0f;
  ai_core* found = nullptr;
  {
    // Both lists are searched under one hold of their lock.
    recursive_lock_guard guard(ai_global_lock());
    found = find_best_ai_in_list(owner, 0, args);
    // The second list is tried only when the first has no match, so anyone found in list 0 wins
    // even if list 1 holds someone closer.
    if (found == nullptr) found = find_best_ai_in_list(owner, 1, args);
  }
  if (found == nullptr) return;
  entity_base* body = found->get_actor();
  // If the best match is dead the target stays 0; no second candidate is looked for.
  if (body != nullptr && body->is_alive()) pi.actor_target = body->handle;
}

// Step 19: the object the grab would take.
void find_object_target(player_interface& pi, entity_base* owner) {
  target_list_search_args args;
  args.min_distance = 0.0f;
  args.max_distance = 4.0f;
  args.min_height = -4.0f;
  args.max_height = 4.0f;
  args.cone_cosine = -1.0f;
  args.elevation_limit = -1.0f;
  args.flags = 0x800020c0u;
  // This short-range search needs no button, so an object within 4 units becomes the target on any
  // frame.
  if (generic_interface* found = find_best_entity_in_list(owner, manip_auto_list(), args);
      found != nullptr && found->owner != nullptr)
    pi.object_target = found->owner->handle;
  // The longer search is a fallback that needs a press. A nonzero target here can only come from
  // the search above, because the frame cleared it first, and that nearer find is kept.
  if (!command_pressed(pi, player_command_combat_grab_obj) || pi.object_target != 0) return;
  const float reach = player_interface_object_grab_reach(pi.state_id);
  if (reach <= 0.0f) return;
  target_list_search_args set_args;
  set_args.min_distance = 0.0f;
  set_args.max_distance = reach;
  set_args.min_height = -10.0f;
  set_args.max_height = 10.0f;
  set_args.cone_cosine = -1.0f;
  set_args.elevation_limit = -1.0f;
  set_args.flags = 0x400020c0u;
  set_args.last = 20.0f;
  if (manip_obj_interface* found = manip_set_find_best(manip_set_a, owner, set_args);
      found != nullptr && found->owner != nullptr)
    pi.object_target = found->owner->handle;
}

}  // namespace


// The reflexes and senses step themselves; the switch flick runs on the
// hero's master script object's instance, else on the owner's own.
const service_default_declared player_frame_reflexes_declared{hero_world, "advance_reflexes",
                                                              "the hero's own reflexes step"};
const service_default_declared player_frame_senses_declared{hero_world, "advance_senses", "the hero's own senses step"};
const service_default_declared player_frame_script_declared{
    hero_world, "hero_script_instance", "the switch flick runs on the master object's or the owner's instance"};

// The box is written only when the result is true; on false the caller's box is untouched and must
// not be used.
bool player_interface_civilian_grab_box(int32_t state, player_grab_box* out) {
  switch (state) {
    case hero_state_standing:
    case hero_state_crawl:
      *out = player_grab_box{2.5f, -3.0f, 3.0f, 0.0f};
      return true;
    case hero_state_swing:
      *out = player_grab_box{4.0f, -4.0f, 4.0f, -1.0f};
      return true;
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_wall_grind:
    case hero_state_wall_sprint:
    case hero_state_running_grind:
      *out = player_grab_box{3.0f, -3.0f, 3.0f, -1.0f};
      return true;
    default:
      return false;
  }
}

// Callers must treat 0 as "do not search" rather than pass it on as a maximum distance.
float player_interface_object_grab_reach(int32_t state) {
  switch (state) {
    case hero_state_standing:
    case hero_state_crawl:
    case hero_state_swing:
      return 15.0f;
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_wall_grind:
    case hero_state_wall_sprint:
    case hero_state_running_grind:
      return 10.0f;
    default:
      return 0.0f;
  }
}

void player_interface_clear_controls(player_interface& pi, bool clear_states) {
  // The disabled bit is not in this mask, so dropping the states does not switch a disabled
  // control back on.
  constexpr uint16_t state_bits = game_control::flag_down | game_control::flag_pressed |
                                  game_control::flag_released | game_control::flag_order_latch |
                                  game_control::flag_suppressed;
  for (int32_t i = 0; i < static_cast<int32_t>(player_base_controls); ++i) {
    game_control* c = pi.get_base_control(i);
    if (c == nullptr) continue;
    c->clear_sample_state();
    // The complement is computed as an int, hence the cast back to 16 bits.
    if (clear_states && i >= 1) c->flags = static_cast<uint16_t>(c->flags & ~state_bits);
  }
  for (int32_t i = 0; i < static_cast<int32_t>(player_logical_controls); ++i) {
    game_control* c = pi.get_logical_control(i);
    if (c == nullptr) continue;
    c->clear_sample_state();
    if (clear_states) c->flags = static_cast<uint16_t>(c->flags & ~state_bits);
  }
  for (game_axis* axis : pi.game_axes)
    if (axis != nullptr) axis->reset();
  for (player_axis_control* axis : pi.axis_controls) {
    if (axis == nullptr) continue;
    axis->reset();
    axis->reset_directions();
  }
}

void player_interface_update_speed_blur(player_interface& pi, float dt) {
  // The defaults stand in when the owner has no physical interface to supply its own band.
  float minimum = physical_interface::default_blur_min;
  float maximum = physical_interface::default_blur_max;
  if (const physical_interface* physical = find_physical_interface(pi.owner)) {
    minimum = physical->blur_min;
    maximum = physical->blur_max;
  }
  const float range = maximum - minimum;
  // An empty or inverted band gives no level to scale: the blur stays as it
  // is this call.
  if (range > 0.0f) {
    // How far the average speed lies above the bottom of the band. In a band of 20 to 70, a speed
    // of 30 gives 10 / 50 = 0.2, which the fade below lowers to about 0.193 within this same call.
    const float s = std::sqrt(vector3d_length_squared(pi.average_velocity)) - minimum;
    if (s > 0.0f) {
      const float r = s / range;
      // Only a ratio above the running level restarts the fade, so slowing down lets it run on. A
      // ratio of 0.5 or more restarts it on every call, and the level then holds at 0.5 - 0.5 /
      // 30, about 0.483.
      if (r > statics.blur_level) {
        statics.blur_level = r < 0.5f ? r : 0.5f;
        statics.blur_decay = statics.blur_level / 30.0f;
      }
    }
    // The fade is per call, not per second: a peak is gone after 30 frames
    // whatever their length.
    statics.blur_level -= statics.blur_decay;
    if (statics.blur_level < 0.0f) statics.blur_level = 0.0f;
  }
  hero_world().set_speed_blur_level(statics.blur_level);
}

float player_interface_speed_blur_level() { return statics.blur_level; }
float player_interface_speed_blur_decay() { return statics.blur_decay; }
uint32_t player_interface_out_of_bounds_count() { return statics.out_of_bounds_count; }
vector3d player_interface_out_of_bounds_push() { return statics.push; }
void player_interface_frame_statics_reset() { statics = frame_statics{}; }

void player_interface_frame_advance(player_interface& pi, float dt) {
  entity_base* owner = pi.owner;
  // The steps below use the owner and its transform without testing them again.
  if (owner == nullptr || owner->world_po == nullptr) return;
  ai_core* core = ai_core_of(owner);

  update_input(pi, owner, core, dt);                     // 1, 2
  update_ability_flag_0(pi, owner);                      // 3
  player_interface_update_attack_selection(pi, dt);      // 4
  pi.update_targeting(dt);                               // 5
  offer_switch_flick(pi, owner);                         // 6
  player_interface_update_trick_events(pi, dt);          // 7
  update_movement_record(pi, owner, core, dt);           // 8, 9
  update_animation_parameters(pi, owner, core);          // 10
  // Reflexes and senses advance by the clock's frame time instead of dt, so the two may differ
  // within one frame.
  const float clock_dt = hero_world().clock_frame_time();  // 11
  hero_world().advance_reflexes(&pi, clock_dt);
  hero_world().advance_senses(&pi, clock_dt);
  player_interface_update_speed_blur(pi, dt);            // 12
  // Set after the steps above, so any of them that reads it still gets the state recorded by the
  // previous frame.
  pi.last_frame_state_id = pi.state_id;                  // 13
  update_trick_level(pi, dt);                            // 14
  if (trick_display* display = pi.get_trick_display()) display->update(dt);  // 15
  update_carry(pi, owner, core);                         // 16
  pi.action_cooldown_timer -= dt;                        // 17
  if (pi.action_cooldown_timer < 0.0f) pi.action_cooldown_timer = 0.0f;
  // Cleared this late so that bits set since the last clear remain readable in the steps above.
  pi.frame_action_bits = 0;
  // Both targets must be zeroed before the searches: a search that finds nothing writes nothing,
  // so an old handle would survive, and an old object target would also block the longer object
  // search.
  pi.actor_target = 0;
  pi.object_target = 0;
  find_civilian_target(pi, owner);                       // 18
  find_object_target(pi, owner);                         // 19
  if (combat_target_inode* target = ai_combat_target_of(core)) {  // 20
    // The attackers that stopped fighting give their threat back first.
    target->update_threat_level();
    target->frame_advance(dt);
  }
  hero_world().advance_meters(owner, dt);              // 21
}
