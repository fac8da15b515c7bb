/*
 * Checks the light's property record and the operations on it, mostly with lights built on the
 * stack. The first fixture sets up the entity handle table that those lights need and puts the
 * service tables back afterwards; the operations fixture adds a short way to build a light of a
 * given kind and ranges. Binding a texture to a packed record is tested apart, on a fixture that
 * opens a package of textures. Tables of rows cover the flag and distance rules, where the edge
 * cases matter most.
 */
#include "world/lights/light_source.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "fixtures/city/world_object_writers.h"
#include "render/ngl/dictionaries/ngl_resource_test_support.h"
#include "resources/mash/mash_info.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "entity/scene_entity_container.h"

namespace {

const float red[4] = {1, 0, 0, 1};
const float white[4] = {1, 1, 1, 1};

TEST(light_properties, a_new_record_has_flag_one_and_a_finite_inverse_range) {
  light_properties p = light_properties_make(light_kind_spot, red, white, 2.0f, 6.0f);
  EXPECT_EQ(p.kind, light_kind_spot);
  EXPECT_EQ(p.flags, 1u);
  // 1 / (6 - 2) = 0.25.
  EXPECT_FLOAT_EQ(p.inverse_range, 0.25f);
  EXPECT_EQ(p.extra[0], 0.0f);
  // Equal ranges take the special case, which returns a constant, so the comparison can be exact.
  EXPECT_EQ(light_properties_make(light_kind_point, red, white, 3.0f, 3.0f).inverse_range, 1e10f);
}

class light_source_test : public ::testing::Test {
 protected:
  void SetUp() override { entity_handle_table_init(); }
  // Runs after the test body has ended, so lights local to the body are already destroyed when the
  // handle table goes. The resets keep services installed by one test from reaching the next.
  void TearDown() override {
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }
};

TEST_F(light_source_test, a_run_time_light_owns_a_copy_of_its_properties) {
  light_properties p = light_properties_make(light_kind_point, red, white, 1.0f, 12.0f);
  p.word68 = 68;
  p.word72 = 72;
  light_source light(p, nullptr, string_hash("lamp"));
  ASSERT_NE(light.properties, nullptr);
  EXPECT_NE(light.properties, &p);
  // Changing the caller's record after construction shows that the light reads its own copy: the
  // radius below stays 12.
  p.far_range = 99.0f;
  EXPECT_FLOAT_EQ(light.get_visual_radius(), 12.0f);
  EXPECT_EQ(light.properties->word68, 68u);
  EXPECT_EQ(light.properties->word72, 0u);  // the one word a copy leaves
  EXPECT_TRUE(light.is_light_source());
  EXPECT_EQ(light.get_flavor(), 6u);
}

// Released, a light leaves every district it was filed in (its slots there
// go null) and forgets its properties without freeing them: for a loaded
// light they lie in the loaded data.
TEST_F(light_source_test, a_released_light_leaves_its_districts_and_forgets_its_properties) {
  // The grid is two districts wide and one high, which is why the light is later expected in two
  // regions.
  std::vector<uint8_t> bytes = district_grid(2, 1, 10, 10, "d").build();
  district_graph graph;
  ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "test"));
  region_table table(graph);
  // Starts from the services already in place and replaces one answer, so the others stay as they
  // were.
  entity_world_services world = entity_world();
  world.world_exists = [] { return true; };
  entity_world.install(world);
  light_source light(light_properties_make(light_kind_point, red, white, 1.0f, 12.0f), nullptr, string_hash("lamp"));
  // The release is a loaded light's; this one stands on the stack, so its
  // memory is marked as not the release's to settle (no image header lies
  // in front of it).
  light.flags2 |= entity_base::flags2_image_not_owned;
  for (region* r : table.regions) entity_regions().region_add_entity(r, &light);
  ASSERT_EQ(light.region_count, 2u);
  // Kept aside because the release makes the light forget the block, and the test needs it
  // afterwards for the check and the delete.
  light_properties* block = light.properties;

  light.release_members();
  EXPECT_EQ(light.region_count, 0u);
  // The list still has its one slot, now null; an emptied list would fail this comparison.
  for (region* r : table.regions) EXPECT_EQ(r->light_sources, std::vector<entity*>{nullptr});
  EXPECT_EQ(light.properties, nullptr);
  EXPECT_FLOAT_EQ(block->far_range, 12.0f);  // still there: the release does not free it
  // This block came from the constructor's new, and the light's destructor will find a null
  // pointer, so the test has to free it here.
  delete block;
}

}  // namespace

