// The combo interface's packed form: the object and its level table (each
// level a 24-byte object behind its 0xA1 fill, then its name), what a load
// resets, bad images, and a loaded table driving the level climb.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/interfaces/interface_writer_rewards.h"
#include "interfaces/combo_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

namespace l = combo_interface_layout;

using loaded = loaded_interface_image<combo_interface>;

using ComboImage = interface_image_test;

// Loads an image whose run-time fields hold leftovers, then checks that each one is reset while
// the level table comes through, and finally runs a combo on that table. Both halves matter: a
// reset that also touched the levels would fail the second, and a load that kept the packed words
// would fail the first.
TEST_F(ComboImage, TheLevelTableLoadsInPlaceAndTheRunTimeStateIsReset) {
  interface_schema schema = combo_interface_schema(combo_interface_desc_with_levels());
  // Stale run-time words of a combo that was running when the data was made.
  schema.u8(l::active, 1)
      .f32(l::combo_timer, 2.0f)
      .i32(l::hit_count, 77)
      .i32(l::multiplier, 3)
      .i32(l::best_hit_count, 40)
      .i32(l::best_level, 2)
      .i32(l::level_index, 1)
      .f32(l::meter, 55.0f)
      .u8(l::kind_flags + 4, 1)
      .i32(l::distinct_kinds, 1)
      .u32(interface_image_layout::owner, 0x1234);
  loaded image(schema.image());
  combo_interface* c = image.object;
  ASSERT_NE(c, nullptr);
  // The packed owner word 0x1234 must not survive as a pointer; a plain load leaves the interface
  // unattached until an entity takes it.
  EXPECT_EQ(c->owner, nullptr);
  EXPECT_EQ(c->active, 0);
  EXPECT_EQ(c->combo_timer, 0.0f);
  EXPECT_EQ(c->hit_count, 0);
  EXPECT_EQ(c->multiplier, 1);
  EXPECT_EQ(c->best_hit_count, 0);
  // Both level indices reset to -1 and not 0, since 0 is a valid index and would mean the first
  // level had been reached.
  EXPECT_EQ(c->best_level, -1);
  EXPECT_EQ(c->level_index, -1);
  EXPECT_EQ(c->meter, 0.0f);
  EXPECT_EQ(c->kind_flags[4], 0);
  EXPECT_EQ(c->distinct_kinds, 0);

  ASSERT_EQ(c->levels.size(), 3u);
  const combo_level_desc want[] = {{5, 10, "combo_level_good"}, {20, 60, "combo_level_great"},
                                   {50, 300, "combo_level_amazing"}};
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_NE(c->levels[i], nullptr) << i;
    EXPECT_TRUE(c->levels.lies_in_place(c->levels[i])) << i;
    EXPECT_EQ(c->levels[i]->threshold, want[i].threshold) << i;
    EXPECT_EQ(c->levels[i]->reward, want[i].reward) << i;
    EXPECT_STREQ(c->levels[i]->name.c_str(), want[i].name.c_str()) << i;
  }

  // The loaded table drives the climb and the reward.
  c->inc_combo_counter(20.0f, combo_interface::kind_ground);
  // 20 hits meet the second threshold of 20 exactly and stay below 50, so the climb passes index 0
  // and stops at 1.
  EXPECT_EQ(c->level_index, 1);
  c->end_combo();
  // Level 1 pays 60, times a multiplier still at 1 because a single kind was marked and raising it
  // takes three distinct ones.
  EXPECT_EQ(c->last_reward, 60);
}

TEST_F(ComboImage, AnEmptyTableLoadsAndCountsWithoutLevels) {
  loaded image(combo_interface_schema().image());
  ASSERT_NE(image.object, nullptr);
  EXPECT_TRUE(image.object->levels.empty());
  // 60 hits would pass all three levels of the filled table; here the index has nothing to climb,
  // stays at -1, and the end therefore pays 0.
  image.object->inc_combo_counter(60.0f, combo_interface::kind_air);
  EXPECT_EQ(image.object->hit_count, 60);
  EXPECT_EQ(image.object->level_index, -1);
  image.object->end_combo();
  EXPECT_EQ(image.object->last_reward, 0);
}

