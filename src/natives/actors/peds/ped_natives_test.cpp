/*
 * Calls script functions by their listed names with raw 32-bit argument words, then checks the
 * words they push and the native state they change. Numbers travel as float bits, entities as
 * handles, and arrays and strings as addresses cut to one word. The fixture makes the script
 * reference table and one shared array before a test and destroys the table after it. The ped and
 * vehicle lists, the impostor crowd's settings and the zombie manager pointer are globals that
 * outlive a test, so the tests that change them put them back before they end.
 */
#include "natives/actors/peds/ped_natives.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/civilian/wander/wander_test_support.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "entity/model/entity.h"
#include "interfaces/towing_interface.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "natives/actors/ai/ai_weapon_natives.h"
#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/placement/ped_spawn.h"
#include "world/peds/crowd/scripted_ped_lists.h"
#include "world/zombies/zombie_manager.h"

namespace {

// A script number is passed as the bit pattern of a float, not as a converted integer: num(1)
// gives 0x3F800000. The memcpy reads the bits without breaking the aliasing rules.
uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// The inverse of num, for words a call pushes. Without it a returned 1.0 would be compared as the
// integer 0x3F800000.
float as_num(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
// Arrays are passed by address in a single argument word, so the item has to lie at an address
// that fits in 32 bits.
uint32_t word(const script_ref_item* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }
// Copies the element's bytes out as a vector. The index is not checked against the array's count,
// so a test asserts the count before it reads.
vector3d element_vector(const script_ref_item* item, uint32_t i) {
  vector3d v;
  std::memcpy(&v, item->elements[i].bytes, sizeof v);
  return v;
}

// Adds the script side to the wander fixture, so that a test can make peds with an AI core and a
// wander module and reach them through script calls.
class PedNatives : public wander_test::fixture {
 protected:
  // The base fixture is set up first, and the reference table exists before the array is created.
  // Tear-down goes the other way round.
  void SetUp() override {
    fixture::SetUp();
    create_script_ref_table();
    array = create_script_array(nullptr);
  }
  // The array is not released separately; its pointer must not be used once the table is
  // destroyed. The test framework builds a new fixture object for the next test, which gets its
  // own array.
  void TearDown() override {
    destroy_script_ref_table();
    fixture::TearDown();
  }
  // Looks the function up by its full name in the ped table and returns the words it pushed. An
  // empty vector means it pushed no result, which several tests check for.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(ped_natives(), name, args);
  }
  // Shared by the calls within one test, so whatever an earlier call appended is still there
  // unless the count is reset or the array resized.
  script_ref_item* array = nullptr;
};

// A failed search still appends two vectors, so a script can read both elements without checking
// first. The position is the origin with the usual raise, (0, 1, 0), while the direction is not
// raised and stays (0, 0, 0).
TEST_F(PedNatives, ASpawnSearchThatFindsNothingAppendsTheRaisedZeroAndAZeroDirection) {
  for (const char* name : {"slf__peds_find_any_spawn_point__vector3d__vector3d__num__num__num__num__dynamic_array__t",
                           "slf__peds_find_closest_spawn_point__vector3d__vector3d__num__num__num__num__dynamic_array__t"}) {
    // Both functions append to the same array; without this reset the second pass would find four
    // elements instead of two.
    array->count = 0;
    // Eleven words: the vectors (5, 0, 5) and (0, 0, 1) take three each, then come the four
    // numbers 0, 50, 0 and 0, and last the array.
    const std::vector<uint32_t> out = call(name, {num(5), num(0), num(5), num(0), num(0), num(1), num(0), num(50),
                                                  num(0), num(0), word(array)});
    ASSERT_EQ(out.size(), 1u) << name;
    EXPECT_EQ(as_num(out[0]), 0.0f) << name;
    ASSERT_EQ(array->count, 2u) << name;
    // The position is appended first and the direction second.
    const vector3d p = element_vector(array, 0), d = element_vector(array, 1);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1.0f) << "the position is raised one unit";
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.z, 0.0f);
  }
}

