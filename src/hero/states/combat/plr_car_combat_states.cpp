/*
 * Mounts the hero on a car, keeps him there while one of three states runs, and takes him off
 * again. The car is looked up through the handle in his player interface, so that handle has to be
 * set before a state activates. Each state activates its base class first and mounts after it; on
 * the way out it dismounts first and deactivates the base last. The states recognise one another
 * by class hash, which is how the rider registration and the handle survive a switch between them.
 * Surface contact during the ride can end each of the three.
 */
#include "hero/states/combat/plr_car_combat_states.h"

#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/data/state_graph.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/states/combat/hero_combat_services.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "ai/transitions/default_state_transitions.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"

using namespace hero_state;

namespace {

// Small but not zero, so a forced animation update runs while the animation hardly moves on.
constexpr float immediate_step = 0.0001f;
constexpr uint32_t ride_on_top_mode = 1;
// The knock-off hit: its reaction and damage kinds and its last value.
constexpr int32_t knock_off_reaction = 8;
constexpr int32_t knock_off_kind = 4;
constexpr int32_t knock_off_zone = 10;
constexpr float knock_off_velocity_weight = 5.0f;

// Null is a legal node here and gives 0, so a switch from or to nowhere needs no check of its own.
uint32_t class_of(const state_graph_node* n) { return n != nullptr ? n->class_hash : 0u; }

// Compares exact class hashes, not inheritance. The car attack state derives from
// plr_combat_state, yet it is is_car_class that has to cover it.
bool is_combat_class(const state_graph_node* n) {
  static const string_hash shared_combat("combat_state");
  const uint32_t c = class_of(n);
  return c == hero_class_hash(hero_class::plr_combat_state).value || c == shared_combat.value;
}

// Standing management, physics and collisions off for the ride (on again
// for the dismount), the velocity cancelled either way.
void set_carried(actor* a, standing_interface* si, physical_interface* ph, bool carried) {
  if (si != nullptr) si->set_bit(standing_interface::flag_allow_manage, !carried);
  if (ph != nullptr) {
    ph->set_physics_enabled(!carried);
    // Speed from before the mount does not carry on into the ride, nor speed from the ride into
    // the next state.
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  }
  if (a != nullptr) {
    a->enable_collisions(carried ? 0u : 1u, 0u);
    a->set_character_collisions(!carried);
  }
}

// The mount: carried, then parented to the car at its sync member and
// clear of its collisions. The rider is registered by the caller's rule.
entity_base* mount(const enhanced_state& s, actor* a) {
  // Takes effect even when no car is found. step_down_to turns it back without asking for a car.
  set_carried(a, standing_for(s), physical_for(s), true);
  return hero_car_combat::vehicle_of(a);
}

// The order matters: he is freed from any old parent, aligned to the car, and only then made its
// child, so the aligned pose is the one he rides in.
void attach_to(actor* a, entity_base* car) {
  a->set_parent_rel(nullptr);
  als_sync_align_to_entity(car, true, true, a, false, false, 1.0f, 1.0f, -1.0f);
  a->set_parent_rel(car);
  // His sector at once, where the car is.
  entity_update_regions(a);
  a->add_collision_ignorance(car->handle);
}

// The dismount's last step: clear of the car's collisions again, and off it
// (rider and car combat vehicle dropped) unless `stays`.
void leave_car(actor* a, bool stays) {
  entity_base* car = hero_car_combat::vehicle_of(a);
  if (car == nullptr) return;
  // Goes even when he stays registered, because a car state that follows adds it again in
  // attach_to.
  a->remove_collision_ignorance(car->handle);
  if (stays) return;
  // The car is unregistered through the pointer found above, and the handle goes last: once it is
  // 0, vehicle_of returns null.
  hero_set_car_rider(car, a, false);
  if (quellan_dvx_player_interface* pi = player_of(a)) pi->set_car_combat_vehicle(0);
}

// The attack's and the wounded reaction's mount: he becomes the rider
// unless he comes from a car state.
void board_from(const enhanced_state& s, actor* a, const state_graph_node* previous) {
  if (a == nullptr) return;
  entity_base* car = mount(s, a);
  if (car == nullptr) return;
  attach_to(a, car);
  // A car state before this one left the registration in place, since its own dismount saw a car
  // state coming. From standing to the attack he is registered here; from car_combat to the attack
  // he is not.
  if (!hero_car_combat::is_car_class(previous)) hero_set_car_rider(car, a, true);
}

// Their dismount: off the car unless the next state is a car state.
void step_down_to(const enhanced_state& s, actor* a, const state_graph_node* next) {
  if (a == nullptr) return;
  // Unparented before physics and collisions come back, so they resume on a free actor and not on
  // a child of the car.
  a->set_parent_rel(nullptr);
  set_carried(a, standing_for(s), physical_for(s), false);
  leave_car(a, hero_car_combat::is_car_class(next));
}

// More than a test: on contact the knock-off hit is applied right here, so a caller has to leave
// the state when it gets true.
bool impact_knocks_off(const enhanced_state& s, actor* a) {
  physical_interface* ph = physical_for(s);
  if (ph == nullptr || !ph->has_surface_contact()) return false;
  hero_car_combat::knock_off(a);
  return true;
}

}  // namespace

