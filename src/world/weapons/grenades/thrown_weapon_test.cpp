// The thrown weapon loaded in place from a pack: every setting read where the
// stored layout puts it, the run-time words reset by the fix-up, the walk's
// strings, the owner's flag word left alone for a loaded weapon, and the
// layout pinned by hand-written bytes. Then the throw: its direction in the
// thrower's frame and its scatter, the pool shared by two weapons, the
// physics bits of a launch, the grenade's fresh start where it is put (its
// collision records, limbo, its visual's clip and regions, the regions it
// takes over and lets go), the remote detonation and the guidance lock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_id.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/measures/distance_clip_range.h"
#include "entity/model/services/game_state.h"
#include "fixtures/interfaces/weapons/interface_writer_thrown.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "physics/sweep/trajectory_support.h"
#include "interfaces/base/interfaces_world.h"
#include "world/interfaces_world_link.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/grenades/grenade_pool.h"
#include "world/weapons/grenades/guidance_system.h"
#include "world/weapons/weapon_interface.h"

namespace {

namespace l = thrown_weapon_layout;
using loaded = loaded_interface_image<thrown_weapon_interface>;

// Published so that the game-state record can point at the running fixture's list. It is null
// between tests, since the list itself is a fixture member and goes with the fixture.
world_entity_list* g_list = nullptr;

class ThrownWeaponImage : public entity_test::world_fixture {
 protected:
  // The order matters. The base fixture comes first, the classes are registered before a test
  // loads an image, and g_list is set before the game-state record that copies the pointer is
  // built.
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    g_list = &list;
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = g_list});
  }
  // Undoes SetUp in reverse. Live grenades are dropped while the world services and the world list
  // are still installed, and g_list is cleared only after the record that holds it is gone.
  void TearDown() override {
    live_grenades().clear();
    world_record_.reset();
    world.reset();
    g_list = nullptr;
    world_fixture::TearDown();
  }

  // Declared before the two installs, so it is destroyed after them; g_list points here for the
  // whole test.
  world_entity_list list;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

// A cluster charge as a pack would hold it, with stale run-time words.
thrown_weapon_desc cluster_charge() {
  // Nearly every field gets its own value, so a setting read from a neighbour's offset shows up as
  // a wrong number and not as a lucky match.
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
  // Junk in a word that only has meaning at run time. The load test expects the arm effect's
  // entity and cache to come out as zero in spite of it.
  d.effects[3].stale_runtime = 0xDEAD;
  d.effects[4].script_function = "intercept_fx";
  // Already of unit length (0.36 + 0.64 = 1), and y and z differ, so swapped components would be
  // noticed.
  d.throw_direction = {0.0f, 0.6f, 0.8f};
  d.throw_speed = 22.0f;
  d.throw_effect_offset = {0.0f, 1.0f, 0.0f};
  d.spin_axis = {1.0f, 0.0f, 0.0f};
  d.spin_rate = 7.0f;
  d.spin_variance = 1.5f;
  d.visual_template = compute_string_hash("grenade_look");
  d.effect_names = {11, 12, 13, 14, 15, 16};
  d.guided_lock_chance = 0.75f;
  // Fills the ten guidance floats with 100 to 109. Checking the first against 100 and the last
  // against 109 pins both ends of the block, so a missing or extra field between them would shift
  // the last one.
  for (uint32_t k = 0; k < 10; ++k) d.guidance[k] = 100.0f + static_cast<float>(k);
  d.sticky_offset = 0.05f;
  d.proximity_radius = 2.5f;
  d.visibility_distance = 80.0f;
  d.submunition_count = 5;
  d.submunition_spread = 0.3f;
  // Negative on purpose: the field has to be read back as a signed value.
  d.submunition_axis = -2;
  d.submunition_turn_axis = 3;
  d.rest_fuse = 1.75f;
  d.throw_spread = 0.2f;
  // The three pairs hold 1 to 6 in the order in which get_reaction_level numbers them, so level k
  // must read back as k.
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
  // Taken before the image exists and compared after the inner block has released it, so a string
  // the weapon failed to let go would leave the count higher.
  const uint32_t strings = mString::live_count();
  {
    loaded image(thrown_weapon_interface_schema(cluster_charge()).image(), l::align);
    thrown_weapon_interface* t = image.object;
    ASSERT_NE(t, nullptr);
    // Zero on an object loaded in place. The owner is null as well at this point, because the
    // fix-up ran but nobody has called set_owner yet.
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
    EXPECT_EQ(t->visual_template.type, 92u);
    // The first and last of the six effect names (11 and 16) are checked, which pins the ends of
    // that run of hashes.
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
    // Asserted and not merely expected, because the next line dereferences the array.
    ASSERT_NE(t->grenades_in_flight, nullptr);
    EXPECT_TRUE(t->grenades_in_flight->empty());
    EXPECT_EQ(t->pending_throw, 0);
    EXPECT_EQ(t->pending_target, 0u);
    EXPECT_EQ(t->pending_point.x, 0.0f);
  }
  EXPECT_EQ(mString::live_count(), strings) << "the released weapon let go of its strings";
}