// The walk words are cut toward zero, so 16.9 arrives as 16. Each ped gets the word given in its
// own place, the third argument for the first ped and the fourth for the second.
TEST_F(PedNatives, AWalkPairTakesBothPedsAndTheirTruncatedWalkWords) {
  wander_test::ped a("a"), b("b");
  a.at({3, 0, 4});
  call("slf__peds_walk_pair__entity__entity__num__num__t", {a.a.handle, b.a.handle, num(16.9f), num(2.0f)});
  EXPECT_EQ(a.a.core->walk_word, 16u);
  EXPECT_EQ(b.a.core->walk_word, 2u);
  // Only the first ped was placed by the test, at x = 3. The second is expected at 3.5, so the
  // pairing itself moves it half a unit to the side.
  vector3d at;
  b.a.get_abs_position(at);
  EXPECT_FLOAT_EQ(at.x, 3.5f);
  // Parting the pair resets the walk words of both peds, not just that of the first.
  call("slf__peds_walk_alone__entity__entity__t", {a.a.handle, b.a.handle});
  EXPECT_EQ(a.a.core->walk_word, 0u);
  EXPECT_EQ(b.a.core->walk_word, 0u);
}

// Point i has x = i, so finding 63 at index 63 shows that the surplus is cut from the end. Had
// early points been dropped instead, a larger number would stand there.
TEST_F(PedNatives, AScriptRouteLongerThanTheBufferKeepsItsFirstPoints) {
  wander_test::ped p;
  script_array_resize(array, 70);
  for (uint32_t i = 0; i < 70; ++i) {
    const vector3d point(static_cast<float>(i), 0, 0);
    std::memcpy(array->elements[i].bytes, &point, sizeof point);
  }
  call("slf__peds_extended_goto__entity__num__num__dynamic_array__t", {p.a.handle, num(0), num(1), word(array)});
  ASSERT_EQ(p.wander->route_count, static_cast<int32_t>(ped_route_capacity));
  EXPECT_EQ(p.wander->route_points[63].x, 63.0f);
}

// Each ped walks its own copy of the points: a second ped's route, or the
// script changing its array afterwards, leaves the first ped's route alone.
TEST_F(PedNatives, TwoPedsExtendedGotosKeepTheirOwnPoints) {
  wander_test::ped a("a"), b("b");
  // Here x marks which filling a point came from and y is its index, so a route can be matched to
  // its filling and its order.
  auto fill = [&](float x, uint32_t count) {
    script_array_resize(array, count);
    for (uint32_t i = 0; i < count; ++i) {
      const vector3d point(x, static_cast<float>(i), 0);
      std::memcpy(array->elements[i].bytes, &point, sizeof point);
    }
  };
  const char* name = "slf__peds_extended_goto__entity__num__num__dynamic_array__t";
  fill(1.0f, 3);
  call(name, {a.a.handle, num(0), num(1), word(array)});
  fill(2.0f, 5);
  call(name, {b.a.handle, num(0), num(1), word(array)});
  // Overwrites the script's array after both calls. A ped still reading from that array would now
  // show x = 9 instead of 1 or 2.
  fill(9.0f, 5);
  ASSERT_EQ(a.wander->route_count, 3);
  ASSERT_EQ(b.wander->route_count, 5);
  EXPECT_NE(a.wander->route_points, b.wander->route_points);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a.wander->route_points[i].x, 1.0f) << i;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(b.wander->route_points[i].x, 2.0f) << i;
  EXPECT_EQ(b.wander->route_points[4].y, 4.0f);
}

