// The combat state's start and end: the event callbacks, the script arrays
// the move scripts receive, the per-activation fields, the interface marks,
// and at the end the idle values of the combat layer's variables.

#include <array>
#include <cfloat>

#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/data/state_graph.h"
#include "anim/als/als_variable_names.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback_set.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/time_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "script/vm/instances/script_ref_table.h"

using namespace combat_detail;

// Sets up a combat state's data when it starts and takes it apart when it ends. activate registers
// the event callbacks, resets the per-move fields, creates the script arrays and marks the actor's
// interfaces and its CPU brain as fighting. deactivate undoes this in an order that keeps the move
// and the target lists until the steps before their release have run. Both walk the same event
// tables, whose entries pair by index with the stored callback ids. The animation variables are
// left at fixed idle values, so nothing of the finished fight stays in them but one count.
const char* const combat_anim_event::names[combat_anim_event::count] = {
    "ANIM_ACTION", "ATTACK_BEGIN", "ATTACK_END",     "ATTACK",         "WEB_SHOOT", "WEB_RELEASE", "GAME_CAMERA_ON",
    "GAME_CAMERA_OFF", "MOVE_BEGIN", "MOVE_END", "ROTATE_BEGIN", "ROTATE_END", "TRANSLATE_BEGIN", "TRANSLATE_END"};

namespace {

// The order matters: activate pairs the first three with dilation_handlers by index and registers
// the last three as one set starting at entry 3. dilation_callbacks uses the same indexes, and
// deactivate removes all six by them.
constexpr uint32_t dilation_events[6] = {event_id::TIME_DILATION_SET,  event_id::TIME_DILATION_START,
                                         event_id::TIME_DILATION_END,  event_id::HIT_DILATION,
                                         event_id::HIT_DILATION_TARGET, event_id::HIT_DILATION_WORLD};

// The animation events' ids, hashed once.
const uint32_t* anim_event_ids() {
  // A function-local static is initialized once even when several threads arrive together, and it
  // lives until the program ends, so the returned pointer stays valid. Entry i is the id of
  // names[i].
  static const auto ids = [] {
    std::array<uint32_t, combat_anim_event::count> out{};
    for (uint32_t i = 0; i < combat_anim_event::count; ++i) out[i] = string_hash(combat_anim_event::names[i]).value;
    return out;
  }();
  return ids.data();
}

// Reads one row of the world matrix. Without an entity or matrix it falls back to the identity's
// axis: row 1 gives (0, 1, 0) and row 2 gives (0, 0, 1), which are the two rows used here as up
// and facing.
vector3d row(const entity_base* e, int r) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f);
  return vector3d(e->world_po->m[r][0], e->world_po->m[r][1], e->world_po->m[r][2]);
}

// The length check keeps a zero vector from being normalized, which would divide by zero.
vector3d unit_or_zero(const vector3d& v) {
  return v.length() > 0.0f ? vector3d_unit(v) : vector3d(0.0f, 0.0f, 0.0f);
}

}  // namespace

// Without an actor the interface passed on is null, and the test answers false.
bool combat_state::ground_test() const {
  actor* self = get_actor();
  return ground_test_on(self != nullptr ? find_standing_interface(self) : nullptr);
}

// Cheap tests come first, and the world is probed when the interface itself doesn't report
// standing. A missing interface or a cleared flag_allow_manage means false, even for an actor that
// stands. self is used without a null check after that, so a non-null si must belong to a state
// that has an actor.
bool combat_state::ground_test_on(standing_interface* si) const {
  actor* self = get_actor();
  if (si == nullptr || (si->flags & standing_interface::flag_allow_manage) == 0) return false;
  if (si->is_standing()) return true;
  vector3d from(0.0f, 0.0f, 0.0f);
  self->get_abs_position(from);
  vector3d hit(0.0f, 0.0f, 0.0f);
  if (!ai_world().probe_floor_below(self, from, 200.0f, &hit)) return false;
  // The comparison is strict. With a floor offset of 1.0 the limit is 1.5: an actor at height 10.0
  // over a floor at 8.75 is 1.25 above it and counts as grounded, while a floor at 8.5 gives
  // exactly 1.5 and doesn't.
  return from.y - hit.y < si->get_floor_offset() + 0.5f;
}

