#include "render/shaders/instance_light_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"

namespace {

struct light_selection : ::testing::Test {
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  nglScene* previous = nullptr;
  alignas(64) nglMeshInstance instance = {};
  nglMesh mesh = {};
  nglMeshSection section = {};

  void SetUp() override {
    previous = nglSetCurrentScene(scene.get());
    nglSetLightContext(nullptr);
    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][0] = 100.0f;  // the instance stands at x = 100
    instance.mesh = &mesh;
    instance.scale = 1.0f;
    mesh.sphere = {0, 0, 0, 10};
    section.sphere = {5, 0, 0, 1};  // the section's sphere: centre x = 105, radius 1
  }
  void TearDown() override {
    nglSetLightContext(nullptr);
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
  }
  // A light record of the kind at x, with the radius.
  static nglLightRecord* add(uint32_t kind, float x, float radius) {
    auto* data = static_cast<nglLightData*>(render_list_alloc(sizeof(nglLightData), 16));
    *data = {{x, 0, 0, radius}, {1, 1, 1, 1}};
    return nglAddLight(kind, data, ngl_light_link_to_context);
  }
};

TEST_F(light_selection, CountsThePointLightsThatReachTheSection) {
  struct {
    uint32_t kind;
    float x;
    float radius;
    bool counted;
  } lights[] = {
      {ngl_light_point, 105.0f, 0.5f, true},     // inside
      {ngl_light_point, 110.0f, 4.0f, true},     // spheres touching: 5 = 4 + 1
      {ngl_light_point, 110.0f, 3.9f, false},    // just short
      {ngl_light_point, 100.0f, 3.0f, false},    // would reach the mesh's sphere, not the section's
      {ngl_light_directional, 105.0f, 1.0f, false},
  };
  nglCreateLightContext();
  uint32_t expected = 0;
  for (const auto& l : lights) {
    add(l.kind, l.x, l.radius);
    expected += l.counted;
    EXPECT_EQ(instance_light_selection(&instance, &section), expected) << l.x << " " << l.radius;
    EXPECT_EQ(instance.point_light_count, expected);
  }
  // Without a section the mesh's sphere decides.
  EXPECT_EQ(instance_light_selection(&instance, nullptr), 4u);
}

TEST_F(light_selection, TheScenesContextAndAtMostEight) {
  nglLightContext* crowded = nglCreateLightContext();
  for (int i = 0; i < 12; ++i) add(ngl_light_point, 105.0f, 1.0f);
  EXPECT_EQ(instance_light_selection(&instance, &section), instance_light_limit);

  // The scene's own context, when it names one, over the current context.
  nglLightContext* empty = nglCreateLightContext();
  EXPECT_EQ(nglGetLightContext(), empty);
  EXPECT_EQ(instance_light_selection(&instance, &section), 0u);
  scene->light_context = crowded;
  EXPECT_EQ(instance_light_selection(&instance, &section), instance_light_limit);

  // No context at all: no lights, and the count says so.
  scene->light_context = nullptr;
  nglSetLightContext(nullptr);
  EXPECT_EQ(instance_light_selection(&instance, &section), 0u);
  EXPECT_EQ(instance.point_light_count, 0u);
}

// Where each light record stands in the context's list.
uint32_t position_in(const nglLightContext* context, const nglLightRecord* record) {
  uint32_t position = 0;
  for (const nglLightRecord* r = context->lights; r != record; r = r->next) ++position;
  return position;
}

// The indices name the lights taken, in list order; the ninth reaching
// light is left out of both the count and the indices.
TEST_F(light_selection, TheIndicesAreTheListPositionsOfTheLightsTaken) {
  nglLightContext* context = nglCreateLightContext();
  std::vector<nglLightRecord*> reaching;
  for (int i = 0; i < 12; ++i) {
    nglLightRecord* far = add(ngl_light_point, 200.0f, 1.0f);
    nglLightRecord* sun = add(ngl_light_directional, 105.0f, 1.0f);
    (void)far, (void)sun;
    reaching.push_back(add(ngl_light_point, 105.0f, 1.0f));
  }
  std::vector<uint32_t> positions;
  for (nglLightRecord* r : reaching) positions.push_back(position_in(context, r));
  std::sort(positions.begin(), positions.end());
  instance_light_set set;
  std::memset(&set, 0xEE, sizeof set);
  EXPECT_EQ(instance_light_selection(&instance, &section, &set), instance_light_limit);
  ASSERT_EQ(set.count, instance_light_limit);
  for (uint32_t i = 0; i < instance_light_limit; ++i) EXPECT_EQ(set.index[i], positions[i]) << i;
}

