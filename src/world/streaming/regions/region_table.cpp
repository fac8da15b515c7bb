// The region table: built from the level's district graph, its region map
// and point queries, the district index, the district info applied at the
// start of play, and the services that let the entity model and the
// collision code reach the records.

#include <algorithm>
#include <string>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/entities/proximity/proximity_sets.h"
#include "physics/collision/static_world/region_graph.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision_frame.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/region.h"
#include "world/streaming/regions/region_pathfinding.h"
#include "render/city/visibility/entity_visibility.h"
#include "world/streaming/regions/region_render_answers.h"

uint32_t region_query_stamp = 0;

namespace {

constexpr uint32_t district_graph_type = 6;
constexpr uint32_t static_list_bytes = 32768;
constexpr uint32_t region_grid_cells = 16;
constexpr uint32_t index_front = 11;

region_table* the_world_table = nullptr;

// ---- services ----

uint32_t record_flags(const void* r) { return static_cast<const region*>(r)->flags; }
bool record_loaded(const void* r) { return static_cast<const region*>(r)->is_loaded(); }
const void* record_leaf(const void* r) {
  const region* g = static_cast<const region*>(r);
  return g->box[0] != 0 ? g->box : nullptr;
}
const uint16_t* record_connections(const void* r, uint32_t* count) {
  const region* g = static_cast<const region*>(r);
  *count = static_cast<uint32_t>(g->connections.size());
  return g->connections.empty() ? nullptr : g->connections.data();
}
// TODO(ai): not known: where the connection groups sit in a district's
// quad-path data. A group's shape is known (a count and record pointers;
// a record starts with the neighbour's pathfinding name hash and keeps its
// flags in byte 14), but the quad-path root's layout holds no member for
// them; until it is known no connection is usable to the region search.
const region_connection_groups* record_connection_groups(const void*) { return nullptr; }
// A region's pathfinding node goes by the region's own name.
uint32_t record_pathfinding_name(const void* r) {
  return compute_string_hash(static_cast<const region*>(r)->name.c_str());
}
const void* record_static_root(const void* r) {
  const region* g = static_cast<const region*>(r);
  return g->static_collision != nullptr && g->is_loaded() ? g->static_collision : nullptr;
}

const void* world_region_map() {
  const region_table* t = world_region_table();
  return t != nullptr ? t->static_region_list : nullptr;
}

void entity_add(region* r, entity* e) {
  if (r != nullptr) r->add_entity(e);
}
void entity_remove(region* r, entity* e) {
  if (r != nullptr) r->remove_entity(e);
}
uint32_t entity_region_flags(const region* r) { return r != nullptr ? r->flags : 0; }
// Entities are filed only in districts whose pack has been read: those with
// the link to the world's dynamic proximity map. TODO(physics): until the
// world's dynamic proximity map exists no district gets the link, so a
// district that holds its pack's slot counts.
bool entity_region_has_data(const region* r) {
  return r != nullptr && (r->proximity_map_link != nullptr || r->pack_slot != nullptr);
}
// A district with its entity proximity set files its entities by place where
// they now stand; one listed as moving every frame is kept out. Whether it is
// shown is the visibility pass's to test.
bool entity_region_has_render_data(const region* r) { return r != nullptr && r->dynamic_proximity != nullptr; }
void entity_region_file(region* r, entity* e, bool) {
  auto* set = static_cast<entity_proximity_set*>(r->dynamic_proximity);
  if (e->flags & entity_base::flag_every_frame_moved)
    entity_proximity_remove(set, e);
  else
    entity_proximity_update(set, e);
}

const region_grid* grid_of(const region_table* t) {
  return t != nullptr ? static_cast<const region_grid*>(t->static_region_list) : nullptr;
}

// A point query over the table's map, raising the query stamp under the
// region lock it runs in.
void point_query(const region_table* t, const vector3d& point, region_list_visitor& v) {
  recursive_lock_guard guard(&region_lock);
  ++region_query_stamp;
  region_map_visit_point(grid_of(t), point, v);
}
void simple_lookup(const region_table* t, simple_region_visitor& v) { point_query(t, v.point, v); }

}  // namespace

void install_region_services() {
  region_record_services records = {record_flags,       record_loaded,           record_leaf,
                                     record_connections, record_connection_groups, record_pathfinding_name,
                                     record_static_root, world_region_map};
  region_render_answers(records);
  region_records.install(records);
  entity_region_services s{};
  s.render_frame_number = entity_visible_frame;
  s.region_add_entity = entity_add;
  s.region_remove_entity = entity_remove;
  s.region_flags = entity_region_flags;
  s.region_has_data = entity_region_has_data;
  s.region_has_render_data = entity_region_has_render_data;
  s.region_file_render_entry = entity_region_file;
  s.every_frame_moved_remove = always_moving_list_remove_handle;
  entity_regions.install(s);
  install_region_render_answers();
}

void remove_region_entity_services() { entity_regions.reset(); }

region_table* world_region_table() { return the_world_table; }
void set_world_region_table(region_table* table) { the_world_table = table; }

