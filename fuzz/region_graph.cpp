// Region graphs (".QP"): the input is a graph's image, fixed up in place by
// the real loader, bound to a region the fuzzer makes up, then asked the
// cell geometry and the lookups over every cell; nothing may read outside
// the input, and bad indices must be refused or sanitised.
#include <cstdint>
#include <vector>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"

namespace {

// One region that is always loaded and holds whatever graph was bound.
struct fuzz_region {
  // Holds a pointer that the callbacks set and read. It outlives each input, so it must be null
  // again before that input's buffer goes.
  void* graph = nullptr;
  uint32_t flags = pf_region_flag_active;
} the_region;

// The cast address serves only as a handle: the callbacks below ignore their region argument and
// use the_region directly, so none of them reads a region's fields through it.
region* as_region() { return reinterpret_cast<region*>(&the_region); }

void install_region() {
  // Starts from a copy of the current table, so services not replaced here keep their present
  // functions.
  ai_world_services s = ai_world();
  // Whatever hash the input names, the lookup finds this one region, so a link to another region
  // leads back to the same graph.
  s.pf_find_by_hash = [](uint32_t) { return as_region(); };
  s.pf_is_loaded = [](const region*) { return true; };
  // The callbacks capture nothing and read the_region when called, so one install at start-up
  // serves every input.
  s.pf_get_pathfinding_data = [](const region*) { return the_region.graph; };
  s.pf_pathfinding_pointer = [](const region*) { return the_region.graph; };
  s.pf_set_pathfinding_data = [](region*, void* g) { the_region.graph = g; };
  s.pf_flags = [](const region*) { return the_region.flags; };
  s.pf_name_hash = [](const region*) { return 0x5eedu; };
  ai_world.install(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_region_point_mash_classes();
  register_mash_classes();
  install_region();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  ai_pf_region_graph* graph = region_graph_load_image(buf.data(), buf.size(), 0x5eed);
  if (graph == nullptr) return 0;
  bind_region_graph(graph, as_region());
  const vector3d probe(1.0f, 0.5f, 1.0f);
  // The caps, 16 meshes here and 256 cells below, bound the time one input can take, whatever
  // counts it claims.
  for (uint32_t m = 0; m < graph->navmesh_count() && m < 16; ++m) {
    navmesh* mesh = graph->get_navmesh(m);
    vector3d point;
    navmesh_cell* nearest = nullptr;
    // The probe is the same for every mesh and cell, wherever they lie, so the queries must also
    // cope with a point outside the cell.
    navmesh_nearest_cell(mesh, &point, probe, &nearest);
    for (uint32_t i = 0; i < mesh->cell_count() && i < 256; ++i) {
      navmesh_cell* cell = mesh->cells.data[i];
      if (!cell->usable()) continue;
      vector3d out, other;
      int32_t a = 0, b = 0;
      cell_centroid(cell, &out);
      cell_surface_normal(cell, &out, false);
      cell_boundary_offset(cell, &out, probe);
      cell_segment_exit(cell, probe, vector3d(50.0f, 0.0f, -50.0f), &out, &other);
      cell_open_edge_distance(cell, probe, &a);
      for (int32_t e = 0; e < 3; ++e) {
        navmesh_cell* n = cell->neighbor[e];
        // An edge may have no neighbour, and one that is present gets the same usable() test as
        // the outer cell before any portal query.
        if (n == nullptr || !n->usable()) continue;
        cell_portal_cost(cell, n, n);
        cell_portal_to_centre_cost(cell, n, n);
        cell_portal_crossing(cell, &out, n, probe, probe, out, 0.5f);
        cell_vertex_match(cell, n, &a, &b);
        navmesh_connector_target_cell(mesh, cell, e);
      }
      navmesh* target_mesh = nullptr;
      navmesh_cell* target = nullptr;
      navmesh_cross_connector(mesh, &out, cell, &target, &target_mesh);
      region_graph_nearest_exit_navmesh(graph, cell, as_region());
      graph_best_exit_cell(graph, cell, probe, &a);
    }
  }
  vector3d far;
  float distance = 0.0f;
  region_graph_far_floor_centroid(graph, &far, probe, 5.0f, &distance);
  // Off first, then on, so both directions of the switch run on the same graph.
  set_switchable_connectors(graph, false);
  set_switchable_connectors(graph, true);
  region_graph_unload_image(buf.data());
  // The graph came from buf, which is destroyed on return; clearing the pointer keeps the next
  // input's callbacks from handing out a stale graph.
  the_region.graph = nullptr;
  return 0;
}
