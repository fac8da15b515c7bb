/*
 * Runs the spectacle natives by their script names on a test thread and checks both the number
 * they answer and the state they leave in the shared spectacle table. Arguments are pushed on the
 * thread first, then call finds the native, runs it and pops the answer. A thread given the
 * fixture's instance has its slots recorded there, while a thread without one leaves no record.
 * The slot numbers expected here rely on the table being cleared before each test. Releasing an
 * instance's owned objects stands for the end of its script.
 */
#include "natives/actors/peds/attraction_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/civilian/attraction_points.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// Searches the native table by exact name and builds a fresh function object with no owning class.
// The caller owns the result, which is null when no entry has that name.
std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : spectacle_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// The arguments must already be on t in the order the native's name lists them. The answer is
// popped, so the same thread can serve the next call.
float call(const char* name, native_test_thread& t) {
  auto native = make_native(name);
  EXPECT_NE(native, nullptr) << name;
  // -2 is neither a slot nor the natives' own -1, so a misspelt name cannot pass for a real
  // answer.
  if (native == nullptr) return -2.0f;
  EXPECT_TRUE(t.call(native.get()));
  return script_stack_pop_num(&t.thread.stack);
}

class SpectacleNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The pools must be set up before an instance is taken from one below.
    vm_pools_setup();
    spectacle_table_clear();
    install_spectacle_release_hook();
    instance = static_cast<script_instance*>(script_instance_pool.take());
    instance->construct(0xC0FFEEu, 0, 0);
  }
  void TearDown() override {
    // Runs while the release hook is still installed, since the hook is what turns the instance's
    // records into removed points. The instance goes back to its pool after teardown, not through
    // delete.
    instance->release_owned();
    instance->teardown();
    script_instance_pool.give_back(instance);
    set_script_owned_release_hook(script_owned_kind_spectacle_slots, nullptr);
    spectacle_table_clear();
    world_fixture::TearDown();
  }
  script_instance* instance = nullptr;
};

TEST_F(SpectacleNatives, AddsRecordTheirSlotsAndTheScriptsReleaseRemovesThem) {
  entity star(string_hash("street_star"), 0);
  star.set_abs_position(vector3d(7, 0, 7));
  native_test_thread t;
  t.thread.instance = instance;
  t.vector(vector3d(1, 0, 1)).num(5.0f).num(1.9f);  // the kind is truncated to 1
  EXPECT_EQ(call("slf__spectacle_add_point_of_interest__vector3d__num__num__t", t), 0.0f);
  t.word(star.handle).num(4.0f).num(3.0f).num(-0.5f);
  EXPECT_EQ(call("slf__spectacle_add_shrinking_point_of_interest__entity__num__num__num__t", t), 1.0f);
  {
    // Held for as long as the pointers into the table are read. The block ends before the next
    // native call.
    recursive_lock_guard held(&spectacle_lock);
    const spectacle_point* fixed = spectacle_point_at(0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->kind, 1u);
    EXPECT_EQ(fixed->tag, 0.0f);
    const spectacle_point* follows = spectacle_point_at(1);
    ASSERT_NE(follows, nullptr);
    EXPECT_EQ(follows->entity, star.handle);
    EXPECT_EQ(follows->point.x, 7.0f) << "the entity's position";
    EXPECT_EQ(follows->shrink_rate, -0.5f);
  }
  native_test_thread other;  // a point made with no calling instance
  other.vector(vector3d(50, 0, 0)).num(2.0f).num(2.0f);
  EXPECT_EQ(call("slf__spectacle_add_point_of_interest__vector3d__num__num__t", other), 2.0f);
  // Slots 0 and 1 were recorded on this instance and go. Slot 2 came from a thread with no
  // instance, so no record names it.
  instance->release_owned();
  EXPECT_EQ(spectacle_point_at(0), nullptr);
  EXPECT_EQ(spectacle_point_at(1), nullptr);
  EXPECT_NE(spectacle_point_at(2), nullptr);
}

TEST_F(SpectacleNatives, RemoveAnswersTheSlotOrMinusOne) {
  native_test_thread t;
  t.vector(vector3d(0, 0, 0)).num(3.0f).num(2.0f);
  ASSERT_EQ(call("slf__spectacle_add_point_of_interest__vector3d__num__num__t", t), 0.0f);
  // The order of the rows matters: the first frees slot 0, so the second finds it empty. -3 and
  // 1.0e10 lie outside the range the native converts and both become index -1.
  const struct {
    float slot, result;
  } rows[] = {{0.0f, 0.0f}, {0.0f, -1.0f}, {-3.0f, -1.0f}, {1.0e10f, -1.0f}};
  for (const auto& [slot, result] : rows) {
    t.num(slot);
    EXPECT_EQ(call("slf__spectacle_remove_point_of_interest__num__t", t), result) << slot;
  }
}

