// Game code's calls into scripts, end to end: assembled executables loaded
// through the script manager, objects and functions found by name and
// signature text, named instances for entities, threads started with
// arguments, run at once and their results read.

#include "script/calls/script_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "fixtures/scripts/script_machine.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "fixtures/scripts/script_test_natives.h"
#include "script/calls/script_callback_ref.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_signature.h"
#include "script/script_controller.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// Object names, instance names and signature texts all go through this one hash, so a lookup
// matches only when the text is the same character for character.
uint32_t hash_of(const char* text) { return compute_string_hash(text); }
// Keeps the low 32 bits of the address, the width of a script stack word. Two such words compare
// reliably, but a pointer can be rebuilt from one only if its address fits in 32 bits.
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The native after the test library's three: runs the pending thread with a
// word result from inside the calling thread, whose instance is executing.
vm_thread* g_pending = nullptr;
// The tests set this to -1 before the nested run, so a value still at -1 afterwards shows that no
// result was copied.
float g_nested_result = 0.0f;
bool g_nested_answer = false;

class slf__run_pending__t final : public script_library_function {
 public:
  bool body(script_stack*) override {
    // The answer and the result are kept apart because a refused run also answers true; only the
    // untouched result tells it from a run that finished.
    g_nested_answer = script_thread_run_with_word(g_pending, &g_nested_result);
    return true;
  }
};

// mover: member 0 set to 7 by the constructor, member 4 to the owner word
// its caller gave (read back by owner()).
const char* const calls_source = R"asm(
executable calls
native wait_runs 0 0
native record 0 2
native run_pending 0 3
native scale 1 1
object mover size=8
function mover() args=4 ctor
  push.1 num 7
  push.1 local -8
  pop_store.1 member 0
  return
function sum(num,num) args=12
  push.1 local -4
  push.1 local -12
  add
  return
function offset(vector3d,num) args=20
  push.3 local -16
  push.1 local -16
  call_native native scale
  return
function wait_once(num) args=8
  push.1 local -4
  call_native native wait_runs
  return
function nested() args=4
  call_native native run_pending
  return
function note(num) args=8
  push.1 local -4
  call_native native record
  return
object rock size=4
function sit() args=4
  return
object world global size=4
function world(uint) args=4 ctor
  return
function clean_up(num) args=4
  push.1 local -4
  call_native native record
  return
globals world
)asm";

// Gives each test a fresh handle table, native library and script machine with the executable
// above loaded. The natives have to exist before the source is loaded, and teardown undoes the
// setup in reverse, so nothing outlives what it points into.
class ScriptCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    destroy_script_library();
    machine = std::make_unique<script_machine>();
    ASSERT_TRUE(register_script_test_natives());
    // The source binds run_pending as number 3 of library 0, so this has to be created after the
    // test natives, which take the numbers before it. The pointer is not kept here;
    // destroy_script_library in TearDown comes after the machine has gone.
    new slf__run_pending__t;
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->load_source(calls_source, &error), nullptr) << error;
    mover = script_find_object(hash_of("mover"), "calls");
    ASSERT_NE(mover, nullptr);
  }
  void TearDown() override {
    // The global object and its instance belong to the loaded executable, so they are forgotten
    // before the machine that holds it is destroyed.
    script_clear_global_object();
    g_pending = nullptr;
    machine.reset();
    destroy_script_library();
    entity_handle_table_free();
  }

  // Makes an instance with owner word 0 and runs its constructor to the end, so a test starts with
  // member 0 at 7 and no thread left on the instance. Two instances in one test need different
  // names if they are to be found by name.
  script_instance* make_mover(const char* name = "m") {
    vm_thread* constructor = nullptr;
    script_instance* instance = script_object_create_instance(name, mover, &constructor, 0, 1);
    script_thread_run_now(constructor);
    return instance;
  }

  // Held by pointer so that TearDown can destroy it at a chosen moment, ahead of the native
  // library and the handle table.
  std::unique_ptr<script_machine> machine;
  // Borrowed from the loaded executable; it is not valid once the machine has been reset.
  script_object* mover = nullptr;
};