namespace {

// A light's texture record, loaded where it lies: a name in the renderer's
// packages binds that texture, the empty name binds none.
class light_texture_binding : public ngl_resource_test {};

TEST_F(light_texture_binding, the_record_at_the_cursor_takes_the_texture_of_its_name) {
  apk_writer package;
  ngl_texture_desc glow;
  glow.name = "glow";
  glow.width = 4;
  glow.height = 4;
  add_ngl_textures(package, {glow});
  ASSERT_NE(open(package.build()), nullptr);
  // Looked up by the same hash the record stores, so the test can compare pointers with what the
  // load binds.
  nglTexture* expected = nglGetTexture(compute_string_hash("glow"));
  ASSERT_NE(expected, nullptr);

  mash_writer w;
  w.place(1, 3);  // the record follows an odd-sized part: the load aligns to 4
  const size_t named = write_light_texture_record(w, "glow");
  const size_t unnamed = write_light_texture_record(w, "");
  fixture_buffer bytes(w.finish());
  mash_info info(2, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  // Steps over the three leading bytes, leaving the cursor off a multiple of 4. The next take has
  // to align before it reads, or the address check on the first record fails.
  info.take(0, 1, 3);
  light_texture_ref* a = light_properties_unmash(info, 0);
  // Reads on from where the first call stopped, so the two records must be taken in the order they
  // were written.
  light_texture_ref* b = light_properties_unmash(info, 0);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a), bytes.data() + named);
  EXPECT_EQ(a->texture, expected);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(b), bytes.data() + unnamed);
  EXPECT_EQ(b->texture, nullptr);
  // An image that ends before the record: nothing taken, reported.
  info.size[0] = static_cast<uint32_t>(unnamed + 8 + 4);
  debug_capture log;
  // The cursor stands just past the unnamed record, 8 bytes after its start. The shortened size
  // leaves 4 bytes there, half of what a record needs, so the take fails.
  EXPECT_EQ(light_properties_unmash(info, 0), nullptr);
  EXPECT_FALSE(info.ok());
}

}  // namespace

#include <cstring>

