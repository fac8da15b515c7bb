// The rpg interface's packed form: the object and its stats (each a 68-byte
// object followed by three floats, its name and three integers), a load,
// bad images, and a saved record applied to the loaded stats.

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
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "interfaces/rpg_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

namespace l = rpg_interface_layout;

using loaded = loaded_interface_image<rpg_interface>;

using RpgImage = interface_image_test;

// Value, bounds and levels must come from the data after each stat, while rate, base and slowdown
// come from the stat object itself.
TEST_F(RpgImage, StatsTakeTheirTailNotTheirStaleWords) {
  const rpg_interface_desc desc = rpg_interface_desc_with_stats();
  interface_schema schema = rpg_interface_schema(desc);
  // Plants an owner and a constructed flag in the image; the load has to bring both back to zero.
  schema.u32(interface_image_layout::owner, 0x4321).u8(interface_image_layout::constructed, 1);
  loaded image(schema.image());
  rpg_interface* r = image.object;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, nullptr);
  EXPECT_EQ(r->constructed, 0);
  EXPECT_EQ(r->experience_pool, 150.0f);
  EXPECT_EQ(r->second_pool, 12.0f);
  ASSERT_EQ(r->stats.size(), desc.stats.size());
  for (uint32_t i = 0; i < desc.stats.size(); ++i) {
    const rpg_stat_desc& want = desc.stats[i];
    rpg_stat* s = r->stat(static_cast<int32_t>(i));
    ASSERT_NE(s, nullptr) << i;
    // The stats are used where they lie in the image, not copied out of it.
    EXPECT_TRUE(r->stats.lies_in_place(s)) << i;
    EXPECT_STREQ(s->name.c_str(), want.name.c_str()) << i;
    EXPECT_EQ(s->value, want.value) << i;
    EXPECT_EQ(s->minimum, want.minimum) << i;
    EXPECT_EQ(s->maximum, want.maximum) << i;
    EXPECT_EQ(s->level, want.level) << i;
    EXPECT_EQ(s->minimum_level, want.minimum_level) << i;
    EXPECT_EQ(s->maximum_level, want.maximum_level) << i;
    EXPECT_EQ(s->rate, want.rate) << i;
    EXPECT_EQ(s->base, want.base) << i;
    EXPECT_EQ(s->slowdown, want.slowdown) << i;
  }
  // The loaded stats take experience: 8 of 10 plus 5 rolls the level over.
  rpg_stat* ground = r->stat(3);
  ground->value = 8.0f;
  r->add_to_stat(5.0f, 3);
  // Going from 8 to 10 uses up 2 of the 5, and the other 3 count from 0 in level 1.
  EXPECT_EQ(ground->level, 1);
  EXPECT_FLOAT_EQ(ground->value, 3.0f);
}

