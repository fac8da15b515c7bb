#pragma once
// What the world's streaming, crowds, zombies, triggers, city objects and
// weapons ask of the game above them: the app installs the answers at start-up
// (app/city_links/district_streaming_link.h); until it does, the defaults
// answer as a world without a game would, and where the world answers
// itself (the anchor markers, the beams' line checks, the packs' entity
// contexts) the defaults are its answers.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "resources/resource_key.h"

class entity_base;
class thrown_weapon_interface;
class resource_pack_slot;
class worldly_pack_slot;
class door;
struct anchor_collection;
struct door_trigger_view;
struct region;
namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

struct world_game_services {
  // ---- district streaming's: the defaults answer as a process without a game
  // (nothing placed); the hero comes from the game state record ----
  bool (*world_exists)();
  bool (*session_ending)();
  bool (*hero_placed)();
  // The position of the game's current camera; false without one.
  bool (*camera_position)(vector3d* out);
  // The world's regions-changed byte.
  void (*regions_changed)();
  // Told of each district bound (true) and unbound (false), after its event.
  void (*district_changed)(const region* r, bool loaded);
  // The mission manager's district notices: the district's script runs
  // beside the missions while it is loaded. (The third act's wreckage hooks
  // run from the region's own load and unload.)
  void (*mission_district_loaded)(region* r, worldly_pack_slot* slot);
  void (*mission_district_going)(region* r, worldly_pack_slot* slot);
  uint32_t (*current_act)();

  // ---- the scripted peds': what adding a ped asks of the ped manager and the
  // entity model ----
  // Returns the ped to its plain pooled state.
  void (*ped_reset)(entity_base* ped);
  // The entity operation that conglomerates receive the value 2.0 through.
  void (*apply_conglomerate_value)(entity_base* e, float value);
  // The set-up a new ped gets unless its interface table marks it.
  void (*ped_setup)(entity_base* ped);

  // ---- the zombie crowd's: the game state record's camera and hero and the pack
  // system's locks answer by default ----
  // Paused game, open pause menu, or the HUD in its loading or fade state.
  bool (*paused)();
  // The current camera's position and its axis 2; false without a camera.
  bool (*camera)(vector3d* position, vector3d* axis2);
  // The hero's axis 2; false without a hero.
  bool (*hero_axis2)(vector3d* axis2);
  // Whether a position lies in a ped zone of the kind (7 and 8 here).
  bool (*in_zone)(const vector3d& position, uint32_t kind);
  // Around the pool's filling: the pack system's list and load locks and the
  // context of the first pack slot of partition 9 (the zombies' pack).
  void (*begin_pool_creation)();
  void (*end_pool_creation)();
  // The zombie's marker on the mini map.
  void (*set_mini_map_active)(entity_base* zombie, bool on);

  // ---- the trigger manager's: the AI's and the traffic's characters and the
  // hero's last position; the defaults answer as a world without them ----
  // Appends the characters besides the hero that can trigger (the AI cores'
  // actors, then the traffic's vehicles) to out, at most capacity; answers
  // how many there were, which is more than capacity when the rest had to
  // be left out. Default: none; the game gathers the AI system's two core
  // lists and the traffic's vehicle list.
  uint32_t (*gather)(entity_base** out, uint32_t capacity);
  // The hero's position when its player interface last recorded it; false
  // when it has none. Default: false, so the hero is tested at its point;
  // the game answers with the player interface's last position.
  bool (*previous_position)(entity_base* hero, vector3d* out);

  // ---- destroying a pack's entities: what it asks of the entity model ----
  // The context an actor keeps, pushed while it is destroyed (null: none).
  resource_pack_slot* (*actor_context)(entity_base* actor);

  // ---- the anchor collections': what the handler does per anchor: by default it
  // makes and removes the anchor's marker entity (anchor_marker_create /
  // anchor_marker_destroy, region null for a pack that names no region),
  // which the traversal code finds through the regions ----
  void (*add_anchor)(anchor_collection* c, uint32_t anchor_index, region* r);
  void (*remove_anchor)(anchor_collection* c, uint32_t anchor_index);

