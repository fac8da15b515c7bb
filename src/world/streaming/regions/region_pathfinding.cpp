/*
 * Fills the pathfinder's region callbacks with answers read from the live world table, and ties a
 * pack's region graph to its region. Binding comes first; the loaded call then gives that graph
 * its cache and the unloading call releases it, both finding the graph through the region's
 * pathfinding_data.
 */
#include "world/streaming/regions/region_pathfinding.h"

#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "ai/pathfinding/ai_path.h"
#include "core/strings/string_hash.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "world/streaming/regions/region.h"

namespace {

region* find_by_hash(uint32_t name_hash) { return region_table_find(world_region_table(), name_hash); }
// This and the one-line answers after it read the region without a null check, so the caller must
// pass a real one.
bool is_loaded(const region* r) { return r->is_loaded(); }
void* get_pathfinding_data(const region* r) { return r->get_pathfinding_data(); }
// Reads the field directly, where the answer above goes through the region's own accessor.
void* pathfinding_pointer(const region* r) { return r->pathfinding_data; }
void set_pathfinding_data(region* r, void* graph) { r->set_pathfinding_data(graph); }
uint32_t flags(const region* r) { return r->flags; }
uint32_t name_hash(const region* r) { return compute_string_hash(r->name.c_str()); }
const char* name(const region* r) { return r->name.c_str(); }
uint32_t connection_count(const region* r) { return static_cast<uint32_t>(r->connections.size()); }

// Two bounds are checked: i against the region's connections, then the stored 16-bit index against
// the table.
region* connected_region(const region* r, uint32_t i) {
  region_table* table = world_region_table();
  if (table == nullptr || i >= r->connections.size()) return nullptr;
  const uint16_t index = r->connections[i];
  return index < table->regions.size() ? table->regions[index] : nullptr;
}

void find_regions_at_point(const vector3d& point, std::vector<region*>* out) {
  out->clear();
  region_table* table = world_region_table();
  if (table == nullptr) return;
  // Zeroed because visit_regions_at appends at found.count, up to 15; a point inside more
  // districts than that yields 15 of them.
  region_list15 found{};
  table->visit_regions_at(point, found);
  for (int32_t i = 0; i < found.count; ++i) out->push_back(found.regions[i]);
}

void box_corners(const region* r, vector3d* corners8) {
  // A zero at the start of the box stands for no leaf; the eight corners are written even then, so
  // the caller never reads unset ones.
  if (r->box[0] == 0) {
    for (int i = 0; i < 8; ++i) corners8[i] = vector3d(0, 0, 0);
    return;
  }
  leaf_node_get_corners(r->box, corners8);
}

ai_pf_region_graph* graph_of(region* r) { return static_cast<ai_pf_region_graph*>(r->pathfinding_data); }

}  // namespace

void region_pathfinding_answers(ai_world_services& s) {
  s.pf_find_by_hash = find_by_hash;
  s.pf_is_loaded = is_loaded;
  s.pf_get_pathfinding_data = get_pathfinding_data;
  s.pf_pathfinding_pointer = pathfinding_pointer;
  s.pf_set_pathfinding_data = set_pathfinding_data;
  s.pf_flags = flags;
  s.pf_name_hash = name_hash;
  s.pf_name = name;
  s.pf_connection_count = connection_count;
  s.pf_connected_region = connected_region;
  s.pf_find_regions_at_point = find_regions_at_point;
  s.pf_box_corners = box_corners;
}

void region_bind_pathfinding_resource(region* r, void* resource) {
  if (resource == nullptr || !region_graph_handler_installed()) return;
  auto* graph = static_cast<ai_pf_region_graph*>(resource);
  bind_region_graph(graph, r);
  for (uint32_t i = 0; i < graph->region_points.count; ++i) {
    base_region_point* p = graph->region_points.data[i];
    if (p == nullptr) continue;
    // A reference to the map's slot, so a list made here is stored in the map. The list holds the
    // graph's own point pointers, not copies.
    std::vector<void*>*& list = r->category_map[p->kind];
    if (list == nullptr) list = new std::vector<void*>();
    list->push_back(p);
  }
}

void region_pathfinding_loaded(region* r) { exit_cell_cache_create(graph_of(r)); }

void region_pathfinding_unloading(region* r) {
  exit_cell_cache_release(graph_of(r));
  // Every live path through the region fails before its cells go.
  if (graph_of(r) != nullptr) ai_path_on_region_unloaded(r);
}
