#pragma once
// For the tests of this library's bodies: a thread made by hand with a stack
// of its own, arguments pushed slot by slot, and a call that does what the
// interpreter does around a body (a body that answers "not finished" gets
// the top put back and the resumed flag set; a finished one clears it).

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/vector3d.h"
#include "script/library/script_core_natives.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

class native_test_thread {
 public:
  vm_thread thread;

  explicit native_test_thread(int32_t capacity = script_stack_default) {
    vm_pools_setup();
    std::memset(static_cast<void*>(&thread), 0, sizeof thread);
    script_stack_init(&thread.stack, &thread, capacity);
  }
  // Ends as a thread of the machine ends: what its natives hold for it
  // (a wait's waiter) goes with it.
  ~native_test_thread() {
    script_wait_natives_thread_ending(&thread);
    script_stack_release(&thread.stack);
  }
  native_test_thread(const native_test_thread&) = delete;
  native_test_thread& operator=(const native_test_thread&) = delete;

  native_test_thread& word(uint32_t w) {
    script_stack_push_word(&thread.stack, w);
    return *this;
  }
  native_test_thread& num(float f) {
    script_stack_push_num(&thread.stack, f);
    return *this;
  }
  // Three words in place, as the machine's own vector pushes copy them.
  native_test_thread& vector(const vector3d& v) {
    if (script_stack_room(&thread.stack) >= sizeof v) {
      std::memcpy(thread.stack.top, &v, sizeof v);
      thread.stack.top += sizeof v;
    } else {
      script_stack_push(&thread.stack, &v, sizeof v);
    }
    return *this;
  }
  native_test_thread& str(const char* text) {
    return word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)));
  }

  // One call of the body, as call_native makes it; the body's answer.
  bool call(script_library_function* native) {
    const uint32_t depth = script_stack_depth(&thread.stack);
    const bool finished = native->body(&thread.stack);
    if (finished) {
      thread.resumed = 0;
    } else {
      thread.stack.top = thread.stack.base + depth;
      thread.resumed = 1;
    }
    return finished;
  }

  std::vector<uint32_t> words() const {
    std::vector<uint32_t> out(script_stack_depth(&thread.stack) / 4);
    if (!out.empty()) std::memcpy(out.data(), thread.stack.base, out.size() * 4);
    return out;
  }
  std::vector<float> nums() const {
    std::vector<float> out(script_stack_depth(&thread.stack) / 4);
    if (!out.empty()) std::memcpy(out.data(), thread.stack.base, out.size() * 4);
    return out;
  }
};

// A live array of the reference table (which must exist) holding copies of
// the elements: natives take only arrays the table holds.
inline script_ref_item* table_array(const script_ref_element* elements, uint32_t count) {
  script_ref_item* item = create_script_array(nullptr);
  script_array_resize(item, count);
  if (count > 0) std::memcpy(item->elements, elements, count * sizeof *elements);
  return item;
}

// A body of this library by full name, in no class's list.
inline std::unique_ptr<script_library_function> make_core_native(const char* name) {
  const script_core_native* entry = script_core_native_find(name);
  return std::unique_ptr<script_library_function>(entry != nullptr ? entry->make(nullptr) : nullptr);
}

inline uint32_t float_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
