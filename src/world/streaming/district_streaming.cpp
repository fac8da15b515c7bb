#include "world/streaming/district_streaming.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "ai/traffic/road/traffic_signals.h"
#include "audio/sound_resources.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/model/entity.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/lego_record.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/entities/proximity/proximity_sets.h"
#include "physics/collision/static_world/region_graph.h"
#include "physics/collision_frame.h"
#include "render/scene_nodes/building_lod_param.h"
#include "render/trees/tree_manager.h"
#include "render/world_data/world_data.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_system.h"
#include "resources/resource_type_table.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/events/script_event_raise.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/missions/mission_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/street_wreckage.h"
#include "world/streaming/district_lod_list.h"
#include "world/streaming/regions/region.h"
#include "world/streaming/regions/region_pathfinding.h"
#include "world/streaming/region_priority_chain.h"
#include "world/streaming/stream_suspension.h"
#include "entity/model/services/game_state.h"

namespace {


}  // namespace

namespace {

// Resource types a district pack may hold.
constexpr uint32_t type_prelight = 49;
constexpr uint32_t type_building_lod_param = 50;
constexpr uint32_t type_traffic_light_info = 13;
constexpr uint32_t type_mesh = 17;

// Sphere legos: 32-byte records, the user word at 16.
constexpr uint32_t type_static_colgeom = 74;
constexpr uint32_t type_lego_map = 75;
constexpr uint32_t type_quad_path = 76;
constexpr uint32_t type_env_box = 78;
constexpr uint32_t type_cosmetic_environ = 79;
constexpr uint32_t type_light = 80;
constexpr uint32_t type_audio_box = 87;
constexpr uint32_t type_entity_list = 89;

// The road points of a district are filed under these categories.
constexpr uint32_t category_road_segment_point = 0;
constexpr uint32_t category_road_lane_point = 3;

// The hook that places the hero when the first districts have loaded. The
// slot events and the slot order work on the world's table, so nothing here
// outlives the table.
void (*district_loaded_hook)() = nullptr;
partition_descriptor fallback_descriptor = {};

recursive_lock walk_lock = {};
uint32_t streaming_stamp = 0;

// The pool of the loaded districts' dynamic records: one per region record
// at most, so a record is always there for a district that loads.
struct dynamic_data_pool {
  region_dynamic_data records[region_table_capacity];
  bool used[region_table_capacity] = {};
  recursive_lock lock = {};

