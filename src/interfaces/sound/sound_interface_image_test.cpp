// The sound interface's packed form: the object, its remap pairs, and the
// optional part table behind its marker byte (the table, its ten remap
// vectors, its ten part names); what a load resets and bad images.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/game_sound_objects.h"
#include "audio/sound_test_support.h"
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
#include "interfaces/rpg_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

namespace l = sound_interface_layout;

using loaded = loaded_interface_image<sound_interface>;

using SoundImage = interface_image_test;

// The stale words stand for run-time state that a saved object might carry. Loading must replace
// them with defaults, so each stale value differs from the one expected afterwards, such as id 55
// against `no_object`.
TEST_F(SoundImage, RemapsAndThePartTableLoadAndEveryOtherFieldTakesItsDefault) {
  const sound_interface_desc desc = sound_interface_desc_with_part_table();
  interface_schema schema = sound_interface_schema(desc);
  // Stale run-time words.
  schema.u32(l::name, 0x99)
      .u32(l::object_id, 55)
      .u8(l::registered, 1)
      .u32(l::modulators, 3)
      .f32(l::impact_params, 4.0f)
      .u32(l::lock, 0x1111);
  // Checks on the list are relative to this count, so interfaces alive before the test do not
  // disturb them.
  const uint32_t listed = sound_interface_count();
  {
    // The inner scope ends the image's life, and with it the object's, before the last check reads
    // the list count again.
    loaded image(schema.image(), l::align);
    sound_interface* s = image.object;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sound_interface_count(), listed + 1);
    EXPECT_EQ(s->name, 0u);
    EXPECT_EQ(s->object_id, sound_interface::no_object);
    EXPECT_EQ(s->registered, 0);
    EXPECT_EQ(s->modulators[0], 0u);
    EXPECT_EQ(s->impact_params[0], -1.0f);
    EXPECT_EQ(s->tuning[2], 2.5f);
    EXPECT_EQ(s->lock.owner, 0u);

    ASSERT_EQ(s->remaps.size(), 2u);
    EXPECT_EQ(s->remaps[1].event, compute_string_hash("damage"));
    EXPECT_EQ(s->remaps[1].replacement, compute_string_hash("damage_thug"));
    // The loaded pairs are used where the image holds them and are not copied out, so the image's
    // bytes must live as long as the object.
    EXPECT_TRUE(s->remaps.lies_in_place(s->remaps.data));

    sound_part_table* t = s->part_table;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->part_count, 3u);
    // The first argument picks the parameter array and the second the part. (4, 2) is therefore
    // float 4 * 10 + 2 = 42 of the table, and -1 is what an entry without a value gives.
    EXPECT_EQ(s->get_part_param(0, 0), 0.5f);
    EXPECT_EQ(s->get_part_param(4, 2), 75.0f);
    EXPECT_EQ(s->get_part_param(1, 1), -1.0f);
    EXPECT_EQ(t->part_names[2], compute_string_hash("arm"));
    // Only three parts are counted, but the name array has ten entries, and those beyond the count
    // stay zero.
    EXPECT_EQ(t->part_names[9], 0u);
    // Part 1 has no pairs between two parts that have some, so a reader that lost step with the
    // per-part counts would give part 2's pairs to the wrong vector.
    EXPECT_TRUE(t->remaps[1].empty());
    ASSERT_EQ(t->remaps[2].size(), 2u);
    EXPECT_EQ(t->remaps[2][1].replacement, compute_string_hash("scrape_arm"));
    ASSERT_EQ(t->remaps[0].size(), 1u);
    EXPECT_EQ(t->remaps[0][0].replacement, compute_string_hash("impact_head"));
  }
  EXPECT_EQ(sound_interface_count(), listed) << "released: out of the list";
}

