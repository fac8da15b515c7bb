/*
 * Tests light contexts and lights through the public calls on a real frame arena. The fixture
 * opens a new frame before each test, so each starts with a fresh default context and an empty
 * light list. The cases cover the default context's life across a frame start, linking, the
 * frustum test, the directional to point conversion and an arena too small for a second context.
 */
#include "render/ngl/meshes/ngl_lights.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

struct ngl_lights_test : ::testing::Test {
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override {
    // Detaches a block a test may have installed before the next frame is opened, so that frame
    // does not allocate from it.
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
  }
};

std::vector<nglLightRecord*> lights_of(nglLightContext* context) {
  std::vector<nglLightRecord*> out;
  // Stops at the context's own address; a test for null would run past the end and read the
  // context as a light. Use it only on lists whose lights were linked by nglAddLight.
  for (nglLightRecord* l = context->lights; l != ngl_light_list_end(context); l = l->next) out.push_back(l);
  return out;
}

TEST_F(ngl_lights_test, the_frame_start_makes_a_default_context_that_new_scenes_take) {
  nglLightContext* context = nglGetLightContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context, ngl_default_light_context());
  EXPECT_EQ(ngl_frame_light_contexts(), context);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(context) % 16, 0u);
  // Empty lists end at the context itself.
  EXPECT_EQ(static_cast<void*>(context->lights), static_cast<void*>(context));
  EXPECT_EQ(context->second, static_cast<void*>(context));
  for (float a : context->ambient) EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_EQ(nglGetRootScene()->light_context, context);
  EXPECT_EQ(nglListBeginScene(0)->light_context, context);

  // A second context is appended to the frame's list and becomes current.
  nglLightContext* ui = nglCreateLightContext();
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(nglGetLightContext(), ui);
  EXPECT_EQ(context->next_in_frame, ui);
  // The setter answers the context it replaces, so this one line checks the return value and
  // restores the first context.
  EXPECT_EQ(nglSetLightContext(context), ui);
  nglSetSceneLightContext(ui, nullptr);
  EXPECT_EQ(nglGetCurrentScene()->light_context, ui);

  // The next frame forgets them all: a new default context is current.
  nglSetLightContext(ui);
  // ui is made current first, so the checks below show that the frame start replaces the current
  // context and does not just leave the default in place.
  ngl_reset_frame();
  // Compared with ui and not with the first context, since a rewound arena may hand out the first
  // address again.
  EXPECT_NE(nglGetLightContext(), ui);
  EXPECT_EQ(nglGetLightContext(), ngl_default_light_context());
  // A null link on the first entry means the new frame's list holds one context.
  EXPECT_EQ(ngl_frame_light_contexts()->next_in_frame, nullptr);
}

TEST_F(ngl_lights_test, lights_link_into_the_current_context_only_when_asked_and_when_there_is_one) {
  nglLightContext* context = nglGetLightContext();
  // The low bits 0x7 have no meaning to the linking; they are there to show that the flags are
  // stored whole.
  nglLightRecord* sun = nglAddDirectionalLight(ngl_light_link_to_context | 0x7, vector4(0.0f, -1.0f, 0.0f, 0.0f),
                                               vector3d(0.5f, 0.25f, 1.0f));
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->light_kind, ngl_light_directional);
  EXPECT_EQ(sun->flags, ngl_light_link_to_context | 0x7u);
  EXPECT_FLOAT_EQ(sun->light_data->where[1], -1.0f);
  EXPECT_FLOAT_EQ(sun->light_data->colour[1], 0.25f);
  EXPECT_FLOAT_EQ(sun->light_data->colour[3], 1.0f);
  nglLightRecord* second = nglAddDirectionalLight(ngl_light_link_to_context, vector4(1.0f, 0.0f, 0.0f, 0.0f),
                                                  vector3d(1.0f, 1.0f, 1.0f));
  // The later light comes first because each one is pushed at the head.
  EXPECT_EQ(lights_of(context), (std::vector<nglLightRecord*>{second, sun}));
  EXPECT_EQ(sun->next, ngl_light_list_end(context));

  nglLightRecord* loose = nglAddDirectionalLight(0, vector4(1.0f, 0.0f, 0.0f, 0.0f), vector3d(1.0f, 1.0f, 1.0f));
  ASSERT_NE(loose, nullptr);
  // Null, not the list end: this tells an unlinked record from the last one in a list.
  EXPECT_EQ(loose->next, nullptr);
  EXPECT_EQ(lights_of(context).size(), 2u);

  // No current context: the record comes back unlinked.
  nglSetLightContext(nullptr);
  // The null data is only stored by nglAddLight, so this case needs no data block.
  nglLightRecord* orphan = nglAddLight(ngl_light_point, nullptr, ngl_light_link_to_context);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->next, nullptr);
  EXPECT_EQ(lights_of(context).size(), 2u);
}