  region_dynamic_data* take() {
    recursive_lock_guard guard(&lock);
    for (uint32_t i = 0; i < region_table_capacity; ++i) {
      if (used[i]) continue;
      used[i] = true;
      records[i] = {};
      return &records[i];
    }
    return nullptr;
  }
  void give_back(region_dynamic_data* record) {
    if (record < records || record >= records + region_table_capacity) return;
    recursive_lock_guard guard(&lock);
    used[record - records] = false;
  }
};

dynamic_data_pool& dynamic_records() {
  static dynamic_data_pool pool;
  return pool;
}

float distance(const vector3d& a, const vector3d& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The district partition's descriptor in the layout in force; a stand-in
// of its slot count when no layout holds one.
const partition_descriptor* district_descriptor(resource_partition* partition) {
  int32_t layout = memory_layout_current();
  if (g_ruvade_toc != nullptr && layout >= 0 && static_cast<uint32_t>(layout) < g_ruvade_toc->layouts.count &&
      g_ruvade_toc->layouts[static_cast<uint32_t>(layout)] != nullptr &&
      g_ruvade_toc->layouts[static_cast<uint32_t>(layout)]->partitions != nullptr)
    return &g_ruvade_toc->layouts[static_cast<uint32_t>(layout)]->partitions[district_partition_index];
  fallback_descriptor = {};
  fallback_descriptor.slot_count = partition != nullptr ? static_cast<uint32_t>(partition->slots.size()) : 0;
  return &fallback_descriptor;
}

pack_stream_node* node_of_slot(const resource_pack_slot* slot) {
  region_table* table = world_region_table();
  if (table == nullptr || slot == nullptr || slot->state == pack_slot_empty) return nullptr;
  return table->stream_set.find(slot->key.name);
}

region* region_of_node(const pack_stream_node* node) {
  region_table* table = world_region_table();
  if (table == nullptr || node == nullptr || node->key[0] != stream_request_district) return nullptr;
  uint32_t index = node->key[1];
  return index < table->regions.size() ? table->regions[index] : nullptr;
}

uint32_t district_id_of(const region* r) {
  return r->district_id != 0 ? r->district_id : compute_string_hash(r->name.c_str());
}

// The only resource of a type in the pack; null when the pack holds none
// or more than one.
resource_entry* only_entry(worldly_pack_slot* slot, uint32_t type) {
  pack_directory* d = slot != nullptr ? slot->directory : nullptr;
  if (d == nullptr || type >= resource_type_count || d->count[type] != 1) return nullptr;
  uint32_t first = d->first_index[type];
  if (first >= d->entries.count || d->entries[first] == nullptr) return nullptr;
  return d->entries[first];
}

void* only_resource(worldly_pack_slot* slot, uint32_t type) {
  resource_entry* e = only_entry(slot, type);
  return e != nullptr ? e->get_data() : nullptr;
}

// The region's building LOD parameters, checked against the bytes the pack
// holds for them.
QNBuildingLODParam* slot_building_lod_param(worldly_pack_slot* slot, const mString& region_name) {
  pack_directory* d = slot != nullptr ? slot->directory : nullptr;
  if (d == nullptr) return nullptr;
  resource_entry* e = d->find_in_type(resource_key(compute_string_hash(region_name.c_str()), type_building_lod_param));
  uint8_t* object = e != nullptr ? e->get_data() : nullptr;
  if (object == nullptr) return nullptr;
  // The object may begin inside the stored bytes; only what follows it counts.
  const size_t skipped = object >= e->data && object <= e->data + e->size ? static_cast<size_t>(object - e->data) : 0;
  return building_lod_param_check(object, e->size - skipped, region_name.c_str());
}

// The only collision resource of a type, checked and fixed up in place by
// `fix_up` (given the bytes from its object to the end of its data); null
// when there is none or it is damaged (the fix-up reports what it found).
void* only_collision_resource(worldly_pack_slot* slot, uint32_t type, bool (*fix_up)(void*, uint32_t),
                              const char* what, const region* r) {
  resource_entry* e = only_entry(slot, type);
  uint8_t* object = e != nullptr ? e->get_data() : nullptr;
  if (object == nullptr) return nullptr;
  const uint32_t bytes = collision_resource_bytes(*e);
  if (bytes == 0 || !fix_up(object, bytes)) {
    debug_printf("district %s: its %s is damaged; the district has none\n", r->name.c_str(), what);
    return nullptr;
  }
  return object;
}

// A sphere lego's render object is the "MESH" its user word names in the
// district's pack (none: the lego is not drawn).
void bind_lego_render_objects(lego_map_root_node* map, worldly_pack_slot* slot) {
  if (map == nullptr || map->legos == 0 || map->small_count == 0) return;
  resource_context_scope scope(slot);
  const uint32_t mesh_code = resource_type_code_word(type_mesh);
  auto* record = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(map->legos));
  for (uint32_t i = 0; i < map->small_count; ++i, record += lego_small_bytes) {
    const uint32_t name = lego_user_word(record);
    void* mesh = name != 0 ? resource_find_by_type_code(name, mesh_code, nullptr) : nullptr;
    const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mesh));
    std::memcpy(record + lego_render_object_at, &address, 4);
  }
}

template <class F>
void each_resource(worldly_pack_slot* slot, uint32_t type, F f) {
  pack_directory* d = slot != nullptr ? slot->directory : nullptr;
  if (d == nullptr || type >= resource_type_count) return;
  for (uint32_t i = 0; i < d->count[type]; ++i) {
    uint32_t at = d->first_index[type] + i;
    if (at >= d->entries.count || d->entries[at] == nullptr) break;
    if (void* object = d->entries[at]->get_data()) f(object);
  }
}

void* slot_resource(worldly_pack_slot* slot, uint32_t name_hash, uint32_t type) {
  pack_directory* d = slot != nullptr ? slot->directory : nullptr;
  if (d == nullptr) return nullptr;
  resource_entry* e = d->find_in_type(resource_key(name_hash, type));
  return e != nullptr ? e->get_data() : nullptr;
}

// Starts a function of the global script object at once with one uint.
void run_global_callback(const char* signature, uint32_t argument) {
  script_object* global = script_global_object();
  if (global == nullptr) return;
  int32_t index = script_object_find_function(compute_string_hash(signature), global);
  if (index < 0) return;
  vm_thread* thread = script_thread_spawn(index, script_global_instance(), 0);
  if (thread == nullptr) return;
  script_thread_push_word(thread, argument);
  script_thread_run_now(thread);
}

