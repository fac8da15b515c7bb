/*
 * Calls the puppet natives on an actor that has a puppet module and reads the outcome from the
 * module. The fixture builds that actor and two script instances, so the lock tests can set one
 * script against another and vary the thread id within one script. Holds are read in two places,
 * the puppet's own lock and the count the natives keep for script instances, and the two have to
 * agree. The setter tests pass arrays through a script reference table and then look at
 * destinations, slaves and parameters.
 */
#include "natives/actors/ai/puppet_natives.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/puppet/std_puppet_inode.h"
#include "entity/model/entity_test_support.h"
#include "script/library/script_native_test_support.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_list.h"
#include "script/vm/instances/script_ref_table.h"
#include "fixtures/scripts/script_ref_table_scope.h"
#include "fixtures/support/debug_capture.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

constexpr const char* lock = "slf__entity__ai_puppet_lock_access__t";
constexpr const char* unlock = "slf__entity__ai_puppet_unlock_access__t";
constexpr const char* slaves = "slf__entity__set_puppet_slave_array__dynamic_array__t";
constexpr const char* one_destination = "slf__entity__set_puppet_goto_destination__vector3d__t";
constexpr const char* destinations = "slf__entity__set_puppet_goto_destinations__dynamic_array__t";

// Script slots hold 32 bits, so an address is passed as its low 32 bits. The addresses passed this
// way all come from table_array.
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class PuppetNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // Installed before the instances exist, so that whichever test ends one gets its locks
    // released.
    install_puppet_lock_release_hook();
    actor_ = std::make_unique<ai_test::ai_actor>("puppet");
    actor_->core->owner = actor_.get();
    puppet = static_cast<std_puppet_inode*>(actor_->core->add_inode(new std_puppet_inode()));
    ASSERT_NE(puppet, nullptr);
    vm_pools_setup();
    for (script_instance*& i : instances_) {
      i = static_cast<script_instance*>(script_instance_pool.take());
      i->construct(0xC0FFEEu, 0, 0);
    }
  }
  void TearDown() override {
    // The instances end first, while the actor and the hook are still in place: the release finds
    // the puppet through the entity's handle and could not unlock it once the actor is gone.
    for (script_instance* i : instances_) end_instance(i);
    actor_.reset();
    remove_puppet_lock_release_hook();
    world_fixture::TearDown();
  }
  // One call of the native on a thread (of that id) of a script instance.
  void call(const char* name, uint32_t thread_id, std::initializer_list<uint32_t> words, const vector3d* v = nullptr,
            script_instance* instance = nullptr) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : puppet_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    t.thread.id = thread_id;
    // Without a given instance the call is made as the first one, which suits the tests that do
    // not care who calls.
    t.thread.instance = instance != nullptr ? instance : instances_[0];
    for (uint32_t w : words) t.word(w);
    if (v != nullptr) t.vector(*v);
    EXPECT_TRUE(t.call(native.get()));
  }
  void lock_as(script_instance* i, uint32_t thread_id) { call(lock, thread_id, {handle()}, nullptr, i); }
  void unlock_as(script_instance* i, uint32_t thread_id) { call(unlock, thread_id, {handle()}, nullptr, i); }
  // The instance ends as the machine ends it: its owned objects released.
  void end_instance(script_instance*& i) {
    // The pointer comes in by reference and is null afterwards. A test can therefore end an
    // instance itself, and TearDown will skip it instead of giving it back to the pool twice.
    if (i == nullptr) return;
    i->release_owned();
    i->teardown();
    script_instance_pool.give_back(i);
    i = nullptr;
  }
  uint32_t handle() const { return actor_->handle; }

  script_instance* instances_[2] = {};

  std::unique_ptr<ai_test::ai_actor> actor_;
  std_puppet_inode* puppet = nullptr;
};

