#pragma once
// A script instance: one live object of a script class. It owns its member
// variables, the script threads that run its functions (in creation order),
// the game objects its natives made for it (per kind, released when it dies)
// and a list of callbacks. Instances live in the "script_instance" pool and
// are made and destroyed by their object (script_object_* in
// script_executable_format.h, built in script_object.cpp); the owned-object
// lists and the final teardown are script_instance.cpp's.
//
// Locks: an object's lock record, then the instance lock, always in that
// order; the owned-object lock is separate so natives on other OS threads can
// add and remove owned objects without waiting for the instance's runner.
// The order of these among the script machine's other locks is in
// script/script_manager.h.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/variable_block.h"
#include "script/vm/instances/vm_pools.h"

class script_instance;
struct vm_thread;

// The lock record of a script object: a recursive lock and its holders.
// A release without a take does nothing.
struct script_object_lock_record {
  recursive_lock lock;
  int32_t holders;
  uint32_t reserved;
};
static_assert(sizeof(script_object_lock_record) == script_object_ref_counted_simple_mutex_bytes);

// One callback value; the instance's callback function is called once per node.
struct script_instance_callback_node {
  uint32_t value;
  script_instance_callback_node* next;
};
static_assert(sizeof(script_instance_callback_node) == script_instance_callback_node_bytes);

// code 0: the instance is dying (nodes freed after the calls); code 1: one of
// its threads is being torn down (word = the thread).
using script_instance_callback = void (*)(uint32_t code, script_instance* instance, uintptr_t word,
                                          uint32_t value);

// Owned objects: kinds 0 to 14; kind 6 is the reference-counted strings and
// arrays, the others are the native library's types.
inline constexpr uint32_t script_owned_kinds = 15;
inline constexpr uint32_t script_owned_kind_ref_items = 6;

struct script_owned_list;

struct script_owned_node {
  uint32_t object;  // a pointer or a handle, by kind
  script_owned_list* list;
  script_owned_node* previous;
  script_owned_node* next;
};
static_assert(sizeof(script_owned_node) == garbage_collection_element_bytes);

struct script_owned_list {
  script_owned_node* first;
  script_owned_node* last;
  int32_t count;
};
static_assert(sizeof(script_owned_list) == 12);

struct script_instance_allocated_stuff_record {
  script_owned_list kinds[script_owned_kinds];
};
static_assert(sizeof(script_instance_allocated_stuff_record) == script_instance_allocated_stuff_record_bytes);

// An instance's threads in creation order; a thread's owning-list word points
// at its instance's list.
struct vm_thread_list {
  vm_thread* first;
  vm_thread* last;
  int32_t count;
};
static_assert(sizeof(vm_thread_list) == 12);

// Instance flags.
inline constexpr uint32_t script_instance_has_run = 0x1;
inline constexpr uint32_t script_instance_destroy_when_idle = 0x2;
inline constexpr uint32_t script_instance_small_stacks = 0x4;
inline constexpr uint32_t script_instance_large_stacks = 0x8;
inline constexpr uint32_t script_instance_being_destroyed = 0x10;
inline constexpr uint32_t script_instance_running_callbacks = 0x20;
// Set while a runner is inside one of the instance's threads: a destruction
// asked for meanwhile (by the running thread itself, or by a native that
// unloads the executable) waits for the run to return.
//
// The agreement with the runners (vm_thread.cpp): a runner sets
// script_instance_executing around its run of the instance's threads and
// clears it when the run returns; script_object::destroy_instance of an
// instance that is executing, or of an instance whose object's run pass is
// walking the instance list on this OS thread, only sets
// script_instance_destroy_deferred and returns. Once its run has returned
// and the flag is clear, a runner that finds destroy_deferred set calls
// destroy_instance(instance, true) once more and touches the instance no
// more (it may be gone). The run pass destroys, after its walk, the
// instances deferred during it. An instance whose executable shut down
// while it was executing has its has-run flag cleared, so that the late
// destruction runs no destructor (the shutdown asked for none or has run it).
inline constexpr uint32_t script_instance_executing = 0x100;
inline constexpr uint32_t script_instance_destroy_deferred = 0x200;
// Combined with every instance's creation flags.
inline constexpr uint32_t script_instance_base_flags = 0x40400000;