// Runs the base class first, then registers callbacks, resets fields, creates arrays and tells the
// brain. A null actor or core is tolerated throughout: the steps that need one are skipped or
// store a neutral value.
void combat_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                            uint32_t a) {
  enhanced_state::activate(m, n, previous, a);
  actor* self = get_actor();
  ai_core* core = get_ai_core();

  // 14 animation events with the shared handler, then the dilation events.
  // The fighters' jobs activate states at once: the set takes the registry's
  // lock once for the 14.
  if (self != nullptr)
    add_event_callback_set(anim_event_ids(), combat_anim_event::count, self->handle, &on_combat_anim_event,
                           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&anim_events)), false,
                           anim_event_callbacks);
  else
    for (uint32_t& id : anim_event_callbacks) id = 0;
  // The set, start and end handlers get the address of time_dilation as their word, while the hit
  // handlers get the state itself. The two words aren't interchangeable, since each handler reads
  // its word as one kind of object.
  const uint32_t dilation_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(time_dilation));
  const uint32_t self_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
  const event_callback_function dilation_handlers[3] = {&on_time_dilation_set, &on_time_dilation_start,
                                                        &on_time_dilation_end};
  // The three hit events share their handler and word: one set.
  for (uint32_t i = 0; i < 3; ++i)
    dilation_callbacks[i] =
        self != nullptr ? self->add_callback(dilation_events[i], dilation_handlers[i], dilation_word, false) : 0;
  if (self != nullptr)
    add_event_callback_set(dilation_events + 3, 3, self->handle, &on_hit_dilation, self_word, false,
                           dilation_callbacks + 3);
  else
    for (uint32_t i = 3; i < 6; ++i) dilation_callbacks[i] = 0;

  started_on_ground = ground_test() ? 1 : 0;

  // The per-move bytes, but started_on_ground just computed.
  const uint8_t on_ground = started_on_ground;
  // Clears a run of adjacent members in one go, starting at keep_velocity_on_jump_exit. The run
  // covers started_on_ground, hence the copy around it. Moving, adding or removing a member in
  // that run must go together with combat_state_flag_bytes.
  std::memset(&keep_velocity_on_jump_exit, 0, combat_state_flag_bytes);
  started_on_ground = on_ground;
  if (weapon_pair != nullptr) *weapon_pair = combat_weapon_pair{};
  alternate_weapon_index = 0;
  sync_target = 0;
  chain_size = 0;
  moves_with_same_primary_target = 0;
  anim_events = 0;
  first_frame = 1;
  move_script_instance = 0;
  move_script_key = resource_key(0, 0);
  // Empty is -1 in this array, unlike the event callback ids above, where it is 0.
  for (int32_t& cb : callbacks) cb = -1;
  strength_test = nullptr;
  strength_test_timer.reset();
  move = nullptr;
  in_move = 0;
  direct_hit[0] = direct_hit[1] = 0;

  // A state activated twice without a deactivation keeps one set of arrays.
  if (target_list == nullptr) {
    target_list = make_array_holder();
    contact_list = make_array_holder();
    previous_target_list = make_array_holder();
    sync_partners = make_array_holder();
    move_values = make_array_holder();
    hit_entities = new (std::nothrow) std::vector<uint32_t>();
  }
  // Allocation failure shows as a null pointer, not an exception. One missing array is enough to
  // set the flag. Activation still runs to its end, so code below this block mustn't assume that
  // the arrays exist.
  activation_failed = target_list == nullptr || contact_list == nullptr || previous_target_list == nullptr ||
                              sync_partners == nullptr || move_values == nullptr || hit_entities == nullptr
                          ? 1
                          : 0;
  if (activation_failed != 0) {
    debug_printf("combat_state: no memory for the script arrays of the combat state; it exits with failure\n");
  } else {
    // The array gets its size before values are written by index. The loop also writes 0 to the
    // request slot, so the -1 has to follow it.
    script_array_resize(move_values->array, combat_move_value_count);
    for (uint32_t i = 0; i < combat_move_value_count; ++i) set_move_value(i, 0.0f);
    set_move_value(combat_move_request_value, -1.0f);
    // Matters when the vector is kept from an earlier activation; a new one is already empty.
    hit_entities->clear();
  }
  throw_target = 0;

  als_inode* als = als_of_core(core);
  if (als != nullptr) als->set_float_param(als_var::COMBAT_ACTIVE, 0.0f, 0);

  // This mark and the damage one below are taken off again in deactivate.
  if (physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr)
    ph->flags |= physical_flag_in_combat;
  if (damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr) d->flags |= damage_flag_in_combat;

  move_start_facing = unit_or_zero(row(self, 2));
  vector3d position(0.0f, 0.0f, 0.0f);
  if (self != nullptr) self->get_abs_position(position);
  // The point lies 1.5 units ahead: from (4, 0, 2) facing (0, 0, 1) it is (4, 0, 3.5). With a zero
  // facing it is the actor's own position.
  move_start_point = vector3d_add(position, vector3d_scale(move_start_facing, 1.5f));
  last_als_position = launch_target = launch_offset = vector3d(0.0f, 0.0f, 0.0f);
  pending_exit = static_cast<int32_t>(NO_EXIT);

  // TODO(hero): the three combat request bytes and the request word of the
  // player interface are cleared here once the interface has them.
  if (core != nullptr) core->flags &= ~core_flag_attack_connected;
  // The brain learns that an attack state runs: the move bits start clear.
  if (cpu_combat_inode* brain = ai_cpu_combat_of(core)) {
    {
      // The inner braces end the guard before the brain's own methods are called, so this guard
      // isn't held across them.
      recursive_lock_guard own(&brain->module_lock);
      // Clears the bits this state owns except attack_running, then sets that one; bits outside
      // the mask keep their values. If the owned mask were 0111 and attack_running 0001, a word of
      // 1110 would become 1001.
      brain->state_word = (brain->state_word & ~(cpu_combat_state_bits::combat_state_owned &
                                                 ~cpu_combat_state_bits::attack_running)) |
                          cpu_combat_state_bits::attack_running;
      brain->attack_request = 0;
    }
    brain->clear_chain_size();
    brain->clear_move_element();
    brain->begin_attack();
  }

  // A negative value means that no recovery was set: deactivate hands the time to the brain when
  // it is above 0.
  recovery_time = -1.0f;
  hit_dilation_allowed = 0;
  target_exit_speed = jump_exit_speed = delay_standing = 0.0f;
  // The directions start as straight up, not zero, so they have unit length even if no move sets
  // them.
  target_exit_direction = jump_exit_direction = vector3d(0.0f, 1.0f, 0.0f);
  reset_time_dilation(time_dilation);
  // Mode 0 is for the hero and 1 for everyone else, a missing actor included.
  time_dilation_mode = self != nullptr && self->is_hero() ? 0 : 1;
  // Value equals target and the velocity is zero, so the spring starts at rest.
  spring.value = spring.target = 0.5f;
  spring.velocity = 0.0f;
  spring.reset_pending = 1;
}

