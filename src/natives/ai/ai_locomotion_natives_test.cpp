/*
 * Runs the locomotion natives on test script threads and checks what a change leaves behind: the
 * answer, the actor's suspended flag, the suspension count and the depth of the AI lock. The
 * fixture puts a kit walker in a world and lets its core list one machine, and step() makes one
 * native call, either as the first call or as the resumed one. A started change therefore takes
 * two steps on the same thread, or one step and a thread end. The last two tests do without the
 * kit and cover actors that have no machine or no AI.
 */
#include "natives/ai/ai_locomotion_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/data/core_ai_resource.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "core/locks/recursive_lock.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/interpreter/script_value.h"

namespace {

// Gives the caller its own instance of the native, or null when the list has no entry of that
// exact name.
std::unique_ptr<script_library_function> body() {
  for (const script_core_native& e : ai_locomotion_natives())
    if (std::string(e.name) == "slf__entity__change_locomotion_machine__str__t")
      return std::unique_ptr<script_library_function>(e.make(nullptr));
  return nullptr;
}

// The kit's walker, whose core lists its biped layer's machine, so a change
// to "biped_layer" starts.
class LocomotionChange : public entity_test::world_fixture {
 protected:
  // The world must stand before the kit puts its actor in it.
  void SetUp() override {
    world_fixture::SetUp();
    kit = std::make_unique<loco_kit>();
    // The id is copied from the biped layer itself, so the core's list matches the machine the
    // change looks for.
    allowed.name = kit->biped->get_machine_id().name;
    allowed.type = kit->biped->get_machine_id().type;
    resource.locomotion.push_back(&allowed);
    kit->core->resource = &resource;
  }
  // Undone in reverse order: the core stops pointing at the fixture's resource, then the kit goes,
  // then the world it lived in.
  void TearDown() override {
    kit->core->resource = nullptr;
    kit.reset();
    world_fixture::TearDown();
  }
  bool suspended() const { return (kit->actor.flags & entity_base::flag_actor_suspended) != 0; }
  // One call on the thread; the answer when it finished, else -1.
  float step(native_test_thread& t, const char* layer, bool resumed) {
    // The resumed mark is what tells the native a first call from the one that comes back after
    // the frame.
    t.thread.resumed = resumed ? 1 : 0;
    // Drops the previous step's arguments and result, so this call's arguments start at the base
    // again.
    t.thread.stack.top = t.thread.stack.base;
    t.word(kit->actor.handle).str(layer);
    // An unfinished call has no result to read; -1 cannot be mistaken for the 0 and 1 that
    // finished changes answer here.
    if (!t.call(native.get())) return -1.0f;
    return script_slot_read<float>(t.thread.stack.top - 4);
  }