// An empty and a null executable name both search every loaded executable, while a name that
// matches none of them finds nothing, even though another executable has the object.
TEST_F(ScriptCalls, ObjectsAreFoundByNameInTheirExecutableOrInAny) {
  EXPECT_EQ(script_find_object(hash_of("mover"), ""), mover);
  EXPECT_EQ(script_find_object(hash_of("mover"), nullptr), mover);
  EXPECT_EQ(script_find_object(hash_of("mover"), "elsewhere"), nullptr);
  EXPECT_EQ(script_find_object(hash_of("boulder"), "calls"), nullptr);
}

// The frame of sum is 12 bytes: the receiver, then 2.5, then 4.0. Local offsets count back from
// the moving stack top: -4 reads 4.0 at top 12, and after that push -12 reads 2.5 at top 16. The
// sum, 6.5, is left on top as the result.
TEST_F(ScriptCalls, AFunctionFoundBySignatureIsCalledWithArgumentsAndItsNumberRead) {
  script_instance* instance = make_mover();
  ASSERT_NE(instance, nullptr);
  const int32_t sum = script_object_find_function(hash_of("sum(num,num)"), mover);
  ASSERT_GE(sum, 0);
  EXPECT_EQ(script_instance_find_function(hash_of("sum(num,num)"), instance), sum);
  vm_thread* thread = script_thread_spawn(sum, instance, 0);
  ASSERT_NE(thread, nullptr);
  const float a = 2.5f, b = 4.0f;
  EXPECT_TRUE(script_thread_push_value(thread, &a));
  EXPECT_TRUE(script_thread_push_value(thread, &b));
  // A default that the function cannot produce from these arguments, so reading 6.5 proves that
  // the result was copied.
  float result = -1.0f;
  EXPECT_TRUE(script_thread_run_with_word(thread, &result));
  EXPECT_EQ(result, 6.5f);
  EXPECT_EQ(instance->threads.count, 0) << "a finished thread is retired";
}

// The 20-byte frame holds the receiver, the 12-byte vector and the factor. The vector is read at
// -16 from top 20; copying it moves the top to 32, where -16 reaches the factor. Scaling (1, -2,
// 0.5) by 3 gives (3, -6, 1.5).
TEST_F(ScriptCalls, AVector3dResultIsRead) {
  script_instance* instance = make_mover();
  vm_thread* thread = script_thread_spawn_by_signature(hash_of("offset(vector3d,num)"), instance, 0);
  ASSERT_NE(thread, nullptr);
  const vector3d v(1.0f, -2.0f, 0.5f);
  const float k = 3.0f;
  EXPECT_TRUE(script_thread_push_vector3d(thread, &v));
  EXPECT_TRUE(script_thread_push_value(thread, &k));
  // No component of the default equals its expected value, so a result copied only in part would
  // show.
  vector3d result(9.0f, 9.0f, 9.0f);
  EXPECT_TRUE(script_thread_run_with_vector3d(thread, &result));
  EXPECT_EQ(result.x, 3.0f);
  EXPECT_EQ(result.y, -6.0f);
  EXPECT_EQ(result.z, 1.5f);
}

// The signature is hashed as raw text with no trimming, so one extra space or a missing argument
// list gives another hash. Both routes, the number lookup and the direct spawn, have to agree on
// each case.
TEST_F(ScriptCalls, OnlyTheExactSignatureTextIsFound) {
  struct signature_case {
    const char* text;
    bool found;
  };
  const signature_case cases[] = {
      {"sum(num,num)", true},
      {"sum( num,num)", false},
      {"sum(num, num)", false},
      {"sum(num,num )", false},
      {"sum(num)", false},
      {"sum", false},
  };
  script_instance* instance = make_mover();
  for (const signature_case& c : cases) {
    EXPECT_EQ(script_object_find_function(hash_of(c.text), mover) >= 0, c.found) << c.text;
    EXPECT_EQ(script_thread_spawn_by_signature(hash_of(c.text), instance, 0) != nullptr, c.found) << c.text;
  }
}

