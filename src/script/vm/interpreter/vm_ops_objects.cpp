// The instructions of instances, callbacks, events, dynamic arrays and
// references. Each one first makes sure the stack holds everything it is
// going to pop, so a short stack faults the thread with nothing half done;
// a null or dead reference where the instruction needs a live one faults it
// as well rather than being followed.

#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_opcodes.h"
#include "script/executable/script_instruction.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_ops.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// The most parameter bytes an event carries to the game (its blob).
constexpr uint32_t event_block_max_bytes = 64;

// A faulted thread goes no further in this run.
vm_step settle(const vm_thread* thread) { return vm_thread_faulted(thread) ? vm_step::ended : vm_step::next; }

// The word `below` bytes under the top (0: the top slot), which the caller
// has checked the stack holds.
uint32_t word_below_top(const script_stack* stack, uint32_t below) {
  // The top points just past the last used byte, so the top slot starts one slot lower. With
  // 4-byte slots, below = 8 reads the bytes from top - 12 to top - 8.
  return script_slot_read<uint32_t>(stack->top - below - script_slot_bytes);
}

// The caller has already made sure that the stack holds a slot; no depth is tested here. The top
// moves first and the word is then read from the slot it has just uncovered.
uint32_t pop_checked_word(script_stack* stack) {
  stack->top -= script_slot_bytes;
  return script_slot_read<uint32_t>(stack->top);
}

