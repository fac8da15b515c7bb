#include "entity/images/entity_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/byte_writer.h"
#include "fixtures/mash_writer.h"

namespace {

using entity_test::test_interface;

constexpr uint32_t image_id = 0x1234abcd;
constexpr uint32_t tail_flags = entity_base::flag_visible | entity_base::flag_collisions | entity_base::flag_in_dynamic_collision;
constexpr uint32_t tail_flags2 = 0x80000000u | 12u;  // constructed bit (cleared on load), clip class 12

void write_identity_at(byte_writer& m, size_t at, float x, float y, float z) {
  const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  m.patch(at, rows, sizeof(rows));
}

// An entity image as the mash writer lays it out: no interface table, local
// po at (1, 2, 3), name "ab", an extra block.
std::vector<uint8_t> writer_image() {
  mash_writer w;
  size_t obj = w.object("entity", 160);
  w.m.patch_u32(obj + 8, image_id);
  w.m.patch_u32(obj + 20, 0xFFFFFFFFu);  // stale copy in the fixed part; the tail's words win
  w.m.patch_u16(obj + 56, 0xFFFF);       // spawn always
  w.m.align(4);
  w.m.u32(tail_flags);
  w.m.u32(tail_flags2);
  w.presence(false);
  size_t po = w.place(16, 64);
  write_identity_at(w.m, po, 1, 2, 3);
  w.string("ab");
  w.presence(true);
  w.place(4, 12);
  return w.finish();
}

// The same image written byte by byte.
std::vector<uint8_t> hand_image() {
  byte_writer b;
  b.u32(0);
  b.u32(16);   // root offset
  b.u32(272);  // end of the data stream
  b.u32(0);    // in-use byte and three unread bytes
  size_t obj = b.zeros(160);  // 16..175
  b.patch_u32(obj + 0, compute_string_hash("entity"));
  b.patch_u32(obj + 8, image_id);
  b.patch_u32(obj + 20, 0xFFFFFFFFu);
  b.patch_u16(obj + 56, 0xFFFF);
  b.u32(tail_flags);   // 176
  b.u32(tail_flags2);  // 180
  b.zeros(8);          // 184: local po aligned 16
  size_t po = b.zeros(64);  // 192..255
  write_identity_at(b, po, 1, 2, 3);
  b.text("ab");  // 256..258
  b.zeros(1);    // realign to 260
  b.zeros(12);   // 260..271: extra block
  // prefix stream at 272
  b.u8(0x00);  // no interface table
  b.zeros(3);
  b.u32(2);     // name length
  b.u8(0xAF);   // extra block present
  return b.bytes;
}

class EntityImage : public entity_test::world_fixture {};

TEST_F(EntityImage, WriterAndHandWrittenBytesAgree) { EXPECT_EQ(writer_image(), hand_image()); }

TEST_F(EntityImage, FixedUpInPlace) {
  fixture_buffer image(hand_image());
  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(e), image.data() + 16);
  EXPECT_TRUE(e->is_entity());
  EXPECT_FALSE(e->is_actor());
  EXPECT_EQ(e->get_flavor(), 3u);
  EXPECT_NE(e->handle, 0u);
  EXPECT_EQ(entity_from_handle(e->handle), e);
  EXPECT_EQ(e->id, image_id);
  uint32_t id = image_id;
  EXPECT_EQ(find_entity(&id, flavor_entity), e);
  // the tail's flag words; initialisation clears bit 2 and records the spawn roll
  EXPECT_EQ(e->flags, (tail_flags & ~entity_base::flag_in_dynamic_collision) | entity_base::flag_spawn_passed);
  EXPECT_EQ(e->flags2 & entity_base::flags2_constructed, 0u);
  EXPECT_EQ(e->get_distance_clip(), 12u);
  EXPECT_EQ(e->flags2 & entity_base::flags2_image_heap_copy, 0u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(e->local_po), image.data() + 192);
  EXPECT_EQ(e->world_po, e->local_po);
  vector3d p;
  e->get_abs_position(p);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, 3.0f);
  auto* en = static_cast<entity*>(e);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(en->extra_block), image.data() + 260);
  EXPECT_EQ(en->region_count, 0u);
  EXPECT_STREQ(en->name.c_str(), "");
  EXPECT_EQ(image[12], 1);  // in use
  e->release_members();
  EXPECT_EQ(image[12], 0);
  EXPECT_EQ(find_entity(&id, flavor_ignore), nullptr);
}

