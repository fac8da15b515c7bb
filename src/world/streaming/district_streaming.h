#pragma once
// District streaming: which districts are wanted around the hero, the
// request list of the district partition that loads the nearest wanted pack
// and unloads an unwanted one, and the answers to that partition's slot
// events that bind a loaded pack's data into its region and unbind it again.
// The region members and free functions it implements are declared in
// region.h; this header holds what the game installs and what tests read.

#include <cstdint>
#include <vector>

#include "world/world_game.h"
#include "core/math/vector3d.h"
#include "resources/packs/streaming/pack_stream_registry.h"
#include "world/streaming/regions/region.h"

class entity;
class resource_partition;
class worldly_pack_slot;
struct region;
struct region_table;

// The district walk goes no farther than this path length.
inline constexpr float district_walk_limit = 900.0f;
// A parent pack is wanted this much nearer than its child.
inline constexpr float district_parent_lead = 0.01f;

// A district whose pack fails to load is not asked for again at once: the
// first retry waits this many game seconds and each further wait is twice
// the last (at most district_retry_longest_wait). After district_load_tries
// failed tries the district is given up for the session. While the hero is
// not yet placed, the districts asked for are the ones he needs: a failed one
// holds every other request back until its retry, and one given up then
// leaves the world load nothing to place him in.
inline constexpr uint32_t district_load_tries = 5;
inline constexpr float district_retry_first_wait = 0.5f;
inline constexpr float district_retry_longest_wait = 30.0f;

// Request kinds of a stream item.
inline constexpr uint32_t stream_request_district = 2;
inline constexpr uint32_t stream_request_dependency = 3;

// What it asks of the game is world_game's (world/world_game.h).

// The stream set's wanted-list callback: the world region table's wanted
// districts.
void district_wanted_list_callback(pack_stream_registry& set, std::vector<pack_stream_pair>& out);
// The district partition's frame callback: read slots first, then the slots
// of wanted items nearest first, then the rest (free slots hold no item).
void district_slot_order(resource_partition* partition, std::vector<worldly_pack_slot*>& slots);

// The streaming stamp, raised once per wanted-list walk.
uint32_t district_streaming_stamp();

// The request list of the district partition in a table's stream set, or null.
pack_stream_group* district_request_list(region_table* table);

// The district given up before the hero was placed, or null: the world load
// cannot end with the hero placed.
const region* district_streaming_failed_start(const region_table* table);