void region_bounds_and_index(region_bounds_index& out, const region* r) {
  leaf_node_get_world_aabb(r->box, out.min, out.max);
  out.index = -1;
  if (the_world_table == nullptr) return;
  const std::vector<region*>& all = the_world_table->regions;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == r) {
      out.index = static_cast<int32_t>(i);
      return;
    }
}

region_table::region_table(const char* level_name) {
  install_region_services();
  const std::string file = std::string(level_name != nullptr ? level_name : "") + ".dsg";
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  if (!district_resource_block(file.c_str(), district_graph_type, &bytes, &size)) {
    debug_printf("district graph %s: not in the level's packs; the level has no districts\n", file.c_str());
    return;
  }
  district_graph graph;
  if (district_graph_read(bytes, size, graph, file.c_str())) build_regions(graph);
}

region_table::region_table(const district_graph& graph) {
  install_region_services();
  build_regions(graph);
}

void region_table::build_regions(const district_graph& graph) {
  const uint32_t node_count = static_cast<uint32_t>(graph.nodes.size());
  regions.reserve(node_count);
  for (uint32_t i = 0; i < node_count; ++i) {
    const district_graph_node& node = graph.nodes[i];
    region* r = region_construct(mString(node.name.c_str()));
    if (r == nullptr) {
      debug_printf("district graph: %u districts, but only %u region records remain; %u are left out\n", node_count,
                   i, node_count - i);
      break;
    }
    r->index = static_cast<int32_t>(i);
    r->reference_point = node.position;
    if (node.flag_byte & district_graph_locked) r->flags |= region_flag_locked | region_flag_lockable_inner;
    if (node.flag_word & district_graph_axis_aligned)
      aabb_large_leaf_init(r->box, 0, 0, nullptr, node.rows[3], node.half_extents);
    else
      obb_large_leaf_init(r->box, 0, 0, nullptr, node.rows[3], node.rows[0], node.rows[1], node.rows[2]);
    vector3d corners[8];
    leaf_node_get_corners(r->box, corners);
    vector3d sum(0, 0, 0);
    float lowest = region_unknown_position;
    for (const vector3d& c : corners) {
      sum = vector3d(sum.x + c.x, sum.y + c.y, sum.z + c.z);
      lowest = std::min(lowest, c.y);
    }
    r->centre = vector3d(sum.x * 0.125f, sum.y * 0.125f, sum.z * 0.125f);
    r->ground_height = lowest;
    if (!(node.flag_byte & district_graph_own_position)) r->reference_point = r->centre;
    regions.push_back(r);
  }
  region_count = static_cast<int32_t>(regions.size());
  // Connections once every region is in: a neighbour must be one of them.
  for (uint32_t i = 0; i < regions.size(); ++i) {
    for (uint32_t c : graph.nodes[i].connections) {
      const uint32_t to = c & 0xFFFF;
      if (to >= regions.size()) {
        debug_printf("district graph: district %s names neighbour %u of %u; the connection is left out\n",
                     regions[i]->name.c_str(), to, static_cast<uint32_t>(regions.size()));
        continue;
      }
      regions[i]->connections.push_back(static_cast<uint16_t>(to));
    }
  }
  build_static_region_list();
  std::vector<uint32_t> name_hashes;
  for (const region* r : regions) name_hashes.push_back(compute_string_hash(r->name.c_str()));
  name_tree.build(name_hashes.data(), static_cast<uint32_t>(name_hashes.size()));  // the first keeps a name
  region_name_index_build(reinterpret_cast<void* const*>(regions.data()), name_hashes.data(),
                          static_cast<uint32_t>(regions.size()));
  if (g_glass_house != nullptr)
    for (const district_graph_box& b : graph.boxes) {
      glass_house_wall wall{};
      std::copy(b.transform, b.transform + 12, wall.transform);
      wall.tag = b.tag;
      g_glass_house->walls.push_back(wall);
    }
}

region_table::~region_table() {
  if (static_list_memory != nullptr) {
    auto* block = static_cast<region_list_block*>(static_list_memory);
    if (region_bounds_table != nullptr && reinterpret_cast<uint8_t*>(region_bounds_table) >= block->base &&
        reinterpret_cast<uint8_t*>(region_bounds_table) < block->base + block->capacity)
      region_bounds_table = nullptr;
    heap_free(block->base);
    delete block;
    static_list_memory = nullptr;
    static_region_list = nullptr;
  }
  if (index_built) {
    index_ids.clear();
    index_regions.clear();
    index_built = false;
  }
  if (!regions.empty() && region_name_index_find(compute_string_hash(regions[0]->name.c_str())) == regions[0])
    region_name_index_clear();
  for (size_t i = regions.size(); i-- > 0;) region_destroy(regions[i]);
  regions.clear();
  forced_regions.clear();
  name_tree.clear();
  stream_set.clear();
  if (the_world_table == this) the_world_table = nullptr;
}

