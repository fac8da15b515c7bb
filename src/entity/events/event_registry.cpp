#include "entity/events/event_registry.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "core/debug/debug.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_recipient_callbacks.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_pool.h"
#include "entity/events/event.h"
#include "entity/events/event_callback_set.h"

namespace {

// Types found lately, one slot per group of ids. A state files callbacks of
// several events in a row, and a single remembered type would miss on every
// one of them and search the sorted list again.
constexpr uint32_t type_cache_bits = 4;
constexpr uint32_t type_cache_slots = 1u << type_cache_bits;
uint32_t type_cache_slot(uint32_t event_id) { return (event_id * 2654435761u) >> (32 - type_cache_bits); }

struct event_registry_state {
  recursive_lock lock = {};
  std::vector<event_type*> types;  // sorted by ascending id
  event_type* type_cache[type_cache_slots] = {};
  uint32_t purge_cursor = 0;
  uint8_t ready = 0;
};

event_registry_state g_registry;

entity_pool g_recipient_pool("event_recipient_entry", sizeof(event_recipient_entry), 512, true,
                             alignof(event_recipient_entry));
entity_pool g_type_pool("event_type", sizeof(event_type), 256, true, alignof(event_type));

void fill_pool(entity_pool& pool, uint32_t blocks) {
  if (pool.block_count() < blocks) pool.grow(blocks - pool.block_count());
}

void clear_all_types() {
  for (event_type* t : g_registry.types) delete t;
  g_registry.types.clear();
  g_registry.purge_cursor = 0;
  for (event_type*& cached : g_registry.type_cache) cached = nullptr;
}

// The recipient filter's bit of a handle (0 to 63).
uint32_t filter_bit(uint32_t handle) { return (handle * 2654435761u) >> 26; }

bool recipient_alive(uint32_t handle) { return handle == 0 || entity_from_handle(handle) != nullptr; }

// The type lookup, for callers that already hold the registry lock: the
// id's cache slot, then the binary search; a hit fills the slot.
event_type* find_type_held(uint32_t event_id) {
  event_type*& cached = g_registry.type_cache[type_cache_slot(event_id)];
  if (cached && cached->id == event_id) return cached;
  auto& types = g_registry.types;
  auto it = std::lower_bound(types.begin(), types.end(), event_id,
                             [](const event_type* t, uint32_t id) { return t->id < id; });
  if (it == types.end() || (*it)->id != event_id) return nullptr;
  cached = *it;
  return *it;
}

// Delivers a raise. Every change to a type's recipients and lists is made
// with the registry lock held, as the raise holds it, so a raise that finds
// neither an entry for its recipient nor a global callback has nothing to
// deliver and leaves without taking the type lock.
void raise_held(event_type* t, uint32_t recipient, event* e) {
  if (t->find_recipient(recipient) == nullptr && t->global_callbacks.items.empty()) return;
  t->dispatch(recipient, e);
}

bool is_dead_script_callback(const event_callback* cb) {
  return cb->is_script_callback() && static_cast<const script_event_callback*>(cb)->instance == nullptr;
}

void remove_dead_script_callbacks(event_callback_list& list) {
  for (size_t i = list.items.size(); i-- > 0;) {
    event_callback* cb = list.items[i];
    if (!cb->removed && is_dead_script_callback(cb)) list.remove_at(i);
  }
}

// Removes every callback of a list that `match` accepts; with first_only the
// first match ends it.
template <typename Match>
void remove_matching(event_callback_list& list, Match match, bool first_only) {
  for (size_t i = 0; i < list.items.size();) {
    event_callback* cb = list.items[i];
    if (!cb->removed && match(cb)) {
      size_t before = list.items.size();
      list.remove_at(i);
      if (first_only) return;
      if (list.items.size() != before) continue;  // erased at once: same index holds the next one
    }
    ++i;
  }
}

template <typename Match>
void remove_recipient_script_callbacks(uint32_t recipient, Match match, bool first_only) {
  entity_lock_scope guard(g_registry.lock);
  if (!g_registry.ready) return;
  for (event_type* t : g_registry.types) {
    entity_lock_scope type_guard(t->lock);
    event_recipient_entry* entry = t->find_recipient(recipient);
    if (!entry) continue;
    entity_lock_scope entry_guard(entry->lock);
    remove_matching(entry->callbacks, match, first_only);
  }
}

}  // namespace

