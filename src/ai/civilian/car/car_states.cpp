/*
 * Runs an actor's use of a car as a set of states that share one record, the actor's car module,
 * which holds the car, the seat and whether the actor is inside. A state first lets its base act,
 * then reads the module and turns what it finds into an exit code for the state graph. The search
 * and the steal set up the car, the two synchronised animations change the inside mark, and the
 * driving and fighting states keep checking that the car is still there. Whoever leaves the car
 * for good marks the actor as out and then releases the car.
 */
#include "ai/civilian/car/car_states.h"

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/ai_layer_keys.h"
#include "ai/traffic/vehicle_ai.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/occupant_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr uint32_t als_inode_name = mash_name_hash("als_inode");
constexpr uint32_t car_inode_name = mash_name_hash("ai_car_inode");
constexpr uint32_t voice_box_inode_name = mash_name_hash("voice_box_inode");
constexpr uint32_t combat_target_kind = 30;
// The code of a state that goes on. Except in enter_car_state, a frame_advance here hands any
// other code of its base straight up and decides for itself only on this one.
constexpr uint32_t no_exit = 106;
constexpr float forced_update_dt = 0.0001f;

// Indexed by seat number, so the order of the names must follow the seats: entering seat 2 gives
// "Enter_Car_DR_React".
const char* const enter_reactions[4] = {"Enter_Car_DF_React", "Enter_Car_PF_React", "Enter_Car_DR_React",
                                        "Enter_Car_PR_React"};
const char* const exit_reactions[4] = {"Exit_Car_DF_React", "Exit_Car_PF_React", "Exit_Car_DR_React",
                                       "Exit_Car_PR_React"};

// Adds each name once, so a state may list a module its base has already asked for.
void require(std::vector<uint32_t>& list, std::initializer_list<uint32_t> names) {
  for (uint32_t n : names) string_hash_list_add_unique(list, n);
}

// A missing entity counts as standing at the origin. A distance to it looks like any other, so a
// caller that must tell the two apart has to test for null first.
vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

// Squared, to spare the root: limits compared with it must be squares too. An offset of 3, 0, 4
// gives 25, which is 5 units.
float distance2(const entity_base* a, const entity_base* b) {
  const vector3d p = position_of(a), q = position_of(b);
  const float x = p.x - q.x, y = p.y - q.y, z = p.z - q.z;
  return x * x + y * y + z * z;
}

bool visible_now(const entity_base* e) {
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}

// Layer 0's current state lets the actor do it from the car: the named int
// parameter and "inside_car" both at least 1.
bool layer_allows(const enhanced_state& s, const char* what) {
  const als_inode* als = ai_core_als_of(s.get_ai_core());
  if (als == nullptr) return false;
  return als->get_int_param(compute_string_hash(what), 0, 0, nullptr) >= 1 &&
         als->get_int_param(compute_string_hash("inside_car"), 0, 0, nullptr) >= 1;
}

// The squared distance from the actor to its combat target while it is in
// combat with one; -1 without.
float combat_target_distance2(const enhanced_state& s) {
  // The module is fetched by its kind number, so its class is checked before the cast. A squared
  // distance cannot be negative, which leaves -1 free to mean "no target". Callers must test for
  // >= 0 before an upper limit, or -1 would pass as a very near target.
  ai_core* core = s.get_ai_core();
  info_node* m = core != nullptr ? core->get_inode(combat_target_kind) : nullptr;
  if (m == nullptr || !m->is_a(combat_target_inode::mash_class_hash)) return -1.0f;
  auto* ct = static_cast<combat_target_inode*>(m);
  if (!ct->in_combat()) return -1.0f;
  entity_base* target = ct->get_target_entity();
  return target != nullptr ? distance2(target, s.get_actor()) : -1.0f;
}

// Does nothing unless the actor is already inside. The is_vehicle test is what makes the cast to
// vehicle valid.
void hide_windows(const enhanced_state& s) {
  ai_car_inode* m = state_car_module(s);
  entity_base* car = m != nullptr ? m->get_car_entity() : nullptr;
  if (m != nullptr && m->inside != 0 && car != nullptr && car->is_vehicle())
    ai_world().set_windows_visible(static_cast<vehicle*>(car), false);
}

}  // namespace