// Undoes activate. The attack window, weapons, script and syncs are ended while move and the lists
// are still in place; move is cleared near the end and the base class runs last, the reverse of
// activate.
void combat_state::deactivate(const state_graph_node* next) {
  actor* self = get_actor();
  ai_core* core = get_ai_core();
  als_inode* als = als_of_core(core);
  info_node* cpu = cpu_of_core(core);

  if (standing_interface* si = self != nullptr ? find_standing_interface(self) : nullptr)
    si->flags &= ~standing_flags_cleared_at_end;
  if (attack_window_open != 0) end_attack_window(nullptr, als, cpu);
  if (self != nullptr) {
    // The ids must be passed in the order used at registration, because callback i is removed from
    // event i. The loops below zero the stored ids, so none outlives its registration.
    remove_event_callback_set(anim_event_callbacks, anim_event_ids(), combat_anim_event::count, self->handle);
    remove_event_callback_set(dilation_callbacks, dilation_events, 6, self->handle);
  }
  for (uint32_t& id : anim_event_callbacks) id = 0;
  for (uint32_t& id : dilation_callbacks) id = 0;

  stop_custom_camera();
  // Takes the current move, so it has to run before move is set to null.
  if (holster_weapons_pending != 0) holster_pending_weapons(move);
  unbind_move_script(true);
  clear_strength_test();
  end_self_sync(false);
  end_target_sync(false);
  reset_time_dilation(time_dilation);
  apply_time_dilation(als);
  time_dilation_mode = self != nullptr && self->is_hero() ? 0 : 1;

  // Stays ahead of the detach below, after which the list members are null.
  release_targets();

  // Other fighters' jobs read the lists under the combat lock: the arrays are
  // detached inside it and freed once it is left, so a reader either sees
  // them whole or sees null.
  combat_array_holder* detached[5];
  std::vector<uint32_t>* detached_hits;
  {
    recursive_lock_guard guard(combat_lock());
    detached[0] = target_list;
    detached[1] = previous_target_list;
    detached[2] = contact_list;
    detached[3] = move_values;
    detached[4] = sync_partners;
    detached_hits = hit_entities;
    target_list = previous_target_list = contact_list = move_values = sync_partners = nullptr;
    hit_entities = nullptr;
  }
  // Keep this between the detach and the first free: the members are already null here, but the
  // memory is still whole.
  combat_lock_barrier();
  // Index 3 is move_values, as filled in above; reordering the detached entries means changing
  // this index too.
  array_clear(detached[3]);
  for (combat_array_holder* holder : detached) free_array_holder(holder);
  delete detached_hits;
  throw_target = 0;

  // The global slowdown is lifted if this state's flag says it is on, so a state that never slowed
  // time leaves the world's setting alone.
  if (time_slowed != 0) {
    time_slowed = 0;
    ai_world().set_global_slowdown(false);
  }
  if (physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr) {
    ph->flags &= ~physical_flag_in_combat;
    // Any timed gravity override ends: get_gravity gives the base again.
    ph->timed_multiplier_timer = 0.0f;
    ph->flags &= ~physical_flag_gravity_suppressed;
  }
  if (damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr)
    d->flags &= ~(damage_flag_in_combat | damage_flag_reaction_passes | damage_flag_invulnerable);
  // A time exemption the fight gave ends with it.
  if (auto* t = self != nullptr ? static_cast<time_interface*>(entity_get_interface(self, interface_type_time)) : nullptr)
    t->ignore_last_world_factor = 0;

  // Passes the count of the fight that is ending; the field keeps it until the next activate sets
  // it to 0.
  if (als != nullptr) write_idle_combat_variables(als, self, moves_with_same_primary_target);

  // TODO(hero): the player interface's combat request bytes and word.
  let_go_of_webs_unless_swinging(next);

  if (core != nullptr) core->flags &= ~core_flag_attack_connected;
  hit_dilation_allowed = 0;
  if (cpu_combat_inode* brain = ai_cpu_combat_of(core)) {
    {
      recursive_lock_guard own(&brain->module_lock);
      // The whole owned mask is cleared, without the exception for attack_running that activate
      // makes.
      brain->state_word &= ~cpu_combat_state_bits::combat_state_owned;
      brain->attack_request = 0;
    }
    brain->clear_chain_size();
    // A recovery_time of 0.8 is passed on, while the initial -1 and a plain 0 leave the brain's
    // recovery untouched.
    if (recovery_time > 0.0f) brain->set_recovery_time(recovery_time, 0.0f, true);
    brain->clear_move_element();
    brain->finish_attack(false);
  }
  if (core != nullptr) core->flags &= ~core_flag_ai_combat_move;

  // A test still marked active when the state ends counts as failed. The event goes out while the
  // mark is still set, and the mark is cleared even without an actor to raise it.
  if (combat_hero().strength_test_active()) {
    if (self != nullptr) self->raise_event(event_id::STRENGTH_TEST_FAILURE);
    combat_hero().set_strength_test_active(false);
  }
  launch_target = launch_offset = vector3d(0.0f, 0.0f, 0.0f);
  move = nullptr;
  in_move = 0;
  enhanced_state::deactivate(next);
}