// ---- callback records ----

namespace {

// One slot holds either kind of callback.
constexpr std::size_t callback_slot_size = sizeof(code_event_callback) > sizeof(script_event_callback)
                                               ? sizeof(code_event_callback)
                                               : sizeof(script_event_callback);
constexpr std::size_t callback_slot_align = alignof(code_event_callback) > alignof(script_event_callback)
                                                ? alignof(code_event_callback)
                                                : alignof(script_event_callback);
static_assert(callback_slot_align <= alignof(std::max_align_t));
// Idle slots kept beyond this go back to the heap.
constexpr uint32_t callback_slots_kept = 256;

// Callbacks come and go with the states that listen, so their records are
// kept on a free list here rather than taken from the heap and given back
// each time. Linked through each idle slot's first word; changed only with
// the registry lock held (every add, removal and delivery holds it already,
// so taking it again here is a recursion, not a wait). The sanitizer build
// takes each record from the heap, so that it sees every one.
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
void* g_idle_callback_slots = nullptr;
uint32_t g_idle_callback_slot_count = 0;
#endif

void* take_callback_slot() noexcept {
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  entity_lock_scope guard(g_registry.lock);
  if (void* slot = g_idle_callback_slots) {
    g_idle_callback_slots = *static_cast<void**>(slot);
    --g_idle_callback_slot_count;
    return slot;
  }
#endif
  return ::operator new(callback_slot_size, std::nothrow);
}

void give_back_callback_slot(void* slot) noexcept {
#if !defined(RUVADE_SYSTEM_ALLOCATOR)
  entity_lock_scope guard(g_registry.lock);
  if (g_idle_callback_slot_count < callback_slots_kept) {
    *static_cast<void**>(slot) = g_idle_callback_slots;
    g_idle_callback_slots = slot;
    ++g_idle_callback_slot_count;
    return;
  }
#endif
  ::operator delete(slot);
}

template <typename Callback, typename... Args>
Callback* make_callback(Args&&... args) {
  void* slot = take_callback_slot();
  return slot != nullptr ? ::new (slot) Callback(static_cast<Args&&>(args)...) : nullptr;
}

// Every callback of the registry was made by make_callback.
void destroy_callback(event_callback* cb) noexcept {
  if (cb == nullptr) return;
  cb->~event_callback();
  give_back_callback_slot(cb);
}

}  // namespace

// ---- callback lists ----

bool event_callback_list::empty() const {
  for (const event_callback* cb : items)
    if (!cb->removed) return false;
  return true;
}

void event_callback_list::remove_at(size_t i) {
  event_callback* cb = items[i];
  if (walking > 0) {
    // A delivery is walking this list and may hold this callback or reach it
    // next: keep the object until the outermost walk is over.
    cb->removed = 1;
    has_removed = true;
    return;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
  destroy_callback(cb);
}

void event_callback_list::clear() {
  for (event_callback* cb : items) destroy_callback(cb);
  items.clear();
  has_removed = false;
}

void event_callback_list::walk(event* e, uint32_t recipient) {
  ++walking;
  // Index walk: callbacks appended by a callback of this delivery are reached
  // in the same walk; each successor is read only after its predecessor ran.
  for (size_t i = 0; i < items.size(); ++i) {
    event_callback* cb = items[i];
    if (cb->removed) continue;
    // A once-callback leaves the list before it runs, so a raise from inside
    // its own delivery cannot run it a second time.
    if (cb->once) {
      cb->removed = 1;
      has_removed = true;
    }
    if (recipient_alive(recipient)) cb->run(e, recipient);
  }
  if (--walking == 0 && has_removed) {
    has_removed = false;
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->removed)
        destroy_callback(items[i]);
      else
        items[kept++] = items[i];
    }
    items.resize(kept);
  }
}

// ---- pooled records ----

