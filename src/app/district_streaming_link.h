#pragma once
// Hands district streaming what it asks of the game and its world
// (world/streaming/district_streaming.h) and puts the streaming-suspended
// set into the entity model's world services. The game installs both when it
// is constructed and takes them back when it is destroyed.
//
// A headless run can also walk the hero along a path and print each district
// as it is bound and unbound ("district loaded: NAME", "district unloaded:
// NAME" on stdout).

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class world;

void install_district_streaming_services();
void remove_district_streaming_services();

// The path the hero walks once it has been placed: from its first point to
// the last at `speed` units a second (each point's y is kept as given).
void district_streaming_set_walk(const std::vector<vector3d>& points, float speed);
void district_streaming_print_changes(bool on);

// What district streaming did in this process: every binding and unbinding
// of a district's pack, and the most districts bound at once.
struct district_streaming_tally {
  uint32_t loads = 0;
  uint32_t unloads = 0;
  uint32_t loaded_now = 0;
  uint32_t most_loaded = 0;
};
const district_streaming_tally& district_streaming_tally_get();
// One frame of the walk (nothing without a path, a hero or before the hero
// is placed); run by the world frame before the region table's update.
void district_streaming_walk_step(world* w, float dt);
