// The object, callback, event, array and reference instructions, run one at
// a time on a hand-made thread: the stack set up as compiled code leaves it
// and the decoded instruction written into the thread as the interpreter
// does.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_instruction.h"
#include "script/executable/script_opcodes.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_ops.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// Keeps the low 32 bits of the address, the size of one stack slot. top_array() and the strings'
// tests turn such a word back into a pointer through uintptr_t, so the round trip holds only while
// the address fits in 32 bits.
uint32_t word_of(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }
// A num travels as its bit pattern, not as a converted integer: 1.0f becomes 0x3F800000. The copy
// goes through memcpy because reading a float through a uint32_t pointer would break the aliasing
// rules.
uint32_t word_of(float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return word;
}

// What the event hooks were called with.
struct hook_call {
  int hook;  // 1 to 10, the hooks' order
  vm_thread* thread;
  uint32_t event;  // event id, signature hash or callback id
  script_instance* recipient;
  // Set by the entity hooks alone (3 and 10) and zero in the record of the others, as note()
  // starts from an empty hook_call.
  uint32_t handle;
  script_instance* instance;
  script_function* function;
  // The address exactly as the hook got it. It points into the thread's stack and may be
  // overwritten by the next push, so tests compare it as an address and read the data from bytes.
  const void* block;
  std::vector<uint8_t> bytes;  // the block's bytes as the hook saw them
  // The size the hook was told when raising (hooks 1 to 3). The adding hooks (8 to 10) are given
  // no size, so there it is the function's argument_bytes.
  uint32_t block_bytes;
  bool once;
  bool callback_lock_held;
};
// The hooks capture nothing, so they find the running fixture's vector through this pointer. SetUp
// sets it and TearDown clears it, and a hook called outside that span would write through null.
std::vector<hook_call>* calls = nullptr;
// The last id handed out. SetUp resets it to 100 and the adding hooks increment before they
// return, so the first callback of a test gets 101 and no id is 0, the value pushed when there is
// no hook.
uint32_t next_callback_id = 0;

// Tells that the lock has an owner, not which one. note() asks this inside the hook, and the tests
// ask again after the instruction to see that the lock was left.
bool callback_lock_held() { return vm_callback_lock.owner != 0; }

// Starts a record and returns it for the hook to fill in. The reference points into the vector and
// lasts only until the next push_back, so a hook must finish with it before another hook can run.
hook_call& note(int hook, vm_thread* thread) {
  calls->push_back(hook_call{});
  hook_call& call = calls->back();
  call.hook = hook;
  call.thread = thread;
  call.callback_lock_held = callback_lock_held();
  return call;
}

// Copies the bytes at once, since the instruction has already taken the block off the stack or is
// about to. A null block leaves bytes empty but still records the size, so the tests can tell a
// null block from an empty one by the address.
void keep_block(hook_call& call, const void* block, uint32_t bytes) {
  call.block = block;
  call.block_bytes = bytes;
  if (block) call.bytes.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + bytes);
}

// Fills all ten hooks with recorders numbered 1 to 10: three that raise, four that remove, three
// that add. The number is what a test checks to know which hook an instruction picked, so it must
// stay in step with the numbers in the tests' tables.
vm_event_hooks recording_hooks() {
  vm_event_hooks hooks{};
  hooks.raise_global_event = [](vm_thread* t, uint32_t event, const void* block, uint32_t bytes) {
    hook_call& c = note(1, t);
    c.event = event;
    keep_block(c, block, bytes);
  };
  hooks.raise_instance_event = [](vm_thread* t, uint32_t event, script_instance* r, const void* block,
                                  uint32_t bytes) {
    hook_call& c = note(2, t);
    c.event = event;
    c.recipient = r;
    keep_block(c, block, bytes);
  };
  hooks.raise_entity_event = [](vm_thread* t, uint32_t event, entity_handle h, const void* block, uint32_t bytes) {
    hook_call& c = note(3, t);
    c.event = event;
    c.handle = h;
    keep_block(c, block, bytes);
  };
  // The removing hooks share the event field: the forms by signature store the hash there (4 and
  // 6), the forms by id store the callback id (5 and 7).
  hooks.remove_global_callbacks = [](vm_thread* t, uint32_t hash) { note(4, t).event = hash; };
  hooks.remove_global_callback_by_id = [](vm_thread* t, uint32_t id) { note(5, t).event = id; };
  hooks.remove_instance_callbacks = [](vm_thread* t, uint32_t hash, script_instance* r) {
    hook_call& c = note(6, t);
    c.event = hash;
    c.recipient = r;
  };
  hooks.remove_instance_callback_by_id = [](vm_thread* t, uint32_t id, script_instance* r) {
    hook_call& c = note(7, t);
    c.event = id;
    c.recipient = r;
  };
  hooks.add_global_callback = [](vm_thread* t, uint32_t event, script_instance* i, script_function* f,
                                 const void* block, bool once) -> uint32_t {
    hook_call& c = note(8, t);
    c.event = event;
    c.instance = i;
    c.function = f;
    // The hook gets no length for the block, so the function record supplies it. With the
    // fixture's function that is 8 bytes: the receiver slot and one num.
    keep_block(c, block, f->argument_bytes);
    c.once = once;
    // The incremented id goes back to the instruction, which pushes it for the script. A test can
    // therefore compare the top word with next_callback_id right after the instruction.
    return ++next_callback_id;
  };
  hooks.add_instance_callback = [](vm_thread* t, uint32_t event, script_instance* r, script_instance* i,
                                   script_function* f, const void* block, bool once) -> uint32_t {
    hook_call& c = note(9, t);
    c.event = event;
    c.recipient = r;
    c.instance = i;
    c.function = f;
    keep_block(c, block, f->argument_bytes);
    c.once = once;
    return ++next_callback_id;
  };
  hooks.add_entity_callback = [](vm_thread* t, uint32_t event, entity_handle h, script_instance* i,
                                 script_function* f, const void* block, bool once) -> uint32_t {
    hook_call& c = note(10, t);
    c.event = event;
    c.handle = h;
    c.instance = i;
    c.function = f;
    keep_block(c, block, f->argument_bytes);
    c.once = once;
    return ++next_callback_id;
  };
  return hooks;
}

// Runs single handlers without a manager or any loaded code. The executable, object, function and
// instance are plain members wired together by hand, and a test drives a handler by push, decode
// and a direct call on thread. Since instance is a member, it lies outside the instance pool; a
// test that needs an instance the pool check accepts takes it from pooled_instance().
class vm_ops_objects_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pools and the reference table come first, because the tests take instances, strings and
    // arrays from them as soon as their bodies start.
    vm_pools_setup();
    create_script_ref_table();
    calls = &recorded;
    next_callback_id = 100;
    vm_set_event_hooks(recording_hooks());
    executable.flags = 0;
    object.executable = &executable;
    object.constructor = -1;
    object.destructor = -1;
    instance.object = &object;
    function.owner = &object;
    // Room for a receiver slot and one num, which fits the signature below. The callback tests
    // push exactly these two words above the event id, and a change here shifts where the
    // instruction looks for that id.
    function.argument_bytes = 8;
    function.signature_hash = compute_string_hash("on_event(num)");
    // The thread is reset before its stack is made. The other way round, the assignment would
    // overwrite the stack that script_stack_init had just set up.
    thread = vm_thread{};
    // A fatal failure here makes gtest skip the test body, though TearDown still runs.
    ASSERT_TRUE(script_stack_init(&thread.stack, &thread, script_stack_default));
    thread.instance = &instance;
    thread.this_instance = &instance;
    thread.id = 9;
  }
  // What the instance owns is released while the reference table still exists, because an array
  // made by new_instance_array is an item of that table. The hooks are taken out before calls
  // becomes null, so no recorder can be reached without its vector.
  void TearDown() override {
    script_stack_release(&thread.stack);
    instance.release_owned();
    vm_set_event_hooks(vm_event_hooks{});
    destroy_script_ref_table();
    calls = nullptr;
    for (script_instance* i : pooled) script_instance_pool.give_back(i);
  }
  // An instance in an element of the instance pool, as every instance is:
  // an instruction follows no popped reference outside it.
  script_instance* pooled_instance() {
    // take() hands out raw pool storage, so a fresh value is assigned before use to clear whatever
    // an earlier user left there. The pointer is remembered in pooled, and TearDown gives the
    // element back; a test must not give it back itself.
    auto* i = static_cast<script_instance*>(script_instance_pool.take());
    *i = script_instance{};
    pooled.push_back(i);
    return i;
  }

  // Writes the instruction's fields straight into the thread, where the handlers read them. They
  // stay until the next decode, so a test may call the same handler several times to repeat one
  // instruction.
  void decode(uint32_t opcode, uint32_t kind, uint32_t operand = 0, uint32_t value_bytes = 0) {
    thread.opcode = opcode;
    thread.kind = kind;
    thread.operand = operand;
    thread.value_bytes = value_bytes;
  }
  // The assertion leaves only this helper when a push fails; the test itself goes on, with the
  // failure already reported.
  void push(uint32_t word) { ASSERT_TRUE(script_stack_push_word(&thread.stack, word)); }
  void push_pointer(const void* p) { push(word_of(p)); }
  void push_num(float value) { push(word_of(value)); }
  // Measured in bytes: one word gives 4, and a pushed vector3d gives 12.
  uint32_t depth() const { return script_stack_depth(&thread.stack); }
  // The word `slot` slots below the top (0: the top slot).
  uint32_t top_word(uint32_t slot = 0) const {
    // The top points just past the last word, so slot 0 is read at top - 4 and slot 1 at top - 8.
    return script_slot_read<uint32_t>(thread.stack.top - 4 * (slot + 1));
  }
  script_ref_item* top_array() const {
    return reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(top_word()));
  }
  // Makes a counted string with a count of 1, which the test owns: one add_ref brings it to 2, and
  // one release frees it.
  char* new_string(const char* text) { return concat_script_strings(nullptr, text, nullptr); }
  // Sizes the array first and then writes by index, as the elements have to exist before they are
  // written. Each element is zeroed and only its first 4 bytes are filled, so a word never carries
  // leftovers of a wider value. Words may be addresses of strings or plain nums.
  script_ref_item* new_array_of(std::initializer_list<uint32_t> words) {
    script_ref_item* array = create_script_array(nullptr);
    script_array_resize(array, static_cast<uint32_t>(words.size()));
    uint32_t i = 0;
    for (uint32_t w : words) {
      script_ref_element element{};
      std::memcpy(element.bytes, &w, 4);
      script_array_write(&thread, array, i++, element);
    }
    return array;
  }
  // Meant for strings that are still live. Where a string should be gone, the tests ask
  // script_ref_item_of_text for null instead of asking for a count.
  int32_t count_of_text(const char* text) { return script_ref_count(script_ref_item_of_text(text)); }

  std::vector<hook_call> recorded;
  script_executable executable{};
  script_object object{};
  script_function function{};
  script_instance instance{};
  vm_thread thread;
  std::vector<script_instance*> pooled;
};