// The region's static meshes: entry k of the district's entity list names
// mesh k (the "MESH" of its entity's name) in the district's pack. An entry
// without an entity or without such a mesh keeps its place as null, so a
// mesh's index stays the entry's (the light grid is indexed by it).
void bind_region_meshes(region* r, worldly_pack_slot* slot, const scene_entity_container* list) {
  r->meshes.clear();
  if (list == nullptr || list->entries == nullptr) return;
  resource_context_scope scope(slot);
  const uint32_t mesh_code = resource_type_code_word(type_mesh);
  r->meshes.reserve(list->entry_count);
  for (uint32_t i = 0; i < list->entry_count; ++i) {
    const entity_base* e = list->get_entity(static_cast<int32_t>(i));
    void* mesh = e != nullptr && e->id != 0 ? resource_find_by_type_code(e->id, mesh_code, nullptr) : nullptr;
    r->meshes.push_back(mesh);
  }
}

bool pack_named_after_district(const resource_pack_slot* slot, const region* r) {
  return strcasecmp(slot->name.c_str(), r->name.c_str()) == 0;
}

void on_district_pack_read(region* r, worldly_pack_slot* slot) {
  vector3d min, max;
  leaf_node_get_world_aabb(r->box, min, max);
  if (!active_region_take(static_cast<uint16_t>(r->index), min, max))
    debug_printf("district %s: the table of active collision regions is full\n", r->name.c_str());
  if (r->dynamic_proximity == nullptr) r->create_dynamic_proximity();
  // The slot holds the district's pack from its read on, so the entities its
  // load walk makes are filed in the district as they come alive.
  // TODO(physics): the dynamic proximity structure's link says so once it
  // exists.
  if (r->pack_slot == nullptr) r->pack_slot = slot;
}

void on_district_pack_loaded(region* r, worldly_pack_slot* slot) {
  world_game().mission_district_loaded(r, slot);
  r->set_pack_loaded(true, slot);
  stream_suspension_wake_check(r);
  if (!world_game().hero_placed() && district_loaded_hook != nullptr) district_loaded_hook();
  if (pack_named_after_district(slot, r)) acquire_script_executable_in(r->name.c_str(), nullptr, slot);
  run_global_callback("district_loaded_callback(uint)", district_id_of(r));
  district_lod_list_set_loaded(r->name.c_str(), true);
  nearby_hero_regions_rebuild();
}

void on_district_pack_unloaded(region* r, worldly_pack_slot* slot) {
  r->unload_state = 0;
  r->set_pack_loaded(false, slot);
  district_lod_list_set_loaded(r->name.c_str(), false);
}

bool on_district_pack_unload_step(region* r, worldly_pack_slot* slot, time_budget* budget) {
  if (r->unload_state == 2) return false;
  if (r->unload_step(budget)) return true;
  world_game().mission_district_going(r, slot);
  if (pack_named_after_district(slot, r)) release_script_executable_in(r->name.c_str(), slot);
  run_global_callback("district_unloaded_callback(uint)", district_id_of(r));
  r->unload_state = 2;
  return false;
}

// ---- districts whose pack failed to load ----

// A district's read started in a slot: remembered, as a cancelled slot has
// been emptied by the time it says so.
void on_district_read_started(region* r, const resource_pack_slot* slot) {
  region_table* table = world_region_table();
  if (table == nullptr) return;
  table->district_reads[slot] = r;
  ++table->district_reads_started;
}

// The read in that slot ended (read, or cancelled): the district it was for.
region* take_district_read(region_table* table, const resource_pack_slot* slot) {
  auto it = table->district_reads.find(slot);
  if (it == table->district_reads.end()) return nullptr;
  region* r = it->second;
  table->district_reads.erase(it);
  return r;
}

