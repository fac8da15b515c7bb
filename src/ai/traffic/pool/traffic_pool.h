#pragma once
// The traffic pool: up to 2048 light-vehicle records that drive along the
// traffic lanes without being world entities, the manager that holds them,
// their handles, the maps, queues and lists that all traffic code shares,
// and the process-wide traffic values.
//
// The pool is touched under the traffic lock on the main thread, and by the
// pool update job while the main thread waits for it (the job takes no lock).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "ai/traffic/pool/fixed_hash_map.h"
#include "ai/framework/ai_world_services.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

class entity_base;
class occupant_interface;
struct traffic_manager;
struct intersection_occupancy_entry;

inline constexpr uint32_t traffic_pool_size = 2048;
inline constexpr uint32_t traffic_handle_index_bits = 13;
inline constexpr uint32_t traffic_handle_index_mask = (1u << traffic_handle_index_bits) - 1u;
// Generations fill the 19 bits above the index; 0 is never one, so no
// handle is 0.
inline constexpr uint32_t traffic_generation_limit = 1u << (32 - traffic_handle_index_bits);

// Record flag bits.
inline constexpr uint32_t traffic_flag_blocked_ahead = 0x1;
inline constexpr uint32_t traffic_flag_next_turns = 0x2;
inline constexpr uint32_t traffic_flag_moved = 0x4;
inline constexpr uint32_t traffic_flag_waiting = 0x40;
inline constexpr uint32_t traffic_flag_granted = 0x80;
inline constexpr uint32_t traffic_flag_entered_turning = 0x100;
inline constexpr uint32_t traffic_flag_in_view = 0x200;
inline constexpr uint32_t traffic_flag_near = 0x2000;
inline constexpr uint32_t traffic_flag_obstacle = 0x8000;
inline constexpr uint32_t traffic_flag_listed = 0x10000;
inline constexpr uint32_t traffic_flag_special_lane = 0x20000;
inline constexpr uint32_t traffic_flag_held = 0x40000;

struct vehicle_sound;

struct alignas(16) traffic_vehicle {
  // Identity transform, every other field 0.
  traffic_vehicle();

  matrix4x4 transform;  // rows side, up, forward, position (w 1)
  vector4 curve[4];     // the turn curve's control points
  vector4 segment_from;
  vector4 segment_to;
  vector4 lane_start;  // w 0
  vector4 lane_end;    // w 0
  int32_t curve_step;
  int32_t previous_lane;
  int32_t lane;
  int32_t next_lane;
  float speed;
  float target_speed;
  intersection_occupancy_entry* occupancy_entry;
  uint32_t flags;
  int16_t drive_mode;  // 0 along a lane, 1 on a turn curve
  int16_t lod_state;   // 0..6
  entity_base* light_entity;
  uint32_t light_entity_handle;
  const void* vehicle_type;  // the model depot's model
  vehicle_sound* engine_sound;  // the sound layer's engine emitter, while near
  float fade;
  float last_moved;
  float rest_mark;
  uint32_t handle;
  traffic_vehicle* next;
  traffic_vehicle* prev;
  traffic_manager* owner;
};
static_assert(offsetof(traffic_vehicle, curve) == 64);
static_assert(offsetof(traffic_vehicle, segment_from) == 128);
static_assert(offsetof(traffic_vehicle, lane_end) == 176);
static_assert(offsetof(traffic_vehicle, curve_step) == 192);
static_assert(offsetof(traffic_vehicle, flags) == 220);
static_assert(offsetof(traffic_vehicle, drive_mode) == 224);
static_assert(offsetof(traffic_vehicle, light_entity) == 228);
static_assert(offsetof(traffic_vehicle, handle) == 256);
static_assert(offsetof(traffic_vehicle, owner) == 268);
static_assert(sizeof(traffic_vehicle) == 272);

// Handles: generation << 13 | pool index; 0 is none.
struct traffic_handle_table {
  struct slot {
    traffic_vehicle* record;
    uint32_t generation;
  };
  uint32_t free_bits[traffic_pool_size / 32];  // bit set = free
  slot slots[traffic_pool_size];
  uint32_t count;