void region_table::build_static_region_list() {
  if (static_region_list != nullptr || regions.empty()) return;
  if (static_list_memory == nullptr) {
    auto* block = new region_list_block{static_list_bytes, 8, nullptr, nullptr};
    block->base = static_cast<uint8_t*>(heap_alloc_aligned(static_list_bytes, 16));
    block->cursor = block->base;
    static_list_memory = block;
  }
  std::vector<region_bounds_record> items(regions.size());
  for (size_t i = 0; i < regions.size(); ++i) {
    items[i].region = regions[i];
    leaf_node_get_world_aabb(regions[i]->box, items[i].min, items[i].max);
  }
  static_region_list = region_grid_build(static_cast<region_list_block*>(static_list_memory), items.data(),
                                         static_cast<uint32_t>(items.size()), region_grid_cells);
}

region* region_table_find(region_table* table, uint32_t name_hash) {
  if (table == nullptr) return nullptr;
  const int16_t index = table->name_tree.find(name_hash);
  return index >= 0 && static_cast<size_t>(index) < table->regions.size() ? table->regions[index] : nullptr;
}

region* region_table::find_by_district_id(uint32_t id) {
  recursive_lock_guard guard(&index_lock);
  if (!index_built) {
    index_ids.clear();
    index_regions.clear();
    for (region* r : regions) {
      index_ids.push_back(r->district_id);
      index_regions.push_back(r);
    }
    index_built = true;
  }
  auto it = std::find(index_ids.begin(), index_ids.end(), id);
  if (it == index_ids.end()) return nullptr;
  const size_t p = static_cast<size_t>(it - index_ids.begin());
  if (p < index_front) return index_regions[p];
  // A most-recently-used front: the front eleven move back one place and the
  // found entry takes the front place.
  std::rotate(index_ids.begin(), index_ids.begin() + (index_front - 1), index_ids.begin() + index_front);
  std::rotate(index_regions.begin(), index_regions.begin() + (index_front - 1), index_regions.begin() + index_front);
  std::swap(index_ids[0], index_ids[p]);
  std::swap(index_regions[0], index_regions[p]);
  return index_regions[0];
}

void region_table::collect_districts_at_point(const vector3d& point, std::vector<region*>& out) {
  out.clear();
  simple_region_visitor v(point, true);
  simple_lookup(this, v);
  for (int32_t i = 0; i < v.count; ++i) out.push_back(static_cast<region*>(v.regions[i]));
}

void region_table::visit_regions_at(const vector3d& point, region_list15& out) {
  region_visitor v(point, region_visit_collect_all);
  point_query(this, point, v);
  for (int32_t i = 0; i < v.count && out.count < 15; ++i)
    if (v.regions[i] != nullptr) out.regions[out.count++] = static_cast<region*>(v.regions[i]);
}

void region_table::invalidate_viewpoint() { position_cache_invalidate(last_viewpoint); }

region* find_district_for_point(const vector3d& point, region* hint) {
  if (hint != nullptr && hint->box[0] != 0 && leaf_node_contains_point(hint->box, point)) return hint;
  simple_region_visitor v(point, false);
  simple_lookup(world_region_table(), v);
  return v.count > 0 ? static_cast<region*>(v.regions[0]) : nullptr;
}

region* find_innermost_district_for_point(const vector3d& point, bool include_locked) {
  simple_region_visitor v(point, true);
  simple_lookup(world_region_table(), v);
  if (v.count == 0) return nullptr;
  auto* first = static_cast<region*>(v.regions[0]);
  if (v.count == 1) return first;
  region* best = nullptr;
  for (int32_t i = 0; i < v.count; ++i) {
    auto* r = static_cast<region*>(v.regions[i]);
    if (!(r->flags & region_flag_lockable_inner)) continue;
    if (!include_locked && (r->flags & region_flag_locked) && !(r->flags & region_flag_forced)) continue;
    if (best == nullptr || r->centre.y > best->centre.y) best = r;
  }
  return best != nullptr ? best : first;
}

void region_table::apply_district_info(const district_info_entry* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const district_info_entry& e = entries[i];
    region* r = region_table_find(this, compute_string_hash(e.name));
    if (r == nullptr) {
      debug_printf("district info: no district is named %s\n", e.name);
      continue;
    }
    if (e.ground_height != region_unknown_position) r->ground_height = e.ground_height;
    if (e.flags & 2) r->flags |= region_flag_lockable_inner;
    if (e.flags & 0x10) r->flags |= region_flag_info_0x10;
    if (e.flags & 8) r->flags |= region_flag_info_8;
    r->flags |= region_flag_streamable;
    if (e.flags & 4) r->flags |= region_flag_info_4;
    r->district_id = compute_string_hash(e.name);
    r->district_info_word = e.info_word;
  }
  // The district index holds the ids it was built with: build it again.
  {
    recursive_lock_guard guard(&index_lock);
    index_built = false;
  }
  // With the viewpoint unknown, one frame update of no time recomputes the
  // wanted districts and starts their stream set at once.
  invalidate_viewpoint();
  region_table_frame_update(this, 0.0f);
}
