/*
 * Runs the idle, combat and synchronised-animation states of actors whose behaviour machine is
 * stepped by the ai_core's main controller. On activation a state binds the controllers; on a
 * normal frame it sets the machine, steps the controller, runs the base state's frame, stores that
 * frame's exit code and lets a pending request replace it. The states share the request record
 * reached through the basic node, whose flags hold back the step and tell deactivation whether a
 * frame ran through. The idle state also looks for a vehicle to hop over, the combat state takes
 * its moves from a queue, and the synchronised state looks after a captive.
 */
#include "ai/states/slim_run_states.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/ai_entity_filters.h"
#include "ai/data/state_graph.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_option_vars.h"
#include "ai/targets/ai_simple_target.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t attack_target_slot = 2;
constexpr uint32_t capture_target_slot = 13;

constexpr uint32_t slim_als_category = 0x3DB05EB1u;
constexpr uint32_t slim_combat_als_category = mash_name_hash("slim_combat_als_category");

// The name is hashed and looked up in the dictionary on each call, so no index is kept between
// calls.
int32_t flag_index(const char* name) { return ai_flag_dictionary::instance()->find(mash_name_hash(name)); }

ai_basic_inode* basic_of(const enhanced_state* s) { return ai_get_basic_inode(s->get_ai_core()); }

// A null node reads as a flag that is off, and set_basic_flag ignores a null node, so callers can
// pass the result of a failed lookup straight in, as the capture code does with the captive's
// node.
bool basic_flag(ai_basic_inode* basic, const char* name) {
  return basic != nullptr && basic->get_flag(flag_index(name));
}

void set_basic_flag(ai_basic_inode* basic, const char* name, bool on) {
  if (basic != nullptr) basic->set_flag(flag_index(name), on);
}

slim::slim_asg_request* request_of(const enhanced_state* s) { return slim::asg_request_of(basic_of(s)); }

slim::slim_actor_controller* main_of(const enhanced_state* s) {
  ai_core* core = s->get_ai_core();
  return core != nullptr ? core->main_controller : nullptr;
}

// Rows 0 and 2 of the world matrix serve as right and forward, row 3 as the position. Without an
// entity or matrix, forward falls back to +z and the other rows to zero.
vector3d row_of(const entity_base* e, int r) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0, 0, r == 2 ? 1.0f : 0.0f);
  const auto& m = e->world_po->m;
  return vector3d(m[r][0], m[r][1], m[r][2]);
}

vector3d position_of(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0, 0, 0);
  const auto& m = e->world_po->m;
  return vector3d(m[3][0], m[3][1], m[3][2]);
}

// The length test keeps a zero vector from being normalised. The zero result has a dot product of
// 0 with anything, which slim_angle_between turns into 90 degrees.
vector3d unit_or_zero(const vector3d& v) {
  const float l2 = vector3d_length_squared(v);
  return l2 > 0.0f ? vector3d_unit(v) : vector3d(0, 0, 0);
}

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Without script data, or without a "Combat_ID" string in it, the result is a default string_hash
// and not an error.
string_hash combat_id_of(entity_base* e) {
  generic_interface* data = entity_get_interface(e, interface_type_script_data);
  const char* text = nullptr;
  if (data == nullptr || !data->get_string(string_hash("Combat_ID"), text, 0) || text == nullptr) return string_hash();
  return string_hash(text);
}

// Whether the vehicle may be hopped; its layer 0 machine into *v_out.
bool vehicle_hop_test(entity_base* vehicle, als_inode* actor_als, als::state_machine** v_out) {
  // The cast is unchecked, so the caller has to pass an entity that really is an actor;
  // check_obstacle_hop first asks is_vehicle().
  auto* a = static_cast<actor*>(vehicle);
  als::animation_logic_system* system = a->get_als();
  als::state_machine* v = system != nullptr ? system->get_layer_state_machine(0) : nullptr;
  if (v == nullptr) return false;
  *v_out = v;
  // A vehicle still playing its reaction cannot start another: the test fails until at most 0.0001
  // of the animation is left. This makes the test more than a query, since it also changes the
  // vehicle's animation speed.
  string_hash name;
  v->get_state_name(&name);
  if (name.value == mash_name_hash("AI_Obstacle_Hop_React") || name.value == mash_name_hash("Obstacle_Hop_React")) {
    if (v->get_time_remaining(true, true) > 0.0001f) {
      // Still reacting to the last hop: hurry it and let this one wait.
      v->set_anim_speed(1.5f);
      return false;
    }
  }
  // Both sides need their half of the animation pair: the actor's layer 0 machine the hop, the
  // vehicle's the reaction. *v_out is already written by now, so it means something to the caller
  // only when the result is true.
  als::state_machine* own = actor_als != nullptr ? actor_als->get_layer_machine(0) : nullptr;
  return own != nullptr && own->find_state(mash_name_hash("Obstacle_Hop")) != nullptr &&
         v->find_state(mash_name_hash("AI_Obstacle_Hop_React")) != nullptr;
}

