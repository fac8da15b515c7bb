/*
 * Carries a script instance from construction to teardown, looking after its callbacks, its
 * owned-object lists and the strings its member variables hold. List nodes come from shared pools
 * and go back there once unlinked. Callbacks run under the object's lock and then the instance's;
 * removals made from inside a call are parked in a per-thread list until the outermost walk ends.
 * Destruction expects release_owned first, since it calls the release hooks, and teardown
 * afterwards, which just unlinks what is left.
 */
#include "script/vm/instances/script_instance.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/debug/debug.h"
#include "script/library/script_mutex_natives.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_object.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

script_instance_hook created_hook = nullptr;
script_instance_hook destroyed_hook = nullptr;

// The strings and arrays, and the mutexes (counters the machine keeps
// itself), are released beside the machine; the other kinds by the game.
script_owned_release_hook default_release_hook(uint32_t kind) {
  // Has to agree with the starting values of release_hooks below, because a kind reset with a null
  // hook gets its function from here.
  if (kind == script_owned_kind_ref_items) return release_owned_script_items;
  if (kind == script_owned_kind_mutexes) return script_release_mutexes;
  return nullptr;
}

// Indexed by owned kind and shared by all instances. A null entry means release_owned frees the
// nodes of that kind without releasing the objects they name.
script_owned_release_hook release_hooks[script_owned_kinds] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, release_owned_script_items, nullptr,
    nullptr, script_release_mutexes, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Callback nodes withdrawn while the instance's callbacks are being called:
// the walk may hold any of them as its next node, so they are skipped and
// freed only when the outermost walk is over. Walks on one OS thread nest;
// other OS threads wait for the instance lock.
thread_local std::vector<std::pair<const script_instance*, script_instance_callback_node*>> withdrawn;

// Compares the pair, because one OS thread can be inside walks of several instances and the vector
// holds the withdrawals of them all.
bool is_withdrawn(const script_instance* instance, const script_instance_callback_node* node) {
  for (const auto& w : withdrawn)
    if (w.first == instance && w.second == node) return true;
  return false;
}

void free_callback_node(script_instance_callback_node* node) { script_instance_callback_node_pool.give_back(node); }

// The caller holds the owner's owned_lock. A missing neighbour marks an end of the list, so the
// list's own first or last moves instead; unlinking the sole node leaves both null and the count
// at 0. The node is back in its pool on return, so a walk must read its next beforehand.
void unlink_owned(script_owned_node* node) {
  script_owned_list* list = node->list;
  if (node->previous) node->previous->next = node->next;
  else list->first = node->next;
  if (node->next) node->next->previous = node->previous;
  else list->last = node->previous;
  --list->count;
  garbage_collection_element_pool.give_back(node);
}

void free_owned_list(script_owned_list* list) {
  while (list->first) unlink_owned(list->first);
}

}  // namespace

// Zeroing the whole record also resets both locks, the thread list and the owned record. Creation
// flags 0x2 give 0x40400002 once the base flags are combined in.
void script_instance::construct(uint32_t name, int32_t data_size, uint32_t creation_flags) {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  flags = creation_flags | script_instance_base_flags;
  name_hash = name;
  variable_block_init(&variables);
  variable_block_set_size(&variables, data_size);
  // Comes last so the hook sees the flags, name and variable block in place; the object pointer is
  // still null here.
  if (created_hook) created_hook(this);
}

void script_instance::add_callback(script_instance_callback function, uint32_t value) {
  script_object_lock_scope object_lock(object);
  recursive_lock_guard instance_lock(&lock);
  // There is one function per instance, so a new one also serves the values added earlier; null
  // keeps the current one.
  if (function) callback = function;
  auto* node = static_cast<script_instance_callback_node*>(script_instance_callback_node_pool.take());
  if (!node) return;
  node->value = value;
  node->next = callbacks;
  callbacks = node;
}

