/*
 * Carries a script's raise instruction to the event registry and, at the other end, finds the
 * parameter bytes in an event being delivered. Raises with data wrap the block in a pooled event
 * that is deleted as soon as the registry returns, while those without go out as a name alone. The
 * three raisers differ in how they find the recipient's handle, with 0 meaning the global
 * callbacks.
 */
#include "script/events/script_event_raise.h"

#include "core/debug/debug.h"
#include "script/events/brisc_parameter_event.h"
#include "script/script_instance_shadow.h"
#include "script/vm/interpreter/vm_execute.h"

namespace {

void raise_with_block(uint32_t event_id, uint32_t recipient, const void* block, uint32_t bytes) {
  // A null block or a count of 0 takes the plain route and needs no pool element.
  if (block == nullptr || bytes == 0) {
    raise_event(event_id, recipient);
    return;
  }
  // A longer block is not the script's parameters cut short but a size
  // word gone wrong: the callback would read values that are not there.
  if (bytes > brisc_parameter_event::blob_capacity) {
    debug_printf("script event 0x%08x: a parameter block of %u bytes is over %u; nothing is raised\n", event_id,
                 bytes, brisc_parameter_event::blob_capacity);
    return;
  }
  auto* e = new brisc_parameter_event(event_id, block, bytes);
  // The class's operator new can give null, and without this check the raise would go ahead with
  // no event.
  if (e == nullptr) {
    debug_printf("script event 0x%08x: no parameter event to carry it\n", event_id);
    return;
  }
  raise_event_object(e, recipient);
  // Deleting here is right because callbacks have run or copied what they need by the time the
  // raise returns; nothing may keep a pointer to the event or its blob.
  delete e;
}

}  // namespace

void raise_script_event_global(vm_thread*, uint32_t event_id, const void* block, uint32_t bytes) {
  raise_with_block(event_id, 0, block, bytes);
}

void raise_script_parameter_event(vm_thread*, uint32_t event_id, script_instance* recipient, const void* block,
                                  uint32_t bytes) {
  // Checked before the handle is asked for, as that could create a shadow.
  if (recipient == nullptr) return;
  // No handle: raising for 0 would reach every global callback instead.
  uint32_t handle = script_instance_get_handle(recipient);
  if (handle == 0) return;
  raise_with_block(event_id, handle, block, bytes);
}

void raise_script_entity_event(vm_thread*, uint32_t event_id, entity_handle recipient, const void*, uint32_t) {
  // A stale handle resolves to null and nothing is raised, so the event cannot fall through to the
  // global callbacks.
  if (keld_base* target = entity_from_handle(recipient)) raise_event(event_id, target->handle);
}

void script_event_raise_hooks(vm_event_hooks* hooks) {
  if (hooks == nullptr) return;
  hooks->raise_global_event = raise_script_event_global;
  hooks->raise_instance_event = raise_script_parameter_event;
  hooks->raise_entity_event = raise_script_entity_event;
}

// The bytes returned lie inside the event, so they are good just as long as it exists and must be
// copied before it is deleted.
script_event_parameter_bytes script_event_parameters(const event* e) {
  if (e == nullptr) return {nullptr, 0};
  // The class is tested before the cast, since a script-raised and a typed event can share a name
  // but keep their parameters differently: at offset 20 after a size word, or directly at offset
  // 16.
  if (e->is_a(brisc_parameter_event::mash_class_hash)) {
    const auto* p = static_cast<const brisc_parameter_event*>(e);
    // The size word is the object's own; never hand out more than the blob.
    uint32_t size = p->blob_size <= brisc_parameter_event::blob_capacity ? p->blob_size : brisc_parameter_event::blob_capacity;
    if (size > 0) return {p->blob, size};
    return {nullptr, 0};
  }
  // True for the typed classes too, as they derive from this one; the virtual size and block then
  // come from the actual class.
  if (e->is_a(brisc_library_parameter_event::mash_class_hash)) {
    const auto* l = static_cast<const brisc_library_parameter_event*>(e);
    uint32_t size = l->get_parameter_size();
    const void* bytes = l->get_parameters();
    if (size > 0 && bytes) return {bytes, size};
  }
  return {nullptr, 0};
}