TEST_F(SoundImage, AnyMarkerButTheOneOfPresenceMeansNoPartTable) {
  // The marker that means presence is 0xAF. The values tried are zero, its direct neighbour 0xAE
  // and all bits set, so a test for "not zero" or for a range would fail here.
  for (uint8_t marker : {uint8_t{0x00}, uint8_t{0xAE}, uint8_t{0xFF}}) {
    sound_interface_desc desc;
    desc.remaps = {{1, 2}};
    desc.absent_marker = marker;
    debug_capture capture;
    loaded image(sound_interface_schema(desc).image(), l::align);
    ASSERT_NE(image.object, nullptr) << int{marker};
    EXPECT_EQ(image.object->part_table, nullptr) << int{marker};
    EXPECT_EQ(image.object->get_part_param(0, 0), -1.0f);
    // The remap pairs do not depend on the marker: they load even when no table follows.
    EXPECT_EQ(image.object->remaps.size(), 1u);
    EXPECT_EQ(capture.count(), 0u) << "absence is no fault";
  }
}

TEST_F(SoundImage, APartCountAboveTenIsReportedAndClamped) {
  sound_interface_desc desc = sound_interface_desc_with_part_table();
  // Eleven is the first count that the ten-entry arrays cannot hold. The load still succeeds, with
  // the count cut to 10 and one report made.
  desc.part_table->part_count = 11;
  debug_capture capture;
  loaded image(sound_interface_schema(desc).image(), l::align);
  ASSERT_NE(image.object, nullptr);
  ASSERT_NE(image.object->part_table, nullptr);
  EXPECT_EQ(image.object->part_table->part_count, 10u);
  EXPECT_EQ(capture.count(), 1u);
}

// One remap and a part table with one remap on part 1, written by hand.
TEST_F(SoundImage, AHandWrittenImagePinsTheLayout) {
  // Offsets in this image: header 0 to 16, object to 136, remap pair to 144, part table to 356,
  // vector records to 516, part 1's pair to 524, names to 564, padding to 576. The second stream
  // follows with the counts and the marker.
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(576);  // end of the data stream
  b.u32(0);
  const size_t object = b.zeros(120);
  // The object's first word is the hash of its class, from which the reader knows what to make.
  b.patch_u32(object, compute_string_hash("sound_interface"));
  b.patch_u32(object + 48, 0x10000000u);
  ASSERT_EQ(b.size(), 136u);
  b.u32(7);  // remap: event 7 -> 8
  b.u32(8);
  // Of the 212 bytes, 200 are five arrays of ten floats, the part count sits at 200, and the last
  // eight stay zero.
  const size_t table = b.zeros(212);
  // The schema's writer leaves -1 in each parameter that is not set, so the hand-written table
  // needs the same fill for the byte comparison at the end.
  for (uint32_t k = 0; k < 50; ++k) b.patch_f32(table + 4 * k, -1.0f);
  // This is float 13, at byte 52 of the table.
  b.patch_f32(table + 4 * (1 * 10 + 3), 2.0f);  // array 1, part 3
  b.patch_u32(table + 200, 2);                   // part count
  ASSERT_EQ(b.size(), 356u);
  // Each record takes 16 bytes and is written as zeros. How many pairs a vector has comes from the
  // second stream, not from here.
  b.zeros(160);  // the ten vector records
  b.u32(21);     // part 1's remap: 21 -> 22
  b.u32(22);
  const size_t names = b.zeros(40);
  b.patch_u32(names + 0, 0xAAAA);
  b.patch_u32(names + 4, 0xBBBB);
  ASSERT_EQ(b.size(), 564u);
  // The 12 bytes of padding bring 564 up to 576, the end of the data stream that the header's
  // third word states.
  b.align(16);
  ASSERT_EQ(b.size(), 576u);
  // The second stream is read in step with the object: the remap count, the marker byte, padding
  // to 4, then one count for each of the ten parts, including those without pairs. It takes 48
  // bytes, so the image is 624 long.
  b.u32(1);     // the remap count
  b.u8(0xAF);   // the part table is there
  b.align(4);
  for (uint32_t part = 0; part < 10; ++part) b.u32(part == 1 ? 1 : 0);

  loaded hand(b.bytes, l::align);
  ASSERT_NE(hand.object, nullptr);
  ASSERT_EQ(hand.object->remaps.size(), 1u);
  EXPECT_EQ(hand.object->remaps[0].replacement, 8u);
  sound_part_table* t = hand.object->part_table;
  ASSERT_NE(t, nullptr);
  // The object follows the 16-byte header, so stepping back by 16 gives the image's start, and
  // pointers can be compared with the offsets the writer returned.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(hand.object) - 16;
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(t) - base, static_cast<ptrdiff_t>(table));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->remaps) - base, 356);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->part_names) - base, static_cast<ptrdiff_t>(names));
  EXPECT_EQ(t->part_count, 2u);
  EXPECT_EQ(hand.object->get_part_param(1, 3), 2.0f);
  ASSERT_EQ(t->remaps[1].size(), 1u);
  EXPECT_EQ(t->remaps[1][0].replacement, 22u);
  EXPECT_EQ(t->part_names[1], 0xBBBBu);

  // The same contents are now written through the schema. Equal bytes tie that writer to the
  // layout spelled out above, which the other tests depend on when they build their images with
  // it.
  sound_interface_desc desc;
  desc.remaps = {{7, 8}};
  sound_part_table_desc parts;
  parts.part_count = 2;
  parts.params[1][3] = 2.0f;
  parts.remaps[1] = {{21, 22}};
  parts.names[0] = 0xAAAA;
  parts.names[1] = 0xBBBB;
  desc.part_table = parts;
  const std::vector<uint8_t> written = sound_interface_schema(desc).image();
  // The sizes must match before the comparison, which reads `written.size()` bytes from both
  // buffers.
  ASSERT_EQ(written.size(), b.bytes.size());
  EXPECT_EQ(std::memcmp(written.data(), b.bytes.data(), written.size()), 0);
}