TEST_F(ScriptCalls, NullObjectsInstancesAndThreadsRunNothing) {
  const uint32_t sum = hash_of("sum(num,num)");
  // A non-null marker that is never dereferenced; it makes visible that the failing calls write
  // null to the out thread instead of leaving it alone.
  vm_thread* out = reinterpret_cast<vm_thread*>(1);
  EXPECT_EQ(script_object_find_function(sum, nullptr), -1);
  EXPECT_EQ(script_instance_find_function(sum, nullptr), -1);
  EXPECT_EQ(script_object_find_instance(hash_of("m"), nullptr), nullptr);
  EXPECT_EQ(script_object_create_instance("m", nullptr, &out, 5, 1), nullptr);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<vm_thread*>(1);
  EXPECT_EQ(script_thread_spawn_by_name("m", nullptr, &out, nullptr, 1), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(script_thread_spawn(0, nullptr, 0), nullptr);
  EXPECT_EQ(script_thread_spawn_by_signature(sum, nullptr, 0), nullptr);
  float word = 4.0f;
  vector3d v(1.0f, 2.0f, 3.0f);
  EXPECT_FALSE(script_thread_run_now(nullptr));
  EXPECT_FALSE(script_thread_run_now_if(nullptr, true));
  EXPECT_FALSE(script_thread_run_to_end(nullptr));
  EXPECT_FALSE(script_thread_run_with_word(nullptr, &word));
  EXPECT_FALSE(script_thread_run_with_vector3d(nullptr, &v));
  // A null thread leaves the caller's result as it was, so defaults set before the call remain
  // valid.
  EXPECT_EQ(word, 4.0f);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_FALSE(script_thread_is_alive(nullptr, 1, nullptr));
  EXPECT_FALSE(script_thread_kill_if_alive(nullptr, 1, nullptr));
  EXPECT_FALSE(script_thread_push_entity(nullptr, nullptr));
  // These two have no answer to check; the test is that ending a null instance does nothing, at
  // once or deferred.
  script_thread_kill(nullptr, false);
  script_thread_kill(nullptr, true);
  script_instance_restart(nullptr, &out);
  EXPECT_EQ(out, nullptr);
  // A negative function number starts nothing either.
  script_instance* instance = make_mover();
  EXPECT_EQ(script_thread_spawn(-1, instance, 0), nullptr);
  EXPECT_EQ(instance->threads.count, 0);
  EXPECT_TRUE(script_test_native_calls().empty());
}

// The instance name is built from the owner's id hash and the object's name. Since the instance
// keeps just the hash of that text, the test formats the same text on its own and compares hashes.
TEST_F(ScriptCalls, AnEntitysInstanceCarriesTheHashOfItsOwnerName) {
  entity_base owner(string_hash("hero_01"), entity_base::flag_static);
  char name[script_instance_name_bytes];
  // Ten characters for 0x and eight digits, one underscore and five for mover make 16, with the
  // terminator not counted.
  EXPECT_EQ(script_entity_instance_name(name, sizeof name, owner.id, "mover"), 16u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "0x%08x_mover", compute_string_hash("hero_01"));
  EXPECT_STREQ(name, expected);

  vm_thread* constructor = nullptr;
  script_instance* instance = script_thread_spawn_by_name(name, mover, &constructor, &owner, 1);
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(instance->name_hash, compute_string_hash(expected));
  EXPECT_TRUE(script_thread_run_now(constructor));
  float seven = 0.0f;
  std::memcpy(&seven, instance->member(0, 4), 4);
  EXPECT_EQ(seven, 7.0f) << "the constructor ran at once";
  EXPECT_EQ(script_object_find_instance(compute_string_hash(expected), mover), instance);
  // The same object name under another owner id hashes differently, so one entity's instance is
  // not mistaken for another's.
  EXPECT_EQ(script_object_find_instance(compute_string_hash("0x00000000_mover"), mover), nullptr);
}

// The lengths add up part by part: 10 + 10 + 1 + 5 + 1 + 10 = 37 for the animation state, and 10 +
// 1 + 3 + 1 + 2 = 17 for the web shooter, where the minus sign counts.
TEST_F(ScriptCalls, InstanceNamesAreCutToTheirBuffer) {
  char als[64];
  EXPECT_EQ(script_als_state_instance_name(als, sizeof als, 0x12u, "climb", 0xABCDEF01u), 37u);
  EXPECT_STREQ(als, "ALS_STATE_0x00000012_climb_0xabcdef01");
  char web[64];
  EXPECT_EQ(script_web_instance_name(web, sizeof web, 0xFFFFFFFFu, "web", -3), 17u);
  EXPECT_STREQ(web, "0xffffffff_web_-3");
  char small[8];
  // The full name would take 16 characters. Eight bytes hold seven and the terminator, and the
  // answer is the 7 kept, unlike snprintf, which answers the length it wanted.
  EXPECT_EQ(script_entity_instance_name(small, sizeof small, 1u, "mover"), 7u);
  EXPECT_STREQ(small, "0x00000");
}

// The threads here are made to have their owner word read, which is set at creation; apart from
// the constructor none is run, so note gets no argument.
TEST_F(ScriptCalls, TheOwnerWordReachesTheThread) {
  vm_thread* constructor = nullptr;
  script_instance* instance = script_object_create_instance("owned", mover, &constructor, 0x5107u, 1);
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(constructor->owner_word, 0x5107u);
  script_thread_run_now(constructor);
  vm_thread* thread = script_thread_spawn_by_signature(hash_of("note(num)"), instance, 0xBEEFu);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->owner_word, 0xBEEFu);
  // An entity's thread takes the entity's owner word; without one, 0.
  entity_base owner(string_hash("crate"), entity_base::flag_static);
  vm_thread* for_entity = script_thread_spawn_for_entity(script_instance_find_function(hash_of("note(num)"), instance),
                                                         instance, &owner);
  ASSERT_NE(for_entity, nullptr);
  EXPECT_EQ(for_entity->owner_word, script_owner_word_of(&owner));
  EXPECT_EQ(script_owner_word_of(&owner), 0u) << "an entity that is no actor keeps no pack";
  EXPECT_EQ(script_owner_word_of(nullptr), 0u);
  // An actor's threads carry the pack slot it was loaded from.
  resource_pack_slot slot;
  actor loaded(string_hash("loaded"), 0);
  // The actor names a slot on this test's stack; the owner word is that address cut to 32 bits.
  loaded.pack_slot = &slot;
  vm_thread* for_actor = script_thread_spawn_for_entity(script_instance_find_function(hash_of("note(num)"), instance),
                                                        instance, &loaded);
  ASSERT_NE(for_actor, nullptr);
  EXPECT_EQ(for_actor->owner_word, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&slot)));
  // Unhooks the local slot so that the actor's destructor does not find it.
  loaded.pack_slot = nullptr;
}

