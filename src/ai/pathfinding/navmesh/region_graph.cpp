/*
 * Turns a region graph image into a live graph in place and takes it apart again. load_image walks
 * the bytes and refuses a bad image, then post_unmash disables faulty records, makes the heap
 * lists and registers cells and points. bind_region_graph later ties the graph to a region and
 * turns neighbour indices into pointers. The header's in_use byte marks a live graph, so
 * release_members runs once per load. Records inside the image belong to the resource block and
 * are not deleted.
 */
#include "ai/pathfinding/navmesh/region_graph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ai/pathfinding/navmesh/ped_spawn_points.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "core/debug/debug.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/record_vector_unmash.h"

namespace {

// What the index check found; the first fault is the one reported.
struct graph_check {
  char first[160] = {};
  uint32_t sanitised = 0;

  // Each call is counted, but just the first one's text is kept, cut to fit 160 bytes. Formats
  // that use fewer than three numbers ignore the rest.
  void note(const char* format, uint32_t a, uint32_t b, uint32_t c) {
    if (sanitised++ == 0) std::snprintf(first, sizeof(first), format, a, b, c);
  }
};

// The range is half-open: begin is inside, end is not. Null counts as outside, so callers that go
// on to free the pointer test for null first.
bool lies_in(const void* p, const uint8_t* begin, const uint8_t* end) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  return q >= begin && q < end;
}

// A cell's stored neighbour word (an index until binding).
uint32_t& neighbour_word(navmesh_cell* cell, int k) { return *reinterpret_cast<uint32_t*>(&cell->neighbor[k]); }

// 0.15 for kinds 2 and 3, plus 0.05 for the special mark.
double cell_penalty_base(const navmesh_cell* cell) {
  const uint32_t kind = cell->kind_code();
  double base = (kind == 2 || kind == 3) ? 0.15 : 0.0;
  if ((cell->kind & cell_kind_special_mark) != 0) base += 0.05;
  return base;
}

void unmash_navmesh(navmesh& mesh, mash_info& info) {
  unmash_record_vector(mesh.connectors, info, 0, 4);
  mesh.vertices.unmash_count(info, &mesh, 0);
  mesh.vertices.unmash(info, &mesh, 0);
  unmash_record_vector(mesh.cells, info, 0, 4);
  mesh.extra0.unmash_count(info, &mesh, 0);
  mesh.extra0.unmash(info, &mesh, 0);
  mesh.extra1.unmash_count(info, &mesh, 0);
  mesh.extra1.unmash(info, &mesh, 0);
}

// Degenerate triangles have no plane: the point queries would divide by
// its zero normal.
bool cell_degenerate(const navmesh& mesh, const navmesh_cell* cell) {
  const vector3d& a = mesh.vertices.data[cell->vertex[0]];
  const vector3d& b = mesh.vertices.data[cell->vertex[1]];
  const vector3d& c = mesh.vertices.data[cell->vertex[2]];
  const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
  const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
  // The cross product of two edges is as long as twice the triangle's area, and its square is
  // tested: (0,0,0), (1,0,0), (2,0,0) give 0 and count as degenerate, while right-angled legs of
  // 0.01 give 1e-8 and pass.
  const float nx = e1y * e2z - e1z * e2y;
  const float ny = e1z * e2x - e1x * e2z;
  const float nz = e1x * e2y - e1y * e2x;
  return nx * nx + ny * ny + nz * nz < 1e-12f;
}

