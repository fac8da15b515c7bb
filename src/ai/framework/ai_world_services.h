#pragma once

// What the world around the AI answers for it, installed by the game in one
// place (the AI world link): for the civilians and path graphs, the hospitals
// list, the live world's registry of linked graphs and the static world's line
// checks; the frame's view the carry prompt projects with; the population's
// navmesh walking for the wandering peds; the combat state's slow-down, floor
// probe, quest note and time interface; the world's regions for the pathfinder
// (the pf_ members, by region) and for the roads, the signals, the sidewalks
// and the traffic (by their index in the world's region list); the game's
// camera and spectacle points, its clock and missions; the making, filing and
// destruction of the traffic's entities; the vehicles and their occupants; and
// the world's weapons: what the AI's weapon module and firing code ask of a
// weapon entity's interfaces (the weapon 6, thrown weapon 7 and gun 8
// interfaces) and the making and destruction of weapon entities.
//
// Without the game (and in tests that install nothing): no hospital, no
// world list (graphs stay unlisted), every line clear, no neighbour blocked,
// no camera (nothing is in view); no navmesh cell is found (peds keep to the
// sidewalks), no navmesh region counts as loaded and every ped ranks 0; no
// slow-down, floor, quest note or time interface; there are no regions
// (nothing is found or loaded, no region carries pathfinding data, no slot
// holds a region, the signals' update does nothing), no spectacle point
// holds a point, it is noon by day and never in a mission, no light entity
// is made and the loaded regions are those whose collision is active; no
// entity has a weapon interface and no weapon is made; no vehicle is made,
// the length is 5, the centre offset 0 and the move sets the entity's world
// transform; the car module's members answer from what the entity model
// has; the traffic's find no vehicle frame, position, hold, box, damage, hit
// points, occupant or target; the traffic pool's members are its own code.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct matrix4x4;
struct region;

class path_graph_ref;
struct path_graph_node;
struct carry_camera_view;
class time_interface;
struct navmesh;
struct navmesh_cell;
class entity_base;
class vehicle;
struct traffic_vehicle;
// Which of a weapon's flag words to read (ai_weapon_interfaces.h).
enum class weapon_word : uint32_t;

struct ai_world_services {
  // A live hospital lies within the radius of the point.
  bool (*hospital_near)(const vector3d& point, float radius);
  // Any live hospital exists.
  bool (*hospital_exists)();
  // The game's registry of linked graphs, or null while there is no world.
  path_graph_ref* (*world_path_graphs)();
  // Whether a line between two points is free of collision: the static
  // world's line check (the app's). TODO(physics): the path code's two
  // entity filters join it.
  bool (*line_clear)(const vector3d& from, const vector3d& to);
  // Whether the neighbour is blocked for a traveller at the node: the
  // obstacle managers track no obstacles, so never.
  bool (*neighbour_blocked)(const path_graph_node* node, const path_graph_node* neighbour);
  // The current view's world-to-screen matrix and the camera's place, for
  // the carry prompt; false without a camera.
  bool (*carry_camera)(carry_camera_view* out);

  // The wander module's navmesh walking (the population's). The cell within
  // 2.0 of the point (the out point on it, the navmesh updated), or null.
  navmesh_cell* (*wander_nearest_cell)(const vector3d& point, vector3d* out, navmesh** mesh);
  // A random point on a passable edge of `cell` toward a random neighbour
  // (through a link the navmesh and *next change); `previous` the cell the
  // ped came from.
  void (*wander_next_edge_point)(vector3d* out, navmesh_cell* cell, navmesh_cell* previous, navmesh_cell** next,
                                 navmesh** mesh);
  // The navmesh's region is loaded.
  bool (*wander_region_loaded)(const navmesh* mesh);
  // The detail rank the ped manager gave the ped (0 nearest).
  // TODO(population): how the ped manager ranks its peds by detail is not
  // known, so every ped has rank 0.
  uint32_t (*ped_detail_rank)(const entity_base* ped);

  // What the combat state asks. The game's global slow-down on or off.
  void (*set_global_slowdown)(bool on);
  // A floor probe straight down from `from` up to `depth`, ignoring
  // `ignore`'s own collision: true with the point hit.
  bool (*probe_floor_below)(entity_base* ignore, const vector3d& from, float depth, vector3d* hit);
  // A move started by the fighter, for the quests that count them.
  void (*note_combat_move)(entity_base* fighter);
  // The world entity's time interface (null without one).
  time_interface* (*world_time_interface)();

