/*
 * Moves an AI actor through the stages of using a vehicle and answers who carries whom. The
 * commands first resolve the controller, owner actor and vehicle into a car_run and do nothing
 * when that fails. The seat number travels between them in the node's "actual_car_seat" parameter:
 * the search writes it, and set-up, placing, seating and leaving read it back. Seat records,
 * collision, physics and parent links change together under the seat lock, while the landing check
 * runs after that lock is released. The senses compare carry modules and take no seat lock here.
 */
#include "ai/slim/classes/vehicles/slim_car_commands.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/traffic/evil_car_list.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/animation_logic_system.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "resources/params/param_list.h"

namespace slim {

namespace {

constexpr int32_t self_slot = 8;     // the owner itself, while it rides
constexpr int32_t vehicle_slot = 9;  // the vehicle it rides
// Seat n plays its set-up on layer 10 + n, so seats 0-3 use layers 10-13.
constexpr uint32_t first_setup_layer = 10;
constexpr uint32_t physics_carried_bit = 0x100;
// The step given to a forced ALS update: above zero, yet too short to move the animation on
// visibly.
constexpr float forced_update_dt = 0.0001f;

const uint32_t actual_car_seat_key = compute_string_hash("actual_car_seat");

// The enter and exit reaction categories of seats 0-3.
const char* const enter_reactions[4] = {"Enter_Car_DF_React", "Enter_Car_PF_React", "Enter_Car_DR_React",
                                        "Enter_Car_PR_React"};
const char* const exit_reactions[4] = {"Exit_Car_DF_React", "Exit_Car_PF_React", "Exit_Car_DR_React",
                                       "Exit_Car_PR_React"};

// True when the calling thread owns the lock. The owner field is read as two 32-bit words: the
// first must equal this thread's id and the second must be 0. Relaxed loads are enough, because
// only this thread stores its own id there and a thread sees its own writes in order; another
// thread's change can only make the comparison fail. A null lock counts as not held.
bool held_here(const recursive_lock* lock) {
  if (lock == nullptr) return false;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock->owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

// What a car command runs with: an actor controller's owner actor and node,
// and the vehicle of the command's target (an actor).
struct car_run {
  slim_actor_controller* controller = nullptr;
  actor* owner = nullptr;
  ai_root_inode* node = nullptr;
  actor* vehicle = nullptr;
};

// Fills run and returns true only for an actor controller with an owner node whose target of the
// given type is an actor. The owner itself may still be null on success, so callers that need it
// test it separately. On false, run may be partly filled and must not be used.
bool resolve_car(slim_generic_controller* c, uint32_t vehicle_type, car_run& run) {
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR || c->owner_node == nullptr) return false;
  run.controller = static_cast<slim_actor_controller*>(c);
  run.owner = run.controller->owner;
  run.node = c->owner_node;
  // Target types arrive unsigned but may be negative numbers such as -2, so the cast restores the
  // sign before the lookup.
  const int32_t t = static_cast<int32_t>(vehicle_type);
  if (!run.node->target_is_actor(t)) return false;
  entity_base* v = run.node->get_target_entity(t);
  if (v == nullptr || !v->is_actor()) return false;
  run.vehicle = static_cast<actor*>(v);
  return true;
}

// The seat is kept as a float parameter and truncated on reading. A node with no stored seat gives
// -1, which both seat_in_record and the 0-3 test of the set-up reject.
int32_t actual_seat(ai_root_inode* node) {
  return truncate_like_x86(node->params().get_float(actual_car_seat_key, -1.0f, nullptr));
}

// The search can also store a number past the last record to mean that no seat was found: 5 passes
// here, 6 and -1 do not.
bool seat_in_record(int32_t seat) { return seat >= 0 && seat < static_cast<int32_t>(occupant_interface::seat_count); }

als_inode* als_of(const car_run& run) { return static_cast<als_inode*>(run.controller->als_node); }

// Null when the owner has no ALS module or the module has no system; the rank check then skips the
// ALS lock and tests the others.
const void* als_lock_of(const car_run& run) {
  als_inode* als = als_of(run);
  return als != nullptr && als->get_system() != nullptr ? als->get_system()->get_lock() : nullptr;
}

// The seat lock, taken only after the rank check.
struct seat_lock_scope {
  // The result of the rank check is not used: a wrong order is only reported, and the lock is
  // entered either way, so the destructor's leave is balanced in both cases.
  explicit seat_lock_scope(const void* als_lock) {
    car_seat_lock_rank_ok(als_lock);
    occupant_lock_enter();
  }
  ~seat_lock_scope() { occupant_lock_leave(); }
  seat_lock_scope(const seat_lock_scope&) = delete;
  seat_lock_scope& operator=(const seat_lock_scope&) = delete;
};

// Requests a base-layer state of the owner's ALS and updates the ALS at once.
void play_base_state(const car_run& run, const char* state) {
  als_inode* als = als_of(run);
  // An owner without an ALS module gets neither the request nor the update; the callers carry on
  // with the rest of their steps.
  if (als == nullptr) return;
  als->request_state(string_hash(state), 0, 0, false, false, 0);
  als::als_force_update(als->get_system(), forced_update_dt, true);
}

// Seats or unseats the owner. The seat record is touched for seats 0-5
// only; the collision, physics, standing and parent steps run for any seat.
void set_car_occupancy(const car_run& run, occupant_interface* seats, int32_t seat, bool inside) {
  actor* owner = run.owner;
  // Held to the end of the function, so the seat record and the rider's physical state change as
  // one step for others that take the seat lock.
  seat_lock_scope lock(als_lock_of(run));
  physical_interface* physics = find_physical_interface(owner);
  if (inside) {
    if (seat_in_record(seat)) seats->add_occupant(owner, static_cast<uint32_t>(seat));
    // The vehicle is told to ignore the rider by handle; the unseating branch removes the same
    // handle. The two calls must stay paired, or the car would go on ignoring an actor that has
    // left it.
    run.vehicle->add_collision_ignorance(owner->handle);
    owner->enable_collisions(0, 1);
    if (physics != nullptr) {
      // A seated rider is marked as carried and taken out of the simulation, since the car now
      // moves it. Unseating undoes both. An actor without a physical interface skips these steps.
      physics->set_bit(physics_carried_bit, true);
      physics->set_physics_enabled(false);
    }
    return;
  }
  if (seat_in_record(seat)) seats->remove_occupant(owner, static_cast<uint32_t>(seat));
  run.vehicle->remove_collision_ignorance(owner->handle);
  owner->enable_collisions(1, 1);
  if (physics != nullptr) {
    physics->set_bit(physics_carried_bit, false);
    physics->set_physics_enabled(true);
  }
  // Unseating lets the standing interface manage the actor again; an actor without one is still
  // unlinked below.
  if (standing_interface* standing = find_standing_interface(owner))
    standing->flags |= standing_interface::flag_allow_manage;
  owner->set_parent_rel(nullptr);
}

// The vehicle's member "Body" when it has one to link to, else the vehicle.
entity_base* ride_parent(actor* vehicle) {
  static const uint32_t body = compute_string_hash("Body");
  // This test comes before the cast to conglomerate, so the member lookup runs only on a vehicle
  // that reports a linkable "Body".
  if (!vehicle->has_member_for_linking(body)) return vehicle;
  auto* c = static_cast<conglomerate*>(static_cast<entity_base*>(vehicle));
  entity_base* member = c->get_member_entity(c->find_member_index(body));
  return member != nullptr ? member : vehicle;
}

// One unit above the owner, or, under a ceiling closer than that, the hit
// point pushed out along the hit normal.
vector3d landing_point(const vector3d& from) {
  // For example, from y = 0 under a ceiling at y = 0.5 the line hits at 0.5 with a normal pointing
  // down, so the result is 0.5 - 1 = -0.5. With nothing in the way the result is y = 1.
  vector3d to = vector3d_add(from, vector3d(0.0f, 1.0f, 0.0f));
  line_info line(from, to);
  if (line.check_collision(local_collision::entfilter_reject_all(),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
    to = vector3d_add(line.hit_position, line.hit_normal);
  // The line is a local object, so it leaves the check list before the function returns, after a
  // hit and a miss alike.
  line.remove_from_check_list();
  return to;
}

// Null for a missing entity and for one that is not an actor, so the senses need a single null
// test.
std_carry_inode* carry_of_actor(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  return ai_carry_of(static_cast<actor*>(e)->get_ai_core());
}

std_carry_inode* target_carry(slim_generic_controller* c, uint32_t type) {
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR || c->owner_node == nullptr) return nullptr;
  const int32_t t = static_cast<int32_t>(type);
  if (!c->owner_node->target_is_actor(t)) return nullptr;
  return carry_of_actor(c->owner_node->get_target_entity(t));
}

}  // namespace

// Names the first lock found held, in the order collision, ALS, process-wide; holding several
// still gives one message. A null ALS lock is treated as not held.
bool car_seat_lock_rank_ok(const void* als_lock) {
  const char* later = nullptr;
  if (held_here(&world_object_lock()))
    later = "the collision lock";
  else if (held_here(static_cast<const recursive_lock*>(als_lock)))
    later = "the ALS lock";
  else if (held_here(&global_recursive_locks[0]) || held_here(&global_recursive_locks[1]))
    later = "a process-wide lock";
  if (later == nullptr) return true;
  debug_printf("car commands: the seat lock is taken while holding %s, which ranks after it\n", later);
  return false;
}

// ---- the seat search ----

slim_find_optimal_car_seat_command::slim_find_optimal_car_seat_command(const mString& name, uint32_t phase_mask,
                                                                       uint32_t vehicle_type)
    : slim_command(name, phase_mask), vehicle(vehicle_type) {}

void slim_find_optimal_car_seat_command::execute(slim_generic_controller* c, float, uint32_t) const {
  car_run run;
  if (!resolve_car(c, vehicle, run) || run.owner == nullptr) return;
  occupant_interface* seats = occupant_interface_of(run.vehicle);
  if (seats == nullptr) return;
  // One lock covers the search and the reservation. Released between them, another actor could
  // claim the seat that was just found.
  seat_lock_scope lock(als_lock_of(run));
  const int32_t preferred = truncate_like_x86(run.node->get_float_param(car_preferred_seat_key));
  const uint32_t seat = seats->find_best_seat(static_cast<uint32_t>(preferred));
  run.node->set_float_param(actual_car_seat_key, static_cast<float>(seat));
  // The seat is read back from the parameter, so the claim uses the value the later commands will
  // read. A result of 6 is stored too, but reserves nothing.
  const int32_t stored = actual_seat(run.node);
  if (seat_in_record(stored)) seats->reserve_seat(run.owner, static_cast<uint32_t>(stored));
}

// ---- the seat's animation set-up ----

slim_setup_car_info_command::slim_setup_car_info_command(const mString& name, uint32_t phase_mask,
                                                         const flag_option_var& entering_flag, uint32_t vehicle_type)
    : slim_command(name, phase_mask), entering(entering_flag), vehicle(vehicle_type) {}

// Prepares the owner and picks the animation by seat and direction. Entering seat 2, for example,
// asks for layer 12 with "Enter_Car_DR_React" as master category and "Enter_Car" as slave
// category. Without an owner actor the first block is skipped and the layer and categories are
// still set.
void slim_setup_car_info_command::execute(slim_generic_controller* c, float, uint32_t) const {
  car_run run;
  if (!resolve_car(c, vehicle, run)) return;
  const int32_t seat = actual_seat(run.node);
  const bool in = entering.get(c);
  if (run.owner != nullptr) {
    run.owner->set_visible(true, false);
    // Entering links the owner to the vehicle itself; slim_place_in_car_command later moves the
    // link to the "Body" member if there is one. Exiting leaves the link as it is.
    if (in) run.owner->set_parent_rel(run.vehicle);
    run.node->set_target_entity(self_slot, run.owner);
    run.node->set_target_entity(vehicle_slot, run.vehicle);
  }
  // Other seats, and a missing seat (-1), have no entry in the reaction tables. They keep the
  // layer and categories that were set before.
  if (seat < 0 || seat > 3) return;
  if (slim_asg_request* request = asg_request_of(run.node))
    request->desired_als_layer = first_setup_layer + static_cast<uint32_t>(seat);
  run.node->set_hash_param(als_master_category_key, string_hash(in ? enter_reactions[seat] : exit_reactions[seat]));
  run.node->set_hash_param(als_slave_category_key, string_hash(in ? "Enter_Car" : "Exit_Car"));
}

// ---- into and out of the car ----

slim_place_in_car_command::slim_place_in_car_command(const mString& name, uint32_t phase_mask,
                                                     const flag_option_var& entering_flag, uint32_t vehicle_type)
    : slim_command(name, phase_mask), entering(entering_flag), vehicle(vehicle_type) {}

// Entering aligns the owner to the car, links it and records it as seated. Exiting unlinks it,
// finds a landing point, stands it there and drops its seat claim. The seated record is not
// cleared on exit; slim_call_inside_car_command with a false flag does that.
void slim_place_in_car_command::execute(slim_generic_controller* c, float, uint32_t) const {
  car_run run;
  if (!resolve_car(c, vehicle, run) || run.owner == nullptr) return;
  occupant_interface* seats = occupant_interface_of(run.vehicle);
  if (seats == nullptr) return;
  actor* owner = run.owner;
  const int32_t seat = actual_seat(run.node);
  if (entering.get(c)) {
    // Only the first mark is tested, but both are cleared, so a second entry does not count as
    // hidden again. An owner without the mark keeps its visibility.
    if (run.node->get_int_param(car_hidden_occupant_key) != 0) {
      run.node->set_int_param(car_hidden_occupant_key, 0);
      run.node->set_int_param(car_hidden_occupant_key_2, 0);
      owner->set_visible(true, false);
    }
    play_base_state(run, "Drive_Car");
    als_sync_align_to_entity(run.vehicle, true, true, owner, false, false, 1.0f, 1.0f, -1.0f);
    owner->set_parent_rel(ride_parent(run.vehicle));
    // Takes the seat lock itself, so it is called with the alignment and linking already done and
    // no seat lock held here.
    set_car_occupancy(run, seats, seat, true);
    owner->request_region_update();
    return;
  }
  {
    // This scope ends before the line check below, which releases the seat lock first. The parent
    // link goes before the idle state is requested.
    seat_lock_scope lock(als_lock_of(run));
    owner->set_parent_rel(nullptr);
    play_base_state(run, "Idle_Walk_Run");
  }
  // The line check and the standing placement take the collision lock and
  // need no seat record: they run outside the seat lock.
  vector3d from(0.0f, 0.0f, 0.0f);
  // Read after the unlinking, so the landing point starts from where the actor was left in the
  // world.
  owner->get_abs_position(from);
  owner->set_abs_position(landing_point(from));
  if (standing_interface* standing = find_standing_interface(owner)) standing->manage_standing(0.01f, true, -1.0f);
  owner->request_region_update();
  seats->cancel_reservation(owner);
}

slim_call_inside_car_command::slim_call_inside_car_command(const mString& name, uint32_t phase_mask,
                                                           const flag_option_var& inside_flag, uint32_t vehicle_type)
    : slim_command(name, phase_mask), inside(inside_flag), vehicle(vehicle_type) {}

// Changes the record and the physical state without moving the owner or playing a state. Seating
// and unseating both take the seat from the node's parameter, so it must keep the same value
// between the two calls for the same record to be cleared.
void slim_call_inside_car_command::execute(slim_generic_controller* c, float, uint32_t) const {
  car_run run;
  if (!resolve_car(c, vehicle, run) || run.owner == nullptr) return;
  occupant_interface* seats = occupant_interface_of(run.vehicle);
  if (seats == nullptr) return;
  set_car_occupancy(run, seats, actual_seat(run.node), inside.get(c));
}

slim_call_exiting_car_command::slim_call_exiting_car_command(const mString& name, uint32_t phase_mask,
                                                             uint32_t vehicle_type)
    : slim_command(name, phase_mask), vehicle(vehicle_type) {}

// Passes the exit on to the vehicle's seat records only; collision, physics and the parent link
// stay as they are until the owner is unseated.
void slim_call_exiting_car_command::execute(slim_generic_controller* c, float, uint32_t) const {
  car_run run;
  if (!resolve_car(c, vehicle, run) || run.owner == nullptr) return;
  occupant_interface* seats = occupant_interface_of(run.vehicle);
  if (seats == nullptr) return;
  const int32_t seat = actual_seat(run.node);
  seat_lock_scope lock(als_lock_of(run));
  seats->begin_exit(run.owner, static_cast<uint32_t>(seat));
}

// ---- the evil-car list ----

slim_update_evil_car_list_command::slim_update_evil_car_list_command(const mString& name, uint32_t phase_mask,
                                                                     const flag_option_var& flag_value,
                                                                     uint32_t vehicle_type)
    : slim_command(name, phase_mask), flag(flag_value), vehicle(vehicle_type) {}

void slim_update_evil_car_list_command::execute(slim_generic_controller* c, float, uint32_t) const {
  car_run run;
  // A null owner does not stop this command, because the update needs only the vehicle.
  if (!resolve_car(c, vehicle, run)) return;
  // The list's lock ranks after the seat lock, and the list reads the seats.
  seat_lock_scope lock(run.owner != nullptr ? als_lock_of(run) : nullptr);
  update_evil_car_list(run.vehicle);
}

// ---- carry senses ----

slim_is_target_carried_sense::slim_is_target_carried_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 61), target(target_type) {}
const char* slim_is_target_carried_sense::get_class_name() const { return "slim::slim_is_target_carried_sense::cname"; }
bool slim_is_target_carried_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  const std_carry_inode* carry = target_carry(c, target);
  return carry != nullptr && carry->carried_by != nullptr;
}

slim_is_target_carrying_sense::slim_is_target_carrying_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 62), target(target_type) {}
const char* slim_is_target_carrying_sense::get_class_name() const {
  return "slim::slim_is_target_carrying_sense::cname";
}
bool slim_is_target_carrying_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  const std_carry_inode* carry = target_carry(c, target);
  return carry != nullptr && carry_inode_has_links(carry);
}

slim_is_carrying_target_sense::slim_is_carrying_target_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, 63), target(target_type) {}
const char* slim_is_carrying_target_sense::get_class_name() const {
  return "slim::slim_is_carrying_target_sense::cname";
}
// Compares carry modules by pointer: the one that carries the target must be the one of the
// controller's own actor, found through target type -2.
bool slim_is_carrying_target_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  const std_carry_inode* carry = target_carry(c, target);
  // The null test on carried_by must stay ahead of the comparison: an owner without a carry module
  // gives null, and null would equal the null of a target nobody carries.
  if (carry == nullptr || carry->carried_by == nullptr) return false;
  return carry->carried_by == target_carry(c, static_cast<uint32_t>(-2));
}

}  // namespace slim