TEST_F(ScriptCalls, AnObjectWithoutConstructorLeavesTheOutThreadNull) {
  script_object* rock = script_find_object(hash_of("rock"), "calls");
  ASSERT_NE(rock, nullptr);
  // Starts as a non-null marker, so the null afterwards must have been written by the call. The
  // instance is still made: a missing constructor is no failure.
  vm_thread* out = reinterpret_cast<vm_thread*>(1);
  script_instance* instance = script_object_create_instance("r", rock, &out, 3, 1);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(out, nullptr);
}

// The caller thread's native tries to run a second thread of the same instance. Without force that
// run is refused while the instance executes, yet it answers true, so neither the answer nor a
// changed default can be taken as a sign of failure.
TEST_F(ScriptCalls, ARunWithoutForceWhileTheInstanceExecutesIsRefused) {
  script_instance* instance = make_mover();
  g_pending = script_thread_spawn_by_signature(hash_of("sum(num,num)"), instance, 0);
  ASSERT_NE(g_pending, nullptr);
  const float a = 1.0f, b = 2.0f;
  script_thread_push_value(g_pending, &a);
  script_thread_push_value(g_pending, &b);
  // The id is taken while the thread surely exists; the record alone cannot say later whether it
  // is still the same thread.
  const uint32_t pending_id = g_pending->id;
  vm_thread* caller = script_thread_spawn_by_signature(hash_of("nested()"), instance, 0);
  ASSERT_NE(caller, nullptr);
  g_nested_result = -1.0f;
  g_nested_answer = false;
  EXPECT_TRUE(script_thread_run_now(caller));
  EXPECT_TRUE(g_nested_answer);
  EXPECT_EQ(g_nested_result, -1.0f) << "nothing ran, nothing was read";
  ASSERT_TRUE(script_thread_is_alive(g_pending, pending_id, instance));
  // Four bytes for the receiver and four for each of the two numbers make 12, so the refused run
  // neither consumed nor lost an argument.
  EXPECT_EQ(script_machine::depth(g_pending), 12u) << "the receiver and both arguments, untouched";
  // Once the instance is idle the same call runs.
  float result = -1.0f;
  EXPECT_TRUE(script_thread_run_with_word(g_pending, &result));
  EXPECT_EQ(result, 3.0f);
}

