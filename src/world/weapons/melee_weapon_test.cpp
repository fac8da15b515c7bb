// The melee weapon interface: its class identity, the "USE" event, and its
// stored form loaded alone and with its entity.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/interfaces/weapons/interface_writer_melee_weapon.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "world/weapons/weapon_interface.h"

namespace {

namespace l = melee_weapon_interface_layout;

// These checks tie the compiled class to the layout constants used with the stored image. A field
// that moves, or a size other than the stored one, stops the build instead of letting a loaded
// object read the wrong bytes.
static_assert(offsetof(melee_weapon_interface, weapon) == l::weapon);
static_assert(offsetof(melee_weapon_interface, words) == l::words);
static_assert(offsetof(melee_weapon_interface, reaction_level_1) == l::reaction_level_1);
static_assert(offsetof(melee_weapon_interface, reaction_level_2) == l::reaction_level_2);
static_assert(sizeof(melee_weapon_interface) == l::size);

// The base fixture is set up first, then the melee class is bound and the classes registered. An
// image names its class only by a hash, so the loading tests depend on that binding having been
// done.
class MeleeWeapon : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_melee_weapon_mash_classes();
    register_mash_classes();
  }
};

// The cast is unchecked and relies on the table holding a melee interface under this type. A null
// lookup stays null through the cast, so callers assert on the result.
melee_weapon_interface* melee_on(entity_base* e) {
  return static_cast<melee_weapon_interface*>(entity_get_interface(e, interface_type_melee_weapon));
}

// Runs on an interface with no entity and no fixture, so nothing checked here may depend on an
// owner or on registered classes.
TEST(MeleeWeaponClass, AnswersAsAWeaponExtenderOfTypeNine) {
  melee_weapon_interface m;
  EXPECT_EQ(m.get_class_hash(), compute_string_hash("melee_weapon_interface"));
  EXPECT_EQ(m.get_type_id(), 9u);
  EXPECT_STREQ(m.get_name(), "entity");
  EXPECT_EQ(m.get_owner_level(), 2u);
  EXPECT_EQ(m.get_size(), 32u);
  struct row {
    const char* name;
    bool derives;
    bool is;
  };
  // The two columns differ only for the class itself: derives_from is strict and answers false for
  // its own name, while is_a answers true. The sibling weapon classes and the plain
  // weapon_interface must fail both.
  const row rows[] = {
      {"weapon_interface_extender", true, true}, {"entity_interface", true, true},
      {"generic_interface", true, true},         {"mash_virtual_base", true, true},
      {"melee_weapon_interface", false, true},   {"gun_weapon_interface", false, false},
      {"thrown_weapon_interface", false, false}, {"weapon_interface", false, false},
      {"actor_interface", false, false},
  };
  for (const row& r : rows) {
    const uint32_t hash = compute_string_hash(r.name);
    EXPECT_EQ(m.derives_from(hash), r.derives) << r.name;
    EXPECT_EQ(m.is_a(hash), r.is) << r.name;
  }
}

TEST_F(MeleeWeapon, UseRaisesUseOnTheWeaponOncePerCallWhoeverSwingsIt) {
  auto club = std::make_unique<entity>(string_hash("CLUB"), 0u);
  auto thug = std::make_unique<entity>(string_hash("THUG"), 0u);
  // The factory runs only if the club has no melee interface yet. The interface comes back bound
  // to the club, which use() needs before it raises anything.
  melee_weapon_interface* m = static_cast<melee_weapon_interface*>(interface_table_get_or_create(
      club.get(), interface_type_melee_weapon, []() -> generic_interface* { return new melee_weapon_interface(); }));
  ASSERT_NE(m, nullptr);
  const uint32_t use = string_hash("USE").value;
  event_callback_ref on_club, on_thug;
  on_club.add(club->handle, use, event_count_callback, 0);
  on_thug.add(thug->handle, use, event_count_callback, 0);

  // use() ignores its argument, so the thug, no one and the club itself each add one event on the
  // club: three calls, a count of 3. The thug's counter shows that the event does not go to the
  // user.
  entity_base* users[] = {thug.get(), nullptr, club.get()};
  for (entity_base* user : users) m->use(user);
  EXPECT_EQ(on_club.count, 3u);
  EXPECT_EQ(on_thug.count, 0u) << "the one swinging hears nothing";

  // Unbound, there is no weapon entity to tell.
  melee_weapon_interface loose;
  // The loose interface has a null owner, so use() returns without raising and the counts stay at
  // 3 and 0.
  loose.use(thug.get());
  EXPECT_EQ(on_club.count, 3u);
  EXPECT_EQ(on_thug.count, 0u);
  on_club.remove(club->handle, use);
  on_thug.remove(thug->handle, use);
}