// The template's name survives the load even though nothing can be made from it; only the item
// handle stays 0. The in-flight array must still be there, so a failed item does not cut the
// set-up short.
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
  // Flags the pack is taken to have stored. The loaded row expects exactly these back after
  // set_owner.
  constexpr uint32_t data_flags = grenade_weapon_flag::push_in_damage | grenade_weapon_flag::remote;
  // For the built weapon the grenade bits are added first and bit 3 is masked off last, so bit 3
  // ends up clear whatever the data or the added bits held.
  for (const row& r : {row{true, data_flags}, row{false, (data_flags | 0x2109800u) & ~0x8u}}) {
    entity body(string_hash("weapon"), 0u);
    // The flag word is written before set_owner runs, so any difference seen afterwards was made
    // by taking the owner.
    create_weapon_interface_on_demand(&body)->flags = data_flags;
    // Lives for the whole iteration because t may point into its buffer; the loaded weapon is gone
    // once the image is.
    std::optional<loaded> image;
    thrown_weapon_interface built;
    thrown_weapon_interface* t = &built;
    if (r.loaded_weapon) {
      image.emplace(thrown_weapon_interface_schema(cluster_charge()).image(), l::align);
      ASSERT_NE(image->object, nullptr);
      t = image->object;
    } else {
      // A weapon built at run time has had no fix-up, so the set-up that loading performs is
      // called by hand here.
      thrown_weapon_grenade_setup(t);
    }
    t->set_owner(&body);
    ASSERT_NE(t->weapon, nullptr);
    EXPECT_EQ(t->weapon->flags, r.expected) << r.loaded_weapon;
    EXPECT_NE(t->grenade_pool, nullptr);
    // Run for both kinds while the owner entity and the weapon object are still alive; the locals
    // go at the end of the iteration.
    thrown_weapon_grenade_teardown(t);
  }
}