void* event_recipient_entry::operator new(std::size_t) noexcept { return g_recipient_pool.take(); }
void event_recipient_entry::operator delete(void* memory) { g_recipient_pool.give_back(memory); }
void* event_type::operator new(std::size_t) noexcept { return g_type_pool.take(); }
void event_type::operator delete(void* memory) { g_type_pool.give_back(memory); }

event_type::event_type(uint32_t event_id) : id(event_id) {
  default_event = new event(string_hash(event_id), true);
}

event_type::~event_type() {
  for (auto& [handle, entry] : recipients) {
    entry->callbacks.clear();
    delete entry;
  }
  recipients.clear();
  recipient_filter[0] = recipient_filter[1] = 0;
  recipient_cache = nullptr;
  global_callbacks.clear();
  delete default_event;
  default_event = nullptr;
}

event_recipient_entry* event_type::find_recipient(uint32_t handle) {
  if (recipient_cache && recipient_cache->handle == handle) return recipient_cache;
  const uint32_t bit = filter_bit(handle);
  if (!(recipient_filter[bit >> 5] & (1u << (bit & 31)))) return nullptr;
  auto it = recipients.find(handle);
  if (it == recipients.end()) return nullptr;
  recipient_cache = it->second;
  return it->second;
}

event_recipient_entry* event_type::find_or_create_recipient(uint32_t handle) {
  event_recipient_entry* entry = find_recipient(handle);
  if (entry) return entry;
  entry = new event_recipient_entry{handle, {}, {}};
  if (!entry) return nullptr;
  recipients.emplace(handle, entry);
  const uint32_t bit = filter_bit(handle);
  recipient_filter[bit >> 5] |= 1u << (bit & 31);
  return entry;
}

void event_type::remove_recipient(event_recipient_entry* entry) {
  if (recipient_cache == entry) recipient_cache = nullptr;
  recipients.erase(entry->handle);
  entry->callbacks.clear();
  delete entry;
}

void event_type::dispatch(uint32_t recipient, event* e) {
  entity_lock_scope guard(lock);
  event* delivered = e ? e : default_event;
  if (!delivered) return;
  event_recipient_entry* entry = find_recipient(recipient);
  if (entry) {
    if (recipient_alive(entry->handle) && !entry->callbacks.items.empty())
      remove_dead_script_callbacks(entry->callbacks);
    delivered->stamp_raise_frame();
    entry->callbacks.walk(delivered, entry->handle);
  }
  if (!global_callbacks.empty()) global_callbacks.walk(delivered, recipient);
}

bool event_type::purge() {
  entity_lock_scope guard(lock);
  std::vector<event_recipient_entry*> doomed;
  for (auto& [handle, entry] : recipients) {
    if (entry->callbacks.walking > 0) continue;  // a delivery is inside it
    if (!recipient_alive(handle) || entry->callbacks.empty()) {
      doomed.push_back(entry);
      continue;
    }
    remove_dead_script_callbacks(entry->callbacks);
    if (entry->callbacks.empty()) doomed.push_back(entry);
  }
  for (event_recipient_entry* entry : doomed) remove_recipient(entry);
  if (!doomed.empty()) {
    recipient_filter[0] = recipient_filter[1] = 0;
    for (const auto& [handle, entry] : recipients) {
      const uint32_t bit = filter_bit(handle);
      recipient_filter[bit >> 5] |= 1u << (bit & 31);
    }
  }
  return recipients.empty() && global_callbacks.items.empty();
}

// ---- registry ----

void event_registry_setup() {
  entity_lock_scope guard(g_registry.lock);
  clear_all_types();
  fill_pool(g_recipient_pool, 3);
  fill_pool(g_type_pool, 5);
  fill_pool(event::pool, 5);
  g_registry.ready = 1;
}

void event_registry_shutdown() {
  entity_lock_scope guard(g_registry.lock);
  g_registry.ready = 0;
  clear_all_types();
}

void event_registry_frame_purge() {
  entity_lock_scope guard(g_registry.lock);
  auto& types = g_registry.types;
  if (types.empty() || g_registry.purge_cursor >= types.size()) {
    g_registry.purge_cursor = 0;
    return;
  }
  event_type* t = types[g_registry.purge_cursor];
  if (t->purge()) {
    event_type*& cached = g_registry.type_cache[type_cache_slot(t->id)];
    if (cached == t) cached = nullptr;
    types.erase(types.begin() + g_registry.purge_cursor);
    delete t;
    // the cursor stays: the next type is examined on the next frame
  } else {
    ++g_registry.purge_cursor;
  }
}