// Must run while the neighbour words are still indices. Faulty cells are marked and faulty
// connectors closed, not removed, so the other records' indices keep their meaning.
void check_navmesh(navmesh& mesh, uint32_t mesh_index, graph_check& check) {
  const uint32_t cells = mesh.cells.count;
  const uint32_t vertices = mesh.vertices.count;
  for (uint32_t i = 0; i < cells; ++i) {
    navmesh_cell* cell = mesh.cells.data[i];
    bool bad = false;
    for (int k = 0; k < 3 && !bad; ++k)
      if (cell->vertex[k] >= vertices) {
        check.note("navmesh %u cell %u names vertex %u beyond the vertices", mesh_index, i, cell->vertex[k]);
        bad = true;
      }
    if (!bad && cell_degenerate(mesh, cell)) {
      check.note("navmesh %u cell %u has no area", mesh_index, i, 0);
      bad = true;
    }
    if (bad) {
      cell->runtime_flags |= cell_runtime_unusable;
      for (int k = 0; k < 3; ++k) neighbour_word(cell, k) = cell_no_neighbour_index;
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      // With 10 cells, 9 is a neighbour, 10 passes quietly and later binds to null, and 11 is
      // noted and rewritten as none.
      const uint32_t n = neighbour_word(cell, k);
      // An index equal to the count is the stored form of "none" too.
      if (n != cell_no_neighbour_index && n > cells) {
        check.note("navmesh %u cell %u names neighbour %u beyond the cells", mesh_index, i, n);
        neighbour_word(cell, k) = cell_no_neighbour_index;
      }
    }
  }
  // No way leads into a cell that is skipped.
  for (uint32_t i = 0; i < cells; ++i) {
    // This needs a second pass because a cell may name a later one that the first pass had not
    // judged yet.
    navmesh_cell* cell = mesh.cells.data[i];
    for (int k = 0; k < 3; ++k) {
      const uint32_t n = neighbour_word(cell, k);
      if (n < cells && !mesh.cells.data[n]->usable()) neighbour_word(cell, k) = cell_no_neighbour_index;
    }
  }
  for (uint32_t i = 0; i < mesh.connectors.count; ++i) {
    navmesh_connector* c = mesh.connectors.data[i];
    // The range test comes first because the last branch indexes the cells with this number.
    if (c->cell_index >= cells) {
      check.note("navmesh %u connector %u starts in cell %u beyond the cells", mesh_index, i, c->cell_index);
      c->flags |= connector_closed;
    } else if (c->edge_index > 2) {
      check.note("navmesh %u connector %u lies on edge %u", mesh_index, i, c->edge_index);
      c->flags |= connector_closed;
    } else if (!mesh.cells.data[c->cell_index]->usable()) {
      check.note("navmesh %u connector %u starts in unusable cell %u", mesh_index, i, c->cell_index);
      c->flags |= connector_closed;
    }
  }
}

void bind_cell(navmesh& mesh, navmesh_cell* cell) {
  cell->owner = &mesh;
  // A cell of kind 2 with the special mark has base 0.20 and starts at 1.2; a neighbour of kind 3
  // adds 0.15, giving 1.35. A cell whose own base is 0 stays at 0 whatever lies beside it.
  double penalty = cell_penalty_base(cell) * 6.0;
  for (int k = 0; k < 3; ++k) {
    // The word is read as an index before the pointer overwrites the same storage, so a cell can
    // be bound just once per load.
    const uint32_t n = neighbour_word(cell, k);
    navmesh_cell* neighbour = n < mesh.cells.count ? mesh.cells.data[n] : nullptr;
    cell->neighbor[k] = neighbour;
    if (penalty > 0.0 && neighbour != nullptr) penalty += cell_penalty_base(neighbour);
  }
  cell->penalty = static_cast<float>(penalty);
}

// Frees a record vector's slot array when it lies outside the image and,
// with each element outside it, the element; the vector's words are left.
template <class T, class F>
void release_records(mash_record_vector<T>& v, const uint8_t* begin, const uint8_t* end, F&& each) {
  for (uint32_t i = v.count; i-- > 0;) {
    T* record = v.data[i];
    if (record == nullptr) continue;
    // The callback comes before the delete because it still reads the record. Elements inside the
    // image were not allocated singly, so deleting one would corrupt the heap.
    each(record);
    if (!lies_in(record, begin, end)) delete record;
  }
  if (v.data != nullptr && !lies_in(v.data, begin, end)) {
    mash_heap_free(v.data);
    v.data = nullptr;
    v.count = v.capacity = 0;
  }
}

class region_graph_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  // The time budget is not consulted: the load or unload is done whole in this call.
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    return region_graph_process_entry(unloading, entry);
  }
};

std::vector<navmesh_cell*>& marked_cells() {
  static std::vector<navmesh_cell*> list;
  return list;
}
std::vector<navmesh_cell*>& special_kind_cells() {
  static std::vector<navmesh_cell*> list;
  return list;
}

