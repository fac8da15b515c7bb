// The thread instructions: starts (8, 9), kills (17, 42, 43, 44) and the
// liveness test of an instance (97). The running thread is never destroyed
// by its own instruction: when it is to end, the instruction answers
// vm_step::ended and its runner destroys it.

#include "script/executable/script_executable_format.h"
#include "script/executable/script_instruction.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_ops.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

script_executable* executable_of_function(const script_function* function) {
  return function->owner != nullptr ? function->owner->executable : nullptr;
}

script_executable* executable_of_instance(const script_instance* instance) {
  return instance->object != nullptr ? instance->object->executable : nullptr;
}

// Makes the new thread on `instance` with the `bytes` on top of the caller's
// stack as its arguments, drops them from the caller and pushes the new id.
vm_step start_on(vm_thread* thread, script_instance* instance, script_function* function, uint32_t bytes,
                 vm_thread* caller) {
  script_stack* stack = &thread->stack;
  vm_thread* started = vm_thread_create_with_args(instance, function, stack->top - bytes, bytes);
  uint32_t id = 0;
  if (started != nullptr) {
    vm_thread_set_caller(started, caller);
    started->inherited_float = thread->inherited_float;
    id = started->id;
  }
  script_stack_drop(stack, static_cast<int32_t>(bytes));
  script_stack_push_word(stack, id);
  return vm_thread_faulted(thread) ? vm_step::ended : vm_step::next;
}

// The thread that carries `id` in any loaded executable, or null.
vm_thread* find_thread(uint32_t id) {
  if (id == 0 || g_script_manager == nullptr) return nullptr;
  return g_script_manager->find_thread(id);
}

}  // namespace

// A popped instance reference that names no element of the instance pool
// (a number or a stray word used as one) would have a thread linked into,
// or threads searched in, memory that is no instance: it faults instead.
bool vm_names_an_instance(vm_thread* thread, const script_instance* instance, const char* what) {
  if (script_instance_pool.contains(instance)) return true;
  vm_fault(thread, "%s on 0x%08x, which is no script instance", what,
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)));
  return false;
}

script_function* vm_operand_function(vm_thread* thread, const char* what, bool callback) {
  const uint32_t kind = thread->kind;
  const bool fits = callback ? kind == script_kind_callback_global || kind == script_kind_callback_object ||
                                   kind == script_kind_callback_entity
                             : kind == script_kind_function;
  if (!fits) {
    vm_fault(thread, "%s with an operand of kind %u, which names no function", what, kind);
    return nullptr;
  }
  return reinterpret_cast<script_function*>(static_cast<uintptr_t>(thread->operand));
}

vm_step vm_op_start_thread(vm_thread* thread) {
  script_function* function = vm_operand_function(thread, "start_thread");
  if (function == nullptr) {
    vm_fault(thread, "start_thread without a function");
    return vm_step::ended;
  }
  // Arguments the caller's stack does not hold would be copied from below
  // its base.
  if (!script_stack_holds(&thread->stack, function->argument_bytes)) return vm_step::ended;
  return start_on(thread, thread->instance, function, function->argument_bytes, thread);
}

vm_step vm_op_start_thread_on(vm_thread* thread) {
  script_function* function = vm_operand_function(thread, "start_thread_on");
  if (function == nullptr) {
    vm_fault(thread, "start_thread_on without a function");
    return vm_step::ended;
  }
  auto* instance = reinterpret_cast<script_instance*>(static_cast<uintptr_t>(script_stack_pop_word(&thread->stack)));
  if (vm_thread_faulted(thread)) return vm_step::ended;
  if (instance == nullptr) {
    vm_fault(thread, "start_thread_on a null instance (0x%08x)", function->signature_hash);
    return vm_step::ended;
  }
  if (!vm_names_an_instance(thread, instance, "start_thread_on")) return vm_step::ended;
  // The caller pushed the arguments of the function it was compiled against.
  uint32_t bytes = function->argument_bytes;
  if (!script_stack_holds(&thread->stack, bytes)) return vm_step::ended;
  vm_thread* caller = thread;
  // A function of another executable is bound late, by signature, to the
  // instance's own object; a thread started across executables has no
  // caller.
  script_object* object = instance->object;
  if (object != nullptr && executable_of_instance(instance) != executable_of_function(function)) {
    int32_t index = object->find_function_by_signature(function->signature_hash);
    if (index >= 0) {
      if (script_function* found = object->get_function(index)) {
        function = found;
        caller = nullptr;
      }
    }
  }
  return start_on(thread, instance, function, bytes, caller);
}