// The first run stops inside wait_runs, so there is no result and -1 stays. The second run calls
// the native again, which answers 2, and the thread then finishes and is no longer alive.
TEST_F(ScriptCalls, AWaitingThreadLeavesTheResultAndStaysAlive) {
  script_instance* instance = make_mover();
  vm_thread* thread = script_thread_spawn_by_signature(hash_of("wait_once(num)"), instance, 0);
  const float one = 1.0f;
  script_thread_push_value(thread, &one);
  // Read before running, since the thread is retired when it finishes and its id must still be
  // known to ask about it.
  const uint32_t id = thread->id;
  float result = -1.0f;
  EXPECT_TRUE(script_thread_run_with_word(thread, &result));
  EXPECT_EQ(result, -1.0f);
  EXPECT_TRUE(script_thread_is_alive(thread, id, instance));
  EXPECT_TRUE(script_thread_run_with_word(thread, &result));
  EXPECT_EQ(result, 2.0f) << "wait_runs answers its count of calls";
  EXPECT_FALSE(script_thread_is_alive(thread, id, instance));
}

// A killed thread's record goes back to the pool and is handed to the next spawn, so the pointer
// alone looks valid again. The saved id differs from the new thread's, which is why liveness needs
// both.
TEST_F(ScriptCalls, AReusedThreadRecordIsNotAlive) {
  script_instance* instance = make_mover();
  const uint32_t wait = hash_of("wait_once(num)");
  vm_thread* first = script_thread_spawn_by_signature(wait, instance, 0);
  ASSERT_NE(first, nullptr);
  const uint32_t first_id = first->id;
  EXPECT_TRUE(script_thread_kill_if_alive(first, first_id, instance));
  EXPECT_FALSE(script_thread_is_alive(first, first_id, instance));
  // A second kill with the same id answers false and does nothing, so callers may repeat it.
  EXPECT_FALSE(script_thread_kill_if_alive(first, first_id, instance));
  // The pool hands the record out again to the next thread.
  vm_thread* second = script_thread_spawn_by_signature(wait, instance, 0);
  ASSERT_EQ(second, first);
  EXPECT_FALSE(script_thread_is_alive(first, first_id, instance));
  EXPECT_TRUE(script_thread_is_alive(second, second->id, instance));
}

