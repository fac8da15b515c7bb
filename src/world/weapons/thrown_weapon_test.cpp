// The thrown weapon loaded in place from a pack: every setting read where the
// stored layout puts it, the run-time words reset by the fix-up, the walk's
// strings, the owner's flag word left alone for a loaded weapon, and the
// layout pinned by hand-written bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/containers/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/interfaces/interface_writer_thrown.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "world/weapons/grenade.h"
#include "world/weapons/grenade_pool.h"
#include "world/weapons/weapon_interface.h"

namespace {

namespace l = thrown_weapon_layout;
using loaded = loaded_interface_image<thrown_weapon_interface>;

// The service lambda captures nothing, so it reaches the fixture's list through this global.
world_entity_list* g_list = nullptr;

// Gives each test a world list behind the scene service and registers the interface classes, so
// that images can be loaded and weapons can be given owners.
class ThrownWeaponImage : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    g_list = &list;
    scene_entity_world_services w{};
    w.world_entities = [] { return g_list; };
    world.emplace(scene_entity_world, w);
  }
  void TearDown() override {
    // Live grenades go first, while the world service and its list are still there. The service is
    // then uninstalled before g_list is nulled, and the base fixture comes down last.
    live_grenades().clear();
    world.reset();
    g_list = nullptr;
    world_fixture::TearDown();
  }

  world_entity_list list;
  // Held as an optional so that the service can be installed in SetUp, after the base fixture is
  // ready, and removed in TearDown before the base goes.
  std::optional<scoped_install<scene_entity_world_services>> world;
};

// A cluster charge as a pack would hold it, with stale run-time words.
thrown_weapon_desc cluster_charge() {
  // Nearly every setting gets its own value, so a field read from a neighbour's offset shows up as
  // a wrong number. The effects are indexed in stored order: 0 is the explode effect, 3 the arm
  // effect and 4 the intercept effect.
  thrown_weapon_desc d;
  d.damage = 120;
  d.impact = 3.5f;
  d.direct_hit_factor = 2.0f;
  d.blast_radius = 6.0f;
  d.push_force = 40.0f;
  d.life_time = 4.0f;
  d.life_variance = 0.5f;
  d.arming_delay = 0.25f;
  d.bounce_factor = 0.4f;
  d.slide_factor = 0.6f;
  d.effects[0].script_function = "explode_fx";
  d.effects[0].sound_event = 0x1111;
  d.effects[3].sound_event = 0x4444;
  // Fills the arm effect's run-time words with rubbish that its post_unmash has to clear.
  d.effects[3].stale_runtime = 0xDEAD;
  d.effects[4].script_function = "intercept_fx";
  d.throw_direction = {0.0f, 0.6f, 0.8f};
  d.throw_speed = 22.0f;
  d.throw_effect_offset = {0.0f, 1.0f, 0.0f};
  d.spin_axis = {1.0f, 0.0f, 0.0f};
  d.spin_rate = 7.0f;
  d.spin_variance = 1.5f;
  d.visual_template = compute_string_hash("grenade_look");
  d.effect_names = {11, 12, 13, 14, 15, 16};
  d.guided_lock_chance = 0.75f;
  // The ten guidance settings get 100 to 109 in order. Checking the first and the last later pins
  // both ends of the run.
  for (uint32_t k = 0; k < 10; ++k) d.guidance[k] = 100.0f + static_cast<float>(k);
  d.sticky_offset = 0.05f;
  d.proximity_radius = 2.5f;
  d.visibility_distance = 80.0f;
  d.submunition_count = 5;
  d.submunition_spread = 0.3f;
  d.submunition_axis = -2;
  d.submunition_turn_axis = 3;
  d.rest_fuse = 1.75f;
  d.throw_spread = 0.2f;
  // The three pairs hold 1 to 6 in order, so get_reaction_level(k) must return k.
  d.reaction_pair_a = {1, 2};
  d.reaction_pair_tracked = {3, 4};
  d.reaction_pair = {5, 6};
  d.script_executable_name = "weapons_exe";
  d.script_object_name = "cluster";
  d.guided_redirect = 1;
  d.random_spin_axis = 1;
  d.align_to_velocity = 1;
  d.stale_runtime = 0x5A5A5A5A;
  return d;
}

