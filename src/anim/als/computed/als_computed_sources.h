// What the computed ALS variables read of the areas above animation: the
// player interface, the AI and its behaviour modules, the entity interfaces,
// the physics and collision worlds, the game's camera and hero, and the
// coordinator link of a logic system.
//
// Every member answers "missing" (false, null, 0) until its area installs
// it; the computation then gives the variable's own default for a missing
// part, exactly as for an actor that lacks the part. What the entity model
// already answers (transforms, the physical interface's state word and
// velocity, members of conglomerates, handles, visibility) is read directly.
#pragma once

#include <cstdint>

#include "anim/als/computed/als_ai_inode_kinds.h"
#include "anim/als/computed/als_game_source.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

namespace als {
class animation_logic_system;
}
class actor;
class entity_base;
class flight_mocomp;
struct nalSceneAnimPlayback;
struct nalTransportDirectory;
struct scene_light_desc;
struct ai_core;
struct param_list;

// The values of the owner's player interface the variables read, filled in
// one call.
struct als_player_values {
  float jump_charge;
  float active_jump_charge;
  float swing_time;
  float swing_to_anchor_angle;
  float swing_angle;
  float swing_side_angle;
  int32_t swing_hand;
  float swing_entry_speed;
  float swing_exit_speed;
  uint8_t trick_window;
  uint8_t rarurored_swing_window;
  uint8_t pad[2];
  int32_t max_trick_combo;
  float swing_level_rating;
  vector3d smoothed_velocity;
  vector3d velocity;
  int32_t current_state_id;
  uint32_t target_entity_handle;  // 0: none
  uint32_t vehicle_in_handle;     // the vehicle it is in; 0: none
  uint32_t vehicle_target_handle; // its current vehicle target; 0: none
};

// The hero's table answers them (als_owner.player_values,
// anim/mocomp/als_frame_services.h).

// The owner's AI locomotion: the exit code of its locomotion (106: none)
// and its active locomotion layer inode, when it has one.
struct als_ai_locomotion {
  uint32_t exit_code;
  uint32_t layer_class_hash;  // 0: no active layer
  uint8_t strafing;           // the layer's strafing byte
  uint8_t is_flight_layer;    // the layer is a flight_layer_inode
  uint8_t pad[2];
  uint32_t layer_flags;       // the layer's flag word
  int32_t ignore_gravity;     // the layer's int parameter "ignore_gravity"
  float flight_bank;
  float flight_pitch;
};

// The core's own bytes and answers the variables read.
struct als_ai_core_values {
  uint8_t on_fire;
  uint8_t can_super_recover;
  uint8_t can_recover_to_wall;
  uint8_t can_recover_to_rooftop;
  uint32_t in_water;
  uint32_t wading;
  int32_t idle_type;
  int32_t walk_run_cycle;
  int32_t walk_item;
};

// The carry module (inode kind 15).
struct als_ai_carry {
  uint32_t carrier;         // non-zero: the actor is being carried
  uint8_t carrying;         // its carried-object record holds an object
  uint8_t has_link;
  uint8_t pad[2];
  uint32_t carried_type;
};

// The inode kinds the variables ask for.
inline constexpr uint32_t ai_inode_cpu_combat = 3;
inline constexpr uint32_t ai_inode_car = 7;
inline constexpr uint32_t ai_inode_cover = 18;
inline constexpr uint32_t ai_inode_rappel = 25;
inline constexpr uint32_t ai_inode_weapon = 32;
inline constexpr uint32_t ai_inode_basic = 36;