  std::unique_ptr<loco_kit> kit;
  ai_resource_id allowed{};
  core_ai_resource resource{};
  std::unique_ptr<script_library_function> native = body();
};

TEST_F(LocomotionChange, SuspendedForOneFrameThenLetGo) {
  native_test_thread t;
  // Both steps run on this one thread, since the suspension is recorded for the thread that made
  // it.
  t.thread.id = 41;
  EXPECT_EQ(step(t, "biped_layer", false), -1.0f) << "the change started: not finished";
  EXPECT_TRUE(suspended());
  EXPECT_EQ(locomotion_suspensions_of(kit->actor.handle), 1u);
  EXPECT_EQ(step(t, "biped_layer", true), 1.0f);
  EXPECT_FALSE(suspended());
  EXPECT_EQ(locomotion_suspensions_of(kit->actor.handle), 0u);
}

TEST_F(LocomotionChange, ARefusedChangeAnswersAtOnceUnsuspended) {
  native_test_thread t;
  // The refusal finishes the first call with 0.0, so no resumed call follows that could undo a
  // suspension.
  EXPECT_EQ(step(t, "no_such_layer", false), 0.0f);
  EXPECT_FALSE(suspended());
  EXPECT_EQ(locomotion_suspensions_of(kit->actor.handle), 0u);
}

// A thread that ends in the frame between the two calls lets the actor go
// at its end; another thread's end leaves it suspended.
TEST_F(LocomotionChange, AThreadEndingMidChangeLetsTheActorGo) {
  native_test_thread t, other;
  t.thread.id = 7;
  other.thread.id = 8;
  ASSERT_EQ(step(t, "biped_layer", false), -1.0f);
  // The other thread ends first, to show that a release passes over suspensions it does not own.
  release_thread_locomotion_suspensions(&other.thread);
  EXPECT_TRUE(suspended());
  release_thread_locomotion_suspensions(&t.thread);
  EXPECT_FALSE(suspended());
  EXPECT_EQ(locomotion_suspensions_of(kit->actor.handle), 0u);
}

// The AI call runs with the process-wide AI lock let go however often the
// thread held it, and held as often again afterwards.
TEST_F(LocomotionChange, TheScriptLocksAreLetGoAroundTheCall) {
  recursive_lock& ai_lock = global_recursive_locks[1];
  // Entered twice, because a single leave and enter would pass unnoticed at a depth of one.
  recursive_lock_enter(&ai_lock);
  recursive_lock_enter(&ai_lock);
  {
    // The guard's destructor at the closing brace takes the lock back, so the checks for a free
    // lock must stand inside this scope.
    const script_locks_released unlocked;
    EXPECT_EQ(ai_lock.owner, 0u);
    EXPECT_EQ(ai_lock.count, 0u);
  }
  EXPECT_EQ(ai_lock.owner, static_cast<uint64_t>(recursive_lock_thread_id()));
  EXPECT_EQ(ai_lock.count, 2u);
  native_test_thread t;
  // The same must hold through a whole native call, even one that is refused.
  EXPECT_EQ(step(t, "no_such_layer", false), 0.0f);
  EXPECT_EQ(ai_lock.count, 2u) << "held as before the call";
  // Two releases match the two enters and leave the global lock free for later tests.
  recursive_lock_release(&ai_lock);
  recursive_lock_release(&ai_lock);
}

// The category goes to the active layer, which the ALS reads it from.
TEST_F(LocomotionChange, TheCategoryGoesToTheActiveLayer) {
  std::unique_ptr<script_library_function> change;
  for (const script_core_native& e : ai_locomotion_natives())
    if (std::string(e.name) == "slf__entity__change_locomotion_category__str__t") change.reset(e.make(nullptr));
  ASSERT_NE(change, nullptr);
  native_test_thread t;
  t.word(kit->actor.handle).str("Pole_Idle_Walk_Run");
  ASSERT_TRUE(t.call(change.get()));
  EXPECT_EQ(script_slot_read<float>(t.thread.stack.top - 4), 1.0f);
  EXPECT_EQ(kit->core->locomotion_layer->get_locomotion_state_name(), string_hash("Pole_Idle_Walk_Run"));
  // Without an active layer there is nothing to take the category, and the same native answers 0.0
  // instead of 1.0.
  kit->core->locomotion_layer = nullptr;
  t.thread.stack.top = t.thread.stack.base;
  t.word(kit->actor.handle).str("Idle_Walk_Run");
  ASSERT_TRUE(t.call(change.get()));
  EXPECT_EQ(script_slot_read<float>(t.thread.stack.top - 4), 0.0f) << "no layer";
}

// The base machine natives over an actor without machines, or no AI.
const char* const rows = R"(
entity__change_locomotion_machine__str | dead str biped_layer | empty | num 0 | - | 1
entity__change_locomotion_machine__str | actor0 str biped_layer | one_actor | num 0 | - | 1
entity__push_ai_base_machine_immediately__entity__str | actor0 dead str base_a | one_actor | num 0 | - | 1
entity__pop_ai_base_machine_immediately__str | dead str base_a | empty | num 0 | - | 1
entity__change_locomotion_category__str | actor0 str Idle_Walk_Run | one_actor | num 0 | - | 1
entity__in_combat_state | dead | empty | num -1 | - | 1
entity__in_combat_state | actor0 | one_actor | num -1 | - | 1
entity__get_ai_base_machine_state_name | dead | empty | word 0 | - | 1
)";

// A core without a base machine: not in combat, and its state named
// "invalid".
TEST(LocomotionBaseMachine, ACoreWithoutAMachine) {
  // No fixture here: the world is started by hand, and the inner scope destroys the actor before
  // the world stops.
  entity_test::world_start();
  {
    ai_test::ai_actor a("idle");
    a.core->owner = &a;
    for (const script_core_native& e : ai_locomotion_natives()) {
      const std::string name = e.name;
      if (name != "slf__entity__in_combat_state__t" && name != "slf__entity__get_ai_base_machine_state_name__t")
        continue;
      std::unique_ptr<script_library_function> f(e.make(nullptr));
      native_test_thread t;
      t.word(a.handle);
      ASSERT_TRUE(t.call(f.get()));
      // The result slot is read as a raw word for the name's hash and as a float for the combat
      // answer.
      const uint32_t w = script_slot_read<uint32_t>(t.thread.stack.top - 4);
      if (name == "slf__entity__in_combat_state__t")
        EXPECT_EQ(script_slot_read<float>(t.thread.stack.top - 4), 0.0f);
      else
        EXPECT_EQ(w, compute_string_hash("invalid"));
    }
  }
  entity_test::world_stop();
}

TEST(LocomotionChangeRows, WithoutAiTheChangeAnswersAtOnce) { native_case_run_table(rows, ai_locomotion_natives()); }

}  // namespace