// ---- events ----

TEST_F(vm_ops_objects_test, raising_an_event_without_data_reaches_the_hook_of_its_target) {
  // The recipient is a local outside the instance pool, and raising still hands its address on to
  // the hook. Compare the instance popped by the add_callback_on forms, which has to come from the
  // pool.
  script_instance recipient{};
  struct row {
    uint32_t kind;
    int hook;
    bool has_recipient;
  } rows[] = {{script_kind_event_global, 1, false},
              {script_kind_event_object, 2, true},
              {script_kind_event_entity, 3, true}};
  for (const row& r : rows) {
    recorded.clear();
    thread.stack.top = thread.stack.base;
    push(0xBEEF);  // below what the instruction takes
    // The recipient or the entity handle goes below the event id, so the id is popped first. The
    // global kind has neither, and a pop too many would eat the sentinel 0xBEEF.
    if (r.has_recipient) push(r.kind == script_kind_event_object ? word_of(&recipient) : 0x8003u);
    push(0xE7E7);
    decode(script_op_raise_script_event, r.kind);
    EXPECT_EQ(vm_op_raise_event(&thread), vm_step::next);
    ASSERT_EQ(recorded.size(), 1u) << r.kind;
    const hook_call& c = recorded[0];
    EXPECT_EQ(c.hook, r.hook);
    EXPECT_EQ(c.thread, &thread);
    EXPECT_EQ(c.event, 0xE7E7u);
    EXPECT_EQ(c.block, nullptr);
    EXPECT_EQ(c.block_bytes, 0u);
    EXPECT_FALSE(c.callback_lock_held) << "raising takes no lock of the machine";
    if (r.hook == 2) {
      EXPECT_EQ(c.recipient, &recipient);
    }
    if (r.hook == 3) {
      EXPECT_EQ(c.handle, 0x8003u);
    }
    // Just the sentinel is left, so the instruction took its own words and no more: one for the
    // global kind, two for the others.
    EXPECT_EQ(depth(), 4u);
    EXPECT_EQ(top_word(), 0xBEEFu);
  }
}

TEST_F(vm_ops_objects_test, raising_an_event_with_data_passes_the_block_above_the_new_top) {
  script_instance recipient{};
  // From the bottom: recipient, event id, data, byte count. Popping the count leaves 16 bytes and
  // dropping the 8 data bytes leaves 8, so the block starts at base + 8. Then the id and the
  // recipient go, and the depth ends at 0.
  push_pointer(&recipient);
  push(0xE7E7);
  push_num(1.5f);
  push(0x11223344);
  push(8);
  decode(script_op_raise_script_event_with_data, script_kind_event_object);
  EXPECT_EQ(vm_op_raise_event(&thread), vm_step::next);
  ASSERT_EQ(recorded.size(), 1u);
  const hook_call& c = recorded[0];
  EXPECT_EQ(c.hook, 2);
  EXPECT_EQ(c.recipient, &recipient);
  EXPECT_EQ(c.event, 0xE7E7u);
  // The block is not copied by the instruction: the hook is given the address within the stack
  // where the data was pushed, now above the lowered top.
  EXPECT_EQ(c.block, thread.stack.base + 8);
  ASSERT_EQ(c.block_bytes, 8u);
  EXPECT_EQ(script_slot_read<float>(c.bytes.data()), 1.5f);
  EXPECT_EQ(script_slot_read<uint32_t>(c.bytes.data() + 4), 0x11223344u);
  EXPECT_EQ(depth(), 0u);
}

// With a count of 0 the block pointer is still base + 4, right after the event id, and not null.
// Only the form without data passes null, so a hook can tell the two apart.
TEST_F(vm_ops_objects_test, an_event_with_no_data_bytes_passes_a_block_just_above_the_top) {
  push(0xE7E7);
  push(0);
  decode(script_op_raise_script_event_with_data, script_kind_event_global);
  EXPECT_EQ(vm_op_raise_event(&thread), vm_step::next);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].block, thread.stack.base + 4);
  EXPECT_EQ(recorded[0].block_bytes, 0u);
  EXPECT_EQ(depth(), 0u);
}

// After the count itself, 8 of the 12 bytes remain, fewer than the 12 asked for. The check has to
// come before anything is popped or raised, which is why the depth is still 12 afterwards.
TEST_F(vm_ops_objects_test, an_event_block_larger_than_the_stack_holds_faults_and_raises_nothing) {
  debug_capture capture;
  push(0xE7E7);
  push(0x100);
  push(12);  // 8 bytes lie below the count
  decode(script_op_raise_script_event_with_data, script_kind_event_global);
  EXPECT_EQ(vm_op_raise_event(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread));
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(depth(), 12u) << "nothing popped";
  EXPECT_TRUE(capture.contains("script fault"));
}

// 0xFFFFFFFC plus the 4 bytes of the count is 0 in 32 bits. A depth check that added the two would
// see nothing needed and pass, so this count shows that the sum is not allowed to wrap.
TEST_F(vm_ops_objects_test, an_event_block_whose_count_wraps_faults_and_raises_nothing) {
  push(0xE7E7);
  push(0xFFFFFFFCu);
  decode(script_op_raise_script_event_with_data, script_kind_event_global);
  EXPECT_EQ(vm_op_raise_event(&thread), vm_step::ended);
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(depth(), 8u);
}

// A block of 8 bytes fits by itself in the 8 below the count. The fault comes from the 4 more
// bytes that the event id needs, so the check has to cover the whole set of operands.
TEST_F(vm_ops_objects_test, an_event_block_that_leaves_no_room_for_the_event_id_faults_and_raises_nothing) {
  push(1);
  push(2);
  push(8);  // the block takes all there is; the event id would lie below the base
  decode(script_op_raise_script_event_with_data, script_kind_event_global);
  EXPECT_EQ(vm_op_raise_event(&thread), vm_step::ended);
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(depth(), 12u);
}

TEST_F(vm_ops_objects_test, an_event_block_longer_than_64_bytes_is_reported_and_raises_nothing) {
  // Both a kind without a recipient and one with it are tried, as the refused event still has to
  // drop the right number of words for its kind.
  for (uint32_t kind : {script_kind_event_global, script_kind_event_object}) {
    for (uint32_t bytes : {65u, 80u}) {
      recorded.clear();
      thread.stack.top = thread.stack.base;
      debug_capture capture;
      push(0x5555);  // stays
      if (kind == script_kind_event_object) push(0x1234);
      push(0xE7E7);
      // Twenty words make 80 bytes of data, enough for both sizes: the line below cuts the top
      // back by 15 for the 65-byte case and by 0 for the 80-byte one.
      for (uint32_t i = 0; i < 20; ++i) push(i);
      // A 65-byte block lowers the top by 65: the bytes below it belong to it.
      thread.stack.top -= 80 - bytes;
      push(bytes);
      decode(script_op_raise_script_event_with_data, kind);
      // Too long a block is no fault: the script goes on with the next instruction. For 65 bytes
      // and the global kind the depth goes 77, 73 without the count, 8 without the block and 4
      // without the event id.
      EXPECT_EQ(vm_op_raise_event(&thread), vm_step::next) << bytes;
      EXPECT_FALSE(vm_thread_faulted(&thread));
      EXPECT_TRUE(recorded.empty()) << bytes;
      EXPECT_EQ(depth(), 4u) << "the block, the name and the recipient are dropped";
      EXPECT_EQ(top_word(), 0x5555u);
      // The capture is made anew in each round, so this means one report for each refused event.
      EXPECT_EQ(capture.count(), 1u);
    }
  }
  // 64 bytes are carried whole.
  recorded.clear();
  thread.stack.top = thread.stack.base;
  push(0xE7E7);
  for (uint32_t i = 0; i < 16; ++i) push(i);
  push(64);
  decode(script_op_raise_script_event_with_data, script_kind_event_global);
  EXPECT_EQ(vm_op_raise_event(&thread), vm_step::next);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].block_bytes, 64u);
  // The sixteen words run from 0 to 15, so the last one lies at byte 60. Finding 15 there shows
  // that the limit of 64 is inclusive and the block is not cut short.
  EXPECT_EQ(script_slot_read<uint32_t>(recorded[0].bytes.data() + 60), 15u);
}