void list_remove(std::vector<navmesh_cell*>& list, navmesh_cell* cell) {
  // Removing one entry is enough because loading registers a cell at most once per list; an absent
  // cell is ignored.
  auto it = std::find(list.begin(), list.end(), cell);
  if (it != list.end()) list.erase(it);
}

}  // namespace

int32_t navmesh::index_of(const navmesh_cell* cell) const {
  for (uint32_t i = 0; i < cells.count; ++i)
    if (cells.data[i] == cell) return static_cast<int32_t>(i);
  return -1;
}

void ai_pf_region_graph::unmash(mash_info& info, void* owner, uint32_t section) {
  // The root's own words (at 0, 8 and 32) hold nothing to fix.
  unmash_record_vector(navmeshes, info, 0, 4, [&info](navmesh& mesh) { unmash_navmesh(mesh, info); });
  // After a failed navmesh walk the points are left unread; load_image tests the same info and
  // refuses the image.
  if (!info.ok()) return;
  region_points.unmash_count(info, this, 0);
  region_points.unmash(info, this, 0);
}

void ai_pf_region_graph::post_unmash(uint32_t resource_name) {
  // The image may have stored anything in these words, and later code tests the pointers for null,
  // so they are cleared first.
  std::memset(&lock, 0, 12);
  exit_cache = nullptr;
  owner_region = nullptr;
  graph_check check;
  for (uint32_t m = 0; m < navmeshes.count; ++m) {
    navmesh& mesh = *navmeshes.data[m];
    mesh.owner_region = nullptr;
    mesh.bound_mark = 0;
    mesh.search_entry = 0;
    mesh.search_cursor = 0;
    for (uint32_t i = 0; i < mesh.cells.count; ++i) {
      navmesh_cell* cell = mesh.cells.data[i];
      cell->runtime0 = 0;
      // Cleared before check_navmesh, which sets the unusable flag here; the other way round would
      // lose its marks.
      cell->runtime_flags = 0;
      cell->search_entry = 0;
      cell->search_cursor = 0;
      cell->owner = nullptr;
    }
    check_navmesh(mesh, m, check);
  }
  if (check.sanitised != 0)
    debug_printf("region graph 0x%08x: %s; %u record(s) sanitised\n", resource_name, check.first, check.sanitised);
  for (uint32_t m = 0; m < navmeshes.count; ++m) {
    navmesh& mesh = *navmeshes.data[m];
    mesh.obstacles = new navmesh_obstacle_list();
    for (uint32_t i = 0; i < mesh.cells.count; ++i) world_cell_lists_register(mesh.cells.data[i]);
  }
  // Registration picks points by the spawn bit in their kind word, so it waits until their own
  // post-load step has run.
  region_points.post_unmash_elements();
  for (uint32_t i = 0; i < region_points.count; ++i) pf_region_point_register(region_points.data[i]);
  switchable_connectors = new switchable_connector_list();
}

// The order matters: the world lets go of the graph first, the connector list goes before the
// connectors it points to, and points are unregistered while their kind words can still be read.
void ai_pf_region_graph::release_members(const uint8_t* begin, const uint8_t* end) {
  unbind_region_graph(this);
  exit_cell_cache_release(this);
  delete switchable_connectors;
  switchable_connectors = nullptr;
  release_records(navmeshes, begin, end, [begin, end](navmesh* mesh) {
    delete mesh->obstacles;
    mesh->obstacles = nullptr;
    release_records(mesh->cells, begin, end, [](navmesh_cell* cell) { world_cell_lists_unregister(cell); });
    release_records(mesh->connectors, begin, end, [](navmesh_connector*) {});
    for (mash_vector<uint16_t>* v : {&mesh->extra0, &mesh->extra1})
      if (v->data != nullptr && !v->lies_in_place(v->data)) v->release();
    if (mesh->vertices.data != nullptr && !mesh->vertices.lies_in_place(mesh->vertices.data))
      mesh->vertices.release();
  });
  if (region_points.data != nullptr) pf_region_points_unregister(region_points.data, region_points.count);
  for (uint32_t i = region_points.count; i-- > 0;) {
    base_region_point* p = region_points.data[i];
    if (p == nullptr) continue;
    // A point inside the image gives up what it holds while its bytes stay with the block; one
    // outside is deleted whole.
    if (lies_in(p, begin, end))
      p->release_members();
    else
      delete p;
  }
  if (region_points.data != nullptr && !lies_in(region_points.data, begin, end)) {
    mash_heap_free(region_points.data);
    region_points.data = nullptr;
    region_points.count = region_points.capacity = 0;
  }
}