  // ---- the beams': the defaults run the line checks and the hero's segment test
  // for real ----
  // A line check from s to e; true on a hit, with its point and normal.
  bool (*line_check)(const vector3d& s, const vector3d& e, const local_collision::entfilter_base* entity_filter,
                     const local_collision::static_colgeom_filter_base* static_filter, vector3d& point,
                     vector3d& normal);
  // The segment against the hero's collision geometry.
  bool (*hero_test)(const vector3d& s, const vector3d& e, entity_base* hero, vector3d& point, vector3d& normal);

  // ---- the light containers': the game's value that loaded containers lend
  // their light (default 0).
  // TODO(app): which of the game object's values a container copies when it
  // is fixed up is not given, so the game installs none yet ----
  float (*light_value)();

  // ---- the doors' (world/weapons/frame/door_play.h): the world's own
  // answers read the door, its triggers and the script and sound areas;
  // only the hero comes from the app ----
  // Raises an event with the door as recipient.
  void (*raise_event)(uint32_t event_hash, uint32_t recipient_handle);
  // Posts a sound on the door's sound interface; skipped when it has none.
  void (*post_sound)(door* d, const char* sound);
  // Finds the callback by name on the door's script object and starts it.
  void (*start_script)(door* d, const char* callback, uint32_t entity_handle);
  // The hero's handle, 0 when there is no hero.
  uint32_t (*hero_handle)();
  // True when the handle resolves to an entity.
  bool (*resolves)(uint32_t entity_handle);
  // The door's "trig_enter" / "trig_exit" triggers; true only when both exist.
  bool (*find_triggers)(door* d, uint32_t& enter, uint32_t& exit);
  door_trigger_view (*view_trigger)(uint32_t trigger_handle);
  // The trigger's point test against the hero's position.
  bool (*trigger_contains_hero)(uint32_t trigger_handle);
  void (*set_trigger_enabled)(uint32_t trigger_handle, bool on);
  // Camera collision (0x10 of the geometry flag word) on the door, its
  // members and its own collision geometry.
  void (*set_camera_collision)(door* d, bool on);

  // ---- the weapons': the combat glue's answers to the damage job, the
  // grenade blast and the effect caches ----
  // ---- the damage job (each default records its call in the call log and
  // answers nothing) ----
  // Runs the script function "set_pristine_entity_callback(entity)" of the
  // made entity's script object at once with the original as its argument,
  // when the class has it.
  void (*pristine_entity_callback)(entity_base* made, entity_base* original);
  // (The quest manager hears an explosion through quest_event_sink,
  // interfaces/base/quest_event_sink.h.)
  // The physics push of a new explosion entity (mode 3, or 15 for all
  // bodies), giving it a physics record; body is the source's first rigid
  // body or null. False when the physics had no record free for it (nothing
  // was started).
  bool (*apply_force)(entity_base* e, int32_t mode, const vector3d& push, float scale, void* body);
  // Every breakable part of a vehicle damaged by a blast.
  void (*vehicle_damage_all_parts)(entity_base* vehicle);
  // The sound interface's stop of every sound of the entity.
  void (*stop_all_sounds)(entity_base* e);

  // ---- the blast's questions to the AI (defaults: nobody has an ai_core,
  // no team likes another, nobody is told) ----
  // Whether the entity has an ai_core.
  bool (*has_ai)(entity_base* e);
  // Whether both have an ai_core and the first's team likes the second's.
  bool (*team_likes)(entity_base* holder, entity_base* victim);
  // The victim's combat brain hears of the blast: who threw it, the weapon
  // entity and its thrown weapon, and whether the grenade flew on its own.
  void (*incoming_attack)(entity_base* victim, entity_base* attacker, entity_base* weapon_owner,
                          thrown_weapon_interface* weapon, bool propelled);

  // ---- the effect caches' (defaults: resource_find in the current context,
  // the pack slot it was found in coming back through *slot, and
  // world_create_entity_with_id into the game world's list) ----
  void* (*find_resource)(resource_key key, void** slot);
  entity_base* (*create_entity)(uint32_t type_hash, const uint32_t* id);
};
extern service_table<world_game_services> world_game;