// Each change of a district's state is told once: its first failure, its
// being given up, its load after failures. The pack's own reports say why.
void on_district_load_failed(region_table* table, region* r) {
  region_table::load_retry& retry = table->load_retries[r->index];
  if (retry.given_up) return;
  ++retry.failures;
  table->retries_changed = true;
  const bool hero_placed = world_game().hero_placed();
  if (retry.failures >= district_load_tries) {
    retry.given_up = true;
    debug_printf("district %s: its pack did not load in %u tries; it is not asked for again\n", r->name.c_str(),
                 retry.failures);
    if (!hero_placed && table->failed_start_district == nullptr) table->failed_start_district = r;
    return;
  }
  float wait = district_retry_first_wait;
  for (uint32_t i = 1; i < retry.failures && wait < district_retry_longest_wait; ++i) wait *= 2.0f;
  if (wait > district_retry_longest_wait) wait = district_retry_longest_wait;
  retry.retry_at = table->stream_clock + wait;
  retry.waiting = true;
  if (retry.failures == 1)
    debug_printf("district %s: its pack did not load; it is asked for again after %g s, each wait twice the last, "
                 "%u tries in all%s\n",
                 r->name.c_str(), static_cast<double>(wait), district_load_tries,
                 hero_placed ? "" : " (the world load waits for it)");
}

void on_district_cancelled(const resource_pack_slot* slot) {
  region_table* table = world_region_table();
  if (table == nullptr) return;
  region* r = take_district_read(table, slot);
  // A read cancelled because the district is no longer wanted is no failure.
  if (r == nullptr || r->stream_item == nullptr || !r->stream_item->selected()) return;
  on_district_load_failed(table, r);
}

void on_district_loaded_after_failures(region* r) {
  region_table* table = world_region_table();
  if (table == nullptr) return;
  auto it = table->load_retries.find(r->index);
  if (it == table->load_retries.end()) return;
  debug_printf("district %s: its pack loaded after %u failed tries\n", r->name.c_str(), it->second.failures);
  table->load_retries.erase(it);
}

}  // namespace

// ---- the stream set --------------------------------------------------------

const region* district_streaming_failed_start(const region_table* table) {
  return table != nullptr ? table->failed_start_district : nullptr;
}

uint32_t district_streaming_stamp() { return streaming_stamp; }

pack_stream_group* district_request_list(region_table* table) {
  if (table == nullptr) return nullptr;
  resource_partition* p = resource_partition_get(district_partition_index);
  for (pack_stream_group* g : table->stream_set.groups)
    if (g->partition == p) return g;
  return nullptr;
}

void district_wanted_list_callback(pack_stream_registry&, std::vector<pack_stream_pair>& out) {
  if (region_table* table = world_region_table()) table->compute_wanted_districts(out);
}

void district_slot_order(resource_partition*, std::vector<worldly_pack_slot*>& slots) {
  auto rank = [](const worldly_pack_slot* s) {
    if (s->state == pack_slot_read) return 0;
    pack_stream_node* n = node_of_slot(s);
    return n != nullptr && n->selected() ? 1 : 2;
  };
  auto priority = [](const worldly_pack_slot* s) {
    pack_stream_node* n = node_of_slot(s);
    return n != nullptr ? n->priority : pack_stream_node::not_selected;
  };
  std::stable_sort(slots.begin(), slots.end(), [&](const worldly_pack_slot* a, const worldly_pack_slot* b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return ra == 1 && priority(a) < priority(b);
  });
}

void region_table::start_streaming(void (*hook)()) {
  district_loaded_hook = hook;
  resource_partition* partition = resource_partition_get(district_partition_index);
  if (partition != nullptr) {
    partition->streamer.slot_callback = district_pack_event_callback;
    partition->streamer.enabled = 1;
  } else {
    debug_printf("district streaming: the memory layout has no district partition %u\n", district_partition_index);
  }

  // A second start makes the items anew: no region keeps a deleted one.
  stream_set.clear();
  load_retries.clear();
  district_reads.clear();
  retries_changed = false;
  failed_start_district = nullptr;
  for (region* r : regions)
    if (r != nullptr) r->stream_item = nullptr;
  stream_set.collect = district_wanted_list_callback;
  const partition_descriptor* descriptor = district_descriptor(partition);
  stream_set.add_group(descriptor, partition);
  stream_set.built = 1;

  for (region* r : regions) {
    if (r == nullptr || !(r->flags & region_flag_streamable)) continue;
    pack_toc_entry* entry =
        g_ruvade_toc != nullptr ? ruvade_toc_find(g_ruvade_toc, compute_string_hash(r->name.c_str())) : nullptr;
    if (entry == nullptr) {
      // Such a district never streams; the others still do.
      debug_printf("district streaming: district %s has no pack in the table of contents; it will not load\n",
                   r->name.c_str());
      continue;
    }
    const uint32_t key[2] = {stream_request_district, static_cast<uint32_t>(r->index)};
    r->stream_item = stream_set.add_node(r->name.c_str(), key, descriptor);
    // The chain of parent packs of the district partition; a shared parent
    // is added once.
    uint32_t parent = entry->parent;
    for (uint32_t guard = 0; parent != 0 && guard < 64; ++guard) {
      if (stream_set.find(parent) != nullptr) break;
      pack_toc_entry* pe = ruvade_toc_find(g_ruvade_toc, parent);
      if (pe == nullptr) {
        debug_printf("district streaming: a parent pack of %s is not in the table of contents\n", r->name.c_str());
        break;
      }
      if (pe->partition == district_partition_index) {
        const uint32_t dependency[2] = {stream_request_dependency, 0xFFFFFFFFu};
        stream_set.add_node(pe->name.c_str(), dependency, descriptor);
      }
      parent = pe->parent;
    }
  }

  if (partition != nullptr) partition->frame_callback = district_slot_order;
  stream_set.resolve(g_ruvade_toc);
  last_viewpoint = vector3d(region_unknown_position, region_unknown_position, region_unknown_position);
}

