// What the logic system's frame reaches outside the animation area: the
// parts of the owner that the areas above keep (its place in the world,
// physics, standing, AI). The table answers as a process without that part
// until its owner installs it. The motion compensators are the animation
// area's own: the logic system calls the factory and their operations
// directly (anim/mocomp/motion_compensator.h).
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/hashed_name.h"
#include "resources/resource_key.h"

class actor;
class biped_physics;
class entity_base;
struct als_damage_values;
class param_block_creatable_class;
class wall_sprint_inode;
struct als_player_values;
struct nalAnim;

namespace als {
class animation_logic_system;
class animation_blends_list;
class als_nal_meta_anim;
class state;
class state_machine;
}  // namespace als

// The owner and the entities the motion compensators move, as the entity
// interfaces above the animation area answer them. The app's logic-system
// answers install it whole: the physical and towing interfaces' answers
// (which that area gives), the owner's culling, time scale, capsule and
// standing snap, its morph expressions, its interfaces' named values, the
// standing and player interfaces' answers to the compensators, and the
// hero's player interface and modules. Whether the owner is in the world, in
// or seated in a car and shielded are the AI's answers (als_ai_source,
// anim/als/computed/als_computed_sources.h); whether the animated camera is
// current the game's (als_game_source).
struct als_owner_services {
  // The owner's pack slot holds loaded resources (states 2 to 4); the slot
  // (null: keep the current context) in *slot.
  bool (*pack_ready)(actor* owner, void** slot);
  // The animation a state names: a meta animation of the definition's
  // wrappers, else a library animation (both null when neither is found).
  void (*find_animation)(als::animation_logic_system* system, const hashed_name* name, const nalAnim** anim,
                         als::als_nal_meta_anim** meta);
  // Whether the owner is a conglomerate (its level of detail is managed;
  // by default the entity's answer), and whether it was not drawn last
  // frame (the app: the view culling's verdict; by default it was drawn).
  bool (*is_conglomerate)(actor* owner);
  bool (*not_rendered_last_frame)(actor* owner);
  // The owner's own time scale (its time interface's, else the clock's; the
  // app answers), not the game's: each actor may run dilated. By default 1.0.
  float (*time_scale)(actor* owner);
  // Physics (the physical interface answers).
  bool (*has_physical_interface)(actor* owner);
  bool (*biped_physics_running)(actor* owner);
  // Hands the owner's body to biped physics from the animated pose (after
  // the motion compensator's step of als_start_biped_physics).
  void (*start_biped_physics)(als::animation_logic_system* system, als::state_machine** active, uint32_t count,
                              bool from_mocomp);
  void (*stop_biped_physics)(actor* owner);
  // The collision capsule from the base state's "capsule_base",
  // "capsule_end" and "capsule_radius" (the app: the capsule updater).
  void (*update_capsule)(actor* owner, const als::state_machine* base);
  // The standing interface's floor snap (the app answers).
  void (*manage_standing)(actor* owner);
  // Plays the key's morph animation on the owner's morph interface (the
  // empty key: none; an owner without the interface plays none).
  void (*set_expression_anim)(actor* owner, resource_key key);
  // The transition rules' named number, vector or text (as its
  // string_hash) of the owner's entity interface of that type-name hash;
  // false when the interface or the value is missing.
  bool (*interface_number)(actor* owner, uint32_t interface_type, uint32_t name, float* out);
  bool (*interface_vector)(actor* owner, uint32_t interface_type, uint32_t name, vector3d* out);
  bool (*interface_text_hash)(actor* owner, uint32_t interface_type, uint32_t name, uint32_t* out);
  // The global render mode forbids animation level of detail. TODO(render):
  // which render mode forbids it is not known, so the default never does.
  bool (*lod_forbidden)();

  // ---- the computed variables' questions of an entity's interfaces ----
  // (each answers false when the entity lacks the interface)
  // The physical interface: whether a prop-physics body runs, its last
  // collision normal, and whether its biped physics has settled.
  bool (*prop_physics_running)(entity_base* e);
  bool (*last_collision_normal)(entity_base* e, vector3d* out);
  bool (*biped_physics_settled)(entity_base* e);
  // The standing interface: its flag byte and elevation value.
  bool (*standing)(entity_base* e, uint8_t* flags, float* elevation);
  bool (*damage)(entity_base* e, als_damage_values* out);
  // The script-data interface's text value of that name (null: none).
  bool (*script_data_text)(entity_base* e, const char* name, const char** out);
  // The entity that the occupant interface (type 16) names; 0 without one.
  uint32_t (*occupant_entity)(entity_base* e);

  // ---- the scene-animation player ----
  // When the entity has a standing interface: clears its standing parent.
  // The app installs it; the default does nothing.
  void (*clear_standing_parent)(entity_base* entity);

