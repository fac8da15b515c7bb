// What one core does in its own AI job: its machines, its status and its
// finished-machine records.

#include "ai/framework/actor_core/ai_core.h"

#include <utility>

#include "ai/framework/actor_core/ai_core_internal.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/ai_schedulers.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "resources/params/param_values.h"

namespace {

const uint32_t disable_path_location = compute_string_hash("disable_path_location_inode");
const uint32_t slave_machine = compute_string_hash("slave");
const uint32_t flee_layer = compute_string_hash("flee_layer");
const uint32_t inside_car_ai_state = compute_string_hash("inside_car_ai_state");
const uint32_t std_cower_state = compute_string_hash("std_cower_state");
const uint32_t generic_combat_idle_state = compute_string_hash("generic_combat_idle_state");
const uint32_t is_slim_actor = compute_string_hash("is_slim_actor");
const uint32_t is_inside_car = compute_string_hash("is_inside_car");
const uint32_t can_be_attacked = compute_string_hash("can_be_attacked");
constexpr uint32_t in_combat_mode_variable = 96;
// The AI flag that lets an actor's tactics controller run this frame.
const uint32_t allowed_to_tactics = compute_string_hash("allowed_to_tactics");

const uint32_t despawn_effect_distance = compute_string_hash("despawn_effect_distance");
const uint32_t lifetime_effect = compute_string_hash("lifetime_effect");
const uint32_t infected_effect = compute_string_hash("infected_effect");

// The effect a parameter names (a name or a text), 0 for none.
uint32_t effect_named(const param_list& params, uint32_t name) {
  switch (params.get_kind(name)) {
    case PARAM_HASH: {
      uint32_t h = 0;
      params.get_hash(&h, name, 0, nullptr);
      return h;
    }
    case PARAM_STRING:
      return compute_string_hash(params.get_string(name, "", nullptr));
    default:
      return 0;
  }
}

// Each effect plays while the actor is alive, visible, shown and near
// enough; "despawn_effect_distance" is held against the squared distance to
// the camera as it stands (a limit of 2500 stops the effect past 50).
// TODO(entity): the entity's looping effect start; what makes a started
// effect repeat is not known, so a plain effect request on the actor stands
// in for it.
void update_looping_effects(ai_core* core) {
  actor* a = core->get_actor();
  if (a == nullptr) return;
  bool limited = false;
  const float limit = core->params.get_float(despawn_effect_distance, 0.0f, &limited);
  bool too_far = false;
  if (limited) {
    vector3d at;
    a->get_abs_position(at);
    const vector3d ref = ai_reference_point();
    const float x = at.x - ref.x, y = at.y - ref.y, z = at.z - ref.z;
    too_far = x * x + y * y + z * z > limit;
  }
  const bool shown = (a->flags & entity_base::flag_visible) != 0 && (a->flags2 & entity_base::flags2_suspended) == 0;
  const std::pair<uint32_t, uint32_t*> effects[] = {{lifetime_effect, &core->lifetime_effect_handle},
                                                    {infected_effect, &core->infected_effect_handle}};
  for (const auto& [name, handle] : effects) {
    if (*handle != 0) {
      if (core->dead_effects != 0 || !shown || too_far) {
        a->stop_ise_effect(*handle);
        *handle = 0;
      }
    } else if (!too_far && core->dead_effects == 0 && a->is_visible_now()) {
      const uint32_t effect = effect_named(core->params, name);
      if (effect != 0) *handle = a->add_ise_effect_on(string_hash(effect), string_hash());
    }
  }
}

bool basic_flag(ai_core* core, uint32_t name) {
  ai_flag_set* f = ai_core_basic_flags(core);
  return f != nullptr && f->get(ai_flag_dictionary::instance()->find(name, true));
}

}  // namespace

