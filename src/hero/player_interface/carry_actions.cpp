// The player's carry and grab requests as actions of the hero's AI.

#include "hero/player_interface/carry_actions.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/player/player_interface.h"

// Two independent tests on the flags word: no disable bit set, and at least one press bit set.
// flag_pressed with flag_suppressed gives true, flag_pressed with flag_disabled gives false, and a
// control that is merely held (flag_down alone) gives false.
bool player_command_shows_press(const player_interface& pi, uint32_t index) {
  const game_control* c = pi.get_logical_control(static_cast<int32_t>(index));
  if (c == nullptr) return false;
  // The suppressed bit is not looked at: a press that lifted a suppression
  // still counts.
  constexpr uint16_t disabled = game_control::flag_disabled | game_control::flag_disabled_2;
  constexpr uint16_t press = game_control::flag_pressed | game_control::flag_let_go_early;
  return (c->flags & disabled) == 0 && (c->flags & press) != 0;
}

namespace {

ai_core* core_of(const player_interface& pi) { return ai_core_of(pi.owner); }

// Layer 9 carries the carry animations; while its machine runs, no new grab.
bool carry_layer_running(const als_inode* als) {
  // A layer without a machine counts as not running, so it does not block a grab.
  const als::state_machine* m = als->get_layer_machine(9);
  return m != nullptr && m->is_active();
}

// Free in both directions: the hero holds nothing, actor or object, and nobody holds the hero.
bool carry_is_free(const std_carry_inode* carry) {
  return !carry_inode_has_links(carry) && carry->carried_by == nullptr;
}

bool allows_put_down(const std_carry_inode* civilian) {
  // Hashed once and kept, since the lookup runs for each carried civilian on a press.
  static const uint32_t name = string_hash("allow_putdown").value;
  // A null civilian, an actor without an AI core and a core without the parameter all end as "not
  // allowed".
  const ai_core* c = civilian != nullptr ? ai_core_of(civilian->get_actor()) : nullptr;
  return c != nullptr && c->params.get_int(name, 0, nullptr) != 0;
}

}  // namespace

// Carried objects do not count here, only a carried actor or being held oneself.
bool player_interface_is_carrying(const player_interface& pi) {
  const std_carry_inode* carry = ai_carry_of(core_of(pi));
  return carry != nullptr && (carry->holds_actor() || carry->carried_by != nullptr);
}

void player_interface_drop_combat_target(player_interface& pi, keld_base* entity) {
  if (entity == nullptr || !entity->is_actor()) return;
  entity_base* other = entity_base_from_handle(entity->handle);
  // The lookups are chained without checks in between, so the helpers have to take a null core and
  // answer null; the single test below then covers both sides.
  combat_target_inode* theirs = ai_combat_target_of(ai_core_of(other));
  combat_target_inode* ours = ai_combat_target_of(core_of(pi));
  if (theirs == nullptr || ours == nullptr) return;
  ours->remove_hostile(theirs);
}

// The order of the checks decides what a refusal leaves behind. A missing press, a missing module,
// a busy processor or a running carry layer returns before the pending civilian is touched; each
// later refusal leaves it null.
bool player_interface_prepare_grab_civilian(player_interface& pi) {
  if (!player_command_shows_press(pi, player_command_combat_grab_civ)) return false;
  ai_core* core = core_of(pi);
  std_carry_inode* carry = ai_carry_of(core);
  ai_action_processor_inode* processor = ai_action_processor_of(core);
  als_inode* als = ai_core_als_of(core);
  if (carry == nullptr || processor == nullptr || als == nullptr) return false;
  if (processor->is_busy()) return false;
  if (carry_layer_running(als)) return false;
  // Cleared before the remaining checks, so that a refused target cannot leave an earlier civilian
  // parked for the start operation to queue.
  carry->target_actor = nullptr;
  if (!carry_is_free(carry)) return false;

  // The target is kept as a handle and resolved on each call; handle 0 resolves to no core and is
  // refused here.
  ai_core* target = ai_core_of(entity_base_from_handle(pi.actor_target));
  if (target == nullptr || target->get_actor() == nullptr || !target->get_actor()->is_alive()) return false;
  if ((target->flags & ai_core_flags::not_grabbable) != 0) return false;
  std_carry_inode* target_carry = ai_carry_of(target);
  if (target_carry == nullptr) return false;
  // An actor flagged as slave is refused, so a civilian already in that role is not parked a
  // second time.
  const ai_core* carried_core = ai_core_of(target_carry->get_actor());
  if (carried_core == nullptr || (carried_core->flags & ai_core_flags::slave) != 0) return false;
  // What is parked is the civilian's carry module, not its actor; the pick-up start hands this
  // pointer to the action.
  carry->target_actor = target_carry;
  return true;
}

