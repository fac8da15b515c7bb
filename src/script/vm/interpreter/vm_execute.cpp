#include "script/vm/interpreter/vm_execute.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(VM_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

#include "core/debug/debug.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_instruction.h"
#include "script/executable/script_opcodes.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/instances/script_var_container.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_ops.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

recursive_lock vm_global_variable_lock = {};
recursive_lock vm_callback_lock = {};

namespace {

vm_event_hooks installed_hooks = {};

#if defined(RUVADE_SCRIPT_STEP_LIMIT)
thread_local uint32_t steps_left = 0xFFFFFFFFu;
#endif

#if defined(__GNUC__)
#define VM_LIKELY(x) __builtin_expect(!!(x), 1)
#define VM_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VM_NOINLINE __attribute__((noinline))
#else
#define VM_LIKELY(x) (x)
#define VM_UNLIKELY(x) (x)
#define VM_NOINLINE
#endif

inline uint32_t load32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void store32(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
inline float load_num(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
inline void store_num(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
inline float word_num(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
inline uint32_t bool_num_word(bool b) { return b ? 0x3F800000u : 0u; }

// Truncation toward zero to a 32-bit signed integer. NaN, the infinities and
// everything outside the range give 0x80000000, the processor's own answer,
// instead of an undefined conversion.
inline int32_t num_to_int(float x) {
  if (x >= -2147483648.0f && x < 2147483648.0f) return static_cast<int32_t>(x);
  return INT32_MIN;
}
// Truncation through a 64-bit integer keeping the low 32 bits; outside the
// 64-bit range (and NaN) the processor's 0x8000000000000000, whose low half
// is 0.
inline uint32_t num_to_uint_bits(float x) {
  if (x >= -9223372036854775808.0f && x < 9223372036854775808.0f)
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
  return 0;
}
inline float int_num(int32_t i) { return static_cast<float>(i); }

// Every native call of the machine: a linked call_native's operand is the
// address of its native's body object, which linking took from the
// registered library at the call's class and function index
// (script_linker.cpp; the registry makes that object from the area's table
// row for the place, script_native_registry.h). The body pops its
// arguments, pushes its result, and answers false when it has not finished.
inline bool call_native(uint32_t operand, script_stack* stack) {
  auto* native = reinterpret_cast<script_library_function*>(static_cast<uintptr_t>(operand));
  return native->body(stack);
}

// ---- where the code lies ----

struct code_range {
  const uint16_t* begin = nullptr;
  uint32_t words = 0;
};

bool range_in(const script_executable* exe, const uint16_t* pc, code_range* range) {
  if (exe == nullptr || exe->code == nullptr) return false;
  const uint16_t* begin = exe->code;
  if (pc < begin || pc >= begin + exe->code_words()) return false;
  range->begin = begin;
  range->words = exe->code_words();
  return true;
}

const script_executable* executable_of(const script_instance* instance) {
  return instance != nullptr && instance->object != nullptr ? instance->object->executable : nullptr;
}

// The code block that holds pc: the running instance's executable first,
// then those that the thread's calls can have reached. Only taken when pc
// leaves the block the loop knows (a late-bound call into another
// executable, the return from it), so it may walk.
VM_NOINLINE bool find_code_range(const vm_thread* thread, const uint16_t* pc, code_range* range) {
  if (pc == nullptr) return false;
  if (range_in(vm_thread_code_executable(thread, pc), pc, range)) return true;
  if (g_script_manager != nullptr) {
    recursive_lock_guard hold(&g_script_manager->lock);
    for (const auto& entry : g_script_manager->entries)
      if (entry.second != nullptr && range_in(entry.second->executable, pc, range)) return true;
  }
  return false;
}

// ---- places ----

// The bytes a place may be read or written in: an address and its count
// must lie inside.
struct region {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

inline bool region_holds(const region& r, int64_t address, uint32_t bytes) {
  return r.begin != nullptr && address >= static_cast<int64_t>(reinterpret_cast<uintptr_t>(r.begin)) &&
         address + bytes <= static_cast<int64_t>(reinterpret_cast<uintptr_t>(r.end));
}

inline region block_region(const variable_block& block) {
  if (block.data == nullptr || block.size <= 0) return {};
  return {block.data, block.data + block.size};
}

inline region container_region(const script_var_container* vars) {
  if (vars == nullptr || vars->data == nullptr) return {};
  return {vars->data, vars->data + vars->data_size};
}

// The address `offset` bytes from a block's data, counted as a number: a
// block of no bytes has no data, and the place is then outside its region.
inline uint8_t* member_address(const variable_block& block, int32_t offset) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(block.data) + static_cast<uintptr_t>(offset));
}

struct place {
  uint8_t* address = nullptr;
  region where;
  bool global_variable = false;  // under the global-variable lock
};

// The region that holds a pointer a place stored (the target of mode 2): the
// stack below the instruction's top, the member variables of the instances
// the thread acts for, the global instances of its executable, or a global
// variable file. A pointer into anything else is not followed.
VM_NOINLINE bool region_of_pointer(const vm_thread* thread, const uint8_t* stack_top, const uint8_t* pointer,
                                   region* out) {
  const int64_t at = static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer));
  auto try_region = [&](const region& r) {
    if (region_holds(r, at, 0) && at < static_cast<int64_t>(reinterpret_cast<uintptr_t>(r.end))) {
      *out = r;
      return true;
    }
    return false;
  };
  if (try_region({thread->stack.base, stack_top})) return true;
  // "This" and the frames' saved ones come from receiver slots the code
  // chose: only elements of the instance pool are followed.
  auto an_instance = [](const script_instance* i) { return i != nullptr && script_instance_pool.contains(i); };
  if (an_instance(thread->this_instance) && try_region(block_region(thread->this_instance->variables))) return true;
  if (thread->instance != nullptr && try_region(block_region(thread->instance->variables))) return true;
  for (const vm_thread_flow_stack_element* f = thread->frames; f != nullptr; f = f->next)
    if (an_instance(f->saved_this) && try_region(block_region(f->saved_this->variables))) return true;
  if (const script_executable* exe = executable_of(thread->instance)) {
    for (uint32_t i = 0; i < exe->objects.size(); ++i) {
      const script_object* object = exe->objects[i];
      if (object != nullptr && object->global_instance != nullptr &&
          try_region(block_region(object->global_instance->variables)))
        return true;
    }
  }
  if (g_script_manager != nullptr) {
    if (try_region(container_region(g_script_manager->game_vars))) return true;
    if (try_region(container_region(g_script_manager->shared_vars))) return true;
  }
  return false;
}

// The region of a game or shared global variable's address: the data of the
// variable file that holds it.
bool global_variable_region(const uint8_t* address, region* out) {
  if (g_script_manager == nullptr) return false;
  const int64_t at = static_cast<int64_t>(reinterpret_cast<uintptr_t>(address));
  for (const script_var_container* vars : {g_script_manager->game_vars, g_script_manager->shared_vars}) {
    region r = container_region(vars);
    if (region_holds(r, at, 1)) {
      *out = r;
      return true;
    }
  }
  return false;
}

// The address of a read or write of `bytes` bytes through the thread's
// address mode (modes 0, 1 and 2); false with a fault when it would leave the
// place's region.
bool mode_address(vm_thread* thread, const place& p, const uint8_t* stack_top, uint32_t bytes, uint8_t** out) {
  const int64_t at = static_cast<int64_t>(reinterpret_cast<uintptr_t>(p.address));
  switch (thread->address_mode) {
    case vm_mode_direct:
      if (region_holds(p.where, at, bytes)) {
        *out = p.address;
        return true;
      }
      vm_fault(thread, "a place of %u bytes outside its variables", bytes);
      return false;
    case vm_mode_indexed: {
      const int64_t element = at + static_cast<int64_t>(thread->element_size) * num_to_int(thread->index);
      if (region_holds(p.where, element, bytes)) {
        *out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(element));
        return true;
      }
      vm_fault(thread, "index %d of %d-byte elements outside its variables", num_to_int(thread->index),
               thread->element_size);
      return false;
    }
    case vm_mode_indexed_through: {
      if (!region_holds(p.where, at, 4)) {
        vm_fault(thread, "a reference read outside its variables");
        return false;
      }
      auto* pointer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(load32(p.address)));
      region target;
      if (pointer == nullptr || !region_of_pointer(thread, stack_top, pointer, &target)) {
        vm_fault(thread, "an indexed reference to nothing the thread can reach");
        return false;
      }
      const int64_t element = static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer)) +
                              static_cast<int64_t>(thread->element_size) * num_to_int(thread->index);
      if (region_holds(target, element, bytes)) {
        *out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(element));
        return true;
      }
      vm_fault(thread, "index %d of %d-byte elements outside the referenced variables", num_to_int(thread->index),
               thread->element_size);
      return false;
    }
    default:
      return false;
  }
}

