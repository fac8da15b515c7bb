/*
 * Writes entity images into memory buffers, loads them with create_entity_from_image and checks
 * the live entity against what was written. The offsets the writer reports let the tests compare
 * addresses, which shows whether a member was fixed up inside the buffer or inside a separate
 * copy. Byte 12 of the image belongs to the header's in-use word: a successful load sets it, and
 * releasing the entity that lives in the buffer clears it. An entity used in place is part of its
 * buffer, so each test calls release_members before the buffer goes out of scope.
 */
#include "entity/entity_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/entity_image_writer.h"

namespace {

using entity_test::test_interface;

constexpr uint32_t image_id = 0x1234abcd;
// flag_in_dynamic_collision is included so that a test can see initialisation clear it while the
// other two bits survive.
constexpr uint32_t tail_flags = entity_base::flag_visible | entity_base::flag_collisions | entity_base::flag_in_dynamic_collision;
constexpr uint32_t tail_flags2 = 0x80000000u | 12u;  // constructed bit (cleared on load), clip class 12

// The writer's restated layout is the entity model's.
static_assert(entity_image_layout::entity_base_size == sizeof(entity_base));
static_assert(entity_image_layout::entity_size == sizeof(entity));
// Offsets are checked as well as sizes, because two fields that trade places leave the size
// unchanged.
static_assert(entity_image_layout::id_offset == offsetof(entity_base, id));
static_assert(entity_image_layout::flags_offset == offsetof(entity_base, flags));
static_assert(entity_image_layout::spawn_chance_offset == offsetof(entity_base, spawn_chance));
static_assert(entity_image_layout::flag_trigger_box == entity_base::flag_has_trigger_box);
static_assert(entity_image_layout::flag_member == entity_base::flag_member);
static_assert(entity_image_layout::interface_table_size == sizeof(entity_interface_table));
static_assert(entity_image_layout::interface_table_align == alignof(entity_interface_table));
static_assert(entity_image_layout::table_mask_offset == offsetof(entity_interface_table, mask));
static_assert(entity_image_layout::po_size == sizeof(matrix4x4));

// An entity with no interface table, a stale copy of its flags in the fixed
// part (the tail's words win), local po at (1, 2, 3), name "ab", an extra
// block: the image the fixture writer's test lays by hand.
entity_image_contents plain_contents() {
  entity_image_contents c;
  c.id = image_id;
  // All ones differ from tail_flags in most bits, so a loader that kept this word would fail the
  // flags check in FixedUpInPlace.
  c.object_words = {{offsetof(entity_base, flags), 0xFFFFFFFFu}};
  c.flags = tail_flags;
  c.flags2 = tail_flags2;
  c.position[0] = 1;
  c.position[1] = 2;
  c.position[2] = 3;
  c.name = "ab";
  c.extra_block = true;
  return c;
}

// When parts is given it receives the offsets, from the start of the returned bytes, at which the
// object and its members were laid.
std::vector<uint8_t> plain_image(entity_image_parts* parts = nullptr) {
  return entity_image_write(plain_contents(), parts);
}

class EntityImage : public entity_test::world_fixture {};

TEST_F(EntityImage, FixedUpInPlace) {
  entity_image_parts parts;
  fixture_buffer image(plain_image(&parts));
  // The first null is the id override; without one the entity keeps the id stored in the image.
  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(e), image.data() + parts.object);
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
  // flags2 was written as 0x8000000C: the top bit goes, while the 12 in the low bits must still
  // read back as the clip class.
  EXPECT_EQ(e->flags2 & entity_base::flags2_constructed, 0u);
  EXPECT_EQ(e->get_distance_clip(), 12u);
  // This bit picks the way out in entity_image_settle: set, the memory is freed; clear, only the
  // header is reset. Here the buffer owns the bytes, so it must be clear.
  EXPECT_EQ(e->flags2 & entity_base::flags2_image_heap_copy, 0u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(e->local_po), image.data() + parts.local_po);
  // Pointers are compared, not values: both placements are the same matrix, so the position read
  // below is the local (1, 2, 3).
  EXPECT_EQ(e->world_po, e->local_po);
  vector3d p;
  e->get_abs_position(p);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, 3.0f);
  auto* en = static_cast<entity*>(e);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(en->extra_block), image.data() + parts.extra_block);
  EXPECT_EQ(en->region_count, 0u);
  // The "ab" written into the image does not end up in the entity's own name, which stays empty.
  EXPECT_STREQ(en->name.c_str(), "");
  EXPECT_EQ(image[12], 1);  // in use
  e->release_members();
  EXPECT_EQ(image[12], 0);
  EXPECT_EQ(find_entity(&id, flavor_ignore), nullptr);
}