  // Every slot free, generation 1.
  void reset();
  // The lowest free slot's handle with the record stored in it; 0 when none
  // is free.
  uint32_t take(traffic_vehicle* record);
  // Frees the slot only when the handle's generation is the slot's.
  void release(uint32_t handle);
  traffic_vehicle* resolve(uint32_t handle) const;
};

// The records of one intersection that are registered in it.
struct intersection_occupancy_entry {
  uint32_t key;  // the road_intersection's address
  uint8_t blocked;
  int32_t next;  // the next entry of the bucket, -1 at its end
  std::vector<traffic_vehicle*> records;
};

struct intersection_occupancy_index {
  static constexpr uint32_t bucket_count = 127;
  static constexpr uint32_t entry_count = 512;
  int32_t buckets[bucket_count];
  intersection_occupancy_entry entries[entry_count];
  uint32_t used_bits[entry_count / 32];

  intersection_occupancy_index() { clear(); }
  // Every entry free (their vectors emptied).
  void clear();
  intersection_occupancy_entry* find(uint32_t key);
  // The key's entry, made on first use; null when all 512 are taken.
  intersection_occupancy_entry* find_or_create(uint32_t key);
  // Takes the record out of its entry, freeing the entry when it empties.
  void remove(traffic_vehicle* record);
  // Registers the record in the key's entry (leaving any other first).
  void insert(traffic_vehicle* record, uint32_t key);
  bool used(uint32_t i) const { return (used_bits[i / 32] >> (i % 32)) & 1u; }
};

struct traffic_manager {
  traffic_manager();
  ~traffic_manager();
  traffic_manager(const traffic_manager&) = delete;
  traffic_manager& operator=(const traffic_manager&) = delete;

  traffic_vehicle* head;
  traffic_vehicle* tail;
  int32_t count;
  std::map<int32_t, traffic_vehicle*> lane_vehicle_map;
  traffic_vehicle* records;  // the pool, allocated by the first traffic_start
  uint32_t in_use[traffic_pool_size / 32];
  uint32_t rest[traffic_pool_size / 32];
  intersection_occupancy_index occupancy;
  traffic_handle_table handles;
  uint8_t pool_update_enabled;
  uint8_t clear_mode;

  bool is_in_use(uint32_t i) const { return (in_use[i / 32] >> (i % 32)) & 1u; }
  bool is_resting(uint32_t i) const { return (rest[i / 32] >> (i % 32)) & 1u; }
  void set_resting(uint32_t i, bool on);
  uint32_t index_of(const traffic_vehicle* r) const { return static_cast<uint32_t>(r - records); }
  // The first (rearmost) record of the lane, or null.
  traffic_vehicle* first_on_lane(int32_t lane) const;
};

// The process's manager (set while it exists).
extern traffic_manager* g_traffic_manager;
traffic_manager& traffic_manager_get();

// The process-wide traffic values (set by traffic_start).
struct traffic_values {
  float density;  // 0 .. 0.125
  float spawn_distance_min_sq;
  float spawn_distance_far_sq;
  float full_vehicle_radius_sq;
  float light_entity_distance_sq;
  float spawn_distance_max_sq;
  float cull_distance_sq;
  int32_t full_vehicle_limit;
  int32_t record_limit;
  uint8_t enabled;
  uint8_t started;
  float clock;
  float time_step;
  matrix4x4 camera_ground;  // the camera's frame flattened on the ground
  vector3d camera_position;  // the camera's own position, height included
};
extern traffic_values g_traffic;

// Held for the whole traffic frame; taken before the collision lock.
extern recursive_lock traffic_lock;
// Guards the traffic_vehicle_table (below): its writers and its readers.
extern recursive_lock traffic_table_lock;
// Enters the traffic lock; the pool update job must never take it (checked
// in debug builds).
void traffic_lock_enter();
void traffic_lock_leave();
// True on the thread that runs the pool update, while it runs.
bool traffic_in_pool_job();