// A slot the script removed itself leaves its owned list: when the slot is
// handed to another script meanwhile, this one's end leaves it alone. A
// point made twice for one entity and kind keeps its slot.
TEST_F(SpectacleNatives, ASlotTheScriptRemovedIsNotTakenAgainAtItsEnd) {
  entity star(string_hash("street_star"), 0);
  native_test_thread t;
  t.thread.instance = instance;
  t.word(star.handle).num(4.0f).num(3.0f);
  ASSERT_EQ(call("slf__spectacle_add_point_of_interest__entity__num__num__t", t), 0.0f);
  t.word(star.handle).num(6.0f).num(3.0f);
  EXPECT_EQ(call("slf__spectacle_add_point_of_interest__entity__num__num__t", t), 0.0f) << "the same slot";
  // Removing also drops this instance's records of slot 0, so release_owned below has nothing left
  // that names it.
  t.num(0.0f);
  ASSERT_EQ(call("slf__spectacle_remove_point_of_interest__num__t", t), 0.0f);
  native_test_thread other;  // another script's point takes the free slot
  other.vector(vector3d(50, 0, 0)).num(2.0f).num(2.0f);
  ASSERT_EQ(call("slf__spectacle_add_point_of_interest__vector3d__num__num__t", other), 0.0f);
  instance->release_owned();
  EXPECT_NE(spectacle_point_at(0), nullptr) << "the other script's point stays";
}

// A point that went without its script's doing (its entity gone, or shrunk
// away) frees its slot for the next add, of any script: the first script's
// clean-up, by its end or by removing the slot it was handed, leaves the
// point that took the slot since alone.
TEST_F(SpectacleNatives, APointThatWentLeavesTheNextOwnerOfItsSlotAlone) {
  // The two flags give all four pairings of how the point goes and how the first script cleans up.
  const struct {
    const char* how;
    bool shrinking;
    bool by_remove;
  } ways[] = {{"entity gone, script ends", false, false},
              {"entity gone, script removes its slot", false, true},
              {"shrunk away, script ends", true, false},
              {"shrunk away, script removes its slot", true, true}};
  // Each round expects slot 0 again, so it must end with the table empty.
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    auto* second = static_cast<script_instance*>(script_instance_pool.take());
    ASSERT_NE(second, nullptr);
    second->construct(0xBEEFu, 0, 0);
    // Held by pointer so that the entity can be destroyed in the middle of a round.
    auto star = std::make_unique<entity>(string_hash("street_star"), 0);
    native_test_thread t;
    t.thread.instance = instance;
    if (way.shrinking)
      t.word(star->handle).num(4.0f).num(2.0f).num(-4.0f);
    else
      t.word(star->handle).num(4.0f).num(2.0f);
    ASSERT_EQ(call(way.shrinking ? "slf__spectacle_add_shrinking_point_of_interest__entity__num__num__num__t"
                                 : "slf__spectacle_add_point_of_interest__entity__num__num__t",
                   t),
              0.0f);
    // A radius of 4 at a rate of -4 over an advance of 2 comes to 4 - 8 = -4, below zero, so the
    // point is used up.
    if (way.shrinking)
      spectacle_frame_advance(2.0f);
    else
      star.reset();
    native_test_thread other;
    other.thread.instance = second;
    other.vector(vector3d(50, 0, 0)).num(2.0f).num(2.0f);
    ASSERT_EQ(call("slf__spectacle_add_point_of_interest__vector3d__num__num__t", other), 0.0f)
        << "the freed slot";
    if (way.by_remove) {
      // The first script's record carries the generation of the point that went. It is stale, so
      // the native drops it and answers -1 without touching the new point.
      t.num(0.0f);
      EXPECT_EQ(call("slf__spectacle_remove_point_of_interest__num__t", t), -1.0f) << "not its point";
    }
    instance->release_owned();
    ASSERT_NE(spectacle_point_at(0), nullptr) << "the second script's point stays";
    EXPECT_EQ(spectacle_point_at(0)->point.x, 50.0f);
    // This record does match the point now in the slot, so the release removes it.
    second->release_owned();
    EXPECT_EQ(spectacle_point_at(0), nullptr) << "its own script's end takes it";
    second->teardown();
    script_instance_pool.give_back(second);
  }
}

TEST_F(SpectacleNatives, AnEntityThatNamesNothingMakesNoPoint) {
  native_test_thread t;
  t.thread.instance = instance;
  // The handle is looked up before anything is added, so the native answers -1 early: the table
  // stays empty and the instance's owned list is not even created.
  t.word(0x12345u).num(4.0f).num(1.0f);
  EXPECT_EQ(call("slf__spectacle_add_point_of_interest__entity__num__num__t", t), -1.0f);
  EXPECT_EQ(spectacle_highest_slot(), -1);
  EXPECT_EQ(instance->owned, nullptr);
}

}  // namespace