// Looked up afresh at each use and not kept in the state. It can be null, so callers test it
// before reading the car, the seat or the inside mark.
ai_car_inode* state_car_module(const enhanced_state& s) { return ai_car_of(s.get_ai_core()); }

// ---- find_car_state ----

void find_car_state::activate(state_machine* machine, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t argument) {
  // The base comes first because it binds the machine, and the module is found through the
  // machine's core.
  biped_idle_state::activate(machine, n, previous, argument);
  ai_car_inode* m = state_car_module(*this);
  // A car still held is kept: no search starts, and frame_advance can then end with success as
  // soon as the base lets it.
  if (m != nullptr && m->get_car_entity() == nullptr) m->start_car_search();
}

uint32_t find_car_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != no_exit) return code;
  ai_car_inode* m = state_car_module(*this);
  if (m == nullptr) return EXIT_WITH_FAILURE;
  // The running search is tested before the car, so the result is read only once the search is
  // over.
  if (m->search_running()) return no_exit;
  return m->get_car_entity() != nullptr ? EXIT_WITH_SUCCESS : EXIT_WITH_FAILURE;
}

void find_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  require(list, {als_inode_name, car_inode_name});
}

// ---- go_to_car_state ----

void go_to_car_state::activate(state_machine* machine, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t argument) {
  enhanced_state::activate(machine, n, previous, argument);
  ai_car_inode* m = state_car_module(*this);
  ai_core* core = get_ai_core();
  entity_base* car = m != nullptr ? m->get_car_entity() : nullptr;
  // With no car there is nowhere to walk: any movement left from before is stopped here, and
  // frame_advance then ends the state with failure.
  if (car == nullptr) {
    if (core != nullptr) core->stop_locomotion();
    return;
  }
  if (vehicle_ai* brain = vehicle_ai_of(car)) traffic_vehicle_set_purpose(brain, vehicle_purpose_stop);
  vector3d door(0.0f, 0.0f, 0.0f);
  if (core != nullptr) {
    core->navigate_to(m->get_seat_position(door), 2.0f, 1.0f, false, false, false, false);
    core->play_voice_line(compute_string_hash("going_to_steal_car"));
  }
}

// A successful end can only come from the base. This method adds the renewed goal while a car is
// held, and the failure once it is lost.
uint32_t go_to_car_state::frame_advance(float dt) {
  const uint32_t code = generic_wait_for_movement_state::frame_advance(dt);
  if (code != no_exit) return code;
  ai_car_inode* m = state_car_module(*this);
  ai_core* core = get_ai_core();
  if (m != nullptr && m->get_car_entity() != nullptr) {
    // The car may still be rolling: follow its door.
    vector3d door(0.0f, 0.0f, 0.0f);
    if (core != nullptr) core->navigate_to(m->get_seat_position(door), 2.0f, 1.0f, false, false, false, false);
    return no_exit;
  }
  if (core != nullptr) core->stop_locomotion();
  return EXIT_WITH_FAILURE;
}

void go_to_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_wait_for_movement_state::collect_required_inodes(list);
  require(list, {car_inode_name, voice_box_inode_name});
}

// ---- steal_car_state ----

void steal_car_state::deactivate(const state_graph_node* next) {
  launch_layer_state::deactivate(next);
  ai_car_inode* m = state_car_module(*this);
  // All the conditions must hold together. A running search is left undisturbed, and an actor
  // already inside keeps the car for the states that follow.
  if (m != nullptr && !m->search_running() && m->get_car_entity() != nullptr && m->inside == 0) m->release_car();
}

resource_key* steal_car_state::get_layer_key(resource_key* out) const {
  *out = ai_layer_keys[ai_layer::steal_car_layer];
  return out;
}

void steal_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  launch_layer_state::collect_required_inodes(list);
  require(list, {car_inode_name});
}

// ---- the car animations ----

string_hash car_sync_master_category(const sync_anim_state& s, uint32_t seat, bool entering) {
  // The bound guards the arrays as well as choosing the source. Entering seat 1 gives
  // "Enter_Car_PF_React"; seat 6 takes the category named by the graph node.
  if (seat < 4) return string_hash(entering ? enter_reactions[seat] : exit_reactions[seat]);
  return string_hash(node_hash(s.get_node(), compute_string_hash("slave_als_category")));
}

// Each of the four door seats has its own layer, so seat 3 plays on layer 13. Any higher number,
// no_seat included when it is not a door seat, shares layer 0.
uint32_t car_sync_layer(uint32_t seat) { return seat < 4 ? 10 + seat : 0; }