  // ---- the motion compensators' questions of an entity's interfaces ----
  // The entity's velocity through its physical interface (its prop-physics
  // body's when one runs, else its driver's); false without the interface.
  bool (*get_velocity)(entity_base* entity, vector3d* out);
  // Sets or clears the physical interface's simulated bit; false without
  // the interface.
  bool (*set_physics_enabled)(entity_base* entity, bool on);
  // Sets (on) or clears the mask's bits in the standing interface's flag
  // word; false without the interface.
  bool (*set_standing_flags)(entity_base* entity, uint32_t mask, bool on);
  // A towed entity's towing interface: the towing entity's handle and the
  // tow offset in the towed entity's frame; false without the interface.
  bool (*get_tow_link)(entity_base* entity, uint32_t* towing_handle, vector3d* offset);
  // A towing entity's attach point in its own frame; false without a towing
  // interface.
  bool (*get_tow_attach_point)(entity_base* entity, vector3d* point);
  // The physical interface's simulated bit (bit 0 of its flags); false
  // without the interface.
  bool (*get_physics_enabled)(entity_base* entity, bool* on);
  // The standing interface's floor offset (the height of the entity's origin
  // above the floor it stands on); false without the interface.
  bool (*get_floor_offset)(entity_base* entity, float* out);
  // Raises or clears the player interface's no-local-collision flag; false
  // without a player interface.
  bool (*set_no_local_collision)(entity_base* entity, bool on);
  // The crawl point the player interface keeps for the crawl transitions;
  // false without a player interface.
  bool (*get_crawl_point)(entity_base* entity, vector3d* out);

  // ---- the biped physics mocomp ----
  // The ragdoll of the entity's physical interface while biped physics runs
  // on it; null without the interface or while it does not run.
  biped_physics* (*get_biped_physics)(entity_base* entity);
  // ---- the combat family (momentum, swing attack and radial moves) ----
  // Removes from the physical interface's velocity (and its stored pushes)
  // the part along the direction when it points that way or when forced; a
  // direction shorter than 0.01 zeroes the velocity (a zero direction,
  // forced, cancels all of it). False without the interface.
  bool (*cancel_velocity)(entity_base* entity, vector3d direction, bool forced);
  // Sets the velocity through the physical interface's driver (a vector
  // with a component outside +-1e30 becomes zero); false without the
  // interface.
  bool (*set_velocity)(entity_base* entity, vector3d velocity);
  // Whether the entity has a player interface.
  bool (*has_player_interface)(entity_base* entity);
  // ---- the synchronised pairs ----
  // The physical interface's flag word; false without the interface.
  bool (*get_physical_flags)(entity_base* entity, uint32_t* out);
  // Sets (on) or clears the mask's bits in the physical interface's flag
  // word; false without the interface.
  bool (*set_physical_flags)(entity_base* entity, uint32_t mask, bool on);
  // (cancel_velocity: with the combat family's reads above.)

  // ---- the hero: his player interface and his modules ----
  // For the motion compensators, his player interface's pole, his holds of
  // the current up, his swing lines and the target he hands over for a
  // synchronised pair; for the transition rules, his upgrades; for the
  // computed variables, his player interface's values; for the wall sprint,
  // his wall-sprint module. Each answers "no" until the app installs them.
  // (The AI's pole node and carry link are the AI's answers: als_ai_source,
  // anim/als/computed/als_computed_sources.h.)
  // The hero's current pole as the owner's player interface keeps it: its
  // two end points in the world and whether it is steep (its angle above
  // 45 degrees); false when the interface holds no pole.
  bool (*player_pole)(actor* owner, vector3d* a, vector3d* b, bool* steep);
  // The orientations' holds of the current up (an owner without a player
  // interface is never asked): each true while its flag is set and its
  // delay has run out.
  bool (*holds_current_up_1)(actor* owner);
  bool (*holds_current_up_2)(actor* owner);
  // The anchor point of the first of the hero's two swing lines that is
  // attached; false when neither is, or without a player interface.
  bool (*get_line_anchor_point)(entity_base* entity, vector3d* out);
  // For a mission-tracked entity with a player interface: the actor of the
  // pending target its player interface hands over (taking it), or null.
  entity_base* (*take_pending_target_actor)(entity_base* entity);
  // The actor of the pending target as take_pending_target_actor finds it,
  // left pending.
  entity_base* (*peek_pending_target_actor)(entity_base* entity);
  // ---- the transition rules ----
  // Whether the process-wide upgrade manager has the upgrade of that name
  // purchased (the app answers from the upgrade store).
  bool (*upgrade_purchased)(uint32_t name);
  // ---- the computed variables ----
  // The player interface's values the computed variables read; false when
  // the owner has no player interface.
  bool (*player_values)(actor* owner, als_player_values* out);
  // ---- the wall sprint's inode (the hero's wall-sprint module) ----
  // The owner's wall-sprint inode, found anew at each call; null without one.
  wall_sprint_inode* (*find_inode)(actor* owner);
  // The inode's frame, read in place: rows side (x), up (y), forward (z) and
  // a position the compensator does not use. Null: no frame.
  const matrix4x4* (*get_frame)(wall_sprint_inode* inode);
  // The blend count: above 1 the actor approaches the frame by 1/n an update.
  int32_t (*get_blend_count)(wall_sprint_inode* inode);
  // x row = normalise(up x forward), y row = up, z row = forward, both as
  // passed; the position row becomes the inode's fixed one.
  void (*set_frame)(wall_sprint_inode* inode, const vector3d& forward, const vector3d& up);
  // The sprint's mode and its surface transition's type, which the
  // wall-sprint states write and the hero's jump choice reads (0 without
  // an inode's answer).
  int32_t (*get_mode)(wall_sprint_inode* inode);
  int32_t (*get_transition_type)(wall_sprint_inode* inode);
};
extern service_table<als_owner_services> als_owner;
