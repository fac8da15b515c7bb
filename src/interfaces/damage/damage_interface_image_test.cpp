// The damage interface's packed form: the object and its seven optional
// records behind their presence bytes, what a load resets, a truncated
// image, and the zone table a conglomerate owner builds.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_skeleton.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/interfaces/interface_writer_damage.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "resources/mash/mash_object.h"

namespace {

namespace l = damage_interface_layout;

using loaded = loaded_interface_image<damage_interface>;

// The values double as loop indices from 0 to record_count - 1, so record_count must stay last. A
// new kind needs a case in both with_record and present: without them the first builds a
// description with no record and the second answers false, and the alone-check below fails for it.
enum record_kind { asset, stun, web, callbacks, destroy, zones, webcast, record_count };

// Fills exactly one optional record and leaves the rest of the description at its defaults, so an
// image written from it differs from the plain one by that record alone.
damage_interface_desc with_record(record_kind k) {
  damage_interface_desc d;
  switch (k) {
    case asset: d.asset = damage_asset_desc{1, 2, 3, 4, "crate_debris"}; break;
    case stun: d.stun = damage_stun_desc{}; break;
    case web: d.web = damage_web_desc{}; break;
    case callbacks: d.callbacks = damage_callbacks_desc{"exe", "obj", "died", "back"}; break;
    case destroy: d.destroy = damage_destroy_desc{compute_string_hash("wreck"), 0.5f, 0}; break;
    case zones: {
      // The table being present and an entry being present are separate facts: here the table
      // exists and just entry 1 of it is filled, the others stay empty optionals.
      std::array<std::optional<damage_zone_desc>, l::zone_count> z;
      z[1] = damage_zone_desc{3, 4, 0.2f, 2.0f};
      d.zones = z;
      break;
    }
    // The two -1 values leave the level and the style unset, so the defaults 0.4 and 2 would
    // answer for them.
    case webcast: d.webcast = damage_webcast_desc{0.4f, -1.0f, 0, 2, -1}; break;
    default: break;
  }
  return d;
}

// A loaded record is a non-null pointer and an absent one is null, so presence needs no look at
// the record's contents.
bool present(const damage_interface& d, record_kind k) {
  switch (k) {
    case asset: return d.asset != nullptr;
    case stun: return d.stun != nullptr;
    case web: return d.web != nullptr;
    case callbacks: return d.callbacks != nullptr;
    case destroy: return d.destroy != nullptr;
    case zones: return d.zones != nullptr;
    case webcast: return d.webcast != nullptr;
    default: return false;
  }
}

TEST(DamageInterfaceImage, EachRecordLoadsAloneAndAnyOtherMarkerIsAbsence) {
  // The marker for a present record is 0xAF, as the hand-written image below shows. 0xAE and 0xFF
  // prove that the load compares for that exact value: a test for non-zero would take them as
  // presence and read a record that is not there.
  for (uint8_t absent : {uint8_t{0x00}, uint8_t{0xAE}, uint8_t{0xFF}}) {
    for (int k = 0; k < record_count; ++k) {
      damage_interface_desc desc = with_record(static_cast<record_kind>(k));
      desc.absent_marker = absent;
      loaded image(damage_interface_schema(desc).image());
      ASSERT_NE(image.object, nullptr) << k;
      for (int other = 0; other < record_count; ++other)
        EXPECT_EQ(present(*image.object, static_cast<record_kind>(other)), other == k) << k << " " << other;
      // Hit points still at their default show that the object's own fields were not shifted by
      // the record. constructed is 0 for a loaded interface and 1 for one made on demand.
      EXPECT_EQ(image.object->hit_points.current, 1000);
      EXPECT_EQ(image.object->constructed, 0);
    }
  }
  // The base case: with no record in the description all seven pointers stay null, and the load
  // still succeeds.
  loaded none(damage_interface_schema().image());
  ASSERT_NE(none.object, nullptr);
  for (int k = 0; k < record_count; ++k) EXPECT_FALSE(present(*none.object, static_cast<record_kind>(k)));
}

TEST(DamageInterfaceImage, ALoadResetsTheRunTimePartsOfEveryRecord) {
  damage_interface_desc desc;
  desc.hit_points = {600, 0, 800};
  desc.overkill = {20, 0, 50};
  desc.armour = {5, 0, 10};
  // All bits set on purpose: whatever remains after the load is then exactly the mask the load
  // applies, which the check against reset_mask relies on.
  desc.flags = 0xFFFFFFFFu;
  // The low six bits are set, the ownership bit of the webcast record among them, to show that the
  // load clears that one bit and keeps the others.
  desc.flags2 = 0x3f;
  desc.last_damage = 99;
  desc.life_bar_word = 0x12345678u;
  desc.asset = damage_asset_desc{1, 2, 3, 4, "crate_debris"};
  // The restore value 3 lies below the stun threshold 10 and the running timer 0.1 differs from
  // the stun time 2.5, so both corrections made by the load show up: restore becomes 10 + 1 = 11
  // and the timer starts at 2.5.
  desc.stun = damage_stun_desc{10, 3, 2.5f, 0.1f};
  desc.web = damage_web_desc{80.0f, 1.0f, 5.0f, 0.2f, 3.0f, 0.0f};
  desc.callbacks = damage_callbacks_desc{"exe", "obj", "died", ""};
  desc.destroy = damage_destroy_desc{compute_string_hash("wreck"), 0.5f, compute_string_hash("gone")};
  // The first and the last slot are filled, so the walk has to get through all ten entries and
  // keep the empty ones between them null.
  std::array<std::optional<damage_zone_desc>, l::zone_count> z;
  z[0] = damage_zone_desc{1, 2, 0.3f, 1.5f};
  z[9] = damage_zone_desc{5, 6, 0.1f, 0.6f};
  desc.zones = z;
  desc.webcast = damage_webcast_desc{0.4f, 0.7f, 0, 2, 1};

  // The walk alone first: the zones as packed.
  {
    // mash_unmash_root does just the walk over the bytes. The full load further down clears the
    // zone entries, so their packed values can be checked at this stage and no later.
    fixture_buffer buffer(damage_interface_schema(desc).image());
    mash_info info(2, &buffer[0], static_cast<uint32_t>(buffer.size()), true);
    damage_interface* d = mash_unmash_root<damage_interface>(info);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->zones, nullptr);
    ASSERT_NE(d->zones[0], nullptr);
    EXPECT_EQ(d->zones[0]->member_b, 2);
    EXPECT_EQ(d->zones[0]->multiplier, 1.5f);
    EXPECT_EQ(d->zones[1], nullptr);
    ASSERT_NE(d->zones[9], nullptr);
    EXPECT_EQ(d->zones[9]->size, 0.1f);
    // Cursor 1 runs over the presence bytes. Ending exactly at the section's size means none was
    // skipped; one left over would mean a record or zone had not been asked for.
    EXPECT_EQ(info.cursor[1], info.size[1]) << "every presence byte read";
  }