void enter_car_state::activate(state_machine* machine, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t argument) {
  sync_anim_state::activate(machine, n, previous, argument);
  ai_car_inode* m = state_car_module(*this);
  entity_base* car = m != nullptr ? m->get_car_entity() : nullptr;
  occupant_interface* seats = car != nullptr ? occupant_interface_of(car) : nullptr;
  if (seats == nullptr) return;
  // The thief pulls out whoever sits in the seat, when it is an AI actor
  // that can leave a car.
  entity_base* occupant = seats->get_actor_in_seat(m->seat);
  // An empty seat, the actor itself and anything that is not an actor are passed over. The last
  // test also makes the cast below valid.
  if (occupant == nullptr || occupant == get_actor() || !occupant->is_actor()) return;
  if (ai_car_inode* other = ai_car_of(static_cast<actor*>(occupant)->get_ai_core())) ai_force_exit_car(other, false);
}

// An entry broken off before boarding gives the car up. Once frame_advance has set the inside
// mark, the car stays with the module for driving.
void enter_car_state::deactivate(const state_graph_node* next) {
  ai_car_inode* m = state_car_module(*this);
  if (m != nullptr && m->inside == 0) m->release_car();
  sync_anim_state::deactivate(next);
}

// With a car, success and failure both board and so end with success, while any other finished
// code falls through to the last line. Without a car the base's code is not looked at: even 106
// ends the state, with failure if the actor is not inside.
uint32_t enter_car_state::frame_advance(float dt) {
  const uint32_t code = sync_anim_state::frame_advance(dt);
  ai_car_inode* m = state_car_module(*this);
  entity_base* car = m != nullptr ? m->get_car_entity() : nullptr;
  if (car != nullptr) {
    // A failed animation still boards: the car is there to be sat in.
    if (code == EXIT_WITH_SUCCESS || code == EXIT_WITH_FAILURE) {
      // The link to the car comes first, so the actor is already attached when the module
      // announces that it is inside.
      if (actor* self = get_actor()) self->set_parent_rel(car);
      m->set_inside_car(true, true);
    } else if (code == no_exit) {
      return no_exit;
    }
  }
  return m != nullptr && m->inside != 0 ? EXIT_WITH_SUCCESS : EXIT_WITH_FAILURE;
}

entity_base* enter_car_state::get_slave_entity() { return get_actor(); }
entity_base* exit_car_state::get_slave_entity() { return get_actor(); }

entity_base* enter_car_state::get_master_entity() {
  ai_car_inode* m = state_car_module(*this);
  return m != nullptr ? m->get_car_entity() : nullptr;
}

// Read from the module at each call, since the car and the seat stay there during the entry.
// exit_car_state must use its own copies instead.
uint32_t enter_car_state::sync_seat() {
  ai_car_inode* m = state_car_module(*this);
  return m != nullptr ? m->seat : ai_car_inode::no_seat;
}

void enter_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  sync_anim_state::collect_required_inodes(list);
  require(list, {als_inode_name, car_inode_name});
}

// The order is fixed: copy the car and seat, unlink the actor, start the pair, then mark the actor
// as out. The base's activation asks for the master and its category, which are answered from
// exit_car and exit_seat, so both must be filled before it runs.
void exit_car_state::activate(state_machine* machine, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t argument) {
  ai_car_inode* m = nullptr;
  // The module is found through the machine's core: bind first by the
  // base's activation would start the pair before the car is known.
  if (machine != nullptr) {
    this->machine = machine;
    m = state_car_module(*this);
  }
  entity_base* car = m != nullptr ? m->get_car_entity() : nullptr;
  // A handle of 0 stands for no car; get_master_entity turns it back into null.
  exit_car = car != nullptr ? car->handle : 0;
  exit_seat = m != nullptr ? m->seat : ai_car_inode::no_seat;
  if (actor* self = get_actor()) self->set_parent_rel(nullptr);
  sync_anim_state::activate(machine, n, previous, argument);
  // Marked as out without the announcement, which waits for deactivate, when the animation is
  // over.
  if (m != nullptr) m->set_inside_car(false, false);
}