bool hero_car_combat::is_car_class(const state_graph_node* n) {
  const uint32_t c = class_of(n);
  return c == hero_class_hash(hero_class::plr_car_combat_attack_state).value ||
         c == hero_class_hash(hero_class::plr_car_combat_wounded_state).value ||
         c == hero_class_hash(hero_class::plr_car_combat_state).value;
}

// Resolves the handle afresh on each call, so no pointer to the car is kept between frames.
entity_base* hero_car_combat::vehicle_of(actor* hero) {
  quellan_dvx_player_interface* pi = hero != nullptr ? player_of(hero) : nullptr;
  if (pi == nullptr) return nullptr;
  const entity_handle h = pi->get_car_combat_vehicle();
  return h != 0 ? entity_base_from_handle(h) : nullptr;
}

void hero_car_combat::knock_off(actor* hero) {
  damage_interface* d = hero != nullptr ? damage_interface_of(hero) : nullptr;
  if (d == nullptr) return;
  // Stays zero without a physical interface; the push is then just the hero's own row 1.
  vector3d velocity(0.0f, 0.0f, 0.0f);
  if (physical_interface* ph = physical_of(hero)) ph->get_velocity(velocity);
  // With row 1 at (0, 1, 0) and a velocity of (2, 0, 0), the push is (10, 1, 0).
  const vector3d push = vector3d_add_scaled(row(hero, 1), velocity, knock_off_velocity_weight);
  d->apply_damage(hero, nullptr, 0, knock_off_reaction, knock_off_kind, nullptr, nullptr, position(hero), velocity, 0,
                  string_hash(0u), push, knock_off_zone, 0, nullptr, 0);
}

// ---- plr_car_combat_state ----

void plr_car_combat_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  announce_hero_state(this, a);
  if (a == nullptr) return;
  set_carried(a, standing_for(*this), physical_for(*this), true);
  if (als_inode* als = als_for(*this)) {
    static const string_hash idle("Car_Combat_Idle");
    als->request_state(idle, 0, 0, false, false, 0);
    // The idle is taken up now instead of at the next regular update, and before he is aligned to
    // the car below.
    als_force_update(als->get_system(), immediate_step, true);
  }
  entity_base* car = hero_car_combat::vehicle_of(a);
  if (car == nullptr) return;
  attach_to(a, car);
  // Asks the car, not the previous state as board_from does. A rider handle that no longer
  // resolves counts as no rider, and a rider still there is left in place.
  if (entity_base_from_handle(hero_world().vehicle_rider(car)) == nullptr) hero_set_car_rider(car, a, true);
}