TEST_F(ScriptCalls, RunNowIfRunsOnlyOnItsCondition) {
  script_instance* instance = make_mover();
  const int32_t note = script_instance_find_function(hash_of("note(num)"), instance);
  const float k = 5.0f;
  vm_thread* thread = script_thread_spawn(note, instance, 0);
  script_thread_push_value(thread, &k);
  // True here means the thread was not null, not that it ran. Its pushed argument stays on the
  // stack, so the same thread can run afterwards with 5.
  EXPECT_TRUE(script_thread_run_now_if(thread, false));
  EXPECT_TRUE(script_test_native_calls().empty());
  EXPECT_TRUE(script_thread_run_now_if(thread, true));
  ASSERT_EQ(script_test_native_calls().size(), 1u);
  EXPECT_EQ(script_machine::word_num(script_test_native_calls()[0].argument), 5.0f);
}

// An ordinary thread begins with its instance pushed as receiver, 4 bytes, while one on the global
// instance begins empty. That is why clean_up(num) declares 4 bytes of arguments where note(num)
// declares 8.
TEST_F(ScriptCalls, AThreadOnTheGlobalInstanceGetsNoReceiver) {
  script_object* world = script_find_object(hash_of("world"), "calls");
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->global_instance, nullptr);
  script_instance* instance = make_mover();
  const int32_t note = script_instance_find_function(hash_of("note(num)"), instance);
  vm_thread* on_mover = script_thread_spawn(note, instance, 0);
  ASSERT_NE(on_mover, nullptr);
  EXPECT_EQ(script_machine::depth(on_mover), 4u);
  EXPECT_EQ(script_machine::word(on_mover), word_of(instance));

  script_set_global_object(world, world->global_instance);
  EXPECT_EQ(script_global_object(), world);
  EXPECT_EQ(script_global_instance(), world->global_instance);
  vm_thread* on_global = script_thread_spawn_by_signature(hash_of("clean_up(num)"), world->global_instance, 0);
  ASSERT_NE(on_global, nullptr);
  EXPECT_EQ(script_machine::depth(on_global), 0u);
  script_clear_global_object();
  EXPECT_EQ(script_global_object(), nullptr);
  EXPECT_EQ(script_global_instance(), nullptr);
}

// With no entity, the lookup goes to the global object and finds nothing until one is set. Threads
// started this way wait for the script manager's frame unless someone runs them.
TEST_F(ScriptCalls, ACallbackWithoutEntityIsFoundInTheGlobalObject) {
  script_object* world = script_find_object(hash_of("world"), "calls");
  ASSERT_NE(world, nullptr);
  const uint32_t clean_up = hash_of("clean_up(num)");
  EXPECT_EQ(spawn_entity_script_callback_by_name(nullptr, clean_up), nullptr) << "no global object yet";
  script_set_global_object(world, world->global_instance);
  vm_thread* thread = spawn_entity_script_callback_by_name(nullptr, clean_up);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->instance, world->global_instance);
  EXPECT_EQ(thread->owner_word, 0u);
  const float zero = 0.0f;
  script_thread_push_value(thread, &zero);
  EXPECT_EQ(spawn_entity_script_callback_by_name(nullptr, hash_of("clean_up( num)")), nullptr);

  // The same through the argument records: the thread is left to the frame.
  const script_argument_record number{1, &zero, 0};
  const script_argument_record end{0, nullptr, 0};
  const script_argument_record* records[script_call_argument_limit] = {&number, &end};
  EXPECT_TRUE(call_script_function_with_vectors(nullptr, clean_up, records));
  EXPECT_FALSE(call_script_function_with_vectors(nullptr, hash_of("missing(num)"), records));
  EXPECT_TRUE(script_test_native_calls().empty()) << "nothing runs before the frame";
  script_machine::frames(1);
  // One thread comes from the direct spawn with its argument pushed by hand, the other from the
  // argument records; the call for the missing function started none.
  EXPECT_EQ(script_test_native_calls().size(), 2u) << "both started threads ran in the frame";
}