// Runs however the state ends, so an exit that is cut short still leaves the actor out and the car
// released. The announcement is made while the module still holds the car; the release follows.
// The event is raised even if there is no car module.
void exit_car_state::deactivate(const state_graph_node* next) {
  if (ai_car_inode* m = state_car_module(*this)) {
    m->set_inside_car(false, true);
    m->release_car();
  }
  if (actor* self = get_actor()) self->raise_event(event_id::AI_GET_OUT_OF_CAR_FINISHED);
  sync_anim_state::deactivate(next);
}

entity_base* exit_car_state::get_master_entity() { return exit_car != 0 ? entity_base_from_handle(exit_car) : nullptr; }

void exit_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  sync_anim_state::collect_required_inodes(list);
  require(list, {als_inode_name, car_inode_name});
}

// ---- waiting and driving ----

uint32_t wait_for_car_stop_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  if (code != no_exit) return code;
  ai_car_inode* m = state_car_module(*this);
  // Nothing left to wait for counts as success, so the graph moves on instead of hanging here.
  if (m == nullptr || m->get_car_entity() == nullptr || m->inside == 0) return EXIT_WITH_SUCCESS;
  // Repeated on each frame until the car is parked, so a purpose set elsewhere meanwhile is
  // replaced. Being parked does not end the wait: the car must also report that it has stopped.
  if (!m->car_is_parked()) m->set_car_stopped_purpose();
  return m->car_has_stopped() ? EXIT_WITH_SUCCESS : no_exit;
}

void wait_for_car_stop_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  require(list, {car_inode_name});
}

void force_drive_car_state::activate(state_machine* machine, const state_graph_node* n,
                                     const state_graph_node* previous, uint32_t argument) {
  enhanced_state::activate(machine, n, previous, argument);
  own_byte = 0;
  ai_car_inode* m = state_car_module(*this);
  entity_base* car = m != nullptr ? m->get_car_entity() : nullptr;
  actor* self = get_actor();
  if (car == nullptr || self == nullptr) return;
  // Unlink, take the driving pose, align, link again: the alignment has to work on an actor that
  // is not attached to the car, and in the pose it will keep. With no car or actor all of this is
  // skipped, and frame_advance ends the state instead.
  self->set_parent_rel(nullptr);
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    als->request_state(string_hash("Drive_Car"), 0, 0, false, false, 0);
    // The forced update, with a step close to zero, lets the requested state take effect before
    // the alignment below and not on a later frame.
    als::als_force_update(als->get_system(), forced_update_dt, true);
  }
  als_sync_align_to_entity(car, true, true, self, false, false, 1.0f, 1.0f, -1.0f);
  self->set_parent_rel(car);
}

uint32_t force_drive_car_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  if (code != no_exit) return code;
  ai_car_inode* m = state_car_module(*this);
  if (m == nullptr) return EXIT_WITH_FAILURE;
  entity_base* car = m->get_car_entity();
  actor* self = get_actor();
  // The order of the tests matters: visible_now reads the car's flags and must follow the null
  // test, as distance2 must follow the one on self. The limit is squared, so it is 10 units: an
  // actor 6 and 9 units off on two axes gives 36 + 81 = 117 and is put out.
  if (car == nullptr || m->inside == 0 || !visible_now(car) || self == nullptr || distance2(car, self) > 100.0f) {
    // Drifted away from the car, or the car is gone from view: out of it.
    m->set_inside_car(false, true);
    m->release_car();
    return EXIT_WITH_FAILURE;
  }
  // A disabled car outranks any fight: the actor stays seated until it has stopped, then the
  // success code lets the graph get it out.
  if (m->car_is_disabled() || m->car_state_is_one()) return m->car_has_stopped() ? EXIT_WITH_SUCCESS : no_exit;
  const bool driver = m->seat == 0;
  // With a rider on the car, only car combat is considered. If the layer forbids it the actor
  // stays as it is and does not fall back to shooting. The driver keeps driving in either case.
  if (m->car_has_rider()) {
    if (driver) return no_exit;
    return layer_allows(*this, "allow_car_combat") ? EXIT_WITH_CAR_COMBAT : no_exit;
  }
  if (driver) return no_exit;
  const float target_d = combat_target_distance2(*this);
  // Shooting starts within 30 units (900 squared), while car_shooting_state holds on up to 45. A
  // target at 35 gives 1225: too far to start, near enough to go on. The gap stops the two states
  // from alternating at one border.
  if (m->force_car_shooting_set() || (target_d >= 0.0f && target_d < 900.0f))
    return layer_allows(*this, "allow_car_shooting") ? EXIT_WITH_CAR_SHOOT : no_exit;
  return no_exit;
}