TEST_F(ThrownWeaponImage, EverySettingLoadsInPlaceAndTheFixUpResetsTheRunTimeWords) {
  // Counted before the load and compared after the inner scope has destroyed the image, so a
  // string that the release path failed to let go would leave the count higher.
  const uint32_t strings = mString::live_count();
  {
    loaded image(thrown_weapon_interface_schema(cluster_charge()).image(), l::align);
    thrown_weapon_interface* t = image.object;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->constructed, 0);
    EXPECT_EQ(t->get_owner(), nullptr);
    EXPECT_EQ(t->weapon, nullptr);

    EXPECT_EQ(t->damage, 120);
    EXPECT_EQ(t->impact, 3.5f);
    EXPECT_EQ(t->direct_hit_factor, 2.0f);
    EXPECT_EQ(t->blast_radius, 6.0f);
    EXPECT_EQ(t->push_force, 40.0f);
    EXPECT_EQ(t->life_time, 4.0f);
    EXPECT_EQ(t->life_variance, 0.5f);
    EXPECT_EQ(t->arming_delay, 0.25f);
    EXPECT_EQ(t->bounce_factor, 0.4f);
    EXPECT_EQ(t->slide_factor, 0.6f);
    EXPECT_EQ(t->explode_effect.sound_event, 0x1111u);
    EXPECT_EQ(t->arm_effect.sound_event, 0x4444u);
    EXPECT_EQ(t->arm_effect.effect_entity, 0u) << "an effect record's run-time words are cleared";
    EXPECT_EQ(t->arm_effect.cache, nullptr);
    EXPECT_STREQ(t->explode_effect.script_function.c_str(), "explode_fx");
    EXPECT_STREQ(t->bounce_effect.script_function.c_str(), "");
    EXPECT_STREQ(t->intercept_effect.script_function.c_str(), "intercept_fx");
    EXPECT_EQ(t->throw_direction.y, 0.6f);
    EXPECT_EQ(t->throw_direction.z, 0.8f);
    EXPECT_EQ(t->throw_speed, 22.0f);
    EXPECT_EQ(t->throw_effect_offset.y, 1.0f);
    EXPECT_EQ(t->spin_axis.x, 1.0f);
    EXPECT_EQ(t->spin_rate, 7.0f);
    EXPECT_EQ(t->spin_variance, 1.5f);
    EXPECT_EQ(t->visual_template.name, compute_string_hash("grenade_look"));
    // The charge sets only the template's name; the type comes from the descriptor's default.
    EXPECT_EQ(t->visual_template.type, 92u);
    // The six effect names were stored as 11 to 16, so the first and last checks pin the whole
    // run.
    EXPECT_EQ(t->lifetime_effect_name, 11u);
    EXPECT_EQ(t->impact_effect_name, 16u);
    EXPECT_EQ(t->guided_lock_chance, 0.75f);
    EXPECT_EQ(t->guidance_turn_mode, 100.0f);
    EXPECT_EQ(t->guidance_drive_time, 109.0f);
    EXPECT_EQ(t->sticky_offset, 0.05f);
    EXPECT_EQ(t->proximity_radius, 2.5f);
    EXPECT_EQ(t->visibility_distance, 80.0f);
    EXPECT_EQ(t->submunition_count, 5);
    EXPECT_EQ(t->submunition_spread, 0.3f);
    EXPECT_EQ(t->submunition_axis, -2);
    EXPECT_EQ(t->submunition_turn_axis, 3);
    EXPECT_EQ(t->rest_fuse, 1.75f);
    EXPECT_EQ(t->throw_spread, 0.2f);
    for (uint32_t k = 1; k <= 6; ++k) EXPECT_EQ(t->get_reaction_level(k), static_cast<int32_t>(k)) << k;
    EXPECT_STREQ(t->script_executable_name.c_str(), "weapons_exe");
    EXPECT_STREQ(t->script_object_name.c_str(), "cluster");
    EXPECT_EQ(t->guided_redirect, 1);
    EXPECT_EQ(t->plain_visual, 0);
    EXPECT_EQ(t->random_spin_axis, 1);
    EXPECT_EQ(t->align_to_velocity, 1);

    // The set-up after load ran: no pool until an owner, no item without a
    // template, a fresh in-flight array, the throw state reset.
    EXPECT_EQ(t->grenade_pool, nullptr);
    EXPECT_EQ(t->submunition_item, 0u);
    ASSERT_NE(t->grenades_in_flight, nullptr);
    EXPECT_TRUE(t->grenades_in_flight->empty());
    EXPECT_EQ(t->pending_throw, 0);
    EXPECT_EQ(t->pending_target, 0u);
    EXPECT_EQ(t->pending_point.x, 0.0f);
  }
  EXPECT_EQ(mString::live_count(), strings) << "the released weapon let go of its strings";
}