// The operands are popped even though nobody receives the event; otherwise the entity and the id
// would stay on the stack and shift each later local offset of the script.
TEST_F(vm_ops_objects_test, an_event_whose_hook_is_not_installed_is_dropped_quietly) {
  vm_set_event_hooks(vm_event_hooks{});
  push(7);
  push(0xE7E7);
  decode(script_op_raise_script_event, script_kind_event_entity);
  EXPECT_EQ(vm_op_raise_event(&thread), vm_step::next);
  EXPECT_EQ(depth(), 0u);
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

// ---- callbacks ----

TEST_F(vm_ops_objects_test, adding_a_callback_passes_the_argument_block_and_pushes_the_hooks_id) {
  script_instance recipient{};
  // Taken from the pool because the forms ending in _on and _on_once pop this instance and accept
  // no address outside it.
  script_instance& other = *pooled_instance();
  other.object = &object;  // the same executable: the operand's function stays
  struct row {
    uint32_t opcode;
    uint32_t kind;
    int hook;
    bool once;
    bool on_popped;
  } rows[] = {
      {script_op_add_callback, script_kind_callback_global, 8, false, false},
      {script_op_add_callback_once, script_kind_callback_object, 9, true, false},
      {script_op_add_callback_on, script_kind_callback_entity, 10, false, true},
      {script_op_add_callback_on_once, script_kind_callback_global, 8, true, true},
  };
  for (const row& r : rows) {
    recorded.clear();
    thread.stack.top = thread.stack.base;
    // From the bottom: sentinel, then the recipient or entity if the kind has one, the event id,
    // the argument block, and on top the instance to call when the opcode takes one. The
    // instruction pops them in the reverse order and pushes the id.
    push(0xBEEF);
    if (r.kind == script_kind_callback_object) push_pointer(&recipient);
    if (r.kind == script_kind_callback_entity) push(0x8004);
    push(0xE7E7);
    push(0xAAAA);  // the callback's arguments: its receiver slot and a num
    push_num(2.5f);
    if (r.on_popped) push_pointer(&other);
    decode(r.opcode, r.kind, word_of(&function));

    EXPECT_EQ(vm_op_add_callback(&thread), vm_step::next) << r.opcode;
    ASSERT_EQ(recorded.size(), 1u) << r.opcode;
    const hook_call& c = recorded[0];
    EXPECT_EQ(c.hook, r.hook);
    EXPECT_EQ(c.event, 0xE7E7u);
    // Without a popped instance the callback belongs to the thread's own one; with it, to the
    // instance on top of the stack.
    EXPECT_EQ(c.instance, r.on_popped ? &other : &instance);
    EXPECT_EQ(c.function, &function);
    EXPECT_EQ(c.once, r.once);
    // Adding runs its hook under the callback lock, unlike raising, which calls its hook with the
    // lock free.
    EXPECT_TRUE(c.callback_lock_held);
    ASSERT_EQ(c.bytes.size(), 8u);
    EXPECT_EQ(script_slot_read<uint32_t>(c.bytes.data()), 0xAAAAu);
    EXPECT_EQ(script_slot_read<float>(c.bytes.data() + 4), 2.5f);
    if (r.hook == 9) {
      EXPECT_EQ(c.recipient, &recipient);
    }
    if (r.hook == 10) {
      EXPECT_EQ(c.handle, 0x8004u);
    }
    // The sentinel and the new callback's id, 4 bytes each, whatever the kind popped.
    EXPECT_EQ(depth(), 8u);
    EXPECT_EQ(top_word(), next_callback_id);
    EXPECT_EQ(top_word(1), 0xBEEFu);
    EXPECT_FALSE(callback_lock_held()) << "the lock is left";
  }
}

// The event id and the 8 argument bytes are still popped and a word is still pushed, so the stack
// has the same shape with or without a hook: 12 bytes become 4.
TEST_F(vm_ops_objects_test, a_callback_without_its_hook_pushes_id_0) {
  vm_set_event_hooks(vm_event_hooks{});
  push(0xE7E7);
  push(1);
  push(2);
  decode(script_op_add_callback, script_kind_callback_global, word_of(&function));
  EXPECT_EQ(vm_op_add_callback(&thread), vm_step::next);
  EXPECT_EQ(depth(), 4u);
  EXPECT_EQ(top_word(), 0u);
}

// Only the callback kinds carry a linked function: the word of any other
// kind is a number or an index, and following it would read a function
// record from anywhere.
TEST_F(vm_ops_objects_test, a_callback_of_another_kind_faults_and_adds_nothing) {
  for (uint32_t kind : {script_kind_none, script_kind_word, script_kind_function}) {
    // A fault stays on the thread until it is cleared, so each round clears it. Without this the
    // later rounds would pass on the first round's fault.
    thread.faulted = 0;
    thread.stack.top = thread.stack.base;
    push(0xE7E7);
    push(1);
    push(2);
    decode(script_op_add_callback, kind, word_of(&function));
    EXPECT_EQ(vm_op_add_callback(&thread), vm_step::ended) << kind;
    EXPECT_TRUE(vm_thread_faulted(&thread)) << kind;
    EXPECT_TRUE(recorded.empty()) << kind;
    // The kind is checked before anything is popped, so the event id and both argument words are
    // still there.
    EXPECT_EQ(depth(), 12u) << kind;
  }
}

TEST_F(vm_ops_objects_test, a_callback_on_a_null_instance_faults_and_adds_nothing) {
  for (uint32_t opcode : {script_op_add_callback_on, script_op_add_callback_on_once,
                          script_op_add_callback_on_once_by_signature, script_op_add_callback_on_by_signature}) {
    thread.faulted = 0;
    thread.stack.top = thread.stack.base;
    push(0xE7E7);
    push(1);
    push(2);
    // The null instance lies on top, above a complete set of operands, so the depth check has
    // nothing to object to and the null is what faults.
    push(0);
    decode(opcode, script_kind_callback_global, word_of(&function));
    EXPECT_EQ(vm_op_add_callback(&thread), vm_step::ended) << opcode;
    EXPECT_TRUE(vm_thread_faulted(&thread));
    EXPECT_TRUE(recorded.empty());
  }
}

TEST_F(vm_ops_objects_test, a_callback_by_signature_on_an_object_without_the_function_faults_and_adds_nothing) {
  // The forms by signature look for the function in the popped instance's object instead of taking
  // the operand's as it is. This object has no functions at all, so the search ends empty and the
  // callback must not be added with a null function.
  script_object empty{};
  empty.executable = &executable;
  empty.constructor = -1;
  empty.destructor = -1;
  script_instance& other = *pooled_instance();
  other.object = &empty;
  push(0xE7E7);
  push(1);
  push(2);
  push_pointer(&other);
  decode(script_op_add_callback_on_by_signature, script_kind_callback_global, word_of(&function));
  EXPECT_EQ(vm_op_add_callback(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread));
  EXPECT_TRUE(recorded.empty());
}

// The 8 bytes cover the arguments but the instruction needs 12 with the event id. The depth stays
// at 8, so nothing is popped before the whole set is known to be there.
TEST_F(vm_ops_objects_test, a_callback_whose_arguments_are_not_all_on_the_stack_faults_and_adds_nothing) {
  push(1);
  push(2);  // the arguments, but no event id under them
  decode(script_op_add_callback, script_kind_callback_global, word_of(&function));
  EXPECT_EQ(vm_op_add_callback(&thread), vm_step::ended);
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(depth(), 8u);
}

TEST_F(vm_ops_objects_test, removing_callbacks_reaches_the_hook_of_each_form_under_the_callback_lock) {
  static const char signature[] = "on_hit(num)";
  script_instance& recipient = *pooled_instance();
  struct row {
    uint32_t opcode;
    // The kind decides how the callback is named: script_kind_string takes the signature text from
    // the operand and passes its hash, script_kind_uint pops a callback id from the stack.
    uint32_t kind;
    int hook;
    // Words to push, bottom first. In the last row the id 77 lies under the recipient, so the
    // recipient is popped first.
    std::vector<uint32_t> stack;
    uint32_t expected;
    bool has_recipient;
  } rows[] = {
      {script_op_remove_callbacks, script_kind_string, 4, {}, compute_string_hash(signature), false},
      {script_op_remove_callbacks, script_kind_uint, 5, {77}, 77, false},
      {script_op_remove_callbacks_of, script_kind_string, 6, {word_of(&recipient)}, compute_string_hash(signature),
       true},
      {script_op_remove_callbacks_of, script_kind_uint, 7, {77, word_of(&recipient)}, 77, true},
  };
  for (const row& r : rows) {
    recorded.clear();
    thread.stack.top = thread.stack.base;
    push(0xBEEF);
    for (uint32_t w : r.stack) push(w);
    decode(r.opcode, r.kind, r.kind == script_kind_string ? word_of(signature) : 0);
    EXPECT_EQ(vm_op_remove_callbacks(&thread), vm_step::next);
    ASSERT_EQ(recorded.size(), 1u) << r.hook;
    EXPECT_EQ(recorded[0].hook, r.hook);
    EXPECT_EQ(recorded[0].event, r.expected);
    // Removal takes the same lock as adding, so the hooks may change the callback lists without
    // the other coming in between.
    EXPECT_TRUE(recorded[0].callback_lock_held);
    if (r.has_recipient) {
      EXPECT_EQ(recorded[0].recipient, &recipient);
    }
    EXPECT_EQ(depth(), 4u);
  }
}

// The instance whose callbacks a removal names is followed by the hooks
// (its shadow is made on demand): a number or a stray word faults instead.
TEST_F(vm_ops_objects_test, removing_the_callbacks_of_a_word_that_is_no_instance_faults) {
  static const char signature[] = "on_hit(num)";
  script_instance outside{};
  // The first word is the num 1.0. The second is the address of a genuine script_instance that is
  // no element of the pool, which shows that the check is about where the instance lies and not
  // about what its bytes look like.
  for (uint32_t word : {0x3F800000u, word_of(&outside)}) {
    recorded.clear();
    thread.faulted = 0;
    thread.stack.top = thread.stack.base;
    push(word);
    decode(script_op_remove_callbacks_of, script_kind_string, word_of(signature));
    EXPECT_EQ(vm_op_remove_callbacks(&thread), vm_step::ended);
    EXPECT_TRUE(vm_thread_faulted(&thread));
    EXPECT_TRUE(recorded.empty());
  }
}

// The signature is the instruction's operand here and nothing is taken from the stack, so the
// fault comes from the null text before any hash is made of it.
TEST_F(vm_ops_objects_test, removing_callbacks_by_a_null_signature_text_faults) {
  decode(script_op_remove_callbacks, script_kind_string, 0);
  EXPECT_EQ(vm_op_remove_callbacks(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread));
  EXPECT_TRUE(recorded.empty());
}

// ---- instances ----

TEST_F(vm_ops_objects_test, push_kind_34_pushes_the_objects_first_instance_or_null) {
  // The object has no instances yet, so the instruction pushes null and does not fault. The
  // decoded fields stay in the thread, and the second call below repeats the instruction after an
  // instance has been linked in.
  decode(script_op_push, script_kind_object_34, word_of(&object));
  EXPECT_EQ(vm_op_push_instance(&thread), vm_step::next);
  EXPECT_EQ(depth(), 4u);
  EXPECT_EQ(top_word(), 0u);
  // The list is filled by hand with its head and count, which is enough for this kind: it reads
  // the first instance and makes none.
  object.instances.first = &instance;
  object.instances.count = 1;
  EXPECT_EQ(vm_op_push_instance(&thread), vm_step::next);
  EXPECT_EQ(top_word(), word_of(&instance));
}

TEST_F(vm_ops_objects_test, push_kind_31_faults_on_a_null_instance_and_on_an_executable_without_the_object) {
  script_object wanted{};
  wanted.name_hash = 0x5000;
  script_object lower{}, higher{};
  lower.name_hash = 0x1000;
  higher.name_hash = 0x9000;
  script_object* objects[] = {&lower, &object, &higher};
  object.name_hash = 0x3000;
  executable.objects.data = objects;
  executable.objects.count = 3;

  push(0);
  decode(script_op_push, script_kind_object_31, word_of(&wanted));
  EXPECT_EQ(vm_op_push_instance(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread));

  thread.faulted = 0;
  thread.stack.top = thread.stack.base;
  push_pointer(&instance);
  EXPECT_EQ(vm_op_push_instance(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread)) << "no object of that name in the instance's executable";
  // The list points at an array local to this test, so it is detached before that array goes out
  // of scope and the fixture is torn down.
  executable.objects.data = nullptr;
  executable.objects.count = 0;
}

TEST_F(vm_ops_objects_test, push_kind_35_faults_on_a_null_name) {
  push(0);
  decode(script_op_push, script_kind_object_35, word_of(&object));
  EXPECT_EQ(vm_op_push_instance(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread));
}

TEST_F(vm_ops_objects_test, push_kind_35_faults_on_a_name_word_that_names_no_text) {
  // A small number, neither null nor the address of a string. It has to be refused before it is
  // read as text, and the count below shows that no instance was made on the way.
  push(0x8002);
  decode(script_op_push, script_kind_object_35, word_of(&object));
  EXPECT_EQ(vm_op_push_instance(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread));
  EXPECT_EQ(object.instances.count, 0u);
}

TEST_F(vm_ops_objects_test, a_push_of_an_instance_of_no_object_faults) {
  decode(script_op_push, script_kind_object, 0);
  EXPECT_EQ(vm_op_push_instance(&thread), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(&thread));
  EXPECT_EQ(depth(), 0u);
}

TEST_F(vm_ops_objects_test, destroying_a_null_instance_pops_it_and_does_nothing) {
  // Both instructions treat null the same way, though they are served by two handlers: the null is
  // popped, the word under it stays and the script goes on.
  for (uint32_t opcode : {script_op_pop_store, script_op_destroy_when_idle}) {
    push(0x77);
    push(0);
    decode(opcode, script_kind_object);
    vm_step step = opcode == script_op_pop_store ? vm_op_pop_store_instance(&thread) : vm_op_destroy_when_idle(&thread);
    EXPECT_EQ(step, vm_step::next);
    EXPECT_FALSE(vm_thread_faulted(&thread));
    EXPECT_EQ(depth(), 4u);
    thread.stack.top = thread.stack.base;
  }
}

TEST_F(vm_ops_objects_test, destroying_an_instance_of_an_unloading_executable_does_nothing) {
  // This flag on the executable is what holds the destruction back. The popped word is a valid
  // pooled instance in its object's list, so it would otherwise qualify.
  executable.flags = script_executable_unloading;
  script_instance& doomed = *pooled_instance();
  doomed.object = &object;
  // First, last and count of a list with a single member. The instance also points back at the
  // list through owning_list, so both directions agree, as they would for an instance made by the
  // machine.
  object.instances = {&doomed, &doomed, 1};
  doomed.owning_list = &object.instances;
  push_pointer(&doomed);
  decode(script_op_pop_store, script_kind_object);
  EXPECT_EQ(vm_op_pop_store_instance(&thread), vm_step::next);
  // The reference is popped although the instance is left alone: it stays in the list and is not
  // marked as being destroyed.
  EXPECT_EQ(depth(), 0u);
  EXPECT_EQ(object.instances.count, 1);
  EXPECT_EQ(doomed.flags & script_instance_being_destroyed, 0u);
}

// A popped word that names no instance of the pool (a number, an address
// from the file) is never followed as one.
TEST_F(vm_ops_objects_test, a_popped_stray_word_where_an_instance_belongs_faults) {
  struct row {
    const char* what;
    uint32_t opcode;
    uint32_t kind;
    uint32_t operand;
    vm_step (*op)(vm_thread*);
    uint32_t below;  // words pushed under the stray one
  } rows[] = {
      {"destroy", script_op_pop_store, script_kind_object, 0, vm_op_pop_store_instance, 0},
      {"destroy when idle", script_op_destroy_when_idle, script_kind_none, 0, vm_op_destroy_when_idle, 0},
      {"instance by another's executable", script_op_push, script_kind_object_31, word_of(&object),
       vm_op_push_instance, 0},
      {"callback on", script_op_add_callback_on, script_kind_callback_global, word_of(&function), vm_op_add_callback,
       3},
  };
  for (const row& r : rows) {
    thread.faulted = 0;
    thread.stack.top = thread.stack.base;
    recorded.clear();
    // The callback row needs an event id and 8 argument bytes under the stray word. With those in
    // place the depth is sufficient, and the fault can be put down to the word itself.
    for (uint32_t i = 0; i < r.below; ++i) push(i + 1);
    push(0x0BAD0000);
    decode(r.opcode, r.kind, r.operand);
    debug_capture capture;
    EXPECT_EQ(r.op(&thread), vm_step::ended) << r.what;
    EXPECT_TRUE(vm_thread_faulted(&thread)) << r.what;
    // The message names the word, which tells this fault apart from one for a short stack or a
    // null.
    EXPECT_TRUE(capture.contains("0x0bad0000, which is no script instance")) << r.what << ": " << capture.text();
    EXPECT_TRUE(recorded.empty()) << r.what;
  }
}

// ---- dynamic arrays ----

TEST_F(vm_ops_objects_test, new_arrays_are_live_empty_pushed_and_tracked_by_the_thread_unless_the_instance_owns_them) {
  struct row {
    uint32_t opcode;
    bool tracked;
    uint32_t flags;
  } rows[] = {{script_op_new_array, true, vm_tracked_holds_reference},
              {script_op_new_string_array, true, vm_tracked_holds_reference | vm_tracked_string_array},
              {script_op_new_instance_array, false, 0}};
  for (const row& r : rows) {
    thread.stack.top = thread.stack.base;
    // The count before the instruction, so each row checks its own change: one more for an array
    // the thread tracks, no change for one the instance owns.
    int32_t tracked = thread.tracked.count;
    decode(r.opcode, script_kind_none);
    EXPECT_EQ(vm_op_new_array(&thread), vm_step::next);
    ASSERT_EQ(depth(), 4u);
    script_ref_item* array = top_array();
    EXPECT_EQ(script_ref_count(array), 1) << r.opcode;
    // A string array is an array of text words, not a string itself.
    EXPECT_EQ(script_ref_kind_of(array), script_ref_kind::array) << r.opcode;
    EXPECT_EQ(array->count, 0u);
    ASSERT_EQ(thread.tracked.count, tracked + (r.tracked ? 1 : 0)) << r.opcode;
    if (r.tracked) {
      // The newest entry is the last of the list. Its flags say that the thread holds a reference
      // to release, and for a string array that the elements are strings as well.
      EXPECT_EQ(thread.tracked.last->item, array);
      EXPECT_EQ(thread.tracked.last->flags, r.flags);
    } else {
      ASSERT_NE(instance.owned, nullptr) << "the instance owns it";
      EXPECT_EQ(instance.owned->kinds[script_owned_kind_ref_items].count, 1);
      // The ownership list keeps the item as a 32-bit word, so the pointer is narrowed before the
      // two are compared.
      EXPECT_EQ(instance.owned->kinds[script_owned_kind_ref_items].first->object, word_of(array));
    }
    // Releasing it by instruction also drops the thread's tracking of it.
    decode(r.opcode == script_op_new_string_array ? script_op_release_string_array : script_op_release_array,
           script_kind_none);
    EXPECT_EQ(vm_op_release_array(&thread), vm_step::next);
    EXPECT_EQ(thread.tracked.count, tracked);
    // An entry of -1 means that the table no longer knows the item. The address is used here as a
    // key to look up, not followed.
    EXPECT_EQ(script_ref_entry_of(array), -1);
    if (!r.tracked) {
      EXPECT_EQ(instance.owned->kinds[script_owned_kind_ref_items].count, 0);
    }
  }
}

TEST_F(vm_ops_objects_test, a_new_array_that_cannot_be_pushed_is_released_again) {
  while (script_stack_room(&thread.stack) > 0 || thread.stack.capacity < script_stack_largest) push(0);
  // Counted once the stack is full and at its largest capacity, so the push of the new array has
  // to fail. An equal count afterwards means that the array made before the failed push did not
  // stay behind without an owner.
  uint32_t live = script_ref_table_live();
  decode(script_op_new_array, script_kind_none);
  EXPECT_EQ(vm_op_new_array(&thread), vm_step::ended);
  EXPECT_EQ(script_ref_table_live(), live);
}

TEST_F(vm_ops_objects_test, append_pop_size_and_clear_work_on_the_elements_of_values_of_each_size) {
  script_ref_item* array = create_script_array(nullptr);
  push_pointer(array);
  push_num(3.0f);
  // value_bytes tells the instruction how much lies above the array reference: it takes 4 bytes
  // for a num, 12 for a vector. The elements do not record their size, so the pop below has to
  // name the same one.
  decode(script_op_array_append, script_kind_none, 0, 4);
  EXPECT_EQ(vm_op_array_append(&thread), vm_step::next);
  EXPECT_EQ(depth(), 0u);
  ASSERT_EQ(array->count, 1u);
  EXPECT_EQ(script_slot_read<float>(array->elements[0].bytes), 3.0f);

  // A sentinel that stays to the end of the test, under the operands of each following
  // instruction.
  push(0x7777);
  push_pointer(array);
  vector3d v(1, 2, 3);
  ASSERT_TRUE(script_stack_push(&thread.stack, &v, 12));
  decode(script_op_array_append, script_kind_none, 0, 12);
  EXPECT_EQ(vm_op_array_append(&thread), vm_step::next);
  EXPECT_EQ(depth(), 4u);
  ASSERT_EQ(array->count, 2u);
  EXPECT_EQ(script_slot_read<vector3d>(array->elements[1].bytes).z, 3.0f);

  push_pointer(array);
  decode(script_op_array_size, script_kind_none);
  EXPECT_EQ(vm_op_array_size(&thread), vm_step::next);
  // The size is pushed as a num, the float 2.0, and not as an integer word.
  EXPECT_EQ(script_slot_read<float>(thread.stack.top - 4), 2.0f);
  thread.stack.top -= 4;

  push_pointer(array);
  decode(script_op_array_pop, script_kind_none, 0, 12);
  EXPECT_EQ(vm_op_array_pop(&thread), vm_step::next);
  // The sentinel's 4 bytes and the 12 of the popped vector. The vector starts at top - 12, and its
  // y of 2 is checked there.
  ASSERT_EQ(depth(), 16u);
  EXPECT_EQ(script_slot_read<vector3d>(thread.stack.top - 12).y, 2.0f);
  EXPECT_EQ(array->count, 1u);
  thread.stack.top -= 12;

  push_pointer(array);
  decode(script_op_array_pop, script_kind_none, 0, 4);
  EXPECT_EQ(vm_op_array_pop(&thread), vm_step::next);
  EXPECT_EQ(script_slot_read<float>(thread.stack.top - 4), 3.0f);
  EXPECT_EQ(array->count, 0u);
  thread.stack.top -= 4;

  // Gives the array elements again, because the pops above had emptied it and clearing an empty
  // array would show nothing.
  script_array_resize(array, 5);
  push_pointer(array);
  decode(script_op_array_clear, script_kind_none);
  EXPECT_EQ(vm_op_array_clear(&thread), vm_step::next);
  EXPECT_EQ(array->count, 0u);
  EXPECT_EQ(script_ref_count(array), 1) << "clearing leaves the array itself";
  EXPECT_EQ(depth(), 4u);
  EXPECT_EQ(top_word(), 0x7777u);
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

TEST_F(vm_ops_objects_test, a_pop_of_an_empty_array_pushes_zeros_and_reports) {
  debug_capture capture;
  script_ref_item* array = create_script_array(nullptr);
  push_pointer(array);
  decode(script_op_array_pop, script_kind_none, 0, 12);
  // An empty array is reported but is no fault. The instruction still pushes the 12 bytes its
  // value_bytes promise, all zero, so the code after it finds the stack as deep as it expects.
  EXPECT_EQ(vm_op_array_pop(&thread), vm_step::next);
  EXPECT_FALSE(vm_thread_faulted(&thread));
  ASSERT_EQ(depth(), 12u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(top_word(i), 0u);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_EQ(array->count, 0u);
}

TEST_F(vm_ops_objects_test, array_instructions_on_a_null_or_released_array_or_a_strings_item_fault) {
  script_ref_item* released = create_script_array(nullptr);
  script_ref_release(released);
  // A string's item is live in the same table, but its elements are text.
  script_ref_item* string_item = script_ref_item_of_text(new_string("not an array"));
  struct row {
    uint32_t opcode;
    vm_step (*handler)(vm_thread*);
    uint32_t value_bytes;
  } rows[] = {
      {script_op_array_append, vm_op_array_append, 4},
      {script_op_array_pop, vm_op_array_pop, 4},
      {script_op_array_size, vm_op_array_size, 0},
      {script_op_array_clear, vm_op_array_clear, 0},
  };
  for (const row& r : rows) {
    for (script_ref_item* array : {static_cast<script_ref_item*>(nullptr), released, string_item}) {
      thread.faulted = 0;
      thread.stack.top = thread.stack.base;
      push_pointer(array);
      // Append takes its value from above the array, so the array reference is the second word
      // there and the top one for the other three instructions.
      if (r.opcode == script_op_array_append) push(5);
      uint32_t before = depth();
      decode(r.opcode, script_kind_none, 0, r.value_bytes);
      EXPECT_EQ(r.handler(&thread), vm_step::ended) << r.opcode;
      EXPECT_TRUE(vm_thread_faulted(&thread)) << r.opcode;
      // The array is checked before the stack is changed, so both the reference and the value are
      // still in place after the fault.
      EXPECT_EQ(depth(), before) << r.opcode;
    }
  }
}

TEST_F(vm_ops_objects_test, releasing_an_array_frees_it_and_a_string_array_its_strings) {
  char* a = new_string("a");
  char* b = new_string("b");
  script_ref_item* strings = new_array_of({word_of(a), word_of(b)});
  script_ref_item* plain = create_script_array(nullptr);
  // The string array goes on top because it is released first. The plain array then lies at the
  // top for the second instruction.
  push_pointer(plain);
  push_pointer(strings);
  decode(script_op_release_string_array, script_kind_none);
  EXPECT_EQ(vm_op_release_array(&thread), vm_step::next);
  EXPECT_EQ(script_ref_entry_of(strings), -1);
  // Each string had a count of 1, held for the array. Releasing the string array gave up that
  // reference for each element before the array itself went.
  EXPECT_EQ(script_ref_item_of_text(a), nullptr);
  EXPECT_EQ(script_ref_item_of_text(b), nullptr);
  decode(script_op_release_array, script_kind_none);
  EXPECT_EQ(vm_op_release_array(&thread), vm_step::next);
  EXPECT_EQ(script_ref_entry_of(plain), -1);
  EXPECT_EQ(script_ref_table_live(), 0u);
  EXPECT_EQ(depth(), 0u);

  push(0);
  EXPECT_EQ(vm_op_release_array(&thread), vm_step::next) << "a null array is left alone";
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

// ---- references ----

TEST_F(vm_ops_objects_test, add_ref_and_release_top_count_the_string_on_top_without_popping_it) {
  char* text = new_string("kept");
  push_pointer(text);
  decode(script_op_add_ref, script_kind_none);
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  EXPECT_EQ(count_of_text(text), 2);
  EXPECT_EQ(depth(), 4u);
  decode(script_op_release_top, script_kind_none);
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  // The count goes 2, 1, 0 over the two calls, and the string is freed on the second. The word
  // stays on the stack all the while, so the third call meets an address that no live string
  // holds.
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  EXPECT_EQ(script_ref_item_of_text(text), nullptr);
  EXPECT_EQ(depth(), 4u);
  EXPECT_EQ(vm_op_references(&thread), vm_step::next) << "an address no live string holds is ignored";
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

TEST_F(vm_ops_objects_test, add_ref_and_release_local_count_the_string_in_a_local) {
  char* text = new_string("local");
  // Pushed first and followed by two more words, the string lies 12 bytes below the top. As a
  // signed 16-bit offset that is -12, or 0xFFF4.
  push_pointer(text);
  push(1);
  push(2);
  decode(script_op_add_ref, script_kind_local, 0xFFF4);  // 12 bytes below the top
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  EXPECT_EQ(count_of_text(text), 2);
  decode(script_op_release_local, script_kind_local, 0xFFF4);
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  EXPECT_EQ(count_of_text(text), 1);
  EXPECT_EQ(depth(), 12u);
}

TEST_F(vm_ops_objects_test, a_local_outside_the_stack_faults_and_counts_nothing) {
  char* text = new_string("x");
  push_pointer(text);
  // With 4 bytes on the stack only -4 names a whole word. Offset 0 starts at the top and 4 above
  // it, 0xFFF8 is -8 and lies 4 bytes below the base, and 0xFFFE is -2, from where a word would
  // run 2 bytes past the top.
  for (uint32_t offset : {0x0000u, 0x0004u, 0xFFF8u, 0xFFFEu}) {
    for (uint32_t opcode : {script_op_add_ref, script_op_release_local}) {
      thread.faulted = 0;
      decode(opcode, script_kind_local, offset);
      EXPECT_EQ(vm_op_references(&thread), vm_step::ended) << offset;
      EXPECT_TRUE(vm_thread_faulted(&thread));
    }
  }
  EXPECT_EQ(count_of_text(text), 1);
}

TEST_F(vm_ops_objects_test, element_references_are_added_and_released_for_each_string_element) {
  char* a = new_string("a");
  char* b = new_string("b");
  // The middle element is the num 1.0 and names no string. The instructions pass over it and still
  // reach the string after it.
  script_ref_item* array = new_array_of({word_of(a), word_of(1.0f), word_of(b)});
  push_pointer(array);
  decode(script_op_add_ref_elements, script_kind_none);
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  EXPECT_EQ(count_of_text(a), 2);
  EXPECT_EQ(count_of_text(b), 2);
  EXPECT_EQ(depth(), 0u);

  push_pointer(array);
  decode(script_op_release_elements, script_kind_none);
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  EXPECT_EQ(count_of_text(a), 1);
  // Releasing alone leaves the elements where they are, so the array still holds three words and
  // the strings live on with a count of 1. The clearing form below takes that last reference and
  // empties the array too.
  EXPECT_EQ(array->count, 3u);

  push_pointer(array);
  decode(script_op_release_and_clear_elements, script_kind_none);
  EXPECT_EQ(vm_op_references(&thread), vm_step::next);
  EXPECT_EQ(script_ref_item_of_text(a), nullptr);
  EXPECT_EQ(script_ref_item_of_text(b), nullptr);
  EXPECT_EQ(array->count, 0u);
  EXPECT_EQ(script_ref_count(array), 1) << "the array's own count does not change";
  EXPECT_FALSE(vm_thread_faulted(&thread));
}

TEST_F(vm_ops_objects_test, element_references_of_a_null_or_released_array_or_a_strings_item_do_nothing) {
  script_ref_item* released = create_script_array(nullptr);
  script_ref_release(released);
  char* text = new_string("abcdefgh");
  script_ref_item* string_item = script_ref_item_of_text(text);
  for (uint32_t opcode :
       {script_op_add_ref_elements, script_op_release_elements, script_op_release_and_clear_elements}) {
    // These instructions only look at elements, and an array that is null, released or no array
    // counts as having none. The reference is popped and the thread goes on, where append, pop,
    // size and clear would fault.
    for (script_ref_item* array : {static_cast<script_ref_item*>(nullptr), released, string_item}) {
      push_pointer(array);
      decode(opcode, script_kind_none);
      EXPECT_EQ(vm_op_references(&thread), vm_step::next);
      EXPECT_EQ(depth(), 0u);
    }
  }
  EXPECT_FALSE(vm_thread_faulted(&thread));
  EXPECT_EQ(script_ref_item_of_text(text), string_item) << "the string keeps its text";
  EXPECT_STREQ(text, "abcdefgh");
  EXPECT_EQ(count_of_text(text), 1);
}

// ---- every pop checks the depth ----

TEST_F(vm_ops_objects_test, each_instruction_on_an_empty_stack_faults_without_reading_below_the_base) {
  static const char signature[] = "f()";
  // One row for an instruction or form that takes at least one operand from the stack. The rows
  // whose kind needs a linked object, function or text get a real one, so the fault has to come
  // from the empty stack and not from the operand.
  struct row {
    const char* name;
    vm_step (*handler)(vm_thread*);
    uint32_t opcode;
    uint32_t kind;
    uint32_t operand;
    uint32_t value_bytes;
  } rows[] = {
      {"push 35", vm_op_push_instance, script_op_push, script_kind_object_35, word_of(&object), 0},
      {"push 31", vm_op_push_instance, script_op_push, script_kind_object_31, word_of(&object), 0},
      {"pop_store 26", vm_op_pop_store_instance, script_op_pop_store, script_kind_object, 0, 0},
      {"destroy_when_idle", vm_op_destroy_when_idle, script_op_destroy_when_idle, 0, 0, 0},
      {"add_callback", vm_op_add_callback, script_op_add_callback, script_kind_callback_global, word_of(&function), 0},
      {"add_callback_on", vm_op_add_callback, script_op_add_callback_on, script_kind_callback_object,
       word_of(&function), 0},
      {"remove_callbacks 29", vm_op_remove_callbacks, script_op_remove_callbacks, script_kind_uint, 0, 0},
      {"remove_callbacks_of", vm_op_remove_callbacks, script_op_remove_callbacks_of, script_kind_string,
       word_of(signature), 0},
      {"raise", vm_op_raise_event, script_op_raise_script_event, script_kind_event_global, 0, 0},
      {"raise with data", vm_op_raise_event, script_op_raise_script_event_with_data, script_kind_event_global, 0, 0},
      {"release_array", vm_op_release_array, script_op_release_array, 0, 0, 0},
      {"array_append", vm_op_array_append, script_op_array_append, 0, 0, 4},
      {"array_pop", vm_op_array_pop, script_op_array_pop, 0, 0, 4},
      {"array_size", vm_op_array_size, script_op_array_size, 0, 0, 0},
      {"array_clear", vm_op_array_clear, script_op_array_clear, 0, 0, 0},
      {"add_ref", vm_op_references, script_op_add_ref, script_kind_none, 0, 0},
      {"release_top", vm_op_references, script_op_release_top, script_kind_none, 0, 0},
      {"add_ref_elements", vm_op_references, script_op_add_ref_elements, 0, 0, 0},
      {"release_and_clear_elements", vm_op_references, script_op_release_and_clear_elements, 0, 0, 0},
  };
  for (const row& r : rows) {
    recorded.clear();
    thread.faulted = 0;
    thread.stack.top = thread.stack.base;
    decode(r.opcode, r.kind, r.operand, r.value_bytes);
    EXPECT_EQ(r.handler(&thread), vm_step::ended) << r.name;
    EXPECT_TRUE(vm_thread_faulted(&thread)) << r.name;
    // An unmoved top shows that the depth was checked before the pop. A handler that popped first
    // would leave the top below the base, even if it faulted afterwards.
    EXPECT_EQ(thread.stack.top, thread.stack.base) << r.name;
    EXPECT_TRUE(recorded.empty()) << r.name;
  }
}

}  // namespace

// ---- run from assembled byte code, loaded and linked by the manager ----

namespace {

// Runs assembled source through the loader, linker and manager, with the same recording hooks as
// above. Here the operands are resolved from names and the stack is built by the script's own
// instructions, so a test checks that both sides agree on the layout.
class vm_ops_objects_run : public ::testing::Test {
 protected:
  void SetUp() override {
    destroy_script_library();
    ASSERT_TRUE(register_script_test_natives());
    calls = &recorded;
    next_callback_id = 100;
    vm_set_event_hooks(recording_hooks());
    // Made last and torn down first: whatever the machine still calls while it goes away finds the
    // hooks and the vector in place. The natives are registered before it, so they are there when
    // a source is loaded.
    machine = std::make_unique<script_machine>();
    machine->load_master_vars();
  }
  void TearDown() override {
    machine.reset();
    vm_set_event_hooks(vm_event_hooks{});
    calls = nullptr;
    destroy_script_library();
  }

  // Loads the source (object "o", whose function `signature` the test runs)
  // and starts a thread on a new instance of "o".
  vm_thread* start(const std::string& body, const std::string& signature = "main()") {
    std::string error;
    // An EXPECT, because gtest's ASSERT macros need a function that returns void. A failed load is
    // reported with the assembler's error, and the tests then stop at their own check of the
    // returned thread.
    EXPECT_NE(machine->load_source("executable t\n"
                                   "native wait_runs 0 0\nnative make_string 0 1\nnative record 0 2\n"
                                   "native vadd 1 0\nnative vscale 1 1\n"
                                   "object o size=8\n" +
                                       body,
                                   &error),
              nullptr)
        << error;
    instance = machine->instance("o");
    if (instance == nullptr) return nullptr;
    return machine->start(instance, signature);
  }
  // The whole stack from the base up, so the first word is the receiver that the thread was
  // started with. An empty stack gives an empty vector and skips the copy.
  static std::vector<uint32_t> words(const vm_thread* thread) {
    std::vector<uint32_t> out(script_stack_depth(&thread->stack) / 4);
    if (!out.empty()) std::memcpy(out.data(), thread->stack.base, out.size() * 4);
    return out;
  }

  std::vector<hook_call> recorded;
  std::unique_ptr<script_machine> machine;
  script_instance* instance = nullptr;
};

TEST_F(vm_ops_objects_run, callbacks_reach_the_hooks_with_their_function_block_and_once_flag) {
  // Local offsets count from the current top, so the one receiver at the base is named differently
  // as the stack grows: -8 at depth 8, -16 at depth 16, -24 at depth 24. The first add_callback
  // takes depth 16 down to 4 and pushes its id; the second takes 28 down to 8 and pushes another,
  // which ends at 12.
  vm_thread* t = start("function main() args=4\n"
                       "  push.1 word 0xE1\n"
                       "  push.1 local -8\n"  // the callback's receiver: this
                       "  push.1 num 2.5\n"
                       "  add_callback cb_global o on_hit(num)\n"
                       "  push.1 word 0x8001\n"  // the entity
                       "  push.1 word 0xE2\n"
                       "  push.1 local -16\n"
                       "  push.1 num 4.0\n"
                       "  push.1 local -24\n"  // the instance whose function is called
                       "  add_callback_on_once cb_entity o on_hit(num)\n"
                       "  remove_callbacks str \"on_hit(num)\"\n"
                       "  yield\n"
                       "  return\n"
                       "function on_hit(num) args=8\n"
                       "  adjust_and_return short -8\n");
  ASSERT_NE(t, nullptr);
  script_function* on_hit = script_machine::function(machine->object("o"), "on_hit(num)");
  // False means that the thread stopped at the yield and is still alive, so its stack can be
  // looked at. A run that ends the thread returns true.
  EXPECT_FALSE(script_machine::run_one(instance, t));
  EXPECT_FALSE(vm_thread_faulted(t));

  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].hook, 8);
  EXPECT_EQ(recorded[0].thread, t);
  EXPECT_EQ(recorded[0].event, 0xE1u);
  EXPECT_EQ(recorded[0].instance, instance);
  EXPECT_EQ(recorded[0].function, on_hit);
  EXPECT_FALSE(recorded[0].once);
  ASSERT_EQ(recorded[0].bytes.size(), 8u);
  EXPECT_EQ(script_slot_read<uint32_t>(recorded[0].bytes.data()), word_of(instance));
  EXPECT_EQ(script_slot_read<float>(recorded[0].bytes.data() + 4), 2.5f);

  EXPECT_EQ(recorded[1].hook, 10);
  EXPECT_EQ(recorded[1].handle, 0x8001u);
  EXPECT_EQ(recorded[1].event, 0xE2u);
  EXPECT_EQ(recorded[1].instance, instance);
  EXPECT_EQ(recorded[1].function, on_hit);
  EXPECT_TRUE(recorded[1].once);
  EXPECT_EQ(script_slot_read<float>(recorded[1].bytes.data() + 4), 4.0f);

  EXPECT_EQ(recorded[2].hook, 4);
  EXPECT_EQ(recorded[2].event, compute_string_hash("on_hit(num)"));
  // The receiver and the two ids, counted up from 100. The removal by signature took nothing from
  // the stack and pushed nothing.
  EXPECT_EQ(words(t), (std::vector<uint32_t>{word_of(instance), 101, 102}));
}

TEST_F(vm_ops_objects_run, events_are_raised_with_and_without_their_data) {
  vm_thread* t = start("function main() args=4\n"
                       "  push.1 local -4\n"
                       "  push.1 word 0xE5\n"
                       "  push.1 num 1.0\n"
                       "  push.1 num 2.0\n"
                       "  push.1 word 8\n"
                       "  raise_script_event_with_data ev_object\n"
                       "  push.1 word 0xE6\n"
                       "  raise_script_event ev_global\n"
                       "  yield\n"
                       "  return\n");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(script_machine::run_one(instance, t));
  EXPECT_FALSE(vm_thread_faulted(t));
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].hook, 2);
  EXPECT_EQ(recorded[0].recipient, instance);
  EXPECT_EQ(recorded[0].event, 0xE5u);
  ASSERT_EQ(recorded[0].bytes.size(), 8u);
  EXPECT_EQ(script_slot_read<float>(recorded[0].bytes.data()), 1.0f);
  EXPECT_EQ(script_slot_read<float>(recorded[0].bytes.data() + 4), 2.0f);
  EXPECT_EQ(recorded[1].hook, 1);
  EXPECT_EQ(recorded[1].event, 0xE6u);
  EXPECT_EQ(recorded[1].block, nullptr);
  // Both events took all their operands: 20 bytes for the first with its recipient and count, 4
  // for the second. Only the receiver is left.
  EXPECT_EQ(words(t), std::vector<uint32_t>{word_of(instance)});
}

TEST_F(vm_ops_objects_run, a_string_array_and_its_strings_live_by_their_counts_and_die_with_the_thread) {
  // The concat runs at depth 24, so its local -20 is base + 4, the reserved slot; the joined
  // string is also left on the stack for the append. release_local runs at depth 16, where -12
  // names that same slot. At the yield the stack holds the receiver, the string, the array and the
  // size.
  vm_thread* t = start("function main() args=4\n"
                       "  reserve_zeroed short4 4\n"  // a local that keeps the joined string
                       "  new_string_array\n"
                       "  push.1 local -4\n"
                       "  push.1 str \"ab\"\n"
                       "  push.1 str \"cd\"\n"
                       "  concat local -20\n"
                       "  array_append.1\n"
                       "  push.1 local -4\n"
                       "  add_ref_elements\n"
                       "  push.1 local -4\n"
                       "  array_size\n"
                       "  release_local local -12\n"
                       "  yield\n"
                       "  return\n");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(script_machine::run_one(instance, t));
  ASSERT_FALSE(vm_thread_faulted(t));
  std::vector<uint32_t> w = words(t);
  ASSERT_EQ(w.size(), 4u);
  const char* joined = reinterpret_cast<const char*>(static_cast<uintptr_t>(w[1]));
  auto* array = reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(w[2]));
  EXPECT_STREQ(joined, "abcd");
  EXPECT_EQ(script_slot_read<float>(&w[3]), 1.0f) << "array_size";
  ASSERT_EQ(array->count, 1u);
  // The array's element and the local hold the same address: appending stores the word and makes
  // no second copy of the text.
  EXPECT_EQ(script_slot_read<uint32_t>(array->elements[0].bytes), w[1]);
  EXPECT_EQ(script_ref_count(script_ref_item_of_text(joined)), 1) << "made 1, added 1, released 1";
  EXPECT_EQ(script_ref_count(array), 1);

  // The second run returns from the function and ends the thread. The string array it tracked is
  // released with its elements, and that takes the string's last reference.
  EXPECT_TRUE(script_machine::run_one(instance, t));
  EXPECT_EQ(script_ref_entry_of(array), -1);
  EXPECT_EQ(script_ref_item_of_text(joined), nullptr) << "the thread's string array took its string with it";
}