// The array a mode-4 place holds: its item pointer, read from the place.
bool place_array(vm_thread* thread, const place& p, script_ref_item** out) {
  if (!region_holds(p.where, static_cast<int64_t>(reinterpret_cast<uintptr_t>(p.address)), 4)) {
    vm_fault(thread, "an array read outside its variables");
    return false;
  }
  *out = vm_live_array(thread, load32(p.address), "an element");
  return *out != nullptr;
}

// Reads the value of a place through the address mode into `value`; answers
// its byte count. A read outside the place gives zeros with a fault.
uint32_t read_place(vm_thread* thread, const place& p, const uint8_t* stack_top, uint32_t v, uint8_t* value) {
  const uint32_t mode = thread->address_mode;
  thread->address_mode = vm_mode_direct;
  if (mode == vm_mode_reference) {
    store32(value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.address)));
    return 4;
  }
  std::memset(value, 0, script_value_max_bytes);
  if (mode == vm_mode_array_element) {
    script_ref_item* item;
    if (place_array(thread, p, &item)) {
      script_ref_element element = script_array_read(thread, item, num_to_uint_bits(thread->index));
      std::memcpy(value, element.bytes, v);
    }
    return v;
  }
  thread->address_mode = mode;
  uint8_t* from;
  bool ok = mode_address(thread, p, stack_top, v, &from);
  thread->address_mode = vm_mode_direct;
  if (ok) std::memcpy(value, from, v);
  return v;
}

// Writes the bytes on top of the stack to a place through the address mode
// and drops them (mode 3 leaves the value where it is). A write outside the
// place is dropped with a fault.
void write_place(vm_thread* thread, const place& p, const uint8_t* stack_top, uint32_t v) {
  script_stack* stack = &thread->stack;
  const uint32_t mode = thread->address_mode;
  if (mode == vm_mode_reference) {
    thread->address_mode = vm_mode_direct;
    return;
  }
  uint32_t bytes = v;
  if (mode != vm_mode_direct) {
    if (thread->element_size < 0) {
      thread->address_mode = vm_mode_direct;
      vm_fault(thread, "a write of %d bytes", thread->element_size);
      return;
    }
    bytes = static_cast<uint32_t>(thread->element_size);
  }
  if (!script_stack_holds(stack, bytes)) {
    thread->address_mode = vm_mode_direct;
    return;
  }
  const uint8_t* source = stack->top - bytes;
  if (mode == vm_mode_array_element) {
    thread->address_mode = vm_mode_direct;
    script_ref_item* item;
    if (bytes > sizeof(script_ref_element)) {
      vm_fault(thread, "an array write of %u bytes", bytes);
    } else if (place_array(thread, p, &item)) {
      const uint32_t index = num_to_uint_bits(thread->index);
      // The bytes beyond the written ones keep their value: read, change,
      // write back (each checked against the count under the table's lock).
      script_ref_element element{};
      if (index < item->count) element = script_array_read(thread, item, index);
      if (!vm_thread_faulted(thread)) {
        std::memcpy(element.bytes, source, bytes);
        script_array_write(thread, item, index, element);
      }
    }
  } else {
    uint8_t* to;
    bool ok = mode_address(thread, p, stack_top, bytes, &to);
    thread->address_mode = vm_mode_direct;
    if (ok) std::memmove(to, source, bytes);
  }
  script_stack_drop(stack, static_cast<int32_t>(bytes));
}

// The place of a kind-7 operand: a member of the global instance of an
// object of the running executable.
bool global_member_place(vm_thread* thread, uint32_t operand, place* out) {
  const script_executable* exe = executable_of(thread->instance);
  const uint32_t object_index = operand >> 16;
  if (exe == nullptr || object_index >= exe->objects.size() || exe->objects[object_index] == nullptr ||
      exe->objects[object_index]->global_instance == nullptr) {
    vm_fault(thread, "a member of global object %u, which has no instance", object_index);
    return false;
  }
  const variable_block& block = exe->objects[object_index]->global_instance->variables;
  out->where = block_region(block);
  out->address = member_address(block, static_cast<int32_t>(operand & 0xFFFF));
  return true;
}

bool global_variable_place(vm_thread* thread, uint32_t operand, place* out) {
  out->address = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(operand));
  out->global_variable = true;
  if (global_variable_region(out->address, &out->where)) return true;
  vm_fault(thread, "a global variable at 0x%08x outside the variable files", operand);
  return false;
}

inline region stack_region(const vm_thread* thread, const uint8_t* stack_top) {
  return {thread->stack.base, stack_top};
}

// ---- strings ----

// A text word from the stack names a text the thread may read: a string of
// the session's table, or else bytes up to a terminating zero that can all
// be read (texts of the executable and the texts natives hand over from the
// game live anywhere). A stray word (a number, an address of nothing) is
// refused with a fault rather than followed. The probe copies through the
// kernel, which answers a failed copy instead of a signal, a page at a time.
inline constexpr uint32_t text_probe_limit = 1u << 16;

// True when the `bytes` at `at` can be read; unknown (the call refused by
// the kernel or a sandbox) counts as readable, as the machine always took
// a text.
bool bytes_readable(uintptr_t at, uint32_t bytes, char* copy, ssize_t* got) {
  iovec local{copy, bytes};
  iovec remote{reinterpret_cast<void*>(at), bytes};
  *got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (*got >= 0) return true;
  return errno != EFAULT;
}

#if defined(VM_ADDRESS_SANITIZER)
// Under the address sanitizer its own shadow memory is readable to the
// kernel yet no text, and a read of poisoned bytes is a report: a text must
// also have readable shadow that says its bytes may be read.
bool sanitizer_allows(const char* text, uint32_t length) {
  size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(text) >> scale) + offset;
  const uintptr_t last = ((reinterpret_cast<uintptr_t>(text) + length - 1) >> scale) + offset;
  char copy[64];
  for (uintptr_t at = first; at <= last; at += sizeof copy) {
    const uint32_t bytes = static_cast<uint32_t>(last - at + 1 < sizeof copy ? last - at + 1 : sizeof copy);
    ssize_t got;
    if (!bytes_readable(at, bytes, copy, &got) || (got >= 0 && got < static_cast<ssize_t>(bytes))) return false;
  }
  return __asan_region_is_poisoned(const_cast<char*>(text), length) == nullptr;
}
#else
bool sanitizer_allows(const char*, uint32_t) { return true; }
#endif

bool text_readable(const char* text) {
  if (script_ref_item_of_text(text) != nullptr) return true;
  char copy[256];
  uintptr_t at = reinterpret_cast<uintptr_t>(text);
  for (uint32_t probed = 0; probed < text_probe_limit;) {
    const uint32_t to_page_end = 4096 - static_cast<uint32_t>(at & 4095);
    const uint32_t bytes = to_page_end < sizeof copy ? to_page_end : static_cast<uint32_t>(sizeof copy);
    ssize_t got;
    if (!bytes_readable(at, bytes, copy, &got)) return false;
    if (got < 0) return true;
    if (const void* zero = std::memchr(copy, 0, static_cast<size_t>(got)))
      return sanitizer_allows(text, probed + static_cast<uint32_t>(static_cast<const char*>(zero) - copy) + 1);
    if (got < static_cast<ssize_t>(bytes)) return false;
    at += bytes;
    probed += bytes;
  }
  return false;
}

// True when a zero lies at or after `text` and before `end`, all readable.
// Natives take a text on nearly every call, so the bytes are looked at 16
// aligned ones at a time: an aligned block never reaches into another page,
// and bytes of it outside the text are masked off or lie past `end`. The
// address sanitizer would take the block's outside bytes for a bad read.
inline bool zero_before(const char* text, uintptr_t end) {
  const auto at = reinterpret_cast<uintptr_t>(text);
#if defined(VM_ADDRESS_SANITIZER)
  return std::memchr(text, 0, end - at) != nullptr;
#else
  auto zeros_of = [](uintptr_t block) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
  };
  uintptr_t block = at & ~static_cast<uintptr_t>(15);
  uint32_t zeros = zeros_of(block) & (~0u << (at - block));
  while (zeros == 0) {
    block += 16;
    if (block >= end) return false;
    zeros = zeros_of(block);
  }
  return block + static_cast<uint32_t>(__builtin_ctz(zeros)) < end;
#endif
}

