// Script events end to end: a script callback added on an event is started,
// when the event is raised, with its own arguments followed by the event's
// parameters, whether the game raised a typed event or a script raised a
// block of its own through the raise-event instruction.

#include "script/events/script_event_callback_services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/scripts/script_machine.h"
#include "script/calls/script_executable_services.h"
#include "script/events/script_event_raise.h"
#include "script/executable/script_executable_format.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// An event is identified by the hash of its bare name, without the parameter types, so this equals
// the name hash of brisc_sle_ORB_COLLECTED_t.
const uint32_t orb_event = compute_string_hash("ORB_COLLECTED");

// ORB_COLLECTED(vector3d) is the callback: its own argument block is the
// receiver, the event's vector follows it, and it answers the vector.
std::string events_source() {
  // The formatted word takes 10 characters and a terminator, which fits in 16.
  char orb[16];
  std::snprintf(orb, sizeof orb, "0x%08x", orb_event);
  // The callback declares 4 argument bytes, its receiver alone, and finds the vector above them.
  // Offsets count from the moving stack top: local -12 is x at first, and as each push raises the
  // top by 4, the same offset then gives y and z. The raising functions push the recipient where
  // there is one, the event, the data and last the byte count of 12.
  return std::string(R"asm(
executable events
object main size=12
function ORB_COLLECTED(vector3d) args=4
  push.1 local -12
  push.1 local -12
  push.1 local -12
  return
function raise_orb() args=4
  push.1 word )asm") +
         orb + R"asm(
  push.1 num 1.5
  push.1 num -2
  push.1 num 8.25
  push.1 word 12
  raise_script_event_with_data ev_global
  return
function raise_bare() args=4
  push.1 word )asm" +
         orb + R"asm(
  raise_script_event ev_global
  return
function raise_at_self() args=4
  push.1 local -4
  push.1 word )asm" +
         orb + R"asm(
  push.1 num 4
  push.1 num 5
  push.1 num 6
  push.1 word 12
  raise_script_event_with_data ev_object
  return
function tagged(str) args=8 track=4:1
  return
)asm";
}

// Sets up the handle table, the event registry and the script services around one instance of
// main, and routes the interpreter's raise instructions to the functions under test.
class script_event_callbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    install_actor_script_services();
    saved_hooks = vm_installed_event_hooks();
    // Works on a copy of the installed hooks, so that the slots which script_event_raise_hooks
    // does not set keep their functions.
    vm_event_hooks hooks = saved_hooks;
    script_event_raise_hooks(&hooks);
    vm_set_event_hooks(hooks);

    machine.load_master_vars();
    std::string error;
    ASSERT_NE(machine.load_source(events_source(), &error), nullptr) << error;
    instance = machine.instance("main");
    ASSERT_NE(instance, nullptr);
    callback = script_machine::function(instance->object, "ORB_COLLECTED(vector3d)");
    ASSERT_NE(callback, nullptr);
  }
  void TearDown() override {
    // The hooks are global to the process, so the saved ones go back before the registry they
    // raise into is shut down.
    vm_set_event_hooks(saved_hooks);
    event_registry_shutdown();
    remove_actor_script_services();
    entity_handle_table_free();
  }

  uint32_t add_callback(uint32_t recipient) {
    // The callback's own block is this single word. It is a local variable, yet deliveries happen
    // after this returns, so the registry has to keep the bytes and not the address.
    uint32_t receiver = reinterpret_cast<uint32_t>(instance);
    return add_script_event_callback(orb_event, recipient, instance, callback, &receiver, false);
  }
  // Runs a raising function of main to its end; the thread the delivery
  // made is then the instance's only one.
  void run(const char* signature) {
    vm_thread* thread = machine.start(instance, signature);
    // A fatal check in a helper leaves the helper alone and the test goes on; the checks on the
    // started thread that follow then report as well.
    ASSERT_NE(thread, nullptr) << signature;
    ASSERT_TRUE(script_machine::run_to_end(instance, thread)) << signature;
  }
  // Null unless there is exactly one thread, so a callback that was not started and one started
  // twice both fail the caller's check.
  vm_thread* started() const { return instance->threads.count == 1 ? instance->threads.first : nullptr; }

  // The started thread's stack from the base: its arguments.
  void expect_receiver_then_vector(float x, float y, float z) {
    vm_thread* thread = started();
    ASSERT_NE(thread, nullptr);
    // 4 bytes of receiver and 12 of vector. Words are counted from the top, so word 3 of the four
    // is the lowest one, the receiver.
    ASSERT_EQ(script_machine::depth(thread), 16u) << "the receiver and the three nums";
    EXPECT_EQ(script_machine::word(thread, 3), reinterpret_cast<uint32_t>(instance));
    // Raising only creates the thread; it is run here, after the event object is gone, which shows
    // that the vector was copied to the stack.
    std::vector<uint32_t> result = script_machine::run_for_result(instance, thread, 3);
    ASSERT_EQ(result.size(), 3u) << "the callback ran to its end";
    // Exact comparison holds because the numbers used, such as 1.5, -2 and 8.25, have exact float
    // representations.
    EXPECT_EQ(script_machine::word_num(result[0]), x);
    EXPECT_EQ(script_machine::word_num(result[1]), y);
    EXPECT_EQ(script_machine::word_num(result[2]), z);
  }

  script_machine machine;
  script_instance* instance = nullptr;
  script_function* callback = nullptr;
  vm_event_hooks saved_hooks{};
};