// One stat written by hand: the object, then 4-aligned value, minimum and
// maximum, the name's text, and the three levels.
TEST_F(RpgImage, AHandWrittenImagePinsTheLayout) {
  // The offsets add up as 16 bytes of header, 44 of object, one 4-byte slot and 68 of stat, which
  // puts the stat at 64 and its tail at 132.
  byte_writer b;
  b.u32(0);
  b.u32(16);
  // Also the offset where the prefixes begin; the size check after the last alignment holds the
  // two together.
  b.u32(176);  // end of the data stream
  b.u32(0);
  const size_t object = b.zeros(44);
  b.patch_u32(object, compute_string_hash("rpg_interface"));
  b.patch_u8(object + 28, 1);      // the vector owns its elements
  b.patch_f32(object + 36, 40.0f); // pool
  b.patch_f32(object + 40, 2.0f);  // second pool
  ASSERT_EQ(b.size(), 60u);
  // Left at zero: the load has to fill the slot with the stat's place.
  b.zeros(4);  // one slot
  const size_t stat = b.zeros(68);
  b.patch_u32(stat, compute_string_hash("rpg_stat"));
  // The two 99s are overwritten by the tail's 4 and 1, so a load that skipped the tail would show.
  b.patch_f32(stat + 20, 99.0f);  // stale value
  b.patch_u32(stat + 40, 99);     // stale level
  // Rate, base and exponent have no place in the tail, so they are set in the object.
  b.patch_f32(stat + 32, 1.0f);   // rate
  b.patch_f32(stat + 52, 10.0f);  // base
  b.patch_f32(stat + 56, 1.0f);   // exponent
  ASSERT_EQ(b.size(), 132u);
  b.f32(4.0f);   // value
  b.f32(0.0f);   // minimum
  // Agrees with the curve at level 1: 10 * 1^1 + 10 = 20.
  b.f32(20.0f);  // maximum
  b.text("speed");
  b.align(4);
  ASSERT_EQ(b.size(), 152u);
  // The text ends short of a 4-byte boundary, so the levels begin at 152 after padding.
  b.i32(1);  // level
  b.i32(0);  // minimum level
  b.i32(6);  // maximum level
  b.align(16);
  ASSERT_EQ(b.size(), 176u);
  // The prefixes stand in the order the load asks for them: the stat count first, then the length
  // of each name.
  b.u32(1);  // the stat count
  b.u32(5);  // "speed"

  loaded hand(b.bytes);
  ASSERT_NE(hand.object, nullptr);
  EXPECT_EQ(hand.object->experience_pool, 40.0f);
  rpg_stat* s = hand.object->stat(0);
  ASSERT_NE(s, nullptr);
  // 44 bytes of object and one 4-byte slot.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(s) - reinterpret_cast<const uint8_t*>(hand.object), 48);
  EXPECT_EQ(s->value, 4.0f);
  EXPECT_EQ(s->maximum, 20.0f);
  EXPECT_STREQ(s->name.c_str(), "speed");
  EXPECT_EQ(s->level, 1);
  EXPECT_EQ(s->maximum_level, 6);
  // The index just past the only stat gives null, not a read beyond the list.
  EXPECT_EQ(hand.object->stat(1), nullptr);

  // The image writer is given the same stat and has to produce the same bytes, which ties the
  // other tests' images to this layout.
  rpg_interface_desc desc;
  desc.experience_pool = 40.0f;
  desc.second_pool = 2.0f;
  desc.stats = {{"speed", 4.0f, 0.0f, 20.0f, 1, 0, 6, 1.0f, 10.0f, 1.0f, 0.0f, 0}};
  const std::vector<uint8_t> written = rpg_interface_schema(desc).image();
  ASSERT_EQ(written.size(), b.bytes.size());
  // All but the stale words the writer chooses for itself.
  EXPECT_EQ(std::memcmp(written.data(), b.bytes.data(), stat + 20), 0) << "header, object, slot, stat head";
  // Bytes 20 to 51 of the stat are left out of both comparisons: value, bounds, rate, the unread
  // word and the levels.
  EXPECT_EQ(std::memcmp(written.data() + stat + 52, b.bytes.data() + stat + 52, written.size() - stat - 52), 0)
      << "the stat's curve, its tail and the prefixes";
}

TEST_F(RpgImage, BadImagesAreReportedAndLoadNothing) {
  const std::vector<uint8_t> whole = rpg_interface_schema(rpg_interface_desc_with_stats()).image();
  // Cuts of several lengths from the end; each must give no object and at least one report.
  for (size_t cut : {size_t{1}, size_t{4}, size_t{17}, size_t{40}}) {
    debug_capture capture;
    loaded image(std::vector<uint8_t>(whole.begin(), whole.end() - cut));
    EXPECT_EQ(image.object, nullptr) << cut;
    EXPECT_GE(capture.count(), 1u) << cut;
  }
  // A stat count far beyond the data.
  std::vector<uint8_t> huge = whole;
  // The third header word is the end of the data, and the first prefix there is the stat count.
  uint32_t data_end;
  std::memcpy(&data_end, &huge[8], 4);
  // With 4-byte slots this count asks for 2^32 bytes, which is 0 in 32 bits, so a size worked out
  // in 32 bits would seem to fit.
  const uint32_t count = 0x40000000u;
  std::memcpy(&huge[data_end], &count, 4);
  debug_capture capture;
  loaded image(huge);
  EXPECT_EQ(image.object, nullptr);
  EXPECT_GE(capture.count(), 1u);
}