// Two levels written by hand; the second behind five fill bytes (eight with
// the rounding), which the reader skips.
TEST_F(ComboImage, AHandWrittenImagePinsTheLayout) {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(192);  // end of the data stream
  b.u32(0);
  // The object starts at 16, right behind the four header words, and takes the 88 bytes of
  // sizeof(combo_interface).
  const size_t object = b.zeros(88);
  b.patch_u32(object, compute_string_hash("combo_interface"));
  // The level vector starts at offset 68 of the object, so this is the byte at 16 within the
  // vector.
  b.patch_u8(object + 84, 1);  // the vector owns its elements
  ASSERT_EQ(b.size(), 104u);
  b.zeros(8);  // two slots
  // Two 4-byte slots after 104 put the first level at 112; its 24 bytes end at 136, where its name
  // begins.
  const size_t first = b.size();
  b.u32(compute_string_hash("combo_level_info"));
  b.i32(5);   // threshold
  b.i32(10);  // reward
  b.zeros(12);
  b.text("good");  // 5 bytes, padded to 8
  b.align(4);
  ASSERT_EQ(b.size(), 144u);
  // Five fill bytes from 144 reach 149, which rounds up to 152, the start of the second level.
  b.fill(8, 0xA1);
  const size_t second = b.size();
  b.u32(compute_string_hash("combo_level_info"));
  b.i32(20);
  b.i32(60);
  b.zeros(12);
  b.text("great");
  b.align(4);
  ASSERT_EQ(b.size(), 184u);
  b.align(16);
  ASSERT_EQ(b.size(), 192u);
  // The counts follow the data stream, from 192 on, in the order they are read: the level count,
  // then each name's length without its terminator.
  b.u32(2);  // the level count
  b.u32(4);  // "good"
  b.u32(5);  // "great"

  loaded hand(b.bytes);
  ASSERT_NE(hand.object, nullptr);
  ASSERT_EQ(hand.object->levels.size(), 2u);
  // Stepping back over the 16 header bytes gives the image start, so the level addresses compare
  // directly with the offsets noted while writing.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(hand.object) - 16;
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(hand.object->levels[0]) - base, static_cast<ptrdiff_t>(first));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(hand.object->levels[1]) - base, static_cast<ptrdiff_t>(second));
  EXPECT_EQ(hand.object->levels[1]->threshold, 20);
  EXPECT_EQ(hand.object->levels[1]->reward, 60);
  EXPECT_STREQ(hand.object->levels[0]->name.c_str(), "good");
  EXPECT_STREQ(hand.object->levels[1]->name.c_str(), "great");
  // The extent runs from the vector itself at 16 + 68 = 84 to the end of the last name at 184,
  // which makes 100; the padding up to 192 is not counted.
  EXPECT_EQ(hand.object->levels.in_place_extent, 184u - 16u - 68u) << "to the end of what was read";

  combo_interface_desc desc;
  desc.levels = {{5, 10, "good", 0}, {20, 60, "great", 5}};
  const std::vector<uint8_t> written = combo_interface_schema(desc).image();
  // Equal sizes are required first, as the memcmp below reads that many bytes from both buffers.
  ASSERT_EQ(written.size(), b.bytes.size());
  // The load worked on a copy: the hand bytes are still as written.
  EXPECT_EQ(std::memcmp(written.data(), b.bytes.data(), written.size()), 0);
}

TEST_F(ComboImage, BadImagesAreReportedAndLoadNothing) {
  const std::vector<uint8_t> whole = combo_interface_schema(combo_interface_desc_with_levels()).image();
  std::vector<std::vector<uint8_t>> bad;
  // The image ends in four words, the level count and three name lengths. Cutting 1 byte leaves
  // the last length incomplete, 4 removes it, and 20 takes all 16 bytes plus 4 of the data stream,
  // so the end given in the header lies beyond the buffer.
  for (size_t cut : {size_t{1}, size_t{4}, size_t{20}}) bad.emplace_back(whole.begin(), whole.end() - cut);
  // A level slot holding an object of another class.
  std::vector<uint8_t> wrong = whole;
  const uint32_t level_hash = compute_string_hash("combo_level_info");
  const uint32_t other_hash = compute_string_hash("combo_interface");
  // The search starts behind the header and the object, and steps by words because each level
  // begins on a 4-byte boundary. Only the first match is replaced, with the hash of a class that
  // does load elsewhere, so the image fails on the wrong type and not on an unknown one.
  for (size_t at = 16 + 88; at + 4 <= wrong.size(); at += 4)
    if (std::memcmp(&wrong[at], &level_hash, 4) == 0) {
      std::memcpy(&wrong[at], &other_hash, 4);
      break;
    }
  bad.push_back(wrong);
  for (size_t k = 0; k < bad.size(); ++k) {
    // A fresh capture for each image keeps a report from an earlier one from satisfying the count.
    debug_capture capture;
    loaded image(bad[k]);
    EXPECT_EQ(image.object, nullptr) << k;
    EXPECT_GE(capture.count(), 1u) << k;
  }
}

using ComboWithItsEntity = interface_entity_image_test;

TEST_F(ComboWithItsEntity, TheInterfaceComesWithItsEntityOrTheEntityIsRefused) {
  entity_image_contents c;
  c.id = 0x61;
  c.interface_table = true;
  c.interfaces = {combo_interface_schema(combo_interface_desc_with_levels()).table_entry()};
  const std::vector<uint8_t> whole = entity_image_write(c);
  {
    fixture_buffer image(whole);
    entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    combo_interface* combo = combo_interface_of(e);
    ASSERT_NE(combo, nullptr);
    // Loaded through its entity, the interface is attached to it, unlike the null owner after a
    // plain load.
    EXPECT_EQ(combo->owner, e);
    ASSERT_EQ(combo->levels.size(), 3u);
    EXPECT_STREQ(combo->levels[2]->name.c_str(), "combo_level_amazing");
    combo->inc_combo_counter(50.0f, combo_interface::kind_wall);
    EXPECT_EQ(combo->level_index, 2);
    // The levels lie inside the image buffer, so members are released before the buffer goes out
    // of scope at the end of this block.
    e->release_members();
  }
  // With the last three bytes gone the result must be no entity at all, not one that merely lacks
  // its combo interface.
  fixture_buffer image(std::vector<uint8_t>(whole.begin(), whole.end() - 3));
  debug_capture capture;
  EXPECT_EQ(create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0), nullptr);
  EXPECT_GE(capture.count(), 1u);
}

}  // namespace