// Texts of the executable are linked string operands: they lie in the
// loaded image of the thread's executable, which runs from its record to the
// end of its code block (the image's last part) and is all readable while a
// thread of it runs. A zero before the block's end settles it without a
// probe; a text that runs on past it goes the long way.
inline bool text_in_image(const vm_thread* thread, const char* text) {
  const script_executable* exe = thread != nullptr ? executable_of(thread->instance) : nullptr;
  if (exe == nullptr || (exe->flags & script_executable_in_pack) == 0 || exe->code == nullptr) return false;
  const auto at = reinterpret_cast<uintptr_t>(text);
  const auto begin = reinterpret_cast<uintptr_t>(exe);
  const auto end = reinterpret_cast<uintptr_t>(exe->code) + exe->code_size;
  if (at < begin || at >= end) return false;
  return zero_before(text, end);
}

// The text of a stack word, or null with a fault naming the operation.
const char* readable_text(vm_thread* thread, uint32_t word, const char* what) {
  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
  if (text == nullptr) {
    vm_fault(thread, "a null text %s", what);
    return nullptr;
  }
  if (VM_LIKELY(text_in_image(thread, text))) return text;
  if (!text_readable(text)) {
    vm_fault(thread, "a text %s at 0x%08x, which is no text", what, word);
    return nullptr;
  }
  return text;
}

// Stores a new string in the local the compiled code keeps for its release
// and pushes it.
void keep_and_push_string(vm_thread* thread, uint8_t* stack_top, int16_t local, char* text) {
  script_stack* stack = &thread->stack;
  const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
  const int64_t slot = static_cast<int64_t>(reinterpret_cast<uintptr_t>(stack_top)) + local;
  if (region_holds(stack_region(thread, stack_top), slot, 4))
    store32(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(slot)), word);
  else
    vm_fault(thread, "a string kept in local %d outside the stack", local);
  script_stack_push_word(stack, word);
}

VM_NOINLINE void op_number_to_text(vm_thread* thread, uint8_t* stack_top, int16_t local, bool integer) {
  // The buffer is the handler's own: threads run on several OS threads.
  char text[1024];
  const float x = script_stack_pop_num(&thread->stack);
  if (integer) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(num_to_int(x)));
  } else {
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", 3);
    std::snprintf(text, sizeof text, format, static_cast<double>(x));
  }
  keep_and_push_string(thread, stack_top, local, concat_script_strings(nullptr, text, ""));
}

VM_NOINLINE void op_concat(vm_thread* thread, uint8_t* stack_top, int16_t local) {
  script_stack* stack = &thread->stack;
  if (!script_stack_holds(stack, 8)) return;
  const uint32_t b_word = script_stack_pop_word(stack);
  const uint32_t a_word = script_stack_pop_word(stack);
  // A null text joins as nothing, as the table's join takes it.
  const char* a = a_word != 0 ? readable_text(thread, a_word, "joined") : nullptr;
  if (a_word != 0 && a == nullptr) return;
  const char* b = b_word != 0 ? readable_text(thread, b_word, "joined") : nullptr;
  if (b_word != 0 && b == nullptr) return;
  keep_and_push_string(thread, stack_top, local, concat_script_strings(nullptr, a, b));
}

VM_NOINLINE void op_text_compare(vm_thread* thread, uint32_t kind, uint32_t operand, bool equal) {
  script_stack* stack = &thread->stack;
  const char* b;
  if (kind == script_kind_none) {
    if (!script_stack_holds(stack, 8)) return;
    const uint32_t word = script_stack_pop_word(stack);
    b = word != 0 ? readable_text(thread, word, "compared") : nullptr;
  } else if (kind == script_kind_string) {
    // A linked text operand: the address of a string of the executable.
    if (!script_stack_holds(stack, 4)) return;
    b = reinterpret_cast<const char*>(static_cast<uintptr_t>(operand));
  } else {
    return;
  }
  const uint32_t a_word = load32(stack->top - 4);
  const char* a = a_word != 0 && b != nullptr ? readable_text(thread, a_word, "compared") : nullptr;
  if (a == nullptr || b == nullptr) {
    vm_fault(thread, "a null text compared");
    store32(stack->top - 4, 0);
    return;
  }
  store32(stack->top - 4, bool_num_word((std::strcmp(a, b) == 0) == equal));
}

// ---- instructions on places, out of the hot path ----

// The place that a push or pop_store of kinds 5, 6, 7 and 12 reads or
// writes; false when there is none. A member of a null reference reads
// nothing and is a fault to write.
bool operand_place(vm_thread* thread, uint32_t kind, uint32_t operand, uint8_t* stack_top, bool writing, place* p) {
  switch (kind) {
    case script_kind_local:
      p->address = stack_top + static_cast<int16_t>(operand);
      p->where = stack_region(thread, stack_top);
      return true;
    case script_kind_member: {
      auto* r = reinterpret_cast<script_instance*>(static_cast<uintptr_t>(script_stack_pop_word(&thread->stack)));
      if (vm_thread_faulted(thread)) {
        if (!writing) thread->address_mode = vm_mode_direct;
        return false;
      }
      if (r == nullptr) {
        thread->address_mode = vm_mode_direct;
        if (writing) vm_fault(thread, "a member written through a null reference");
        return false;
      }
      if (!vm_names_an_instance(thread, r, "a member")) {
        thread->address_mode = vm_mode_direct;
        return false;
      }
      p->address = member_address(r->variables, static_cast<int16_t>(operand));
      p->where = block_region(r->variables);
      return true;
    }
    case script_kind_global_member:
      return global_member_place(thread, operand, p);
    case script_kind_shared_var:
      return global_variable_place(thread, operand, p);
    default:
      return false;
  }
}

// push kinds 5, 6, 7 and 12 through the address mode.
VM_NOINLINE void op_push_place(vm_thread* thread, uint32_t kind, uint32_t operand, uint32_t v) {
  script_stack* stack = &thread->stack;
  uint8_t* const stack_top = stack->top;
  place p;
  if (!operand_place(thread, kind, operand, stack_top, false, &p)) return;
  uint8_t value[script_value_max_bytes];
  uint32_t bytes;
  if (p.global_variable) {
    recursive_lock_guard hold(&vm_global_variable_lock);
    bytes = read_place(thread, p, stack_top, v, value);
  } else {
    bytes = read_place(thread, p, stack_top, v, value);
  }
  script_stack_push(stack, value, bytes);
}

// pop_store kinds 5, 6, 7 and 12 through the address mode.
VM_NOINLINE void op_pop_store_place(vm_thread* thread, uint32_t kind, uint32_t operand, uint32_t v) {
  uint8_t* const stack_top = thread->stack.top;
  place p;
  if (!operand_place(thread, kind, operand, stack_top, true, &p)) return;
  if (p.global_variable) {
    recursive_lock_guard hold(&vm_global_variable_lock);
    write_place(thread, p, stack_top, v);
  } else {
    write_place(thread, p, stack_top, v);
  }
}

// store_keep: the top value copied to a place, kept on the stack; no
// address mode.
VM_NOINLINE void op_store_keep(vm_thread* thread, uint32_t kind, uint32_t operand, uint32_t v) {
  script_stack* stack = &thread->stack;
  uint8_t* const stack_top = stack->top;
  if (kind == script_kind_none) {
    if (script_stack_holds(stack, v)) script_stack_push(stack, stack_top - v, v);
    return;
  }
  region where;
  uint8_t* address;
  switch (kind) {
    case script_kind_local:
      address = stack_top + static_cast<int16_t>(operand);
      where = stack_region(thread, stack_top);
      break;
    case script_kind_member: {
      auto* r = reinterpret_cast<script_instance*>(static_cast<uintptr_t>(script_stack_pop_word(stack)));
      if (vm_thread_faulted(thread)) return;
      if (r == nullptr) {
        vm_fault(thread, "a member written through a null reference");
        return;
      }
      if (!vm_names_an_instance(thread, r, "a member")) return;
      address = member_address(r->variables, static_cast<int16_t>(operand));
      where = block_region(r->variables);
      break;
    }
    case script_kind_global_member: {
      place p;
      if (!global_member_place(thread, operand, &p)) return;
      address = p.address;
      where = p.where;
      break;
    }
    default:
      return;
  }
  if (!script_stack_holds(stack, v)) return;
  if (!region_holds(where, static_cast<int64_t>(reinterpret_cast<uintptr_t>(address)), v)) {
    vm_fault(thread, "a place of %u bytes outside its variables", v);
    return;
  }
  std::memmove(address, stack->top - v, v);
}

