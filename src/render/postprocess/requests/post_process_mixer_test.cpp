/*
 * Checks the mixer's blend, its slot and id bookkeeping, its presets and its measured sources,
 * first through the class and then through the blend_slot functions. Each case builds its own
 * table on the stack, so nothing carries over through the process-wide mixer. The blend cases are
 * tables of requests and expected results, run by one loop that adds each request and then weights
 * it. The measured case is the exception to this isolation: it sets the global camera and needs
 * the entity handle table in place.
 */
#include "render/postprocess/requests/post_process_mixer.h"

#include <gtest/gtest.h>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "render/city/view/world_view.h"

namespace {

// Parameter 14 has the plain value kind, so the request values enter the blend unmeasured. With
// base 2, a request of 5 at weight 1 replaces the base, at 0.5 it gives 3.5, and requests of 5 and
// 7 at full weight average to 6.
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
    // Replaces the default base of 0, so that a result falling back to the base can be told from a
    // blend that came out as zero.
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
  // The table refuses an eleventh request with 0 and does not push out an older one.
  EXPECT_EQ(mixer.add_request(3, 1.0f, 0, nullptr), 0u);
  mixer.remove_request(3, ids[4]);
  EXPECT_EQ(mixer.parameters[3].active, 9u);
  // The freed slot still holds this id, so the count stays at 9 only because removal also checks
  // the state.
  mixer.remove_request(3, ids[4]);
  mixer.remove_request(3, 9999);
  EXPECT_EQ(mixer.parameters[3].active, 9u);
  // The freed slot takes the next request, under a fresh id.
  const uint32_t again = mixer.add_request(3, 2.0f, 0, nullptr);
  // Slots fill from the front, so the fifth request sat in slot 4, and that is now the one free
  // slot.
  EXPECT_EQ(mixer.parameters[3].slots[4].id, again);
  EXPECT_NE(again, ids[4]);

  post_process_mixer wrapping;
  // One step below the wrap: the next increment gives 0, which is skipped, so the request gets id
  // 1.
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
  // Clearing is not a return to the defaults: parameter 10 loses its preset depth kind and its
  // slots become plain value slots.
  mixer.clear(10);
  EXPECT_EQ(mixer.parameters[10].slots[0].kind, 0u);
  EXPECT_FLOAT_EQ(mixer.parameters[10].base, 0.0f);
}

TEST(post_process_mixer, measured_sources_read_the_point_against_the_camera) {
  // source_value looks the handle up before it checks anything else, so the table has to exist for
  // every call below.
  entity_handle_table_init();
  g_world_view.camera.set_identity();
  g_world_view.camera.m[3][0] = 0.0f;
  // The camera stands at z = -10 with identity axes, looking along +z, so the point at z = 10 lies
  // 20 units straight ahead.
  g_world_view.camera.m[3][2] = -10.0f;
  post_process_mixer mixer;
  const float point[4] = {0.0f, 0.0f, 10.0f, 0.0f};
  // A handle that resolves to no entity: the point is taken as it is.
  const entity_handle gone = 0x8001;
  // The fields are position, state 1, id 1, weight 1, value 3, kind 4 (depth) and the entity
  // handle.
  post_process_mixer::slot depth = {{point[0], point[1], point[2], 0}, 1, 1, 1.0f, 3.0f, 4, gone};
  // 10 - (-10) = 20 along the forward axis; the value of 3 does not enter into a depth.
  EXPECT_FLOAT_EQ(mixer.source_value(depth), 20.0f);
  post_process_mixer::slot size = depth;
  size.kind = post_process_mixer::kind_angular_size;
  // The point is straight ahead, so its distance equals its depth of 20 and the result is 0.3.
  EXPECT_FLOAT_EQ(mixer.source_value(size), 2.0f * 3.0f / 20.0f);
  // Without an entity handle every kind gives the value.
  size.entity = 0;
  EXPECT_FLOAT_EQ(mixer.source_value(size), 3.0f);
  entity_handle_table_free();
}

