#pragma once
// Raising script events. The three raise operations the script machine calls
// for a script's raise-event instruction (installed through
// script_event_raise_hooks), the raiser that game code uses for the game's
// own script events, and the parameters that a script callback started by an
// event receives after its own arguments.
//
// Every raise is synchronous: the event object exists only during the call.

#include <cstdint>

#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "script/events/brisc_library_parameter_event.h"

class script_instance;
struct vm_event_hooks;
struct vm_thread;

// The thread is not read. With a block of bytes above 0: a pooled
// brisc_parameter_event carries it (cut to 64 bytes, with a report, when
// longer); without: the name alone is raised. Global: for recipient 0, which
// only the global callbacks hear.
void raise_script_event_global(vm_thread* thread, uint32_t event_id, const void* block, uint32_t bytes);
// At the instance's shadow handle (made on first use); a null instance
// raises nothing.
void raise_script_parameter_event(vm_thread* thread, uint32_t event_id, script_instance* recipient,
                                  const void* block, uint32_t bytes);
// The name alone at the entity, when the handle resolves; the block is not
// passed on.
void raise_script_entity_event(vm_thread* thread, uint32_t event_id, entity_handle recipient, const void* block,
                               uint32_t bytes);

// Sets the three raise slots of `hooks` and leaves the others as they are.
void script_event_raise_hooks(vm_event_hooks* hooks);

// The parameters an event carries to a script callback: a
// brisc_parameter_event's blob, else a game script event's parameter block;
// none (null, 0) for any other event, and for none.
struct script_event_parameter_bytes {
  const void* bytes;
  uint32_t size;
};
script_event_parameter_bytes script_event_parameters(const event* e);

// A game script event raised at once: allocated, its parameters stored, raised
// for the recipient (0: the global callbacks only) and deleted. False when
// the object could not be allocated (nothing raised).
//   raise_script_library_event<brisc_sle_ORB_COLLECTED_t>(0, {position});
template <class EVENT_CLASS>
bool raise_script_library_event(entity_handle recipient, const typename EVENT_CLASS::parameter_block& parameters) {
  auto* e = new EVENT_CLASS();
  if (e == nullptr) return false;
  e->parameters = parameters;
  raise_event_object(e, recipient);
  delete e;
  return true;
}
