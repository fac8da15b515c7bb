#include "ai/traffic/traffic_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "render/ngl/ngl.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/shaders/lod_mesh_instance_node.h"

namespace {

class TrafficRender : public ::testing::Test {
 protected:
  void SetUp() override {
    traffic_start();
    traffic_clear_all();
    ngl_frame_arena_reset();
    ngl_scene_frame_begin();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    // One plane that matters: x >= 0 is inside; the others hold everything.
    for (vector4& p : scene->frustum) p = vector4(0, 1, 0, -1e6f);
    scene->frustum[0] = vector4(1, 0, 0, 0);
    model.tint = 0x00FF8000u;  // red 0, green 128, blue 255
    model.instancing = reinterpret_cast<lod_mesh_instancing_record*>(&key_word);
  }
  void TearDown() override {
    // The records taken here are in no lane's list, so clearing the lanes
    // would leave them to the next test.
    for (traffic_vehicle* r : taken) traffic_free_record(traffic_manager_get(), r);
    traffic_clear_all();
    nglListEndScene();
  }
  traffic_vehicle* record(float x, float fade, int16_t lod = 1, const vehicle_model* type = nullptr) {
    traffic_manager& m = traffic_manager_get();
    traffic_vehicle* r = traffic_take_record(m);
    r->transform.set_identity();
    r->transform.m[3][0] = x;
    r->transform.m[3][1] = 2.0f;
    r->fade = fade;
    r->lod_state = lod;
    r->vehicle_type = type != nullptr ? type : &model;
    r->handle = m.handles.take(r);
    taken.push_back(r);
    return r;
  }
  std::vector<traffic_vehicle*> taken;
  uint32_t count(const ngl_node_list& list) { return list.count; }
  nglScene* scene = nullptr;
  vehicle_model model{};
  uint64_t key_word = 0;
};

// 10 units of slack beyond each plane: 9 behind is drawn, 11 behind is not
// and loses its visible flag.
TEST_F(TrafficRender, TheFrustumHasTenUnitsOfSlack) {
  traffic_vehicle* near = record(-9.0f, 1.0f);
  traffic_vehicle* far = record(-11.0f, 1.0f);
  far->flags |= traffic_flag_in_view;
  traffic_render_light_vehicles(traffic_manager_get());
  EXPECT_NE(near->flags & traffic_flag_in_view, 0u);
  EXPECT_EQ(far->flags & traffic_flag_in_view, 0u);
  EXPECT_EQ(traffic_render_tally_get().opaque, 1u);
}

// Fade 0 and states 0 and 6 are never drawn; fade 0.5 goes to the fading
// node (sorted at 200), fade 1 to the opaque one; each instance is the
// transposed transform and tint / 255 with the fade.
TEST_F(TrafficRender, FadesPickTheNodeAndInstancesCarryTintAndFade) {
  record(5.0f, 0.0f);
  record(5.0f, 1.0f, 0);
  record(5.0f, 1.0f, 6);
  record(5.0f, 0.5f);
  traffic_vehicle* shown = record(7.0f, 1.0f);
  traffic_render_light_vehicles(traffic_manager_get());
  EXPECT_EQ(traffic_render_tally_get().opaque, 1u);
  EXPECT_EQ(traffic_render_tally_get().fading, 1u);
  ASSERT_EQ(count(scene->opaque), 1u);
  ASSERT_EQ(count(scene->transparent), 1u);
  auto* fading = static_cast<qn_lod_mesh_instance_node*>(scene->transparent.head);
  EXPECT_EQ(fading->kind, qn_lod_mesh_instance_node::kind_fading);
  EXPECT_EQ(ngl_key_float(fading->key), 200.0f);
  EXPECT_EQ(fading->instances[0].tint_fade.w, 0.5f);
  auto* opaque = static_cast<qn_lod_mesh_instance_node*>(scene->opaque.head);
  EXPECT_EQ(opaque->kind, qn_lod_mesh_instance_node::kind_opaque);
  EXPECT_EQ(opaque->record, model.instancing);
  const lod_mesh_instance& i = opaque->instances[0];
  EXPECT_EQ(i.transform.m[0][3], shown->transform.m[3][0]) << "transposed";
  EXPECT_EQ(i.transform.m[1][3], 2.0f);
  EXPECT_FLOAT_EQ(i.tint_fade.x, 0.0f);
  EXPECT_FLOAT_EQ(i.tint_fade.y, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(i.tint_fade.z, 1.0f);
  EXPECT_EQ(i.tint_fade.w, 1.0f);
}

// Records of a 33rd model in view are not drawn this frame, and counted.
TEST_F(TrafficRender, ModelsBeyondThirtyTwoWaitAFrame) {
  static vehicle_model models[33];
  static uint64_t keys[33];
  for (int k = 0; k < 33; ++k) {
    models[k].instancing = reinterpret_cast<lod_mesh_instancing_record*>(&keys[k]);
    record(5.0f, 1.0f, 1, &models[k]);
  }
  traffic_render_light_vehicles(traffic_manager_get());
  EXPECT_EQ(traffic_render_tally_get().opaque, 32u);
  EXPECT_EQ(traffic_render_tally_get().skipped_types, 1u);
  EXPECT_EQ(count(scene->opaque), 32u);
}

// Headlights are drawn outside (0.25, 0.75) of the day: at 6:00 exactly,
// not at 6:01; at most 212 of 300 vehicles.
TEST_F(TrafficRender, HeadlightsAtNightUpToTheBatch) {
  for (int k = 0; k < 300; ++k) record(static_cast<float>(k), 1.0f);
  static float seconds = 0.0f;
  ai_world_services world = ai_world();
  world.game_seconds = [] { return seconds; };
  scoped_install<ai_world_services> clock{ai_world, world};
  const struct {
    float seconds;
    uint32_t headlights;
  } rows[] = {{6.0f * 3600.0f, 212u}, {6.0f * 3600.0f + 60.0f, 0u}, {0.0f, 212u}, {18.0f * 3600.0f, 212u}};
  for (const auto& row : rows) {
    seconds = row.seconds;
    render_vehicle_headlights();
    EXPECT_EQ(traffic_render_tally_get().headlights, row.headlights) << row.seconds;
  }
}

}  // namespace