// Each light taken lands in the renderer's point-light table at its list
// position, with its radius in w and its colour, and the instance's indices
// name those slots; the effect shaders read nothing else.
TEST_F(light_selection, TheTakenLightsFillThePointLightTableTheIndicesName) {
  nglCreateLightContext();
  struct {
    float x, radius;
    float colour[4];
  } lights[] = {{105.0f, 1.0f, {1.0f, 0.5f, 0.25f, 1.0f}},
                {300.0f, 1.0f, {9.0f, 9.0f, 9.0f, 1.0f}},  // out of reach: its slot is not written
                {104.0f, 2.5f, {0.0f, 0.75f, 1.0f, 1.0f}}};
  for (const auto& l : lights) {
    auto* data = static_cast<nglLightData*>(render_list_alloc(sizeof(nglLightData), 16));
    *data = {{l.x, 0, 0, l.radius}, {l.colour[0], l.colour[1], l.colour[2], l.colour[3]}};
    nglAddLight(ngl_light_point, data, ngl_light_link_to_context);
  }
  for (ngl_point_light& p : ngl_point_lights) p = {vector4(-7, -7, -7, -7), vector4(-7, -7, -7, -7)};
  ASSERT_EQ(instance_light_selection(&instance, &section), 2u);
  // The list is newest first: the third light at position 0, the first at 2.
  const struct {
    uint32_t light, slot;
  } taken[] = {{2, 0}, {0, 2}};
  for (uint32_t k = 0; k < 2; ++k) {
    const auto& l = lights[taken[k].light];
    EXPECT_EQ(instance.point_light_index[k], taken[k].slot) << k;
    const ngl_point_light& p = ngl_point_lights[instance.point_light_index[k]];
    EXPECT_TRUE(vector4_equal(p.position, vector4(l.x, 0, 0, l.radius))) << k;
    EXPECT_TRUE(vector4_equal(p.colour, vector4(l.colour[0], l.colour[1], l.colour[2], l.colour[3]))) << k;
  }
  EXPECT_TRUE(vector4_equal(ngl_point_lights[1].position, vector4(-7, -7, -7, -7)));
}

// A reaching light past the table's end has no slot to be named by: it is
// left out of the selection, and the selection says so once.
TEST_F(light_selection, ALightPastTheTableIsLeftOutAndReportedOnce) {
  std::vector<std::string> messages;
  static std::vector<std::string>* sink = nullptr;
  sink = &messages;
  auto* saved = platform_hooks.message_output;
  platform_hooks.message_output = [](const char* text) { sink->emplace_back(text); };
  nglCreateLightContext();
  add(ngl_light_point, 105.0f, 1.0f);  // the oldest: last in the list
  for (uint32_t i = 0; i < ngl_point_light_capacity; ++i) add(ngl_light_point, 500.0f, 1.0f);
  add(ngl_light_point, 105.0f, 1.0f);  // the newest: position 0
  EXPECT_EQ(instance_light_selection(&instance, &section), 1u);
  EXPECT_EQ(instance.point_light_index[0], 0u);
  EXPECT_EQ(instance_light_selection(&instance, &section), 1u);
  platform_hooks.message_output = saved;
  const auto reports = std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
    return m.find("more than 256 lights") != std::string::npos;
  });
  EXPECT_EQ(reports, 1);
}

// The effect nodes' gather: a point of the mesh through the instance's
// matrix, and the light radii times the instance's uniform scale only when
// its parameter block says it is scaled. Lives with the selection it shares.
TEST_F(light_selection, EffectNodesGatherAtAPointWithTheScaledLightRadius) {
  mesh_instance_record params = {};
  instance.params = reinterpret_cast<uint32_t*>(&params);
  instance.scale = 2.0f;
  const vector4 point(5.0f, 0.0f, 0.0f, 1.0f);  // world x = 105
  struct {
    uint32_t flags;
    float x, radius;
    uint32_t expected;
  } const cases[] = {
      {ngl_instance_scaled, 108.0f, 1.5f, 1},  // 1.5 × 2 reaches the 3 between
      {ngl_instance_scaled, 108.0f, 1.4f, 0},
      {0, 108.0f, 1.5f, 0},  // unscaled: the radius as it is
      {0, 108.0f, 3.0f, 1},
  };
  for (const auto& c : cases) {
    nglCreateLightContext();
    add(ngl_light_point, c.x, c.radius);
    params.flags = c.flags;
    instance_light_set set = {};
    EXPECT_EQ(fx_gather_instance_lights(&instance, point, &set), c.expected) << c.flags << " " << c.radius;
    EXPECT_EQ(set.count, c.expected);
    EXPECT_EQ(instance.point_light_count, c.expected);
    if (c.expected == 1) {
      EXPECT_EQ(set.index[0], 0u);
    }
  }
  instance_light_set set = {};
  set.count = 5;
  EXPECT_EQ(fx_gather_instance_lights(nullptr, point, &set), 0u);
  EXPECT_EQ(set.count, 0u);
}

}  // namespace
