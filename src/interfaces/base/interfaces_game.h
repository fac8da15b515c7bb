#pragma once
// What the interfaces ask of the game above them, answered through the app's
// glue over the game and its areas (the damage path's summons, quests, AI and
// vehicles, the ragdolls' triggers, the sound's line checks and terrains, the
// tentacles' animation reads, the variants' meshes). One table, installed
// whole by the app (app/entity_links/interfaces_game_link.h); until then each
// member keeps its default, which answers as a process without that area
// would (most record their call in the call log).

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/events/event_callback.h"

class entity_base;
class nglMaterial;
struct damage_info;
struct nglMesh;
struct quat3_record;
struct vector3d;

struct interfaces_game_services {
  // ---- the damage interfaces' frame (the AI, the physics, the sound, the HUD's life bars) ----
  // The fraction (0 to 1) of the hero's progression thresholds reached.
  float (*hero_progress)(entity_base* hero);
  // Clears that flag of the owner's AI basic inode.
  void (*ai_clear_flag)(entity_base* owner, uint32_t flag);
  // Under the physics lock, stops the owner's prop physics or destroys its
  // physics record.
  void (*stop_body_physics)(entity_base* owner);
  // Under the physics lock, wakes every actor without a body found within
  // radius of the owner whose geometry touches the owner's sphere of
  // sphere_radius (prop physics from rest, or a zero force), when the
  // owner's collision geometry is of a kind other than 1.
  void (*wake_resting_on)(entity_base* owner, float radius, float sphere_radius);
  // Takes the owner's physics record away.
  void (*remove_physics_record)(entity_base* owner);
  // Posts a sound event through the owner's sound interface.
  void (*post_sound_event)(entity_base* owner, uint32_t event);
  // The enemy life bar widget: advanced with the frame time, and freed with
  // the damage interface.
  void (*life_bar_update)(void* widget, float dt);
  void (*life_bar_free)(void* widget);

  // ---- the road of a hit into its victim (summons, AI, weapons, quests, vehicles) ----
  // ---- the summon manager (null answers: none exists) ----
  // True while the summon manager exists.
  bool (*summon_manager_exists)();
  // Whether the entity is the running summon's ally.
  bool (*is_summoned_ally)(const entity_base* e);
  // Credits the running summon's meter; dealt true for damage
  // the ally dealt, false for damage it took.
  void (*summon_add_meter)(bool dealt, float amount);

  // ---- the AI ----
  // The holder of a source that carries a weapon, else null.
  entity_base* (*weapon_holder_of)(entity_base* source);
  // True with the factor when the core's combat modifier is active; the AI
  // core keeps none, so false.
  bool (*combat_modifier)(entity_base* holder, float* factor);
  // The AI is told that it was damaged (declared: it hears DAMAGED).
  void (*ai_notify_damaged)(entity_base* victim, const damage_info& info);
  // Sets the AI basic inode's flag of that number.
  void (*ai_set_flag)(entity_base* victim, uint32_t flag);

  // ---- weapons ----
  // The partial-body flinch of a victim hit from the direction
  // (damage_interface::play_partial_body_hit asks it).
  void (*partial_body_hit)(entity_base* victim, const vector3d& direction);
  // The hit reaction of vehicles and manipulable objects.
  void (*apply_hit_reaction)(entity_base* victim, entity_base* attacker, const vector3d& position,
                             const vector3d& direction, const quat3_record& reaction);

  // ---- quests ----
  // The quest manager is told of damage dealt (the app installs it).
  void (*quest_damage_dealt)(uint32_t attack, entity_base* victim, int32_t raw_damage, bool died,
                             bool vehicle_attacker);
  // (quest_manager::on_game_event is quest_event_sink's,
  // interfaces/base/quest_event_sink.h.)
  // The victim's two experience pools, 23 and 17 without any (the app
  // installs it).
  void (*quest_experience_pools)(entity_base* victim, int32_t* pools);

  // ---- vehicles ----
  // The vehicle's mode word (2: a vehicle attack the quests count).
  uint32_t (*vehicle_mode)(entity_base* vehicle);
  // TODO(vehicle): the attacker's hit on another entity: true when its two
  // drive records (not kept by the vehicle) are present, its impact record
  // (nor that) then set from the normalised direction times its strength.
  bool (*vehicle_set_impact)(entity_base* vehicle, const vector3d& direction);
  // The vehicle's damage parts within their radius of the point lose the
  // amount.
  void (*vehicle_damage_parts)(entity_base* vehicle, const vector3d& point, float amount);
  // The vehicle's last attacker, kept for 1.5 seconds.
  void (*vehicle_set_last_attacker)(entity_base* vehicle, uint32_t attacker);
  // Whether an occupant's AI team is hated by the team.
  bool (*occupant_hated_by)(entity_base* vehicle, uint32_t team);

  // ---- the ragdolls' weapon trigger and the game's frame time ----
  // The code callback of "ENTER" on the weapon trigger: an actor entering
  // while the ragdoll moves faster than 5 is hit.
  event_callback_function weapon_trigger_entered;
  // A double-sphere trigger entity (unique id from its class name) attached
  // to the owner with the two radii and switched on; its handle, 0 when none
  // could be made.
  uint32_t (*create_weapon_trigger)(entity_base* owner, float inner_radius, float outer_radius);
  // Deletes the trigger entity of a live handle.
  void (*delete_weapon_trigger)(uint32_t handle);
  // The game clock's frame time in seconds.
  float (*frame_seconds)();

  // ---- the sound interface's listener, line checks and terrains ----
  // The frame's listener: false when there is none (the interfaces are then
  // placed but their obstruction is left alone). Default: the sound layer's
  // listener, as this frame placed it.
  bool (*listener_position)(vector3d* out);
  // True when the static geometry blocks the line from 'from' to 'to' (the
  // static-geometry line check, installed by the app).
  bool (*line_blocked)(const vector3d& from, const vector3d& to);
  // The terrain type table's name for an index; null for none.
  const char* (*terrain_name)(int32_t index);
  // The terrain index of an entity others stand on (its collision
  // geometry's material).
  int32_t (*entity_terrain)(entity_base* e);

  // ---- the tentacles' reads of the owner's animation ----
  // Whether the owner's animation layer has a current state.
  bool (*has_anim_state)(entity_base* owner);
  // A float parameter of that state by name hash: its value and the second
  // value the lookup gives; false when the state has no such parameter.
  bool (*state_float_param)(entity_base* owner, uint32_t name_hash, float* value, float* second);

  // ---- a variant being applied (mesh set, render override, AI, renderer) ----
  // The owner's mesh set (the pack an actor was loaded from); null when none.
  void* (*mesh_set)(entity_base* owner);
  // The "MESH" resource of that name hash in the mesh set.
  nglMesh* (*find_mesh)(void* mesh_set, uint32_t name_hash);
  // The owner's render override: the mesh drawn in place of its own (null
  // gives it its own back).
  void (*set_render_override)(entity_base* owner, nglMesh* mesh);
  // The variant's AI value handed to the owner's AI (no AI module reads it).
  void (*ai_set_variant)(entity_base* owner, uint32_t value);
  // Whether the renderer no longer uses the mesh's render data.
  bool (*render_data_released)(const nglMesh* mesh);
  // The palette character shader's test of a mesh; true when every section
  // can be drawn.
  bool (*mesh_palette_usable)(const nglMesh* mesh);
  // The palette index a material of the palette character shader carries
  // (its material value); false for other materials.
  bool (*material_palette_value)(const nglMaterial* material, uint32_t* value);
};
extern service_table<interfaces_game_services> interfaces_game;
