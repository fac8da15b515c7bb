#pragma once
// The world regions' side of the pathfinder: the region services it asks
// for, and the binding of a district pack's region graphs (type 76) to its
// region as the pack loads and unloads.

struct region;

// Installs the pathfinder's region services over the region records (done
// with the other region services by every table's construction).
void install_region_pathfinding_services();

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