event_type* event_type_find(uint32_t event_id) {
  entity_lock_scope guard(g_registry.lock);
  return find_type_held(event_id);
}

namespace {

// event_type_find_or_create with the registry lock already held.
event_type* find_or_create_type_held(uint32_t event_id) {
  event_type* t = find_type_held(event_id);
  if (t) return t;
  t = new event_type(event_id);
  if (!t) return nullptr;
  auto& types = g_registry.types;
  types.push_back(t);
  if (types.size() > 1)
    std::sort(types.begin(), types.end(), [](const event_type* a, const event_type* b) { return a->id < b->id; });
  return t;
}

}  // namespace

event_type* event_type_find_or_create(uint32_t event_id) {
  entity_lock_scope guard(g_registry.lock);
  return find_or_create_type_held(event_id);
}

namespace {

uint32_t file_callback(event_recipient_entry* entry, event_callback* cb) {
  if (!cb) {
    debug_printf("event registry: out of memory for a callback\n");
    return 0;
  }
  entity_lock_scope entry_guard(entry->lock);
  entry->callbacks.append(cb);
  return cb->callback_id;
}

}  // namespace

namespace {

// add_event_callback with the registry lock already held.
uint32_t add_event_callback_held(uint32_t event_id, uint32_t recipient, event_callback_function fn, uint32_t data,
                                 bool once) {
  event_type* t = find_or_create_type_held(event_id);
  if (!t) return 0;
  entity_lock_scope type_guard(t->lock);
  event_recipient_entry* entry = t->find_or_create_recipient(recipient);
  if (!entry) return 0;
  return file_callback(entry, make_callback<code_event_callback>(fn, data, once));
}

// remove_event_callbacks with the registry lock already held.
void remove_event_callbacks_held(uint32_t callback_id, uint32_t event_id, uint32_t recipient) {
  event_type* t = find_type_held(event_id);
  if (!t) return;
  entity_lock_scope type_guard(t->lock);
  auto by_id = [callback_id](const event_callback* cb) { return cb->callback_id == callback_id; };
  remove_matching(t->global_callbacks, by_id, false);
  event_recipient_entry* entry = t->find_recipient(recipient);
  if (entry) {
    entity_lock_scope entry_guard(entry->lock);
    remove_matching(entry->callbacks, by_id, false);
  }
}

}  // namespace

uint32_t add_event_callback(uint32_t event_id, uint32_t recipient, event_callback_function fn, uint32_t data,
                            bool once) {
  entity_lock_scope guard(g_registry.lock);
  return add_event_callback_held(event_id, recipient, fn, data, once);
}

void add_event_callback_set(const uint32_t* event_ids, uint32_t count, uint32_t recipient, event_callback_function fn,
                            uint32_t data, bool once, uint32_t* callback_ids) {
  entity_lock_scope guard(g_registry.lock);
  for (uint32_t i = 0; i < count; ++i) callback_ids[i] = add_event_callback_held(event_ids[i], recipient, fn, data, once);
}

void remove_event_callback_set(const uint32_t* callback_ids, const uint32_t* event_ids, uint32_t count,
                               uint32_t recipient) {
  entity_lock_scope guard(g_registry.lock);
  if (!g_registry.ready) return;
  for (uint32_t i = 0; i < count; ++i)
    if (callback_ids[i] != 0) remove_event_callbacks_held(callback_ids[i], event_ids[i], recipient);
}

uint32_t add_script_event_callback(uint32_t event_id, uint32_t recipient, script_instance* instance,
                                   script_function* fn, const void* argument_block, bool once) {
  entity_lock_scope guard(g_registry.lock);
  event_type* t = find_or_create_type_held(event_id);
  if (!t) return 0;
  entity_lock_scope type_guard(t->lock);
  event_recipient_entry* entry = t->find_or_create_recipient(recipient);
  if (!entry) return 0;
  return file_callback(entry, make_callback<script_event_callback>(instance, fn, argument_block, once));
}