// A failed template lookup must not spoil the load: the name is kept as stored, the item is zero
// and the in-flight array is still made.
TEST_F(ThrownWeaponImage, ASubMunitionTemplateThatNamesNothingLoadableLeavesNoItem) {
  thrown_weapon_desc d = cluster_charge();
  d.submunition_template = compute_string_hash("no_such_template");
  loaded image(thrown_weapon_interface_schema(d).image(), l::align);
  ASSERT_NE(image.object, nullptr);
  EXPECT_EQ(image.object->submunition_template.name, compute_string_hash("no_such_template"));
  EXPECT_EQ(image.object->submunition_item, 0u);
  EXPECT_NE(image.object->grenades_in_flight, nullptr);
}

// A loaded weapon's flag word is data: taking the owner leaves it as it is,
// where a weapon built at run time sets its grenade bits and clears bit 3.
TEST_F(ThrownWeaponImage, OnlyAWeaponBuiltAtRunTimeSetsTheGrenadeBitsOnItsOwner) {
  struct row {
    bool loaded_weapon;
    uint32_t expected;
  };
  constexpr uint32_t data_flags = grenade_weapon_flag::push_in_damage | grenade_weapon_flag::remote;
  // Both rows start from the same flags. The loaded weapon must leave them alone, and the built
  // one must apply exactly the mask used in set_owner.
  for (const row& r : {row{true, data_flags}, row{false, (data_flags | 0x2109800u) & ~0x8u}}) {
    // Declared before the weapons, so it is destroyed after them and their owner outlives them.
    entity body(string_hash("weapon"), 0u);
    // The weapon interface is created ahead with known flags, so set_owner finds this one and the
    // result can be compared bit for bit.
    create_weapon_interface_on_demand(&body)->flags = data_flags;
    std::optional<loaded> image;
    // In the loaded row this weapon is never set up, yet its destructor still runs the teardown,
    // which therefore has to cope with null run-time pointers.
    thrown_weapon_interface built;
    thrown_weapon_interface* t = &built;
    if (r.loaded_weapon) {
      image.emplace(thrown_weapon_interface_schema(cluster_charge()).image(), l::align);
      ASSERT_NE(image->object, nullptr);
      t = image->object;
    } else {
      // Loading runs the set-up in post_unmash; a built weapon has to have it called before it
      // takes an owner.
      thrown_weapon_grenade_setup(t);
    }
    t->set_owner(&body);
    ASSERT_NE(t->weapon, nullptr);
    EXPECT_EQ(t->weapon->flags, r.expected) << r.loaded_weapon;
    EXPECT_NE(t->grenade_pool, nullptr);
    // Gives back the grenade state while the owner is still alive. The built weapon's destructor
    // then runs the teardown once more.
    thrown_weapon_grenade_teardown(t);
  }
}