// If the records after the empty one were pushed, 9 would lie on top of the stack, and clean_up,
// which reads the top word, would record 9 in place of 5.
TEST_F(ScriptCalls, ACallbackRunsAtOnceWithTheArgumentsUpToTheFirstEmptyOne) {
  script_object* world = script_find_object(hash_of("world"), "calls");
  ASSERT_NE(world, nullptr);
  script_set_global_object(world, world->global_instance);
  const float five = 5.0f, nine = 9.0f;
  const script_argument_record number{1, &five, 0};
  const script_argument_record end{0, nullptr, 0};
  const script_argument_record late{1, &nine, 0};
  // The record after the empty one has a type, yet is not pushed: the
  // function reads its one argument as 5.
  EXPECT_TRUE(run_entity_script_callback(nullptr, hash_of("clean_up(num)"), &number, &end, &late, &late, &late,
                                         &late, &late, &late));
  EXPECT_EQ(script_test_recorded_numbers(), std::vector<float>{5.0f}) << "ran before any frame";
  EXPECT_FALSE(run_entity_script_callback(nullptr, hash_of("missing(num)"), &number, &end, &end, &end, &end, &end,
                                          &end, &end));
  // The list keeps eight records and counts them.
  script_arg_list list{};
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(list.append(number));
  // A ninth record is refused and the count stays at 8, so the caller has to look at the answer to
  // notice a dropped argument.
  EXPECT_FALSE(list.append(late));
  EXPECT_EQ(list.count, 8u);
  // The record holds the address it was given, not a copy of the number.
  EXPECT_EQ(list.records[7].value, &five);
}

TEST_F(ScriptCalls, AnEntitysOwnInstanceIsAskedFirst) {
  // The service is a plain function without captures, so the instance it answers has to be
  // reachable as a static.
  static script_instance* own = nullptr;
  own = make_mover("own");
  // Starts from the installed services and replaces one of them, leaving the others as they were;
  // the scoped install lasts until the end of the test.
  script_hero_services spawn = script_hero();
  spawn.entity_script_instance = [](entity_base*) { return own; };
  scoped_install<script_hero_services> with_own(script_hero, spawn);
  script_object* world = script_find_object(hash_of("world"), "calls");
  script_set_global_object(world, world->global_instance);
  entity_base owner(string_hash("crate"), entity_base::flag_static);
  vm_thread* own_thread = spawn_entity_script_callback_by_name(&owner, hash_of("note(num)"));
  ASSERT_NE(own_thread, nullptr);
  EXPECT_EQ(own_thread->instance, own);
  // The executable's global instance comes next.
  vm_thread* global_thread = spawn_entity_script_callback_by_name(&owner, hash_of("clean_up(num)"));
  ASSERT_NE(global_thread, nullptr);
  EXPECT_EQ(global_thread->instance, world->global_instance);
}

TEST_F(ScriptCalls, RestartRunsTheDestructorlessResetAndANewConstructor) {
  script_instance* instance = make_mover();
  // Wipes what the first constructor stored, so a 7 found afterwards can come only from the
  // constructor thread made by the restart.
  std::memset(instance->member(0, 4), 0, 4);
  vm_thread* constructor = nullptr;
  script_instance_restart(instance, &constructor);
  ASSERT_NE(constructor, nullptr);
  // The restart only makes the constructor thread; until the caller runs it, member 0 does not
  // hold its starting value.
  EXPECT_TRUE(script_thread_run_now(constructor));
  float seven = 0.0f;
  std::memcpy(&seven, instance->member(0, 4), 4);
  EXPECT_EQ(seven, 7.0f);
}

TEST_F(ScriptCalls, KillDestroysAtOnceOrWhenIdle) {
  script_instance* now = make_mover("now");
  script_thread_kill(now, false);
  // The immediate kill leaves the pointer dangling, so the check goes by name through the object's
  // list.
  EXPECT_EQ(script_object_find_instance(hash_of("now"), mover), nullptr);
  script_instance* later = make_mover("later");
  script_thread_kill(later, true);
  // The deferred kill only marks the instance, which is still there to be read right after the
  // call.
  EXPECT_NE(later->flags & script_instance_destroy_when_idle, 0u);
}