// ---- wanted districts ------------------------------------------------------

void region_table::compute_wanted_districts(std::vector<pack_stream_pair>& out) {
  const world_game_services& game = world_game();
  if (!game.world_exists()) return;
  entity* hero = game_hero_entity();
  if (hero == nullptr || game.session_ending()) return;
  vector3d position;
  hero->get_abs_position(position);
  region* hero_d = find_district_for_point(position, hero_district);
  // A hero whose origin is a hair past the edge of every district (a jump
  // off the city's last street) while his bounds are still filed in one is
  // streamed around that one: asking for none would let his own district go
  // from under him. A hero whose bounds are in no district is in none.
  if (hero_d == nullptr) hero_d = hero->get_primary_region();
  region* camera_d = nullptr;
  vector3d camera;
  if (game.camera_position(&camera)) camera_d = find_district_for_point(camera, nullptr);
  if (camera_d == nullptr) camera_d = hero_d;

  std::vector<region*> extra(forced_regions.begin(), forced_regions.end());
  if (camera_d != nullptr && !((camera_d->flags & region_flag_locked) && !(camera_d->flags & region_flag_forced)))
    extra.push_back(camera_d);
  measure_district_distances(position, hero_d, extra, out);
  hero_district = hero_d;
  hold_back_failed_districts(game.hero_placed(), out);
}

void region_table::hold_back_failed_districts(bool hero_placed, std::vector<pack_stream_pair>& out) {
  if (load_retries.empty()) return;
  auto held = [&](const pack_stream_node* node) {
    if (node == nullptr || node->key[0] != stream_request_district || node->key[1] >= regions.size()) return false;
    auto it = load_retries.find(static_cast<int32_t>(node->key[1]));
    return it != load_retries.end() && (it->second.given_up || it->second.waiting);
  };
  if (!hero_placed) {
    // The hero waits for the districts asked for so far: nothing else is
    // asked for in their place, or he would start where nothing has loaded.
    for (const pack_stream_pair& pair : out) {
      if (!held(pair.node)) continue;
      out.clear();
      return;
    }
    return;
  }
  std::erase_if(out, [&](const pack_stream_pair& pair) { return held(pair.node); });
}

namespace {

struct walk_entry {
  vector3d point;
  float distance;
  uint32_t stamp;  // the walk that entered it
};

struct walk_scratch {
  std::vector<walk_entry> entries;  // by region index
  std::vector<region*> entered;     // in entry order
  std::vector<region*> queue;
  stream_priority_map items;
};

}  // namespace