  // The pathfinder's questions of the world's regions.
  // The world region with this name hash, or null.
  region* (*pf_find_by_hash)(uint32_t name_hash);
  // Active (flag 0x8) and its pack slot loaded.
  bool (*pf_is_loaded)(const region* r);
  // The region's graph while it is active and loaded, else null.
  void* (*pf_get_pathfinding_data)(const region* r);
  // The pointer as it stands, loaded or not.
  void* (*pf_pathfinding_pointer)(const region* r);
  // Sets the pointer; flag 0x400 set for a graph, cleared for null.
  void (*pf_set_pathfinding_data)(region* r, void* graph);
  uint32_t (*pf_flags)(const region* r);
  uint32_t (*pf_name_hash)(const region* r);
  // The name text (path failure messages); never null.
  const char* (*pf_name)(const region* r);
  uint32_t (*pf_connection_count)(const region* r);
  region* (*pf_connected_region)(const region* r, uint32_t i);
  // Empties `out`, then every region whose volume holds the point.
  void (*pf_find_regions_at_point)(const vector3d& point, std::vector<region*>* out);
  // The eight corners of the region's box.
  void (*pf_box_corners)(const region* r, vector3d* corners8);

  // The roads, the signals, the sidewalks and the traffic.
  uint32_t (*region_count)();
  bool (*region_contains)(uint32_t region, const vector3d& point);
  uint32_t (*region_connection_count)(uint32_t region);
  uint32_t (*region_connected)(uint32_t region, uint32_t i);
  // The region's bounds; false without a box.
  bool (*region_bounds)(uint32_t region, vector3d* min, vector3d* max);
  // The region (in the world's region list) held by each of the nine
  // loaded-region slots, or 0xffff.
  uint32_t (*loaded_region)(uint32_t slot);
  // Whether the world and its region table exist.
  bool (*world_ready)();
  // Whether the region (by its index in the region table) holds traffic-
  // light data.
  bool (*region_has_lights)(uint32_t region);
  // Shows the two lights on the region's light models of that intersection
  // size and approach (traffic_light_set_variant makes their word).
  void (*region_lights_set)(uint32_t region, uint32_t ways, uint32_t approach, int32_t main, int32_t crossing);

  // What the lane filters ask: the current camera's world transform, or
  // null; whether a spectacle point of the kind holds the point.
  const matrix4x4* (*camera_transform)();
  bool (*spectacle_point_contains)(const vector3d& point, uint32_t kind);

  // The traffic's clock: game time in seconds (the mission manager's, the
  // light passes' time of day) and whether it is day.
  float (*game_seconds)();
  bool (*is_daytime)();
  bool (*in_mission)();

  // The traffic's entities. A light entity of the template
  // (world_create_entity_by_name), or null.
  entity_base* (*create_light_entity)(uint32_t template_hash);
  // Lets the world place the entity in the regions it overlaps.
  void (*update_entity_regions)(entity_base* e);
  // Destroys a traffic vehicle, light entity or driver (the world's entity
  // destruction).
  void (*destroy_entity)(entity_base* e);
  // The world's loaded regions (at most 9); the count written.
  uint32_t (*loaded_regions)(uint32_t* out, uint32_t capacity);

  // The world's weapons (the shorthands over them are in
  // ai_weapon_interfaces.h).
  // ---- the weapon interface (type 6)
  bool (*has_weapon)(entity_base* w);
  uint32_t (*holder)(entity_base* w);  // entity handle, 0 for none
  void (*set_holder)(entity_base* w, uint32_t handle);
  uint32_t (*flags)(entity_base* w, weapon_word word);
  void (*copy_description)(entity_base* w, const uint32_t* words);
  // At the holder's holster point / in its hand, shown when visible; or
  // released from the holder.
  void (*set_holstered)(entity_base* w, bool visible);
  void (*set_in_hand)(entity_base* w, bool visible);
  void (*detach)(entity_base* w);
  // ---- the gun (type 8)
  bool (*has_gun)(entity_base* w);
  // The gun's time until its next shot (ready at 0 or below).
  float (*gun_cool_down)(entity_base* w);
  void (*muzzle_point)(entity_base* w, vector3d* out);
  void (*set_aim)(entity_base* w, uint32_t target, const vector3d& point);
  // Rounds and clip size.
  int32_t (*rounds)(entity_base* w);
  int32_t (*clip_size)(entity_base* w);
  void (*set_rounds)(entity_base* w, int32_t rounds);
  void (*fire)(entity_base* w);
  void (*start_aim_beam)(entity_base* w);
  void (*stop_aim_beam)(entity_base* w);
  // ---- the thrown weapon (type 7)
  bool (*has_thrown)(entity_base* w);
  // The local fire direction (in the holder's frame) and launch speed.
  void (*fire_direction)(entity_base* w, vector3d* out);
  // normalise: stored normalised (set_local_fire_direction), else as given.
  void (*set_fire_direction)(entity_base* w, const vector3d& d, bool normalise);
  float (*launch_speed)(entity_base* w);
  void (*set_launch_speed)(entity_base* w, float speed);
  void (*launch)(entity_base* w, uint32_t target, const vector3d& target_position);
  // ---- the world's weapon entities: one made from its template (with an
  // id and creation flags; null when it cannot) and one destroyed, over the
  // game world's entity list.
  entity_base* (*create_weapon)(uint32_t template_hash, const uint32_t* id, uint32_t creation_flags);
  void (*destroy_weapon)(entity_base* weapon);