// A name the instance counts as related to it: a list linked by whoever
// keeps the nodes, which outlive the instance's use of them.
struct script_related_name {
  uint32_t name;
  const script_related_name* next;
};

class script_instance {
 public:
  uint32_t flags;
  uint32_t name_hash;
  variable_block variables;  // sized by the object's instance data size, zero-filled
  vm_thread_list threads;
  script_object* object;
  script_instance_callback callback;
  script_instance_callback_node* callbacks;
  script_instance_allocated_stuff_record* owned;  // null until the first add
  int32_t pause_count;
  void* handle_object;  // the instance's shadow entity, made on first need by the game
  recursive_lock lock;
  recursive_lock owned_lock;
  script_instance_list* owning_list;
  script_instance* previous;
  script_instance* next;
  const script_related_name* related_names;  // null: none

  // Clears the record, sets flags (| base flags), the name hash and a zeroed
  // variable block of `data_size` bytes. The pool element is the storage.
  void construct(uint32_t name_hash, int32_t data_size, uint32_t creation_flags);

  void add_callback(script_instance_callback function, uint32_t value);
  void run_callbacks(uint32_t code, uintptr_t word);
  void remove_callback(uint32_t value);
  void pause();
  void unpause();
  void request_destroy();
  void set_stack_mode(int32_t mode);

  // Owned objects. A kind above 14 is refused (nothing is added or removed).
  void add_owned(uint32_t kind, uint32_t object);
  void remove_owned(uint32_t kind, uint32_t object);
  void remove_all_owned(uint32_t kind);
  void release_owned();
  void release_string_members();
  // Empties (without releasing) every string and array of owned kind 6: the
  // reset of a rebuilt instance.
  void empty_owned_items();
  // The final teardown after the instance has left its object's list.
  void teardown();

  bool has_threads() const { return threads.count > 0; }
  bool is_related(uint32_t name) const {
    for (const script_related_name* r = related_names; r != nullptr; r = r->next)
      if (r->name == name) return true;
    return false;
  }
  // The instance's data, bounds-checked (null outside the block).
  uint8_t* member(int32_t offset, uint32_t bytes) const { return variable_block_place(&variables, offset, bytes); }
};
static_assert(offsetof(script_instance, flags) == 0);
static_assert(offsetof(script_instance, variables) == 8);
static_assert(offsetof(script_instance, threads) == 24);
static_assert(offsetof(script_instance, object) == 36);
static_assert(sizeof(script_instance) <= script_instance_bytes, "an instance fits its pool's elements");

// The release hook of an owned kind: releases the objects of the owner's list
// of that kind (the nodes are freed by the owner afterwards).
using script_owned_release_hook = void (*)(script_instance* owner, script_owned_list* list);
// The hooks of kinds 0 to 14. Kind 6 releases the reference-counted items
// (release_owned_script_items); the others release nothing until their
// owners install their hooks at start-up (the mutexes' is the script
// library's, the rest the native library's). A null hook puts back the
// kind's default.
script_owned_release_hook script_owned_release_hook_of(uint32_t kind);
void set_script_owned_release_hook(uint32_t kind, script_owned_release_hook hook);

// Called with a new instance at the end of its construction and with a dying
// instance during its teardown; null hooks are not called.
using script_instance_hook = void (*)(script_instance* instance);
void set_script_instance_hooks(script_instance_hook created, script_instance_hook destroyed);
script_instance_hook script_instance_created_hook();
script_instance_hook script_instance_destroyed_hook();

// True when `address` is the address of an element of the "script_instance"
// pool whose first word has bit 0 set (a live instance that has run).
bool script_instance_is_alive(const void* address);