// Styles and speeds reach the ped's core and wander module; -1 idles at
// random among six, 0 speed walks at a random speed; an entity that is no
// actor is left alone and answers the defaults.
TEST_F(PedNatives, StylesSpeedsAndPathFlagsReachThePed) {
  wander_test::ped p;
  // Style numbers are truncated, not rounded: 2.7 selects 2, and 3.9 further down selects 3.
  call("slf__peds_set_custom_idle__entity__num__t", {p.a.handle, num(2.7f)});
  EXPECT_EQ(p.a.core->custom_idle, 2);
  // The choice is random, so one draw would prove little; twenty draws make a value outside 0 to 5
  // more likely to show.
  for (int i = 0; i < 20; ++i) {
    call("slf__peds_set_custom_idle__entity__num__t", {p.a.handle, num(-1.0f)});
    EXPECT_GE(p.a.core->custom_idle, 0);
    EXPECT_LE(p.a.core->custom_idle, 5);
  }
  call("slf__peds_set_custom_walk__entity__num__t", {p.a.handle, num(3.9f)});
  EXPECT_EQ(p.a.core->custom_walk, 3);
  call("slf__peds_set_wander_speed__entity__num__t", {p.a.handle, num(2.0f)});
  EXPECT_FLOAT_EQ(p.wander->speed, 2.0f);
  EXPECT_TRUE(p.wander->has(wander_flag::SCRIPTED_SPEED));
  // Zero gives up the scripted speed: the flag set by the call before is cleared and a speed
  // between 0.55 and 0.70 is drawn.
  call("slf__peds_set_wander_speed__entity__num__t", {p.a.handle, num(0.0f)});
  EXPECT_FALSE(p.wander->has(wander_flag::SCRIPTED_SPEED));
  EXPECT_GE(p.wander->speed, 0.55f);
  EXPECT_LE(p.wander->speed, 0.70f);

  EXPECT_EQ(as_num(call("slf__peds_is_on_extended_goto__entity__t", {p.a.handle}).at(0)), 0.0f);
  // The two points are left unwritten, since this part only asks whether a route is under way and
  // not where it leads.
  script_array_resize(array, 2);
  call("slf__peds_extended_goto__entity__num__num__dynamic_array__t", {p.a.handle, num(0), num(1), word(array)});
  EXPECT_EQ(as_num(call("slf__peds_is_on_extended_goto__entity__t", {p.a.handle}).at(0)), 1.0f);
  // The bit is cleared first, so that finding it set afterwards can only come from the call.
  p.wander->clear_bits(0x4);
  call("slf__peds_set_resume_path__entity__t", {p.a.handle});
  EXPECT_TRUE(p.wander->has(0x4));
  EXPECT_EQ(as_num(call("slf__peds_get_item_type__entity__t", {p.a.handle}).at(0)), 0.0f) << "no item holder";
  EXPECT_EQ(call("slf__peds_get_item__entity__t", {p.a.handle}), std::vector<uint32_t>{0u});
  // Handle 0 names no entity, and for it the answer is yes, 1.0.
  EXPECT_EQ(as_num(call("slf__peds_safe_to_remove_ped_entity__entity__t", {0u}).at(0)), 1.0f);

  // An entity made directly, without the actor parts a test ped has. The setter only has to
  // return, and the query has to answer 0.
  entity plain(string_hash("plain"), 0u);
  call("slf__peds_set_custom_walk__entity__num__t", {plain.handle, num(4.0f)});
  EXPECT_EQ(as_num(call("slf__peds_is_on_extended_goto__entity__t", {plain.handle}).at(0)), 0.0f);
}