namespace {

// The load of one image: the walk, the checks and the post-load step. The
// header's byte 12 stays 0 when the image is refused.
ai_pf_region_graph* load_image(uint8_t* bytes, uint32_t size, uint32_t name_hash, const char** why) {
  // A cut-short resource is told apart here, before the reader sees it.
  const auto* head = reinterpret_cast<const mash_header*>(bytes);
  // The tests run left to right, so data_end is read after the pointer and size have shown that a
  // header is there.
  if (bytes == nullptr || size < sizeof(mash_header) || head->data_end < sizeof(mash_header) || head->data_end > size) {
    *why = "truncated (its fixed section does not fit the resource)";
    return nullptr;
  }
  mash_info info(2, bytes, size, true);
  if (!info.ok()) {
    *why = "bad header (its fixed section does not fit the resource)";
    return nullptr;
  }
  auto* root = reinterpret_cast<ai_pf_region_graph*>(info.take(0, 8, sizeof(ai_pf_region_graph)));
  if (root == nullptr) {
    *why = "resource smaller than its root";
    return nullptr;
  }
  // Compared as offsets: the header's word may point anywhere.
  if (static_cast<uint32_t>(reinterpret_cast<uint8_t*>(root) - bytes) != info.header->root_offset) {
    *why = "the header's root offset names other bytes than the root";
    return nullptr;
  }
  root->unmash(info, nullptr, 0);
  if (!info.ok()) {
    *why = "records run past the end of the resource";
    return nullptr;
  }
  // Set once the walk has succeeded, so that unloading will run. A refusal before this point
  // leaves no world list entry or point registration to undo.
  info.header->in_use = 1;
  root->post_unmash(name_hash);
  root->name_hash = name_hash;
  return root;
}

}  // namespace

ai_pf_region_graph* region_graph_load_image(uint8_t* bytes, uint32_t size, uint32_t name_hash) {
  const char* why = nullptr;
  ai_pf_region_graph* root = load_image(bytes, size, name_hash, &why);
  if (root == nullptr) debug_printf("region graph 0x%08x: %s; it is left out\n", name_hash, why);
  return root;
}

void region_graph_unload_image(uint8_t* bytes) {
  auto* header = reinterpret_cast<mash_header*>(bytes);
  // Zero means refused or already released; clearing the byte before the release makes a second
  // call return here.
  if (header->in_use == 0) return;
  header->in_use = 0;
  reinterpret_cast<ai_pf_region_graph*>(bytes + header->root_offset)->release_members(bytes, bytes + header->data_end);
}

uint32_t region_graph_process_entry(uint32_t flag, resource_entry* entry) {
  if (entry->data == nullptr || entry->get_object() == nullptr) return 0;
  if (flag != 0) {
    region_graph_unload_image(entry->data);
    return 0;
  }
  const char* why = nullptr;
  ai_pf_region_graph* root = nullptr;
  if ((reinterpret_cast<uintptr_t>(entry->data) & 7u) != 0)
    why = "block off an 8-byte boundary";
  else
    root = load_image(entry->data, entry->size, entry->name, &why);
  // By now the graph is live and its cells and points are registered, so refusing it takes a full
  // unload.
  if (root != nullptr && root != entry->get_object()) {
    region_graph_unload_image(entry->data);
    root = nullptr;
    why = "its header's root offset names other bytes than its object";
  }
  if (root == nullptr) resource_load_failed(entry, why);
  return 0;
}

void install_region_graph_resource_handler() {
  resource_handler_table_set(region_graph_resource_type, &make_resource_handler<region_graph_handler>);
}

bool region_graph_handler_installed() {
  return resource_handler_table_get(region_graph_resource_type) == &make_resource_handler<region_graph_handler>;
}