TEST_F(vm_ops_objects_run, a_native_that_waits_keeps_its_thread_waiting_across_frames) {
  vm_thread* t = start("function main() args=4\n"
                       "  push.1 num 2.0\n"
                       "  call_native native wait_runs\n"
                       "  call_native native record\n"
                       "  push_block.3 block 1.0 2.0 3.0\n"
                       "  push_block.3 block 10.0 20.0 30.0\n"
                       "  call_native native vadd\n"
                       "  push.1 num 2.0\n"
                       "  call_native native vscale\n"
                       "  yield\n"
                       "  return\n");
  ASSERT_NE(t, nullptr);
  // Kept apart from the thread, because the last check needs the id after the thread is gone and
  // must not read it through t.
  const uint32_t id = t->id;

  // The argument 2.0 makes wait_runs hold the thread for two frames. It is called again on each,
  // and on the third frame it answers and the rest of the function runs up to the yield.
  script_machine::frames(3);
  ASSERT_EQ(g_script_manager->find_thread(id), t);
  EXPECT_FALSE(vm_thread_faulted(t));
  ASSERT_EQ(script_stack_depth(&t->stack), 16u) << "this and the scaled sum";
  // (1 + 10) * 2 = 22, (2 + 20) * 2 = 44 and (3 + 30) * 2 = 66. The vector starts right above the
  // receiver, at base + 4.
  auto sum = script_slot_read<vector3d>(t->stack.base + 4);
  EXPECT_EQ(sum.x, 22.0f);
  EXPECT_EQ(sum.y, 44.0f);
  EXPECT_EQ(sum.z, 66.0f);

  const std::vector<script_test_native_call>& made = script_test_native_calls();
  ASSERT_EQ(made.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(made[i].native, "wait_runs");
    // The first call sees the flag clear; the two repeated ones see it set, which is how a native
    // can tell a resumption from a fresh call.
    EXPECT_EQ(made[i].resumed, i == 0 ? 0u : 1u);
    EXPECT_EQ(made[i].thread_id, id);
  }
  EXPECT_STREQ(made[3].native, "record");
  EXPECT_EQ(made[3].resumed, 0u) << "the flag is clear again for the next native";
  EXPECT_EQ(made[3].argument, word_of(3.0f)) << "wait_runs answered its count of calls";
  EXPECT_STREQ(made[4].native, "add");
  EXPECT_STREQ(made[5].native, "scale");
  // One more frame carries the thread from its yield to the return, after which the manager no
  // longer finds its id.
  script_machine::frames(1);
  EXPECT_EQ(g_script_manager->find_thread(id), nullptr);
}

}  // namespace