// The tower keeps its tow point and the towed entity as partner; the towed
// one keeps the tower and its own towed point. A gone tower links nothing.
TEST_F(PedNatives, TowingLinksTheTowerAndTheTowedPed) {
  wander_test::ped tower("tower"), towed("towed");
  // 0xDEAD stands for a tower that no longer exists. The towed ped is real, so this shows that one
  // missing end is enough to prevent the link.
  call("slf__peds_setup_towing__entity__vector3d__entity__vector3d__t",
       {0xDEADu, num(1), num(2), num(3), towed.a.handle, num(4), num(5), num(6)});
  // The towed ped may have no towing interface yet at this stage, so its partner is checked only
  // if there is one.
  if (const towing_interface* t = entity_towing_interface(&towed.a)) {
    EXPECT_EQ(t->partner, 0u);
  }
  // Each entity is followed by its own point: (1, 2, 3) belongs to the tower and (4, 5, 6) to the
  // towed ped. The checks on 3, 4 and 6 would fail if the points were swapped.
  call("slf__peds_setup_towing__entity__vector3d__entity__vector3d__t",
       {tower.a.handle, num(1), num(2), num(3), towed.a.handle, num(4), num(5), num(6)});
  const towing_interface* a = entity_towing_interface(&tower.a);
  const towing_interface* b = entity_towing_interface(&towed.a);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->partner, towed.a.handle);
  EXPECT_EQ(a->tow_point.z, 3.0f);
  EXPECT_EQ(b->partner, tower.a.handle);
  EXPECT_EQ(b->towed_point.x, 4.0f);
  EXPECT_EQ(b->towed_point.z, 6.0f);
}

TEST_F(PedNatives, ResetMoraleCalmsTheFearModule) {
  wander_test::ped p;
  // Starts from a morale other than zero, so the reset has something to change.
  p.fear->morale = 40.0f;
  // The one morale reset lives with the AI natives; a wandering ped's fear
  // module is the one it reaches.
  call_listed_native(ai_weapon_natives(), "slf__entity__ai_reset_morale__t", {p.a.handle});
  EXPECT_EQ(p.fear->morale, 0.0f);
  // A handle without an entity only has to be survived; there is nothing to check afterwards.
  call_listed_native(ai_weapon_natives(), "slf__entity__ai_reset_morale__t", {0xDEADu});
}

TEST_F(PedNatives, TheZombieSwitchesReachTheManagerWhenThereIsOne) {
  call("slf__zombie_set_zombies_enabled__num__t", {num(0.0f)});  // no manager: nothing to reach
  zombie_manager manager;
  // The global points at a local object, so it must be set back to null before the test returns or
  // later code would follow a dangling pointer.
  g_zombie_manager = &manager;
  call("slf__zombie_set_zombies_enabled__num__t", {num(0.0f)});
  call("slf__zombie_suspend__num__t", {num(1.0f)});
  EXPECT_EQ(manager.enabled, 0);
  EXPECT_EQ(manager.suspended, 1);
  // A half counts as on. Truncating the number as the count arguments do would give 0 and leave
  // the zombies off.
  call("slf__zombie_set_zombies_enabled__num__t", {num(0.5f)});
  EXPECT_EQ(manager.enabled, 1);
  g_zombie_manager = nullptr;
}

// The far ped, 30 units away, is listed first and the near one, at 10, second. A maximum of 0
// looks at no entry, 1 sees only the far one although the other is closer, and -1 sets no limit. A
// radius of exactly 10 misses the ped at distance 10, while 10.5 finds it.
TEST_F(PedNatives, TheNearestVehicleIsStrictlyInsideTheRadiusAmongTheEntriesAllowed) {
  wander_test::ped far("far"), near("near");
  far.at({30, 0, 0});
  near.at({10, 0, 0});
  live_vehicle_list_add(far.a.handle);
  live_vehicle_list_add(near.a.handle);
  const char* name = "slf__peds_find_vehicle_near__vector3d__num__num__t";
  const struct {
    float radius, maximum;
    uint32_t found;
  } rows[] = {{100, 0, 0}, {100, 1, far.a.handle}, {100, -1, near.a.handle}, {10, -1, 0}, {10.5f, 2, near.a.handle}};
  for (const auto& r : rows) {
    const std::vector<uint32_t> out = call(name, {num(0), num(0), num(0), num(r.radius), num(r.maximum)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], r.found) << r.radius << " " << r.maximum;
  }
  // The list is global and holds handles of peds that end with this test.
  g_live_vehicle_list.clear();
}