// The entry points over one slot: overrides of (value, weight) over a base,
// some removed again by the order they were added in.
TEST(blend_slot, overrides_pull_the_base_by_their_weights_and_a_removal_takes_one_out) {
  struct override_ {
    float value, weight;
  };
  struct row {
    const char* what;
    float base;
    std::vector<override_> overrides;
    std::vector<size_t> removed;  // indices into overrides
    float expected;
  };
  // Values 0 to 9 add up to 45, and ten weights of 0.5 add up to 5.
  std::vector<override_> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({static_cast<float>(i), 0.5f});
  const row rows[] = {
      {"one at half weight goes half-way", 0.0f, {{10, 0.5f}}, {}, 5.0f},
      {"two at full weight average", 7.0f, {{2, 1}, {4, 1}}, {}, 3.0f},
      // Each adds 0.5 (0.5 x 0 + 0.5 v) = v / 4; 45 / 4 over a weight of 5.
      {"ten at half weight", 0.0f, ten, {}, 2.25f},
      {"weight 0 leaves the base", 6.0f, {{10, 0}}, {}, 6.0f},
      {"the middle one removed", 1.0f, {{2, 1}, {100, 1}, {4, 1}}, {1}, 3.0f},
      {"every one removed", 1.5f, {{2, 1}, {4, 1}}, {0, 1}, 1.5f},
  };
  for (const row& r : rows) {
    post_process_mixer table;
    // Parameter 20 also has the plain value kind, so the zero description and the handle of 0 have
    // no influence on the result.
    table.parameters[20].base = r.base;
    std::vector<uint32_t> ids;
    for (const override_& o : r.overrides) {
      const float description[4] = {0, 0, 0, 0};
      ids.push_back(blend_slot_add_override(table, 20, o.value, 0, description));
      ASSERT_NE(ids.back(), 0u) << r.what;
      blend_slot_set_weight(table, 20, o.weight, ids.back());
    }
    // Removal goes by id, so taking one override out leaves the other ids valid. In the row that
    // drops the middle one, (2 + 4) / 2 = 3 shows that the 100 left no trace.
    for (size_t i : r.removed) EXPECT_EQ(blend_slot_remove_override(table, 20, ids[i]), &table.parameters[20]);
    EXPECT_EQ(table.parameters[20].active, r.overrides.size() - r.removed.size()) << r.what;
    EXPECT_NEAR(blend_slot_value(table.parameters[20]), r.expected, 1e-5f) << r.what;
    // Both ways of reading the blend must agree, since callers may use either.
    EXPECT_FLOAT_EQ(table.evaluate(20), blend_slot_value(table.parameters[20])) << r.what;
  }
}

TEST(blend_slot, an_index_past_the_table_is_refused_and_clear_empties_the_slot) {
  post_process_mixer table;
  const float description[4] = {1, 2, 3, 4};
  EXPECT_EQ(blend_slot_add_override(table, post_process_mixer::parameter_count, 1.0f, 0, description), 0u);
  EXPECT_EQ(blend_slot_remove_override(table, post_process_mixer::parameter_count, 1), nullptr);
  // There is no result to check here; the call has to return without touching memory past the
  // table.
  blend_slot_set_weight(table, post_process_mixer::parameter_count, 1.0f, 1);

  // The value description travels with the override; an unknown id removes
  // nothing.
  const uint32_t id = blend_slot_add_override(table, 8, 2.0f, 0, description);
  EXPECT_EQ(id, 1u);
  // The fourth component is stored with the rest, although source_value reads only the first
  // three.
  EXPECT_FLOAT_EQ(table.parameters[8].slots[0].position[3], 4.0f);
  // Only id 1 has been given out, so id 2 matches no slot and the count must stay at 1.
  blend_slot_remove_override(table, 8, id + 1);
  EXPECT_EQ(table.parameters[8].active, 1u);

  blend_slot_clear(table.parameters[8]);
  const post_process_mixer::parameter& slot = table.parameters[8];
  EXPECT_FLOAT_EQ(slot.base, 0.0f);
  EXPECT_EQ(slot.active, 0u);
  EXPECT_EQ(slot.id_counter, 0u);
  for (const post_process_mixer::slot& s : slot.slots) {
    EXPECT_EQ(s.state, 0u);
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.kind, 0u);  // the preset screen-x kind goes too
  }
  // The counter was reset as well, so the first id after a clear is 1 again.
  EXPECT_EQ(blend_slot_add_override(table, 8, 2.0f, 0, description), 1u);
}

}  // namespace
