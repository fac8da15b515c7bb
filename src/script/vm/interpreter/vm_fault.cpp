#include "script/vm/interpreter/vm_fault.h"

#include <cstdarg>
#include <cstdio>

#include "core/debug/debug.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_instruction.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

bool code_holds(const script_executable* exe, const uint16_t* pc) {
  return exe != nullptr && exe->code != nullptr && pc >= exe->code && pc < exe->code + exe->code_words();
}

const script_executable* executable_of(const script_instance* instance) {
  return instance != nullptr && instance->object != nullptr ? instance->object->executable : nullptr;
}

// "This" comes from the receiver slot of a call, a word of the stack that the
// code chose: it is followed only when it is an element of the instance pool.
const script_executable* executable_of_this(const script_instance* instance) {
  return instance != nullptr && script_instance_pool.contains(instance) ? executable_of(instance) : nullptr;
}

// The bound function of the executable whose code starts closest below pc:
// the one pc runs in. Its code word is an address once bound.
const script_function* function_at(const script_executable* exe, const uint16_t* pc, const script_object** owner) {
  const script_function* best = nullptr;
  auto consider = [&](const script_function* f, const script_object* o) {
    if (f == nullptr) return;
    const uint16_t* start = f->code_address();
    if (!code_holds(exe, start) || start > pc) return;
    if (best == nullptr || start > best->code_address()) {
      best = f;
      *owner = o;
    }
  };
  for (uint32_t i = 0; i < exe->objects.size(); ++i)
    if (const script_object* o = exe->objects[i])
      for (uint32_t j = 0; j < o->functions.size(); ++j) consider(o->functions[j], o);
  for (uint32_t i = 0; i < exe->globals.size(); ++i)
    if (exe->globals[i] != nullptr) consider(exe->globals[i]->function, exe->globals_object_address());
  return best;
}

const char* name_of(const script_executable* exe) {
  const char* n = exe->name.c_str();
  return n != nullptr && n[0] != '\0' ? n : "(unnamed)";
}

}  // namespace

const script_executable* vm_thread_code_executable(const vm_thread* thread, const uint16_t* pc) {
  if (thread == nullptr || pc == nullptr) return nullptr;
  for (const script_executable* exe : {executable_of(thread->instance), executable_of_this(thread->this_instance)})
    if (code_holds(exe, pc)) return exe;
  if (thread->function != nullptr && thread->function->owner != nullptr &&
      code_holds(thread->function->owner->executable, pc))
    return thread->function->owner->executable;
  for (const vm_thread_flow_stack_element* f = thread->frames; f != nullptr; f = f->next)
    if (code_holds(executable_of_this(f->saved_this), pc)) return executable_of_this(f->saved_this);
  return nullptr;
}

void vm_thread_describe_place(const vm_thread* thread, char* out, size_t size) {
  const uint16_t* pc = thread != nullptr ? thread->pc : nullptr;
  const script_executable* exe = vm_thread_code_executable(thread, pc);
  if (exe == nullptr) {
    // A pc that ran off the code (or a thread that has none) still names
    // the executable the thread belongs to.
    const script_executable* own = thread != nullptr ? executable_of(thread->instance) : nullptr;
    std::snprintf(out, size, "executable '%s', outside its code", own != nullptr ? name_of(own) : "(none)");
    return;
  }
  const script_object* owner = nullptr;
  const script_function* function = function_at(exe, pc, &owner);
  const uint32_t words = exe->code_words();
  const uint32_t at_pc = static_cast<uint32_t>(pc - exe->code);
  // The instruction that ends at pc: walked from the function's start with
  // the lengths the interpreter uses (linking changes no length). A pc at
  // the function's first word, before anything ran, is its own place.
  uint32_t start = at_pc;
  if (function != nullptr) {
    uint32_t at = static_cast<uint32_t>(function->code_address() - exe->code);
    script_instruction d;
    while (at < at_pc && script_decode(exe->code, words, at, &d)) {
      if (at + d.length_words >= at_pc) {
        if (at + d.length_words == at_pc) start = at;
        break;
      }
      at += d.length_words;
    }
  }
  if (function != nullptr)
    std::snprintf(out, size, "executable '%s', function 0x%08x of object 0x%08x, offset 0x%x", name_of(exe),
                  function->signature_hash, owner != nullptr ? owner->name_hash : 0u, start * 2);
  else
    std::snprintf(out, size, "executable '%s', offset 0x%x", name_of(exe), start * 2);
}

void vm_fault(vm_thread* thread, const char* format, ...) {
  if (thread != nullptr && thread->faulted) return;
  char what[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  if (thread == nullptr) {
    debug_printf("script fault: %s\n", what);
    return;
  }
  char where[192];
  vm_thread_describe_place(thread, where, sizeof where);
  debug_printf("script fault: %s (%s)\n", what, where);
  thread->faulted = 1;
}

bool vm_thread_faulted(const vm_thread* thread) { return thread != nullptr && thread->faulted != 0; }