// Null or empty text leaves the parameter as it was; it does not clear it.
void set_category_param(ai_basic_inode* basic, uint32_t name, const char* value) {
  if (basic == nullptr || value == nullptr || value[0] == '\0') return;
  basic->active_params().set_hash(name, string_hash(value).value);
}

}  // namespace

// NO_EXIT stands for a request type without an exit of its own; slim_map_request then keeps the
// state's own code.
uint32_t slim_request_exit(int32_t request) {
  switch (request) {
    case 0:
      return EXIT_WITH_BIPED_PHYSICS;
    case 1:
      return EXIT_WITH_ATTACK;
    case 2:
      return EXIT_WITH_TAKE_HOSTAGE;
    default:
      return NO_EXIT;
  }
}

// ---- the shared controller work ----

void slim_bind_controllers(enhanced_state* state, int32_t reset_code) {
  ai_core* core = state->get_ai_core();
  if (core == nullptr) return;
  ai_basic_inode* basic = ai_get_basic_inode(core);
  als_inode* als = ai_core_als_of(core);
  for (slim::slim_actor_controller* c : {core->main_controller, core->strategy_controller, core->tactics_controller}) {
    if (c == nullptr) continue;
    if (c != core->strategy_controller && c != core->tactics_controller) {
      c->set_owner_node(basic, true);
      c->begin_asg_state(reset_code);
      c->als_node = als;
    }
    c->host = state;
  }
  slim_set_main_machine(state);
}

// The states call this again at frame time, not just on activation, so a change of the override
// machine is picked up while the state runs.
void slim_set_main_machine(enhanced_state* state) {
  slim::slim_actor_controller* c = main_of(state);
  ai_basic_inode* basic = basic_of(state);
  // The override machine when set, else the default.
  if (c != nullptr && basic != nullptr) c->set_machine(basic->get_machine_for_type(0));
}

void slim_store_exit_code(enhanced_state* state, uint32_t code) {
  if (slim::slim_actor_controller* c = main_of(state)) c->set_ancestor_value(code);
}

void slim_update_main(enhanced_state* state, float dt) {
  if (slim::slim_actor_controller* c = main_of(state)) c->step(dt, 0);
}

void slim_frame_main(enhanced_state* state, float dt) {
  if (slim::slim_actor_controller* c = main_of(state)) c->frame_update(dt);
}

// A pending request of type 0, 1 or 2 wins over the state's own code and returns before the ran
// flag is set. For example, a pending type 1 turns NO_EXIT into EXIT_WITH_ATTACK. In the other
// cases, a pending request of another type included, the frame counts as run and the code passes
// through.
uint32_t slim_map_request(enhanced_state* state, uint32_t code) {
  slim::slim_asg_request* r = request_of(state);
  if (r == nullptr) return code;
  if ((r->flags & slim::slim_asg_pending) != 0) {
    const uint32_t exit = slim_request_exit(r->requested_type);
    if (exit != NO_EXIT) return exit;
  }
  r->flags |= slim::slim_asg_ran;
  return code;
}

// The current type becomes -3 only when slim_map_request has marked a frame as run; otherwise it
// keeps its value.
void slim_common_deactivate(enhanced_state* state) {
  slim::slim_asg_request* r = request_of(state);
  if (r != nullptr && (r->flags & slim::slim_asg_ran) != 0) r->current_type = -3;
}

// ---- the hop geometry ----