void region_table::measure_district_distances(const vector3d& hero_position, region* hero_d,
                                              const std::vector<region*>& extra,
                                              std::vector<pack_stream_pair>& out) {
  if (hero_d == nullptr) return;
  static walk_scratch w;
  w.entries.resize(regions.size());
  w.entered.clear();
  w.queue.clear();

  recursive_lock_guard guard(&walk_lock);
  const uint32_t stamp = ++streaming_stamp;
  auto enter = [&](region* r, const vector3d& point, float d) {
    if (r->index < 0 || static_cast<size_t>(r->index) >= w.entries.size()) return;
    walk_entry& e = w.entries[static_cast<size_t>(r->index)];
    if (e.stamp != stamp) w.entered.push_back(r);
    e = {point, d, stamp};
  };
  auto neighbour = [&](uint16_t c) -> region* { return c < regions.size() ? regions[c] : nullptr; };

  if (hero_d->is_wanted_eligible()) enter(hero_d, hero_position, 0.0f);
  hero_d->streaming_stamp = stamp;

  for (uint16_t c : hero_d->connections) {
    region* n = neighbour(c);
    if (n == nullptr) continue;
    n->streaming_stamp = stamp;
    if (!n->is_wanted_eligible()) continue;
    vector3d entry = leaf_node_closest_point(n->box, hero_position);
    enter(n, entry, distance(entry, hero_position));
    w.queue.push_back(n);
  }

  if (w.queue.empty() && !world_game().hero_placed()) {
    // The hero is not placed yet and may stand anywhere: every district that
    // may stream is a candidate at its straight distance.
    for (region* r : regions) {
      if (r == nullptr || !r->is_wanted_eligible()) continue;
      r->streaming_stamp = stamp;
      vector3d entry = leaf_node_closest_point(r->box, hero_position);
      enter(r, entry, distance(entry, hero_position));
      w.queue.push_back(r);
    }
  }

  for (size_t head = 0; head < w.queue.size(); ++head) {
    region* r = w.queue[head];
    const walk_entry from = w.entries[static_cast<size_t>(r->index)];
    for (uint16_t c : r->connections) {
      region* n = neighbour(c);
      if (n == nullptr || n->streaming_stamp == stamp) continue;
      n->streaming_stamp = stamp;
      if (!n->is_wanted_eligible() || from.distance == FLT_MAX) continue;
      vector3d entry = leaf_node_closest_point(n->box, from.point);
      float d = from.distance + distance(entry, from.point);
      if (d < district_walk_limit) {
        enter(n, entry, d);
        w.queue.push_back(n);
      }
    }
  }

  for (region* r : extra)
    if (r != nullptr) enter(r, hero_position, 0.0f);

  w.items.at.clear();
  w.items.list = &out;
  // Every item of the stream set can be on a chain once.
  const uint32_t chain_limit = static_cast<uint32_t>(stream_set.nodes.size());
  for (region* r : w.entered) {
    pack_stream_node* item = r->stream_item;
    if (item == nullptr) continue;
    region_priority_chain(w.items, item, w.entries[static_cast<size_t>(r->index)].distance, chain_limit);
  }
}

// ---- the frame ---------------------------------------------------------------

void region_table::frame_update(float dt) {
  if (dt > 0.0f) stream_clock += dt;
  // A district that failed, or whose wait has run out, changes the wanted
  // list although the hero may not have moved.
  for (auto& [index, retry] : load_retries) {
    if (!retry.waiting || stream_clock < retry.retry_at) continue;
    retry.waiting = false;
    retries_changed = true;
  }
  if (retries_changed) {
    retries_changed = false;
    position_cache_invalidate(last_viewpoint);
  }
  // The wanted districts are the stream set the collision refresh gate keeps
  // round the hero.
  const proximity_refresh_set wanted{
      this, [](void* s) { static_cast<region_table*>(s)->stream_set.run_pass(); },
      [](void* s, float step) {
        auto* table = static_cast<region_table*>(s);
        const uint32_t reads_before = table->district_reads_started;
        table->stream_set.advance(step);
        if (table->district_reads_started == reads_before) table->note_request_that_did_not_start();
      }};
  proximity_refresh(last_viewpoint, wanted, game_hero_entity(), dt);
}

void region_table::note_request_that_did_not_start() {
  pack_stream_group* group = district_request_list(this);
  if (group == nullptr || group->partition == nullptr) return;
  const pack_streamer& streamer = group->partition->streamer;
  if (streamer.state != pack_streamer_idle || streamer.queued() != 0) return;
  bool free_slot = false;
  for (const worldly_pack_slot* slot : group->partition->slots) free_slot = free_slot || slot->state == pack_slot_empty;
  if (!free_slot) return;
  // The update asked for the first of these; had its pack opened, its read
  // would be under way now.
  for (pack_stream_node* node : group->selection) {
    if (group->holds(node)) continue;
    if (node->required != nullptr && !group->holds(node->required, true)) continue;
    if (node->toc_entry == nullptr) continue;
    if (node->key[0] == stream_request_district && node->key[1] < regions.size() && regions[node->key[1]] != nullptr)
      on_district_load_failed(this, regions[node->key[1]]);
    return;
  }
}

void region_table_frame_update(region_table* table, float dt) {
  frame_trace("region_table_frame_update", dt);
  if (table != nullptr) table->frame_update(dt);
}