TEST_F(SoundImage, ATruncatedImageIsReportedAndLoadsNothing) {
  const uint32_t listed = sound_interface_count();
  const std::vector<uint8_t> whole = sound_interface_schema(sound_interface_desc_with_part_table()).image();
  // The image ends with the ten part counts, 40 bytes. Cuts of 1 and 4 damage the last count, 41
  // removes all ten and a byte of the padding before them, and 100 takes the whole 48-byte second
  // stream and the end of the data.
  for (size_t cut : {size_t{1}, size_t{4}, size_t{41}, size_t{100}}) {
    debug_capture capture;
    loaded image(std::vector<uint8_t>(whole.begin(), whole.end() - cut), l::align);
    EXPECT_EQ(image.object, nullptr) << cut;
    EXPECT_GE(capture.count(), 1u) << cut;
  }
  EXPECT_EQ(sound_interface_count(), listed) << "a failed load joins no list";
}

// An interface is read through its table's base-class pointers, which need
// only the streams' 4 bytes; the class the data names may need 8 (its lock).
// Placed 4 off that, it is refused before anything of it is used; 8-aligned,
// it is made.
TEST_F(SoundImage, AnInterfaceNeedingEightBytesIsRefusedWhereTheDataPlacesItOffThem) {
  // The offsets below only make sense for classes that need 8 bytes, so a change of either
  // alignment stops the build here.
  static_assert(alignof(sound_interface) == 8 && alignof(standing_interface) == 8);
  struct row {
    const char* name;
    uint32_t hash;
    uint32_t size;
  } rows[] = {
      {"sound", sound_interface::mash_class_hash, sizeof(sound_interface)},
      {"standing", standing_interface::mash_class_hash, sizeof(standing_interface)},
  };
  for (const row& r : rows) {
    // Both offsets satisfy the streams' 4-byte alignment, but only 8 also satisfies the class.
    for (uint32_t at : {4u, 8u}) {
      SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(at));
      // Fill before the object, then its class hash and zero members; every
      // count and presence byte in the prefix stream is 0.
      std::vector<uint8_t> bytes(16 + r.size + 16, 0);
      fixture_buffer data(bytes);
      // The bytes skipped ahead of the object carry the fill value, so they cannot be taken for
      // the zero members around them.
      std::memset(&data[0], mash_fill, at);
      std::memcpy(&data[at], &r.hash, 4);
      uint32_t prefix[64] = {};
      mash_info info(2, &data[0], data.size(), false);
      info.set_section(0, &data[0], data.size());
      info.set_section(1, reinterpret_cast<uint8_t*>(prefix), sizeof prefix);
      generic_interface* g = mash_read_object<generic_interface>(info, nullptr, 0);
      // The expected result follows from the real address. The check after it makes sure the
      // buffer itself starts on 8, without which offset 4 might turn out aligned.
      const bool aligned = (reinterpret_cast<uintptr_t>(&data[at]) % 8) == 0;
      ASSERT_EQ(reinterpret_cast<uintptr_t>(&data[0]) % 8, 0u);
      if (aligned) {
        // An accepted object is made in the buffer itself, at the very address where its data
        // lies.
        EXPECT_EQ(static_cast<void*>(g), static_cast<void*>(&data[at]));
        EXPECT_TRUE(info.ok());
      } else {
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(info.fault, mash_fault_misaligned);
        uint32_t first;
        std::memcpy(&first, &data[at], 4);
        EXPECT_EQ(first, r.hash) << "the refused object's word is left as it was";
      }
    }
  }
}