float slim_angle_between(const vector3d& a, const vector3d& b) {
  // Both vectors must be of unit length or zero. Rounding can push the dot product of two unit
  // vectors just past 1, where acos gives NaN, hence the clamp. The result is in radians, 0 to pi.
  return std::acos(std::clamp(dot(a, b), -1.0f, 1.0f));
}

// The hit must lie within 45 degrees of the actor's forward. Facing +z from the origin, a hit at
// (1, 0, 2) is about 27 degrees off and passes; one at (2, 0, 1) is about 63 degrees off and
// fails. A hit exactly at the actor's position gives the zero vector, so 90 degrees, and fails.
bool slim_hop_hit_in_front(const vector3d& actor_position, const vector3d& actor_forward, const vector3d& hit) {
  const vector3d d = unit_or_zero(vector3d(hit.x - actor_position.x, hit.y - actor_position.y, hit.z - actor_position.z));
  return slim_angle_between(d, actor_forward) <= pi / 4.0f;
}

// The result is in the vehicle's own axes (x right, z forward) and names the side the actor comes
// from.
vector3d slim_hop_direction(const vector3d& vehicle_position, const vector3d& vehicle_right,
                            const vector3d& vehicle_forward, const vector3d& actor_position,
                            const vector3d& actor_forward) {
  const float a = slim_angle_between(vehicle_forward, actor_forward);
  // Within 45 degrees of the vehicle's heading the actor comes from behind, giving (0, 0, -1);
  // beyond 135 degrees he meets its front, giving (0, 0, 1). Angles between these fall through to
  // the side case.
  if (a <= pi / 4.0f || std::fabs(a) > 3.0f * pi / 4.0f)
    return vector3d(0, 0, dot(vehicle_forward, actor_forward) > 0.0f ? -1.0f : 1.0f);
  // An actor facing along the vehicle's right comes from its left, so x is -1. The quarter in z
  // tells whether he stands ahead of or behind the vehicle's origin: from the left and ahead gives
  // (-1, 0, 0.25). The vector is not normalised again, so its length is about 1.03.
  vector3d h(dot(vehicle_right, actor_forward) >= 0.0f ? -1.0f : 1.0f, 0, 0);
  const vector3d to_actor = unit_or_zero(vector3d(actor_position.x - vehicle_position.x,
                                                  actor_position.y - vehicle_position.y,
                                                  actor_position.z - vehicle_position.z));
  h.z += dot(to_actor, vehicle_forward) > 0.0f ? 0.25f : -0.25f;
  return h;
}

// ---- the idle state ----

void generic_slim_biped_idle_state::activate(state_machine* m, const state_graph_node* n,
                                             const state_graph_node* previous, uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  if (slim::slim_asg_request* r = request_of(this)) {
    // The flag lives in the request record and outlasts the state, so it is cleared first and a
    // value from an earlier idle cannot hold back this one.
    r->flags &= ~slim::slim_asg_idle_no_step;
    // A machine's first idle state leaves the behaviour machine alone for
    // its first tenth of a second.
    if (previous == nullptr) r->flags |= slim::slim_asg_idle_no_step;
  }
  slim_bind_controllers(this, slim_reset_idle);
  actor* a = get_actor();
  if (a != nullptr && interface_table_has(a, interface_type_standing))
    static_cast<standing_interface*>(entity_get_interface(a, interface_type_standing))->flags |=
        standing_interface::flag_allow_manage;
}

void generic_slim_biped_idle_state::deactivate(const state_graph_node* next) {
  biped_idle_state::deactivate(next);
  slim_common_deactivate(this);
}