// ---- through the whole machine: loaded, linked and run by the manager ----

namespace {

// The constructor stores its num in the new instance's first member and records it, and the
// destructor records 99.0, so the recorded nums show the order of events. In named(), local -8 is
// read at depth 12 and names the instance made by object35; object31 uses it to make a second one
// with the argument 8.0, and object34 then pushes the first instance again to be destroyed when
// idle.
const char* const things = R"asm(
executable demo
native record 0 2
native make_string 0 1
object thing size=8
function thing(num) args=8 ctor
  push.1 local -4
  push.1 local -12
  pop_store.1 member 0
  push.1 local -4
  call_native native record
  return
function ~thing() args=4 dtor
  push.1 num 99.0
  call_native native record
  return
object main size=8
function go() args=4
  push.1 num 5.0
  push object thing
  push.1 local -4
  push.1 member 0
  call_native native record
  yield
  pop_store object thing
  return
function named() args=4
  push.1 num 7.0
  push.1 str "named"
  push object35 thing
  push.1 num 8.0
  push.1 local -8
  push object31 thing
  push object34 thing
  destroy_when_idle
  yield
  return
function end_self() args=4
  push.1 local -4
  pop_store object main
  push.1 num 1.0
  call_native native record
  return
function keep() args=4
  push.1 str "kept"
  call_native native make_string
  yield
  return
)asm";