TEST_F(MeleeWeapon, ALoadedInterfaceHasNoOwnerUntilSetOwnerBindsIt) {
  melee_weapon_interface_desc d;
  // A made-up pointer word: post_unmash has to null it, or the weapon check below would see
  // 0x5151.
  d.weapon_word = 0x5151;
  d.words[0] = 0x11;
  d.words[1] = 0x22;
  d.reaction_level_1 = 7;
  d.reaction_level_2 = -2;
  interface_schema schema = melee_weapon_interface_schema(d);
  // The owner and constructed words are overwritten as well, so the zero and null read after the
  // load come from the loader and not from a blank image.
  schema.u32(interface_image_layout::owner, 0x4321).u8(interface_image_layout::constructed, 1);
  loaded_interface_image<melee_weapon_interface> image(schema.image());
  melee_weapon_interface* m = image.object;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->constructed, 0);
  EXPECT_EQ(m->get_owner(), nullptr);
  EXPECT_EQ(m->weapon, nullptr);
  EXPECT_EQ(m->words[0], 0x11u);
  EXPECT_EQ(m->words[1], 0x22u);
  EXPECT_EQ(m->get_reaction_level_1(), 7);
  EXPECT_EQ(m->get_reaction_level_2(), -2);

  // Binding without an entity leaves it unbound.
  m->set_owner(nullptr);
  EXPECT_EQ(m->get_owner(), nullptr);
  EXPECT_EQ(m->weapon, nullptr);

  // The test puts no weapon interface on the pipe, so the one found after set_owner comes from the
  // binding itself.
  auto pipe = std::make_unique<entity>(string_hash("PIPE"), 0u);
  m->set_owner(pipe.get());
  EXPECT_EQ(m->get_owner(), pipe.get());
  ASSERT_NE(m->weapon, nullptr);
  EXPECT_EQ(m->weapon, entity_get_interface(pipe.get(), interface_type_weapon));
  EXPECT_EQ(m->weapon->get_owner(), pipe.get());

  // Only the owner and weapon pointers are nulled, so the object can still be read here.
  m->release_members();
  EXPECT_EQ(m->get_owner(), nullptr);
  EXPECT_EQ(m->weapon, nullptr);
  EXPECT_EQ(m->get_reaction_level_1(), 7) << "the stored fields stay";
}

// The image by hand: the mash header, then the 32-byte object.
TEST_F(MeleeWeapon, AHandWrittenImagePinsTheLayout) {
  // Four header words take 16 bytes and the eight object words take 32, which gives the 48 written
  // as the end of the stream.
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(48);  // end of the data stream
  b.u32(0);
  b.u32(compute_string_hash("melee_weapon_interface"));
  b.u32(0);           // constructed byte and padding
  b.u32(0);           // owner
  b.u32(0xdeadbeef);  // weapon, stale
  b.u32(0xa);
  b.u32(0xb);
  b.i32(3);
  b.i32(12);
  ASSERT_EQ(b.size(), 48u);
  // The schema writer must produce the same bytes as the hand-written image. Loading those bytes
  // next shows that the class reads them the same way, so writer and class cannot drift together
  // unnoticed.
  EXPECT_EQ(b.bytes, melee_weapon_interface_schema({0xdeadbeef, {0xa, 0xb}, 3, 12}).image());

  loaded_interface_image<melee_weapon_interface> hand(b.bytes);
  ASSERT_NE(hand.object, nullptr);
  EXPECT_EQ(hand.object->weapon, nullptr);
  EXPECT_EQ(hand.object->words[1], 0xbu);
  EXPECT_EQ(hand.object->get_reaction_level_1(), 3);
  EXPECT_EQ(hand.object->get_reaction_level_2(), 12);
}

// A club from a pack carries only its melee interface: binding the entity's
// interfaces gives it a weapon interface, which the melee one keeps.
TEST_F(MeleeWeapon, AnEntityFromItsImageGetsItsWeaponInterfaceWhenBound) {
  entity_image_contents c;
  c.id = 0x71;
  c.interface_table = true;
  melee_weapon_interface_desc d;
  d.weapon_word = 0x7777;
  d.reaction_level_1 = 4;
  d.reaction_level_2 = 9;
  interface_schema schema = melee_weapon_interface_schema(d);
  schema.u32(interface_image_layout::owner, 0x4321);  // stale: binding must not take it as bound
  c.interfaces = {schema.table_entry()};
  fixture_buffer image(entity_image_write(c));
  // The test makes no set_owner call: the interfaces are bound while the entity is created, and
  // the checks below rest on that.
  entity_base* club = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(club, nullptr);
  melee_weapon_interface* m = melee_on(club);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_owner(), club);
  ASSERT_TRUE(interface_table_has(club, interface_type_weapon));
  EXPECT_EQ(m->weapon, entity_get_interface(club, interface_type_weapon));
  EXPECT_EQ(m->weapon->get_owner(), club);
  EXPECT_EQ(m->get_reaction_level_1(), 4);
  EXPECT_EQ(m->get_reaction_level_2(), 9);
  EXPECT_EQ(melee_on(club), m) << "the table keeps the melee interface once";
  // The club was made from the image buffer, so it is released before that buffer goes out of
  // scope.
  club->release_members();
}

}  // namespace