TEST_F(ngl_lights_test, a_point_light_outside_a_frustum_plane_adds_nothing) {
  // The root looks along +z from the origin (near 1, far 10000).
  nglLightContext* context = nglGetLightContext();
  struct row {
    vector3d position;
    float radius;
    bool added;
  };
  // With the near plane at z = 1, a centre at z = -5 lies 6 units outside: radius 1 leaves the
  // sphere 5 units short, while radius 7 brings it 1 unit inside.
  const row rows[] = {
      {vector3d(0.0f, 0.0f, 20.0f), 1.0f, true},
      {vector3d(0.0f, 0.0f, -5.0f), 1.0f, false},   // behind the near plane
      {vector3d(0.0f, 0.0f, -5.0f), 7.0f, true},    // reaches across it
      {vector3d(500.0f, 0.0f, 20.0f), 5.0f, false},  // off to the side
      {vector3d(0.0f, 0.0f, 20000.0f), 5.0f, false},  // beyond the far plane
  };
  size_t linked = 0;
  for (const row& r : rows) {
    nglLightRecord* light = nglAddPointLight(ngl_light_link_to_context, r.position, 0, r.radius, vector3d(1, 0, 0));
    EXPECT_EQ(light != nullptr, r.added) << r.position.x << " " << r.position.z;
    if (light == nullptr) continue;
    // Counts the lights really returned, so the last check catches a rejected light that was
    // linked all the same.
    ++linked;
    EXPECT_EQ(light->light_kind, ngl_light_point);
    EXPECT_FLOAT_EQ(light->light_data->where[2], r.position.z);
    EXPECT_FLOAT_EQ(light->light_data->where[3], r.radius);
    EXPECT_FLOAT_EQ(light->light_data->colour[3], 1.0f);
  }
  EXPECT_EQ(lights_of(context).size(), linked);
}

TEST_F(ngl_lights_test, a_directional_light_seen_as_a_point_light_lies_far_along_its_direction) {
  nglLightRecord* sun = nglAddDirectionalLight(0, vector4(0.0f, -1.0f, 0.0f, 0.0f), vector3d(0.5f, 0.5f, 0.5f));
  nglLightData out{};
  const nglLightData* as_point = nglLightAsPoint(&out, sun, vector3d(1.0f, 2.0f, 3.0f));
  ASSERT_EQ(as_point, &out);
  EXPECT_FLOAT_EQ(out.where[0], 1.0f);
  // At this size the 2 is below float precision; the expected value rounds the same way as the
  // code's.
  EXPECT_FLOAT_EQ(out.where[1], 2.0f + 1e12f);
  EXPECT_FLOAT_EQ(out.where[3], 1e24f);
  EXPECT_FLOAT_EQ(out.colour[0], 0.5f);
  EXPECT_FLOAT_EQ(out.colour[3], 1.0f);

  // Placed inside the frustum, since a culled light would be null and leave nothing to convert.
  nglLightRecord* lamp = nglAddPointLight(0, vector3d(0.0f, 0.0f, 20.0f), 0, 2.0f, vector3d(1, 1, 1));
  ASSERT_NE(lamp, nullptr);
  // Pointer equality shows that a point light's own data comes back, not a copy in out.
  EXPECT_EQ(nglLightAsPoint(&out, lamp, vector3d(0, 0, 0)), lamp->light_data);
  // Kind 7 is neither point nor directional, and its null data is never read because the kind is
  // checked first.
  nglLightRecord* odd = nglAddLight(7, nullptr, 0);
  EXPECT_EQ(nglLightAsPoint(&out, odd, vector3d(0, 0, 0)), nullptr);
}

TEST_F(ngl_lights_test, a_full_arena_makes_no_context_and_keeps_the_current_one) {
  // The context takes 80 of the 96 bytes, leaving 16: too few for another context or for a light's
  // 32 bytes of data. The block is static so that it outlives the test body until TearDown
  // detaches it.
  alignas(16) static uint8_t block[96];
  ngl_frame_arena_set(block, sizeof block);
  nglGetRootScene();  // a frame opens in the small block: its context fits, its root does not
  nglLightContext* context = nglGetLightContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(nglCreateLightContext(), nullptr);
  EXPECT_EQ(nglGetLightContext(), context);
  EXPECT_EQ(nglAddDirectionalLight(ngl_light_link_to_context, vector4(0, 1, 0, 0), vector3d(1, 1, 1)), nullptr);
  // The failed add must leave the list as it was, still ending at the context.
  EXPECT_EQ(lights_of(context).size(), 0u);
}

}  // namespace
