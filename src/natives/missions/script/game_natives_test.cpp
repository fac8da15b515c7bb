/*
 * Covers the table of game natives from the outside: its paired start and stop, the library slot
 * each row ends up in, and a handful of bodies run on their own. Those bodies are found by name in
 * game_natives() and called on a small test thread, whose stack words show what was popped and
 * pushed. The hospital list, the achievement tracker, the glass house pointer and the library are
 * process-wide, so the tests that fill them also empty them again.
 */
#include "natives/missions/script/game_natives.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <typeinfo>

#include "core/base/start_steps.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_test_support.h"
#include "script/registry/script_native_registry.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/script_instance.h"
#include "entity/events/event_registry.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/hospital_list.h"
#include "world/objects/city_shape/glass_house.h"

namespace {

// Compares the text of the names, not the pointers, and takes the first match. The body is made
// with a null owning class, so it runs without a registered library. The caller owns the result,
// which is null when no row has the name.
std::unique_ptr<script_library_function> make_game_native(const char* name) {
  for (const script_core_native& native : game_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// The natives' start hooks the release of every kind the natives own, and
// its stop puts back each hook that stood before, every kind included.
TEST(GameNatives, TheirStopTakesBackEveryReleaseHookTheyInstalled) {
  // The hooks in force beforehand are recorded because the stop must restore exactly these,
  // whether or not they are null.
  script_owned_release_hook before[script_owned_kinds];
  for (uint32_t k = 0; k < script_owned_kinds; ++k) before[k] = script_owned_release_hook_of(k);
  start_runner natives;
  ASSERT_TRUE(natives.start(game_natives_start));
  for (uint32_t k : {script_owned_kind_spectacle_slots, script_owned_kind_generic_event_callbacks,
                     script_owned_kind_triggers, script_owned_kind_obstacles})
    EXPECT_NE(script_owned_release_hook_of(k), nullptr) << "kind " << k;
  natives.stop();
  // Runs over every kind, not just the four checked above, so a hook installed without its paired
  // removal shows up whichever kind it belongs to.
  for (uint32_t k = 0; k < script_owned_kinds; ++k)
    EXPECT_EQ(script_owned_release_hook_of(k), before[k]) << "kind " << k << " is still hooked";
}

TEST(GameNatives, TheInstallPutsEachBodyInTheSlotOfItsName) {
  // Any library left standing is destroyed first. The start then has to come before the
  // registration, because installed bodies are only used by registrations that follow.
  vm_pools_setup();
  destroy_script_library();
  start_runner natives;
  ASSERT_TRUE(natives.start(game_natives_start));
  register_script_library();
  for (const script_core_native& native : game_natives()) {
    SCOPED_TRACE(native.name);
    uint32_t class_index = 0, function_index = 0;
    ASSERT_TRUE(script_native_find(native.name, &class_index, &function_index));
    script_library_function* slot =
        script_library_function_by_index(script_library_class_by_index(class_index), function_index);
    ASSERT_NE(slot, nullptr);
    // A second body is made from the same row and only the dynamic types are compared. A
    // placeholder still sitting in the slot would have a different type.
    std::unique_ptr<script_library_function> made(native.make(nullptr));
    EXPECT_EQ(typeid(*slot), typeid(*made));
  }
  // The registered library goes first, then null is installed over each name so that a later
  // registration does not pick up these bodies.
  destroy_script_library();
  for (const script_core_native& native : game_natives()) script_native_install(native.name, nullptr);
  natives.stop();
}

TEST(GameNatives, BodiesWithoutArgumentsFinishAndLeaveTheStackAlone) {
  for (const char* name : {"slf__display_ped_warning__t", "slf__hide_ped_warning__t",
                           "slf__online_close_leaderboard_session__t", "slf__test__t"}) {
    SCOPED_TRACE(name);
    auto body = make_game_native(name);
    ASSERT_NE(body, nullptr);
    native_test_thread t;
    // A marker word under the call: a body that popped or pushed anything would change the word
    // list compared at the end.
    t.word(0xdeadbeefu);
    // Only the call itself is captured, so the whole output can be compared. One body prints
    // "test!" with no line break and the other three print nothing.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t.call(body.get()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, std::string(name) == "slf__test__t" ? "test!" : "");
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0xdeadbeefu});
  }
}

// Gives each test one live entity and an empty hospital list. The handle table exists before the
// entity is made and is freed after it is gone, since the entity's handle belongs to that table.
class StaticHospitalNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    hospital_list::instance().clear();
    hospital = std::make_unique<entity>(string_hash("SUPPORT_HOSPITAL"), 0);
  }
  void TearDown() override {
    hospital_list::instance().clear();
    hospital.reset();
    entity_handle_table_free();
  }
  // Runs a native that takes one handle and returns nothing. The empty stack afterwards shows that
  // the argument was popped and no result was left.
  static void call(const char* name, uint32_t handle) {
    auto body = make_game_native(name);
    native_test_thread t;
    t.word(handle);
    EXPECT_TRUE(t.call(body.get()));
    EXPECT_TRUE(t.words().empty());
  }
  std::unique_ptr<entity> hospital;
};