void bind_region_graph(ai_pf_region_graph* graph, region* r) {
  if (graph == nullptr) return;
  graph->owner_region = r;
  exit_cell_cache_release(graph);
  ai_world().pf_set_pathfinding_data(r, graph);
  // Emptied first, or binding a graph twice would list its switchable connectors twice.
  if (graph->switchable_connectors != nullptr) graph->switchable_connectors->clear();
  for (uint32_t m = 0; m < graph->navmeshes.count; ++m) {
    navmesh& mesh = *graph->navmeshes.data[m];
    mesh.owner_region = r;
    for (uint32_t i = 0; i < mesh.connectors.count; ++i) {
      navmesh_connector* c = mesh.connectors.data[i];
      if ((c->flags & connector_switchable) != 0 && graph->switchable_connectors != nullptr)
        graph->switchable_connectors->push_back(c);
    }
    // The neighbour words hold indices until the first binding; a graph
    // bound again keeps its pointers.
    if (mesh.bound_mark != navmesh_bound_mark)
      for (uint32_t i = 0; i < mesh.cells.count; ++i) bind_cell(mesh, mesh.cells.data[i]);
    // post_unmash zeroes the mark, so the first bind converts the indices; a later bind to another
    // region changes owner_region and leaves pointers and penalties alone.
    mesh.bound_mark = navmesh_bound_mark;
  }
}

void unbind_region_graph(ai_pf_region_graph* graph) {
  if (graph == nullptr || graph->owner_region == nullptr) return;
  // The region may have been given another graph since, so its pointer is cleared just when it
  // still names this one.
  if (ai_world().pf_pathfinding_pointer(graph->owner_region) == graph)
    ai_world().pf_set_pathfinding_data(graph->owner_region, nullptr);
  graph->owner_region = nullptr;
}

navmesh* find_navmesh(const ai_pf_region_graph* graph, uint32_t region_hash, uint32_t navmesh_id) {
  if (graph == nullptr) return nullptr;
  for (uint32_t i = 0; i < graph->navmeshes.count; ++i) {
    navmesh* mesh = graph->navmeshes.data[i];
    if (mesh->region_hash == region_hash && mesh->navmesh_id == navmesh_id) return mesh;
  }
  return nullptr;
}

navmesh_cell* get_cell(const navmesh* mesh, int32_t index) {
  // A negative index, such as the -1 index_of returns for a cell of another mesh, gives null.
  if (mesh == nullptr || index < 0 || static_cast<uint32_t>(index) >= mesh->cells.count) return nullptr;
  return mesh->cells.data[index];
}

// Works on the list bind_region_graph fills, so before the first bind it changes nothing.
void set_switchable_connectors(ai_pf_region_graph* graph, bool open) {
  if (graph == nullptr || graph->switchable_connectors == nullptr) return;
  for (navmesh_connector* c : *graph->switchable_connectors) {
    if (open)
      c->flags &= static_cast<uint8_t>(~connector_closed);
    else
      c->flags |= connector_closed;
  }
}

void exit_cell_cache_create(ai_pf_region_graph* graph) {
  if (graph != nullptr && graph->exit_cache == nullptr) graph->exit_cache = new exit_cell_cache();
}

void exit_cell_cache_release(ai_pf_region_graph* graph) {
  if (graph == nullptr || graph->exit_cache == nullptr) return;
  // The lock lies in the graph, not the cache, so it can still be released after the cache is
  // deleted. The cache owns its entries, which go with it.
  recursive_lock_enter(&graph->lock);
  exit_cell_cache* cache = graph->exit_cache;
  while (!cache->empty()) {
    delete cache->back();
    cache->pop_back();
  }
  delete cache;
  graph->exit_cache = nullptr;
  recursive_lock_release(&graph->lock);
}

void world_cell_lists_register(navmesh_cell* cell) {
  // A marked cell of kind 2 or 3 goes into both lists. Duplicates are not tested for, so register
  // a cell once per load.
  if ((cell->kind & cell_kind_special_mark) != 0) marked_cells().push_back(cell);
  const uint32_t kind = cell->kind_code();
  if (kind == 2 || kind == 3) special_kind_cells().push_back(cell);
}

void world_cell_lists_unregister(navmesh_cell* cell) {
  // Both lists are searched without looking at the kind word, so a kind changed since registration
  // leaves no stale pointer.
  list_remove(marked_cells(), cell);
  list_remove(special_kind_cells(), cell);
}

const std::vector<navmesh_cell*>& world_marked_cells() { return marked_cells(); }
const std::vector<navmesh_cell*>& world_special_kind_cells() { return special_kind_cells(); }
