// The manager, its handle table and intersection occupancy index, the shared
// maps and queues, the traffic lock and the services in force.

#include "ai/traffic/pool/traffic_pool.h"

#include <algorithm>
#include <cassert>

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "crt/crt.h"

#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/road/traffic_signals.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "render/world_data/city_data.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

namespace {

thread_local bool in_pool_job = false;

traffic_manager& the_manager() {
  static traffic_manager m;
  return m;
}

}  // namespace

// The session's depot names the records' models; the intersection signals
// tell them when to go.
const void* traffic_depot_model(const char* name) {
  return g_vehicle_model_depot != nullptr ? g_vehicle_model_depot->find(compute_string_hash(name)) : nullptr;
}
uint32_t traffic_model_tint(const void* model) {
  return model != nullptr ? static_cast<const vehicle_model*>(model)->tint : 0;
}
int32_t traffic_intersection_signal(const void* intersection, uint32_t slot, bool turning) {
  if (intersection == nullptr) return 2;
  return signal_state_for_vehicle(static_cast<const road_intersection*>(intersection)->signal_row,
                                  static_cast<int32_t>(slot), turning);
}

// The pool's own answers: the session's depot, the intersection signals and
// the traffic code's steps are this area's, the table only lets tests stand
// in for them.
const service_default_declared traffic_pool_find_model{ai_world, "find_model", "the session's depot"};
const service_default_declared traffic_pool_tint{ai_world, "model_tint_word", "the depot model's tint"};
// Which field of a depot model holds its light flags is not known: every
// model's base light word is 0.
const service_default_declared traffic_pool_light_flags{ai_world, "model_light_flags",
                                                         "which model field holds the light flags is not known"};
const service_default_declared traffic_pool_signal{ai_world, "signal_state_for_vehicle",
                                                    "the intersection signals"};
const service_default_declared traffic_pool_lane_signal{ai_world, "lane_signal_state",
                                                         "the intersection signals"};
const service_default_declared traffic_pool_spawn{ai_world, "spawn_and_lod_steps", "the traffic spawn code"};
const service_default_declared traffic_pool_light_pool{ai_world, "light_pool_update",
                                                        "the traffic spawn code"};
const service_default_declared traffic_pool_fade{ai_world, "lod_fade_step", "the traffic spawn code"};
const service_default_declared traffic_pool_density{ai_world, "density_check", "the traffic spawn code"};

traffic_manager* g_traffic_manager = nullptr;
traffic_values g_traffic{};
recursive_lock traffic_lock{};
recursive_lock traffic_table_lock{};
traffic_vehicle_map g_traffic_vehicle_table;
light_vehicle_map g_light_vehicle_set;
std::vector<live_vehicle> g_live_vehicle_list;
std::vector<uint32_t> g_traffic_removal_queue;
std::vector<uint32_t> g_traffic_stopped_list;
traffic_obstacle_list g_traffic_obstacles{};
std::vector<traffic_acquire_request> g_traffic_acquire_queue;
std::vector<traffic_release_request> g_traffic_release_queue;
std::deque<uint32_t> g_traffic_junction_queue;
uint32_t g_traffic_moved_entities = 0;

traffic_manager& traffic_manager_get() { return the_manager(); }

namespace {

bool lock_held_here(const recursive_lock& lock) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock.owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

}  // namespace

void traffic_lock_enter() {
  // The main thread holds the lock while it waits for the pool job: a job
  // that took it would wait for itself.
  if (in_pool_job) {
    debug_printf("traffic_lock_enter: the pool update job must not take the traffic lock\n");
    assert(!"the pool update job took the traffic lock");
  }
  // The traffic lock comes before the collision lock: a thread that holds
  // only the collision lock must not take it.
  if (lock_held_here(collision_lock) && !lock_held_here(traffic_lock)) {
    debug_printf("traffic_lock_enter: the traffic lock is taken before the collision lock, not after\n");
    assert(!"the traffic lock was taken inside the collision lock");
  }
  recursive_lock_enter(&traffic_lock);
}
void traffic_lock_leave() { recursive_lock_release(&traffic_lock); }
bool traffic_in_pool_job() { return in_pool_job; }

// Marks the pool job's thread for the lock check while it runs.
struct traffic_pool_job_scope {
  traffic_pool_job_scope() { in_pool_job = true; }
  ~traffic_pool_job_scope() { in_pool_job = false; }
};
// The job runs on whichever thread takes it first (a worker, or the frame's
// own thread waiting for it), and rand's state is per thread: the pool's
// draws come from a state of its own, carried from one update to the next,
// and the running thread's state is put back. The pool then moves the same
// whichever thread ran it.
namespace {
uint32_t pool_rand_state = 1;
}
void traffic_pool_rand_reset() { pool_rand_state = 1; }
void traffic_run_pool_job(traffic_manager& m) {
  traffic_pool_job_scope scope;
  const uint32_t thread_state = crt_rand_state();
  srand(pool_rand_state);
  update_vehicle_pool(m);
  pool_rand_state = crt_rand_state();
  srand(thread_state);
}