namespace combat_detail {

// als must not be null, but self may be: the destination is then the origin and the directions are
// the default up and forward. Otherwise the desired pose becomes the actor's present one, so the
// variables ask for no movement or turn.
void write_idle_combat_variables(als_inode* als, actor* self, int32_t same_target_moves) {
  using namespace als_var;
  vector3d position(0.0f, 0.0f, 0.0f);
  if (self != nullptr) self->get_abs_position(position);
  const vector3d zero(0.0f, 0.0f, 0.0f);
  als->set_vector_param(DESIRED_DESTINATION, position, 0);
  als->set_vector_param(DESIRED_UP_VECTOR, row(self, 1), 0);
  als->set_vector_param(DESIRED_FORWARD_VECTOR, row(self, 2), 0);
  struct idle_number {
    uint32_t index;
    float value;
  };
  // Idle doesn't mean zero for every variable, so these tables can't be replaced by a blanket
  // clear.
  static constexpr idle_number before_hashes[] = {
      {COMBAT_DESIRED_BRANCH, -1.0f}, {COMBAT_DESIRED_MOVE, 38.0f}, {COMBAT_ACTIVE, 0.0f}, {COMBAT_NUM_TARGETS, 0.0f}};
  for (const idle_number& v : before_hashes) als->set_float_param(v.index, v.value, 0);
  // Built from the number 0, not from text, so the ids are reset without hashing a name.
  als->set_hash_param(COMBAT_PRIMARY_TARGET_ID, string_hash(0u), 0);
  als->set_hash_param(COMBAT_PRIMARY_TARGET_VAR_ID, string_hash(0u), 0);
  static constexpr idle_number after_hashes[] = {
      {COMBAT_PRIMARY_TARGET_STUNNED, 0.0f}, {COMBAT_PRIMARY_TARGET_TYPE, -2.0f}, {COMBAT_PRIMARY_IS_ENEMY, 1.0f},
      {COMBAT_NEXT_NUM_TARGETS, 0.0f}};
  for (const idle_number& v : after_hashes) als->set_float_param(v.index, v.value, 0);
  als->set_hash_param(COMBAT_NEXT_PRIMARY_TARGET_ID, string_hash(0u), 0);
  static constexpr idle_number rest[] = {{COMBAT_NEXT_PRIMARY_TARGET_STUNNED, 0.0f},
                                         {COMBAT_NEXT_PRIMARY_TARGET_TYPE, -2.0f},
                                         {COMBAT_NEXT_PRIMARY_TARGET_SEAT, -1.0f},
                                         {COMBAT_TARGET_ANGLE, 0.0f},
                                         {COMBAT_TARGET_FACING_ANGLE, 0.0f},
                                         {COMBAT_SECONDARY_TARGET_ANGLE, 0.0f},
                                         {COMBAT_NEXT_TARGET_ANGLE, 0.0f},
                                         {COMBAT_NEXT_SECONDARY_TARGET_ANGLE, 0.0f}};
  for (const idle_number& v : rest) als->set_float_param(v.index, v.value, 0);
  als->set_vector_param(COMBAT_PRIMARY_TARGET_DELTA, zero, 0);
  als->set_vector_param(COMBAT_PRIMARY_TARGET_DELTA_NORM, zero, 0);
  als->set_vector_param(COMBAT_NEXT_PRIMARY_TARGET_DELTA, zero, 0);
  als->set_vector_param(COMBAT_NEXT_PRIMARY_TARGET_DELTA_NORM, zero, 0);
  // Two entries rest at 1 instead of 0: WEBCAST_APPROACH_UNRESOLVED and
  // COMBAT_SAME_PRIMARY_TARGET.
  static constexpr idle_number last[] = {{COMBAT_NEXT_TARGET_STICK_ANGLE, 0.0f},
                                         {COMBAT_PRIMARY_TARGET_ALLOW_GRAPPLE, 0.0f},
                                         {COMBAT_NEXT_PRIMARY_TARGET_ALLOW_GRAPPLE, 0.0f},
                                         {COMBAT_PRIMARY_TARGET_ALLOW_BEATDOWN, 0.0f},
                                         {COMBAT_NEXT_PRIMARY_TARGET_ALLOW_BEATDOWN, 0.0f},
                                         {COMBAT_TARGET_AIRBORNE, 0.0f},
                                         {COMBAT_TARGET_STATE, 0.0f},
                                         {COMBAT_TARGET_UP_ANGLE, 0.0f},
                                         {COMBAT_TARGET_TILT_ANGLE, 0.0f},
                                         {COMBAT_TARGET_SWING_ATTACK, 0.0f},
                                         {COMBAT_PRIMARY_TARGET_ALLOW_MOMENTUM, 0.0f},
                                         {COMBAT_NEXT_PRIMARY_TARGET_ALLOW_MOMENTUM, 0.0f},
                                         {COMBAT_PRIMARY_TARGET_ALLOW_FRIENDLY_WEBCAST, 0.0f},
                                         {WEBCAST_APPROACH_UNRESOLVED, 1.0f},
                                         {WEBCAST_APPROACH_JUNCTION, 0.0f},
                                         {WEBCAST_APPROACH_HIT_NORMAL, 0.0f},
                                         {WEBCAST_APPROACH_HIT_STRONG, 0.0f},
                                         {WEBCAST_APPROACH_FAIL_BLOCK, 0.0f},
                                         {WEBCAST_APPROACH_FAIL_COUNTER, 0.0f},
                                         {WEBCAST_APPROACH_DISABLE_SYNC, 0.0f},
                                         {WEBCAST_APPROACH_INPUT_BRANCH, 0.0f},
                                         {WEBCAST_APPROACH_DIR, 0.0f},
                                         {WEBCAST_APPROACH_COUNTER_PCT, 0.0f},
                                         {COMBAT_SAME_PRIMARY_TARGET, 1.0f}};
  for (const idle_number& v : last) als->set_float_param(v.index, v.value, 0);
  // The count comes from the caller, so it can't sit in the constant tables. It is converted
  // because the variable is a float: 3 moves are written as 3.0.
  als->set_float_param(COMBAT_MOVES_WITH_SAME_PRIMARY_TARGET, static_cast<float>(same_target_moves), 0);
}

}  // namespace combat_detail