void ai_core::frame_advance(float dt) {
  recursive_lock_guard hold(machine_lock);
  // Each recovery test probes at most once a frame (the attack-enabled
  // states' animation update clears the cache too, with the rest of their
  // per-frame variables). Cleared only when set: the cache shares its
  // line with what the AI thread reads of every core each frame (the actor,
  // the resource, the list link), and a write would take the line from the
  // AI thread's cache to this processor's every frame for nothing.
  if (wall_recovery[2] != 0 || rooftop_recovery[0] != 0) clear_recovery_probe_cache();
  // 1-2: a dead actor stops moving; the path-location driver goes on.
  if (owner != nullptr && !owner->is_alive()) stop_locomotion();
  if (params.get_int(disable_path_location, 0, nullptr) == 0 && path_location != nullptr)
    path_location->frame_advance(dt);
  // 3: the slave module asked for its machine to go.
  if (flags & ai_core_flags::pop_slave) {
    pop_base_machine(machine_id(slave_machine, state_graph_resource_type), false);
    flags &= ~ai_core_flags::pop_slave;
  }
  // 4: a requested switch tells the running tree to shut down first.
  if (pending_state == ai_pending_requested) {
    if (base_machine != nullptr) base_machine->request_shutdown();
    pending_state = ai_pending_shutting_down;
  }
  if (locomotion_request == 1) {
    if (locomotion_machine != nullptr) locomotion_machine->request_shutdown();
    locomotion_request = 2;
  }
  // 5-6: locomotion first, then the base machine (children first in each).
  if (locomotion_machine != nullptr) locomotion_machine->tick_tree(dt);
  if (base_machine != nullptr) {
    if (slim::slim_actor_controller* tactics = tactics_controller) {
      slim::copy_watched_bit(main_controller, tactics);
      if (ai_core_basic_flags(this) == nullptr || basic_flag(this, allowed_to_tactics)) {
        tactics->step(dt, 0);
        tactics->frame_update(dt);
      }
    }
    base_machine->tick_tree(dt);
  }
  // 7-8.
  update_status(dt);
  release_finished_machines();
  // 9: the old machine is gone; the pending one starts.
  if (pending_state == ai_pending_shutting_down && base_machine == nullptr) {
    create_machine(nullptr, pending_id, &base_machine);
    pending_state = ai_pending_none;
  }
  // 10: the locomotion slot is empty; the layer's machine starts.
  // TODO(anim): with an animation module, wait until its first layer's
  // machine can accept a request (the layer machine's query is not built).
  if (locomotion_request == 2 && locomotion_machine == nullptr) {
    state_machine* made = nullptr;
    if (locomotion_layer != nullptr)
      made = create_machine(nullptr, locomotion_layer->get_machine_id(), &locomotion_machine);
    if (made == nullptr) locomotion_result = 2;
    locomotion_request = 0;
  }
  // 11: the pending animation sound, once the animation has moved on.
  post_pending_sound_when_moved_on();
  // 12.
  if (dead_effects != 0 && owner != nullptr && owner->is_alive()) dead_effects = 0;
  // 13: the lifetime and infected looping effects.
  update_looping_effects(this);
  // 14. TODO(entity): the actor's per-frame animation upkeep for AI actors;
  // what the upkeep does is not known.
  if (sound_blocking != 0) sound_blocking = 0;
  count_down_finished();
}

void ai_core::update_status(float) {
  recursive_lock_guard hold(machine_lock);
  // The status is worked out aside and stored only where it changed: the
  // flags share their line with what the AI thread reads of every core in
  // each walk of the lists, and a store of the same value would still take
  // that line to this processor every frame.
  uint32_t status = 0;
  uint32_t state_name = 0;
  int attackable = -1;  // unknown without the base layer's machine: kept
  if (base_machine != nullptr) {
    if (find_machine(machine_id(flee_layer, state_graph_resource_type)) != nullptr) status |= ai_core_flags::fleeing;
    enhanced_state* state = base_machine->get_current_state();
    const state_graph_node* node = state != nullptr ? state->get_node() : nullptr;
    if (state != nullptr && node != nullptr) {
      state_name = node->name;
      bool in_car;
      if (basic_flag(this, is_slim_actor))
        in_car = basic_flag(this, is_inside_car);
      else
        in_car = node->params.get_int(inside_car_ai_state, 0, nullptr) != 0;
      if (in_car) status |= ai_core_flags::inside_car;
      if (state->get_class_hash() == std_cower_state) status |= ai_core_flags::cowering;
      if (state->is_a(generic_combat_idle_state)) status |= ai_core_flags::combat_idle;
      if (state->uses_exit_parameters()) {
        if (state->handles_exit_code(EXIT_WITH_ATTACK, false)) status |= ai_core_flags::handles_attack;
        if (state->handles_exit_code(EXIT_WITH_DODGE, false)) status |= ai_core_flags::handles_dodge;
        if (state->handles_exit_code(EXIT_WITH_BLOCK, false)) status |= ai_core_flags::handles_block;
      }
    }
  }
  if (std_puppet_inode* puppet = ai_puppet_of(this)) puppet->set_current_state(state_name);
  // The base layer's machine is found once for the write and the read.
  als_inode* als = ai_als_module(this);
  als::state_machine* base = als != nullptr ? als->get_layer_machine(0) : nullptr;
  if (base != nullptr) {
    // In combat: the combat-target module holds a target it is engaged with;
    // without that module never.
    combat_target_inode* combat = ai_combat_target_of(this);
    const bool in_combat = combat != nullptr && combat->get_target_entity() != nullptr && combat->in_combat();
    als->set_float_param_on(base, in_combat_mode_variable, in_combat ? 1.0f : 0.0f, 0);
    attackable = base->get_int_param_or_default(can_be_attacked, 1, nullptr) != 0 ? 1 : 0;
  }
  uint32_t now = (flags & ~ai_core_flags::status_bits) | status;
  if (attackable >= 0)
    now = attackable != 0 ? now | ai_core_flags::can_be_attacked : now & ~ai_core_flags::can_be_attacked;
  if (flags != now) flags = now;
  if (current_state_name != state_name) current_state_name = state_name;
}