// A shadow's stand-in: the word after the keld_base part names the instance.
class test_shadow : public keld_base {
 public:
  // Must stay the first field: resolving a handle reads the word directly behind the keld_base
  // part, whatever is stored there.
  uint32_t instance_word = 0;
};

// The same read gives an entity's id hash and a shadow's instance word, because both lie directly
// behind the base. Once the shadow is destroyed its handle is stale and reads as 0.
TEST_F(ScriptCalls, HandlesResolveToTheWordAfterTheBaseAndStaleOnesToZero) {
  entity_base crate(string_hash("crate"), entity_base::flag_static);
  EXPECT_EQ(entity_handle_get_id(crate.handle), compute_string_hash("crate"));
  uint32_t handle = 0;
  {
    test_shadow shadow;
    shadow.instance_word = 0x1234u;
    handle = shadow.handle;
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(entity_handle_get_id(handle), 0x1234u);
  }
  EXPECT_EQ(entity_handle_get_id(handle), 0u);
  EXPECT_EQ(entity_handle_get_id(0), 0u);
  EXPECT_TRUE(script_thread_push_entity(script_thread_spawn(0, make_mover(), 0), &crate));
}

// Binding finds the function and packs its argument kinds, four bits each from the lowest up. For
// offset(vector3d,num) the vector gives 2 and the number 1 above it, so 0x12; number, vector,
// string gives 1, 2, 4, so 0x421.
TEST_F(ScriptCalls, ACallbackReferenceBindsItsKindsAndCallsWithRecords) {
  script_instance* instance = make_mover();
  script_callback_ref ref;
  EXPECT_TRUE(ref.bind("offset(vector3d,num)", instance));
  EXPECT_EQ(ref.signature_hash, hash_of("offset(vector3d,num)"));
  EXPECT_EQ(ref.kinds, 0x12u);
  uint32_t kinds = 0;
  script_signature_type_code("f(num, vector3d, str)", &kinds);
  EXPECT_EQ(kinds, 0x421u) << "four bits an argument, the first lowest";
  // The kinds can be read from a text with spaces, but the function is found by the hash of the
  // exact text, so this fails. A failed bind also drops the earlier binding.
  EXPECT_FALSE(ref.bind("offset(vector3d, num)", instance));
  EXPECT_EQ(ref.signature_hash, 0u);
  EXPECT_EQ(ref.function_index, -1);

  ASSERT_TRUE(ref.bind("note(num)", instance));
  const float k = 8.0f;
  // One record for the signature's one argument, with no empty record behind it.
  const script_argument_record records[] = {{1, &k, 0}};
  EXPECT_TRUE(ref.call(instance, 0, records));
  ASSERT_EQ(script_test_native_calls().size(), 1u) << "run at once";
  EXPECT_EQ(script_machine::word_num(script_test_native_calls()[0].argument), 8.0f);
  EXPECT_FALSE(ref.call(nullptr, 0, records));
}

// The table holds a shadow's handle, not the instance, and resolves it at the call. When the
// shadow dies the call answers false and runs nothing, even though the instance itself still
// exists.
TEST_F(ScriptCalls, ACallbackTableCallsThroughItsShadowWhileItResolves) {
  script_instance* instance = make_mover();
  script_callback_table table;
  table.refs.resize(1);
  ASSERT_TRUE(table.refs[0].bind("note(num)", instance));
  const float k = 2.0f;
  const script_argument_record records[] = {{1, &k, 0}};
  {
    test_shadow shadow;
    shadow.instance_word = word_of(instance);
    table.shadow_handle = shadow.handle;
    // The index is checked against the number of references: with one reference, 0 is valid and 1
    // is already outside.
    EXPECT_FALSE(table.call(1, records)) << "an index equal to the size";
    EXPECT_TRUE(table.call(0, records));
    EXPECT_EQ(script_test_native_calls().size(), 1u);
  }
  EXPECT_FALSE(table.call(0, records)) << "the shadow has gone";
  EXPECT_EQ(script_test_native_calls().size(), 1u);
}

}  // namespace