TEST_F(RpgImage, ASavedRecordAppliesToTheLoadedStatsWithinTheirLevels) {
  loaded image(rpg_interface_schema(rpg_interface_desc_with_stats()).image());
  rpg_interface* r = image.object;
  ASSERT_NE(r, nullptr);
  // Two pools in 8 bytes, then 8 bytes for each of the four stats: 40 in all.
  ASSERT_EQ(r->save_record_size(), 8u + 8u * 4u);
  // Levels beyond each stat's range come back clamped to it.
  const std::vector<uint8_t> record =
      rpg_save_record(75.0f, 3.0f, {{4.0f, 2.0f}, {9.0f, 1.0f}, {0.0f, 0.0f}, {2.0f, 5.0f}});
  ASSERT_TRUE(r->read_save_record(record.data(), static_cast<uint32_t>(record.size())));
  EXPECT_EQ(r->experience_pool, 75.0f);
  EXPECT_EQ(r->second_pool, 3.0f);
  // Level 9 is cut to its stat's top of 5 and level 0 raised to the lowest level of 1; the other
  // two lie within range.
  const int32_t levels[] = {4, 5, 1, 2};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r->stat(i)->level, levels[i]) << i;
  std::vector<uint8_t> again(r->save_record_size());
  r->write_save_record(again.data());
  // The levels are written back as clamped. The values are taken from the stats, since each was
  // held to its own threshold.
  const std::vector<uint8_t> expected =
      rpg_save_record(75.0f, 3.0f,
                      {{4.0f, r->stat(0)->value}, {5.0f, r->stat(1)->value}, {1.0f, r->stat(2)->value},
                       {2.0f, r->stat(3)->value}});
  EXPECT_EQ(again, expected);
  // A record for another number of stats changes nothing.
  const std::vector<uint8_t> short_record = rpg_save_record(1.0f, 1.0f, {{1.0f, 1.0f}});
  // 16 bytes against the 40 expected: the size is checked before a field is read, so the pool
  // stays at 75 and does not become 1.
  EXPECT_FALSE(r->read_save_record(short_record.data(), static_cast<uint32_t>(short_record.size())));
  EXPECT_EQ(r->experience_pool, 75.0f);
}

using RpgWithItsEntity = interface_entity_image_test;

TEST_F(RpgWithItsEntity, TheInterfaceComesWithItsEntityOrTheEntityIsRefused) {
  entity_image_contents c;
  c.id = 0x62;
  c.interface_table = true;
  c.interfaces = {rpg_interface_schema(rpg_interface_desc_with_stats()).table_entry()};
  const std::vector<uint8_t> whole = entity_image_write(c);
  {
    fixture_buffer image(whole);
    entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    rpg_interface* r = rpg_interface_of(e);
    ASSERT_NE(r, nullptr);
    // post_unmash clears the owner, so this shows that the entity's load set it afterwards.
    EXPECT_EQ(r->owner, e);
    ASSERT_NE(r->stat(2), nullptr);
    EXPECT_STREQ(r->stat(2)->name.c_str(), "air");
    EXPECT_EQ(r->stat(2)->level, 2);
    // Done while the buffer is still alive; it goes at the end of this block.
    e->release_members();
  }
  // With 3 bytes missing the whole entity is refused, not loaded without its interface.
  fixture_buffer image(std::vector<uint8_t>(whole.begin(), whole.end() - 3));
  debug_capture capture;
  EXPECT_EQ(create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0), nullptr);
  EXPECT_GE(capture.count(), 1u);
}

}  // namespace