  loaded image(damage_interface_schema(desc).image());
  damage_interface* d = image.object;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->hit_points.current, 600);
  EXPECT_EQ(d->hit_points.maximum, 800);
  EXPECT_EQ(d->overkill.current, 20);
  EXPECT_EQ(d->armour.maximum, 10);
  // The packed flags were all ones, so the result is the mask itself: bits outside it are run-time
  // state and do not survive a load.
  EXPECT_EQ(d->flags, damage_interface::reset_mask);
  EXPECT_NE(d->flags & damage_interface::flag_bullets_pass_through, 0u) << "a loaded prop still lets shots through";
  // The ownership bit is raised when the settings are made by a first write. A record that lies
  // inside the image was not made that way, so a packed bit must not claim it.
  EXPECT_EQ(d->flags2, 0x3fu & ~damage_interface::flag2_webcast_owned) << "a packed webcast record is not ours";
  EXPECT_EQ(d->last_damage.damage, 0);
  EXPECT_EQ(d->last_damage.direction.z, 1.0f);
  EXPECT_EQ(d->life_bar, nullptr);
  EXPECT_EQ(d->owner, nullptr);
  EXPECT_EQ(d->kept_damage, nullptr);
  EXPECT_EQ(d->tallies, nullptr);

  ASSERT_NE(d->asset, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d->asset) % 8, 0u);
  EXPECT_STREQ(d->asset->name.c_str(), "crate_debris");
  // The third number of the asset description, 3, lands in the second key. Four different numbers
  // were used so that swapped fields could not pass.
  EXPECT_EQ(d->asset->second_key.name, 3u);
  EXPECT_EQ(d->asset->resource, nullptr);

  ASSERT_NE(d->stun, nullptr);
  EXPECT_EQ(d->stun->stun_timer, 2.5f);
  EXPECT_EQ(d->stun->restore_hit_points, 11) << "raised to stun hit points + 1";
  float restore = 0.0f;
  // The raised value is also what a reader by name gets, so the correction is made in the record
  // and not just in one accessor.
  EXPECT_TRUE(d->get_num(string_hash("STUN_RESTORE_HIT_POINTS"), restore, 0));
  EXPECT_EQ(restore, 11.0f);

  ASSERT_NE(d->web, nullptr);
  EXPECT_EQ(d->web->web_points, 80.0f);
  EXPECT_EQ(d->web->subdue_timer, 3.0f);
  EXPECT_EQ(d->web->effects[2], 0u);

  ASSERT_NE(d->callbacks, nullptr);
  EXPECT_STREQ(d->callbacks->class_name.c_str(), "exe");
  EXPECT_STREQ(d->callbacks->object_name.c_str(), "obj");
  EXPECT_STREQ(d->callbacks->death_function.c_str(), "died");
  EXPECT_TRUE(d->callbacks->revive_function.empty());
  EXPECT_EQ(d->callbacks->script_object, 0u);
  for (int32_t id : d->callbacks->ids) EXPECT_EQ(id, -1);

  ASSERT_NE(d->destroy, nullptr);
  EXPECT_EQ(d->destroy->replacement.name, compute_string_hash("wreck"));
  EXPECT_EQ(d->destroy->second.name, compute_string_hash("gone"));
  EXPECT_EQ(d->get_destroy_threshold(), 0.5f);
  EXPECT_EQ(d->destroy->spawned, 0u);
  EXPECT_EQ(d->destroy->attacker, 0u);

  ASSERT_NE(d->zones, nullptr);
  // The table pointer survives but its entries do not, although slots 0 and 9 were filled by the
  // walk. They stay null until set_owner runs, which fills them for a conglomerate.
  for (uint32_t k = 0; k < l::zone_count; ++k) EXPECT_EQ(d->zones[k], nullptr) << "rebuilt for the owner";

  ASSERT_NE(d->webcast, nullptr);
  // A value that is set wins over its default: level 0.7 over 0.4, and style 1 over 2. The default
  // style is still kept beside it.
  EXPECT_EQ(d->get_webcast_level(), 0.7f);
  EXPECT_EQ(d->get_webcast_style(), 1u);
  EXPECT_EQ(d->webcast->default_style, 2u);
}

