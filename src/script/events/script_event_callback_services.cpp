/*
 * Supplies the functions through which the event registry handles script callbacks without knowing
 * the script machine. A callback's argument block is sized by its function, its reference-counted
 * values are held while the callback lasts, and the instance's death is passed on to it. When an
 * event is delivered, a new thread gets the callback's own arguments and then the event's
 * parameters on its stack. script_callback_answers puts these functions into the table.
 */
#include "script/events/script_event_callback_services.h"

#include <cstring>

#include "entity/actor/actor_services.h"
#include "entity/events/event_callback.h"
#include "script/events/script_event_raise.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

uint32_t argument_size(const script_function* fn) { return fn ? fn->argument_bytes : 0; }

// The function's tracking list names the reference-counted values of its
// argument block; entries that would lie past the block are skipped.
void add_argument_refs(const script_function* fn, void* block) {
  if (fn == nullptr || block == nullptr) return;
  for (uint32_t entry : fn->tracking) {
    uint32_t offset = script_tracking_offset(entry);
    // A word needs four bytes inside the block. With argument_bytes of 8, offset 4 passes since 4
    // + 4 is 8, while offset 5 or more is skipped.
    if (offset + 4 > fn->argument_bytes) continue;
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(block) + offset, 4);
    // Kinds 0, 3 and 4 hold a pointer to the counted item itself, kind 1 a pointer to the text,
    // from which the item has to be found. Other kinds take no reference.
    switch (script_tracking_kind(entry)) {
      case 0:
      case 3:
      case 4: script_ref_add_by_item(reinterpret_cast<script_ref_item*>(word)); break;
      case 1: script_ref_add_by_text(reinterpret_cast<const char*>(word)); break;
      default: break;
    }
  }
}

// The counterpart of add_argument_refs: it must run over the same function and block, or counts
// would be left too high or drop too low.
void release_argument_refs(const script_function* fn, void* block) {
  if (fn == nullptr || block == nullptr) return;
  untrack_script_refs(fn, static_cast<const uint8_t*>(block), fn->argument_bytes);
}

// An instance's death notice (code 0) reaches each callback that registered.
void on_instance_notice(uint32_t code, script_instance*, uintptr_t, uint32_t value) {
  // The value is the callback's address as given to register_death; other notice codes are
  // ignored.
  if (code != 0 || value == 0) return;
  reinterpret_cast<script_event_callback*>(value)->on_instance_died(0);
}

void register_death(script_instance* instance, script_event_callback* cb) {
  if (instance && cb) instance->add_callback(on_instance_notice, reinterpret_cast<uint32_t>(cb));
}

void unregister_death(script_instance* instance, script_event_callback* cb) {
  // The address serves as the key as well, so a callback that goes away before its instance must
  // be unregistered, or the death notice would reach freed memory.
  if (instance && cb) instance->remove_callback(reinterpret_cast<uint32_t>(cb));
}

void start_thread(script_instance* instance, const script_function* fn, const void* block, uint32_t block_size,
                  event* e) {
  if (instance == nullptr || fn == nullptr) return;
  vm_thread* thread = vm_thread_create_with_args(instance, const_cast<script_function*>(fn), block, block_size);
  if (thread == nullptr) return;
  // Pushed after the thread is created, so the parameters lie above the callback's own arguments:
  // a 4-byte receiver and a vector3d give 16 bytes. The bytes must be copied now, because the
  // event is deleted once the raise returns, before the thread runs.
  script_event_parameter_bytes parameters = script_event_parameters(e);
  if (parameters.size > 0) script_stack_push(&thread->stack, parameters.bytes, parameters.size);
}

// Either link may be missing, an instance without an object included; the answer is then null.
const void* executable_of(const script_instance* instance) {
  return instance && instance->object ? instance->object->executable : nullptr;
}

uint32_t signature_of(const script_function* fn) { return fn ? fn->signature_hash : 0; }

// Instances live no longer than the script manager; once it is gone a
// callback has no instance left to tell.
bool game_world_exists() { return g_script_manager != nullptr; }

}  // namespace

// Sets just the script callback members, leaving the table's other members to whoever fills them.
void script_callback_answers(actor_script_services& s) {
  s.argument_size = argument_size;
  s.add_argument_refs = add_argument_refs;
  s.release_argument_refs = release_argument_refs;
  s.register_death = register_death;
  s.unregister_death = unregister_death;
  s.start_thread = start_thread;
  s.executable_of = executable_of;
  s.signature_of = signature_of;
  s.game_world_exists = game_world_exists;
}
