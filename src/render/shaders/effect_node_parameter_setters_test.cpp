#include "render/shaders/effect_node_parameter_setters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"

namespace {

struct fx_setters : ::testing::Test {
  std::unique_ptr<fx_memory> memory = std::make_unique<fx_memory>();
  std::vector<nglFXEffect*> loaded;
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  nglScene* previous = nullptr;
  alignas(64) nglMeshInstance instance = {};
  mesh_instance_record params = {};
  nglMesh mesh = {};
  nglMeshSection section = {};

  void SetUp() override {
    previous = nglSetCurrentScene(scene.get());
    // A view 5 along z from the world's origin, a clip matrix that doubles.
    scene->view.set_identity();
    scene->view.m[3][2] = 5.0f;
    scene->world_to_target.set_identity();
    for (int i = 0; i < 3; ++i) scene->world_to_target.m[i][i] = 2.0f;
    // The instance: scaled by 2 along x, moved to (1, 2, 3).
    instance.local_to_world.set_identity();
    instance.local_to_world.m[0][0] = 2.0f;
    instance.local_to_world.m[3][0] = 1.0f;
    instance.local_to_world.m[3][1] = 2.0f;
    instance.local_to_world.m[3][2] = 3.0f;
    params.flags = ngl_instance_scaled;
    params.scale[0] = 2.0f, params.scale[1] = 1.0f, params.scale[2] = 1.0f;
    instance.params = reinterpret_cast<uint32_t*>(&params);
    instance.mesh = &mesh;
    instance.scale = 2.0f;
    mesh.sphere = {7, 8, 9, 1};
    mesh.extents = {0.5f, 0.25f, 0.125f, 0};
    section.sphere = {0, 0, 4, 1};
  }
  void TearDown() override {
    nglSetCurrentScene(previous);
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) ngl_fx_unload_effect(*it);
  }
  nglFXEffect* load(const std::vector<fx_param_desc>& types, uint32_t flags = 0) {
    nglFXEffect* e = fx_build(*memory, "setters", {"t"}, 1, types);
    EXPECT_TRUE(fx_load(*memory, e));
    e->effect_flags |= flags;
    loaded.push_back(e);
    // Every value starts out as a marker the fillers overwrite or leave.
    for (uint32_t i = 0; i < e->parameter_count; ++i) {
      float* v = values(e, i);
      for (uint32_t k = 0; k < e->parameters[i].value_size / 4; ++k) v[k] = -99.0f;
    }
    return e;
  }
  static float* values(nglFXEffect* e, uint32_t param) { return static_cast<float*>(e->parameters[param].value); }
  static std::vector<float> read(nglFXEffect* e, uint32_t param, int floats = 16) {
    const float* v = values(e, param);
    return std::vector<float>(v, v + floats);
  }
};

TEST_F(fx_setters, WorldMatricesInTheirForms) {
  nglFXEffect* e = load({{31, "w_t34", 64}, {32, "inv_t34", 64}, {33, "w_f", 64}, {34, "inv_f", 64},
                         {43, "wv_t34", 64}, {45, "wv_f", 64}, {51, "wvp_t", 64}, {53, "wvp", 64}});
  set_fx_parameters(e, &instance, &section);
  // W as three rows of its columns, then (0, 0, 0, 1).
  EXPECT_EQ(read(e, 0), (std::vector<float>{2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
  // The unscaled matrix's inverse: identity axes at (-1, -2, -3).
  EXPECT_EQ(read(e, 1), (std::vector<float>{1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1}));
  EXPECT_EQ(read(e, 2), (std::vector<float>{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
  EXPECT_EQ(read(e, 3), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}));
  // W × V moves the position 5 further along z.
  EXPECT_EQ(read(e, 4), (std::vector<float>{2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 8, 0, 0, 0, 1}));
  EXPECT_EQ(read(e, 5), (std::vector<float>{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 8, 1}));
  // W × VP, transposed and as it is.
  EXPECT_EQ(read(e, 6), (std::vector<float>{4, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1}));
  EXPECT_EQ(read(e, 7), (std::vector<float>{4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
}

// The general filler writes the skinning weight count and the identities;
// the subset and depth-only fillers leave them.
TEST_F(fx_setters, WhatEachFillerWrites) {
  nglFXEffect* e = load({{17, "weights", 16}, {52, "identity", 64}, {31, "world", 64}});
  section.bone_count = 0;
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], -99.0f);
  EXPECT_EQ(values(e, 1)[0], -99.0f);
  EXPECT_EQ(values(e, 2)[0], 2.0f);
  set_fx_parameters_depth_only(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], -99.0f);
  set_fx_parameters(e, &instance, &section);
  EXPECT_EQ(read(e, 0, 4), (std::vector<float>{1, -99, -99, -99}));
  EXPECT_EQ(read(e, 1), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  static const uint16_t bones[] = {0};
  section.bones = bones;
  section.bone_count = 1;
  set_fx_parameters(e, &instance, &section);
  EXPECT_EQ(values(e, 0)[0], 4.0f);
}

// The bone palette goes to the renderer's bone-array storage, never into
// the parameter's own value.
TEST_F(fx_setters, TheBonePaletteGoesToTheBoneStorage) {
  nglFXEffect* e = load({{16, "bones", 48}});
  ngl_fx_bone_count = 0;
  set_fx_parameters_depth_only(e, &instance, &section);
  EXPECT_EQ(ngl_fx_bone_count, 2u);  // a section without bones: the instance transform twice
  EXPECT_EQ(ngl_fx_bone_array[0], 2.0f);
  EXPECT_EQ(ngl_fx_bone_array[3], 1.0f);
  EXPECT_EQ(values(e, 0)[0], -99.0f);
}

// Effects with compressed positions get the mesh's position scale and
// offset; others keep what those parameters hold.
TEST_F(fx_setters, DecompressionValuesOfCompressedEffects) {
  nglFXEffect* e = load({{122, "scale", 16}, {123, "offset", 16}}, ngl_fx_param_subset | ngl_fx_compressed);
  set_fx_parameters_subset(e, &instance, &section);
  EXPECT_EQ(read(e, 0, 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 0}));
  EXPECT_EQ(read(e, 1, 4), (std::vector<float>{7, 8, 9, 1}));
  nglFXEffect* plain = load({{122, "scale", 16}, {123, "offset", 16}});
  set_fx_parameters(plain, &instance, &section);
  EXPECT_EQ(values(plain, 0)[0], -99.0f);
  EXPECT_EQ(values(plain, 1)[0], -99.0f);
}

}  // namespace