// push_member_of_local and store_member_of_local: a member of the instance
// held in a local.
VM_NOINLINE void op_member_of_local(vm_thread* thread, uint32_t operand, uint32_t v, bool store) {
  script_stack* stack = &thread->stack;
  uint8_t* const stack_top = stack->top;
  const int64_t slot = static_cast<int64_t>(reinterpret_cast<uintptr_t>(stack_top)) + static_cast<int16_t>(operand);
  if (!region_holds(stack_region(thread, stack_top), slot, 4)) {
    vm_fault(thread, "local %d outside the stack", static_cast<int16_t>(operand));
    return;
  }
  auto* r = reinterpret_cast<script_instance*>(
      static_cast<uintptr_t>(load32(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(slot)))));
  const int16_t member = static_cast<int16_t>(operand >> 16);
  if (r == nullptr) {
    if (store) vm_fault(thread, "a member written through a null reference");
    return;  // a member of nothing reads nothing, as a member operand does
  }
  if (!vm_names_an_instance(thread, r, "a member of a local")) return;
  uint8_t* address = variable_block_place(&r->variables, member, v);
  if (store) {
    if (!script_stack_holds(stack, v)) return;
    if (address != nullptr)
      std::memmove(address, stack->top - v, v);
    else
      vm_fault(thread, "member %d of %u bytes outside the instance's variables", member, v);
    script_stack_drop(stack, static_cast<int32_t>(v));
    return;
  }
  uint8_t value[script_value_max_bytes] = {};
  if (address != nullptr)
    std::memcpy(value, address, v);
  else
    vm_fault(thread, "member %d of %u bytes outside the instance's variables", member, v);
  script_stack_push(stack, value, v);
}

// ---- calls ----

// Frames come and go with every call, so each OS thread keeps a few of the
// pool's frames at hand and a call does not take the pool's lock; they go
// back to the pool when the OS thread ends.
struct frames_at_hand {
  vm_thread_flow_stack_element* first = nullptr;
  uint32_t count = 0;
  ~frames_at_hand() {
    while (vm_thread_flow_stack_element* frame = first) {
      first = frame->next;
      vm_thread_flow_stack_element_pool.give_back(frame);
    }
  }
};
inline constexpr uint32_t frames_kept_at_hand = 64;
thread_local frames_at_hand spare_frames;

// A call that passes no bytes on the stack grows nothing but the frames, so
// a script that recurses without end would take frames until memory runs
// out. Far more frames than all threads together ever hold means that.
inline constexpr uint32_t frames_in_use_limit = 1u << 16;

VM_NOINLINE vm_thread_flow_stack_element* take_pool_frame() {
  if (vm_thread_flow_stack_element_pool.in_use() >= frames_in_use_limit) return nullptr;
  return static_cast<vm_thread_flow_stack_element*>(vm_thread_flow_stack_element_pool.take());
}

inline vm_thread_flow_stack_element* take_frame() {
  frames_at_hand& spare = spare_frames;
  if (vm_thread_flow_stack_element* frame = spare.first) {
    spare.first = frame->next;
    --spare.count;
    return frame;
  }
  return take_pool_frame();
}

inline void give_back_frame(vm_thread_flow_stack_element* frame) {
  frames_at_hand& spare = spare_frames;
  if (spare.count < frames_kept_at_hand) {
    frame->next = spare.first;
    spare.first = frame;
    ++spare.count;
    return;
  }
  vm_thread_flow_stack_element_pool.give_back(frame);
}

// Pushes a call frame and enters `function`; false with a fault when the
// arguments are not on the stack or no frame can be had.
__attribute__((always_inline)) inline bool enter_function(vm_thread* thread, script_function* function,
                                                          const uint16_t* return_address) {
  script_stack* stack = &thread->stack;
  const uint32_t argument_bytes = function->argument_bytes;
  // A fault names the call: the thread's pc is its end.
  if (VM_UNLIKELY(script_stack_depth(stack) < argument_bytes)) {
    thread->pc = return_address;
    script_stack_holds(stack, argument_bytes);
    return false;
  }
  if (VM_UNLIKELY(function->code == 0)) {
    thread->pc = return_address;
    vm_fault(thread, "a call of a function without code");
    return false;
  }
  vm_thread_flow_stack_element* frame = take_frame();
  if (VM_UNLIKELY(frame == nullptr)) {
    thread->pc = return_address;
    vm_fault(thread, "no call frame to be had (%u in use): a recursion without end?",
             vm_thread_flow_stack_element_pool.in_use());
    return false;
  }
  frame->return_address = return_address;
  frame->saved_this = thread->this_instance;
  frame->next = thread->frames;
  thread->frames = frame;
  const bool global = function->owner != nullptr && (function->owner->flags & script_object_global) != 0;
  if (global || argument_bytes < 4)
    thread->this_instance = nullptr;
  else
    thread->this_instance =
        reinterpret_cast<script_instance*>(static_cast<uintptr_t>(load32(stack->top - argument_bytes)));
  thread->pc = function->code_address();
  return true;
}

// The function of the object that the receiver really is, bound by the
// signature of the one named.
VM_NOINLINE script_function* bind_method(vm_thread* thread, script_function* named) {
  script_stack* stack = &thread->stack;
  if (named == nullptr) {
    vm_fault(thread, "a method call of no function");
    return nullptr;
  }
  if (named->argument_bytes < 4) {
    vm_fault(thread, "a method call without a receiver");
    return nullptr;
  }
  if (!script_stack_holds(stack, named->argument_bytes)) return nullptr;
  auto* receiver =
      reinterpret_cast<script_instance*>(static_cast<uintptr_t>(load32(stack->top - named->argument_bytes)));
  if (receiver == nullptr) {
    vm_fault(thread, "a method call on a null reference");
    return nullptr;
  }
  if (!vm_names_an_instance(thread, receiver, "a method call")) return nullptr;
  if (receiver->object == nullptr) {
    vm_fault(thread, "a method call on an instance of no object");
    return nullptr;
  }
  script_object* object = receiver->object;
  const int32_t number = object->find_function_by_signature(named->signature_hash);
  script_function* bound = number >= 0 ? object->get_function(number) : nullptr;
  if (bound == nullptr) {
    vm_fault(thread, "a method call of 0x%08x that the receiver's object lacks", named->signature_hash);
    return nullptr;
  }
  return bound;
}

// Back to the caller; false when the outermost function returned (the
// thread has ended).
inline bool leave_function(vm_thread* thread) {
  vm_thread_flow_stack_element* frame = thread->frames;
  if (frame == nullptr) {
    thread->pc = nullptr;
    return false;
  }
  thread->pc = frame->return_address;
  thread->this_instance = frame->saved_this;
  thread->frames = frame->next;
  give_back_frame(frame);
  return true;
}

// The operand formats of the kinds: how many words follow the header and how
// they make the operand.
enum : uint8_t {
  format_none,   // no words
  format_short,  // one word, the low half
  format_long,   // two words, high half first
  format_pair,   // kind 32: two words, the first the low half
  format_table,  // kinds 16 and 33: counted words, decoded by the shared decoder
};

constexpr uint8_t kind_format(uint32_t kind) {
  switch (kind) {
    case 1: case 2: case 7: case 8: case 9: case 10: case 11: case 12:
    case 17: case 18: case 19: case 26: case 27: case 30: case 31: case 34: case 35:
      return format_long;
    case 3: case 4: case 5: case 6:
      return format_short;
    case 32:
      return format_pair;
    case 16: case 33:
      return format_table;
    default:
      return format_none;
  }
}

// The operand of a counted table (kinds 16 and 33) and the instruction's
// words, checked against the code block; 0 when the table runs past it.
VM_NOINLINE uint32_t decode_counted(const code_range& code, const uint16_t* pc, uint32_t* operand,
                                    const uint16_t** table, uint16_t* trailing) {
  script_instruction d;
  if (!script_decode(code.begin, code.words, static_cast<uint32_t>(pc - code.begin), &d)) return 0;
  *operand = d.operand;
  *table = d.table;
  *trailing = d.trailing;
  return d.length_words;
}

struct kind_formats {
  uint8_t format[64];
  constexpr kind_formats() : format{} {
    for (uint32_t k = 0; k < 64; ++k) format[k] = kind_format(k);
  }
};
constexpr kind_formats formats{};

}  // namespace

// Natives take texts of the executable on nearly every call: those are
// settled here, without the calls to the general check.
const char* vm_readable_text(vm_thread* thread, uint32_t word, const char* what) {
  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
  if (VM_LIKELY(text != nullptr && text_in_image(thread, text))) return text;
  return readable_text(thread, word, what);
}