// The in-use word decides where an instance lives. The first load claims the buffer, the second
// finds it claimed and gets a heap copy, and once the first is released a third load takes the
// buffer again.
TEST_F(EntityImage, SecondInstanceWorksOnItsOwnCopyAndTheBytesCanBeUsedAgain) {
  entity_image_parts parts;
  fixture_buffer image(plain_image(&parts));
  entity_base* first = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(first, nullptr);
  // Saved now because the entity's memory is not to be read after its release, when the handle is
  // looked up once more.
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
  // The offsets count from the start of the image but the copy starts at the object, so the
  // object's offset is subtracted. With the object at 64 and the matrix at 464, the matrix is 400
  // bytes into the copy.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(second->local_po), copy_start + (parts.local_po - parts.object));
  vector3d p;
  second->get_abs_position(p);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(entity_from_handle(first_handle), first);

  first->release_members();
  EXPECT_EQ(entity_from_handle(first_handle), nullptr);
  // The second instance is still alive here, yet it does not hold the buffer.
  EXPECT_EQ(image[12], 0);
  // These bytes were already fixed up by the first load, so loading has to work on them a second
  // time.
  entity_base* third = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(third), image.data() + parts.object);
  third->release_members();
  second->release_members();  // frees the copy
}

TEST_F(EntityImage, BadImagesAreRefused) {
  std::vector<uint8_t> bytes = plain_image();
  {
    // the prefix stream cut short: the extra block's presence byte is missing
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    fixture_buffer image(cut);
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0), nullptr);
    // A refused image must not stay marked, or the next load would take the buffer as occupied.
    EXPECT_EQ(image[12], 0);
  }
  {
    entity_image_contents unknown = plain_contents();
    unknown.class_name = "no_such_entity_class";
    fixture_buffer image(entity_image_write(unknown));
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0), nullptr);
  }
  {
    // Twenty bytes reach past the in-use word but end before a whole object, so the size has to be
    // checked before the object is touched.
    std::vector<uint8_t> header_only(bytes.begin(), bytes.begin() + 20);
    fixture_buffer image(header_only);
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0), nullptr);
  }
}

// An image carrying an interface table: its interfaces come out sorted, the
// mask is rebuilt, and an interface of an unknown type is dropped.
TEST_F(EntityImage, InterfaceTableIsRestoredFromTheImage) {
  test_interface::register_class();
  // The counter is static and outlives a test, so it is reset for the exact count below.
  test_interface::post_unmash_calls = 0;
  entity_image_contents c;
  c.flags = entity_base::flag_visible;
  c.interface_table = true;
  c.table_stored_mask = 0xFFFFFFFFu;  // a stored mask is not trusted
  const uint32_t types[] = {interface_type_sound, 30, interface_type_damage};
  for (uint32_t type : types) c.interfaces.push_back(entity_test::test_interface_image(type));
  fixture_buffer image(entity_image_write(c));

  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->interfaces, nullptr);
  entity_interface_table* t = e->interfaces;
  EXPECT_EQ(t->mask, (1u << interface_type_damage) | (1u << interface_type_sound));
  EXPECT_EQ(t->interfaces.count, 2u);
  EXPECT_EQ(t->runtime_mark, 0);
  // Three calls for two kept interfaces: the one of type 30 is also run through post-unmash before
  // it is dropped.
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
  // The member flag is the only field set, so it alone accounts for the missing matrix. Code that
  // reads local_po has to allow for null on members.
  entity_image_contents c;
  c.flags = entity_base::flag_member;
  fixture_buffer image(entity_image_write(c));
  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->local_po, nullptr);
  EXPECT_TRUE(e->is_member());
  e->release_members();
}

}  // namespace