// The app installs these from the AI's cores and modules (recovery_test: the
// AI's probes). Each answers false when the core lacks the module or record
// asked for. TODO(ai): not known: the text of a vehicle's variant name.
// The engine keeps only the hashes of its vehicle names (the model
// depot's records and the vehicle's variant name hash), and no record
// gives the name's text; until it is known the answer is null.
struct als_ai_source_services {
  bool (*has_inode)(ai_core* ai, uint32_t kind);
  // An inode's float parameter (its override list first), int parameter
  // (its own list, 0 when absent), hash parameter (0 when absent) and AI
  // flag by its index in the AI flag dictionary.
  bool (*inode_float_param)(ai_core* ai, uint32_t kind, uint32_t name, float fallback, float* out);
  bool (*inode_int_param)(ai_core* ai, uint32_t kind, uint32_t name, int32_t* out);
  bool (*inode_hash_param)(ai_core* ai, uint32_t kind, uint32_t name, uint32_t* out);
  bool (*inode_flag)(ai_core* ai, uint32_t kind, uint32_t flag_index, bool* out);
  bool (*core_values)(ai_core* ai, als_ai_core_values* out);
  // The AI's recovery tests, each asked only when its variable is read:
  // 0 "CAN_SUPER_RECOVER", 1 "CAN_RECOVER_TO_WALL", 2 "CAN_RECOVER_TO_ROOFTOP".
  bool (*recovery_test)(ai_core* ai, uint32_t which);
  bool (*locomotion)(ai_core* ai, als_ai_locomotion* out);
  // The combat module's movement record: its target, time and ring index.
  bool (*pie_ring)(ai_core* ai, uint32_t* target_handle, float* time, int32_t* ring);
  // The car module: its car entity (0 when none) and its seat.
  bool (*car)(ai_core* ai, uint32_t* car_handle, int32_t* seat);
  // The rappel module's record: engaged byte and speed (false without a record).
  bool (*rappel)(ai_core* ai, bool* engaged, float* speed);
  // The cover module: the type word of its cover entity, -1 when it is gone.
  bool (*cover_type)(ai_core* ai, int32_t* type);
  bool (*carry)(ai_core* ai, als_ai_carry* out);
  // The weapon module: the weapon state of a hand (0 right, 1 left) and the
  // handle of that hand's weapon entity.
  bool (*hand_weapon)(ai_core* ai, uint32_t hand, uint32_t* state, uint32_t* weapon_handle);
  // The first target of the running AI state, when the state's 16th
  // operation answers true and its target list is not empty.
  bool (*state_target)(ai_core* ai, uint32_t* target_handle);
  // The text of a vehicle's variant name in its vehicle record; null when
  // it has none.
  const char* (*vehicle_variant_name)(entity_base* vehicle);
  // ---- the motion compensators' questions ----
  // The actor that the entity's AI carry link points to, or null (no AI
  // core, no carry link, or a link without a partner).
  entity_base* (*carry_partner)(entity_base* entity);
  // The handle of the pole entity the owner's AI keeps in its pole node;
  // 0 when it keeps none.
  uint32_t (*ai_pole_handle)(actor* owner);
  // ---- the owner as its AI sees it ----
  // In the world: not in limbo with a primary region (by default), or an AI
  // that its frame does not suspend for lacking a region (the app answers).
  bool (*in_world)(actor* owner);
  // A slim actor placed in a vehicle (the app: the core's inside-car bit).
  bool (*in_vehicle)(actor* owner);
  // The core's seated-in-car bit, and its "SYM_SHIELD_UP" (the app).
  void (*set_seated_in_car)(actor* owner, bool on);
  bool (*shield_up)(actor* owner);
  // The actor's AI locomotion category, which replaces
  // "default_ai_loco_category" as a transition's target; 0 when the actor
  // has none (the app: the category its active locomotion layer names).
  uint32_t (*locomotion_category)(actor* owner);
  // ---- the transition rules' parameter lists ----
  // The parameter list of the owner's ai_core, of the ai_core of the owner's
  // current target, and of the owner's inode of a kind (0-42).
  // The app installs the owner's and its modules' lists from its core, and
  // the target's: the player's own target when it is an actor, else the
  // basic module's behaviour target, else the combat target module's.
  const param_list* (*ai_params)(actor* owner);
  const param_list* (*target_ai_params)(actor* owner);
  const param_list* (*inode_params)(actor* owner, uint32_t inode_kind);
  // ---- the flying actors' motion compensator ----
  // After the orientation's binding: the owner's gravity switched off.
  void (*flight_bound)(flight_mocomp& mocomp);
  // After the orientation's update: the flight step of the frame.
  void (*flight_step)(flight_mocomp& mocomp, float dt);
  // ---- the scene-animation player ----
  // When the actor has an AI core and is not mission-tracked: stops its
  // locomotion, then pushes an AI disable (the app); the default does nothing.
  void (*suspend_ai)(actor* who);
  // When the actor has an AI core and is not mission-tracked: pops the AI
  // disable the start pushed (the app); the default does nothing.
  void (*resume_ai)(actor* who);
  // ---- the forced updates the AI's states ask for ----
  // Every forced update asked for, shown to whoever watches before it runs
  // (or is refused): the AI's tests record the ones their states make. A
  // watcher changes nothing. By default nothing watches. The asks are
  // watched because they leave little behind: a refused one nothing at all,
  // and one that runs only the system's `updated` flag, which its next frame
  // update clears.
  void (*force_update_asked)(als::animation_logic_system* system, float dt, bool force);
};
extern service_table<als_ai_source_services> als_ai_source;

// The damage interface's counters.
struct als_damage_values {
  uint8_t stunned;
  uint8_t pad[3];
  int32_t hit_points;
  int32_t hit_points_min;
  int32_t hit_points_max;
  int32_t armor;
  int32_t armor_min;
  int32_t armor_max;
};