uint32_t generic_slim_biped_idle_state::frame_advance(float dt) {
  // The exit is asked about first because check_obstacle_hop is no plain query: on success it has
  // already filled the sync targets and parameters for the state that follows.
  if (handles_exit_code(EXIT_WITH_OBSTACLE_HOP, false) && check_obstacle_hop()) return EXIT_WITH_OBSTACLE_HOP;
  ai_basic_inode* basic = basic_of(this);
  if (basic_flag(basic, "spawn_on_wall") && handles_exit_code(EXIT_WITH_ATTACH_TO_SURFACE, false)) {
    // The flag is used up here, so a later return to idle does not attach the actor to the wall
    // again.
    set_basic_flag(basic, "spawn_on_wall", false);
    return EXIT_WITH_ATTACH_TO_SURFACE;
  }
  slim_set_main_machine(this);
  slim::slim_asg_request* r = request_of(this);
  const bool skip = r != nullptr && (r->flags & slim::slim_asg_idle_no_step) != 0;
  // Decided once, before the step, so that the step, the controller's frame update and the request
  // mapping are either all done or all left out on a frame.
  const bool updated = !skip && main_of(this) != nullptr;
  if (updated) slim_update_main(this, dt);
  // A zip request replaces the base state's frame altogether: biped_idle_state::frame_advance does
  // not run then.
  const uint32_t code = state_zip_requested(this) ? static_cast<uint32_t>(EXIT_WITH_ZIP)
                                                  : biped_idle_state::frame_advance(dt);
  // The controller is given the state's own code, before a pending request can replace it, and
  // before its frame update runs.
  slim_store_exit_code(this, code);
  if (updated) {
    slim_frame_main(this, dt);
    return slim_map_request(this, code);
  }
  // Reached only on frames without a step, where a pending request is not looked at either. The
  // frame that clears the flag still returns the base code; stepping begins with the next one.
  if (r != nullptr && get_time_in_state() > slim_idle_skip_time) r->flags &= ~slim::slim_asg_idle_no_step;
  return code;
}

void generic_slim_biped_idle_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, ai_basic_inode::mash_class_hash);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