void force_drive_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  require(list, {als_inode_name});
}

void drive_car_state::activate(state_machine* machine, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t argument) {
  force_drive_car_state::activate(machine, n, previous, argument);
  ai_car_inode* m = state_car_module(*this);
  // Only seat 0, once inside, may set the car going; a passenger in the same state just sits.
  // deactivate makes the same test before it takes the driving back.
  if (m != nullptr && m->get_car_entity() != nullptr && m->inside != 0 && m->seat == 0) m->set_driving(true);
}

void drive_car_state::deactivate(const state_graph_node* next) {
  ai_car_inode* m = state_car_module(*this);
  if (m != nullptr && m->get_car_entity() != nullptr && m->inside != 0 && m->seat == 0) m->set_driving(false);
  force_drive_car_state::deactivate(next);
}

uint32_t drive_car_state::frame_advance(float dt) {
  const uint32_t code = force_drive_car_state::frame_advance(dt);
  if (code != no_exit) return code;
  ai_car_inode* m = state_car_module(*this);
  entity_base* car = m != nullptr ? m->get_car_entity() : nullptr;
  entity_base* hero = game_hero();
  if (car != nullptr && hero != nullptr) {
    const vector3d p = position_of(car), q = position_of(hero);
    // Height is left out, so a hero on a roof right above counts as near. The limit is 50 units:
    // offsets of 30 and 30 give 1800, below 2500, and the time starts again. A time-out the base
    // has already reported on this frame was returned above and is not undone.
    const float dx = p.x - q.x, dz = p.z - q.z;
    // The time-out must not run out while the hero is near.
    if (dx * dx + dz * dz < 2500.0f) time_in_state = 0.0f;
  }
  return code;
}

void drive_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  force_drive_car_state::collect_required_inodes(list);
  require(list, {als_inode_name, car_inode_name});
}

// ---- fighting from the car ----

void car_combat_state::activate(state_machine* machine, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t argument) {
  biped_idle_state::activate(machine, n, previous, argument);
  hide_windows(*this);
}

uint32_t car_combat_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != no_exit) return code;
  ai_car_inode* m = state_car_module(*this);
  // A lost module or car ends with the same code as a finished fight, so the graph cannot tell
  // them apart by it.
  if (m == nullptr || m->get_car_entity() == nullptr || !m->car_has_combat_rider()) return EXIT_WITH_SUCCESS;
  return no_exit;
}

void car_combat_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  require(list, {als_inode_name, car_inode_name});
}

void car_shooting_state::activate(state_machine* machine, const state_graph_node* n,
                                  const state_graph_node* previous, uint32_t argument) {
  biped_idle_state::activate(machine, n, previous, argument);
  hide_windows(*this);
}

// The order sets the priority: a fighter on the car ends the shooting even with a target in range
// or shooting forced. Next a target within 45 units keeps it going, and only without one does the
// forced mark decide.
uint32_t car_shooting_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != no_exit) return code;
  ai_car_inode* m = state_car_module(*this);
  // Car combat takes over.
  if (m != nullptr && m->get_car_entity() != nullptr && m->car_has_combat_rider()) return EXIT_WITH_SUCCESS;
  const float target_d = combat_target_distance2(*this);
  // The lower bound keeps out the -1 that means no target.
  if (target_d >= 0.0f && target_d < 2025.0f) return no_exit;
  return m != nullptr && m->force_car_shooting_set() ? no_exit : EXIT_WITH_SUCCESS;
}

void car_shooting_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  require(list, {als_inode_name, car_inode_name});
}

// A new state class needs its line here, or the factory has no binding to create it from.
void bind_car_state_classes() {
  bind_ai_car_mash_classes();
  bind_state_class<find_car_state>();
  bind_state_class<go_to_car_state>();
  bind_state_class<steal_car_state>();
  bind_state_class<enter_car_state>();
  bind_state_class<exit_car_state>();
  bind_state_class<wait_for_car_stop_state>();
  bind_state_class<force_drive_car_state>();
  bind_state_class<drive_car_state>();
  bind_state_class<car_combat_state>();
  bind_state_class<car_shooting_state>();
}
