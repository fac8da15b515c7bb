#include "render/postprocess/requests/post_process_mixer.h"

#include <gtest/gtest.h>

#include "entity/handles/entity_handle.h"
#include "render/city/view/world_view.h"

namespace {

TEST(post_process_mixer, the_blend_moves_the_base_by_each_weight_towards_its_request) {
  struct request {
    float value, weight;
  };
  struct row {
    std::vector<request> requests;
    float expected;
  };
  const row rows[] = {
      {{}, 2.0f},
      {{{5, 1.0f}}, 5.0f},
      {{{5, 0.5f}}, 3.5f},
      {{{5, 1.0f}, {7, 1.0f}}, 6.0f},
      {{{5, 0.00002f}, {7, 0.00003f}}, 2.0f},  // the weights add up to less than 0.0001
      {{{5, 0.0f}}, 2.0f},
  };
  for (const row& r : rows) {
    post_process_mixer mixer;
    mixer.parameters[14].base = 2.0f;
    for (const request& q : r.requests) {
      uint32_t id = mixer.add_request(14, q.value, 0, nullptr);
      ASSERT_NE(id, 0u);
      mixer.set_weight(14, q.weight, id);
    }
    EXPECT_NEAR(mixer.evaluate(14), r.expected, 1e-5f) << r.requests.size();
  }
}

TEST(post_process_mixer, ten_requests_a_parameter_ids_never_0_and_a_second_removal_changes_nothing) {
  post_process_mixer mixer;
  uint32_t ids[10];
  for (uint32_t& id : ids) {
    id = mixer.add_request(3, 1.0f, 0, nullptr);
    EXPECT_NE(id, 0u);
  }
  EXPECT_EQ(mixer.add_request(3, 1.0f, 0, nullptr), 0u);
  mixer.remove_request(3, ids[4]);
  EXPECT_EQ(mixer.parameters[3].active, 9u);
  mixer.remove_request(3, ids[4]);
  mixer.remove_request(3, 9999);
  EXPECT_EQ(mixer.parameters[3].active, 9u);
  // The freed slot takes the next request, under a fresh id.
  const uint32_t again = mixer.add_request(3, 2.0f, 0, nullptr);
  EXPECT_EQ(mixer.parameters[3].slots[4].id, again);
  EXPECT_NE(again, ids[4]);

  post_process_mixer wrapping;
  wrapping.parameters[0].id_counter = 0xFFFFFFFFu;
  EXPECT_EQ(wrapping.add_request(0, 1.0f, 0, nullptr), 1u);
  EXPECT_EQ(wrapping.add_request(post_process_mixer::parameter_count, 1.0f, 0, nullptr), 0u);
}

TEST(post_process_mixer, defaults_and_preset_source_kinds) {
  post_process_mixer mixer;
  EXPECT_FLOAT_EQ(mixer.evaluate(1), 32.0f);
  EXPECT_FLOAT_EQ(mixer.evaluate(7), 4.5f);
  EXPECT_FLOAT_EQ(mixer.evaluate(11), 1000.0f);
  EXPECT_FLOAT_EQ(mixer.evaluate(30), 0.6f);
  struct row {
    uint32_t parameter, kind;
  };
  for (row r : {row{5, 3}, row{30, 3}, row{33, 3}, row{8, 1}, row{34, 1}, row{9, 2}, row{35, 2}, row{10, 4},
                row{0, 0}, row{36, 0}})
    for (const post_process_mixer::slot& s : mixer.parameters[r.parameter].slots) EXPECT_EQ(s.kind, r.kind) << r.parameter;
  mixer.clear(10);
  EXPECT_EQ(mixer.parameters[10].slots[0].kind, 0u);
  EXPECT_FLOAT_EQ(mixer.parameters[10].base, 0.0f);
}

TEST(post_process_mixer, measured_sources_read_the_point_against_the_camera) {
  entity_handle_table_init();
  g_world_view.camera.set_identity();
  g_world_view.camera.m[3][0] = 0.0f;
  g_world_view.camera.m[3][2] = -10.0f;
  post_process_mixer mixer;
  const float point[4] = {0.0f, 0.0f, 10.0f, 0.0f};
  // A handle that resolves to no entity: the point is taken as it is.
  const entity_handle gone = 0x8001;
  post_process_mixer::slot depth = {{point[0], point[1], point[2], 0}, 1, 1, 1.0f, 3.0f, 4, gone};
  EXPECT_FLOAT_EQ(mixer.source_value(depth), 20.0f);
  post_process_mixer::slot size = depth;
  size.kind = post_process_mixer::kind_angular_size;
  EXPECT_FLOAT_EQ(mixer.source_value(size), 2.0f * 3.0f / 20.0f);
  // Without an entity handle every kind gives the value.
  size.entity = 0;
  EXPECT_FLOAT_EQ(mixer.source_value(size), 3.0f);
  entity_handle_table_free();
}

}  // namespace