// The light entities of records, by the entity's address.
using traffic_vehicle_map = fixed_hash_map<traffic_vehicle*, 512, 257>;
extern traffic_vehicle_map g_traffic_vehicle_table;
// A light entity's word of its model's shared instancing record.
using light_vehicle_map = fixed_hash_map<uint32_t, 512, 47>;
extern light_vehicle_map g_light_vehicle_set;

// Every vehicle entity of the world: each adds itself in its post-load
// set-up. The frame-turn timer and flag live in the entry.
// The cached entity is refreshed by the AI car searches, which run in jobs
// on several threads at once: a relaxed atomic word, copied with the entry.
struct live_vehicle_entity_cache {
  std::atomic<entity_base*> word{nullptr};
  live_vehicle_entity_cache() = default;
  live_vehicle_entity_cache(entity_base* e) : word(e) {}
  live_vehicle_entity_cache(const live_vehicle_entity_cache& o) : word(o.load()) {}
  live_vehicle_entity_cache& operator=(const live_vehicle_entity_cache& o) {
    store(o.load());
    return *this;
  }
  live_vehicle_entity_cache& operator=(entity_base* e) {
    store(e);
    return *this;
  }
  entity_base* load() const { return word.load(std::memory_order_relaxed); }
  void store(entity_base* e) { word.store(e, std::memory_order_relaxed); }
  operator entity_base*() const { return load(); }
};
// The entity's occupant interface as last looked up, with the generation of
// the entity's interface table it was found under: one 8-byte word (the
// pointer low, the generation high), so a reader never sees the pointer of
// one lookup with the generation of another. Generations are unique over
// every table and every state of one, so the pair stands exactly while the
// entity's table still carries that generation: an interface added, removed
// or replaced, or another table, renews it. A table of none answers 0, and
// so does the empty word's null pointer. Refreshed, like the entity word, by
// the car searches on several threads: relaxed.
struct live_vehicle_occupant_cache {
  static_assert(sizeof(void*) <= 4, "the pointer shares the word with the generation");
  std::atomic<uint64_t> word{0};
  live_vehicle_occupant_cache() = default;
  live_vehicle_occupant_cache(const live_vehicle_occupant_cache& o) : word(o.word.load(std::memory_order_relaxed)) {}
  live_vehicle_occupant_cache& operator=(const live_vehicle_occupant_cache& o) {
    word.store(o.word.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  // The interface kept for that generation, else false.
  bool get(uint32_t generation, occupant_interface*& out) const {
    const uint64_t w = word.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(w >> 32) != generation) return false;
    out = reinterpret_cast<occupant_interface*>(static_cast<uintptr_t>(static_cast<uint32_t>(w)));
    return true;
  }
  void set(uint32_t generation, occupant_interface* o) {
    word.store((static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o)),
               std::memory_order_relaxed);
  }
};
#if !defined(__clang__)
// One locked exchange of eight bytes with GCC at -m32; the fuzz build's
// clang makes it a library call, which is still one atomic word.
static_assert(std::atomic<uint64_t>::is_always_lock_free);
#endif
struct live_vehicle {
  uint32_t handle;
  live_vehicle_entity_cache entity;
  float turn_timer;
  uint8_t turn;
  live_vehicle_occupant_cache occupant{};
};
extern std::vector<live_vehicle> g_live_vehicle_list;
void live_vehicle_list_add(uint32_t handle);
std::vector<live_vehicle>::iterator live_vehicle_list_find(uint32_t handle);
// The end of the traffic frame: up to four vehicles, those that waited
// longest, get their query turn; then every vehicle's frame runs.
void vehicle_frame_turns(float dt);

struct traffic_obstacle {
  uint32_t record;
  uint32_t entity;
};
struct traffic_obstacle_list {
  traffic_obstacle pairs[64];
  uint32_t count;
};
struct alignas(16) traffic_acquire_request {
  matrix4x4 transform;
  uint32_t handle;
  const void* vehicle_type;
};
// The entity is named by its handle: it may be destroyed between the pool
// job that queues it and the frame that serves the queue.
struct traffic_release_request {
  uint32_t handle;
  const void* vehicle_type;
};