// The tests come first and the hop is set up only after the last of them has passed. Two changes
// can still remain after a refusal: the faster reaction animation set by vehicle_hop_test and the
// removal of an invalid target from the slave slot.
bool generic_slim_biped_idle_state::check_obstacle_hop() {
  actor* a = get_actor();
  if (a == nullptr || (a->flags2 & entity_base::flags2_animation_driven) != 0) return false;
  if (!interface_table_has(a, interface_type_physical)) return false;
  const auto* phys = static_cast<physical_interface*>(entity_get_interface(a, interface_type_physical));
  // Either of the two attachment flags is enough; with neither set there is no hop.
  if ((phys->flags & (physical_interface::flag_attached_5 | physical_interface::flag_attached_6)) == 0) return false;

  const vector3d p = position_of(a);
  const vector3d forward = row_of(a, 2);
  line_info line(p, vector3d(p.x + forward.x * slim_hop_probe_length, p.y + forward.y * slim_hop_probe_length,
                             p.z + forward.z * slim_hop_probe_length));
  if (!line.check_collision(ai_filters::shared_probe_filter(),
                            local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
    return false;
  entity_base* vehicle = entity_base_from_handle(line.hit_entity);
  if (vehicle == nullptr || !vehicle->is_vehicle()) return false;
  if (!slim_hop_hit_in_front(p, forward, line.hit_position)) return false;

  ai_core* core = get_ai_core();
  als_inode* als = ai_core_als_of(core);
  als::state_machine* v = nullptr;
  if (!vehicle_hop_test(vehicle, als, &v)) return false;

  ai_basic_inode* basic = basic_of(this);
  if (basic == nullptr) return false;
  // A reference to the slot itself, so setting it to null below empties the slot and leaves no
  // pointer to the deleted target. A target of a valid kind means the slot is in use, and the hop
  // is refused.
  ai_simple_target*& slave = basic->target_slots[sync_slave_slot];
  if (slave != nullptr) {
    if (slave->get_kind() != ai_target_invalid) return false;
    delete slave;
    slave = nullptr;
  }
  // TODO(traffic): a vehicle whose state word reads 2 is refused too once
  // the vehicle's state word is known.
  if (vehicle->parent != nullptr) return false;

  const vector3d h = slim_hop_direction(position_of(vehicle), row_of(vehicle, 0), row_of(vehicle, 2), p, forward);
  // The identities are crossed: the vehicle's machine is told the actor's combat id, the actor's
  // machine the vehicle's id. Both get the same collision direction, in the vehicle's axes.
  if (interface_table_has_script_data(a))
    v->set_hash_variable(als_var::HOP_OBJECT_SKELETON_TYPE, combat_id_of(a).value);
  v->set_vector_variable(als_var::HOP_OBJECT_REL_COLLISION_POINT, h);
  if (als != nullptr) {
    als->set_hash_param(als_var::HOP_OBJECT_SKELETON_TYPE, string_hash(vehicle->id), 0);
    als->set_vector_param(als_var::HOP_OBJECT_REL_COLLISION_POINT, h, 0);
  }

  basic->set_target_entity(sync_master_slot, a);
  basic->set_target_entity(sync_slave_slot, vehicle);
  basic->behavior_request[4] = 0;  // the desired animation layer
  set_category_param(basic, sync_slave_category_param, "Obstacle_Hop");
  set_category_param(basic, sync_master_category_param, "AI_Obstacle_Hop_React");
  set_basic_flag(basic, "exit_on_anim_finished", true);
  return true;
}

string_hash* generic_slim_biped_idle_state::get_als_category(string_hash* out) {
  // Stays 0 when there is no basic node, so the caller gets a hash of 0 in that case.
  uint32_t value = 0;
  if (ai_basic_inode* basic = basic_of(this)) basic->active_params().get_hash(&value, slim_als_category, 0, nullptr);
  *out = string_hash(value);
  return out;
}

// ---- the combat state ----

void generic_slim_combat_state::activate(state_machine* m, const state_graph_node* n,
                                         const state_graph_node* previous, uint32_t arg) {
  combat_state::activate(m, n, previous, arg);
  if (slim::slim_asg_request* r = request_of(this)) {
    // Cleared on entry and set again only when coming from "Wounded". Unlike the idle state's
    // flag, frame_advance does not clear this one after a time, so it holds for the whole stay in
    // the state.
    r->flags &= ~slim::slim_asg_combat_no_step;
    // Back from a wound the behaviour machine waits for the whole attack.
    if (previous != nullptr && previous->name == mash_name_hash("Wounded")) r->flags |= slim::slim_asg_combat_no_step;
  }
  slim_bind_controllers(this, slim_reset_combat);
  if (actor* a = get_actor()) a->raise_event(mash_name_hash("STARTING_AN_ATTACK"));
}

void generic_slim_combat_state::deactivate(const state_graph_node* next) {
  combat_state::deactivate(next);
  slim_common_deactivate(this);
}

uint32_t generic_slim_combat_state::frame_advance(float dt) {
  slim_set_main_machine(this);
  slim::slim_asg_request* r = request_of(this);
  const bool updated = main_of(this) != nullptr && !(r != nullptr && (r->flags & slim::slim_asg_combat_no_step) != 0);
  if (updated) slim_update_main(this, dt);
  uint32_t code = combat_state::frame_advance(dt);
  slim_store_exit_code(this, code);
  if (updated) slim_frame_main(this, dt);
  // Runs even on frames that left out the controller's step, so a pending request can end an
  // attack that follows a wound; the idle state does not map on such frames.
  code = slim_map_request(this, code);
  if (code != NO_EXIT) return code;
  // Reached only when the state goes on, so locomotion is left alone on the frame that exits. The
  // stop is repeated on each such frame unless the flag allows movement.
  if (!basic_flag(basic_of(this), "allow_movement_during_attack"))
    if (ai_core* core = get_ai_core()) core->stop_locomotion();
  return NO_EXIT;
}

void generic_slim_combat_state::collect_required_inodes(std::vector<uint32_t>& list) {
  combat_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, cpu_combat_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_basic_inode::mash_class_hash);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

int32_t generic_slim_combat_state::get_initial_move_request(int32_t* arg) { return choose_move_request(0.0f, arg); }

// Only looks at the front of the queue and ignores the time; the entry is removed by
// begin_next_attack once the move has started. Asking twice before that gives the same attack.
// With an empty queue *arg is -1; a null arg is accepted.
int32_t generic_slim_combat_state::choose_move_request(float, int32_t* arg) {
  const ai_basic_inode* basic = basic_of(this);
  const bool any = basic != nullptr && basic->attack_count > 0;
  if (arg != nullptr) *arg = any ? basic->attack_queue[0] : -1;
  return any ? 21 : combat_no_move_request;
}

void generic_slim_combat_state::on_move_started() { begin_next_attack(); }

bool generic_slim_combat_state::begin_next_attack() {
  ai_basic_inode* basic = basic_of(this);
  if (basic == nullptr) return false;
  // Done before the queue is tested, so the target is added even when no attack is left.
  if (entity_base* target = basic_slot_entity(basic, attack_target_slot)) add_target(target->handle);
  if (basic->attack_count == 0) return false;
  // The limit keeps the shift inside the array should the count exceed the queue's size. With
  // three attacks 7, 9, 4 the queue becomes 9, 4, -1 and the count 2. With one attack the loop
  // does nothing and the entry becomes -1.
  const uint32_t n = std::min(basic->attack_count, ai_basic_inode::attack_queue_size);
  for (uint32_t i = 1; i < n; ++i) basic->attack_queue[i - 1] = basic->attack_queue[i];
  basic->attack_queue[n - 1] = -1;
  basic->attack_count = n - 1;
  return true;
}

string_hash* generic_slim_combat_state::get_combat_als_category(string_hash* out) const {
  const char* text = "combat";
  // The node's parameter overrides the category; "combat" serves without a node and is also the
  // default handed to the lookup.
  if (ai_basic_inode* basic = basic_of(this)) text = basic->active_params().get_string(slim_combat_als_category, "combat", nullptr);
  *out = string_hash(text != nullptr ? text : "");
  return out;
}

// ---- the synchronised animation ----

void generic_slim_sync_anim_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  generic_sync_anim_state::activate(m, n, previous, arg);
  ai_basic_inode* basic = basic_of(this);
  if (basic_flag(basic, "do_capture")) {
    if (als_inode* als = ai_core_als_of(get_ai_core()))
      als->set_float_param(als_var::AI_DVX_CAPTURE_MODE, 1.0f, 0);
    entity_base* captive = basic_slot_entity(basic, capture_target_slot);
    ai_basic_inode* captive_basic = captive != nullptr ? ai_get_basic_inode(captive) : nullptr;
    // Only a captive with the "is_slim_actor" flag is taken out of targeting; a missing captive or
    // node reads as false and is skipped.
    if (basic_flag(captive_basic, "is_slim_actor")) set_basic_flag(captive_basic, "ai_targetable", false);
  }
  slim_bind_controllers(this, slim_reset_sync_anim);
}

void generic_slim_sync_anim_state::deactivate(const state_graph_node* next) {
  ai_basic_inode* basic = basic_of(this);
  if (basic_flag(basic, "currently_capturing")) {
    entity_base* captive = basic_slot_entity(basic, capture_target_slot);
    ai_basic_inode* captive_basic = captive != nullptr ? ai_get_basic_inode(captive) : nullptr;
    if (captive_basic != nullptr) {
      // Freeing applies only while the captive is still marked as captured. Both actors get the
      // event before the mark is cleared, so a handler that runs at once still sees it set. The
      // cooldown timer starts on the capturing actor's core, not the captive's.
      if (basic_flag(captive_basic, "is_captureable") && basic_flag(captive_basic, "captured_flag")) {
        const uint32_t freed = mash_name_hash("CAPTURE_TARGET_FREED");
        if (actor* a = get_actor()) a->raise_event(freed);
        captive->raise_event(freed);
        set_basic_flag(captive_basic, "captured_flag", false);
        if (ai_core* core = get_ai_core())
          core->activate_timer(mash_name_hash("capture_wounded_cooldown"),
                               slim::float_option_var("capture_wounded_delay"), 0);
      }
      // Outside the test above, so the captive can be targeted again even when he was not freed
      // here.
      set_basic_flag(captive_basic, "ai_targetable", true);
    }
  }
  slim_common_deactivate(this);
  generic_sync_anim_state::deactivate(next);
}

uint32_t generic_slim_sync_anim_state::frame_advance(float dt) {
  slim_set_main_machine(this);
  // There is no flag to hold back the step in this state: the controller is stepped and the
  // request mapped from the first frame on. The helpers accept a missing controller themselves.
  slim_update_main(this, dt);
  const uint32_t code = generic_sync_anim_state::frame_advance(dt);
  slim_store_exit_code(this, code);
  slim_frame_main(this, dt);
  return slim_map_request(this, code);
}

void generic_slim_sync_anim_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_sync_anim_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, ai_basic_inode::mash_class_hash);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void bind_slim_run_state_classes() {
  bind_state_class<generic_slim_biped_idle_state>();
  bind_state_class<generic_slim_combat_state>();
  bind_state_class<generic_slim_sync_anim_state>();
}
