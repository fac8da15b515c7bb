#pragma once
// Setting the forest up once the game pack has loaded (seeds, wind and the
// listed species), and placing a region's trees, each turned and scaled by
// a hash of its position so that it looks the same whenever its region
// loads.

#include <cstdint>

#include "core/math/vector3d.h"

class pack_streamer;
struct region;
class resource_pack_slot;
class SpeedTreeManager;
struct speedtree_collection;
struct time_budget;
struct tree_record;

// Partition 0's slot callback while the game pack loads: on event 3, the
// first time, the instance pool and the forest set-up (the manager is
// initialised even when the set-up failed). Always false.
bool forest_setup_slot_callback(uint32_t event, pack_streamer* streamer, resource_pack_slot* slot,
                                time_budget* timer);

// Reads "SpeedTreeSeed" (type 97) and "SpeedWind" (type 98) from the game
// pack's directory, loads the wind and the species of every seed line.
// Either text missing, or without data, marks the manager failed.
void forest_setup(SpeedTreeManager& manager);

// The built-in species names by the index of a tree record; null for the
// indices 12 to 15, which no table entry names.
const char* tree_species_name(uint32_t species_index);

// The index of a species name: lower-cased, then compared exactly with the
// table (at most 65,535 characters); 12 for any other name, the empty one
// too (index 11's name is "" but no name looks it up).
int32_t tree_species_index(const char* name);

// The trees of one region of a collection; a region index the collection
// has no slot for, or a run of trees past its records, places nothing
// beyond what the records hold (reported).
void speedtree_collection_place_region(const speedtree_collection& collection, uint32_t region_index,
                                       void* region);
// One tree of a record, for the region.
void tree_spawn(const tree_record& record, void* region);
// One tree at a position: the species (or "RedMaple_RT" in its place) and
// an instance turned and scaled by the position's hash.
void tree_place(SpeedTreeManager& manager, void* region, float x, float y, float z, const char* species_name,
                uint32_t variant, const tree_record* record);

// The position hash: 0 to 147.
uint32_t tree_position_hash(float x, float y, float z);
// Rotation in degrees and scale of a hash.
void tree_rotation_and_scale(uint32_t hash, float* rotation, float* scale);