bool streamer_is_at_equilibrium() {
  resource_partition* p = resource_partition_get(district_partition_index);
  return p == nullptr || p->streamer.is_settled();
}

// ---- slot events -------------------------------------------------------------

bool district_pack_event_callback(uint32_t event, pack_streamer*, resource_pack_slot* slot, time_budget* budget) {
  // The slot has been emptied when it tells of a cancelled read.
  if (event == pack_event_cancelled) {
    on_district_cancelled(slot);
    return false;
  }
  region* r = region_of_node(node_of_slot(slot));
  if (r == nullptr) return false;  // a dependency pack, or no district of ours
  auto* worldly = static_cast<worldly_pack_slot*>(slot);
  switch (event) {
    case pack_event_read_started:
      on_district_read_started(r, slot);
      return false;
    case pack_event_read_done:
      if (region_table* table = world_region_table()) take_district_read(table, slot);
      on_district_pack_read(r, worldly);
      return false;
    case pack_event_loaded:
      on_district_loaded_after_failures(r);
      on_district_pack_loaded(r, worldly);
      return false;
    case pack_event_unload_requested:
      on_district_pack_unloaded(r, worldly);
      return false;
    case pack_event_unload_step:
      return on_district_pack_unload_step(r, worldly, budget);
    default:
      return false;
  }
}

// ---- binding a district's pack -------------------------------------------

void region::create_dynamic_proximity() {
  if (dynamic_proximity != nullptr) return;
  auto* stack = proximity_stack_acquire();
  if (stack == nullptr) {
    debug_printf("district %s: every proximity map stack is in use; its entities are not filed by place\n",
                 name.c_str());
    return;
  }
  vector3d min, max;
  leaf_node_get_world_aabb(box, min, max);
  entity_proximity_set* set = entity_proximity_set_create_for_region(stack, min, max);
  if (set == nullptr) {
    proximity_stack_release(stack);
    return;
  }
  scratch_allocator = stack;
  dynamic_proximity = set;
  // TODO(physics): the link to the world's dynamic proximity map.
}

void region::bind_quad_paths() {
  pack_directory* d = pack_slot != nullptr ? pack_slot->directory : nullptr;
  if (d == nullptr) return;
  // Each graph of the pack in pack order; a second one replaces the first
  // as the region's pathfinding data.
  each_resource(pack_slot, type_quad_path, [this](void* quad_path) { region_bind_pathfinding_resource(this, quad_path); });
  create_road_points();
}

void region::create_road_points() {
  if (road_list == nullptr) return;
  for (uint32_t c : {category_road_segment_point, category_road_lane_point})
    if (category_map.find(c) == category_map.end()) category_map[c] = new std::vector<void*>();
  // TODO(ai): no region_road_point is made: which road segments a district's
  // road list names is not known, so nothing fills the list, and neither are
  // the road network's two segment tests (closed, special) that pick the
  // segments a point may lie on.
}