// A script hands peds to the pool once each; only a flag above 0.0001 puts
// one at the front.
TEST_F(PedNatives, APedHandedToThePoolIsListedOnceAtTheEndOrAboveATinyFlagAtTheFront) {
  wander_test::ped a("a"), b("b"), c("c");
  ped_lists().clear();
  const char* name = "slf__peds_add_ped_entity__entity__num__t";
  // The rows build on each other: each expected pool is the one before it plus the effect of one
  // call. In the fourth row the first ped is already listed, so even a flag of 1.0 does not move
  // it to the front.
  const struct {
    uint32_t ped;
    float front;
    std::vector<uint32_t> pool;
  } rows[] = {
      {a.a.handle, 0.0f, {a.a.handle}},
      {b.a.handle, 0.00005f, {a.a.handle, b.a.handle}},
      {c.a.handle, 1.0f, {c.a.handle, a.a.handle, b.a.handle}},
      {a.a.handle, 1.0f, {c.a.handle, a.a.handle, b.a.handle}},
      {0x7fff0, 0.0f, {c.a.handle, a.a.handle, b.a.handle}},  // no entity
  };
  for (const auto& r : rows) {
    EXPECT_TRUE(call(name, {r.ped, num(r.front)}).empty());
    EXPECT_EQ(ped_lists().peds, r.pool) << r.ped << " " << r.front;
  }
  ped_lists().clear();
}

// The same ped stands in both lists, which shows that leaving one does not touch the other.
TEST_F(PedNatives, RemovingPedsAndVendorsTakesTheirHandlesOutOfTheirListsOnly) {
  wander_test::ped a("a"), b("b");
  ped_lists().clear();
  call("slf__peds_add_ped_entity__entity__num__t", {a.a.handle, num(0)});
  call("slf__peds_add_ped_entity__entity__num__t", {b.a.handle, num(0)});
  call("slf__peds_add_vendor_entity__entity__t", {a.a.handle});
  call("slf__peds_add_vendor_entity__entity__t", {a.a.handle});
  EXPECT_EQ(ped_lists().vendors, std::vector<uint32_t>{a.a.handle}) << "listed once";

  call("slf__peds_remove_ped_entity__entity__t", {a.a.handle});
  EXPECT_EQ(ped_lists().peds, std::vector<uint32_t>{b.a.handle});
  EXPECT_EQ(ped_lists().vendors, std::vector<uint32_t>{a.a.handle}) << "the vendor list is another list";
  call("slf__peds_remove_vendor_entity__entity__t", {a.a.handle});
  EXPECT_TRUE(ped_lists().vendors.empty());

  // A handle whose entity has gone can still be taken out.
  ped_lists().peds.push_back(0x7fff0);
  // Removal goes by the handle's value and needs no living entity; adding, by contrast, refuses
  // such a handle.
  call("slf__peds_remove_ped_entity__entity__t", {0x7fff0});
  EXPECT_EQ(ped_lists().peds, std::vector<uint32_t>{b.a.handle});
  ped_lists().clear();
}

TEST_F(PedNatives, TheFrontTextureOfAKindIsSetAndItsRecordsStartAgain) {
  fake_peds_restore_defaults();
  // Given a value other than zero, so that the drop to 0 after the call shows that the records are
  // to be readied again.
  g_fake_peds.ready_count = 7;
  const char* name = "slf__peds_set_fake_ped_front_texture__num__str__num__t";
  static const char texture[] = "PEDF_FRONT_WALK";
  const uint32_t text = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(texture));
  EXPECT_TRUE(call(name, {num(2.9f), text, num(6.7f)}).empty());
  // The record is read both as view then kind and as kind then view; the two orders of index have
  // to lead to the values set by one call. Kind 2.9 is truncated to 2.
  EXPECT_STREQ(g_fake_peds.by_view[fake_ped_view_front][2].name.c_str(), "PEDF_FRONT_WALK");
  EXPECT_EQ(g_fake_peds.by_kind[2][fake_ped_view_front].frames, 6) << "the count is truncated";
  EXPECT_EQ(g_fake_peds.ready_count, 0);
  // Uses 2 as the count, so a negative kind wrongly taken as 0 would show up as 2 frames in place
  // of the default 4.
  call(name, {num(-1), text, num(2)});
  EXPECT_EQ(g_fake_peds.by_view[fake_ped_view_front][0].frames, 4) << "a kind below 0 changes nothing";
  fake_peds_restore_defaults();
}