// The lock belongs to the instance, not to the thread that took it: one
// thread may lock and another unlock, and a thread's end lets go of nothing.
// The instance's end lets go of what it still holds, as often as it took
// it, and reports the unbalanced lock; another instance's hold stays.
TEST_F(PuppetNatives, TheLockIsTheInstancesAndItsEndLetsGoOfWhatItStillHolds) {
  script_instance* first = instances_[0];
  script_instance* second = instances_[1];
  // Two takes by one instance, on threads 7 and 8, make one record with a count of 2; the unlock
  // from thread 9 brings it down to 1.
  lock_as(first, 7);
  lock_as(first, 8);
  unlock_as(first, 9);
  EXPECT_EQ(puppet->puppet_lock.count, 1u) << "another thread of the same script let go once";
  lock_as(first, 7);
  // The second script gets the lock as well, because the lock is recursive and these calls all run
  // on one OS thread; the ids are only script threads. Two holds of the first and one of the
  // second make 3.
  lock_as(second, 3);
  EXPECT_EQ(puppet->puppet_lock.count, 3u);
  EXPECT_EQ(puppet_script_lock_count(handle()), 3u);
  {
    debug_capture capture;
    // The member is passed, not the copy in first, so that TearDown finds null there. Two holds
    // are still open, yet one report is expected: the release writes one for the record, with the
    // number in its text.
    end_instance(instances_[0]);
    EXPECT_EQ(capture.count(), 1u) << "the unbalanced lock is reported";
  }
  // The release took the first script's two holds off the 3 and left the second's.
  EXPECT_EQ(puppet->puppet_lock.count, 1u);
  EXPECT_EQ(puppet_script_lock_count(handle()), 1u);
  unlock_as(second, 3);
  EXPECT_EQ(puppet->puppet_lock.owner, 0u) << "free for the puppet states";
  debug_capture quiet;
  end_instance(instances_[1]);
  // The second script's record was erased with its last unlock, so its end finds nothing to let go
  // of.
  EXPECT_EQ(quiet.count(), 0u) << "a balanced script ends without a report";
  EXPECT_EQ(puppet_script_lock_count(handle()), 0u);
}

// A script that does not hold the lock cannot let go of another's.
TEST_F(PuppetNatives, UnlockWithoutTheLockChangesNothing) {
  lock_as(instances_[0], 7);
  // The thread id is the holder's own, so only the instance can be the ground for the refusal.
  unlock_as(instances_[1], 7);
  EXPECT_EQ(puppet->puppet_lock.count, 1u);
  unlock_as(instances_[0], 7);
  EXPECT_EQ(puppet->puppet_lock.owner, 0u);
  // The record is gone after the unlock before this one, so the extra call finds none and the
  // lock's count is not taken below zero.
  unlock_as(instances_[0], 7);
  EXPECT_EQ(puppet->puppet_lock.owner, 0u);
}

// The setters fill the module; an entity without a puppet is ignored.
TEST_F(PuppetNatives, SettersFillTheModule) {
  script_ref_element points[2], handles[2];
  const vector3d a(1, 2, 3), b(4, 5, 6);
  // The natives copy a value from the first bytes of an element, so that is where the test puts
  // it.
  std::memcpy(points[0].bytes, &a, sizeof a);
  std::memcpy(points[1].bytes, &b, sizeof b);
  const uint32_t h1 = 11, h2 = 22;
  std::memcpy(handles[0].bytes, &h1, 4);
  std::memcpy(handles[1].bytes, &h2, 4);
  script_ref_table_scope table;
  script_ref_item& two_points = *table_array(points, 2);
  script_ref_item& two_handles = *table_array(handles, 2);
  script_ref_item& none = *table_array(nullptr, 0);

  call(destinations, 1, {handle(), word_of(&two_points)});
  ASSERT_EQ(puppet->goto_destinations.size(), 2u);
  EXPECT_EQ(puppet->goto_destinations[1].z, 6.0f);
  const vector3d c(7, 8, 9);
  call(one_destination, 1, {handle()}, &c);
  // The single destination replaces the earlier two and does not join them.
  ASSERT_EQ(puppet->goto_destinations.size(), 1u);
  EXPECT_EQ(puppet->goto_destinations[0].x, 7.0f);
  // An empty array is a proper argument: the native hands over zero points, which clears the list.
  call(destinations, 1, {handle(), word_of(&none)});
  EXPECT_TRUE(puppet->goto_destinations.empty());

  // No entity here has the handles 11 and 22; the module stores them as given.
  call(slaves, 1, {handle(), word_of(&two_handles)});
  ASSERT_EQ(puppet->slaves.size(), 2u);
  EXPECT_EQ(puppet->slaves[1], 22u);

  // This actor gets no puppet inode, so the natives find no module and the lock call leaves no
  // record.
  ai_test::ai_actor bare("bare");
  call(destinations, 1, {bare.handle, word_of(&two_points)});
  call(lock, 1, {bare.handle});
  EXPECT_EQ(puppet_script_lock_count(bare.handle), 0u);
}

