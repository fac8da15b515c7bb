// For the world render passes' tests: meshes whose sections a recording
// shader draws, a scene with a box frustum, and a small world of regions
// answering through the region services.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "physics/collision/static_world/region_lists.h"

namespace passes_test {

class recording_shader final : public nglShader {
 public:
  void init() override {}
  const named_hash* get_name() override {
    static named_hash name("passes_test_shader");
    return &name;
  }
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override {
    made.push_back({instance, section, material});
  }
  struct made_node {
    nglMeshInstance* instance;
    nglMeshSection* section;
    nglMaterial* material;
  };
  std::vector<made_node> made;
};

// A mesh of `count` sections at a world sphere, every section of the given
// material.
struct test_mesh {
  test_mesh(uint32_t count, float x, float y, float z, float radius, nglMaterial* material)
      : sections(count), slots(count) {
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    mesh.name.text = const_cast<char*>("passes_test_mesh");
    mesh.section_count = count;
    mesh.sections = slots.data();
    mesh.sphere = {x, y, z, radius};
    mesh.last_frame = -1;
    for (uint32_t i = 0; i < count; ++i) {
      std::memset(static_cast<void*>(&sections[i]), 0, sizeof sections[i]);
      sections[i].sphere = {0, 0, 0, 1};
      sections[i].material = material;
      slots[i] = {1, &sections[i]};
    }
  }
  nglMesh mesh;
  std::vector<nglMeshSection> sections;
  std::vector<nglMeshSectionSlot> slots;
};

// The box |x|, |y|, |z| <= half around the origin (inside when n.p >= d).
inline void set_box_frustum(nglScene* scene, float half) {
  const vector4 planes[6] = {{1, 0, 0, -half}, {-1, 0, 0, -half}, {0, 1, 0, -half},
                             {0, -1, 0, -half}, {0, 0, 1, -half}, {0, 0, -1, -half}};
  for (int i = 0; i < 6; ++i) scene->frustum[i] = planes[i];
  scene->dirty = 0;
}

// Regions of a test world: loaded or not, their static meshes and lighting.
struct test_region {
  bool loaded = true;
  float ground = 0.0f;
  std::vector<nglMesh*> meshes;
  uint32_t lighting = 0;
};

struct test_world {
  std::map<const region*, test_region> regions;
  region* add(uint32_t index) {
    region* r = reinterpret_cast<region*>(static_cast<uintptr_t>(0x1000 + 0x10 * index));
    regions[r];
    return r;
  }
  test_region& of(const region* r) { return regions[r]; }
};
inline test_world* current_world = nullptr;

inline region_record_services test_services() {
  region_record_services s = region_records();
  s.is_loaded = [](const region* r) { return current_world->of(r).loaded; };
  s.ground_height = [](const region* r) { return current_world->of(r).ground; };
  s.mesh_count = [](const region* r) { return static_cast<uint32_t>(current_world->of(r).meshes.size()); };
  s.mesh = [](const region* r, uint32_t i) -> void* { return current_world->of(r).meshes[i]; };
  s.lighting_word = [](const region* r) { return current_world->of(r).lighting; };
  return s;
}

}  // namespace passes_test