extern std::vector<uint32_t> g_traffic_removal_queue;
extern std::vector<uint32_t> g_traffic_stopped_list;
extern traffic_obstacle_list g_traffic_obstacles;
extern std::vector<traffic_acquire_request> g_traffic_acquire_queue;
extern std::vector<traffic_release_request> g_traffic_release_queue;
extern std::deque<uint32_t> g_traffic_junction_queue;
// Records with a light entity moved in this pool update.
extern uint32_t g_traffic_moved_entities;

// What the pool asks of the traffic code beside it (the model depot, the
// signals and the spawning and level-of-detail steps), of the world (its
// clock, the entities' destruction) and of the vehicle entities is part of
// ai_world; the first are answered by this area's own code, which tests
// stand in for.
// The pool's own answers, the defaults of its members of the AI's world
// table: the session's depot model of the name, its tint, and the
// intersection's signal for a vehicle at the slot.
const void* traffic_depot_model(const char* name);
uint32_t traffic_model_tint(const void* model);
int32_t traffic_intersection_signal(const void* intersection, uint32_t slot, bool turning);

// ---- the record routines ----
void traffic_vehicle_init(traffic_vehicle* r, const matrix4x4& transform, int32_t lane, const void* vehicle_type,
                          int16_t lod_state);
traffic_vehicle* traffic_take_record(traffic_manager& m);
void traffic_free_record(traffic_manager& m, traffic_vehicle* r);
traffic_vehicle* traffic_remove_record(traffic_manager& m, traffic_vehicle* r);
void traffic_link_record(traffic_manager& m, traffic_vehicle* r);
traffic_vehicle* traffic_unlink_record(traffic_manager& m, traffic_vehicle* r);
void traffic_request_light_entity(traffic_vehicle* r);
void traffic_return_light_entity(traffic_vehicle* r);
void traffic_release_engine_sound(traffic_vehicle* r);
// The engine sound slots of the records nearest the camera: a record near
// the camera with its light entity takes one while one is free (a used
// bitset, so at most 32). The slot's emitter plays on the light entity's
// sound interface, following the record's engine load and speed; releasing
// the slot stops it.
inline constexpr uint32_t traffic_engine_sound_capacity = 32;
uint32_t traffic_engine_sounds_in_use();
void traffic_vehicle_update_piece(traffic_vehicle* r);
vector4 bezier_point4(const vector4* p, float t);
void traffic_vehicle_advance(traffic_vehicle* r, float dt, float clock);
bool traffic_vehicle_on_segment(const traffic_vehicle* r, const vector4& a, const vector4& b);
float segment_parameter(const vector4& a, const vector4& b, const vector4& p);
bool traffic_vehicle_is_behind(const traffic_vehicle* a, const traffic_vehicle* b);
void traffic_choose_next_lane(traffic_manager& m, traffic_vehicle* r);
bool lanes_turn(int32_t a, int32_t b);
// The lane's approach slot in the signal row of the intersection it drives
// toward (0 for a bad lane).
uint32_t lane_end_slot(int32_t lane);
void traffic_junction_queue_step(traffic_manager& m);