vm_step vm_op_kill_threads(vm_thread* thread) {
  switch (thread->kind) {
    case script_kind_none:
      return vm_step::ended;
    case script_kind_function: {
      script_function* function = vm_operand_function(thread, "a kill");
      if (function == nullptr) return vm_step::next;
      vm_thread_kill_function(thread->instance, function, thread);
      return thread->function == function ? vm_step::ended : vm_step::next;
    }
    case script_kind_thread: {
      uint32_t id = script_stack_pop_word(&thread->stack);
      if (vm_thread_faulted(thread)) return vm_step::ended;
      if (id == thread->id) return vm_step::ended;
      if (vm_thread* found = find_thread(id)) vm_thread_kill(found->instance, found);
      return vm_step::next;
    }
    default:
      return vm_step::next;
  }
}

vm_step vm_op_kill_function_threads_of(vm_thread* thread) {
  // Kind 0 (operand 0) names no function: nothing is killed.
  script_function* function =
      thread->kind == script_kind_none ? nullptr : vm_operand_function(thread, "kill_function_threads_of");
  if (vm_thread_faulted(thread)) return vm_step::ended;
  auto* instance = reinterpret_cast<script_instance*>(static_cast<uintptr_t>(script_stack_pop_word(&thread->stack)));
  if (vm_thread_faulted(thread)) return vm_step::ended;
  if (function == nullptr) return vm_step::next;
  if (instance == nullptr) {
    // The running executable's globals.
    script_executable* executable = executable_of_instance(thread->instance);
    script_object* globals = executable != nullptr ? executable->globals_object_address() : nullptr;
    instance = globals != nullptr ? globals->global_instance : nullptr;
    if (instance == nullptr) return vm_step::next;
  } else if (!vm_names_an_instance(thread, instance, "kill_function_threads_of")) {
    return vm_step::ended;
  }
  vm_thread_kill_function(instance, function, thread);
  return instance == thread->instance && thread->function == function ? vm_step::ended : vm_step::next;
}

vm_step vm_op_kill_threads_tree(vm_thread* thread) {
  switch (thread->kind) {
    case script_kind_none:
      vm_thread_kill_matching(thread->instance, nullptr, thread);
      return vm_step::ended;
    case script_kind_function: {
      script_function* function = vm_operand_function(thread, "a kill");
      if (function == nullptr) return vm_step::next;
      // The running thread goes on when it merely runs the function; it ends
      // when it descends from a thread that was killed.
      return vm_thread_kill_matching(thread->instance, function, thread) ? vm_step::ended : vm_step::next;
    }
    case script_kind_thread: {
      uint32_t id = script_stack_pop_word(&thread->stack);
      if (vm_thread_faulted(thread)) return vm_step::ended;
      if (id == thread->id) {
        vm_thread_kill_matching(thread->instance, nullptr, thread);
        return vm_step::ended;
      }
      vm_thread* found = find_thread(id);
      if (found == nullptr) return vm_step::next;
      return vm_thread_kill_tree(found->instance, found, thread) ? vm_step::ended : vm_step::next;
    }
    default:
      return vm_step::next;
  }
}

vm_step vm_op_kill_function_threads_tree_of(vm_thread* thread) {
  script_function* function =
      thread->kind == script_kind_none ? nullptr : vm_operand_function(thread, "kill_function_threads_tree_of");
  if (vm_thread_faulted(thread)) return vm_step::ended;
  auto* instance = reinterpret_cast<script_instance*>(static_cast<uintptr_t>(script_stack_pop_word(&thread->stack)));
  if (vm_thread_faulted(thread)) return vm_step::ended;
  // A null instance names no threads.
  if (function == nullptr || instance == nullptr) return vm_step::next;
  if (!vm_names_an_instance(thread, instance, "kill_function_threads_tree_of")) return vm_step::ended;
  bool descends = vm_thread_kill_matching(instance, function, thread);
  bool runs_it = instance == thread->instance && thread->function == function;
  return descends || runs_it ? vm_step::ended : vm_step::next;
}

vm_step vm_op_push_is_alive(vm_thread* thread) {
  uint32_t word = script_stack_pop_word(&thread->stack);
  if (vm_thread_faulted(thread)) return vm_step::ended;
  bool alive = script_instance_is_alive(reinterpret_cast<const void*>(static_cast<uintptr_t>(word)));
  script_stack_push_num(&thread->stack, alive ? 1.0f : 0.0f);
  return vm_thread_faulted(thread) ? vm_step::ended : vm_step::next;
}
