// The event registry: the process-wide switchboard between code that raises
// events and the code and script callbacks that wait for them. Callbacks are
// filed by event id (the name's string_hash) and by recipient handle (0 for
// raises that name no recipient); global callbacks of an id hear every raise
// of it. Delivery order: the recipient's callbacks in the order added, then
// the global callbacks in the order added.
//
// Lock order: registry, then event type, then recipient entry; all recursive,
// so a callback may raise, add or remove from inside a delivery. A delivery
// to a script callback takes the script instance's locks under these; the
// script machine's lock order (script/script_manager.h) says why that is
// safe only on the thread that runs the scripts.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "entity/events/event_callback.h"

class event;

// A list of callbacks in the order added. While a delivery walks it, removed
// callbacks are only marked, and deleted when the outermost walk ends.
struct event_callback_list {
  std::vector<event_callback*> items;
  uint32_t walking = 0;
  bool has_removed = false;

  bool empty() const;
  void append(event_callback* cb) { items.push_back(cb); }
  // Deletes (or marks) one callback at position i.
  void remove_at(size_t i);
  // Deletes every callback.
  void clear();
  // Delivers e to every callback, in order; see event_type::dispatch.
  void walk(event* e, uint32_t recipient);
};

struct event_recipient_entry {
  uint32_t handle;  // 0 = raises without a recipient
  event_callback_list callbacks;
  recursive_lock lock;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory);
};

struct event_type {
  event_recipient_entry* recipient_cache = nullptr;
  uint32_t id;
  event* default_event;  // from the "event" pool, named with id, default flag set
  recursive_lock lock = {};
  std::unordered_map<uint32_t, event_recipient_entry*> recipients;
  event_callback_list global_callbacks;
  // One bit per group of handles that may have an entry in `recipients`: a
  // handle whose bit is clear has none, so most raises for recipients that
  // nobody listens to are answered without a map lookup. Bits are set when
  // an entry is made and recomputed after a purge; a stale bit only costs a
  // lookup.
  uint32_t recipient_filter[2] = {0, 0};

  explicit event_type(uint32_t event_id);
  ~event_type();

  event_recipient_entry* find_recipient(uint32_t handle);
  event_recipient_entry* find_or_create_recipient(uint32_t handle);
  void remove_recipient(event_recipient_entry* entry);
  // e null: the default event.
  void dispatch(uint32_t recipient, event* e);
  // Drops dead and empty recipients; true when nothing is left.
  bool purge();

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory);
};

// Set-up (app constructor): clears all types, configures and fills the three
// pools, sets the ready flag.
void event_registry_setup();
// Shut-down (app destruction): clears the ready flag and all types.
void event_registry_shutdown();
// Once per app tick: purges one event type.
void event_registry_frame_purge();

event_type* event_type_find(uint32_t event_id);
event_type* event_type_find_or_create(uint32_t event_id);

uint32_t add_event_callback(uint32_t event_id, uint32_t recipient, event_callback_function fn, uint32_t data,
                            bool once);
uint32_t add_script_event_callback(uint32_t event_id, uint32_t recipient, script_instance* instance,
                                   script_function* fn, const void* argument_block, bool once);
uint32_t add_global_event_callback(uint32_t event_id, event_callback_function fn, uint32_t data, bool once);
// Removes the callback of that id from the type's global list and from the
// recipient's list. Ignored while the registry is not ready.
void remove_event_callbacks(uint32_t callback_id, uint32_t event_id, uint32_t recipient);
bool event_has_callbacks(uint32_t recipient, uint32_t event_id);
// executable 0: every script callback of the recipient, dead instances included.
void remove_script_event_callbacks_of_executable(uint32_t recipient, const void* executable);
void remove_script_event_callbacks_by_signature(uint32_t recipient, uint32_t signature_hash);
void remove_script_event_callback_by_id(uint32_t recipient, uint32_t callback_id);

// Delivers the type's default event. Never creates a type or an entry.
void raise_event(uint32_t event_id, uint32_t recipient);
// The event id is the event's name.
void raise_event_object(event* e, uint32_t recipient);

// Registry statistics, for tests and diagnostics.
uint32_t event_registry_type_count();
bool event_registry_ready();

// A two-word holder that owners embed: the callback id (0 = none) and a count.
struct event_callback_ref {
  uint32_t callback_id = 0;
  uint32_t count = 0;

  // With event_count_callback the data becomes the address of `count`.
  void add(uint32_t recipient, uint32_t event_id, event_callback_function fn, uint32_t data);
  void remove(uint32_t recipient, uint32_t event_id);
  void add_unaddressed(uint32_t event_id, event_callback_function fn, uint32_t data);
  void remove_unaddressed(uint32_t event_id);
};
static_assert(sizeof(event_callback_ref) == 8);

// The engine's global entity event callbacks, registered by the app
// constructor.
void register_entity_event_handlers();