TEST_F(StaticHospitalNatives, AddAppendsAndRemoveClearsTheEntryButKeepsIt) {
  const uint32_t handle = hospital->handle;
  hospital_list& list = hospital_list::instance();
  call("slf__add_static_hospital__entity__t", handle);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].handle, handle);
  EXPECT_TRUE(list.dirty);
  // Adding the same handle again makes a second entry, as duplicates are not filtered. One removal
  // then zeroes both, so the list goes from {h, h} to {0, 0} and keeps its size of 2.
  call("slf__add_static_hospital__entity__t", handle);
  call("slf__remove_static_hospital__entity__t", handle);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].handle, 0u);
  EXPECT_EQ(list.entries[1].handle, 0u);
}

TEST_F(StaticHospitalNatives, AHandleOfNoEntityAddsNothing) {
  // The handle is copied before the entity is destroyed, so the first call passes a number that
  // used to name something and the second passes 0.
  const uint32_t handle = hospital->handle;
  hospital.reset();
  call("slf__add_static_hospital__entity__t", handle);
  call("slf__add_static_hospital__entity__t", 0);
  EXPECT_TRUE(hospital_list::instance().entries.empty());
}

TEST_F(StaticHospitalNatives, TheClosestHospitalIsZeroUntilOneIsAdded) {
  // The native takes a three-word vector and leaves one word, the handle of the hospital, or 0
  // when the list has none.
  auto closest = [] {
    auto body = make_game_native("slf__get_closest_hospital__vector3d__t");
    native_test_thread t;
    t.vector(vector3d(3.0f, 0.0f, 4.0f));
    EXPECT_TRUE(t.call(body.get()));
    return t.words();
  };
  EXPECT_EQ(closest(), std::vector<uint32_t>{0u});
  call("slf__add_static_hospital__entity__t", hospital->handle);
  EXPECT_EQ(closest(), std::vector<uint32_t>{hospital->handle});
}

TEST(GameNatives, ABodyCalledWithoutItsArgumentFaultsTheThreadAndFinishes) {
  auto body = make_game_native("slf__add_static_hospital__entity__t");
  // The stack is left empty, so the pop fails. The body still returns true, which ends the call,
  // and the fault on the thread is the only sign of the missing argument.
  native_test_thread t;
  EXPECT_TRUE(t.call(body.get()));
  EXPECT_TRUE(vm_thread_faulted(&t.thread));
  EXPECT_TRUE(hospital_list::instance().entries.empty());
}

// A script's number reaches the world's function, truncated there: an
// achievement the tracker knows is awarded, the glass house takes the level.
TEST(GameNatives, TheNumberFunctionsOfTheWorldTakeTheScriptsNumber) {
  entity_handle_table_init();
  event_registry_setup();
  // Dropping the old tracker first makes get() build a new one, so an award from an earlier test
  // cannot satisfy the check.
  achievement_tracker::destroy();
  achievement_tracker::get()->register_all();
  auto award = make_game_native("slf__award_achievement__num__t");
  ASSERT_NE(award, nullptr);
  native_test_thread t;
  // The fraction is cut off, so 100.5 awards achievement 100.
  t.num(100.5f);
  EXPECT_TRUE(t.call(award.get()));
  EXPECT_TRUE(t.words().empty());
  EXPECT_TRUE(achievement_tracker::get()->is_awarded(100));
  // The tracker is destroyed while the event registry still stands.
  achievement_tracker::destroy();
  event_registry_shutdown();

  auto level = make_game_native("slf__set_glass_house_level__num__t");
  ASSERT_NE(level, nullptr);
  t.num(3.0f);
  EXPECT_TRUE(t.call(level.get())) << "no glass house: nothing to set";
  // The house lives on this test's stack, so the global pointer to it is cleared again before the
  // test returns.
  glass_house house;
  g_glass_house = &house;
  t.num(-1.0f);
  EXPECT_TRUE(t.call(level.get()));
  EXPECT_EQ(house.level, -1);
  // Truncation, not rounding: 2.9 gives 2.
  t.num(2.9f);
  EXPECT_TRUE(t.call(level.get()));
  EXPECT_EQ(house.level, 2);
  // The levels are -1 to 33, the entries of the glass house's table; any
  // other number leaves the level as it was.
  for (float ignored : {-2.0f, 34.0f, 1e10f, std::nanf("")}) {
    // Each value must leave the 2 set just above. 1e10 does not fit a 32-bit integer and NaN has
    // no integer value at all.
    t.num(ignored);
    EXPECT_TRUE(t.call(level.get()));
    EXPECT_EQ(house.level, 2) << ignored;
  }
  // The range applies to the truncated number, so 33.5 becomes 33 and is accepted. In the same way
  // -1.5 becomes -1, where rounding down would give -2 and leave the level at 33.
  t.num(33.5f);
  EXPECT_TRUE(t.call(level.get()));
  EXPECT_EQ(house.level, 33);
  t.num(-1.5f);
  EXPECT_TRUE(t.call(level.get()));
  EXPECT_EQ(house.level, -1);
  g_glass_house = nullptr;
}

}  // namespace