// The same bytes written by hand: an interface whose only record is its
// stun record. The hand bytes load, and the writer agrees with them on the
// header, the record and the presence bytes.
TEST(DamageInterfaceImage, AHandWrittenStunImagePinsTheLayout) {
  // Offsets in this image: a header of 16 bytes, the object of 324 up to 340, the stun record of
  // 16 up to 356, padding up to 368, then seven presence bytes. A change to the object's size
  // moves everything after it.
  byte_writer b;
  // Header: root 16, data end 368.
  b.u32(0);
  b.u32(16);
  b.u32(368);
  b.u32(0);
  // Field offsets below are relative to this position, 16, while the writer comparisons at the end
  // use offsets from the start of the image.
  const size_t object = b.size();
  b.zeros(324);
  b.patch_u32(object + 0, compute_string_hash("damage_interface"));
  b.patch_u32(object + 180, 500);                // hit points: current, minimum, maximum
  b.patch_u32(object + 184, 0);
  b.patch_u32(object + 188, 800);
  b.patch_u32(object + 196, 0);                  // overkill 0 of 0..0
  b.patch_u32(object + 156, 0x1000);             // flags: the alive bit, cleared by the load
  // The stun record at 340: stun 10, restore 3, time 2, stale timer 9.
  b.i32(10);
  b.i32(3);
  b.f32(2.0f);
  b.f32(9.0f);
  // Pads from 356 to 368, the next multiple of 16. The presence bytes start right there, and the
  // header's data end must name the same position.
  b.align(16);
  ASSERT_EQ(b.size(), 368u);
  // One byte for each optional record, in the order of record_kind: the stun record is number 1,
  // so the second byte alone carries the present marker.
  const uint8_t presence[] = {0x00, 0xAF, 0x00, 0x00, 0x00, 0x00, 0x00};
  b.raw(presence, sizeof presence);

  loaded hand(b.bytes);
  ASSERT_NE(hand.object, nullptr);
  EXPECT_EQ(hand.object->hit_points.current, 500);
  EXPECT_EQ(hand.object->hit_points.maximum, 800);
  EXPECT_EQ(hand.object->flags, 0u);
  ASSERT_NE(hand.object->stun, nullptr);
  // The record is used where it lies in the image, directly behind the 324 bytes of the object. It
  // is not copied elsewhere.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(hand.object->stun) - reinterpret_cast<uint8_t*>(hand.object), 324);
  EXPECT_EQ(hand.object->stun->stun_hit_points, 10);
  EXPECT_EQ(hand.object->stun->restore_hit_points, 11);
  // The time 2 replaces the packed running timer 9: a stun that was under way when the image was
  // written does not go on.
  EXPECT_EQ(hand.object->stun->stun_timer, 2.0f);
  EXPECT_EQ(hand.object->web, nullptr);

  damage_interface_desc desc;
  desc.hit_points = {500, 0, 800};
  desc.stun = damage_stun_desc{10, 3, 2.0f, 9.0f};
  // Just selected ranges are compared, because the hand-made object leaves its other fields zero
  // while the writer fills them from the description's defaults.
  const std::vector<uint8_t> written = damage_interface_schema(desc).image();
  ASSERT_EQ(written.size(), b.bytes.size());
  EXPECT_EQ(std::memcmp(written.data(), b.bytes.data(), 16), 0) << "header";
  EXPECT_EQ(std::memcmp(written.data() + 340, b.bytes.data() + 340, 16), 0) << "stun record";
  EXPECT_EQ(std::memcmp(written.data() + 368, presence, sizeof presence), 0) << "presence bytes";
  // 16 for the header plus 180 for the field, and 12 bytes for the three words current, minimum
  // and maximum.
  EXPECT_EQ(std::memcmp(written.data() + 16 + 180, b.bytes.data() + 16 + 180, 12), 0) << "hit points";
}