void region::set_pack_loaded(bool loaded, worldly_pack_slot* slot) {
  if (loaded) {
    pack_slot = slot;
    const uint32_t id = district_id_of(this);
    auto* entity_list = static_cast<scene_entity_container*>(slot_resource(slot, id, type_entity_list));
    if (entity_list == nullptr) {
      // The district still binds; it shows nothing of its own.
      debug_printf("district %s: pack %s holds no entity list\n", name.c_str(), slot->name.c_str());
    }
    bind_region_meshes(this, slot, entity_list);
    flags |= region_flag_loaded;
    traffic_light_info = slot_resource(slot, id, type_traffic_light_info);
    // The region's lights show nothing yet: the next signal update sends all.
    if (traffic_light_info != nullptr) traffic_signals_lights_changed();
    // TODO(ai): register the traffic lights with the entity list. Missing:
    // the type-13 class and its handler (see district_entry.cpp), demo data
    // with light records, and the road network's switch of a region's
    // lights through traffic_light_set_variant; until then the resource is
    // kept unread.
    static_collision = only_collision_resource(slot, type_static_colgeom, static_colgeom_root_fix_up,
                                               "static collision", this);
    lego_map = only_collision_resource(slot, type_lego_map, lego_map_fix_up, "lego map", this);
    bind_lego_render_objects(static_cast<lego_map_root_node*>(lego_map), slot);
    if (auto* legos = static_cast<lego_map_root_node*>(lego_map))
      lego_leaves_mark_locked(reinterpret_cast<void*>(static_cast<uintptr_t>(legos->legos)), legos->small_count, this);
    if (dynamic_data == nullptr) dynamic_data = dynamic_records().take();
    if (dynamic_data != nullptr) *dynamic_data = {};
    environment_boxes = only_resource(slot, type_env_box);
    bind_quad_paths();
    cosmetic_environments = only_resource(slot, type_cosmetic_environ);
    {
      // Box and cosmetic environment names resolve in the district's own pack.
      resource_context_scope scope(slot);
      environment_box_set_bind_region(environment_boxes, this);
      if (cosmetic_environments != nullptr)
        cosmetic_environ_bind_region(cosmetic_environments, this, environment_box_count(environment_boxes));
    }
    audio_boxes = only_resource(slot, type_audio_box);
    region_audio_box_set_attach(audio_boxes, this);
    each_resource(slot, type_light, [this](void* light) { light_resources.push_back(light); });
    if (tree_collection_present()) tree_region_place(static_cast<uint32_t>(index), this);
    prelight = slot_resource(slot, compute_string_hash(name.c_str()), type_prelight);
    building_lod_horizon_build(building_lod, slot_building_lod_param(slot, name));
    // The population hears of the region through the region spawn manager
    // below, whose table holds loaded regions only.
    world_game().regions_changed();
    if (g_region_spawn_manager != nullptr) {
      // The region's spawn data is looked up in its own pack.
      resource_context_scope scope(slot);
      g_region_spawn_manager->on_region_loaded(this);
    }
    // The third act lays its street wreckage on the region's roads.
    if (g_mission_manager != nullptr && g_mission_manager->get_current_act() == 2) place_region_wreckage(this);
    region_pathfinding_loaded(this);
    raise_script_library_event<brisc_sle_REGION_LOADED_t>(0, {compute_string_hash(name.c_str())});
    world_game().district_changed(this, true);
    return;
  }

  // The region leaves the collision world first: once no walk can still be
  // in its tree, the tree's pack memory may go.
  active_region_release(static_cast<uint16_t>(index));
  region_pathfinding_unloading(this);
  // The population lets the region go through the region spawn manager.
  if (g_region_spawn_manager != nullptr) g_region_spawn_manager->on_region_unloaded(this);
  pack_slot = nullptr;
  meshes.clear();
  traffic_light_info = nullptr;
  // Even when the collection has gone first, the region's instances go.
  tree_region_remove(this);
  anchor_collection = nullptr;
  static_collision = nullptr;
  lego_map = nullptr;
  audio_boxes = nullptr;
  environment_boxes = nullptr;
  cosmetic_environments = nullptr;
  prelight = nullptr;
  building_lod_horizon_build(building_lod, nullptr);
  light_resources.clear();
  world_game().regions_changed();
  flags &= ~region_flag_loaded;
  set_pathfinding_data(nullptr);
  if (g_mission_manager != nullptr && g_mission_manager->get_current_act() == 2) clear_region_wreckage(this);
  raise_script_library_event<brisc_sle_REGION_UNLOADED_t>(0, {compute_string_hash(name.c_str())});
  world_game().district_changed(this, false);
  dynamic_records().give_back(dynamic_data);
  dynamic_data = nullptr;
}

bool region::unload_step(time_budget* budget) {
  recursive_lock_guard guard(&lock);
  for (uint32_t c : {category_road_segment_point, category_road_lane_point}) {
    auto it = category_map.find(c);
    if (it == category_map.end() || it->second == nullptr) continue;
    // TODO(ai): once create_road_points makes region_road_point objects,
    // they are deleted here; until then the lists hold none.
    it->second->clear();
  }
  for (auto& [key, list] : category_map) delete list;
  category_map.clear();

  while (!entities.empty()) {
    entity* e = *entities.begin();
    remove_entity(e);
    entities.erase(e);  // whatever remove_entity left, the loop must end
    entity_update_region_suspension(e);
    if (!entities.empty() && budget_exhausted(budget)) return true;
  }
  light_sources.clear();
  light_containers.clear();
  proximity_map_link = nullptr;
  entity_proximity_set_destroy(static_cast<entity_proximity_set*>(dynamic_proximity));
  proximity_stack_release(static_cast<dynamic_proximity_map_stack*>(scratch_allocator));
  dynamic_proximity = nullptr;
  scratch_allocator = nullptr;
  return false;
}
