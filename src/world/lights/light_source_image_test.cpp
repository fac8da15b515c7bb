// The light source's load from a pack image. Apart from the other light
// source tests: the entity model's test world stands in for the regions.
#include "world/lights/light_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/light_source_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "world/lights/qn3light_container.h"

namespace {

static_assert(light_source_image_layout::light_source_size == sizeof(light_source));
static_assert(light_source_image_layout::properties_pointer_offset == offsetof(light_source, properties));
static_assert(light_source_image_layout::record_size == sizeof(light_properties));
static_assert(light_source_image_layout::record_tag == light_record_tag);

// Loaded from a pack image: the tag 175 takes the record where it lies; any
// other tag leaves the light without one, whatever the pointer word held.
class light_source_image : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    bind_world_light_mash_classes();
    world_fixture::SetUp();
  }
  light_source* load(std::vector<uint8_t> bytes) {
    images_.push_back(std::make_unique<fixture_buffer>(bytes));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    return e != nullptr && e->is_light_source() ? static_cast<light_source*>(e) : nullptr;
  }
  std::vector<std::unique_ptr<fixture_buffer>> images_;
};

TEST_F(light_source_image, tag_175_takes_the_record_in_place_and_another_tag_leaves_none) {
  light_record_desc rec;
  rec.kind = light_kind_spot;
  rec.color[0] = 0.5f;
  rec.near_range = 2.0f;
  rec.far_range = 6.0f;
  rec.inverse_range = 0.25f;
  rec.extra[0] = 30.0f;
  rec.flags = 0x9;
  rec.word72 = 72;
  entity_image_contents base;
  base.id = 0x175;
  base.fill = 3;  // the record still lands on a multiple of 4
  light_source_image_parts parts;
  light_source* lit = load(light_source_image_write(base, rec, light_record_tag, &parts));
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(parts.record, 0u);
  ASSERT_NE(lit->properties, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(lit->properties), &(*images_.back())[0] + parts.record);
  EXPECT_EQ(lit->properties->kind, light_kind_spot);
  EXPECT_EQ(lit->get_color()[0], 0.5f);
  EXPECT_EQ(lit->get_far_range(), 6.0f);
  EXPECT_EQ(lit->properties->extra[0], 30.0f);
  EXPECT_EQ(lit->properties->flags, 0x9u);
  EXPECT_EQ(lit->get_flavor(), 6u);
  lit->clear_flag(1);
  EXPECT_EQ(lit->properties->flags, 0x8u);  // written in the pack's memory
  lit->release_members();

  for (uint8_t tag : {uint8_t{0}, uint8_t{174}}) {
    light_source* dark = load(light_source_image_write(base, rec, tag, &parts));
    ASSERT_NE(dark, nullptr) << int(tag);
    EXPECT_EQ(parts.record, 0u);
    EXPECT_EQ(dark->properties, nullptr) << int(tag);
    // Without a record the operations answer nothing and change nothing.
    EXPECT_EQ(dark->get_color(), nullptr);
    EXPECT_EQ(dark->get_far_range(), 0.0f);
    dark->set_flag(2);
    dark->set_near_range(4.0f);
    EXPECT_EQ(dark->get_distance_to_point(vector3d(9, 9, 9)), 0.0f);
    dark->release_members();
  }
}

TEST_F(light_source_image, an_image_that_ends_inside_the_record_is_refused_with_a_report) {
  entity_image_contents base;
  base.id = 0x176;
  light_source_image_parts parts;
  const std::vector<uint8_t> bytes = light_source_image_write(base, light_record_desc{}, light_record_tag, &parts);
  // The data stream ends 8 bytes into the record; the prefix stream (with
  // the tag) follows it as before.
  uint32_t data_end;
  std::memcpy(&data_end, &bytes[8], 4);
  const uint32_t cut_end = static_cast<uint32_t>(parts.record + 72);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + cut_end);
  cut.insert(cut.end(), bytes.begin() + data_end, bytes.end());
  std::memcpy(&cut[8], &cut_end, 4);
  debug_capture log;
  EXPECT_EQ(load(cut), nullptr);
  EXPECT_FALSE(log.text().empty());
}

}  // namespace