// Has no hooks and no shared machine. Each test makes its own script_machine as a local, which is
// gone before TearDown destroys the library its natives came from.
class vm_ops_objects_machine : public ::testing::Test {
 protected:
  void SetUp() override {
    destroy_script_library();
    ASSERT_TRUE(register_script_test_natives());
  }
  void TearDown() override { destroy_script_library(); }

  // Picks the arguments of the calls to record, in call order, and leaves out the other natives
  // such as make_string.
  static std::vector<float> recorded_nums() {
    std::vector<float> nums;
    for (const script_test_native_call& call : script_test_native_calls())
      if (std::string(call.native) == "record") nums.push_back(script_machine::word_num(call.argument));
    return nums;
  }
};

TEST_F(vm_ops_objects_machine, a_new_instance_runs_its_constructor_at_once_and_pop_store_destroys_it_with_its_destructor) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source(things, &error), nullptr) << error;
  script_object* thing = m.object("thing");
  script_instance* in = m.instance("main");
  vm_thread* t = m.start(in, "go()");
  ASSERT_NE(t, nullptr);

  EXPECT_FALSE(script_machine::run_one(in, t));
  // One run made the instance, ran its constructor, read the member and stopped at the yield, with
  // the new reference still on top of the stack.
  ASSERT_EQ(thing->instances.count, 1);
  script_instance* made = thing->instances.first;
  EXPECT_EQ(script_machine::word(t), word_of(made));
  EXPECT_EQ(made->name_hash, compute_string_hash("__new"));
  EXPECT_NE(made->flags & script_instance_has_run, 0u);
  EXPECT_FALSE(made->has_threads()) << "the constructor ran to its end in the instruction";
  EXPECT_EQ(recorded_nums(), (std::vector<float>{5.0f, 5.0f})) << "the constructor's, then the member read back";

  // The second run starts at pop_store, which destroys the instance within the instruction: the
  // list is empty and 99.0 is recorded by the time the run returns.
  EXPECT_TRUE(script_machine::run_one(in, t));
  EXPECT_EQ(thing->instances.count, 0);
  EXPECT_EQ(recorded_nums(), (std::vector<float>{5.0f, 5.0f, 99.0f}));
}