// The movement info replaces the points and sets the goto's parameters,
// "movement_info_updated" last; the two switches count above 0.0001 only.
TEST_F(PuppetNatives, MovementInfoAndTheComplexGotoSetThePuppetsParameters) {
  script_ref_element points[2];
  const vector3d a(1, 2, 3), b(4, 5, 6);
  std::memcpy(points[0].bytes, &a, sizeof a);
  std::memcpy(points[1].bytes, &b, sizeof b);
  script_ref_table_scope table;
  script_ref_item& two_points = *table_array(points, 2);
  script_ref_item& none = *table_array(nullptr, 0);
  // The call helper takes words only, so a float goes in with its bits unchanged.
  auto f = [](float x) { return std::bit_cast<uint32_t>(x); };
  const char* info = "slf__entity__puppet_set_movement_info__dynamic_array__num__num__num__num__t";
  // After the handle come the points, the radius, the speed, the forcing of a non-pathed goto and
  // the disabling of avoidance.
  call(info, 1, {handle(), word_of(&two_points), f(2.5f), f(4.0f), f(0.0001f), f(1.0f)});
  // A reference to the puppet's live parameters, so it also shows what the later calls write.
  const param_list& p = puppet->params();
  ASSERT_EQ(puppet->goto_destinations.size(), 2u);
  EXPECT_EQ(puppet->goto_destinations[1].y, 5.0f);
  EXPECT_EQ(p.get_float(mash_name_hash("goto_radius"), 0.0f, nullptr), 2.5f);
  EXPECT_EQ(p.get_float(mash_name_hash("goto_speed"), 0.0f, nullptr), 4.0f);
  EXPECT_EQ(p.get_float(mash_name_hash("turn_speed_deg"), 0.0f, nullptr), -1.0f);
  // The fallback of 7 is neither 0 nor 1, so a parameter that was not written fails the check and
  // does not pass for a switch that is off.
  EXPECT_EQ(p.get_int(mash_name_hash("goto_force_non_pathed"), 7, nullptr), 0) << "0.0001 itself is off";
  EXPECT_EQ(p.get_int(mash_name_hash("goto_disable_avoidance"), 7, nullptr), 1);
  EXPECT_EQ(p.get_int(mash_name_hash("movement_info_updated"), 0, nullptr), 1);
  call(info, 1, {handle(), word_of(&none), f(1.0f), f(1.0f), f(0.0f), f(0.0f)});
  EXPECT_TRUE(puppet->goto_destinations.empty()) << "an empty array empties the points";

  call("slf__entity__puppet_setup_for_goto_complex__t", 1, {handle()});
  EXPECT_EQ(p.get_int(mash_name_hash("ignore_same_state_switch"), 0, nullptr), 1);
  // The native writes the state as a hash parameter; reading it through the puppet's own getter
  // shows that both use the same one.
  EXPECT_EQ(puppet->get_switch_state(), mash_name_hash("generic_goto"));
  // The check here is inside the call helper, which expects the native to return true, once for an
  // entity with no callbacks set by this test and once for a handle that names no entity.
  call("slf__entity__puppet_clear_callbacks__t", 1, {handle()});
  call("slf__entity__puppet_clear_callbacks__t", 1, {0xDEADu});
}

}  // namespace
