#pragma once
// The world regions' side of the pathfinder: the region services it asks
// for, and the binding of a district pack's region graphs (type 76) to its
// region as the pack loads and unloads.

struct ai_world_services;
struct region;

// The pathfinder's region questions answered over the world's region table
// (the live one, world_region_table()): set in `s`, which the AI world link
// installs with the rest of ai_world.
void region_pathfinding_answers(ai_world_services& s);

// A type-76 resource of the region's pack: the graph is bound to the region
// (it becomes the region's pathfinding data) and its region points are
// filed in the region's per-kind lists. Nothing when the type's handler is
// not the region graph loader (its bytes are then no graph).
void region_bind_pathfinding_resource(region* r, void* resource);
// The region has loaded: its graph gets an empty exit-cell cache.
void region_pathfinding_loaded(region* r);
// The region unloads: its graph's exit-cell cache is freed, then every
// live path through the region fails (ai_path_on_region_unloaded).
void region_pathfinding_unloading(region* r);