// ---- the pool and the frame ----
void traffic_start();
void traffic_shutdown();
void traffic_enable(bool on);
void traffic_clear(bool force);
void traffic_clear_all();
void traffic_clear_near(const vector3d& point, float radius, bool force);
void traffic_clear_radius(const vector3d& point, float radius);
void traffic_frame_advance(float dt);
void update_vehicle_pool(traffic_manager& m);
struct jq_job;
// The "vehicle_lod_jqCallback" job: the pool update on the manager.
void traffic_pool_job(jq_job* job);
// The pool job's own random state back to its start (traffic_start).
void traffic_pool_rand_reset();
// Trims the records beyond 180 (farthest first), then removes every record
// of the removal queue whose handle still resolves.
void traffic_process_removals();
// Sets a free record up at the point of the lane, facing along it, far and
// unshown (state 1), with its handle, linked as the lane's rearmost, with
// its next lane chosen; null when the pool is full or the lane is bad.
traffic_vehicle* traffic_place_record(traffic_manager& m, int32_t lane, const vector3d& point);
// The traffic_vehicle_table of light entities. The traffic frame (main
// thread) and the pool job (a worker, while the main thread waits) file and
// unfile records; the AI's jobs and the hero's states read the table from
// other threads. Every write and every read takes the traffic_table_lock,
// and nothing else is taken while it is held, so it is always the innermost
// lock.
// Files the record's light entity (flag 0x10000); false when it has none or
// the table is full. A record already filed stays as it is (true).
bool traffic_vehicle_table_file(traffic_vehicle* r);
// Takes the record's light entity out of the table and clears 0x10000.
void traffic_vehicle_table_unfile(traffic_vehicle* r);
// The record of a light entity (null for none). Only the traffic code's own
// thread, or a caller holding the traffic_lock, may use the record after the
// answer: the table's lock is released on return.
traffic_vehicle* traffic_vehicle_table_find(entity_base* light_entity);
void traffic_vehicle_set_held(entity_base* light_entity, bool held);
bool traffic_vehicle_is_held(entity_base* light_entity);
bool traffic_vehicle_table_contains(entity_base* light_entity);
uint32_t traffic_vehicle_table_get_type_word(entity_base* light_entity);

// What the pool has done since the process started (for the run summary).
struct traffic_pool_tally {
  uint32_t frames;       // traffic frames that ran the pool
  uint32_t spawned;      // records set up
  uint32_t most_in_use;  // records in use at once, at most
  uint32_t lane_changes;
  uint32_t moving;       // records that moved in the last pool update
  uint32_t signal_stops;  // records that met a light not at green and waited
  double distance;       // metres driven by all records
  // Metres driven by all records in the last minute of traffic time (a
  // city that has locked up drives none).
  double last_minute_distance;
};
const traffic_pool_tally& traffic_pool_tally_get();
// Counts one record set up.
void traffic_pool_tally_spawned();
// Counts one record starting to wait at a light.
void traffic_pool_tally_signal_stop();

// ---- the simulation step ----
inline constexpr uint32_t traffic_lane_change_capacity = 1024;
struct traffic_lane_change_buffer {
  traffic_vehicle* records[traffic_lane_change_capacity];
  uint32_t count;
};
struct traffic_near_entry {
  float distance_sq;
  traffic_vehicle* record;
};
struct traffic_near_list {
  traffic_near_entry entries[17];
  uint32_t count;
};
extern traffic_near_list g_traffic_near;

void traffic_occupancy_refresh(traffic_manager& m);
void traffic_release_stopped(traffic_manager& m);
void traffic_check_obstacles(traffic_manager& m);
bool traffic_obstacle_add(traffic_vehicle* r, uint32_t entity_handle);
void traffic_simulate_vehicles(traffic_manager& m, traffic_lane_change_buffer& buffer, float dt);
void traffic_speed_control(traffic_vehicle* r, float dt);
bool traffic_may_enter_next_lane(traffic_manager& m, traffic_vehicle* r);
void traffic_update_lane_changes(traffic_manager& m, traffic_lane_change_buffer& buffer,
                                 std::vector<int32_t>& lanes_out);
// Sorts the lane's records rear to front; a record whose position is not a
// number is queued for removal.
void traffic_sort_lane(traffic_manager& m, int32_t lane);
void traffic_near_list_insert(traffic_near_list& list, traffic_vehicle* r, const vector3d& camera);
bool traffic_front_probe(const traffic_vehicle* r, const vector3d& point, float radius);
void traffic_refresh_light_state(traffic_vehicle* r);
class event;
// The collision callback of every light entity (its "COLLIDE_ENTITY"
// event; the recipient is the light entity's handle). The light-entity
// pool calls it from the traffic frame for the collisions it queued.
void traffic_light_collision(event* e, uint32_t recipient, uint32_t data);
