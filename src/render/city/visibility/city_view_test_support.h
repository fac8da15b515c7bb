#pragma once
// A generated city held in memory for tests and benchmarks of the city's
// visibility: regions of the city writer's layout as records of their own
// behind the region answers the renderer reads (the region table holds at
// most 800 regions), each with its bounds leaf, its fixed-up static
// collision tree and lego map and one in-memory mesh per building, the
// region map over them, and a camera the camera update reads.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/matrix4x4.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/lego_record.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/render_game_services.h"

namespace city_view_fixture {

// A block of bytes at a 16-byte boundary.
struct aligned_block {
  // The root object of a collision image (collision_writers.h) and the bytes
  // after it, as a district's binding finds them.
  explicit aligned_block(const std::vector<uint8_t>& image) : storage(image.size() + 16) {
    auto at = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15};
    std::memcpy(reinterpret_cast<uint8_t*>(at), image.data(), image.size());
    data = reinterpret_cast<uint8_t*>(at) + collision_image_root;
    size = static_cast<uint32_t>(image.size() - collision_image_root);
  }
  std::vector<uint8_t> storage;
  uint8_t* data;
  uint32_t size;
};

// One section at a world sphere; the section's sphere round its own centre.
struct city_mesh {
  city_mesh(const float sphere[4]) {
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    std::memset(static_cast<void*>(&section), 0, sizeof section);
    mesh.section_count = 1;
    mesh.sections = &slot;
    mesh.sphere = {sphere[0], sphere[1], sphere[2], sphere[3]};
    mesh.last_frame = -1;
    section.sphere = mesh.sphere;  // region meshes lie in world space
    slot = {1, &section};
  }
  nglMesh mesh;
  nglMeshSection section;
  nglMeshSectionSlot slot;
};

struct city_region {
  alignas(16) uint8_t box[box_leaf_max_bytes] = {};
  uint32_t stamp = 0;
  std::unique_ptr<aligned_block> collision;
  std::unique_ptr<aligned_block> legos;
  std::vector<std::unique_ptr<city_mesh>> meshes;
  std::unique_ptr<city_mesh> lamp;
  std::vector<uint16_t> connections;
};

struct memory_city {
  explicit memory_city(const city_layout_desc& desc) : layout(city_generate(desc)) {
    regions.resize(layout.regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
      const city_region_layout& r = layout.regions[i];
      city_region& b = regions[i];
      aabb_large_leaf_init(b.box, 0, 0, nullptr, vector3d(r.centre[0], r.centre[1], r.centre[2]),
                           vector3d(r.half_extents[0], r.half_extents[1], r.half_extents[2]));
      b.collision = std::make_unique<aligned_block>(static_colgeom_write(city_region_static_collision(r)));
      static_colgeom_root_fix_up(b.collision->data, b.collision->size);
      b.legos = std::make_unique<aligned_block>(lego_map_write(city_region_legos(r)));
      lego_map_fix_up(b.legos->data, b.legos->size);
      for (const ngl_mesh_desc& m : city_region_meshes(layout, r)) b.meshes.push_back(std::make_unique<city_mesh>(m.sphere));
      b.lamp = std::make_unique<city_mesh>(city_lamp_mesh(layout, r).sphere);
      // Every street lamp is drawn as the region's lamp mesh.
      auto* map = reinterpret_cast<lego_map_root_node*>(b.legos->data);
      auto* records = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(map->legos));
      const auto lamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&b.lamp->mesh));
      for (uint32_t k = 0; k < map->small_count; ++k) std::memcpy(records + 32 * k + lego_render_object_at, &lamp, 4);
      if (r.column > 0) b.connections.push_back(static_cast<uint16_t>(i - 1));
      if (r.column + 1 < desc.columns) b.connections.push_back(static_cast<uint16_t>(i + 1));
      if (r.row > 0) b.connections.push_back(static_cast<uint16_t>(i - desc.columns));
      if (r.row + 1 < desc.rows) b.connections.push_back(static_cast<uint16_t>(i + desc.columns));
    }
    // The region map over the regions' bounds, as the region table builds it.
    block_bytes.resize(1 << 20);
    block = {static_cast<uint32_t>(block_bytes.size() - 16), 8,
             reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block_bytes.data()) + 15) & ~uintptr_t{15}),
             nullptr};
    block.cursor = block.base;
    std::vector<region_bounds_record> items(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
      items[i].region = &regions[i];
      leaf_node_get_world_aabb(regions[i].box, items[i].min, items[i].max);
    }
    map = region_grid_build(&block, items.data(), static_cast<uint32_t>(items.size()), 16);
  }

  city_region* at(const vector3d& p) {
    const float size = layout.desc.region_size;
    if (p.x < 0 || p.z < 0) return nullptr;
    const auto c = static_cast<uint32_t>(p.x / size), r = static_cast<uint32_t>(p.z / size);
    if (c >= layout.desc.columns || r >= layout.desc.rows) return nullptr;
    return &regions[r * layout.desc.columns + c];
  }

  city_layout layout;
  std::vector<city_region> regions;
  std::vector<uint8_t> block_bytes;
  region_list_block block{};
  region_grid* map = nullptr;
};