uint32_t add_global_event_callback(uint32_t event_id, event_callback_function fn, uint32_t data, bool once) {
  entity_lock_scope guard(g_registry.lock);
  event_type* t = find_or_create_type_held(event_id);
  if (!t) return 0;
  entity_lock_scope type_guard(t->lock);
  auto* cb = make_callback<code_event_callback>(fn, data, once);
  if (!cb) {
    debug_printf("event registry: out of memory for a callback\n");
    return 0;
  }
  t->global_callbacks.append(cb);
  return cb->callback_id;
}

void remove_event_callbacks(uint32_t callback_id, uint32_t event_id, uint32_t recipient) {
  entity_lock_scope guard(g_registry.lock);
  if (!g_registry.ready) return;
  remove_event_callbacks_held(callback_id, event_id, recipient);
}

bool event_has_callbacks(uint32_t recipient, uint32_t event_id) {
  entity_lock_scope guard(g_registry.lock);
  event_type* t = find_type_held(event_id);
  if (!t) return false;
  entity_lock_scope type_guard(t->lock);
  if (!t->global_callbacks.empty()) return true;
  event_recipient_entry* entry = t->find_recipient(recipient);
  return entry && !entry->callbacks.empty();
}

void remove_script_event_callbacks_of_executable(uint32_t recipient, const void* executable) {
  remove_recipient_script_callbacks(
      recipient,
      [executable](const event_callback* cb) {
        if (!cb->is_script_callback()) return false;
        if (!executable) return true;
        auto* scb = static_cast<const script_event_callback*>(cb);
        return scb->instance && actor_script().executable_of(scb->instance) == executable;
      },
      false);
}

void remove_script_event_callbacks_by_signature(uint32_t recipient, uint32_t signature_hash) {
  remove_recipient_script_callbacks(
      recipient,
      [signature_hash](const event_callback* cb) {
        if (!cb->is_script_callback()) return false;
        auto* scb = static_cast<const script_event_callback*>(cb);
        return scb->instance && actor_script().signature_of(scb->function) == signature_hash;
      },
      false);
}

void remove_script_event_callback_by_id(uint32_t recipient, uint32_t callback_id) {
  remove_recipient_script_callbacks(
      recipient,
      [callback_id](const event_callback* cb) {
        if (!cb->is_script_callback()) return false;
        auto* scb = static_cast<const script_event_callback*>(cb);
        return cb->callback_id == callback_id && scb->instance;
      },
      true);
}

void remove_recipient_event_callbacks(uint32_t recipient, uint32_t event_id) {
  if (event_id == 0) {
    remove_recipient_script_callbacks(recipient, [](const event_callback*) { return true; }, false);
    return;
  }
  entity_lock_scope guard(g_registry.lock);
  if (!g_registry.ready) return;
  event_type* t = find_type_held(event_id);
  if (!t) return;
  entity_lock_scope type_guard(t->lock);
  event_recipient_entry* entry = t->find_recipient(recipient);
  if (!entry) return;
  entity_lock_scope entry_guard(entry->lock);
  remove_matching(entry->callbacks, [](const event_callback*) { return true; }, false);
}

void remove_recipient_event_callback_by_id(uint32_t recipient, uint32_t callback_id) {
  remove_recipient_script_callbacks(
      recipient, [callback_id](const event_callback* cb) { return cb->callback_id == callback_id; }, true);
}

void raise_event(uint32_t event_id, uint32_t recipient) {
  entity_lock_scope guard(g_registry.lock);
  event_type* t = find_type_held(event_id);
  if (t) raise_held(t, recipient, nullptr);
}

void raise_event_object(event* e, uint32_t recipient) {
  if (!e) return;
  entity_lock_scope guard(g_registry.lock);
  event_type* t = find_type_held(e->name);
  if (t) raise_held(t, recipient, e);
}

uint32_t event_registry_type_count() {
  entity_lock_scope guard(g_registry.lock);
  return static_cast<uint32_t>(g_registry.types.size());
}

bool event_registry_ready() { return g_registry.ready != 0; }