void script_instance::run_callbacks(uint32_t code, uintptr_t word) {
  script_object_lock_scope object_lock(object);
  recursive_lock_guard instance_lock(&lock);
  // A callback may call run_callbacks again on the same instance. The walk that found the flag
  // clear is the outermost, and it alone clears the flag and frees withdrawn nodes.
  bool outermost = !(flags & script_instance_running_callbacks);
  flags |= script_instance_running_callbacks;
  for (script_instance_callback_node* node = callbacks; node;) {
    // Read before the call, which may withdraw this node or the next. New nodes go in at the head,
    // so a value added during the walk is not reached by it.
    script_instance_callback_node* next = node->next;
    if (callback && !is_withdrawn(this, node)) callback(code, this, word, node->value);
    node = next;
  }
  if (code == 0) {
    if (outermost) {
      // Withdrawn nodes are still linked, so this frees them too. The clean-up below then finds an
      // empty list and merely drops their entries, which avoids a second give-back.
      for (script_instance_callback_node* node = callbacks; node;) {
        script_instance_callback_node* next = node->next;
        free_callback_node(node);
        node = next;
      }
      callbacks = nullptr;
    } else {
      // An outer walk still holds nodes of the list: they go when it ends.
      for (script_instance_callback_node* node = callbacks; node; node = node->next)
        if (!is_withdrawn(this, node)) withdrawn.emplace_back(this, node);
    }
  }
  if (!outermost) return;
  flags &= ~script_instance_running_callbacks;
  for (size_t i = 0; i < withdrawn.size();) {
    // Entries of another instance belong to a walk still running further up this thread's stack,
    // and stay for it.
    if (withdrawn[i].first != this) {
      ++i;
      continue;
    }
    script_instance_callback_node* gone = withdrawn[i].second;
    withdrawn.erase(withdrawn.begin() + static_cast<std::ptrdiff_t>(i));
    for (script_instance_callback_node** link = &callbacks; *link; link = &(*link)->next) {
      if (*link == gone) {
        *link = gone->next;
        free_callback_node(gone);
        break;
      }
    }
  }
}

// Removes every node with this value, duplicates included. During a walk the nodes stay linked and
// are just noted, once each.
void script_instance::remove_callback(uint32_t value) {
  script_object_lock_scope object_lock(object);
  recursive_lock_guard instance_lock(&lock);
  for (script_instance_callback_node** link = &callbacks; *link;) {
    script_instance_callback_node* node = *link;
    if (node->value != value) {
      link = &node->next;
    } else if (flags & script_instance_running_callbacks) {
      if (!is_withdrawn(this, node)) withdrawn.emplace_back(this, node);
      link = &node->next;
    } else {
      *link = node->next;
      free_callback_node(node);
    }
  }
}

void script_instance::pause() { ++pause_count; }

void script_instance::unpause() {
  if (pause_count > 0) --pause_count;
}

// Destroys nothing itself. An instance without threads also gets its object and executable flagged
// as possibly having some.
void script_instance::request_destroy() {
  flags |= script_instance_destroy_when_idle;
  if (has_threads() || !object) return;
  object->flags |= script_object_may_have_threads;
  if (object->executable) object->executable->flags |= script_executable_has_threads;
}

// Keeps the two stack flags exclusive; neither set means the choice goes by function. An unknown
// mode changes nothing.
void script_instance::set_stack_mode(int32_t mode) {
  switch (mode) {
    case script_stack_mode_small: flags = (flags | script_instance_small_stacks) & ~script_instance_large_stacks; break;
    case script_stack_mode_by_function: flags &= ~(script_instance_small_stacks | script_instance_large_stacks); break;
    case script_stack_mode_large: flags = (flags | script_instance_large_stacks) & ~script_instance_small_stacks; break;
    default: break;
  }
}

void script_instance::add_owned(uint32_t kind, uint32_t owned_object) {
  if (kind >= script_owned_kinds) {
    debug_printf("script instance 0x%08x: no owned kind %u\n", name_hash, kind);
    return;
  }
  recursive_lock_guard guard(&owned_lock);
  // The record is made on the first add, under the lock, so two OS threads adding at once cannot
  // both make one.
  if (!owned) {
    owned = static_cast<script_instance_allocated_stuff_record*>(script_instance_allocated_stuff_record_pool.take());
    if (!owned) return;
    std::memset(static_cast<void*>(owned), 0, sizeof(*owned));
  }
  auto* node = static_cast<script_owned_node*>(garbage_collection_element_pool.take());
  if (!node) return;
  script_owned_list* list = &owned->kinds[kind];
  node->object = owned_object;
  node->list = list;
  node->previous = nullptr;
  // New nodes go in front: adding 10 and then 20 lists 20, 10. The same object may be listed more
  // than once.
  node->next = list->first;
  if (list->first) list->first->previous = node;
  else list->last = node;
  list->first = node;
  ++list->count;
}