TEST_F(EntityImage, SecondInstanceWorksOnItsOwnCopyAndTheBytesCanBeUsedAgain) {
  fixture_buffer image(writer_image());
  entity_base* first = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(first, nullptr);
  uint32_t first_handle = first->handle;
  uint32_t other_id = 0x55;
  entity_base* second = create_entity_from_image(0, image.data(), image.size(), &other_id, nullptr, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(second->handle, first->handle);
  EXPECT_NE(second->flags2 & entity_base::flags2_image_heap_copy, 0u);
  EXPECT_EQ(second->id, other_id);
  EXPECT_EQ(first->id, image_id);
  // its members point into the copy, not at the first instance's bytes
  auto* copy_start = reinterpret_cast<uint8_t*>(second);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(second->local_po), copy_start + 176);
  vector3d p;
  second->get_abs_position(p);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(entity_from_handle(first_handle), first);

  first->release_members();
  EXPECT_EQ(entity_from_handle(first_handle), nullptr);
  EXPECT_EQ(image[12], 0);
  entity_base* third = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(third), image.data() + 16);
  third->release_members();
  second->release_members();  // frees the copy
}

TEST_F(EntityImage, BadImagesAreRefused) {
  std::vector<uint8_t> bytes = hand_image();
  {
    // the prefix stream cut short: the extra block's presence byte is missing
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    fixture_buffer image(cut);
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(image[12], 0);
  }
  {
    std::vector<uint8_t> unknown = bytes;
    uint32_t hash = compute_string_hash("no_such_entity_class");
    std::memcpy(&unknown[16], &hash, 4);
    fixture_buffer image(unknown);
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0), nullptr);
  }
  {
    std::vector<uint8_t> header_only(bytes.begin(), bytes.begin() + 20);
    fixture_buffer image(header_only);
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0), nullptr);
  }
}

// An image carrying an interface table: its interfaces come out sorted, the
// mask is rebuilt, and an interface of an unknown type is dropped.
TEST_F(EntityImage, InterfaceTableIsRestoredFromTheImage) {
  test_interface::register_class();
  test_interface::post_unmash_calls = 0;
  mash_writer w;
  size_t obj = w.object("entity", 160);
  w.m.patch_u16(obj + 56, 0xFFFF);
  w.m.align(4);
  w.m.u32(entity_base::flag_visible);
  w.m.u32(10);
  w.presence(true);
  size_t table = w.place(8, 48);
  w.m.patch_u32(table + 40, 0xFFFFFFFFu);  // a stored mask is not trusted
  w.m.patch_u8(table + 16, 1);             // owns its elements
  w.ptr_vector(3);
  const uint32_t types[3] = {interface_type_sound, 30, interface_type_damage};
  for (uint32_t type : types) {
    size_t at = w.object(test_interface::mash_class_hash, sizeof(test_interface));
    w.m.patch_u32(at + 12, type);
  }
  size_t po = w.place(16, 64);
  write_identity_at(w.m, po, 0, 0, 0);
  w.string("");
  w.presence(false);
  fixture_buffer image(w.finish());

  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->interfaces, nullptr);
  entity_interface_table* t = e->interfaces;
  EXPECT_EQ(t->mask, (1u << interface_type_damage) | (1u << interface_type_sound));
  EXPECT_EQ(t->interfaces.count, 2u);
  EXPECT_EQ(t->runtime_mark, 0);
  EXPECT_EQ(test_interface::post_unmash_calls, 3);
  generic_interface* sound = interface_table_get(t, interface_type_sound);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->get_type_id(), interface_type_sound);
  EXPECT_EQ(interface_table_get(t, interface_type_damage)->get_type_id(), interface_type_damage);
  EXPECT_EQ(sound->constructed, 0);
  EXPECT_EQ(sound->get_owner(), e);  // bound after creation
  EXPECT_TRUE(interface_table_has_sound(e));
  EXPECT_FALSE(interface_table_has_physical(e));
  e->release_members();
}

TEST_F(EntityImage, MemberImageHasNoLocalPo) {
  mash_writer w;
  size_t obj = w.object("entity", 160);
  w.m.patch_u16(obj + 56, 0xFFFF);
  w.m.align(4);
  w.m.u32(entity_base::flag_member);
  w.m.u32(10);
  w.presence(false);
  w.string("");
  w.presence(false);
  fixture_buffer image(w.finish());
  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->local_po, nullptr);
  EXPECT_TRUE(e->is_member());
  e->release_members();
}

}  // namespace