// ---- handles ----

void traffic_handle_table::reset() {
  for (uint32_t& w : free_bits) w = 0xffffffffu;
  for (slot& s : slots) s = {nullptr, 1};
  count = 0;
}

uint32_t traffic_handle_table::take(traffic_vehicle* record) {
  for (uint32_t w = 0; w < traffic_pool_size / 32; ++w) {
    if (free_bits[w] == 0) continue;
    const uint32_t i = w * 32 + static_cast<uint32_t>(__builtin_ctz(free_bits[w]));
    free_bits[w] &= ~(1u << (i % 32));
    slots[i].record = record;
    ++count;
    return slots[i].generation << traffic_handle_index_bits | i;
  }
  return 0;
}

void traffic_handle_table::release(uint32_t handle) {
  const uint32_t i = handle & traffic_handle_index_mask;
  if (i >= traffic_pool_size || slots[i].generation != handle >> traffic_handle_index_bits) return;
  if ((free_bits[i / 32] >> (i % 32)) & 1u) return;
  free_bits[i / 32] |= 1u << (i % 32);
  // The generation wraps within its 19 bits and skips 0, so a reused slot
  // never hands out the none handle nor an old handle's generation early.
  uint32_t g = (slots[i].generation + 1) % traffic_generation_limit;
  slots[i].generation = g == 0 ? 1 : g;
  slots[i].record = nullptr;
  --count;
}

traffic_vehicle* traffic_handle_table::resolve(uint32_t handle) const {
  const uint32_t i = handle & traffic_handle_index_mask;
  if (handle == 0 || i >= traffic_pool_size) return nullptr;
  const slot& s = slots[i];
  return s.generation == handle >> traffic_handle_index_bits ? s.record : nullptr;
}

// ---- intersection occupancy ----

void intersection_occupancy_index::clear() {
  for (int32_t& b : buckets) b = -1;
  for (uint32_t& w : used_bits) w = 0;
  for (intersection_occupancy_entry& e : entries) {
    e.records.clear();
    e.next = -1;
    e.blocked = 0;
    e.key = 0;
  }
}

namespace {
uint32_t occupancy_bucket(uint32_t key) {
  const int32_t k = static_cast<int32_t>(key);
  const uint32_t magnitude = k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k);
  return magnitude % intersection_occupancy_index::bucket_count;
}
}  // namespace

intersection_occupancy_entry* intersection_occupancy_index::find(uint32_t key) {
  for (int32_t n = buckets[occupancy_bucket(key)]; n >= 0; n = entries[n].next)
    if (entries[n].key == key) return &entries[n];
  return nullptr;
}

intersection_occupancy_entry* intersection_occupancy_index::find_or_create(uint32_t key) {
  if (intersection_occupancy_entry* e = find(key)) return e;
  for (uint32_t i = 0; i < entry_count; ++i) {
    if (used(i)) continue;
    used_bits[i / 32] |= 1u << (i % 32);
    intersection_occupancy_entry& e = entries[i];
    e.key = key;
    e.blocked = 0;
    e.records.clear();
    e.next = -1;
    int32_t* link = &buckets[occupancy_bucket(key)];
    while (*link >= 0) link = &entries[*link].next;
    *link = static_cast<int32_t>(i);
    return &e;
  }
  return nullptr;
}

void intersection_occupancy_index::remove(traffic_vehicle* record) {
  intersection_occupancy_entry* e = record->occupancy_entry;
  record->occupancy_entry = nullptr;
  if (e == nullptr) return;
  e->records.erase(std::remove(e->records.begin(), e->records.end(), record), e->records.end());
  if (!e->records.empty()) return;
  const int32_t i = static_cast<int32_t>(e - entries);
  for (int32_t* link = &buckets[occupancy_bucket(e->key)]; *link >= 0; link = &entries[*link].next) {
    if (*link != i) continue;
    *link = e->next;
    break;
  }
  e->next = -1;
  used_bits[i / 32] &= ~(1u << (i % 32));
}

void intersection_occupancy_index::insert(traffic_vehicle* record, uint32_t key) {
  if (record->occupancy_entry != nullptr) {
    if (record->occupancy_entry->key == key) return;
    remove(record);
  }
  intersection_occupancy_entry* e = find_or_create(key);
  if (e == nullptr) return;
  e->records.push_back(record);
  record->occupancy_entry = e;
}