// Turns a 32-bit machine word into an address, with the upper bits zero on a wider host. Nothing
// is read through the result here, so a stray word does no harm until someone follows it.
template <class T>
T* as_pointer(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// The reverse of as_pointer. The address comes back unchanged only when it fits in 32 bits, since
// the cast drops the upper half.
uint32_t as_word(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// The slot of the local at T + the instruction's signed 16-bit operand, or
// null (with a fault) when it does not lie whole below the top.
uint8_t* local_slot(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  // The low 16 bits are taken as a signed number: 0xFFFC becomes -4, the top slot when slots are 4
  // bytes.
  int32_t offset = static_cast<int16_t>(thread->operand & 0xFFFFu);
  // Worked out in 64 bits, as a distance from the base, so that a bad operand gives a number that
  // can be tested before any pointer is formed from it.
  int64_t at = static_cast<int64_t>(stack->top - stack->base) + offset;
  // The whole slot must lie on the stack. With 12 bytes held and 4-byte slots, offset -4 gives 8
  // and 8 + 4 = 12 passes; offset 0 gives 12 and 16 is too far; offset -16 gives -4 and is refused
  // as well.
  if (at < 0 || at + script_slot_bytes > static_cast<int64_t>(script_stack_depth(stack))) {
    vm_fault(thread, "local at %d from the top outside the %u bytes on the stack", offset,
             script_stack_depth(stack));
    return nullptr;
  }
  return stack->base + at;
}

// The live array on top, popped; null (with a fault, the stack as it was)
// when the stack is empty or the top holds no live array.
script_ref_item* pop_live_array(vm_thread* thread, const char* what) {
  script_stack* stack = &thread->stack;
  if (!script_stack_holds(stack, script_slot_bytes)) return nullptr;
  script_ref_item* array = vm_live_array(thread, word_below_top(stack, 0), what);
  // The top moves only once the word has proved to be a live array, which keeps the promise that a
  // refused word stays on the stack.
  if (array != nullptr) stack->top -= script_slot_bytes;
  return array;
}

// ---- instances ----

// The bytes of a new instance's constructor arguments that lie on the stack:
// what create_instance copies for that constructor (all its argument bytes
// when its flag bit 0 says so, else all but the receiver), 0 without one.
uint32_t constructor_block_bytes(const script_object* object) {
  int32_t index = object->constructor;
  // A negative index means that the object has no constructor. An index past its own functions is
  // treated the same way, and the instance is then made without arguments.
  if (index < 0 || index >= object->own_function_count()) return 0;
  const script_function* constructor = object->functions[static_cast<uint32_t>(index)];
  if (constructor == nullptr) return 0;
  if (constructor->flags & script_function_block_rule) return constructor->argument_bytes;
  // With 4-byte slots, 12 argument bytes leave 8 on the stack. A count of one slot or less gives
  // 0, where the subtraction could otherwise wrap round to a huge size.
  return constructor->argument_bytes > script_slot_bytes ? constructor->argument_bytes - script_slot_bytes : 0;
}

// Makes an instance of `object` whose constructor takes its arguments from
// the top of the stack, runs its threads once at once, and replaces those
// arguments by the instance.
vm_step make_instance(vm_thread* thread, script_object* object, const char* name) {
  script_stack* stack = &thread->stack;
  uint32_t bytes = constructor_block_bytes(object);
  // Tested before the block's address is formed, as top - bytes would point below the base on a
  // short stack.
  if (!script_stack_holds(stack, bytes)) return vm_step::ended;
  // The arguments are read where they lie: the block starts at the deepest of them. They are
  // popped further down, after the new instance's threads have run.
  const uint8_t* block = bytes > 0 ? stack->top - bytes : nullptr;
  script_instance* instance = object->create_instance(name, block, nullptr, script_stack_mode_by_function);
  if (instance == nullptr) {
    vm_fault(thread, "an instance of object 0x%08x could not be made", object->name_hash);
    return vm_step::ended;
  }
  vm_thread_run_all(instance, false);
  // The arguments go and one word comes in their place, so 8 argument bytes shrink the stack by
  // one 4-byte slot, while a constructor without arguments grows it by one. A push that faults for
  // want of room is picked up by settle.
  stack->top -= bytes;
  script_stack_push_word(stack, as_word(instance));
  return settle(thread);
}

// The object of the executable with that name hash: the objects are sorted by
// name hash.
script_object* find_object_by_name(const script_executable* executable, uint32_t name_hash) {
  int32_t low = 0;
  // Signed on purpose: an executable without objects gives -1 and the loop is skipped, and a
  // search that falls off the low end also finishes with high at -1.
  int32_t high = static_cast<int32_t>(executable->objects.size()) - 1;
  while (low <= high) {
    int32_t probe = low + (high - low) / 2;
    script_object* object = executable->objects[static_cast<uint32_t>(probe)];
    // A null entry has no hash to steer by, so the search gives up here.
    if (object == nullptr) return nullptr;
    if (object->name_hash == name_hash) return object;
    // For hashes 10, 20, 30 and a search for 30: the first probe is index 1, 20 is too small, low
    // becomes 2, and the next probe finds it. Were the objects not in order, a present one could
    // be missed.
    if (object->name_hash < name_hash)
      low = probe + 1;
    else
      high = probe - 1;
  }
  return nullptr;
}

// ---- callbacks ----

bool callback_on_popped_instance(uint32_t opcode) {
  // These four opcodes take the instance that owns the callback function from the top of the
  // stack. For the rest, vm_op_add_callback uses the running thread's instance.
  return opcode == script_op_add_callback_on || opcode == script_op_add_callback_on_once ||
         opcode == script_op_add_callback_on_once_by_signature || opcode == script_op_add_callback_on_by_signature;
}

// Both of these are also in callback_on_popped_instance, so the lookup by signature has a popped
// instance to search.
bool callback_by_signature(uint32_t opcode) {
  return opcode == script_op_add_callback_on_once_by_signature || opcode == script_op_add_callback_on_by_signature;
}

bool callback_once(uint32_t opcode) {
  return opcode == script_op_add_callback_on_once || opcode == script_op_add_callback_once ||
         opcode == script_op_add_callback_on_once_by_signature;
}

// ---- arrays ----

void push_zeros(script_stack* stack, uint32_t bytes) {
  // The buffer has script_value_max_bytes zeros, so that is the largest count a caller may ask
  // for. A count of 0 pushes nothing.
  static constexpr uint8_t zeros[script_value_max_bytes] = {};
  if (bytes > 0) script_stack_push(stack, zeros, bytes);
}

}  // namespace

// The gate for append, pop, size and clear: they read an item's count or elements after it has
// passed here. The two refusals have different reports, so the log tells a null word from a stray
// one.
script_ref_item* vm_live_array(vm_thread* thread, uint32_t word, const char* what) {
  auto* item = as_pointer<script_ref_item>(word);
  if (item == nullptr) {
    vm_fault(thread, "%s of a null array", what);
    return nullptr;
  }
  // A string's item is the table's too, but its elements are text bytes:
  // taken as an array it would be read and resized as elements.
  if (script_ref_kind_of(item) != script_ref_kind::array) {
    vm_fault(thread, "%s of 0x%08x, which is no live array", what, word);
    return nullptr;
  }
  return item;
}

// ---- instances ----

vm_step vm_op_push_instance(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  auto* object = as_pointer<script_object>(thread->operand);
  if (object == nullptr) {
    vm_fault(thread, "push of an instance of no object (operand kind %u)", thread->kind);
    return vm_step::ended;
  }
  switch (thread->kind) {
    case script_kind_object_34:
      // No instance is made for this kind: the word pushed is the head of the object's instance
      // list, or 0 when that head is null.
      script_stack_push_word(stack, as_word(object->instances.first));
      return settle(thread);
    case script_kind_object:
      return make_instance(thread, object, "__new");
    case script_kind_object_35: {
      if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
      // The name lies above the constructor's arguments. It has to come off first, because
      // make_instance looks for those arguments directly under the top.
      const uint32_t word = pop_checked_word(stack);
      if (word == 0) {
        vm_fault(thread, "an instance of object 0x%08x named by a null text", object->name_hash);
        return vm_step::ended;
      }
      // The name is hashed and kept: a number in its place is not followed.
      const char* name = vm_readable_text(thread, word, "the name of a new instance");
      // The reader has already faulted the thread for a text it refuses, so there is nothing more
      // to report.
      if (name == nullptr) return vm_step::ended;
      return make_instance(thread, object, name);
    }
    case script_kind_object_31: {
      if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
      auto* other = as_pointer<script_instance>(pop_checked_word(stack));
      // A null word skips the pool check and falls through to the test below, which reports it in
      // its own words. Any other word must pass the check before its object is read.
      if (other != nullptr && !vm_names_an_instance(thread, other, "an instance by another's executable"))
        return vm_step::ended;
      if (other == nullptr || other->object == nullptr || other->object->executable == nullptr) {
        vm_fault(thread, "an instance of object 0x%08x asked of a null instance's executable", object->name_hash);
        return vm_step::ended;
      }
      // The operand's object supplies only its name hash. The instance is made from the object of
      // that name in the other instance's executable, which may be a different object from the one
      // linked here.
      script_object* found = find_object_by_name(other->object->executable, object->name_hash);
      if (found == nullptr) {
        vm_fault(thread, "the executable of the instance has no object 0x%08x", object->name_hash);
        return vm_step::ended;
      }
      return make_instance(thread, found, "__new");
    }
    default:
      return vm_step::next;
  }
}

vm_step vm_op_pop_store_instance(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
  auto* instance = as_pointer<script_instance>(pop_checked_word(stack));
  // Storing over a null reference destroys nothing and is no fault. The word has been popped by
  // then, so the stack stays balanced.
  if (instance == nullptr) return vm_step::next;
  if (!vm_names_an_instance(thread, instance, "a destruction")) return vm_step::ended;
  script_object* object = instance->object;
  if (object == nullptr) {
    vm_fault(thread, "destruction of an instance that belongs to no object");
    return vm_step::ended;
  }
  // While the executable carries its unloading flag, the instance is left alone here and the
  // thread simply goes on, with the word already popped.
  if (object->executable != nullptr && (object->executable->flags & script_executable_unloading))
    return vm_step::next;
  object->destroy_instance(instance, true);
  return settle(thread);
}

vm_step vm_op_destroy_when_idle(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
  auto* instance = as_pointer<script_instance>(pop_checked_word(stack));
  if (instance != nullptr && !vm_names_an_instance(thread, instance, "destroy_when_idle")) return vm_step::ended;
  // This hands the instance a request and does not call destroy_instance, unlike
  // vm_op_pop_store_instance. A null word asks for nothing and the thread goes on.
  if (instance != nullptr) instance->request_destroy();
  return settle(thread);
}

// ---- callbacks ----

vm_step vm_op_add_callback(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  const uint32_t opcode = thread->opcode;
  const bool on_popped = callback_on_popped_instance(opcode);
  script_function* function = vm_operand_function(thread, "a callback", true);
  // A null function has two meanings: a wrong operand kind has already faulted the thread and
  // leaves here, while an operand of 0 comes back without a fault and is reported by the next
  // test.
  if (vm_thread_faulted(thread)) return vm_step::ended;
  if (function == nullptr) {
    vm_fault(thread, "a callback on no function");
    return vm_step::ended;
  }

  // The instance whose function becomes the callback: popped, or the
  // running one.
  script_instance* instance = thread->instance;
  if (on_popped) {
    if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
    // The instance is peeked at, not popped. How many bytes must be popped depends on the
    // function, which may still be replaced below, so the stack stays whole until the full size is
    // known.
    instance = as_pointer<script_instance>(word_below_top(stack, 0));
    if (instance != nullptr && !vm_names_an_instance(thread, instance, "a callback")) return vm_step::ended;
  }
  if (instance == nullptr || instance->object == nullptr) {
    vm_fault(thread, "a callback on function 0x%08x of a null instance", function->signature_hash);
    return vm_step::ended;
  }
  if (on_popped) {
    script_object* object = instance->object;
    bool other_executable = function->owner == nullptr || object->executable != function->owner->executable;
    // The linked function belongs to one executable. If the instance comes from another, or the
    // opcode asks for it, the function of the same signature is looked up in the instance's own
    // object.
    if (callback_by_signature(opcode) || other_executable) {
      int32_t index = object->find_function_by_signature(function->signature_hash);
      script_function* found = index >= 0 ? object->get_function(index) : nullptr;
      if (found != nullptr) {
        // A failed lookup is a fault for the by-signature opcodes alone. The others keep the
        // linked function and go on.
        function = found;
      } else if (callback_by_signature(opcode)) {
        vm_fault(thread, "a callback by signature 0x%08x on an object that has no such function",
                 function->signature_hash);
        return vm_step::ended;
      }
    }
  }

  const uint32_t kind = thread->kind;
  const uint32_t recipient_bytes =
      (kind == script_kind_callback_object || kind == script_kind_callback_entity) ? script_slot_bytes : 0;
  // From the top down lie the instance, the function's arguments, the event and the recipient.
  // With 4-byte slots, a popped instance, 8 argument bytes and an object recipient make 4 + 8 + 4
  // + 4 = 20. The argument size is that of the function finally chosen, so this sum must follow
  // the lookup.
  const uint32_t popped = (on_popped ? script_slot_bytes : 0) + function->argument_bytes + script_slot_bytes +
                          recipient_bytes;
  if (!script_stack_holds(stack, popped)) return vm_step::ended;

  if (on_popped) stack->top -= script_slot_bytes;
  stack->top -= function->argument_bytes;
  const uint8_t* block = stack->top;  // stays untouched above the top while the hook runs
  // The top now stands at the start of the argument block, so the next words down are the event
  // and then, for the kinds that have one, the recipient.
  uint32_t event = pop_checked_word(stack);
  uint32_t recipient = recipient_bytes > 0 ? pop_checked_word(stack) : 0;
  const bool once = callback_once(opcode);

  // Stays 0 when no hook is installed for the kind. The script still gets a word, so its stack has
  // the same shape either way.
  uint32_t id = 0;
  {
    // The lock covers both the choice of the hook and the call to it, and is let go at the end of
    // this block, before the id is pushed.
    recursive_lock_guard lock(&vm_callback_lock);
    const vm_event_hooks& hooks = vm_installed_event_hooks();
    switch (kind) {
      case script_kind_callback_global:
        if (hooks.add_global_callback) id = hooks.add_global_callback(thread, event, instance, function, block, once);
        break;
      case script_kind_callback_object:
        if (hooks.add_instance_callback)
          id = hooks.add_instance_callback(thread, event, as_pointer<script_instance>(recipient), instance, function,
                                           block, once);
        break;
      case script_kind_callback_entity:
        if (hooks.add_entity_callback)
          id = hooks.add_entity_callback(thread, event, static_cast<entity_handle>(recipient), instance, function,
                                         block, once);
        break;
      default:
        break;
    }
  }
  // The push comes after the hook because it writes over the slot of the deepest popped operand.
  script_stack_push_word(stack, id);
  return settle(thread);
}

vm_step vm_op_remove_callbacks(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  const bool of_instance = thread->opcode == script_op_remove_callbacks_of;
  const uint32_t kind = thread->kind;
  // The sum is 0, one slot or two: an instance for the "of" opcode and an id for the uint kind. A
  // signature text comes from the operand and takes no stack.
  const uint32_t popped = (of_instance ? script_slot_bytes : 0) + (kind == script_kind_uint ? script_slot_bytes : 0);
  if (!script_stack_holds(stack, popped)) return vm_step::ended;
  // The instance lies above the id, so it must be popped first; the id is popped in the uint
  // branch below.
  auto* recipient = of_instance ? as_pointer<script_instance>(pop_checked_word(stack)) : nullptr;
  // The instance whose callbacks go is followed (its shadow is made on
  // demand): a number or a stray word is refused, as every instance word is.
  if (recipient != nullptr && !vm_names_an_instance(thread, recipient, "a removal of callbacks"))
    return vm_step::ended;

  if (kind == script_kind_string) {
    const char* signature = as_pointer<const char>(thread->operand);
    if (signature == nullptr) {
      vm_fault(thread, "removal of callbacks by a null signature text");
      return vm_step::ended;
    }
    // The hash is the event key handed to the hooks. It is worked out before the lock is taken,
    // which keeps the locked part short.
    uint32_t hash = compute_string_hash(signature);
    recursive_lock_guard lock(&vm_callback_lock);
    const vm_event_hooks& hooks = vm_installed_event_hooks();
    if (of_instance) {
      if (hooks.remove_instance_callbacks) hooks.remove_instance_callbacks(thread, hash, recipient);
    } else if (hooks.remove_global_callbacks) {
      hooks.remove_global_callbacks(thread, hash);
    }
  } else if (kind == script_kind_uint) {
    // Popped whether or not a hook is installed, so the stack ends the same in both cases.
    uint32_t id = pop_checked_word(stack);
    recursive_lock_guard lock(&vm_callback_lock);
    const vm_event_hooks& hooks = vm_installed_event_hooks();
    if (of_instance) {
      if (hooks.remove_instance_callback_by_id) hooks.remove_instance_callback_by_id(thread, id, recipient);
    } else if (hooks.remove_global_callback_by_id) {
      hooks.remove_global_callback_by_id(thread, id);
    }
  }
  return settle(thread);
}

// ---- events ----

vm_step vm_op_raise_event(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  const uint32_t kind = thread->kind;
  const uint32_t recipient_bytes =
      (kind == script_kind_event_object || kind == script_kind_event_entity) ? script_slot_bytes : 0;

  // Everything is checked before anything is popped: a block larger than
  // the stack holds raises nothing.
  uint32_t block_bytes = 0;
  uint32_t popped = script_slot_bytes + recipient_bytes;
  if (thread->opcode == script_op_raise_script_event_with_data) {
    // The size word itself must be there before it is read, and this also keeps the subtraction
    // for `below` from going under zero.
    if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
    block_bytes = word_below_top(stack, 0);
    uint32_t below = script_stack_depth(stack) - script_slot_bytes;
    // With 20 bytes held and 4-byte slots, 16 lie below the size word, so a size of 24 faults. The
    // test must come before the size is added to `popped`: a size near the 32-bit limit would wrap
    // the sum to a small number and pass the last check.
    if (block_bytes > below) {
      vm_fault(thread, "an event with a parameter block of %u bytes on a stack that holds %u", block_bytes, below);
      return vm_step::ended;
    }
    popped += script_slot_bytes + block_bytes;
  }
  // The full count for an object event with an 8-byte block is 4 for the event, 4 for the
  // recipient, 4 for the size and 8 for the block: 20 bytes with 4-byte slots.
  if (!script_stack_holds(stack, popped)) return vm_step::ended;

  // An event raised without data hands its hook a null block and a size of 0.
  const uint8_t* block = nullptr;
  uint32_t passed = 0;
  if (thread->opcode == script_op_raise_script_event_with_data) {
    // Size word and block go in one step, and the block then starts at the new top. Later pops
    // move the top further down, so its bytes are not overwritten before the hook reads them.
    stack->top -= script_slot_bytes + block_bytes;
    block = stack->top;
    passed = block_bytes;
  }
  // An event carries at most 64 bytes: a longer block is a size word gone
  // wrong, and its callbacks would read values that are not there. Its
  // operands are popped all the same, so the script goes on balanced.
  const bool refused = passed > event_block_max_bytes;
  if (refused)
    debug_printf("script: an event's parameter block of %u bytes is over %u; nothing is raised\n", passed,
                 event_block_max_bytes);
  uint32_t event = pop_checked_word(stack);
  vm_event_hooks hooks = vm_installed_event_hooks();
  // `hooks` is a local copy, so emptying it turns off this one event and leaves the installed
  // hooks as they are. The switch below still runs and pops the recipient.
  if (refused) hooks = vm_event_hooks{};
  switch (kind) {
    case script_kind_event_global:
      if (hooks.raise_global_event) hooks.raise_global_event(thread, event, block, passed);
      break;
    case script_kind_event_object: {
      // Popped outside the test for a hook, so that a refused event or an absent hook still uses
      // up the recipient.
      auto* recipient = as_pointer<script_instance>(pop_checked_word(stack));
      if (hooks.raise_instance_event) hooks.raise_instance_event(thread, event, recipient, block, passed);
      break;
    }
    case script_kind_event_entity: {
      auto recipient = static_cast<entity_handle>(pop_checked_word(stack));
      if (hooks.raise_entity_event) hooks.raise_entity_event(thread, event, recipient, block, passed);
      break;
    }
    default:
      break;
  }
  return settle(thread);
}

// ---- dynamic arrays ----

vm_step vm_op_new_array(vm_thread* thread) {
  script_instance* owner = nullptr;
  bool tracked = true;
  uint32_t release = 0;
  // An instance array is created with the running instance as its owner and is not tracked by the
  // thread. The other opcodes create one without an owner and put it on the thread's record.
  if (thread->opcode == script_op_new_instance_array) {
    owner = thread->instance;
    tracked = false;
  } else if (thread->opcode == script_op_new_string_array) {
    release = vm_tracked_string_array;
  }
  script_ref_item* array = create_script_array(owner);
  if (array == nullptr) {
    vm_fault(thread, "a new array without a reference table");
    return vm_step::ended;
  }
  // On a full stack no script word would name the new array, so its reference is given back at
  // once. Tracking waits until the push has worked, which leaves no record to undo here.
  if (!script_stack_push_word(&thread->stack, as_word(array))) {
    script_ref_release(array);
    return vm_step::ended;
  }
  if (tracked) vm_thread_track_item(thread, array, release);
  return settle(thread);
}

vm_step vm_op_release_array(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
  auto* array = as_pointer<script_ref_item>(pop_checked_word(stack));
  // The thread's record is dropped before the reference, so the record does not outlast an item
  // that this release may end.
  vm_thread_untrack_item(thread, array);
  if (thread->opcode == script_op_release_string_array)
    script_ref_release_string_array(array);
  else
    script_ref_release(array);
  return settle(thread);
}

vm_step vm_op_array_append(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  const uint32_t value_bytes = thread->value_bytes;
  if (!script_stack_holds(stack, value_bytes + script_slot_bytes)) return vm_step::ended;
  // The value is on top and the array beneath it. With an 8-byte value and 4-byte slots the
  // array's word is at top - 12. It is checked before anything is popped.
  script_ref_item* array = vm_live_array(thread, word_below_top(stack, value_bytes), "append");
  if (array == nullptr) return vm_step::ended;
  stack->top -= value_bytes + script_slot_bytes;
  uint32_t index = array->count;
  script_array_resize(array, index + 1);
  // The count tells whether the resize worked. Without this test a failed growth would be followed
  // by a write past the last element.
  if (array->count != index + 1) {
    vm_fault(thread, "an array of %u elements could not grow", index);
    return vm_step::ended;
  }
  // The new element is read first and then partly overwritten, so the bytes beyond value_bytes
  // keep what the resize put there.
  script_ref_element element = script_array_read(thread, array, index);
  // The value is still in memory above the lowered top, one slot up, past the array's word. If the
  // top was at 100 with an 8-byte value, it is now at 88 and the value starts at 92. Nothing may
  // be pushed before this copy.
  std::memcpy(element.bytes, stack->top + script_slot_bytes, value_bytes);
  script_array_write(thread, array, index, element);
  return settle(thread);
}

vm_step vm_op_array_pop(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  script_ref_item* array = pop_live_array(thread, "pop");
  if (array == nullptr) return vm_step::ended;
  const uint32_t value_bytes = thread->value_bytes;
  // Popping an empty array is logged but is no fault. Zeros of the expected size are pushed, so
  // the code that follows finds its value; the test also keeps count - 1 from wrapping.
  if (array->count == 0) {
    debug_printf("script: pop of an empty array gives zeros\n");
    push_zeros(stack, value_bytes);
    return settle(thread);
  }
  uint32_t last = array->count - 1;
  // Copied out before the array shrinks, since the resize gives up this element. For a count of 3,
  // element 2 is read and the count becomes 2.
  script_ref_element element = script_array_read(thread, array, last);
  script_array_resize(array, last);
  if (value_bytes > 0) script_stack_push(stack, element.bytes, value_bytes);
  return settle(thread);
}

vm_step vm_op_array_size(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  script_ref_item* array = pop_live_array(thread, "size");
  if (array == nullptr) return vm_step::ended;
  // Script numbers are floats, so a count is exact up to 16,777,216; 16,777,217 would be pushed as
  // 16,777,216.
  script_stack_push_num(stack, static_cast<float>(array->count));
  return settle(thread);
}

vm_step vm_op_array_clear(vm_thread* thread) {
  script_ref_item* array = pop_live_array(thread, "clear");
  if (array == nullptr) return vm_step::ended;
  // The elements go but the array stays live, and no reference to it is released here. No
  // reference to a text in the elements is released by this method either; vm_op_references has an
  // opcode that does both.
  script_array_resize(array, 0);
  return settle(thread);
}

// ---- references ----

vm_step vm_op_references(vm_thread* thread) {
  script_stack* stack = &thread->stack;
  switch (thread->opcode) {
    case script_op_add_ref:
    case script_op_release_top:
    case script_op_release_local: {
      const uint8_t* slot = nullptr;
      if (thread->opcode == script_op_release_local || thread->kind == script_kind_local) {
        // Releasing the top has no local form, so this pairing does nothing. Adding a reference
        // accepts both a local and the top, and releasing a local gets here whatever its kind.
        if (thread->opcode == script_op_release_top) return vm_step::next;
        slot = local_slot(thread);
      } else if (thread->kind == script_kind_none) {
        // The slot is looked at and not popped: the word stays on the stack after its reference
        // count has been changed.
        if (script_stack_holds(stack, script_slot_bytes)) slot = stack->top - script_slot_bytes;
      } else {
        return vm_step::next;
      }
      // Null here means that local_slot or the depth check has refused the place, so there is no
      // word to read.
      if (slot == nullptr) return vm_step::ended;
      const char* text = as_pointer<const char>(script_slot_read<uint32_t>(slot));
      if (thread->opcode == script_op_add_ref)
        script_ref_add_by_text(text);
      else
        script_ref_release_by_text(text);
      return settle(thread);
    }
    case script_op_add_ref_elements:
    case script_op_release_elements:
    case script_op_release_and_clear_elements: {
      if (!script_stack_holds(stack, script_slot_bytes)) return vm_step::ended;
      auto* array = as_pointer<script_ref_item>(pop_checked_word(stack));
      // A null array, one no live entry holds, or a string's item is left
      // alone.
      if (array == nullptr || script_ref_kind_of(array) != script_ref_kind::array) return vm_step::next;
      // The count is read again on each turn, and the array is resized only after the loop, so
      // every index used is within the array.
      for (uint32_t i = 0; i < array->count; ++i) {
        script_ref_element element = script_array_read(thread, array, i);
        // The first word of an element is taken as the text's address; any further bytes of the
        // element are ignored.
        const char* text = as_pointer<const char>(script_slot_read<uint32_t>(element.bytes));
        if (thread->opcode == script_op_add_ref_elements)
          script_ref_add_by_text(text);
        else
          script_ref_release_by_text(text);
      }
      // Clearing must come last, because the loop takes the texts to release from the elements.
      // The plain release opcode leaves the elements and their words in place.
      if (thread->opcode == script_op_release_and_clear_elements) script_array_resize(array, 0);
      return settle(thread);
    }
    default:
      return vm_step::next;
  }
}