namespace {

// Each field gets a value of its own kind before the copy, so one that is left behind shows up in
// the final byte comparison.
TEST(light_properties, the_copy_carries_every_word_but_word72) {
  light_properties from = light_properties_make(light_kind_spot, red, white, 2.0f, 6.0f);
  from.extra[0] = 30.0f;
  from.extra[1] = 45.0f;
  from.flags = 0x15;
  from.reserved[0] = 60;
  from.reserved[1] = 64;
  from.word68 = 68;
  from.word72 = 72;
  from.value76 = 7.6f;
  light_properties to;
  // Fills the target with a pattern that the source does not hold, so a field the copy skips stays
  // visible; word72 must still read 0xEEEEEEEE afterwards.
  std::memset(&to, 0xEE, sizeof(to));
  light_properties_copy(to, from);
  EXPECT_EQ(to.word72, 0xEEEEEEEEu);
  // Evens out the one expected difference, so that the remaining 80 bytes can be compared in one
  // go. The fields fill the struct without padding, which makes a bytewise comparison valid.
  to.word72 = from.word72;
  EXPECT_EQ(std::memcmp(&to, &from, sizeof(to)), 0);
}

TEST(light_properties, a_new_record_clears_reserved_and_extra) {
  const light_properties p = light_properties_make(light_kind_point, red, white, 1.0f, 5.0f);
  EXPECT_EQ(p.reserved[0], 0u);
  EXPECT_EQ(p.reserved[1], 0u);
  EXPECT_EQ(p.extra[1], 0.0f);
  EXPECT_EQ(p.color[0], 1.0f);
  EXPECT_EQ(p.color2[3], 1.0f);
  // 1 / (5 - 1) = 0.25.
  EXPECT_FLOAT_EQ(p.inverse_range, 0.25f);
}

class light_source_operations : public light_source_test {
 protected:
  // The light is returned as a temporary built directly in the caller's variable, so no second
  // light ever shares the block that the destructor deletes.
  light_source make(uint32_t kind, float near_range = 1.0f, float far_range = 12.0f) {
    return light_source(light_properties_make(kind, red, white, near_range, far_range), nullptr, string_hash("lamp"));
  }
};

// Follows one light through three changes: near 1 and far 5 give 1 / 4, near 5 and far 5 give the
// fixed 1e10, and near 3 and far 5 give 1 / 2. The last step shows that the special value does not
// stick.
TEST_F(light_source_operations, range_setters_recompute_the_inverse_range_and_equal_ranges_give_1e10) {
  light_source light = make(light_kind_point, 1.0f, 12.0f);
  light.set_far_range(5.0f);
  EXPECT_EQ(light.get_far_range(), 5.0f);
  EXPECT_FLOAT_EQ(light.properties->inverse_range, 0.25f);
  light.set_near_range(5.0f);
  EXPECT_EQ(light.get_near_range(), 5.0f);
  EXPECT_EQ(light.properties->inverse_range, 1e10f);  // not an infinity
  light.set_near_range(3.0f);
  EXPECT_FLOAT_EQ(light.properties->inverse_range, 0.5f);
}

TEST_F(light_source_operations, colour_setters_store_four_floats_and_answer_the_stored_colour) {
  light_source light = make(light_kind_point);
  float* c = light.set_color(0.1f, 0.2f, 0.3f, 0.4f);
  // The setter answers the address inside the record, not a copy, so writing through it changes
  // the light.
  EXPECT_EQ(c, light.properties->color);
  EXPECT_EQ(light.get_color(), c);
  EXPECT_EQ(c[3], 0.4f);
  float* c2 = light.set_color2(0.5f, 0.6f, 0.7f, 0.8f);
  EXPECT_EQ(c2, light.properties->color2);
  EXPECT_EQ(light.get_color2(), c2);
  EXPECT_EQ(c2[0], 0.5f);
  EXPECT_EQ(light.properties->color[0], 0.1f);  // the first colour untouched
}

TEST_F(light_source_operations, flag_numbers_are_one_based_and_zero_does_nothing) {
  // One case: the mask before, whether flag n is set or cleared, and the mask after. Setting flag
  // 3 on 0x1 adds bit 2, giving 0x5; flag 32 reaches the top bit; clearing flag 2 on 0x4 changes
  // nothing because that bit is already 0.
  struct row {
    uint32_t start;
    bool set;
    uint32_t n;
    uint32_t expected;
  };
  const row rows[] = {
      {0x0, true, 1, 0x1},   {0x1, true, 3, 0x5},       {0x5, true, 0, 0x5},  {0x5, false, 0, 0x5},
      {0x5, false, 1, 0x4},  {0x0, true, 32, 0x80000000u}, {0x4, false, 2, 0x4},
  };
  light_source light = make(light_kind_point);
  for (const row& r : rows) {
    // Written directly so that each row starts from its own mask and does not depend on the row
    // before it.
    light.properties->flags = r.start;
    if (r.set)
      light.set_flag(r.n);
    else
      light.clear_flag(r.n);
    EXPECT_EQ(light.properties->flags, r.expected) << (r.set ? "set " : "clear ") << r.n << " on " << r.start;
  }
}

// The light at (1, 2, 3): distances from its world matrix's translation.
TEST_F(light_source_operations, distances_are_from_the_lights_place_and_zero_for_a_directional_light) {
  // One case: a sphere and both expected answers, worked out from a light at (1, 2, 3). The centre
  // (4, 6, 3) is 3 and 4 away along two axes, so the distance is 5; with radius 5 that is exactly
  // on the surface and counts as not outside.
  struct row {
    uint32_t kind;
    vector3d centre;
    float radius;
    float outside, to_point;
  };
  const row rows[] = {
      {light_kind_point, {1, 2, 8}, 2.0f, 3.0f, 5.0f},         // outside the sphere
      {light_kind_spot, {4, 6, 3}, 5.0f, 0.0f, 5.0f},          // on its surface
      {light_kind_point, {1, 2, 4}, 3.0f, 0.0f, 1.0f},         // inside
      {light_kind_directional, {1, 2, 80}, 2.0f, 0.0f, 0.0f},  // no position
      {light_kind_directional, {1, 2, 3}, 0.0f, 0.0f, 0.0f},
  };
  for (const row& r : rows) {
    // The kind is fixed when the record is made, so each row builds its own light and then has to
    // place it before measuring.
    light_source light = make(r.kind);
    light.set_abs_position(vector3d(1, 2, 3));
    EXPECT_FLOAT_EQ(light.get_distance_outside_sphere(r.centre.x, r.centre.y, r.centre.z, r.radius), r.outside)
        << "kind " << r.kind << " z " << r.centre.z;
    EXPECT_FLOAT_EQ(light.get_distance_to_point(r.centre), r.to_point) << "kind " << r.kind << " z " << r.centre.z;
  }
}

}  // namespace