bool vm_reaches_variables(vm_thread* thread, const void* address, uint32_t bytes, const char* what) {
  const auto* at = static_cast<const uint8_t*>(address);
  region where;
  if (thread != nullptr && at != nullptr && region_of_pointer(thread, thread->stack.top, at, &where) &&
      region_holds(where, static_cast<int64_t>(reinterpret_cast<uintptr_t>(at)), bytes))
    return true;
  vm_fault(thread, "%s at 0x%08x, which is no variable the thread reaches", what,
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
  return false;
}

// Every opcode in order from 1; each has a label that decodes its operand
// and one behind the decode that the checked decoder enters.
#define VM_OPCODES(X) X(add) X(bit_and) X(jump_if_false) X(jump_if_false_keep) X(jump) X(call_native) X(call) \
   X(start_thread) X(start_thread_on) X(decrement) X(divide) X(store_keep) X(equal) X(greater_equal) X(greater) \
   X(increment) X(kill_threads) X(less_equal) X(logical_not) X(less) X(modulo) X(multiply) X(not_equal) X(negate) \
   X(bit_not) X(bit_or) X(pop_store) X(push) X(return) X(shift_left) X(shift_right) X(adjust_stack) \
   X(reserve_zeroed) X(subtract) X(bit_xor) X(add_callback_on) X(add_callback) X(add_callback_on_once) \
   X(add_callback_once) X(add_callback_on_once_by_signature) X(add_callback_on_by_signature) \
   X(kill_function_threads_of) X(kill_threads_tree) X(kill_function_threads_tree_of) X(yield) X(index) X(int_to_str) \
   X(num_to_str) X(concat) X(str_equal) X(str_not_equal) X(switch) X(nop_53) X(adjust_and_return) X(index_through) \
   X(reference) X(new_array) X(new_instance_array) X(release_array) X(array_append) X(array_pop) X(array_size) \
   X(array_element) X(array_clear) X(raise_script_event) X(destroy_when_idle) X(num_to_uint) X(uint_to_num) \
   X(nop_69) X(remove_callbacks) X(remove_callbacks_of) X(raise_script_event_with_data) X(nop_73) X(call_method) \
   X(increment_local) X(decrement_local) X(greater_than_local) X(array_element_at_local) X(index_at_local) \
   X(add_local) X(subtract_local) X(multiply_local) X(push_member_of_local) X(store_member_of_local) X(push_num) \
   X(push_block) X(push_word) X(index_imm) X(index_imm_vector) X(array_element_imm) X(array_element_imm_vector) \
   X(greater_than_num) X(equal_num) X(less_than_num) X(less_equal_num) X(push_local_is_zero) X(push_is_alive) \
   X(push_word_98) X(copy_to_local) X(release_local) X(add_ref) X(release_top) X(add_ref_elements) \
   X(release_elements) X(release_and_clear_elements) X(release_string_array) X(new_string_array)

bool vm_execute(vm_thread* thread) {
  script_stack* const stack = &thread->stack;
  thread->address_mode = vm_mode_direct;
  thread->element_size = 0;
  thread->index = 0.0f;
  thread->operand = 0;
  if (vm_thread_faulted(thread)) return true;

  const uint16_t* pc = thread->pc;
  if (pc == nullptr) return true;
  code_range code;
  if (!find_code_range(thread, pc, &code)) {
    vm_fault(thread, "the program counter lies outside every executable's code");
    return true;
  }
  // The last word an instruction of up to three words may start at without
  // the checked decode; later ones, tables and anything outside take it.
  const uint16_t* fast_end = code.words >= 3 ? code.begin + code.words - 3 : nullptr;

  uint8_t* top = stack->top;
  uint8_t* base = stack->base;
  uint8_t* limit = base + stack->capacity;

  // The decoded instruction. A kind without operand words leaves the
  // operand as the previous instruction had it; the load refuses a jump of
  // such a kind (its offset would not be the one checked), so only values
  // and offsets bounded where they are used can come from it.
  uint32_t header = 0, kind = 0, value_bytes = 0, operand = 0;
  const uint16_t* table = nullptr;
  uint16_t trailing = 0;
  const uint16_t* instruction = pc;  // the start of a call_native, for its repeat
  vm_step step = vm_step::next;

#define VM_FETCH_ENTRY(name) &&op_##name,
#define VM_UNUSED4(label) label, label, label, label
  static const void* const fetch_table[128] = {
      &&op_none, VM_OPCODES(VM_FETCH_ENTRY) VM_UNUSED4(&&op_none), VM_UNUSED4(&&op_none),
      VM_UNUSED4(&&op_none), VM_UNUSED4(&&op_none), VM_UNUSED4(&&op_none)};
  static_assert(script_opcode_max == 107, "20 unused opcodes follow the 107");

#define VM_SAVE() (stack->top = top)
  // A fault names the instruction that ends at the thread's pc.
#define VM_FAULT(...)                \
  do {                               \
    thread->pc = pc;                 \
    vm_fault(thread, __VA_ARGS__);   \
  } while (0)
#define VM_LOAD() (top = stack->top, base = stack->base, limit = stack->base + stack->capacity)
  // The next instruction in sequence (only a block's end stops the fast path).
#define VM_NEXT()                                          \
  do {                                                     \
    if (VM_UNLIKELY(pc > fast_end)) goto decode_checked;   \
    header = *pc;                                          \
    goto* fetch_table[(header >> 8) & 0x7F];               \
  } while (0)
  // After a jump, a call or a return pc may lie anywhere.
#if defined(RUVADE_SCRIPT_STEP_LIMIT)
#define VM_STEP()                                                \
  do {                                                           \
    if (VM_UNLIKELY(steps_left == 0)) {                          \
      VM_FAULT("the run has no steps left: a loop without end?"); \
      goto faulted;                                              \
    }                                                            \
    --steps_left;                                                \
  } while (0)
#else
#define VM_STEP() \
  do {            \
  } while (0)
#endif
#define VM_NEXT_JUMPED()                                      \
  do {                                                        \
    VM_STEP();                                                \
    if (VM_UNLIKELY(pc < code.begin)) goto decode_checked;    \
    VM_NEXT();                                                \
  } while (0)
  // After work out of the hot path, which may have faulted the thread.
#define VM_NEXT_CHECKED()                           \
  do {                                              \
    if (VM_UNLIKELY(thread->faulted)) goto faulted; \
    VM_NEXT();                                      \
  } while (0)
#define VM_DECODE()                                                                 \
  {                                                                                 \
    kind = (header >> 2) & 63;                                                      \
    value_bytes = (header & 3) * 4;                                                 \
    const uint32_t format_ = formats.format[kind];                                  \
    if (format_ == format_short) {                                                  \
      operand = pc[1];                                                              \
      pc += 2;                                                                      \
    } else if (format_ == format_long) {                                            \
      operand = static_cast<uint32_t>(pc[1]) << 16 | pc[2];                         \
      pc += 3;                                                                      \
    } else if (format_ == format_none) {                                            \
      pc += 1;                                                                      \
    } else if (format_ == format_pair) {                                            \
      operand = static_cast<uint32_t>(pc[2]) << 16 | pc[1];                         \
      pc += 3;                                                                      \
    } else {                                                                        \
      const uint32_t words_ = decode_counted(code, pc, &operand, &table, &trailing); \
      if (words_ == 0) goto ran_off;                                                \
      pc += words_;                                                                 \
    }                                                                               \
  }
#define VM_OP(name) \
  op_##name:        \
  VM_DECODE()
#define VM_PUBLISH(op)                 \
  do {                                 \
    thread->opcode = (op);             \
    thread->kind = kind;               \
    thread->operand = operand;         \
    thread->table = table;             \
    thread->trailing = trailing;       \
    thread->value_bytes = value_bytes; \
  } while (0)
  // A call out of the loop: the stack and pc are the thread's during it.
#define VM_OUT(call)   \
  do {                 \
    VM_SAVE();         \
    thread->pc = pc;   \
    call;              \
    VM_LOAD();         \
    pc = thread->pc;   \
  } while (0)
#define VM_NEED(bytes)                                            \
  if (VM_UNLIKELY(static_cast<uint32_t>(top - base) < (bytes))) { \
    VM_SAVE();                                                    \
    thread->pc = pc;                                              \
    script_stack_holds(stack, (bytes));                           \
    goto faulted;                                                 \
  }
#define VM_PUSH_WORD(w)                       \
  do {                                        \
    const uint32_t pushed_ = (w);             \
    if (VM_LIKELY(limit - top >= 4)) {        \
      store32(top, pushed_);                  \
      top += 4;                               \
    } else {                                  \
      VM_SAVE();                              \
      thread->pc = pc;                        \
      script_stack_push_word(stack, pushed_); \
      VM_LOAD();                              \
      if (thread->faulted) goto faulted;      \
    }                                         \
  } while (0)
#define VM_JUMP(offset)                                        \
  do {                                                         \
    const int32_t by_ = (offset);                              \
    if (VM_UNLIKELY(by_ & 1)) {                                \
      VM_FAULT("a jump by an odd byte count (%d)", by_);       \
      goto faulted;                                            \
    }                                                          \
    pc += by_ / 2;                                             \
  } while (0)
  // A local slot of 4 bytes at the instruction's top + the operand.
#define VM_LOCAL(name)                                                            \
  uint8_t* name = top + static_cast<int16_t>(operand);                            \
  if (VM_UNLIKELY(name < base || name + 4 > top)) {                               \
    VM_FAULT("local %d outside the stack", static_cast<int16_t>(operand));         \
    goto faulted;                                                                 \
  }
  // Out-of-loop instructions answer how the run goes on.
#define VM_HANDLED(name, handler)                \
  VM_OP(name) {                                  \
    VM_PUBLISH(script_op_##name);                \
    VM_OUT(step = handler(thread));              \
    if (step == vm_step::ended) goto ended;      \
    if (step == vm_step::waiting) goto waiting;  \
  }                                              \
  VM_NEXT_CHECKED();

  // Kind 0: num; any other kind: uint.
#define VM_BINARY(name, num_expr, uint_expr)              \
  VM_OP(name) {                                           \
    VM_NEED(8);                                           \
    uint8_t* a_ = top - 8;                                \
    top -= 4;                                             \
    if (kind == script_kind_none) {                       \
      const float a = load_num(a_), b = load_num(top);    \
      store_num(a_, (num_expr));                          \
    } else {                                              \
      const uint32_t a = load32(a_), b = load32(top);     \
      store32(a_, (uint_expr));                           \
    }                                                     \
  }                                                       \
  VM_NEXT();
  // Nums are truncated to 32-bit integers for the bit operations.
#define VM_INT_BINARY(name, int_expr, uint_expr)                                \
  VM_OP(name) {                                                                 \
    VM_NEED(8);                                                                 \
    uint8_t* a_ = top - 8;                                                      \
    top -= 4;                                                                   \
    if (kind == script_kind_none) {                                             \
      const int32_t a = num_to_int(load_num(a_)), b = num_to_int(load_num(top)); \
      store_num(a_, int_num(int_expr));                                         \
    } else {                                                                    \
      const uint32_t a = load32(a_), b = load32(top);                           \
      store32(a_, (uint_expr));                                                 \
    }                                                                           \
  }                                                                             \
  VM_NEXT();
#define VM_COMPARE(name, op)                                     \
  VM_OP(name) {                                                  \
    VM_NEED(8);                                                  \
    uint8_t* a_ = top - 8;                                       \
    top -= 4;                                                    \
    if (kind == script_kind_none)                                \
      store32(a_, bool_num_word(load_num(a_) op load_num(top))); \
    else                                                         \
      store32(a_, load32(a_) op load32(top) ? 1u : 0u);          \
  }                                                              \
  VM_NEXT();
  // The top num against the num operand, in place.
#define VM_COMPARE_NUM(name, op)                                              \
  VM_OP(name) {                                                               \
    VM_NEED(4);                                                               \
    store32(top - 4, bool_num_word(load_num(top - 4) op word_num(operand)));  \
  }                                                                           \
  VM_NEXT();
#define VM_LOCAL_NUM(name, expr)        \
  VM_OP(name) {                         \
    VM_LOCAL(slot);                     \
    const float local = load_num(slot); \
    expr;                               \
  }                                     \
  VM_NEXT();
  // The top num with a local's, in place.
#define VM_TOP_WITH_LOCAL(name, expr)          \
  VM_OP(name) {                                \
    VM_NEED(4);                                \
    VM_LOCAL(slot);                            \
    const float local = load_num(slot);        \
    const float value = load_num(top - 4);     \
    expr;                                      \
  }                                            \
  VM_NEXT();
#define VM_ADDRESS_MODE_POPPED(name, mode)   \
  VM_OP(name) {                              \
    VM_NEED(4);                              \
    top -= 4;                                \
    thread->index = load_num(top);           \
    thread->element_size = static_cast<int16_t>(operand); \
    thread->address_mode = (mode);           \
  }                                          \
  VM_NEXT();
#define VM_ADDRESS_MODE_LOCAL(name, mode) \
  VM_OP(name) {                           \
    VM_LOCAL(slot);                       \
    thread->index = load_num(slot);       \
    thread->element_size = 4;             \
    thread->address_mode = (mode);        \
  }                                       \
  VM_NEXT();
#define VM_ADDRESS_MODE_IMMEDIATE(name, mode, size) \
  VM_OP(name) {                                     \
    thread->index = word_num(operand);              \
    thread->element_size = (size);                  \
    thread->address_mode = (mode);                  \
  }                                                 \
  VM_NEXT();
#define VM_NOTHING(name) \
  VM_OP(name) {}         \
  VM_NEXT();

  VM_NEXT_JUMPED();

  // ---- arithmetic ----
  VM_BINARY(add, a + b, a + b)
  VM_BINARY(subtract, a - b, a - b)
  VM_BINARY(multiply, a * b, a * b)
  VM_INT_BINARY(bit_and, a & b, a & b)
  VM_INT_BINARY(bit_or, a | b, a | b)
  VM_INT_BINARY(bit_xor, a ^ b, a ^ b)
  VM_INT_BINARY(shift_left, static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)), a << (b & 31))
  VM_INT_BINARY(shift_right, a >> (b & 31), a >> (b & 31))
  VM_COMPARE(greater_equal, >=)
  VM_COMPARE(greater, >)
  VM_COMPARE(less_equal, <=)
  VM_COMPARE(less, <)

  VM_OP(divide) {
    if (kind != script_kind_none && kind != script_kind_uint) VM_NEXT();
    VM_NEED(8);
    uint8_t* a_ = top - 8;
    top -= 4;
    if (kind == script_kind_none) {
      store_num(a_, load_num(a_) / load_num(top));
    } else if (load32(top) == 0) {
      store32(a_, 0);
      VM_FAULT("an unsigned division by zero");
      goto faulted;
    } else {
      store32(a_, load32(a_) / load32(top));
    }
  }
  VM_NEXT();

  VM_OP(modulo) {
    VM_NEED(8);
    uint8_t* a_ = top - 8;
    top -= 4;
    if (kind == script_kind_none) {
      const int32_t a = num_to_int(load_num(a_)), b = num_to_int(load_num(top));
      if (b == 0) {
        store_num(a_, 0.0f);
        VM_FAULT("a remainder by zero");
        goto faulted;
      } else if (b == -1) {
        // Every remainder by -1 is 0; computing it would trap on INT_MIN.
        if (a == INT32_MIN) debug_printf("script: the remainder of -2147483648 by -1 is taken as 0\n");
        store_num(a_, 0.0f);
      } else {
        store_num(a_, int_num(a % b));
      }
    } else if (load32(top) == 0) {
      store32(a_, 0);
      VM_FAULT("an unsigned remainder by zero");
      goto faulted;
    } else {
      store32(a_, load32(a_) % load32(top));
    }
  }
  VM_NEXT();

  VM_OP(equal) {
    if (kind == script_kind_num) {  // against the num operand, popping nothing
      VM_NEED(4);
      store32(top - 4, bool_num_word(load_num(top - 4) == word_num(operand)));
      VM_NEXT();
    }
    if (kind != script_kind_none && kind != script_kind_object && kind != script_kind_uint) VM_NEXT();
    VM_NEED(8);
    uint8_t* a_ = top - 8;
    top -= 4;
    if (kind == script_kind_none)
      store32(a_, bool_num_word(load_num(a_) == load_num(top)));
    else if (kind == script_kind_object)  // a null test of an object reference: b is not looked at
      store32(a_, bool_num_word(load32(a_) == 0));
    else
      store32(a_, load32(a_) == load32(top) ? 1u : 0u);
  }
  VM_NEXT();

  VM_OP(not_equal) {
    if (kind != script_kind_none && kind != script_kind_object && kind != script_kind_uint) VM_NEXT();
    VM_NEED(8);
    uint8_t* a_ = top - 8;
    top -= 4;
    if (kind == script_kind_none)
      store32(a_, bool_num_word(load_num(a_) != load_num(top)));
    else if (kind == script_kind_object)
      store32(a_, bool_num_word(load32(a_) != 0));
    else
      store32(a_, load32(a_) != load32(top) ? 1u : 0u);
  }
  VM_NEXT();

  VM_OP(increment) {
    if (kind != script_kind_none && kind != script_kind_uint) VM_NEXT();
    VM_NEED(4);
    if (kind == script_kind_none)
      store_num(top - 4, load_num(top - 4) + 1.0f);
    else
      store32(top - 4, load32(top - 4) + 1u);
  }
  VM_NEXT();

  VM_OP(decrement) {
    if (kind != script_kind_none && kind != script_kind_uint) VM_NEXT();
    VM_NEED(4);
    if (kind == script_kind_none)
      store_num(top - 4, load_num(top - 4) - 1.0f);
    else
      store32(top - 4, load32(top - 4) - 1u);
  }
  VM_NEXT();

  VM_OP(negate) {
    if (kind != script_kind_none) VM_NEXT();
    VM_NEED(4);
    store32(top - 4, load32(top - 4) ^ 0x80000000u);
  }
  VM_NEXT();

  VM_OP(bit_not) {
    if (kind != script_kind_none && kind != script_kind_uint) VM_NEXT();
    VM_NEED(4);
    if (kind == script_kind_none)
      store_num(top - 4, int_num(~num_to_int(load_num(top - 4))));
    else
      store32(top - 4, ~load32(top - 4));
  }
  VM_NEXT();

  VM_OP(logical_not) {
    VM_NEED(4);
    if (kind == script_kind_none)
      store32(top - 4, bool_num_word(load_num(top - 4) == 0.0f));
    else
      store32(top - 4, load32(top - 4) == 0 ? 1u : 0u);
  }
  VM_NEXT();

  VM_OP(num_to_uint) {
    VM_NEED(4);
    store32(top - 4, num_to_uint_bits(load_num(top - 4)));
  }
  VM_NEXT();

  VM_OP(uint_to_num) {
    VM_NEED(4);
    store_num(top - 4, static_cast<float>(load32(top - 4)));
  }
  VM_NEXT();

  // ---- jumps ----
  VM_OP(jump_if_false) {
    VM_NEED(4);
    top -= 4;
    if (load_num(top) != 0.0f) VM_NEXT();
    VM_JUMP(static_cast<int16_t>(operand));
  }
  VM_NEXT_JUMPED();

  VM_OP(jump_if_false_keep) {
    VM_NEED(4);
    if (load_num(top - 4) != 0.0f) VM_NEXT();
    VM_JUMP(static_cast<int16_t>(operand));
  }
  VM_NEXT_JUMPED();

  VM_OP(jump) { VM_JUMP(static_cast<int16_t>(operand)); }
  VM_NEXT_JUMPED();

  VM_OP(switch) {
    if (kind != script_kind_switch) VM_NEXT();
    VM_NEED(4);
    top -= 4;
    const int32_t i = num_to_int(load_num(top));
    const uint32_t n = operand & 0xFFFF;
    VM_JUMP(i >= 0 && static_cast<uint32_t>(i) < n ? table[i] : trailing);
  }
  VM_NEXT_JUMPED();

  // ---- values and places ----
  // push and pop_store test their usual kinds first: branches that follow
  // the code's own pattern predict better than one jump through a table.
  VM_OP(push) {
    if (kind == script_kind_local) {
      if (VM_LIKELY(thread->address_mode == vm_mode_direct && value_bytes == 4)) {
        VM_LOCAL(slot);
        VM_PUSH_WORD(load32(slot));
        VM_NEXT();
      }
      VM_OUT(op_push_place(thread, kind, operand, value_bytes));
      VM_NEXT_CHECKED();
    }
    if (kind < 32 && ((1u << script_kind_num | 1u << script_kind_string | 1u << script_kind_named_constant |
                       1u << script_kind_word | 1u << script_kind_thread) >> kind & 1u)) {
      VM_PUSH_WORD(operand);
      VM_NEXT();
    }
    switch (kind) {
      case script_kind_member:
      case script_kind_global_member:
      case script_kind_shared_var:
        VM_OUT(op_push_place(thread, kind, operand, value_bytes));
        VM_NEXT_CHECKED();
      case script_kind_object:
      case script_kind_object_31:
      case script_kind_object_34:
      case script_kind_object_35:
        VM_PUBLISH(script_op_push);
        VM_OUT(step = vm_op_push_instance(thread));
        if (step == vm_step::ended) goto ended;
        if (step == vm_step::waiting) goto waiting;
        VM_NEXT_CHECKED();
      default:
        VM_NEXT();
    }
  }

  VM_OP(pop_store) {
    if (kind == script_kind_local) {
      if (VM_LIKELY(thread->address_mode == vm_mode_direct && value_bytes == 4)) {
        VM_NEED(4);
        uint8_t* slot = top + static_cast<int16_t>(operand);
        if (VM_UNLIKELY(slot < base || slot + 4 > top)) {
          VM_FAULT("local %d outside the stack", static_cast<int16_t>(operand));
          goto faulted;
        }
        top -= 4;
        std::memcpy(slot, top, 4);
        VM_NEXT();
      }
      VM_OUT(op_pop_store_place(thread, kind, operand, value_bytes));
      VM_NEXT_CHECKED();
    }
    switch (kind) {
      case script_kind_member:
      case script_kind_global_member:
      case script_kind_shared_var:
        VM_OUT(op_pop_store_place(thread, kind, operand, value_bytes));
        VM_NEXT_CHECKED();
      case script_kind_none:
      case script_kind_num:
      case script_kind_string:
      case script_kind_thread:
        VM_SAVE();
        thread->pc = pc;
        script_stack_drop(stack, static_cast<int32_t>(value_bytes));
        VM_LOAD();
        VM_NEXT_CHECKED();
      case script_kind_object:
        VM_PUBLISH(script_op_pop_store);
        VM_OUT(step = vm_op_pop_store_instance(thread));
        if (step == vm_step::ended) goto ended;
        if (step == vm_step::waiting) goto waiting;
        VM_NEXT_CHECKED();
      default:
        VM_NEXT();
    }
  }

  VM_OP(store_keep) { VM_OUT(op_store_keep(thread, kind, operand, value_bytes)); }
  VM_NEXT_CHECKED();

  VM_OP(push_member_of_local) { VM_OUT(op_member_of_local(thread, operand, value_bytes, false)); }
  VM_NEXT_CHECKED();

  VM_OP(store_member_of_local) { VM_OUT(op_member_of_local(thread, operand, value_bytes, true)); }
  VM_NEXT_CHECKED();

  VM_OP(push_num) { VM_PUSH_WORD(operand); }
  VM_NEXT();
  VM_OP(push_word) { VM_PUSH_WORD(operand); }
  VM_NEXT();
  VM_OP(push_word_98) { VM_PUSH_WORD(operand); }
  VM_NEXT();

  VM_OP(push_block) {
    if (kind != script_kind_block) VM_NEXT();
    const uint32_t n = operand & 0xFFFF;
    uint8_t values[script_stack_largest];
    if (n * 4 > sizeof values) {
      VM_FAULT("a block of %u values, more than a stack holds", n);
      goto faulted;
    }
    for (uint32_t i = 0; i < n; ++i)
      store32(values + 4 * i, static_cast<uint32_t>(table[2 * i]) << 16 | table[2 * i + 1]);
    VM_SAVE();
    thread->pc = pc;
    script_stack_push(stack, values, n * 4);
    VM_LOAD();
  }
  VM_NEXT_CHECKED();

  VM_OP(adjust_stack) {
    VM_SAVE();
    thread->pc = pc;
    script_stack_adjust(stack, static_cast<int16_t>(operand));
    VM_LOAD();
  }
  VM_NEXT_CHECKED();

  VM_OP(reserve_zeroed) {
    VM_SAVE();
    thread->pc = pc;
    script_stack_adjust_zeroed(stack, static_cast<int16_t>(operand));
    VM_LOAD();
  }
  VM_NEXT_CHECKED();

  // ---- address modes ----
  VM_ADDRESS_MODE_POPPED(index, vm_mode_indexed)
  VM_ADDRESS_MODE_POPPED(index_through, vm_mode_indexed_through)
  VM_ADDRESS_MODE_POPPED(array_element, vm_mode_array_element)
  VM_OP(reference) { thread->address_mode = vm_mode_reference; }
  VM_NEXT();
  VM_ADDRESS_MODE_LOCAL(array_element_at_local, vm_mode_array_element)
  VM_ADDRESS_MODE_LOCAL(index_at_local, vm_mode_indexed)
  VM_ADDRESS_MODE_IMMEDIATE(index_imm, vm_mode_indexed, 4)
  VM_ADDRESS_MODE_IMMEDIATE(index_imm_vector, vm_mode_indexed, 12)
  VM_ADDRESS_MODE_IMMEDIATE(array_element_imm, vm_mode_array_element, 4)
  VM_ADDRESS_MODE_IMMEDIATE(array_element_imm_vector, vm_mode_array_element, 12)

  // ---- fused instructions ----
  VM_LOCAL_NUM(increment_local, store_num(slot, local + 1.0f))
  VM_LOCAL_NUM(decrement_local, store_num(slot, local - 1.0f))
  VM_TOP_WITH_LOCAL(greater_than_local, store32(top - 4, bool_num_word(value > local)))
  VM_TOP_WITH_LOCAL(add_local, store_num(top - 4, value + local))
  VM_TOP_WITH_LOCAL(subtract_local, store_num(top - 4, value - local))
  VM_TOP_WITH_LOCAL(multiply_local, store_num(top - 4, local * value))
  VM_OP(copy_to_local) {
    VM_NEED(4);
    VM_LOCAL(slot);
    std::memcpy(slot, top - 4, 4);
  }
  VM_NEXT();
  VM_OP(push_local_is_zero) {
    VM_LOCAL(slot);
    VM_PUSH_WORD(bool_num_word(load_num(slot) == 0.0f));
  }
  VM_NEXT();
  VM_COMPARE_NUM(greater_than_num, >)
  VM_COMPARE_NUM(equal_num, ==)
  VM_COMPARE_NUM(less_than_num, <)
  VM_COMPARE_NUM(less_equal_num, <=)

  // ---- strings ----
  VM_OP(int_to_str) {
    VM_NEED(4);
    VM_OUT(op_number_to_text(thread, top, static_cast<int16_t>(operand), true));
  }
  VM_NEXT_CHECKED();
  VM_OP(num_to_str) {
    VM_NEED(4);
    VM_OUT(op_number_to_text(thread, top, static_cast<int16_t>(operand), false));
  }
  VM_NEXT_CHECKED();
  VM_OP(concat) { VM_OUT(op_concat(thread, top, static_cast<int16_t>(operand))); }
  VM_NEXT_CHECKED();
  VM_OP(str_equal) { VM_OUT(op_text_compare(thread, kind, operand, true)); }
  VM_NEXT_CHECKED();
  VM_OP(str_not_equal) { VM_OUT(op_text_compare(thread, kind, operand, false)); }
  VM_NEXT_CHECKED();

  // ---- calls ----
  // Only a linked operand of its kind is an address to call through: any
  // other kind would make a number or a text into one.
  VM_OP(call) {
    auto* function = reinterpret_cast<script_function*>(static_cast<uintptr_t>(operand));
    if (kind != script_kind_function || function == nullptr) {
      VM_FAULT("a call of no function");
      goto faulted;
    }
    VM_SAVE();
    if (!enter_function(thread, function, pc)) goto faulted;
    pc = thread->pc;
  }
  VM_NEXT_JUMPED();

  VM_OP(call_method) {
    if (kind != script_kind_function) {
      VM_FAULT("a method call of no function");
      goto faulted;
    }
    VM_SAVE();
    thread->pc = pc;
    script_function* function =
        bind_method(thread, reinterpret_cast<script_function*>(static_cast<uintptr_t>(operand)));
    if (function == nullptr || !enter_function(thread, function, pc)) goto faulted;
    pc = thread->pc;
  }
  VM_NEXT_JUMPED();

  VM_OP(adjust_and_return) {
    const int32_t by = static_cast<int16_t>(operand);
    if (VM_LIKELY(by <= 0 && static_cast<uint32_t>(top - base) >= static_cast<uint32_t>(-by))) {
      top += by;
    } else {
      VM_SAVE();
      thread->pc = pc;
      if (!script_stack_adjust(stack, by)) goto faulted;
      VM_LOAD();
    }
    VM_SAVE();
    if (!leave_function(thread)) goto ended;
    pc = thread->pc;
  }
  VM_NEXT_JUMPED();

  VM_OP(return) {
    if (!leave_function(thread)) goto ended;
    pc = thread->pc;
  }
  VM_NEXT_JUMPED();

  op_call_native:
  instruction = pc;
  VM_DECODE() {
    if (kind != script_kind_native || operand == 0) {
      VM_FAULT("a call of a native that is not there");
      goto faulted;
    }
    const uint32_t depth = static_cast<uint32_t>(top - base);
    VM_PUBLISH(script_op_call_native);
    bool finished;
    VM_OUT(finished = call_native(operand, stack));
    if (thread->faulted) goto faulted;
    if (!finished) {
      // Called again in the next run with the arguments back in place: the
      // stack may have moved while it grew, so the depth is restored.
      stack->top = stack->base + depth;
      thread->pc = instruction;
      thread->resumed = 1;
      return false;
    }
    thread->resumed = 0;
  }
  VM_NEXT();

  VM_OP(yield) { goto waiting; }

  // ---- the instructions out of the loop ----
  VM_HANDLED(start_thread, vm_op_start_thread)
  VM_HANDLED(start_thread_on, vm_op_start_thread_on)
  VM_HANDLED(kill_threads, vm_op_kill_threads)
  VM_HANDLED(kill_function_threads_of, vm_op_kill_function_threads_of)
  VM_HANDLED(kill_threads_tree, vm_op_kill_threads_tree)
  VM_HANDLED(kill_function_threads_tree_of, vm_op_kill_function_threads_tree_of)
  VM_HANDLED(push_is_alive, vm_op_push_is_alive)
  VM_HANDLED(destroy_when_idle, vm_op_destroy_when_idle)
  VM_HANDLED(add_callback_on, vm_op_add_callback)
  VM_HANDLED(add_callback, vm_op_add_callback)
  VM_HANDLED(add_callback_on_once, vm_op_add_callback)
  VM_HANDLED(add_callback_once, vm_op_add_callback)
  VM_HANDLED(add_callback_on_once_by_signature, vm_op_add_callback)
  VM_HANDLED(add_callback_on_by_signature, vm_op_add_callback)
  VM_HANDLED(remove_callbacks, vm_op_remove_callbacks)
  VM_HANDLED(remove_callbacks_of, vm_op_remove_callbacks)
  VM_HANDLED(raise_script_event, vm_op_raise_event)
  VM_HANDLED(raise_script_event_with_data, vm_op_raise_event)
  VM_HANDLED(new_array, vm_op_new_array)
  VM_HANDLED(new_instance_array, vm_op_new_array)
  VM_HANDLED(new_string_array, vm_op_new_array)
  VM_HANDLED(release_array, vm_op_release_array)
  VM_HANDLED(release_string_array, vm_op_release_array)
  VM_HANDLED(array_append, vm_op_array_append)
  VM_HANDLED(array_pop, vm_op_array_pop)
  VM_HANDLED(array_size, vm_op_array_size)
  VM_HANDLED(array_clear, vm_op_array_clear)
  VM_HANDLED(release_local, vm_op_references)
  VM_HANDLED(add_ref, vm_op_references)
  VM_HANDLED(release_top, vm_op_references)
  VM_HANDLED(add_ref_elements, vm_op_references)
  VM_HANDLED(release_elements, vm_op_references)
  VM_HANDLED(release_and_clear_elements, vm_op_references)

  // The three no-operations and every opcode outside 1 to 107.
  VM_NOTHING(nop_53)
  VM_NOTHING(nop_69)
  VM_NOTHING(nop_73)
  VM_NOTHING(none)

decode_checked: {
  // Near the block's end or outside it: the shared decoder checks the
  // instruction's words against the block, and a pc in no block ends the
  // thread. The instruction then decodes as usual: its words are there.
  script_instruction d;
  const uint32_t at = static_cast<uint32_t>(pc - code.begin);
  if (at >= code.words || !script_decode(code.begin, code.words, at, &d)) {
    if (!find_code_range(thread, pc, &code) ||
        !script_decode(code.begin, code.words, static_cast<uint32_t>(pc - code.begin), &d))
      goto ran_off;
    fast_end = code.words >= 3 ? code.begin + code.words - 3 : nullptr;
  }
  header = *pc;
  goto* fetch_table[(header >> 8) & 0x7F];
}

ran_off:
  thread->pc = pc;
  vm_fault(thread, "the program counter ran past the end of the executable's code");
faulted:
  VM_SAVE();
  thread->pc = pc;
  return true;
ended:
  VM_SAVE();
  return true;
waiting:
  VM_SAVE();
  thread->pc = pc;
  return false;
}

void vm_set_event_hooks(const vm_event_hooks& hooks) { installed_hooks = hooks; }

#if defined(RUVADE_SCRIPT_STEP_LIMIT)
void vm_set_steps_left(uint32_t steps) { steps_left = steps; }
#endif
const vm_event_hooks& vm_installed_event_hooks() { return installed_hooks; }
