#pragma once
// The region kit: world regions for the pathfinder's tests without packs or
// a region table. Each region has a name (hash), flags (0x8 active, 0x400
// pathfinding data, 0x20000 forced, 0x1 locked), a loaded pack slot or not,
// a box and its connections; the kit answers the pathfinder's region
// services for them while it lives. It also loads ".QP" images written by
// qp_writer in place, as their pack would hold them, and unloads them when
// it goes.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/qp_writer.h"

struct kit_region {
  std::string name;
  uint32_t name_hash = 0;
  uint32_t flags = 0;
  bool slot_loaded = false;
  void* pathfinding = nullptr;
  vector3d box_min{0, 0, 0};
  vector3d box_max{0, 0, 0};
  std::vector<region*> connections;
};

class region_kit {
 public:
  region_kit() : install_(ai_world, services()) { current() = this; }
  ~region_kit() {
    for (auto it = images_.rbegin(); it != images_.rend(); ++it) region_graph_unload_image((*it)->data());
    current() = nullptr;
  }
  region_kit(const region_kit&) = delete;
  region_kit& operator=(const region_kit&) = delete;

  // A region named `name`: active with a loaded slot unless told otherwise.
  region* add(const std::string& name, uint32_t flags = pf_region_flag_active, bool slot_loaded = true,
              vector3d box_min = {-1e4f, -1e4f, -1e4f}, vector3d box_max = {1e4f, 1e4f, 1e4f}) {
    regions_.emplace_back();
    kit_region& r = regions_.back();
    r.name = name;
    r.name_hash = compute_string_hash(name.c_str());
    r.flags = flags;
    r.slot_loaded = slot_loaded;
    r.box_min = box_min;
    r.box_max = box_max;
    return as_region(&r);
  }
  static kit_region& at(region* r) { return *reinterpret_cast<kit_region*>(r); }
  static const kit_region& at(const region* r) { return *reinterpret_cast<const kit_region*>(r); }
  static region* as_region(kit_region* r) { return reinterpret_cast<region*>(r); }
  // Connects two regions both ways.
  static void connect(region* a, region* b) {
    at(a).connections.push_back(b);
    at(b).connections.push_back(a);
  }
  // Active and loaded, or neither.
  static void set_loaded(region* r, bool loaded) {
    at(r).slot_loaded = loaded;
    at(r).flags = loaded ? (at(r).flags | pf_region_flag_active) : (at(r).flags & ~pf_region_flag_active);
  }

  // Loads an image in place (16-aligned copy, kept by the kit); null when
  // the loader refuses it.
  ai_pf_region_graph* load(const std::vector<uint8_t>& image, uint32_t name_hash) {
    images_.push_back(std::make_unique<fixture_buffer>(image, 16));
    return region_graph_load_image(images_.back()->data(), images_.back()->size(), name_hash);
  }
  ai_pf_region_graph* load(const qp_graph& graph, uint32_t name_hash) { return load(write_qp(graph), name_hash); }
  // Loads the graph and binds it to the region (named after it).
  ai_pf_region_graph* load_and_bind(const qp_graph& graph, region* r) {
    ai_pf_region_graph* g = load(graph, at(r).name_hash);
    if (g != nullptr) bind_region_graph(g, r);
    return g;
  }
  // The bytes of the last image loaded.
  fixture_buffer& last_image() { return *images_.back(); }
  // Unloads the last image now (the kit will not again).
  void unload_last() {
    region_graph_unload_image(images_.back()->data());
  }

  static region_kit*& current() {
    static region_kit* kit = nullptr;
    return kit;
  }

 private:
  static ai_world_services services() {
    ai_world_services s = ai_world();
    s.pf_find_by_hash = [](uint32_t hash) -> region* {
      if (current() == nullptr) return nullptr;
      for (kit_region& r : current()->regions_)
        if (r.name_hash == hash) return as_region(&r);
      return nullptr;
    };
    s.pf_is_loaded = [](const region* r) {
      return r != nullptr && (at(r).flags & pf_region_flag_active) != 0 && at(r).slot_loaded;
    };
    s.pf_get_pathfinding_data = [](const region* r) -> void* {
      return r != nullptr && (at(r).flags & pf_region_flag_active) != 0 && at(r).slot_loaded ? at(r).pathfinding
                                                                                             : nullptr;
    };
    s.pf_pathfinding_pointer = [](const region* r) -> void* { return r != nullptr ? at(r).pathfinding : nullptr; };
    s.pf_set_pathfinding_data = [](region* r, void* graph) {
      at(r).pathfinding = graph;
      at(r).flags = graph != nullptr ? (at(r).flags | pf_region_flag_has_pathfinding)
                                     : (at(r).flags & ~pf_region_flag_has_pathfinding);
    };
    s.pf_flags = [](const region* r) { return at(r).flags; };
    s.pf_name_hash = [](const region* r) { return at(r).name_hash; };
    s.pf_name = [](const region* r) { return at(r).name.c_str(); };
    s.pf_connection_count = [](const region* r) { return static_cast<uint32_t>(at(r).connections.size()); };
    s.pf_connected_region = [](const region* r, uint32_t i) -> region* {
      return i < at(r).connections.size() ? at(r).connections[i] : nullptr;
    };
    s.pf_find_regions_at_point = [](const vector3d& p, std::vector<region*>* out) {
      out->clear();
      if (current() == nullptr) return;
      for (kit_region& r : current()->regions_)
        if (p.x >= r.box_min.x && p.x <= r.box_max.x && p.y >= r.box_min.y && p.y <= r.box_max.y &&
            p.z >= r.box_min.z && p.z <= r.box_max.z)
          out->push_back(as_region(&r));
    };
    // The corners in the world's box order: signs of (x, y, z) from the
    // centre (+,+,+), (+,+,-), (-,+,-), (-,+,+), (+,-,+), (+,-,-), (-,-,-), (-,-,+).
    s.pf_box_corners = [](const region* r, vector3d* c) {
      const kit_region& k = at(r);
      static constexpr int sx[8] = {1, 1, 0, 0, 1, 1, 0, 0}, sy[8] = {1, 1, 1, 1, 0, 0, 0, 0},
                           sz[8] = {1, 0, 0, 1, 1, 0, 0, 1};
      for (int i = 0; i < 8; ++i)
        c[i] = vector3d(sx[i] ? k.box_max.x : k.box_min.x, sy[i] ? k.box_max.y : k.box_min.y,
                        sz[i] ? k.box_max.z : k.box_min.z);
    };
    return s;
  }

  std::deque<kit_region> regions_;
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  scoped_install<ai_world_services> install_;
};

// One region "here" whose graph holds the given navmeshes (keyed by the
// region, bounds computed), loaded and bound: the world of the point-query
// tests.
struct region_kit_world {
  explicit region_kit_world(std::vector<qp_navmesh> meshes, uint32_t flags = pf_region_flag_active) {
    r = kit.add("here", flags);
    qp_graph g;
    for (qp_navmesh& m : meshes) {
      m.region_hash = kit.at(r).name_hash;
      qp_compute_bounds(m);
    }
    g.navmeshes = std::move(meshes);
    graph = kit.load_and_bind(g, r);
  }
  navmesh* mesh(uint32_t i = 0) const { return graph->get_navmesh(i); }
  navmesh_cell* cell(int32_t i, uint32_t m = 0) const { return get_cell(mesh(m), i); }
  region_kit kit;
  region* r = nullptr;
  ai_pf_region_graph* graph = nullptr;
};