// Takes the typed path: the parameters come from the event class's own block, with no script
// involved in the raise.
TEST_F(script_event_callbacks, a_game_event_s_vector_reaches_the_callback_as_its_argument) {
  ASSERT_NE(add_callback(0), 0u);
  ASSERT_TRUE(raise_script_library_event<brisc_sle_ORB_COLLECTED_t>(0, {vector3d(1.5f, -2.0f, 8.25f)}));
  expect_receiver_then_vector(1.5f, -2.0f, 8.25f);
}

// Takes the other path, where the interpreter hands over 12 untyped bytes and a
// brisc_parameter_event carries them. The callback must see no difference from the typed event.
TEST_F(script_event_callbacks, a_script_s_12_byte_block_reaches_the_callback_as_a_vector3d) {
  ASSERT_NE(add_callback(0), 0u);
  run("raise_orb()");
  expect_receiver_then_vector(1.5f, -2.0f, 8.25f);
}

TEST_F(script_event_callbacks, a_script_raise_without_data_starts_the_callback_with_its_own_arguments_only) {
  ASSERT_NE(add_callback(0), 0u);
  run("raise_bare()");
  vm_thread* thread = started();
  ASSERT_NE(thread, nullptr);
  // Just the receiver. Anything more would mean that parameters were invented for an event that
  // carries none.
  EXPECT_EQ(script_machine::depth(thread), 4u);
  // The callback would read a vector that is not on its stack, so the thread is killed without
  // being run.
  vm_thread_kill_matching(instance, nullptr, nullptr);
}

TEST_F(script_event_callbacks, a_raise_at_an_instance_reaches_its_shadow_s_callbacks) {
  // The drop hook makes the destruction of the instance take its shadow along; without it the
  // handle would still resolve in the check further down.
  set_script_instance_hooks(nullptr, script_instance_drop_shadow);
  // Asking for the handle makes the shadow on first use. The raise in the script asks for the same
  // instance and so arrives at the handle the callback was added on.
  const uint32_t handle = script_instance_get_handle(instance);
  ASSERT_NE(handle, 0u);
  ASSERT_NE(add_callback(handle), 0u);
  run("raise_at_self()");
  expect_receiver_then_vector(4.0f, 5.0f, 6.0f);

  // The instance goes, and with it the shadow's handle and the callback's
  // hold on the instance: a later raise at the handle starts nothing.
  instance->object->destroy_instance(instance, false);
  set_script_instance_hooks(nullptr, nullptr);
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  // Tries both routes after the death, the global one and the one by handle; neither may touch the
  // destroyed instance.
  raise_script_library_event<brisc_sle_ORB_COLLECTED_t>(0, {vector3d(1.0f, 1.0f, 1.0f)});
  raise_event(orb_event, handle);
}

TEST_F(script_event_callbacks, a_callback_whose_instance_died_starts_nothing) {
  ASSERT_NE(add_callback(0), 0u);
  // Kept aside because the instance can no longer be asked for its object once it is destroyed.
  script_object* object = instance->object;
  object->destroy_instance(instance, false);
  // A new instance may be given the memory of the old one, so a callback that still held the old
  // pointer could start a thread here. The count of 0 rules that out.
  instance = machine.instance("main", "second");
  ASSERT_NE(instance, nullptr);
  raise_script_library_event<brisc_sle_ORB_COLLECTED_t>(0, {vector3d(1.0f, 2.0f, 3.0f)});
  EXPECT_EQ(instance->threads.count, 0) << "nothing started, not even on an instance in the old one's place";
}

TEST_F(script_event_callbacks, a_callback_holds_a_reference_on_the_strings_of_its_arguments_while_it_lasts) {
  script_function* tagged = script_machine::function(instance->object, "tagged(str)");
  ASSERT_NE(tagged, nullptr);
  char* text = create_script_string(nullptr);
  ASSERT_NE(text, nullptr);
  script_ref_item* item = script_ref_item_of_text(text);
  // Counts are compared with this starting value, since the test holds a reference of its own.
  const int32_t before = script_ref_count(item);
  // Matches the declaration of tagged, args=8 track=4:1: the receiver at offset 0, and at offset 4
  // a tracked value of kind 1, a text pointer.
  const uint32_t block[2] = {reinterpret_cast<uint32_t>(instance), reinterpret_cast<uint32_t>(text)};

  uint32_t id = add_script_event_callback(orb_event, 0, instance, tagged, block, false);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(script_ref_count(item), before + 1);
  remove_event_callbacks(id, orb_event, 0);
  EXPECT_EQ(script_ref_count(item), before) << "a removed callback lets go";

  ASSERT_NE(add_script_event_callback(orb_event, 0, instance, tagged, block, false), 0u);
  EXPECT_EQ(script_ref_count(item), before + 1);
  // Nobody removes this callback by hand. The death notice has to reach it, and it must let go of
  // its argument strings on that path too.
  instance->object->destroy_instance(instance, false);
  instance = nullptr;
  EXPECT_EQ(script_ref_count(item), before) << "so does one whose instance died";
  // Gives back the reference that came with creating the string.
  script_ref_release_by_text(text);
}

}  // namespace