TEST(DamageInterfaceImage, ATruncatedImageLoadsNoDamageStateAndSaysSoOnce) {
  damage_interface_desc desc = with_record(zones);
  desc.stun = damage_stun_desc{};
  desc.webcast = damage_webcast_desc{};
  const std::vector<uint8_t> whole = damage_interface_schema(desc).image();
  // The bytes come off the end, where the presence bytes lie, so the data section is whole and the
  // fault arises while the walk asks which records exist.
  for (size_t cut : {size_t{1}, size_t{5}, size_t{12}}) {
    std::vector<uint8_t> shorter(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
    debug_capture capture;
    loaded image(shorter);
    EXPECT_EQ(image.object, nullptr) << cut;
    // Exactly one message for a failed load: the first fault is reported and the reads after it
    // stay silent.
    EXPECT_EQ(capture.count(), 1u) << cut;
  }
  // The records a walk read before its fault are not kept.
  fixture_buffer buffer(std::vector<uint8_t>(whole.begin(), whole.end() - 1));
  debug_capture capture;
  mash_info info(2, &buffer[0], static_cast<uint32_t>(buffer.size()), true);
  // Does by hand what the loader does, since the loader hands back null on a fault. Taking the
  // bytes, constructing in place over them and then walking leaves an object whose pointers can be
  // inspected after the failure.
  auto* d = reinterpret_cast<damage_interface*>(info.take(0, 4, sizeof(damage_interface)));
  ASSERT_NE(d, nullptr);
  ::new (d) damage_interface(mash_in_place);
  d->unmash(info, nullptr, 0);
  EXPECT_FALSE(info.ok());
  // The byte cut off is the last one, so the stun record's presence byte was still readable. Its
  // pointer is null all the same: a fault drops the records already found.
  EXPECT_EQ(d->stun, nullptr);
  EXPECT_EQ(d->zones, nullptr);
  EXPECT_EQ(d->webcast, nullptr);
}

class DamageZones : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The classes are bound and registered after the base set-up, and before a test body creates
    // an entity from an image.
    bind_interface_mash_classes();
    register_mash_classes();
  }
};

