#pragma once
// Filling the streets with traffic records and taking them away again: the
// spawn segments of the loaded part of the city, the spawn ring round the
// camera (100 to 600 m), the level-of-detail walk of each record (light
// entity within 200 m, full vehicle near the player), the pool of hidden
// light entities, the demotion of full vehicles back to records, the
// density rules and the removals. Everything runs in the traffic frame on
// the main thread under the traffic lock, except the removals and the
// density check, which also run inside the pool job.

#include <cstdint>
#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct road_segment;
class entity_base;

inline constexpr uint32_t traffic_spawn_segment_capacity = 512;
inline constexpr uint32_t traffic_spawn_region_capacity = 128;
inline constexpr uint32_t traffic_light_pool_limit = 200;
inline constexpr uint32_t traffic_light_type_limit = 64;
inline constexpr uint32_t traffic_driver_limit = 12;
// Records beyond this many are trimmed, farthest first.
inline constexpr int32_t traffic_trim_limit = 180;

// What the spawning code asks of the world (its entities, regions and
// missions) is part of ai_world, and of the vehicles and their occupants
// part of ai_world.

// ---- density ----
// Stores v × 0.125 for 0 < v < 1, 0.125 from 1 up, 0 from 0 down.
void set_traffic_density(float value);
// Queues for removal every record beyond capacity × d' (at least 1) on each
// lane, d' = clamp(d, 0, 1) × 0.125.
void enforce_traffic_density(float stored);
void traffic_density_check(traffic_vehicle* r);

// ---- spawning ----
void traffic_build_spawn_segments();
void traffic_spawn_step();
void traffic_spawn_attempt(road_segment* segment);
bool traffic_spawn_blocked(const vector3d& p, int32_t lane);
// out = the record, or null when the pool is full.
void traffic_spawn_vehicle(traffic_vehicle** out, const matrix4x4& transform, int32_t lane, const void* model,
                           bool skip_sort, int16_t lod_state);
uint32_t traffic_spawn_segment_count();
road_segment* traffic_spawn_segment(uint32_t i);
// Forgets the spawn segments, their region set and the quota.
void traffic_spawn_reset();

// ---- level of detail ----
void traffic_lod_fade_step(traffic_vehicle* r, float dt);
void traffic_promote_scan();
bool traffic_in_full_zone(const vector3d& p);
void traffic_leave_view(traffic_vehicle* r);
void traffic_start_fade_out(traffic_vehicle* r);

// ---- removals ----
void traffic_spawn_process_removals();
void traffic_trim_farthest(uint32_t n);

// ---- the light-entity pool ----
void traffic_light_pool_prewarm();
void traffic_light_pool_update();
// Hidden entities on the free lists, and light entities attached to records.
uint32_t traffic_light_pool_pooled();
uint32_t traffic_light_pool_in_use();
bool traffic_light_pool_prewarmed();
// Destroys the hidden entities and forgets the free lists.
void traffic_light_pool_reset();
// Shows or hides a light entity: its 0x2000 switch, collisions and
// visibility together.
void traffic_light_entity_switch(entity_base* e, bool on);

// ---- full vehicles ----
entity_base* traffic_vehicle_spawn_entity(traffic_vehicle* r);
entity_base* traffic_vehicle_claim(entity_base* light_entity);
entity_base* traffic_replace_with_vehicle(entity_base* entity);
bool traffic_make_room(traffic_vehicle* r);
bool traffic_can_demote(entity_base* vehicle);
std::vector<live_vehicle>::iterator traffic_demote_vehicle(std::vector<live_vehicle>::iterator node);
void traffic_demote_scan();
void traffic_cleanup_dead_vehicles();
void traffic_driver_pass();
// Adds a driver, first destroying the farthest from the camera ground point
// (raising "UNSPAWNED") while 12 or more are listed.
void traffic_driver_list_add(uint32_t driver_handle);
const std::vector<uint32_t>& traffic_driver_list();
void traffic_driver_list_clear();
// Shows the windows and the driver, files the vehicle in its regions and
// collision, and raises "SPAWNED".
void vehicle_entity_activate(entity_base* vehicle);
// The lane a full vehicle's brain drives on (its record's lane index and
// lane record), given by traffic when the vehicle is made and followed by the
// brain as it drives; -1 for a vehicle without a brain or a lane. Setting it
// takes the collision_lock, as every change of the brain's record does.
void traffic_vehicle_set_lane(entity_base* vehicle, int32_t lane);
int32_t traffic_vehicle_lane(const entity_base* vehicle);

// The main-thread steps of the traffic frame between the camera and the
// pool update, in order: dead vehicles, drivers, demotion, promotion, spawn
// segments, spawning.
void traffic_spawn_and_lod_steps();


// What spawning has done since the process started (for the run summary).
struct traffic_spawn_tally {
  uint32_t spawned;
  uint32_t promoted;
  uint32_t demoted;
  uint32_t trimmed;
  // The most light entities the pool held at once, on its free lists and
  // handed to records: the pool itself is gone by the time a summary reads
  // this (the traffic's shut-down resets it).
  uint32_t light_entities_most;
};
const traffic_spawn_tally& traffic_spawn_tally_get();
void traffic_spawn_tally_demoted();
void traffic_spawn_tally_light_entities(uint32_t held);
