#pragma once
// What the interfaces ask of the game above them, answered through the app's
// glue over the game and its areas: the damage frame's and the damage path's
// questions (summons, quests, AI flags, weapons' reactions, vehicles), the
// damage interface's at death and revival, the ragdolls' weapon trigger, the
// sound's line checks and terrains, the tentacles' animation reads, the
// variants' meshes, the manipulable objects' search and collision pairs, the
// combo and rpg interfaces' rewards, and the vehicles, their seats and bodies
// (the traffic, the vehicle brain, the occupants' AI). One table, installed
// whole by the app (app/entity_links/interfaces_game_link.h); until then each
// member keeps its default, which answers as a process without that area
// would (most record their call in the call log).

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/events/event_callback.h"

class entity_base;
class nglMaterial;
class vehicle;
struct damage_info;
struct manip_prompt_object;
struct manip_search_frame;
struct nglMesh;
struct quat3_record;
struct target_hit_info;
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
  // (The vehicle's mode word, 2 for a vehicle attack the quests count, is
  // the vehicles' mode below.)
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
  // ---- the damage interface at death and revival (the world) ----
  // The population system's special-death handler of the hero; true when it
  // takes this death over (nothing else of the death runs). The population
  // keeps none, so false.
  bool (*special_death_takes_over)(entity_base* owner, const damage_info& info);
  // Destroys the entity behind a live handle through the world (the app).
  void (*destroy_entity)(uint32_t handle);
  // TODO(world): marks the owner's spawn record (found by its id) active
  // again when it is not.
  void (*population_mark_active)(uint32_t owner_id);
  // (A fatal landing of a thrown enemy reports "ROOF_THROW_KILL" through
  // quest_event_sink, interfaces/base/quest_event_sink.h.)
  // The entity that last entered the trigger of that handle; 0 when the
  // handle is no trigger.
  uint32_t (*trigger_entered_entity)(uint32_t trigger);

  // ---- the manipulable objects' search, prompt and collision pairs ----
  bool (*search)(uint32_t list, entity_base* searcher, const manip_search_frame& frame, float distance, float range,
                 float min_height, float max_height, float cone_1, float cone_2, uint32_t flag_word,
                 const void* filter, target_hit_info* out);
  const void* (*default_filter)();
  // (The static world's line check between owner and hero is the sound's
  // line_blocked above.)
  // TODO(interfaces): the carrier record's availability test; nothing says
  // which record the object keeps or what it tests, so the default answers
  // no and the prompt stays hidden.
  bool (*can_be_taken)(const manip_prompt_object* object);
  // The hero's player-interface state query: 1 lets the prompt show out to
  // 15 (beyond 2.5 it shows only then); 0 without a hero or his interface.
  uint32_t (*hero_may_grab)();
  // The weapons' collision pair list (it lives with the world's weapons):
  // whether the two entities have a record in either order, and a new
  // record of their touch with its flag for so many seconds. Defaults: no
  // record is found and none is kept.
  bool (*collision_pair_seen)(uint32_t a, uint32_t b);
  void (*collision_pair_note)(uint32_t a, uint32_t b, uint32_t flag, float seconds);

  // ---- the combo and rpg interfaces' rewards (HUD texts and messages, quests, achievements, orbs) ----
  // TODO(world): achievement_tracker::award.
  void (*award_achievement)(int32_t id);
  // (The quests' game events go through quest_event_sink,
  // interfaces/base/quest_event_sink.h.)
  // TODO(world): quest_manager::experience_pools; false when the victim has
  // none (23 and 17 are used then).
  bool (*reward_experience_pools)(entity_base* victim, float pools[2]);
  // The mission state's experience block byte (the world's mission manager
  // keeps it).
  bool (*mission_blocks_experience)();
  // TODO(ui): the localised text of a global text by its index; null when
  // there is none.
  const char* (*global_text_by_index)(int32_t index);
  // TODO(ui): find_global_text_index; -1 when the key has no global text.
  int32_t (*find_global_text_index)(uint32_t name_hash);
  // The HUD message display: whether it exists, and showing a text for a
  // number of seconds.
  bool (*hud_message_display_exists)();
  void (*hud_show_message)(const char* text, float seconds);
  // The game's debug text panel; the game shows none.
  bool (*debug_panel_exists)();
  void (*debug_panel_clear_line)(int32_t line);
  void (*debug_panel_set_line)(int32_t line, const char* text);
  // TODO(ui): a named effect at a point in front of the current camera.
  void (*play_screen_point_effect)(uint32_t effect_name_hash, float x, float y, float depth);
  // TODO(ui): the world point behind a screen point at a depth; false (and
  // the zero vector) without a camera.
  bool (*screen_point_to_world)(float x, float y, float depth, vector3d* out);
  // The hero's combat pulse and its black suit (his player interface).
  bool (*hero_combat_pulse_on)(entity_base* hero);
  bool (*hero_in_black_mode)(entity_base* hero);
  // TODO(effects): one experience orb carrying an amount of a kind from a
  // start point to a target member of the owner; false when refused.
  bool (*spawn_reward_orb)(entity_base* owner, float amount, int32_t kind, const vector3d& start, uint32_t target);

  // ---- the vehicles, their seats and bodies (the traffic, the vehicle brain, the occupants' AI) ----
  // Whether the traffic table holds a record for the entity.
  bool (*table_contains)(uint32_t handle);
  // Sets or clears the held (claimed) flag of its traffic record.
  void (*table_set_claimed)(uint32_t handle, bool claimed);
  // The live full entity of a traffic vehicle, or null.
  entity_base* (*claim)(entity_base* e);
  // A parked-vehicle placeholder turned into a traffic vehicle: the full
  // vehicle that takes its place, or the entity itself when none could be
  // made (traffic's replacement of an entity with a vehicle).
  entity_base* (*convert_parked)(entity_base* e);
  // The vehicle's 32-bit mode word, its condition (0 ordinary, 2 thrown);
  // 1 keeps the car combat transition from starting on the vehicle.
  uint32_t (*mode)(entity_base* vehicle);
  // The vehicle brain's frame, run from the vehicle's own frame; nothing for
  // a vehicle without a brain.
  void (*brain_frame)(vehicle* v, float dt);

  // ---- the seats (interfaces/occupant_interface.h) ----
  // Sets or clears an AI flag on the entity's behaviour-script node (965
  // entering, 966 exiting, 967 inside, 1016 seated as passenger); the AI
  // answers (ai_occupant_answers).
  void (*set_ai_flag)(entity_base* e, uint32_t flag, bool on);
  // The AI target location of a type (1 approach, 4 the vehicle) set to a
  // point, or cleared; the AI answers.
  void (*set_target_location)(entity_base* e, uint32_t type, const vector3d* point);
  // The entity's AI team; 20 (none) without an AI (the AI answers from the
  // core).
  int32_t (*ai_team)(entity_base* e);
  // Whether the entity has an AI (the AI answers from the core).
  bool (*has_ai)(entity_base* e);
  // Team relations: `team` likes / hates `other`; the AI answers.
  bool (*team_likes)(int32_t team, int32_t other);
  bool (*team_hates)(int32_t team, int32_t other);
  // The behaviour node of the entity accepts the door (query 2); the AI
  // answers.
  bool (*behaviour_accepts_door)(entity_base* e);
  // Makes the entity leave the vehicle now (the AI answers): a slim actor stops
  // playing its car animation, runs away and targets the vehicle's
  // position; any other actor's car node leaves the car at once and its
  // wander node is reset.
  void (*leave_vehicle)(entity_base* e, entity_base* vehicle);
  // The vehicle's collision-ignorance entry for the entity is removed (the
  // app answers).
  void (*remove_collision_ignorance)(entity_base* vehicle, entity_base* e);
  // Keeps the seated entity aligned to the vehicle (sync-align; the app
  // answers).
  void (*sync_align)(entity_base* e, entity_base* vehicle);
  // Asks for a clown-door state ("OPEN_CLOWN_DOORS", "CLOSE_CLOWN_DOORS") on
  // layer 10 of the owner's animation logic system, when that layer knows the
  // state and is not in it already.
  void (*play_vehicle_animation)(entity_base* vehicle, const char* name);
  // Hands the doors' state to the vehicle's vehicle-control object and
  // answers the door state it held before (0 closed, 1 open); -1 when the
  // vehicle has none, and the traffic AI's controls hold no doors.
  int32_t (*vehicle_control_doors)(entity_base* vehicle, bool open);
  // The pathfinder's entity_orient_to (installed by the app): the entity's
  // orientation from a forward and an up direction, keeping its position.
  void (*orient_to)(entity_base* e, const vector3d& forward, const vector3d& up, bool force);

  // ---- the body (interfaces/vehicle/vehicle_body.h) ----
  // The vehicle's brain takes the body record, the rigid body and the wheel
  // controller (null, null, null when the body goes); the AI installs it.
  void (*hand_to_controls)(vehicle* v, void* record, void* body, void* controller);
  // The vehicle's engine sound stops (vehicle_sound_stop on its sound
  // block, the default).
  void (*sound_stop)(vehicle* v);
};
extern service_table<interfaces_game_services> interfaces_game;