TEST_F(vm_ops_objects_machine, named_instances_instances_found_through_another_and_destroy_when_idle) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source(things, &error), nullptr) << error;
  script_object* thing = m.object("thing");
  script_instance* in = m.instance("main");
  vm_thread* t = m.start(in, "named()");
  ASSERT_NE(t, nullptr);

  EXPECT_FALSE(script_machine::run_one(in, t));
  EXPECT_FALSE(vm_thread_faulted(t));
  ASSERT_EQ(thing->instances.count, 2);
  script_instance* first = thing->instances.first;
  script_instance* second = thing->instances.last;
  EXPECT_EQ(first->name_hash, compute_string_hash("named"));
  EXPECT_EQ(second->name_hash, compute_string_hash("__new"));
  // Slot 0 is the top, so the instance made last comes first. The reference pushed by object34 has
  // already been popped by destroy_when_idle.
  EXPECT_EQ(script_machine::word(t, 0), word_of(second));
  EXPECT_EQ(script_machine::word(t, 1), word_of(first));
  // The instruction only marks the instance. It is still in the list and its destructor has not
  // yet recorded its 99.0.
  EXPECT_NE(first->flags & script_instance_destroy_when_idle, 0u);
  EXPECT_EQ(recorded_nums(), (std::vector<float>{7.0f, 8.0f}));

  // The next frame's pass destroys the idle instance, with its destructor.
  script_machine::frames(1);
  ASSERT_EQ(thing->instances.count, 1);
  EXPECT_EQ(thing->instances.first, second);
  EXPECT_EQ(recorded_nums(), (std::vector<float>{7.0f, 8.0f, 99.0f}));
}

