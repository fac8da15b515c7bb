#pragma once

// What the world answers for the AI's civilians and path graphs: the
// hospitals list, the live world's registry of linked graphs, the static
// world's line checks, the frame's view the carry prompt projects with, and
// the wandering peds' navmesh walking. The game installs it in one place.
// Defaults: no hospital, no world list (graphs stay unlisted), every line
// clear, no neighbour blocked, no camera; no navmesh cell is found (peds
// keep to the sidewalks), no navmesh region counts as loaded, and every ped
// ranks 0; no slow-down, floor, quest note or time interface.

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class path_graph_ref;
struct path_graph_node;
struct carry_camera_view;
class time_interface;
struct navmesh;
struct navmesh_cell;
class entity_base;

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
};
extern service_table<ai_world_services> ai_world;
