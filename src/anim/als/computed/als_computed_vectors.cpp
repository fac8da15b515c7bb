// The computed vector variables 255-260 and hash variables 261-274, and the
// reads the number variables share with them.
#include <cstdio>

#include "anim/als/computed/als_computed_support.h"
#include "anim/als/computed/als_computed_variables.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/entity_interface_services.h"

namespace als {

// Pins both ends of each id range, so inserting or removing an id that shifts them stops the
// build. A swap of two ids inside a range goes unnoticed.
static_assert(als_var::CURRENT_UP_VECTOR == 255 && als_var::LAST_COLLISION_NORMAL == 260);
static_assert(als_var::ENTITY_ID == 261 && als_var::AI_CAR_SKELETON_NAME == 274);

namespace computed {

// Without the interface `out` is not touched. With it, `out` is zeroed before the service runs, so
// fields the service leaves alone read as 0. Callers pass uninitialised values and rely on the
// returned bool.
bool player_values(actor* owner, als_player_values* out) {
  if (!owner || !interface_table_has_player(owner)) return false;
  *out = als_player_values{};
  return als_owner().player_values(owner, out);
}

// `word` is written only on success, which is why callers start it at 0.
bool physical_state(actor* owner, uint32_t* word) {
  if (!owner || !interface_table_has_physical(owner)) return false;
  *word = entity_interfaces().physical_flag_word(owner);
  return true;
}

animation_logic_system* coordinator_of(const animation_logic_system* system) {
  return system ? system->get_hook() : nullptr;
}

state_machine* coordinator_machine(const animation_logic_system* system) {
  animation_logic_system* coordinator = coordinator_of(system);
  if (!coordinator) return nullptr;
  // The layer comes from the coordinator's own hook word, not from that of the system that asked.
  return coordinator->get_layer_state_machine(coordinator->get_hook_word());
}

}  // namespace computed

using namespace computed;

namespace {

vector3d physical_velocity(actor* owner) {
  vector3d linear(0, 0, 0), angular(0, 0, 0);
  entity_interfaces().physical_velocity(owner, linear, angular);
  return linear;
}

// The first source of the owner's velocity that applies: a physical
// interface that simulates the body (prop physics or biped physics), one
// that moves it on its own while it does not stand firmly, the physics
// world's record, then the entity's own velocity or the player's.
vector3d owner_velocity(actor* owner) {
  uint32_t word = 0;
  const bool physical = physical_state(owner, &word);
  // Either condition alone is enough: running prop physics, or bit 0x80000 of the state word.
  if (physical && (als_owner().prop_physics_running(owner) || (word & 0x80000))) {
    return physical_velocity(owner);
  }
  // Applies with bit 0x1 set and 0x2 clear. Standing firmly takes both low standing flags: flags
  // 0x1 still give the physical velocity, while 0x3 falls through to the sources below. An owner
  // without a standing interface never counts as firm.
  if (physical && (word & 0x1) && !(word & 0x2)) {
    uint8_t standing_flags = 0;
    float elevation = 0.0f;
    const bool firmly = interface_table_has_standing(owner) &&
                        als_owner().standing(owner, &standing_flags, &elevation) &&
                        (standing_flags & 0x3) == 0x3;
    if (!firmly) return physical_velocity(owner);
  }
  vector3d v(0, 0, 0);
  // The record is asked only for an owner without a physical interface. If it declines, whatever
  // it left in `v` is replaced below.
  if (!physical && als_game_source().record_velocity(owner, &v)) return v;
  als_player_values player;
  // The player's velocity goes before the entity's own, which is the last resort.
  if (player_values(owner, &player)) return player.velocity;
  owner->get_abs_velocity(v);
  return v;
}

// Minus the z axis of the pelvis member of a conglomerate, else the
// owner's own z axis.
vector3d pelvis_facing(actor* owner) {
  if (owner->is_conglomerate()) {
    const conglomerate* c = static_cast<const conglomerate*>(owner);
    // A negative index means there is no such member. Then, or when its transform can't be had,
    // the owner's z axis is used, and that one is not negated. A pelvis z axis of (0, 0, 1) gives
    // (0, 0, -1).
    const int16_t pelvis = c->find_member_index(mash_name_hash("BIP01 PELVIS"));
    matrix4x4 po;
    if (pelvis >= 0 && c->get_member_abs_po(pelvis, po)) return vector3d(-po.m[2][0], -po.m[2][1], -po.m[2][2]);
  }
  return row(owner_po(owner), 2);
}

uint32_t state_name(const state* s) { return s ? s->name : 0u; }
uint32_t category_name(const state* s) { return s ? s->category : 0u; }

// The skeleton name of the car the owner's AI drives or sits in, or of the
// vehicle the player is in.
uint32_t car_skeleton_name(actor* owner) {
  ai_core* ai = ai_of(owner);
  if (ai) {
    uint32_t name = 0;
    // With the basic module the parameter is the final answer, even when it is 0: neither the car
    // module nor the player is consulted. `name` starts at 0 because the call's result is ignored.
    if (als_ai_source().has_inode(ai, ai_inode_basic)) {
      als_ai_source().inode_hash_param(ai, ai_inode_basic, mash_name_hash("desired_car_skeleton"), &name);
      return name;
    }
    uint32_t car_handle = 0;
    int32_t seat = -1;
    if (als_ai_source().car(ai, &car_handle, &seat)) {
      entity_base* car = entity_base_from_handle(car_handle);
      // A handle that resolves to no entity falls through to the player's vehicle below, whereas a
      // car that is found always ends the search here, if need be with 0.
      if (car) {
        if (!car->is_vehicle()) return car->is_actor() ? record_name_hash(static_cast<actor*>(car)) : 0u;
        // A vehicle names its variant's skeleton: "<skeleton>_<variant>".
        const actor* v = static_cast<actor*>(car);
        const char* variant = als_ai_source().vehicle_variant_name(car);
        if (!variant || !v->skeleton_name) return 0;
        char text[256];
        // Skeleton "sedan" with variant "red" is hashed as "sedan_red". snprintf cuts the text at
        // 255 characters and still terminates it, so an overlong name gives the hash of its
        // shortened form.
        std::snprintf(text, sizeof text, "%s_%s", v->skeleton_name->c_str(), variant);
        return compute_string_hash(text);
      }
    }
  }
  als_player_values player;
  if (!player_values(owner, &player)) return 0;
  entity_base* vehicle = entity_base_from_handle(player.vehicle_in_handle);
  // The vehicle target counts only when the handle of the vehicle the player is in resolves to
  // nothing. If that handle finds an entity that is not a vehicle, the answer is 0 and the target
  // is not tried.
  if (!vehicle) vehicle = entity_base_from_handle(player.vehicle_target_handle);
  if (!vehicle || !vehicle->is_actor() || !vehicle->is_vehicle()) return 0;
  return record_name_hash(static_cast<actor*>(vehicle));
}

uint32_t carried_type(ai_core* ai) {
  als_ai_carry carry{};
  // The type is returned whatever the `carrying` byte says; a missing core or carry module gives
  // 0.
  return ai && als_ai_source().carry(ai, &carry) ? carry.carried_type : 0u;
}

// What the owner carries; when its coordinator's owner has another AI that
// carries something, what that one carries.
uint32_t ai_carry_type(animation_logic_system* system, actor* owner) {
  ai_core* ai = ai_of(owner);
  if (!ai) return 0;
  if (als_ai_source().has_inode(ai, ai_inode_als)) {
    animation_logic_system* coordinator = coordinator_of(system);
    ai_core* other = coordinator ? ai_of(coordinator->get_owner()) : nullptr;
    als_ai_carry carry{};
    // The coordinator's owner takes precedence only if its core differs from this one and its
    // `carrying` byte is set. Otherwise the owner's own carried type is the answer.
    if (other && other != ai && als_ai_source().carry(other, &carry) && carry.carrying) return carry.carried_type;
  }
  return carried_type(ai);
}

// A null owner is fine here, since ai_of turns it into a null core. A weapon handle that no longer
// resolves gives 0, like an empty hand.
uint32_t hand_weapon(actor* owner, uint32_t hand) {
  ai_core* ai = ai_of(owner);
  uint32_t state = 0, handle = 0;
  if (!ai || !als_ai_source().hand_weapon(ai, hand, &state, &handle)) return 0;
  if (state != 1 && state != 2) return 0;
  entity_base* weapon = entity_base_from_handle(handle);
  return weapon ? weapon->id : 0u;
}

}  // namespace

// `out` is zeroed before anything else, so each early return and an unknown id leave the zero
// vector. An owner without a transform reads as the identity, which makes its up vector (0, 1, 0).
void compute_vector_variable(animation_logic_system* system, state_machine*, uint32_t id, vector3d* out) {
  *out = vector3d(0, 0, 0);
  actor* owner = owner_of(system);
  if (!owner) return;
  const matrix4x4 po = owner_po(owner);
  switch (id) {
    case als_var::CURRENT_UP_VECTOR:
      *out = row(po, 1);
      return;
    case als_var::CURRENT_RIGHT_VECTOR:
      *out = row(po, 0);
      return;
    case als_var::CURRENT_FORWARD_VECTOR:
      *out = row(po, 2);
      return;
    case als_var::CURRENT_VELOCITY_VECTOR:
      *out = owner_velocity(owner);
      return;
    case als_var::PELVIS_FACING:
      *out = pelvis_facing(owner);
      return;
    case als_var::LAST_COLLISION_NORMAL: {
      uint32_t word = 0;
      // Either bit of 0x60 is enough. The normal goes through a local so that a service that fails
      // after writing can't disturb the zero result.
      if (physical_state(owner, &word) && (word & 0x60)) {
        vector3d n(0, 0, 0);
        if (als_owner().last_collision_normal(owner, &n)) *out = n;
      }
      return;
    }
    default:
      return;
  }
}

// A null owner does not end the call, because the state and category hashes need only a machine.
// Each case that uses the owner has to cope with null itself.
uint32_t compute_hash_variable(animation_logic_system* system, state_machine* machine, uint32_t id) {
  actor* owner = owner_of(system);
  switch (id) {
    case als_var::ENTITY_ID:
      return owner ? owner->id : 0u;
    case als_var::VARIANT_ID: {
      const char* text = nullptr;
      if (!owner || !interface_table_has_script_data(owner) ||
          !als_owner().script_data_text(owner, "Variant_ID", &text))
        return 0;
      return compute_string_hash(text);
    }
    case als_var::ALS_STATE:
    case als_var::ALS_PREV_STATE:
    case als_var::ALS_CATEGORY:
    case als_var::ALS_PREV_CATEGORY: {
      // An inactive machine reports 0 for its previous state and category too, not just the
      // current ones.
      if (!machine || !machine->is_active()) return 0;
      if (id == als_var::ALS_STATE) return state_name(machine->current_state);
      if (id == als_var::ALS_PREV_STATE) return state_name(machine->previous_state);
      if (id == als_var::ALS_CATEGORY) return category_name(machine->current_state);
      return category_name(machine->previous_state);
    }
    case als_var::COORDINATOR_ALS_STATE:
    case als_var::COORDINATOR_ALS_PREV_STATE:
    case als_var::COORDINATOR_ALS_CATEGORY:
    case als_var::COORDINATOR_ALS_PREV_CATEGORY: {
      // These cases ignore the `machine` argument and read the coordinator's. Without a hook, or
      // without a machine on the named layer, they give 0.
      const state_machine* m = coordinator_machine(system);
      if (!m) return 0;
      if (id == als_var::COORDINATOR_ALS_STATE) return state_name(m->current_state);
      if (id == als_var::COORDINATOR_ALS_PREV_STATE) return state_name(m->previous_state);
      if (id == als_var::COORDINATOR_ALS_CATEGORY) return category_name(m->current_state);
      return category_name(m->previous_state);
    }
    case als_var::R_HAND_WEAPON:
      return hand_weapon(owner, 0);
    case als_var::L_HAND_WEAPON:
      return hand_weapon(owner, 1);
    case als_var::AI_CARRY_TYPE:
      return ai_carry_type(system, owner);
    case als_var::AI_CAR_SKELETON_NAME:
      return owner ? car_skeleton_name(owner) : 0u;
    default:
      return 0;
  }
}

}  // namespace als