TEST_F(vm_ops_objects_machine, a_thread_that_destroys_its_own_instance_finishes_its_run_first) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source(things, &error), nullptr) << error;
  script_object* main = m.object("main");
  script_instance* in = m.instance("main");
  vm_thread* t = m.start(in, "end_self()");
  ASSERT_NE(t, nullptr);
  // True, as the function ran on to its return. The thread and the instance are gone after this
  // line, so the checks below look at the recorded nums and the object's list, not at t or in.
  EXPECT_TRUE(script_machine::run_one(in, t));
  EXPECT_EQ(recorded_nums(), std::vector<float>{1.0f}) << "the instruction after the destruction ran";
  EXPECT_EQ(main->instances.count, 0) << "and the instance went when the run returned";
}

TEST_F(vm_ops_objects_machine, a_native_the_library_lacks_reports_once_and_ends_each_thread_that_calls_it) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  // Opened before the load and kept over both threads, so the single note is counted whether it is
  // made while loading or at a call.
  debug_capture capture;
  ASSERT_NE(m.load_source("executable ghostly\n"
                          "native ghost 0 9\nnative record 0 2\n"
                          "object main size=4\n"
                          "function go() args=4\n"
                          "  call_native native ghost\n"
                          "  push.1 num 1.0\n"
                          "  call_native native record\n"
                          "  return\n",
                          &error),
            nullptr)
      << error;
  script_instance* in = m.instance("main");
  // Two threads make the same call. Each has to end there, while the note about the missing native
  // must not be repeated.
  for (int i = 0; i < 2; ++i) {
    vm_thread* t = m.start(in, "go()");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(script_machine::run_one(in, t)) << "the thread ends at the call";
  }
  EXPECT_FALSE(in->has_threads());
  EXPECT_TRUE(recorded_nums().empty()) << "nothing after the call ran";
  std::string text = capture.text();
  size_t notes = 0;
  // Steps on by one character from each match, so the loop counts the notes and stops when no
  // further one is found.
  for (size_t at = text.find("native missing"); at != std::string::npos; at = text.find("native missing", at + 1))
    ++notes;
  EXPECT_EQ(notes, 1u);
  EXPECT_TRUE(capture.contains("script fault: call of a missing native"));
}

TEST_F(vm_ops_objects_machine, a_string_a_native_makes_belongs_to_the_instance_and_dies_with_it) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source(things, &error), nullptr) << error;
  script_instance* in = m.instance("main");
  vm_thread* t = m.start(in, "keep()");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(script_machine::run_one(in, t));
  // The native's answer is the address of the string's text, left on top of the stack at the
  // yield.
  const char* kept = reinterpret_cast<const char*>(static_cast<uintptr_t>(script_machine::word(t)));
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(kept, "kept");
  ASSERT_NE(script_ref_item_of_text(kept), nullptr);
  ASSERT_NE(in->owned, nullptr);
  // The string is the single counted item in the instance's ownership list, and that entry is what
  // frees it below.
  EXPECT_EQ(in->owned->kinds[script_owned_kind_ref_items].count, 1);

  // Destroys the instance while its thread still waits at the yield. The text is only looked up by
  // its address afterwards, and neither the thread nor the instance is touched again.
  m.object("main")->destroy_instance(in, false);
  EXPECT_EQ(script_ref_item_of_text(kept), nullptr);
}

}  // namespace