void script_instance::remove_owned(uint32_t kind, uint32_t owned_object) {
  if (kind >= script_owned_kinds) return;
  recursive_lock_guard guard(&owned_lock);
  if (!owned) return;
  for (script_owned_node* node = owned->kinds[kind].first; node;) {
    // Read first, as unlinking returns the node to its pool. The walk goes on after a match to
    // remove duplicates.
    script_owned_node* next = node->next;
    if (node->object == owned_object) unlink_owned(node);
    node = next;
  }
}

void script_instance::remove_all_owned(uint32_t kind) {
  if (kind >= script_owned_kinds) return;
  recursive_lock_guard guard(&owned_lock);
  if (owned) free_owned_list(&owned->kinds[kind]);
}

// Goes through the kinds in ascending order and holds owned_lock during the hooks; the lock is
// recursive, so a hook can call remove_owned on this instance. A later add makes a fresh record.
void script_instance::release_owned() {
  recursive_lock_guard guard(&owned_lock);
  if (!owned) return;
  for (uint32_t kind = 0; kind < script_owned_kinds; ++kind) {
    script_owned_list* list = &owned->kinds[kind];
    if (list->count == 0) continue;
    if (script_owned_release_hook hook = release_hooks[kind]) hook(this, list);
    free_owned_list(list);
  }
  script_instance_allocated_stuff_record_pool.give_back(owned);
  owned = nullptr;
}

void script_instance::empty_owned_items() {
  recursive_lock_guard guard(&owned_lock);
  if (!owned) return;
  for (script_owned_node* node = owned->kinds[script_owned_kind_ref_items].first; node; node = node->next)
    script_array_resize(reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(node->object)), 0);
}

// Walks from the instance's object up through its parents, stopping before a global one. The slots
// keep their pointers afterwards, so a second call would release the same texts again.
void script_instance::release_string_members() {
  uint32_t steps = 0;
  for (const script_object* o = object; o && !(o->flags & script_object_global); o = o->parent_object()) {
    // Load checks refuse parent chains that loop; the bound keeps a record
    // changed since from looping here.
    if (++steps > 256) break;
    for (uint32_t entry : o->member_tracking) {
      if (script_tracking_kind(entry) != 0) continue;
      const uint8_t* slot = member(static_cast<int32_t>(script_tracking_offset(entry)), sizeof(uint32_t));
      // Null when the tracked offset lies outside the variable block.
      if (!slot) continue;
      const char* text;
      std::memcpy(&text, slot, sizeof(text));
      if (text) script_ref_release_by_text(text);
    }
  }
}

// The order matters: callbacks hear of the death while threads and variables still exist, and the
// string members and the destroyed hook both need the variable block, so it goes last.
void script_instance::teardown() {
  run_callbacks(0, 0);
  for (vm_thread* thread = threads.first; thread; thread = threads.first) {
    vm_thread_destroy(this, thread);
    if (threads.first == thread) break;  // a thread that would not go: leave the rest
  }
  {
    recursive_lock_guard guard(&owned_lock);
    if (owned) {
      // release_owned has run on every destruction path; whatever a hook left
      // is unlinked so no node of the pool is lost, and nothing is released.
      for (script_owned_list& list : owned->kinds) free_owned_list(&list);
      script_instance_allocated_stuff_record_pool.give_back(owned);
      owned = nullptr;
    }
  }
  release_string_members();
  if (destroyed_hook) destroyed_hook(this);
  variable_block_release(&variables);
}

script_owned_release_hook script_owned_release_hook_of(uint32_t kind) {
  return kind < script_owned_kinds ? release_hooks[kind] : nullptr;
}

void set_script_owned_release_hook(uint32_t kind, script_owned_release_hook hook) {
  if (kind >= script_owned_kinds) return;
  release_hooks[kind] = hook ? hook : default_release_hook(kind);
}

void set_script_instance_hooks(script_instance_hook created, script_instance_hook destroyed) {
  created_hook = created;
  destroyed_hook = destroyed;
}

script_instance_hook script_instance_created_hook() { return created_hook; }
script_instance_hook script_instance_destroyed_hook() { return destroyed_hook; }

// The pool check comes first so that a foreign address is not read. Bit 0 is
// script_instance_has_run, hence a constructed instance that has not run yet counts as not alive.
bool script_instance_is_alive(const void* address) {
  if (!address || !script_instance_pool.contains(address)) return false;
  uint32_t first;
  std::memcpy(&first, address, sizeof(first));
  return (first & 1) != 0;
}