void plr_car_combat_state::deactivate(const state_graph_node* next) {
  if (actor* a = get_actor()) {
    a->set_parent_rel(nullptr);
    // He may have taken on the car's tilt as its child, so he is set upright against the world's y
    // axis once the parent is gone.
    entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), 0);
    set_carried(a, standing_for(*this), physical_for(*this), false);
    // Wider than step_down_to: a plain combat state next also keeps the rider and the handle.
    // Falling next drops both.
    leave_car(a, hero_car_combat::is_car_class(next) || is_combat_class(next));
  }
  enhanced_state::deactivate(next);
}

uint32_t plr_car_combat_state::frame_advance(float dt) {
  const uint32_t exit = enhanced_state::frame_advance(dt);
  if (exit != NO_EXIT) return exit;
  actor* a = get_actor();
  entity_base* car = hero_car_combat::vehicle_of(a);
  // The null test must come first. It covers the hero too, since vehicle_of returns null for a
  // null hero, so both pointers are good for the upright tests.
  if (car == nullptr || !entity_is_upright(car) || !entity_is_upright(a)) return EXIT_WITH_FALL;
  // Ahead of the player's input, so an impact wins over an attack chosen in the same frame.
  if (impact_knocks_off(*this, a)) return EXIT_WITH_EXPLODED;
  if (quellan_dvx_player_interface* pi = player_for(*this)) {
    // The routing is asked first, so the dodge request is not queried where the graph has no way
    // to follow it.
    if (handles_exit_code(EXIT_WITH_DODGE, false) && hero_world().is_dodge_requested(*pi, dt)) return EXIT_WITH_DODGE;
    if (handles_exit_code(EXIT_WITH_ATTACK, false) && player_interface_has_chosen_attack(*pi))
      return EXIT_WITH_ATTACK;
    if (pi->frame_input_query(dt) && handles_exit_code(EXIT_WITH_JUMP, false)) return EXIT_WITH_JUMP;
    if (handles_exit_code(EXIT_WITH_SWING, false) && pi->try_swing()) return EXIT_WITH_SWING;
  }
  const occupant_interface* seats = occupant_interface_of(car);
  // A car without an occupant interface counts as empty. This comes after the input, so a dodge
  // off an empty car still exits with DODGE.
  const bool empty = seats == nullptr || seats->occupant_count <= 0;
  if (empty || (car->is_vehicle() && interfaces_game().mode(car) == ride_on_top_mode)) return EXIT_WITH_STAND;
  return NO_EXIT;
}

// ---- plr_car_combat_attack_state ----

void plr_car_combat_attack_state::activate(state_machine* m, const state_graph_node* n,
                                           const state_graph_node* previous, uint32_t arg) {
  // The base goes first so that the ride's settings are the last ones applied.
  plr_combat_state::activate(m, n, previous, arg);
  board_from(*this, get_actor(), previous);
}

void plr_car_combat_attack_state::deactivate(const state_graph_node* next) {
  step_down_to(*this, get_actor(), next);
  plr_combat_state::deactivate(next);
}

uint32_t plr_car_combat_attack_state::frame_advance(float dt) {
  // Checked before the base frame runs, unlike in plr_car_combat_state, where an exit from the
  // base comes first.
  if (impact_knocks_off(*this, get_actor())) return EXIT_WITH_EXPLODED;
  return plr_combat_state::frame_advance(dt);
}

// ---- plr_car_combat_wounded_state ----

void plr_car_combat_wounded_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  plr_wounded_state::activate(m, n, previous, arg);
  board_from(*this, get_actor(), previous);
}

void plr_car_combat_wounded_state::deactivate(const state_graph_node* next) {
  // Must run while the car's handle is still set, because leave_car finds the car through it.
  step_down_to(*this, get_actor(), next);
  plr_wounded_state::deactivate(next);
}

uint32_t plr_car_combat_wounded_state::frame_advance(float dt) {
  if (impact_knocks_off(*this, get_actor())) return EXIT_WITH_EXPLODED;
  return plr_wounded_state::frame_advance(dt);
}