inline memory_city* the_city = nullptr;
inline matrix4x4 camera_matrix;

inline city_region* of(const region* r) { return reinterpret_cast<city_region*>(const_cast<region*>(r)); }
inline region* as_region(city_region* r) { return reinterpret_cast<region*>(r); }

inline region_record_services region_answers() {
  region_record_services s = region_records();
  s.is_loaded = [](const region* r) { return r != nullptr; };
  s.ground_height = [](const region*) { return 0.0f; };
  s.visibility_stamp = [](region* r) { return &of(r)->stamp; };
  s.bounds_leaf = [](const region* r) -> const void* { return of(r)->box; };
  s.static_leaf_tree = [](const region* r) { return static_colgeom_root_tree(of(r)->collision->data); };
  s.render_data = [](const region* r) -> const void* { return of(r)->legos->data; };
  s.mesh_count = [](const region* r) { return static_cast<uint32_t>(of(r)->meshes.size()); };
  s.mesh = [](const region* r, uint32_t i) -> void* { return &of(r)->meshes[i]->mesh; };
  s.lighting_word = [](const region*) { return 0u; };
  s.light_grid = [](const region*) -> const void* { return nullptr; };
  s.connection_count = [](const region* r) { return static_cast<uint32_t>(of(r)->connections.size()); };
  s.connected_region = [](const region* r, uint32_t i) {
    return as_region(&the_city->regions[of(r)->connections[i]]);
  };
  s.region_map = []() -> const void* { return the_city->map; };
  s.district_for_point = [](const vector3d& p) { return as_region(the_city->at(p)); };
  return s;
}

inline render_game_services camera_answers() {
  render_game_services s = render_game();
  s.view = [](camera*, camera_render_view* out) {
    out->entity = nullptr;
    out->world = &camera_matrix;
    out->fov = 69.0f;
    out->lens = 1.0f;
    return true;
  };
  s.find_district = [](const vector3d& p) { return as_region(the_city->at(p)); };
  return s;
}

// A camera at the height (40 units by default), turned by the yaw off the
// +x street's line towards +z (30 degrees by default, so that two sides and
// the roof of most buildings face it) and pitched by the pitch (a little down
// by default).
inline void place_camera(float x, float z, float height = 40.0f, float yaw = 0.5236f, float pitch = -0.25f) {
  camera_matrix.set_identity();
  const float cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw);
  const vector3d forward(cp * cy, sp, cp * sy);
  const vector3d right(sy, 0.0f, -cy);  // up x forward for a left-handed frame
  const vector3d up(forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                    forward.x * right.y - forward.y * right.x);
  camera_matrix.m[0][0] = right.x, camera_matrix.m[0][1] = right.y, camera_matrix.m[0][2] = right.z;
  camera_matrix.m[1][0] = up.x, camera_matrix.m[1][1] = up.y, camera_matrix.m[1][2] = up.z;
  camera_matrix.m[2][0] = forward.x, camera_matrix.m[2][1] = forward.y, camera_matrix.m[2][2] = forward.z;
  camera_matrix.m[3][0] = x, camera_matrix.m[3][1] = height, camera_matrix.m[3][2] = z;
}

}  // namespace city_view_fixture