class SoundWithItsEntity : public interface_entity_image_test {
 protected:
  // The base fixture is set up before the sound layer and taken down after it. Clearing the log
  // last leaves only the test's own calls in it.
  void SetUp() override {
    interface_entity_image_test::SetUp();
    sound_test_start(index);
    sound_object_calls_clear();
  }
  void TearDown() override {
    sound_test_stop();
    interface_entity_image_test::TearDown();
  }
  // The index holds the replacement name alone, so a post of the plain "pain" would not find its
  // event here.
  sound_test_index index{{sound_test_entry("event", "pain_thug", 1)}};
};

TEST_F(SoundWithItsEntity, TheLoadedRemapsServeTheEntitysPostsAndATruncatedEntityIsRefused) {
  entity_image_contents c;
  c.id = 0x63;
  c.interface_table = true;
  c.interfaces = {sound_interface_schema(sound_interface_desc_with_part_table()).table_entry()};
  const std::vector<uint8_t> whole = entity_image_write(c);
  const uint32_t listed = sound_interface_count();
  {
    // The entity's interface reads its tables from this buffer, so `release_members` has to run
    // before the scope ends.
    fixture_buffer image(whole);
    entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    generic_interface* g = entity_get_interface(e, interface_type_sound);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->is_a(sound_interface::mash_class_hash));
    auto* s = static_cast<sound_interface*>(g);
    EXPECT_EQ(s->owner, e);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 8, 0u) << "its lock is 8-aligned";
    EXPECT_EQ(sound_interface_count(), listed + 1);
    // With `true` only events that have a replacement are posted. "pain" has one and goes out as
    // "pain_thug"; "footstep" has none and is turned down.
    EXPECT_TRUE(s->post_event(compute_string_hash("pain"), true));
    EXPECT_FALSE(s->post_event(compute_string_hash("footstep"), true));
    uint32_t posted = 0;
    for (const sound_object_call& call : sound_object_calls())
      if (call.kind == sound_object_call::post) posted = call.name;
    EXPECT_EQ(posted, compute_string_hash("pain_thug"));
    ASSERT_NE(s->part_table, nullptr);
    EXPECT_EQ(s->get_part_param(4, 2), 75.0f);
    e->release_members();
  }
  EXPECT_EQ(sound_interface_count(), listed);
  // Three bytes less leave the last word of the image incomplete, and the whole entity is refused,
  // not just its interface.
  fixture_buffer image(std::vector<uint8_t>(whole.begin(), whole.end() - 3));
  debug_capture capture;
  EXPECT_EQ(create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0), nullptr);
  EXPECT_GE(capture.count(), 1u);
  EXPECT_EQ(sound_interface_count(), listed);
}