  // The vehicle entities the traffic and the car module ask after, and
  // their occupants: making a vehicle from a type-92 template with an id and
  // telling it its model, what placement reads of a vehicle and how it
  // moves one.
  entity_base* (*create_entity)(uint32_t template_hash, uint32_t id);
  void (*set_model)(entity_base* vehicle, uint32_t model_name);
  float (*length)(entity_base* vehicle);
  float (*centre_offset)(entity_base* vehicle);
  // The vehicle's transform, physics included.
  void (*set_po)(entity_base* vehicle, const matrix4x4& transform);

  // The car module's questions. Whether the vehicle lets a character of the
  // team take the seat; the default asks vehicle::can_be_taken.
  bool (*available_to)(vehicle* v, bool force, uint32_t team, uint32_t seat);
  // Whether the entity has an animation logic system (actor::get_als).
  bool (*has_animation)(entity_base* e);
  // The vehicle's condition value (1 disabled); default 0.
  uint32_t (*condition)(vehicle* v);
  // The vehicle's state word (1 disabled); default 0.
  uint32_t (*state_word)(vehicle* v);
  // The vehicle's velocity; the default is the entity's world velocity.
  vector3d (*velocity)(entity_base* v);
  // Shows or hides the vehicle's four windows; default nothing.
  void (*set_windows_visible)(vehicle* v, bool on);

  // The traffic's questions. A vehicle entity's per-frame logic (the app
  // runs the vehicle's own frame, which runs its brain).
  void (*vehicle_frame)(entity_base* vehicle, float dt);
  // The vehicle's position (false when it has none).
  bool (*vehicle_position)(entity_base* vehicle, vector3d* out);
  // A script holds the vehicle.
  bool (*script_holds)(entity_base* vehicle);
  // True when a sphere at the world point touches the vehicle's box.
  bool (*vehicle_box_touches)(entity_base* vehicle, const vector3d& point, float radius);
  // Damage to the hero from a light vehicle, with the push it gives
  // (through the hero's damage interface).
  void (*damage_hero)(entity_base* hero, entity_base* attacker, int32_t amount, const vector3d& push);
  // The entity's hit points; false when it has no damage interface.
  bool (*hit_points)(entity_base* e, float* out);
  // Seated occupants of a vehicle.
  uint32_t (*occupant_count)(entity_base* vehicle);
  // 1 while the vehicle is disabled, else 0.
  int32_t (*vehicle_state)(entity_base* vehicle);
  // A driver's slim module has a target in its target slot 23.
  bool (*driver_has_target)(entity_base* driver);

  // The traffic pool's own code, which tests stand in for: the depot's
  // models, the intersection signals and the spawn code's steps.
  // The depot's model of the name, or null.
  const void* (*find_model)(const char* name);
  // A model's base light word: which of its fields holds it is not known,
  // so 0.
  uint32_t (*model_light_flags)(const void* model);
  uint32_t (*model_tint_word)(const void* model);
  // 0 go, 1 caution, 2 stop.
  int32_t (*signal_state_for_vehicle)(const void* intersection, uint32_t slot, bool turning);
  // The signal state a lane's vehicles see at its end.
  int32_t (*lane_signal_state)(int32_t lane, bool turning);
  // The main-thread steps of the frame between the camera and the pool
  // update: dead vehicles, drivers, demotion, promotion, spawn segments and
  // spawning, in this order.
  void (*spawn_and_lod_steps)();
  // The light-entity pool: serves the acquire and release queues.
  void (*light_pool_update)();
  void (*lod_fade_step)(traffic_vehicle* record, float dt);
  void (*density_check)(traffic_vehicle* record);
};
extern service_table<ai_world_services> ai_world;