// The object with every field zero but three settings and the throw
// effect's script name, then the script object's name: written byte by byte
// from the stored layout and compared with what the schema writes.
TEST_F(ThrownWeaponImage, AHandWrittenImagePinsTheLayout) {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(768);  // end of the data stream
  b.u32(0);
  // The object takes 736 bytes after the 16-byte header, so the strings start at 752.
  const size_t object = b.zeros(736);
  ASSERT_EQ(object, 16u);
  b.patch_u32(object, compute_string_hash("thrown_weapon_interface"));
  b.patch_u32(object + 16, 42);                           // damage
  b.patch_f32(object + 36, 5.0f);                         // blast radius
  // The arm effect's record starts at 312 in the object and its sound event lies 16 bytes further
  // in, so this writes byte 344 of the image.
  b.patch_u32(object + 312 + 16, 0x7777);                 // arm effect's sound
  b.patch_f32(object + 672, 2.0f);                        // rest fuse
  b.patch_u32(object + 644, compute_string_hash("mini")); // sub-munition template
  b.patch_u32(object + 648, 92);
  b.patch_u8(object + 729, 1);  // plain visual
  ASSERT_EQ(b.size(), 752u);
  b.text("tick");  // the throw effect's script name
  b.align(4);
  b.text("obj");   // the script object
  b.align(16);
  ASSERT_EQ(b.size(), 768u);
  // The lengths lie past the 768-byte data stream, one per string in walk order: five effect
  // script names, the executable name and the object name. The 4 is "tick" on the third effect and
  // the final 3 is "obj".
  for (uint32_t len : {0u, 0u, 4u, 0u, 0u, 0u, 3u}) b.u32(len);

  thrown_weapon_desc d;
  // The descriptor has non-zero defaults, so they are zeroed here to match the blank object
  // written by hand.
  d.direct_hit_factor = 0.0f;
  d.throw_direction = {0.0f, 0.0f, 0.0f};
  d.throw_speed = 0.0f;
  d.spin_axis = {0.0f, 0.0f, 0.0f};
  d.visual_template_type = 0;
  d.rest_fuse = 2.0f;
  d.damage = 42;
  d.blast_radius = 5.0f;
  d.submunition_template = compute_string_hash("mini");
  d.plain_visual = 1;
  // The comma joins two assignments, so both types are cleared in each effect record.
  for (weapon_fx_record_desc& e : d.effects) e.cache_key_type = 0, e.effect_template_type = 0;
  d.effects[3].sound_event = 0x7777;
  d.effects[2].script_function = "tick";
  d.script_object_name = "obj";
  const std::vector<uint8_t> written = thrown_weapon_interface_schema(d).image();
  // The sizes must match before memcmp reads that many bytes from both buffers.
  ASSERT_EQ(written.size(), b.bytes.size());
  EXPECT_EQ(std::memcmp(written.data(), b.bytes.data(), written.size()), 0);

  loaded hand(b.bytes, l::align);
  thrown_weapon_interface* t = hand.object;
  ASSERT_NE(t, nullptr);
  // The object is used where it lies in the buffer, directly after the header, not copied out.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(t) - hand.buffer.data(), 16);
  EXPECT_EQ(t->damage, 42);
  EXPECT_EQ(t->blast_radius, 5.0f);
  EXPECT_EQ(t->arm_effect.sound_event, 0x7777u);
  EXPECT_EQ(t->rest_fuse, 2.0f);
  EXPECT_EQ(t->plain_visual, 1);
  EXPECT_STREQ(t->throw_effect.script_function.c_str(), "tick");
  EXPECT_STREQ(t->script_executable_name.c_str(), "");
  EXPECT_STREQ(t->script_object_name.c_str(), "obj");
  EXPECT_EQ(t->submunition_item, 0u) << "a template that loads nothing gives no item";
}

}  // namespace