// Shares its command and its pending field with the grab. The grab refuses while an actor is
// carried, so the same carry state cannot satisfy both, but a grab prepare that gets as far as its
// own clearing wipes what was parked here.
bool player_interface_prepare_put_down_civilian(player_interface& pi) {
  if (!player_command_shows_press(pi, player_command_combat_grab_civ)) return false;
  std_carry_inode* carry = ai_carry_of(core_of(pi));
  if (carry == nullptr) return false;
  carry->target_actor = nullptr;
  for (std_carry_inode* civilian : carry->carried_actors) {
    if (allows_put_down(civilian)) {
      carry->target_actor = civilian;
      return true;
    }
  }
  return false;
}

// Reads no control: whether the player asked for the pick-up is left to the caller. A missing
// target, missing module or busy processor keeps the old pending object; refusals after the
// clearing leave null.
bool player_interface_prepare_pick_up_object(player_interface& pi) {
  if (pi.object_target == 0) return false;
  entity_base* object = entity_base_from_handle(pi.object_target);
  if (object == nullptr) return false;
  ai_core* core = core_of(pi);
  std_carry_inode* carry = ai_carry_of(core);
  ai_action_processor_inode* processor = ai_action_processor_of(core);
  // The animation module is not used below, but its absence still refuses the pick-up.
  if (carry == nullptr || processor == nullptr || ai_core_als_of(core) == nullptr) return false;
  if (processor->is_busy()) return false;
  carry->target_object = nullptr;
  if (!carry_is_free(carry)) return false;

  generic_interface* gi = entity_get_interface(object, interface_type_manip_obj);
  // The class test has to come before the downcast, which checks nothing itself.
  if (gi == nullptr || !gi->is_a(manip_obj_interface::mash_class_hash)) return false;
  manip_obj_interface* manip = static_cast<manip_obj_interface*>(gi);
  // A true answer refuses the object; one that has joined manip_set_c, as a thrown object does,
  // gets it.
  if (is_manip_obj_interface(manip)) return false;
  carry->target_object = manip;
  return true;
}

bool player_interface_prepare_put_down_object(player_interface& pi) {
  std_carry_inode* carry = ai_carry_of(core_of(pi));
  if (carry == nullptr) return false;
  carry->target_object = nullptr;
  for (manip_obj_interface* object : carry->carried_objects) {
    // Put-down permission gates the automatic case too: an object with only the automatic flag is
    // skipped even while standing.
    if (object == nullptr || !object->get_allow_putdown()) continue;
    // Tested per object, in carried order. Standing without a press, a button-only object is
    // passed over and a later automatic one is parked; with a press the button-only object wins
    // because it comes first.
    const bool automatic = object->get_allow_auto_putdown() && pi.state_id == hero_state_standing;
    if (automatic || player_command_shows_press(pi, player_command_combat_grab_obj)) {
      carry->target_object = object;
      return true;
    }
  }
  return false;
}

namespace {

// The processor and carry module of a start, when the processor is free.
struct start_context {
  ai_action_processor_inode* processor = nullptr;
  std_carry_inode* carry = nullptr;
};

// Fills both pointers even when it answers false, so callers may use them only after a true
// answer. No animation module is asked for.
bool ready_to_start(const player_interface& pi, start_context& out) {
  ai_core* core = core_of(pi);
  out.processor = ai_action_processor_of(core);
  out.carry = ai_carry_of(core);
  return out.processor != nullptr && out.carry != nullptr && !out.processor->is_busy();
}

}  // namespace

bool player_interface_start_pick_up_civilian(player_interface& pi) {
  start_context s;
  // The short circuit matters: the carry pointer is read only once ready_to_start has found it
  // non-null.
  if (!ready_to_start(pi, s) || s.carry->target_actor == nullptr) return false;
  auto* action = new pick_up_ai_action(core_of(pi), string_hash());
  // Set before add_action, because queuing on a free processor also starts the action.
  action->set_target(ai_action_target{s.carry->target_actor, nullptr});
  s.processor->add_action(nullptr, action);
  // Cleared once queued, so one prepare leads to at most one pick-up.
  s.carry->target_actor = nullptr;
  return true;
}

bool player_interface_start_pick_up_object(player_interface& pi) {
  start_context s;
  if (!ready_to_start(pi, s) || s.carry->target_object == nullptr) return false;
  auto* action = new pick_up_obj_action(core_of(pi), string_hash());
  // Objects go in the second slot of the target, civilians in the first.
  action->set_target(ai_action_target{nullptr, s.carry->target_object});
  s.processor->add_action(nullptr, action);
  s.carry->target_object = nullptr;
  return true;
}

bool player_interface_start_put_down_object(player_interface& pi) {
  start_context s;
  // Judged by the carried list rather than the pending object, so this start works with nothing
  // parked.
  if (!ready_to_start(pi, s) || s.carry->carried_objects.empty()) return false;
  auto* action = new put_down_obj_action(core_of(pi), string_hash());
  action->set_target(ai_action_target{});
  s.processor->add_action(nullptr, action);
  return true;
}