// Every zone name is empty and resolves to "not found", which is not 0: a
// conglomerate gets all ten zones from the fixed columns.
TEST_F(DamageZones, AConglomerateOwnerGetsAllTenZones) {
  damage_interface_desc desc;
  // Makes the table present with all ten entries empty, so whatever zones are found later were
  // built when the owner was set and did not come from the image.
  desc.zones.emplace();
  conglomerate_image_contents c;
  c.base.id = 0x2201;
  c.base.interface_table = true;
  c.base.interfaces = {damage_interface_schema(desc).table_entry()};
  c.bone_matrices.push_back(image_matrix_at(0, 0, 0));
  fixture_buffer image(conglomerate_image_write(c));
  conglomerate* g = as_conglomerate(
      create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(g, nullptr);
  damage_interface* d = damage_interface_of(g);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->owner, g);
  // From zone 2 on the columns alternate in pairs: size 0.115 with multiplier 0.8, then size 0.1
  // with multiplier 0.6. Zones 0 and 1 have values of their own.
  const float sizes[] = {0.25f, 0.125f, 0.115f, 0.1f, 0.115f, 0.1f, 0.115f, 0.1f, 0.115f, 0.1f};
  const float multipliers[] = {1.0f, 2.0f, 0.8f, 0.6f, 0.8f, 0.6f, 0.8f, 0.6f, 0.8f, 0.6f};
  for (uint32_t k = 0; k < 10; ++k) {
    damage_zone* zone = d->get_zone(k);
    ASSERT_NE(zone, nullptr) << k;
    EXPECT_EQ(zone->size, sizes[k]);
    EXPECT_EQ(zone->multiplier, multipliers[k]);
    // The cast brings the stored index to the signed 16-bit form of the constant, so that the two
    // compare equal.
    EXPECT_EQ(static_cast<int16_t>(zone->member_a), member_index_none) << "the empty name is not found";
    EXPECT_EQ(static_cast<int16_t>(zone->member_b), member_index_none);
  }
  EXPECT_EQ(d->get_zone(10), nullptr) << "zone 10 is none";
  // A second owner rebuilds the table; nothing of the first is left over.
  d->set_owner(g);
  // The last slot is checked because a rebuild that stopped early would leave it null.
  EXPECT_NE(d->get_zone(9), nullptr);
  g->release_members();
}

TEST_F(DamageZones, AnyOtherOwnerKeepsTenEmptyEntries) {
  actor a(string_hash("plain"), 0);
  damage_interface* d = create_damage_interface_on_demand(&a);
  damage_zone* table[10] = {};
  // The table lives on the test's stack and the interface merely points at it. It must be detached
  // before the test ends, as the last line does, or the actor's clean-up would meet a pointer to a
  // dead array.
  d->zones = table;
  d->set_owner(&a);
  // A plain actor is no conglomerate, so set_owner leaves the entries null, and get_zone passes
  // that null on.
  for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(d->get_zone(k), nullptr);
  d->zones = nullptr;
}

}  // namespace

namespace {

using DamageWithItsEntity = interface_entity_image_test;

// Loads the damage interface as part of an entity's image, first whole and then cut short. The
// entity and its interface succeed or fail together.
TEST_F(DamageWithItsEntity, TheInterfaceComesAliveWithItsEntityOrNotAtAll) {
  entity_image_contents c;
  c.id = 0x51;
  c.interface_table = true;
  c.interfaces = {damage_interface_schema(damage_interface_desc_with_every_record()).table_entry()};
  const std::vector<uint8_t> whole = entity_image_write(c);
  {
    fixture_buffer image(whole);
    entity_base* e = create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    damage_interface* d = damage_interface_of(e);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->owner, e);
    ASSERT_NE(d->callbacks, nullptr);
    EXPECT_EQ(d->callbacks->script_object, 0u) << "no executable to bind";
    EXPECT_NE(d->web, nullptr);
    float hp = 0.0f;
    // Asked of the entity, not of the interface: the name travels through the entity to its damage
    // interface.
    EXPECT_TRUE(e->get_num(string_hash("HIT_POINTS"), hp, 0));
    EXPECT_EQ(hp, 1000.0f);
    e->release_members();
  }
  // Two bytes less are enough to refuse the whole entity. It does not come up without its damage
  // interface.
  std::vector<uint8_t> shorter(whole.begin(), whole.end() - 2);
  fixture_buffer image(shorter);
  debug_capture capture;
  entity_base* e = create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0);
  EXPECT_EQ(e, nullptr);
  EXPECT_GE(capture.count(), 1u);
}

}  // namespace