// The object with every field zero but three settings and the throw
// effect's script name, then the script object's name: written byte by byte
// from the stored layout and compared with what the schema writes.
TEST_F(ThrownWeaponImage, AHandWrittenImagePinsTheLayout) {
  // The header is four words (16 bytes), then come 736 bytes of object, which end at 752. The
  // strings and their padding take the data stream to 768, the end offset written in the header,
  // and the seven string lengths follow it.
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(768);  // end of the data stream
  b.u32(0);
  // Returns the offset where the zeros begin, which the next assertion pins at 16. The patches
  // below are relative to it, so a field at object + 36 sits at byte 52 of the image.
  const size_t object = b.zeros(736);
  ASSERT_EQ(object, 16u);
  // The object's first word carries the hash of its class name.
  b.patch_u32(object, compute_string_hash("thrown_weapon_interface"));
  b.patch_u32(object + 16, 42);                           // damage
  b.patch_f32(object + 36, 5.0f);                         // blast radius
  // 312 is where the arm effect's record starts inside the object and 16 is the sound word inside
  // that record.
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
  // One length per string in stored order: the five effect script names, the executable name and
  // the object name. The third is "tick" with 4 characters and the last is "obj" with 3; empty
  // strings take no bytes in the data stream but still have a length here.
  for (uint32_t len : {0u, 0u, 4u, 0u, 0u, 0u, 3u}) b.u32(len);

  // The descriptor's defaults are not all zero, so the fields that default to something else are
  // zeroed first to match the blank object. The sub-munition template's type is left alone, which
  // means its default must equal the 92 patched in by hand.
  thrown_weapon_desc d;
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
  for (weapon_fx_record_desc& e : d.effects) e.cache_key_type = 0, e.effect_template_type = 0;
  d.effects[3].sound_event = 0x7777;
  d.effects[2].script_function = "tick";
  d.script_object_name = "obj";
  const std::vector<uint8_t> written = thrown_weapon_interface_schema(d).image();
  // The sizes must agree before the comparison, which reads written.size() bytes from both
  // buffers.
  ASSERT_EQ(written.size(), b.bytes.size());
  EXPECT_EQ(std::memcmp(written.data(), b.bytes.data(), written.size()), 0);

  // Loads the hand-written bytes and not the schema's, so the reading side is held to the same
  // offsets as the writing side.
  loaded hand(b.bytes, l::align);
  thrown_weapon_interface* t = hand.object;
  ASSERT_NE(t, nullptr);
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

// Thrown weapons of one kind on their own entities, set up as after a load
// and owned, and a holder that faces world x with its y axis up.
class ThrownWeaponThrow : public ThrownWeaponImage {
 protected:
  void SetUp() override {
    ThrownWeaponImage::SetUp();
    // A fixed seed makes the scatter and lock-on draws repeat from run to run with the same C
    // library.
    srand(11);
    holder = std::make_unique<entity>(string_hash("thrower"), 0u);
    matrix4x4 po;
    po.set_identity();
    po.m[0][0] = 0.0f, po.m[0][2] = -1.0f;  // x axis: world -z
    po.m[2][0] = 1.0f, po.m[2][2] = 0.0f;   // z axis: world x
    holder->set_rel_po(po);
  }
  // Weapons are torn down while their owner entities still exist, then freed. The base TearDown
  // comes last because it removes the world the grenades live in.
  void TearDown() override {
    for (auto& w : weapons) thrown_weapon_grenade_teardown(w.thrown.get());
    weapons.clear();
    holder.reset();
    ThrownWeaponImage::TearDown();
  }

  // The entity is declared first, so the weapon interface is destroyed before the entity that owns
  // it.
  struct weapon_on_entity {
    std::unique_ptr<entity> body;
    std::unique_ptr<thrown_weapon_interface> thrown;
  };
  // Builds an owned weapon of the given kind. Weapons of one kind share a grenade pool, so tests
  // that need an untouched pool pass a kind of their own. The returned pointer stays good when the
  // vector grows, because the weapon sits on the heap.
  thrown_weapon_interface* weapon(uint32_t flags, uint32_t kind = 4) {
    weapons.push_back({std::make_unique<entity>(string_hash("weapon"), 0u),
                       std::make_unique<thrown_weapon_interface>()});
    // Valid only until the next push_back, which may move the vector's elements.
    weapon_on_entity& w = weapons.back();
    weapon_interface* wi = create_weapon_interface_on_demand(w.body.get());
    // Set before set_owner, since that is the call that gives the weapon its pool and the kind
    // decides which pool it is.
    wi->description_id = kind;
    thrown_weapon_grenade_setup(w.thrown.get());
    w.thrown->set_owner(w.body.get());
    wi->flags = flags;  // the data's flags, over the run-time bits
    return w.thrown.get();
  }
  // The velocity the throw gave the grenade, as a unit direction.
  static vector3d thrown_direction(grenade* g) {
    // Reads the velocity change still waiting to be applied, so the throw can be judged without
    // running a physics step.
    physical_interface* p = find_physical_interface(g);
    vector3d v = p != nullptr ? p->pending_velocity_change : vector3d(0, 0, 0);
    v.normalize();
    return v;
  }

  std::unique_ptr<entity> holder;
  std::vector<weapon_on_entity> weapons;
};

TEST_F(ThrownWeaponThrow, TheThrowDirectionIsTurnedByTheThrowersFrameUnlessItAimsInWorldSpace) {
  struct row {
    const char* what;
    uint32_t flags;
    bool held;
    bool by_use;
    vector3d expected;
  };
  // The default direction is (0, h, h), half up and half forward. In the holder's frame forward is
  // world x, so h * (0, 1, 0) + h * (1, 0, 0) gives (h, h, 0); with world aim the vector is used
  // unturned.
  const float h = 0.70710677f;
  // Has an unturned frame, so if use() took its direction from the entity it is given, the result
  // would be (0, h, h) and the last row would fail.
  entity bystander(string_hash("bystander"), 0u);  // faces world z
  for (const row& r : {row{"held, default direction", 0, true, false, vector3d(h, h, 0)},
                       row{"world aim", thrown_weapon_interface::flag_world_aim, true, false, vector3d(0, h, h)},
                       row{"no holder: the thrower", 0, false, false, vector3d(h, h, 0)},
                       row{"use: the holder, whoever is given", 0, true, true, vector3d(h, h, 0)}}) {
    thrown_weapon_interface* t = weapon(r.flags);
    if (r.held) t->weapon->holder = holder->handle;
    if (r.by_use) {
      // The throw use() is to carry out; it must be back at 0 once the grenade has left.
      t->pending_throw = 1;
      t->use(&bystander);
      EXPECT_EQ(t->pending_throw, 0) << r.what;
    } else {
      // With a holder set on the weapon no thrower is passed, so the frame has to come from the
      // holder. Without one, the thrower passed in supplies it.
      t->throw_at(r.held ? nullptr : holder.get(), 0, vector3d(0, 0, 0));
    }
    ASSERT_EQ(t->grenades_in_flight->size(), 1u) << r.what;
    grenade* g = t->grenades_in_flight->front();
    const vector3d d = thrown_direction(g);
    EXPECT_NEAR(d.x, r.expected.x, 1e-4f) << r.what;
    EXPECT_NEAR(d.y, r.expected.y, 1e-4f) << r.what;
    EXPECT_NEAR(d.z, r.expected.z, 1e-4f) << r.what;
    EXPECT_EQ(g->weapon, t) << r.what;
    EXPECT_FALSE(g->is_free) << r.what;
  }
}

TEST_F(ThrownWeaponThrow, TheSpreadScattersWithinHalfItsAngle) {
  for (float spread : {0.0f, 0.2f}) {
    thrown_weapon_interface* t = weapon(thrown_weapon_interface::flag_world_aim);
    t->set_throw_direction(vector3d(1.0f, 0.0f, 0.0f));
    t->throw_spread = spread;
    float widest = 0.0f;
    // Enough draws for the widest angle to come close to the edge of the cone, which the lower
    // bound of 0.08 below depends on.
    for (int k = 0; k < 500; ++k) {
      t->throw_at(nullptr, 0, vector3d(0, 0, 0));
      grenade* g = t->grenades_in_flight->back();
      // The aim is world x, so the x component is the cosine of the angle to it. Rounding can push
      // it just above 1, where acos would give NaN, hence the clamp.
      const float angle = std::acos(std::fmin(1.0f, thrown_direction(g).x));
      widest = std::fmax(widest, angle);
      // Frees the grenade for the next throw and takes it off the in-flight array; without this
      // the pool would grow with the loop.
      g->clear();
    }
    if (spread == 0.0f) {
      EXPECT_LT(widest, 1e-3f) << "no spread: exactly along the aim";
    } else {
      // A spread of 0.2 is the full angle, so no throw may stray more than 0.1 from the aim, plus
      // a little for rounding.
      EXPECT_LE(widest, 0.1f + 1e-3f);
      EXPECT_GT(widest, 0.08f) << "the cone is used out to its edge";
    }
    // Both passes use the default kind and therefore the same pool, so a single grenade serves all
    // 1000 throws.
    EXPECT_EQ(t->grenade_pool->handles.size(), 1u) << "a cleared grenade is thrown again";
  }
}

TEST_F(ThrownWeaponThrow, TwoWeaponsOfOneKindThrowTheSameGrenadesInTurn) {
  thrown_weapon_interface* a = weapon(0, 9);
  thrown_weapon_interface* b = weapon(0, 9);
  a->throw_at(nullptr, 0, vector3d(0, 0, 0));
  grenade* g = a->grenades_in_flight->front();
  g->clear();
  // Clearing takes the grenade out of the array of the weapon that threw it, so the other weapon
  // can list it without it being in two arrays.
  EXPECT_TRUE(a->grenades_in_flight->empty());
  b->throw_at(nullptr, 0, vector3d(0, 0, 0));
  ASSERT_EQ(b->grenades_in_flight->size(), 1u);
  EXPECT_EQ(b->grenades_in_flight->front(), g);
  EXPECT_EQ(g->weapon, b);
  // Read through the first weapon although the second threw last: one shared pool, still with one
  // grenade.
  EXPECT_EQ(a->grenade_pool->handles.size(), 1u);
}

TEST_F(ThrownWeaponThrow, ALaunchIsAlwaysBouncyAndStickyOnlyWithTheRestFuse) {
  for (bool rest_fuse : {true, false}) {
    // Separate kinds keep the first pass's grenade, which is still in flight, out of the second
    // pass's pool.
    thrown_weapon_interface* t = weapon(rest_fuse ? grenade_weapon_flag::rest_fuse : 0, rest_fuse ? 5 : 6);
    t->sticky_offset = 0.125f;
    t->bounce_factor = 0.5f;
    t->slide_factor = 0.75f;
    // A pool grenade left stuck and with the other sticky setting.
    grenade* g = grenade_pool_create_grenade(t->grenade_pool, t);
    physical_interface* p = find_physical_interface(g);
    ASSERT_NE(p, nullptr);
    // Puts the flags in the opposite state to the one expected after the throw, so a launch that
    // left them untouched would fail.
    p->flags = (p->flags | physical_interface::flag_is_stuck) & ~physical_interface::flag_bouncy;
    p->set_sticky(!rest_fuse);
    t->throw_at(nullptr, 0, vector3d(0, 0, 0));
    ASSERT_EQ(t->grenades_in_flight->front(), g);
    EXPECT_EQ((p->flags & physical_interface::flag_sticky) != 0, rest_fuse);
    EXPECT_NE(p->flags & physical_interface::flag_bouncy, 0u) << rest_fuse;
    EXPECT_EQ(p->flags & physical_interface::flag_is_stuck, 0u) << rest_fuse;
    EXPECT_EQ(p->sticky_offset, 0.125f);
    EXPECT_EQ(p->bounce_factor, 0.5f);
    EXPECT_EQ(p->slide_factor, 0.75f);
  }
}

// Looks the entity up by handle among the first moved_entity_list_count() entries of the list.
bool marked_moved(const entity_base* e) {
  const uint32_t n = moved_entity_list_count();
  for (uint32_t k = 0; k < n; ++k)
    if (moved_entity_list[k] == e->handle) return true;
  return false;
}

TEST_F(ThrownWeaponThrow, APoolGrenadeStartsItsFlightAfreshWhereItIsPut) {
  thrown_weapon_interface* t = weapon(0);
  // Away from the origin, so a record left over from the earlier flight cannot pass for a fresh
  // one.
  t->get_owner()->set_rel_position(vector3d(5.0f, 2.0f, 0.0f));
  // Left from an earlier flight at the origin: a motion record and a swept
  // placement there, and put away in limbo.
  grenade* g = grenade_pool_create_grenade(t->grenade_pool, t);
  g->apply_relative_translation(vector3d(1.0f, 0.0f, 0.0f), 1.0f);
  matrix4x4 there;
  there.set_identity();
  trajectory_store_previous_record(g, nullptr, there, motion_capsule{});
  g->flags |= entity_base::flag_in_limbo;

  t->throw_at(nullptr, 0, vector3d(0, 0, 0));
  ASSERT_EQ(t->grenades_in_flight->front(), g);
  const vector3d at(5.0f, 2.0f, 0.0f);
  // Three separate records of where the grenade was last. Any of them left at the origin would
  // turn the throw into a jump of about 5.4 units (the length of (5, 2, 0)).
  for (const vector3d& p : {g->previous_position, g->get_motion_record()->last_position,
                            po_position(g->collision_placement->po)}) {
    EXPECT_EQ(p.x, at.x);
    EXPECT_EQ(p.y, at.y);
    EXPECT_EQ(p.z, at.z);
  }
  EXPECT_EQ(g->get_motion_record()->distance, 0.0f) << "the jump to the hand is no distance moved";
  EXPECT_EQ(g->flags & entity_base::flag_in_limbo, 0u);
}

TEST_F(ThrownWeaponThrow, TheVisualTakesItsClipFromTheVisibilityDistanceAndIsFiledAgain) {
  for (float distance : {0.0f, 60.0f, 400.0f}) {
    // The kinds come out as 20, 80 and 420, so each distance starts with a pool of its own.
    thrown_weapon_interface* t = weapon(0, 20 + static_cast<uint32_t>(distance));
    t->visibility_distance = distance;
    grenade* g = grenade_pool_create_grenade(t->grenade_pool, t);
    entity visual(string_hash("visual"), 0u);
    // A known clip of 3 beforehand: the row with distance 0 must leave it there, while the others
    // replace it with the nearest step to their distance.
    visual.set_distance_clip(3, 0);
    g->visual_handle = visual.handle;
    // Deals with the entities already marked as moved, so a mark found after the throw was made by
    // the throw.
    moved_entity_list_process();
    t->throw_at(nullptr, 0, vector3d(0, 0, 0));
    ASSERT_EQ(t->grenades_in_flight->front(), g);
    EXPECT_EQ(visual.get_distance_clip(), distance > 0.0f ? find_nearest_distance_clip(distance) : 3u)
        << distance << ": no distance keeps the clip it had";
    EXPECT_TRUE(marked_moved(&visual)) << distance << ": its regions follow from where it is put";
    // The visual is a local of this iteration, so the grenade is made to forget it before being
    // cleared and left in the pool.
    g->visual_handle = 0;
    g->clear();
  }
}

TEST_F(ThrownWeaponThrow, TheGrenadeTakesOverTheRegionsOfTheWeaponElseTheHolderAndLetsGoAtOnce) {
  struct row {
    const char* what;
    bool weapon_filed;
    bool holder_filed;
  };
  // In the first row both the weapon and the holder are filed, which shows that the weapon's
  // region wins; the holder's is taken only when the weapon has none.
  for (const row& r : {row{"the weapon's", true, true}, row{"the holder's", false, true},
                       row{"none to take", false, false}}) {
    thrown_weapon_interface* t = weapon(0, r.weapon_filed ? 30 : r.holder_filed ? 31 : 32);
    t->weapon->holder = holder->handle;
    test_district weapon_region, holder_region;
    if (r.weapon_filed) entity_test::add_entity(&weapon_region, static_cast<entity*>(t->get_owner()));
    if (r.holder_filed) entity_test::add_entity(&holder_region, holder.get());
    grenade* g = grenade_pool_create_grenade(t->grenade_pool, t);
    moved_entity_list_process();
    t->throw_at(nullptr, 0, vector3d(0, 0, 0));
    ASSERT_EQ(t->grenades_in_flight->front(), g) << r.what;
    region* expected = r.weapon_filed ? &weapon_region : r.holder_filed ? &holder_region : nullptr;
    EXPECT_EQ(g->get_primary_region(), expected) << r.what;
    EXPECT_EQ(g->flags & entity_base::flag_manual_regions, 0u) << r.what << ": it does not keep sharing them";
    EXPECT_TRUE(marked_moved(g)) << r.what << ": its own regions follow from its position";
    // The two districts are locals, so the grenade must be out of them before the iteration ends.
    // The holder lives on through all three rows and is taken out below for the same reason.
    g->clear();
    g->remove_from_all_regions(false);
    if (r.weapon_filed) entity_test::remove_entity(&weapon_region, static_cast<entity*>(t->get_owner()));
    if (r.holder_filed) entity_test::remove_entity(&holder_region, holder.get());
  }
}

TEST_F(ThrownWeaponThrow, RadioDetonateSetsOffARemoteWeaponsGrenadesWithReasonFour) {
  thrown_weapon_interface* remote = weapon(grenade_weapon_flag::remote, 7);
  thrown_weapon_interface* plain = weapon(0, 8);
  remote->throw_at(nullptr, 0, vector3d(0, 0, 0));
  plain->throw_at(nullptr, 0, vector3d(0, 0, 0));
  grenade* r = remote->grenades_in_flight->front();
  grenade* p = plain->grenades_in_flight->front();
  EXPECT_NE(r->radio_callback_id, 0u);
  EXPECT_EQ(p->radio_callback_id, 0u);
  // The event goes to the weapon's owner entity and not to the grenade. Both owners get it, so the
  // plain grenade stays whole because it registered no callback, not because it was never
  // signalled.
  raise_event(event_id::RADIO_DETONATE, remote->get_owner()->handle);
  raise_event(event_id::RADIO_DETONATE, plain->get_owner()->handle);
  EXPECT_TRUE(r->is_detonated);
  EXPECT_EQ(r->last_detonation_reason, 4);
  EXPECT_FALSE(p->is_detonated);
}

TEST_F(ThrownWeaponThrow, AGuidedLaunchLocksOnAsOftenAsItsChanceSays) {
  scoped_install<interfaces_world_services> keep(interfaces_world, interfaces_world());
  interfaces_world_install();
  for (float chance : {1.0f, 0.0f}) {
    thrown_weapon_interface* t =
        weapon(grenade_weapon_flag::propelled | grenade_weapon_flag::guided, chance > 0.5f ? 10 : 11);
    t->guided_lock_chance = chance;
    int homing = 0;
    rocket_guidance_sys* first = nullptr;
    for (int k = 0; k < 50; ++k) {
      t->throw_at(nullptr, 0, vector3d(0, 0, 0));
      grenade* g = t->grenades_in_flight->back();
      // The cast relies on the controller in slot 0 being a rocket, which is what the physical
      // interface's create service makes.
      auto* rocket = static_cast<rocket_guidance_sys*>(find_physical_interface(g)->get_guidance(0));
      ASSERT_NE(rocket, nullptr);
      if (first == nullptr) first = rocket;
      EXPECT_EQ(rocket, first) << "the grenade keeps its rocket from throw to throw";
      if ((rocket->flags & 0x1u) != 0) ++homing;
      EXPECT_EQ(rocket->flags & 0x2u, 0u) << "a guided launch never steers to the point";
      g->clear();
    }
    // The two ends of the range need no luck: a chance of 1 must lock on in all 50 launches and a
    // chance of 0 in none.
    EXPECT_EQ(homing, chance > 0.5f ? 50 : 0) << chance;
  }
  // The pools' grenades go, their rockets with them, while the services
  // that delete rockets are still in place.
  for (auto& w : weapons) thrown_weapon_grenade_teardown(w.thrown.get());
  // Comes after the teardown above, because deleting a rocket goes through the services this call
  // removes.
  interfaces_world_reset();
}

TEST_F(ThrownWeaponThrow, APropelledLaunchGivesTheRocketTheWeaponsGuidanceAndTarget) {
  scoped_install<interfaces_world_services> keep(interfaces_world, interfaces_world());
  interfaces_world_install();
  thrown_weapon_interface* t = weapon(grenade_weapon_flag::propelled, 12);
  // Ten distinct values, in the settings' order.
  float* settings[] = {&t->guidance_turn_mode,         &t->guidance_turn_rate,         &t->guidance_acceleration,
                       &t->guidance_tumble_time,       &t->guidance_steer_delay_base,  &t->guidance_accel_delay_base,
                       &t->guidance_tumble_time_range, &t->guidance_steer_delay_range, &t->guidance_accel_delay_range,
                       &t->guidance_drive_time};
  // Writes 0.5 to 9.5 in steps of 1, all exact as floats, so the comparison below can be exact and
  // two swapped settings would show.
  for (int i = 0; i < 10; ++i) *settings[i] = 0.5f + static_cast<float>(i);
  actor aimed(string_hash("aimed"), 0);
  t->throw_at(nullptr, aimed.handle, vector3d(7, 8, 9));
  grenade* g = t->grenades_in_flight->back();
  auto* rocket = static_cast<rocket_guidance_sys*>(find_physical_interface(g)->get_guidance(0));
  ASSERT_NE(rocket, nullptr);
  const float got[] = {rocket->turn_mode,         rocket->turn_rate,         rocket->acceleration,
                       rocket->tumble_time,       rocket->steer_delay_base,  rocket->accel_delay_base,
                       rocket->tumble_time_range, rocket->steer_delay_range, rocket->accel_delay_range,
                       rocket->drive_time};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], 0.5f + static_cast<float>(i)) << i;
  EXPECT_EQ(rocket->target, aimed.handle);
  // The point passed to the throw must win over the target's own position.
  // rocket_guidance_sys::set_target overwrites aim_point when the handle resolves, so the point
  // has to be stored after any such call.
  EXPECT_EQ(rocket->aim_point.x, 7.0f);
  EXPECT_EQ(rocket->aim_point.y, 8.0f);
  EXPECT_EQ(rocket->aim_point.z, 9.0f);
  EXPECT_EQ(rocket->owner, t->get_owner()->handle);
  g->clear();
  // TearDown runs the same teardown on these weapons again, so it has to be harmless the second
  // time.
  for (auto& w : weapons) thrown_weapon_grenade_teardown(w.thrown.get());
  interfaces_world_reset();
}

}  // namespace