// The same through an entity's image: the data writes the sound interface
// with only the streams' alignment, once 8-aligned and once 4 off. The
// first entity is made with its interface; the second is refused as a whole
// and leaves nothing behind.
TEST_F(SoundWithItsEntity, AnEntityWhoseSoundInterfaceLiesOffEightBytesIsRefused) {
  const uint32_t listed = sound_interface_count();
  uint32_t made = 0, refused = 0;
  // Which fill puts the interface off 8 bytes depends on what the writer places before it. The
  // test therefore counts one entity made and one refused and does not fix the order.
  for (uint32_t fill : {0u, 4u}) {
    SCOPED_TRACE(fill);
    entity_image_contents c;
    c.id = 0x65;
    c.interface_table = true;
    entity_image_interface sound = sound_interface_schema(sound_interface_desc_with_part_table()).table_entry();
    // This lowers the alignment the entry asks for, since otherwise the writer could pad the
    // interface into place and undo the fill.
    sound.align = 4;
    sound.fill = fill;
    c.interfaces = {sound};
    fixture_buffer image(entity_image_write(c));
    debug_capture capture;
    entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    if (e == nullptr) {
      ++refused;
      EXPECT_GE(capture.count(), 1u);
      EXPECT_EQ(sound_interface_count(), listed);
      continue;
    }
    ++made;
    generic_interface* g = entity_get_interface(e, interface_type_sound);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % 8, 0u);
    EXPECT_EQ(static_cast<sound_interface*>(g)->owner, e);
    e->release_members();
  }
  EXPECT_EQ(made, 1u);
  EXPECT_EQ(refused, 1u);
  EXPECT_EQ(sound_interface_count(), listed);
}

// An entity carrying the combo, rpg and sound interfaces, brought to life
// twice from the same bytes (the second instance works on a heap copy) and
// released in either order: each instance reads its own tables.
TEST_F(SoundWithItsEntity, TheRewardInterfacesLoadTwiceFromTheSameBytes) {
  entity_image_contents c;
  c.id = 0x64;
  c.interface_table = true;
  c.interfaces = {combo_interface_schema(combo_interface_desc_with_levels()).table_entry(),
                  rpg_interface_schema(rpg_interface_desc_with_stats()).table_entry(),
                  sound_interface_schema(sound_interface_desc_with_part_table()).table_entry()};
  const uint32_t listed = sound_interface_count();
  for (bool first_goes_first : {true, false}) {
    // Each round starts from newly written bytes, because making an entity works on the image in
    // place.
    fixture_buffer image(entity_image_write(c));
    entity_base* a = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    entity_base* b = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sound_interface_count(), listed + 2);
    for (entity_base* e : {a, b}) {
      combo_interface* combo = combo_interface_of(e);
      rpg_interface* rpg = rpg_interface_of(e);
      ASSERT_NE(combo, nullptr);
      ASSERT_NE(rpg, nullptr);
      ASSERT_EQ(combo->levels.size(), 3u);
      EXPECT_TRUE(combo->levels.lies_in_place(combo->levels[1]));
      EXPECT_EQ(combo->levels[1]->reward, 60);
      ASSERT_NE(rpg->stat(1), nullptr);
      EXPECT_STREQ(rpg->stat(1)->name.c_str(), "web");
      auto* sound = static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound));
      ASSERT_NE(sound, nullptr);
      ASSERT_NE(sound->part_table, nullptr);
      EXPECT_EQ(sound->part_table->remaps[2].size(), 2u);
    }
    // Different addresses for the same level show that the two instances do not share tables,
    // which is what lets either be released first.
    EXPECT_NE(combo_interface_of(a)->levels[0], combo_interface_of(b)->levels[0]);
    (first_goes_first ? a : b)->release_members();
    (first_goes_first ? b : a)->release_members();
    // Both interfaces have left the list, whichever instance was released first.
    EXPECT_EQ(sound_interface_count(), listed);
  }
}

}  // namespace
