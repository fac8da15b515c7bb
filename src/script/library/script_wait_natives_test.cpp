/*
 * Exercises the script natives that suspend a thread, together with the callback clears and the
 * thread counts. The delay tests call the native's body directly on a test thread; the machine
 * tests assemble small executables and run them frame by frame. There a script function waits,
 * then stores an answer in member 0 of its instance, and the test reads that member and the
 * instance's thread count after a chosen number of frames. The event tests raise events between
 * frames and check which callbacks stay filed. The class library is shared by the process, so the
 * machine fixtures skip when one is already registered and tear down only their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "script/library/script_native_test_support.h"
#include "script/script_instance_shadow.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

// Pushed below a native's arguments: a body that pops one word too many or too few, or leaves a
// result, changes what words() returns.
constexpr uint32_t marker = 0x5A5A5A5A;

// The frame time lives in the global script manager, so each test puts back the value it found;
// otherwise the time set by one test would leak into the next.
class ScriptDelay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_script_manager == nullptr) script_manager_create();
    saved_frame_time_ = g_script_manager->last_frame_time;
  }
  void TearDown() override { g_script_manager->last_frame_time = saved_frame_time_; }

  // Calls the delay until it finishes (at most 20 calls) at the frame time;
  // the answers and the resumed flag each call saw.
  struct run {
    // The three lists run in parallel, one entry per call, so their length is also the number of
    // calls made.
    std::vector<bool> answers;
    std::vector<uint32_t> resumed;
    std::vector<float> elapsed;  // the state slot after each call
  };
  // Repeats the call the way a machine would over successive frames, with the same frame time for
  // each. The argument is pushed once: an unfinished call must leave it on the stack for the next
  // one.
  static run delay(native_test_thread& t, float seconds, float frame_time) {
    g_script_manager->last_frame_time = frame_time;
    auto native = make_core_native("slf__delay__num__t");
    t.num(seconds);
    // Taken after the argument is pushed, so it is the offset at which the native's state slot
    // begins.
    const uint32_t depth = script_stack_depth(&t.thread.stack);
    run r;
    for (int i = 0; i < 20; ++i) {
      // Read before the call, because the native changes the flag: it is 0 on the first call and 1
      // while a wait is under way.
      r.resumed.push_back(t.thread.resumed);
      bool finished = t.call(native.get());
      r.answers.push_back(finished);
      float state;
      // The base is fetched anew after each call, since growing the stack may move it; the offset
      // stays valid. On the finishing call the slot is already popped, but its bytes still hold
      // the last elapsed time.
      std::memcpy(&state, t.thread.stack.base + depth, 4);
      r.elapsed.push_back(state);
      if (finished) break;
    }
    return r;
  }

  float saved_frame_time_ = 0.0f;
};

// The first call only sets the state to 0 and adds no time. The next three add 0.2 each, giving
// 0.2, 0.4 and 0.6, and 0.6 is the first sum to reach 0.5. The expected sums are written as
// additions so that they round as the native's own running total does.
TEST_F(ScriptDelay, WaitsUntilTheElapsedFrameTimeReachesTheArgument) {
  native_test_thread t;
  t.word(marker);
  run r = delay(t, 0.5f, 0.2f);
  EXPECT_EQ(r.answers, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(r.resumed, (std::vector<uint32_t>{0, 1, 1, 1}));
  EXPECT_EQ(r.elapsed, (std::vector<float>{0.0f, 0.2f, 0.2f + 0.2f, 0.2f + 0.2f + 0.2f}));
  // The finishing call clears the flag, so the next native called on this thread starts fresh
  // instead of taking its first call for a resumption.
  EXPECT_EQ(t.thread.resumed, 0u);
  EXPECT_EQ(t.words(), std::vector<uint32_t>{marker}) << "the argument popped, no result";
}

// With a frame time of 0 the elapsed time stays 0, which already reaches 0 or -1, yet the first
// call still answers false because the comparison is made from the second call on.
TEST_F(ScriptDelay, EveryDelayLastsAtLeastOneFrame) {
  for (float seconds : {0.0f, -1.0f}) {
    native_test_thread t;
    run r = delay(t, seconds, 0.0f);
    EXPECT_EQ(r.answers, (std::vector<bool>{false, true})) << seconds;
  }
}

// The elapsed time stays at 0 and cannot reach 0.1, so the loop in delay() stops at its limit of
// 20 calls with the last answer still false.
TEST_F(ScriptDelay, WithoutAFrameTimeItNeverEnds) {
  native_test_thread t;
  run r = delay(t, 0.1f, 0.0f);
  EXPECT_EQ(r.answers.size(), 20u);
  EXPECT_FALSE(r.answers.back());
}

// A full stack grows for the state slot; the state stays above the argument.
TEST_F(ScriptDelay, AFullStackGrowsForItsState) {
  native_test_thread t(script_stack_small);
  // 31 markers and the argument make 32 words, or 128 bytes, so the state slot is the word that no
  // longer fits.
  for (int i = 0; i < 31; ++i) t.word(marker);
  run r = delay(t, 0.25f, 0.1f);
  EXPECT_EQ(r.answers, (std::vector<bool>{false, false, false, true}));
  EXPECT_GT(t.thread.stack.capacity, script_stack_small);
  // The markers must survive the move to the larger stack, and both the argument and the state
  // must be gone from above them.
  EXPECT_EQ(t.words(), std::vector<uint32_t>(31, marker));
}

// Arguments at 1024 bytes leave no room for the state: the thread faults
// and the call finishes at once.
TEST_F(ScriptDelay, NoRoomForTheStateFaultsTheThread) {
  debug_capture capture;
  native_test_thread t(script_stack_largest);
  // 255 markers and the argument make 256 words, which is 1024 bytes.
  for (int i = 0; i < 255; ++i) t.word(marker);
  // Set here rather than through delay(), which would read a state slot this thread has no room
  // for.
  g_script_manager->last_frame_time = 1.0f;
  auto native = make_core_native("slf__delay__num__t");
  t.num(0.5f);
  // Finishing matters as much as the fault: a faulted call that answered false would be made again
  // on the next frame.
  EXPECT_TRUE(t.call(native.get()));
  EXPECT_TRUE(vm_thread_faulted(&t.thread));
}

// Through the whole machine, with a library of its own: class 0 holds the
// delay (0) and the thread count (1). Member 0 of each instance is the count
// its thread saw when its delay ended.
const char* const waits_source = R"asm(
executable waits
native delay 0 0
native count 0 1
object waiter size=4
function go(num) args=8
  push.1 local -4
  call_native native delay
  push.1 str "go(num)"
  call_native native count
  push.1 local -12
  pop_store.1 member 0
  return
function idle() args=4
spin:
  yield
  jump @spin
)asm";

// Returns -1 when the instance has no such member, a value that none of the scripts here stores.
float member_num(const script_instance* instance) {
  float value = -1.0f;
  if (const uint8_t* at = instance->member(0, 4)) std::memcpy(&value, at, 4);
  return value;
}

// Runs the delay through compiled script code, with a library holding just the two natives that
// waits_source names.
class ScriptWaitNativesMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves owns_library_ false, so TearDown, which still runs, does not destroy a
    // library that belongs to someone else.
    if (script_library_class_count() != 0) GTEST_SKIP() << "another library is registered";
    auto* global = new script_library_class(0, "");
    // The order of these two calls gives the natives their indices, 0 and 1, which the native
    // lines of waits_source refer to.
    script_core_native_find("slf__delay__num__t")->make(global);
    script_core_native_find("slf__get_all_instances_thread_count__str__t")->make(global);
    owns_library_ = true;
    machine = std::make_unique<script_machine>();
    machine->load_master_vars();
    std::string error;
    // Local offsets in the source count back from the current stack top. In go(num) the argument
    // is at -4 and the receiver at -8; once the count's result is pushed, the receiver is at -12.
    ASSERT_NE(machine->load_source(waits_source, &error), nullptr) << error;
  }
  void TearDown() override {
    // The machine goes first, as its executable refers to natives that the library owns.
    machine.reset();
    if (owns_library_) destroy_script_library();
  }
  std::unique_ptr<script_machine> machine;
  bool owns_library_ = false;
};

// With 0.2 s frames and a first call that adds nothing, call n has seen (n - 1) * 0.2 s. So 0.5 s
// ends on call 4 at 0.6, and 0.9 s on call 6 at 1.0, while 100 s outlasts the test.
TEST_F(ScriptWaitNativesMachine, DelaysEndInTheirFrameAndCountTheThreadsStillThere) {
  script_instance* a = machine->instance("waiter", "a");
  script_instance* b = machine->instance("waiter", "b");
  script_instance* c = machine->instance("waiter", "c");
  ASSERT_NE(machine->start(a, "go(num)", {script_machine::num_word(0.5f)}), nullptr);
  ASSERT_NE(machine->start(b, "go(num)", {script_machine::num_word(0.9f)}), nullptr);
  ASSERT_NE(machine->start(c, "go(num)", {script_machine::num_word(100.0f)}), nullptr);
  ASSERT_NE(machine->start(c, "idle()"), nullptr);
  script_machine::frames(3, 0.2f);
  EXPECT_EQ(a->threads.count, 1);
  // The member is still 0 because the function stores the count only after its delay is over.
  EXPECT_EQ(member_num(a), 0.0f);
  script_machine::frames(1, 0.2f);
  EXPECT_EQ(a->threads.count, 0) << "0.5 s ends on the fourth call";
  EXPECT_EQ(member_num(a), 3.0f) << "its own thread and the two others on go(num); idle() does not count";
  script_machine::frames(1, 0.2f);
  EXPECT_EQ(b->threads.count, 1);
  script_machine::frames(1, 0.2f);
  EXPECT_EQ(b->threads.count, 0) << "0.9 s ends on the sixth call";
  // The thread of a is gone by now, which leaves b's own thread and the one of c.
  EXPECT_EQ(member_num(b), 2.0f);
  EXPECT_EQ(c->threads.count, 2);
  // c still has its delay and its idle() thread, and neither has written the member.
  EXPECT_EQ(member_num(c), 0.0f);
}

// The event waits through the whole machine. Each function stores 1.0 (or
// the wait's answer) in member 0 of its receiver (pushed last, from below
// its arguments) when its wait is over; the text arguments are the event
// names.
const char* const event_waits_source = R"asm(
executable event_waits
native wait 0 0
native wait_on 0 1
native wait_timeout 0 2
native wait_a_frame 0 3
native execs_count 0 4
object waiter size=4
function global(str) args=8
  push.1 local -4
  call_native native wait
  push.1 num 1
  push.1 local -12
  pop_store.1 member 0
  return
function on(entity,str) args=12
  push.1 local -8
  push.1 local -8
  call_native native wait_on
  push.1 num 1
  push.1 local -16
  pop_store.1 member 0
  return
function timeout(entity,str,num) args=16
  push.1 local -12
  push.1 local -12
  push.1 local -12
  call_native native wait_timeout
  push.1 local -20
  pop_store.1 member 0
  return
function a_frame(entity,str) args=12
  push.1 local -8
  push.1 local -8
  call_native native wait_a_frame
  push.1 local -16
  pop_store.1 member 0
  return
function count(str) args=8
  push.1 local -4
  call_native native execs_count
  push.1 local -12
  pop_store.1 member 0
  return
function idle() args=4
spin:
  yield
  jump @spin
)asm";

// A second executable whose idle() has the same signature text as the one in event_waits_source,
// so a count by signature has to add up threads from both.
const char* const other_source = R"asm(
executable other_waits
object sleeper size=4
function idle() args=4
spin:
  yield
  jump @spin
)asm";

const char* const door_name = "DOOR_OPEN";
// The tests raise by this hash while the scripts pass the text; a wait ends only if the native
// turns its text into the same hash.
const uint32_t door_event = compute_string_hash(door_name);

// A text argument is a single stack word holding the address of the characters, so the text must
// outlive the waiting thread. The string literals used here do.
uint32_t text_word(const char* text) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)); }

// All the waits run on one instance, waiter, while target is only a recipient to raise events at.
// Keeping them apart shows that a wait listens to the object it was given and not to its own
// receiver.
class ScriptEventWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (script_library_class_count() != 0) GTEST_SKIP() << "another library is registered";
    // The handle table and the event registry must stand before instances are made and waits
    // begin, since the object waits take a handle and file callbacks.
    entity_handle_table_init();
    event_registry_setup();
    auto* global = new script_library_class(0, "");
    // Listed in the order of the indices 0 to 4 in event_waits_source; moving a name would bind a
    // script's call to another native.
    for (const char* name : {"slf__wait__str__t", "slf__wait__keld_base__str__t",
                             "slf__wait_timeout__keld_base__str__num__t", "slf__wait_a_frame__keld_base__str__t",
                             "slf__get_all_execs_thread_count__str__t"})
      script_core_native_find(name)->make(global);
    // Set before the first assertion, so a failed load still tears down the library and the
    // registry.
    owns_library_ = true;
    machine = std::make_unique<script_machine>();
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->load_source(event_waits_source, &error), nullptr) << error;
    waiter = machine->instance("waiter", "waiter");
    target = machine->instance("waiter", "target");
    ASSERT_NE(waiter, nullptr);
    ASSERT_NE(target, nullptr);
    target_handle = script_instance_get_handle(target);
    ASSERT_NE(target_handle, 0u);
    // The answers are 0.0 and 1.0, so -1.0 marks a member that no wait has written yet.
    set_member(-1.0f);
  }
  void TearDown() override {
    // Threads may still be waiting with callbacks filed, so the machine ends while the event
    // registry and the library are still there.
    machine.reset();
    if (owns_library_) {
      destroy_script_library();
      event_registry_shutdown();
    }
  }
  void set_member(float value) {
    if (uint8_t* at = waiter->member(0, 4)) std::memcpy(at, &value, 4);
  }
  float member() const { return member_num(waiter); }
  vm_thread* start(const std::string& signature, std::initializer_list<uint32_t> arguments) {
    return machine->start(waiter, signature, arguments);
  }
  // Callbacks of the door event still filed for the recipient (0: global).
  static bool door_callbacks(uint32_t recipient) { return event_has_callbacks(recipient, door_event); }

  std::unique_ptr<script_machine> machine;
  script_instance* waiter = nullptr;
  script_instance* target = nullptr;
  uint32_t target_handle = 0;
  bool owns_library_ = false;
};

// Covers when counting begins and ends: a raise before the wait does not satisfy it, and two
// raises within one frame still end it once.
TEST_F(ScriptEventWaits, AGlobalWaitEndsOnceAfterARaiseForAnybody) {
  raise_event(door_event, 0);  // before the wait: not counted
  ASSERT_NE(start("global(str)", {text_word(door_name)}), nullptr);
  // The first frame makes the call that files the callback; the second shows that the wait goes on
  // without a raise.
  script_machine::frames(2);
  EXPECT_EQ(waiter->threads.count, 1);
  EXPECT_TRUE(door_callbacks(0));
  raise_event(door_event, target_handle);  // a raise at a recipient reaches the global callbacks too
  raise_event(door_event, 0);
  script_machine::frames(1);
  EXPECT_EQ(waiter->threads.count, 0);
  EXPECT_EQ(member(), 1.0f);
  EXPECT_FALSE(door_callbacks(0)) << "the waiter's callback goes with it";

  // A second wait starts from nothing: the earlier raises are not kept.
  set_member(-1.0f);
  ASSERT_NE(start("global(str)", {text_word(door_name)}), nullptr);
  script_machine::frames(3);
  EXPECT_EQ(waiter->threads.count, 1);
  EXPECT_EQ(member(), -1.0f);
  raise_event(door_event, 0);
  script_machine::frames(1);
  EXPECT_EQ(waiter->threads.count, 0);
}

// Each raise differs from the awaited one in a single respect: the first has the wrong recipient,
// the second the wrong event.
TEST_F(ScriptEventWaits, AnObjectWaitHearsOnlyItsObject) {
  ASSERT_NE(start("on(entity,str)", {target_handle, text_word(door_name)}), nullptr);
  // Lets the wait file its callback first; raised any earlier, the events would be missed whatever
  // their recipient.
  script_machine::frames(1);
  raise_event(door_event, 0);
  raise_event(compute_string_hash("DOOR_CLOSED"), target_handle);
  script_machine::frames(2);
  EXPECT_EQ(waiter->threads.count, 1) << "another recipient or another event";
  EXPECT_TRUE(door_callbacks(target_handle));
  raise_event(door_event, target_handle);
  script_machine::frames(1);
  EXPECT_EQ(waiter->threads.count, 0);
  EXPECT_EQ(member(), 1.0f);
  EXPECT_FALSE(door_callbacks(target_handle));
}

TEST_F(ScriptEventWaits, AWaitOnAnObjectThatIsGoneNeverEndsButItsTimeOutDoes) {
  script_instance* gone = machine->instance("waiter", "gone");
  const uint32_t gone_handle = script_instance_get_handle(gone);
  // Dropped before the instance is destroyed, so that its handle no longer resolves by the time
  // the wait begins.
  script_instance_drop_shadow(gone);  // what the game's hook does as the instance goes
  gone->object->destroy_instance(gone, false);
  ASSERT_EQ(entity_from_handle(gone_handle), nullptr);
  ASSERT_NE(start("on(entity,str)", {gone_handle, text_word(door_name)}), nullptr);
  script_machine::frames(1);
  raise_event(door_event, gone_handle);
  raise_event(door_event, 0);
  script_machine::frames(5);
  EXPECT_EQ(waiter->threads.count, 1);
  EXPECT_EQ(member(), -1.0f);
  // No callback is filed for a handle that does not resolve, which is why not even a raise at that
  // same handle ends the wait.
  EXPECT_FALSE(door_callbacks(gone_handle));

  ASSERT_NE(start("timeout(entity,str,num)", {gone_handle, text_word(door_name), script_machine::num_word(0.3f)}),
            nullptr);
  // The calls see 0, 0.2 and 0.4 s, so the 0.3 s time-out ends on the third.
  script_machine::frames(3, 0.2f);
  EXPECT_EQ(waiter->threads.count, 1) << "only the endless wait is left";
  // The endless wait would have stored 1.0, so this 0.0 comes from the time-out.
  EXPECT_EQ(member(), 0.0f);
}

// The time-out counts the frame time from the second call; an event in
// between answers 1.0 at once.
TEST_F(ScriptEventWaits, ATimeOutAnswersZeroWhenTheTimeRunsOutAndOneWhenTheEventCame) {
  ASSERT_NE(start("timeout(entity,str,num)", {target_handle, text_word(door_name), script_machine::num_word(0.5f)}),
            nullptr);
  script_machine::frames(3, 0.2f);
  EXPECT_EQ(waiter->threads.count, 1) << "0.4 s of 0.5";
  script_machine::frames(1, 0.2f);
  EXPECT_EQ(waiter->threads.count, 0);
  EXPECT_EQ(member(), 0.0f);
  EXPECT_FALSE(door_callbacks(target_handle));

  ASSERT_NE(start("timeout(entity,str,num)", {target_handle, text_word(door_name), script_machine::num_word(0.5f)}),
            nullptr);
  // Two calls bring the elapsed time to 0.2 s. The third would reach 0.4, still short of 0.5, so
  // its answer of 1.0 can only come from the event.
  script_machine::frames(2, 0.2f);
  raise_event(door_event, target_handle);
  script_machine::frames(1, 0.2f);
  EXPECT_EQ(waiter->threads.count, 0);
  EXPECT_EQ(member(), 1.0f);

  // A time-out of 0 ends on the second call.
  set_member(-1.0f);
  ASSERT_NE(start("timeout(entity,str,num)", {target_handle, text_word(door_name), script_machine::num_word(0.0f)}),
            nullptr);
  script_machine::frames(1, 0.2f);
  EXPECT_EQ(waiter->threads.count, 1);
  script_machine::frames(1, 0.2f);
  EXPECT_EQ(waiter->threads.count, 0);
  EXPECT_EQ(member(), 0.0f);
}

// The first call files the callback and the second answers, whether or not the event came in
// between.
TEST_F(ScriptEventWaits, AFrameWaitAnswersForItsOwnFrameOnly) {
  ASSERT_NE(start("a_frame(entity,str)", {target_handle, text_word(door_name)}), nullptr);
  script_machine::frames(1);
  raise_event(door_event, target_handle);
  script_machine::frames(1);
  EXPECT_EQ(waiter->threads.count, 0);
  EXPECT_EQ(member(), 1.0f);

  ASSERT_NE(start("a_frame(entity,str)", {target_handle, text_word(door_name)}), nullptr);
  script_machine::frames(2);
  EXPECT_EQ(waiter->threads.count, 0);
  // The member held 1.0 from the wait before, so the 0.0 was written by this one.
  EXPECT_EQ(member(), 0.0f);
  raise_event(door_event, target_handle);  // the frame after: nobody waits
  EXPECT_FALSE(door_callbacks(target_handle));
}

// A thread killed in the middle of a wait, and one whose instance ends under
// it, give back their waiters and counting callbacks at once; the events
// raised afterwards reach no counter that is gone.
TEST_F(ScriptEventWaits, AThreadKilledWhileItWaitsGivesBackItsWaiterAndCallback) {
  // The count is not tied to this fixture, so the test compares against its starting value instead
  // of 0.
  const uint32_t held_before = script_wait_natives_waiters_held();
  vm_thread* global = start("global(str)", {text_word(door_name)});
  vm_thread* on = start("on(entity,str)", {target_handle, text_word(door_name)});
  vm_thread* timeout = start("timeout(entity,str,num)", {target_handle, text_word(door_name),
                                                         script_machine::num_word(100.0f)});
  ASSERT_NE(global, nullptr);
  ASSERT_NE(on, nullptr);
  ASSERT_NE(timeout, nullptr);
  script_machine::frames(1);
  // One waiter per thread: one on the global recipient and two on target.
  EXPECT_EQ(script_wait_natives_waiters_held(), held_before + 3);
  EXPECT_TRUE(door_callbacks(0));
  EXPECT_TRUE(door_callbacks(target_handle));

  vm_thread_kill(waiter, global);
  EXPECT_EQ(script_wait_natives_waiters_held(), held_before + 2);
  EXPECT_FALSE(door_callbacks(0));
  EXPECT_TRUE(door_callbacks(target_handle)) << "the other threads still wait";
  raise_event(door_event, 0);

  // Takes the two remaining threads with it; neither has finished its wait, so their waiters must
  // be given back by the ending of the threads.
  waiter->object->destroy_instance(waiter, false);
  // The instance is gone, so the pointer must not be used again.
  waiter = nullptr;
  EXPECT_EQ(script_wait_natives_waiters_held(), held_before);
  EXPECT_FALSE(door_callbacks(target_handle));
  // Reaches no callback now; one left behind would count into a waiter already given back.
  raise_event(door_event, target_handle);
}

// The three clears drop an object's callbacks by id, by event and all at
// once, whoever registered them, and leave other recipients alone; a gone
// object's callbacks are not touched.
TEST_F(ScriptEventWaits, TheClearsDropTheObjectsCallbacksByIdByEventAndAll) {
  const uint32_t closed = compute_string_hash("DOOR_CLOSED");
  const uint32_t lit = compute_string_hash("LIGHT_ON");
  script_instance* other = machine->instance("waiter", "other");
  const uint32_t other_handle = script_instance_get_handle(other);
  ASSERT_NE(other_handle, 0u);
  event_callback_function noop = [](event*, uint32_t, uint32_t) {};
  const uint32_t open_id = add_event_callback(door_event, target_handle, noop, 0, false);
  add_event_callback(closed, target_handle, noop, 0, false);
  add_event_callback(closed, target_handle, noop, 0, false);
  add_event_callback(lit, target_handle, noop, 0, false);
  add_event_callback(door_event, other_handle, noop, 0, false);
  // Runs one clear on a thread of its own, with no library class behind the body, and checks that
  // it finishes at once, pops its arguments and leaves no result.
  auto call = [](const char* name, std::initializer_list<uint32_t> words) {
    std::unique_ptr<script_library_function> body(script_core_native_find(name)->make(nullptr));
    native_test_thread t;
    t.word(0x5A5A5A5A);
    for (uint32_t w : words) t.word(w);
    EXPECT_TRUE(t.call(body.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << name;
  };
  call("slf__keld_base__clear_callback__uint__t", {target_handle, open_id + 1000});
  EXPECT_TRUE(door_callbacks(target_handle)) << "no callback of that id";
  call("slf__keld_base__clear_callback__uint__t", {target_handle, open_id});
  EXPECT_FALSE(door_callbacks(target_handle));
  EXPECT_TRUE(event_has_callbacks(target_handle, closed));
  call("slf__keld_base__clear_callback__str__t", {target_handle, text_word("DOOR_CLOSED")});
  EXPECT_FALSE(event_has_callbacks(target_handle, closed)) << "both of the event";
  EXPECT_TRUE(event_has_callbacks(target_handle, lit));
  // A text word of 0 names no event, so the clear must drop nothing.
  call("slf__keld_base__clear_callback__str__t", {target_handle, 0});
  EXPECT_TRUE(event_has_callbacks(target_handle, lit));
  call("slf__keld_base__clear_callbacks__t", {target_handle});
  EXPECT_FALSE(event_has_callbacks(target_handle, lit));
  EXPECT_TRUE(door_callbacks(other_handle)) << "another recipient keeps its own";

  script_instance_drop_shadow(other);
  other->object->destroy_instance(other, false);
  ASSERT_EQ(entity_from_handle(other_handle), nullptr);
  // Neither a handle that no longer resolves nor 0 may stop the call; the checks inside the lambda
  // are the test here.
  call("slf__keld_base__clear_callbacks__t", {other_handle});
  call("slf__keld_base__clear_callbacks__t", {0});
}

// Threads of every loaded executable, by the function's signature text; an
// executable unloaded no longer counts.
TEST_F(ScriptEventWaits, TheThreadCountOfEveryExecutableAddsThemAll) {
  ASSERT_NE(machine->load_source(other_source), nullptr);
  script_instance* sleeper = machine->instance("sleeper", "sleeper");
  ASSERT_NE(sleeper, nullptr);
  // idle() yields forever, so these threads are still there whenever a count is taken.
  for (int i = 0; i < 2; ++i) ASSERT_NE(machine->start(sleeper, "idle()"), nullptr);
  ASSERT_NE(machine->start(target, "idle()"), nullptr);
  ASSERT_NE(start("count(str)", {text_word("idle()")}), nullptr);
  script_machine::frames(1);
  // Two threads of sleeper and one of target; the counting thread runs count(str) and does not
  // match.
  EXPECT_EQ(member(), 3.0f);

  machine->unload("other_waits");
  ASSERT_NE(start("count(str)", {text_word("idle()")}), nullptr);
  script_machine::frames(1);
  // Unloading removed the two threads of sleeper, leaving the one of target.
  EXPECT_EQ(member(), 1.0f);
  ASSERT_NE(start("count(str)", {text_word("nothing()")}), nullptr);
  script_machine::frames(1);
  EXPECT_EQ(member(), 0.0f);
}

}  // namespace