// ---- the manager ----

traffic_manager::traffic_manager()
    : head(nullptr), tail(nullptr), count(0), records(nullptr), pool_update_enabled(1), clear_mode(0) {
  std::fill(std::begin(in_use), std::end(in_use), 0u);
  std::fill(std::begin(rest), std::end(rest), 0u);
  handles.reset();
  g_traffic_manager = this;
}

traffic_manager::~traffic_manager() {
  if (records != nullptr) traffic_clear_all();
  g_traffic_manager = nullptr;
  occupancy.clear();
  lane_vehicle_map.clear();
  delete[] records;
  records = nullptr;
}

void traffic_manager::set_resting(uint32_t i, bool on) {
  if (on) rest[i / 32] |= 1u << (i % 32);
  else rest[i / 32] &= ~(1u << (i % 32));
}

traffic_vehicle* traffic_manager::first_on_lane(int32_t lane) const {
  auto it = lane_vehicle_map.find(lane);
  return it != lane_vehicle_map.end() ? it->second : nullptr;
}

// ---- the vehicle lists ----

void live_vehicle_list_add(uint32_t handle) {
  g_live_vehicle_list.push_back({handle, entity_base_from_handle(handle), 0.0f, 0});
}

std::vector<live_vehicle>::iterator live_vehicle_list_find(uint32_t handle) {
  return std::find_if(g_live_vehicle_list.begin(), g_live_vehicle_list.end(),
                      [handle](const live_vehicle& v) { return v.handle == handle; });
}

namespace {
uint32_t table_key(const entity_base* e) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e)); }
}  // namespace

bool traffic_vehicle_table_file(traffic_vehicle* r) {
  if (r == nullptr || r->light_entity == nullptr) return false;
  recursive_lock_guard hold(&traffic_table_lock);
  const uint32_t key = table_key(r->light_entity);
  if (traffic_vehicle** found = g_traffic_vehicle_table.find(key)) {
    if (*found == r) r->flags |= traffic_flag_listed;
    return *found == r;
  }
  if (g_traffic_vehicle_table.insert(key, r) == nullptr) return false;
  r->flags |= traffic_flag_listed;
  return true;
}

void traffic_vehicle_table_unfile(traffic_vehicle* r) {
  if (r == nullptr) return;
  recursive_lock_guard hold(&traffic_table_lock);
  if (r->light_entity != nullptr) {
    traffic_vehicle** found = g_traffic_vehicle_table.find(table_key(r->light_entity));
    if (found != nullptr && *found == r) g_traffic_vehicle_table.erase(table_key(r->light_entity));
  }
  r->flags &= ~traffic_flag_listed;
}

traffic_vehicle* traffic_vehicle_table_find(entity_base* light_entity) {
  if (light_entity == nullptr) return nullptr;
  recursive_lock_guard hold(&traffic_table_lock);
  traffic_vehicle** r = g_traffic_vehicle_table.find(table_key(light_entity));
  return r != nullptr ? *r : nullptr;
}

bool traffic_vehicle_table_contains(entity_base* light_entity) {
  return traffic_vehicle_table_find(light_entity) != nullptr;
}

void traffic_vehicle_set_held(entity_base* light_entity, bool held) {
  if (light_entity == nullptr) return;
  recursive_lock_guard hold(&traffic_table_lock);
  traffic_vehicle** r = g_traffic_vehicle_table.find(table_key(light_entity));
  if (r == nullptr || *r == nullptr) return;
  if (held) (*r)->flags |= traffic_flag_held;
  else (*r)->flags &= ~traffic_flag_held;
}

bool traffic_vehicle_is_held(entity_base* light_entity) {
  if (light_entity == nullptr) return false;
  recursive_lock_guard hold(&traffic_table_lock);
  traffic_vehicle** r = g_traffic_vehicle_table.find(table_key(light_entity));
  return r != nullptr && *r != nullptr && ((*r)->flags & traffic_flag_held) != 0;
}

uint32_t traffic_vehicle_table_get_type_word(entity_base* light_entity) {
  const void* type = nullptr;
  {
    if (light_entity == nullptr) return 0;
    recursive_lock_guard hold(&traffic_table_lock);
    traffic_vehicle** r = g_traffic_vehicle_table.find(table_key(light_entity));
    if (r == nullptr || *r == nullptr) return 0;
    type = (*r)->vehicle_type;
  }
  // The depot's answer is asked outside the table's lock, which stays the
  // innermost.
  return ai_world().model_tint_word(type);
}