// The crowd's settings by script: counts truncated, distances as given, the
// height read back; the side and top pictures go to their own views.
TEST_F(PedNatives, TheImpostorCrowdsSettingsAreSetByTheirScriptFunctions) {
  fake_peds_restore_defaults();
  // The smallest radius is kept by hand and written back at the end, so that later tests find the
  // value they would have had.
  const float kept_min_radius = min_fake_ped_radius();
  EXPECT_TRUE(call("slf__peds_set_max_fake_peds__num__t", {num(64.9f)}).empty());
  EXPECT_TRUE(call("slf__set_fake_ped_spawn_rate__num__t", {num(3.7f)}).empty());
  EXPECT_TRUE(call("slf__peds_set_fake_ped_tint__num__t", {num(0.5f)}).empty());
  EXPECT_TRUE(call("slf__set_min_fake_ped_radius__num__t", {num(45.5f)}).empty());
  EXPECT_TRUE(call("slf__set_max_fake_ped_radius_inner__num__t", {num(250.5f)}).empty());
  EXPECT_TRUE(call("slf__set_max_fake_ped_radius_outer__num__t", {num(800.25f)}).empty());
  EXPECT_TRUE(call("slf__set_max_fake_ped_height_outer__num__t", {num(35.5f)}).empty());
  // The two counts lose their fraction, 64.9 to 64 and 3.7 to 3, while tint and distances keep
  // theirs.
  EXPECT_EQ(g_fake_ped_settings.max_fake_peds, 64);
  EXPECT_EQ(g_fake_ped_settings.spawn_rate, 3);
  EXPECT_FLOAT_EQ(g_fake_ped_settings.tint, 0.5f);
  EXPECT_FLOAT_EQ(min_fake_ped_radius(), 45.5f);
  EXPECT_FLOAT_EQ(g_fake_ped_settings.radius_inner, 250.5f);
  EXPECT_FLOAT_EQ(g_fake_ped_settings.radius_outer, 800.25f);
  // The height is checked through its script getter, which tests the setter and the getter
  // together.
  const std::vector<uint32_t> height = call("slf__get_max_fake_ped_height_outer__t", {});
  ASSERT_EQ(height.size(), 1u);
  EXPECT_FLOAT_EQ(word_float(height[0]), 35.5f);

  static const char side[] = "PEDM_SIDE_WALK";
  static const char top[] = "PEDM_TOP_WALK";
  // Raised again before the side texture is set, so that the check for 0 tests this call and not
  // an earlier reset.
  g_fake_peds.ready_count = 5;
  call("slf__peds_set_fake_ped_side_texture__num__str__num__t",
       {num(1), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(side)), num(8)});
  EXPECT_EQ(g_fake_peds.ready_count, 0);
  call("slf__peds_set_fake_ped_top_texture__num__str__num__t",
       {num(1), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(top)), num(2)});
  EXPECT_STREQ(g_fake_peds.by_view[fake_ped_view_side][1].name.c_str(), "PEDM_SIDE_WALK");
  EXPECT_STREQ(g_fake_peds.by_kind[1][fake_ped_view_top].name.c_str(), "PEDM_TOP_WALK");
  EXPECT_EQ(g_fake_peds.by_kind[1][fake_ped_view_side].frames, 8);
  min_fake_ped_radius() = kept_min_radius;
  fake_peds_restore_defaults();
}

}  // namespace
