// The run-time operations of script objects and executables: function lookup
// through the process-wide cache, the making, rebuilding and destruction of
// instances, the per-frame run pass and the shutdown of an executable.
//
// Walking an object's instance list while script threads run is the delicate
// part: a thread may destroy its own instance or any other of the object, and
// a native may shut the whole executable down. While this OS thread walks an
// object's list (a run pass, the ending of all threads), a destruction of one
// of its instances is deferred (script_instance.h gives the agreement with
// the runners) and done once the walk is over.
#include "script/vm/instances/script_object.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "script/executable/script_executable_reader.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// ---- the function-lookup cache ----

recursive_lock cache_lock{};
script_function_cache_entry cache[script_function_cache_size] = {
    {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0},
    {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0},
    {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0},
    {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0}, {nullptr, 0, -1, 0},
};
uint32_t cache_age = 0;

// Parent chains are checked at load; the bound keeps a record changed since
// from looping.
constexpr uint32_t parent_chain_limit = 256;

script_function* own_function(const script_object* object, int32_t index) {
  if (index < 0 || index >= object->own_function_count()) return nullptr;
  return object->functions[static_cast<uint32_t>(index)];
}

// The index of an own function with that hash, or -1.
int32_t search_own_functions(const script_object* object, uint32_t hash) {
  int32_t count = object->own_function_count();
  if (!(object->flags & script_object_sorted_functions)) {
    for (int32_t i = 0; i < count; ++i)
      if (object->functions[static_cast<uint32_t>(i)]->signature_hash == hash) return i;
    return -1;
  }
  // Sorted: the constructor and the destructor stand before the sorted run.
  if (script_function* f = own_function(object, object->constructor); f && f->signature_hash == hash)
    return object->constructor;
  if (script_function* f = own_function(object, object->destructor); f && f->signature_hash == hash)
    return object->destructor;
  int32_t low = 0;
  if (object->constructor >= 0) low = object->constructor + 1;
  if (object->destructor >= 0) low = object->destructor + 1;
  int32_t high = count - 1;
  int32_t previous = -1;
  while (low <= high) {
    int32_t probe = (low + high) >> 1;
    if (probe == previous) return -1;
    previous = probe;
    uint32_t at = object->functions[static_cast<uint32_t>(probe)]->signature_hash;
    if (at == hash) return probe;
    if (at < hash) {
      low = probe + 1;
      if (low >= count) return -1;
    } else {
      high = probe - 1;
      if (high < 0) return -1;
    }
  }
  return -1;
}

// One object's own lookup through the cache (its own entries only).
int32_t cached_own_lookup(const script_object* object, uint32_t hash) {
  recursive_lock_guard guard(&cache_lock);
  uint32_t fill = 0;
  for (uint32_t i = 0; i < script_function_cache_size; ++i) {
    script_function_cache_entry& e = cache[i];
    if (e.index == -1) {
      fill = i;
      break;
    }
    if (e.object == object && e.signature_hash == hash) {
      e.age = cache_age++;
      return e.index;
    }
    if (e.age < cache[fill].age) fill = i;
  }
  int32_t index = search_own_functions(object, hash);
  if (index < 0) return -1;
  cache[fill] = {object, hash, index, cache_age++};
  return index;
}

// ---- instance lists ----

void list_append(script_instance_list* list, script_instance* instance) {
  instance->owning_list = list;
  instance->previous = list->last;
  instance->next = nullptr;
  if (list->last) list->last->next = instance;
  else list->first = instance;
  list->last = instance;
  ++list->count;
}

void list_unlink(script_instance_list* list, script_instance* instance) {
  if (instance->previous) instance->previous->next = instance->next;
  else list->first = instance->next;
  if (instance->next) instance->next->previous = instance->previous;
  else list->last = instance->previous;
  --list->count;
  instance->owning_list = nullptr;
  instance->previous = nullptr;
  instance->next = nullptr;
}

bool list_holds(const script_instance_list* list, const script_instance* instance) {
  for (const script_instance* i = list->first; i; i = i->next)
    if (i == instance) return true;
  return false;
}

uint32_t name_hash_of(const char* name) { return name ? compute_string_hash(name) : 0; }

// ---- walks and deferred destruction ----

// The objects whose instance lists this OS thread is walking (innermost last).
thread_local std::vector<const script_object*> walking;

bool is_walked(const script_object* object) {
  return std::find(walking.begin(), walking.end(), object) != walking.end();
}

bool must_defer(const script_object* object, const script_instance* instance) {
  return (instance->flags & script_instance_executing) || is_walked(object);
}

// Defers a destruction; one that asked for no destructor clears the has-run
// flag, so that the late destruction runs none.
void defer(script_instance* instance, bool run_destructor) {
  instance->flags |= script_instance_destroy_deferred;
  if (!run_destructor) instance->flags &= ~script_instance_has_run;
}

void end_threads(script_instance* instance) {
  for (vm_thread* thread = instance->threads.first; thread; thread = instance->threads.first) {
    vm_thread_destroy(instance, thread);
    if (instance->threads.first == thread) break;  // a thread that would not go: leave the rest
  }
}

// A thread on `function` with the instance's address pushed as the receiver.
vm_thread* start_with_receiver(script_instance* instance, script_function* function) {
  vm_thread* thread = vm_thread_create(instance, function);
  if (thread) script_stack_push_word(&thread->stack, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)));
  return thread;
}

// Owned objects released, out of the list, torn down, back in the pool.
void free_instance(script_object* object, script_instance* instance) {
  if (object->global_instance == instance) object->global_instance = nullptr;
  instance->release_owned();
  list_unlink(&object->instances, instance);
  instance->teardown();
  script_instance_pool.give_back(instance);
}

bool unloading(const script_object* object) {
  return object->executable && (object->executable->flags & script_executable_unloading);
}

void destroy_now(script_object* object, script_instance* instance, bool run_destructor) {
  script_object_lock_scope guard(object);
  instance->run_callbacks(0, 0);
  end_threads(instance);
  script_function* destructor = own_function(object, object->destructor);
  if (run_destructor && destructor && (instance->flags & script_instance_has_run)) {
    instance->flags |= script_instance_being_destroyed;
    start_with_receiver(instance, destructor);
    for (uint32_t pass = 0; pass < script_destructor_pass_limit && instance->has_threads(); ++pass)
      vm_thread_run_all(instance, true);
    if (instance->has_threads()) {
      debug_printf("script instance 0x%08x: destructor still running after %u passes, ended\n", instance->name_hash,
                   script_destructor_pass_limit);
      end_threads(instance);
    }
  }
  if (list_holds(&object->instances, instance)) free_instance(object, instance);
}

// The checks of destroy_instance, then the destruction (deferred or not).
void destroy_checked(script_object* object, script_instance* instance, bool run_destructor, bool from_walk) {
  if (!instance || unloading(object) || (instance->flags & script_instance_being_destroyed)) return;
  if ((instance->flags & script_instance_executing) || (!from_walk && is_walked(object))) {
    defer(instance, run_destructor);
    return;
  }
  destroy_now(object, instance, run_destructor);
}

// Marks a walk of the object's list; the outermost walk's end destroys the
// instances deferred meanwhile (unless the executable is shutting down: its
// shutdown destroys them, or leaves them to their runners).
class walk_scope {
 public:
  explicit walk_scope(script_object* object) : object_(object) { walking.push_back(object); }
  ~walk_scope() {
    walking.pop_back();
    if (is_walked(object_) || unloading(object_)) return;
    for (;;) {
      script_instance* pick = nullptr;
      for (script_instance* i = object_->instances.first; i; i = i->next) {
        if ((i->flags & script_instance_destroy_deferred) && !(i->flags & script_instance_executing)) {
          pick = i;
          break;
        }
      }
      if (!pick) return;
      pick->flags &= ~script_instance_destroy_deferred;
      destroy_checked(object_, pick, true, false);
    }
  }
  walk_scope(const walk_scope&) = delete;
  walk_scope& operator=(const walk_scope&) = delete;

 private:
  script_object* object_;
};

bool has_runnable_threads(const script_object* object) {
  for (const script_instance* i = object->instances.first; i; i = i->next)
    if (i->has_threads() && !(i->flags & script_instance_executing)) return true;
  return false;
}

bool executable_has_runnable_threads(const script_executable* exe) {
  for (uint32_t o = 0; o < exe->objects.count; ++o)
    if (has_runnable_threads(exe->objects[o])) return true;
  return false;
}

recursive_lock record_make_lock{};

void notify_manager(uint32_t event, script_executable* exe) {
  if (script_manager* manager = g_script_manager) manager->notify(event, exe, 0);
}

}  // namespace

// ---- the lookup cache ----

script_function_cache_entry script_function_cache_entry_at(uint32_t slot) {
  recursive_lock_guard guard(&cache_lock);
  return slot < script_function_cache_size ? cache[slot] : script_function_cache_entry{nullptr, 0, -1, 0};
}

// Entries are matched against the executable's own object addresses: an
// entry's object may belong to an executable already gone, so it is never
// read through.
void script_function_cache_forget(const script_executable* exe) {
  if (!exe) return;
  recursive_lock_guard guard(&cache_lock);
  for (script_function_cache_entry& e : cache) {
    if (e.index == -1) continue;
    for (uint32_t o = 0; o < exe->objects.count; ++o) {
      if (exe->objects[o] == e.object) {
        e = {nullptr, 0, -1, 0};
        break;
      }
    }
  }
}

void script_function_cache_clear() {
  recursive_lock_guard guard(&cache_lock);
  for (script_function_cache_entry& e : cache) e = {nullptr, 0, -1, 0};
  cache_age = 0;
}

// ---- script_object ----

script_function* script_object::get_function(int32_t index) const {
  return index < 0 ? nullptr : script_function_by_number(this, static_cast<uint32_t>(index));
}

int32_t script_object::find_function_by_signature(uint32_t signature_hash) {
  int32_t base = 0;
  uint32_t steps = 0;
  for (const script_object* o = this; o && steps < parent_chain_limit; o = o->parent_object(), ++steps) {
    int32_t index = cached_own_lookup(o, signature_hash);
    if (index >= 0) return base + index;
    base += o->own_function_count();
  }
  return -1;
}

// A global object without a constructor, or with one that does not take
// exactly its 4-byte argument, gets no "__global" instance; nothing is
// reported (its functions then run on no instance and the linker's checks
// speak for the executable).
void script_object::make_global_instance(uint32_t argument) {
  if (!(flags & script_object_global)) return;
  script_function* constructor_function = own_function(this, constructor);
  if (!constructor_function || constructor_function->argument_bytes != 4) return;
  script_object_lock_scope guard(this);
  if (!global_instance) {
    auto* instance = static_cast<script_instance*>(script_instance_pool.take());
    if (!instance) return;
    instance->construct(name_hash_of("__global"), instance_data_size, 0);
    instance->object = this;
    list_append(&instances, instance);
    global_instance = instance;
  }
  vm_thread* thread = vm_thread_create(global_instance, constructor_function);
  if (thread) script_stack_push_word(&thread->stack, argument);
}

namespace {

// Step 4 of making an instance: the constructor thread with the receiver and
// the argument block.
vm_thread* start_constructor(script_object* object, script_instance* instance, const void* block,
                             vm_thread** out_thread) {
  script_object_lock_scope guard(object);
  recursive_lock_guard instance_lock(&instance->lock);
  script_function* function = own_function(object, object->constructor);
  if (!function) return nullptr;
  vm_thread* thread = start_with_receiver(instance, function);
  if (!thread) return nullptr;
  if (block) {
    int32_t size = (function->flags & script_function_block_rule) ? function->argument_bytes
                                                                   : function->argument_bytes - 4;
    if (size >= 1) script_stack_push(&thread->stack, block, static_cast<uint32_t>(size));
  }
  if (out_thread) *out_thread = thread;
  return thread;
}

script_instance* new_instance(script_object* object, const char* name, int32_t stack_mode, uint32_t creation_flags) {
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  if (!instance) return nullptr;
  instance->construct(name_hash_of(name), object->instance_data_size, creation_flags);
  instance->set_stack_mode(stack_mode);
  return instance;
}

}  // namespace

script_instance* script_object::create_instance(const char* name, const void* argument_block, vm_thread** out_thread,
                                                int32_t stack_mode, uint32_t creation_flags) {
  if (out_thread) *out_thread = nullptr;
  script_instance* instance = new_instance(this, name, stack_mode, creation_flags);
  if (!instance) return nullptr;
  {
    script_object_lock_scope guard(this);
    instance->object = this;
    list_append(&instances, instance);
  }
  start_constructor(this, instance, argument_block, out_thread);
  return instance;
}

script_instance* script_object::create_named_instance(const char* name, int32_t stack_mode) {
  script_instance* instance = new_instance(this, name, stack_mode, 0);
  if (!instance) return nullptr;
  script_object_lock_scope guard(this);
  recursive_lock_guard instance_lock(&instance->lock);
  instance->object = this;
  list_append(&instances, instance);
  start_constructor(this, instance, nullptr, nullptr);
  return instance;
}

// The reset also zeroes the member variables: the string members it has
// just released must not be released a second time by the teardown.
void script_object::rebuild_instance(script_instance* instance, const void* argument_block, vm_thread** out_thread) {
  if (out_thread) *out_thread = nullptr;
  if (!instance) return;
  script_object_lock_scope guard(this);
  recursive_lock_guard instance_lock(&instance->lock);
  if (script_function* destructor_function = own_function(this, destructor)) {
    if (vm_thread* thread = start_with_receiver(instance, destructor_function))
      vm_thread_run_one(instance, thread, true);
  }
  instance->empty_owned_items();
  instance->release_string_members();
  variable_block_clear(&instance->variables);
  instance->flags &= ~script_instance_destroy_when_idle;
  if (vm_thread* thread = start_constructor(this, instance, argument_block, out_thread))
    vm_thread_skip_prologue(thread, this);
}

void script_object::destroy_instance(script_instance* instance, bool run_destructor) {
  destroy_checked(this, instance, run_destructor, false);
}

void script_object::end_all_threads(bool run_destructors) {
  script_object_lock_scope guard(this);
  walk_scope walk(this);
  for (script_instance* i = instances.first; i;) {
    script_instance* next = i->next;
    // An executing instance's threads are its runner's until the run returns.
    if (!(i->flags & (script_instance_being_destroyed | script_instance_executing))) {
      i->run_callbacks(0, 0);
      end_threads(i);
    }
    i = next;
  }
  script_function* destructor_function = own_function(this, destructor);
  if (!run_destructors || !destructor_function) return;
  for (script_instance* i = instances.first; i; i = i->next) {
    if (!(i->flags & script_instance_has_run)) continue;
    if (i->flags & (script_instance_being_destroyed | script_instance_executing | script_instance_destroy_deferred))
      continue;
    i->flags |= script_instance_being_destroyed;
    start_with_receiver(i, destructor_function);
  }
}

bool script_object::has_threads() const {
  for (const script_instance* i = instances.first; i; i = i->next)
    if (i->has_threads()) return true;
  return false;
}

void script_object::run_pass(bool force) {
  if (executable && (executable->flags & script_executable_link_deferred)) return;
  script_object_lock_scope guard(this);
  flags &= ~script_object_may_have_threads;
  walk_scope walk(this);
  for (script_instance* i = instances.first; i;) {
    script_instance* next = i->next;
    if (i->flags & script_instance_executing) {
      // Its runner is further down this OS thread's stack: it is not run
      // again from here.
      flags |= script_object_may_have_threads;
    } else if (!(i->flags & script_instance_destroy_deferred)) {
      if (i->has_threads()) {
        flags |= script_object_may_have_threads;
        vm_thread_run_all(i, force);
      }
      if (!(i->flags & script_instance_destroy_deferred) && (i->flags & script_instance_destroy_when_idle) &&
          !i->has_threads())
        destroy_checked(this, i, true, true);
    }
    i = next;
  }
}

void script_object::destroy_all_instances() {
  script_object_lock_scope guard(this);
  for (;;) {
    script_instance* pick = nullptr;
    for (script_instance* i = instances.first; i; i = i->next) {
      if (must_defer(this, i)) {
        // Deferred only for the walk, its destructor (if any was started)
        // is over: nothing may keep the walk's end from freeing it. One a
        // runner is inside keeps its mark for whoever runs that destructor.
        if (!(i->flags & script_instance_executing)) i->flags &= ~script_instance_being_destroyed;
        defer(i, false);
        continue;
      }
      pick = i;
      break;
    }
    if (!pick) return;
    free_instance(this, pick);
  }
}

script_instance* script_object::find_instance(uint32_t name_hash_wanted) const {
  script_object_lock_scope guard(const_cast<script_object*>(this));
  for (script_instance* i = instances.first; i; i = i->next)
    if (i->name_hash == name_hash_wanted) return i;
  return nullptr;
}

void script_object::lock() {
  if (!__atomic_load_n(&lock_record, __ATOMIC_ACQUIRE)) {
    recursive_lock_guard guard(&record_make_lock);
    if (!lock_record) {
      auto* record = static_cast<script_object_lock_record*>(script_object_ref_counted_simple_mutex_pool.take());
      if (!record) return;
      std::memset(static_cast<void*>(record), 0, sizeof(*record));
      __atomic_store_n(&lock_record, record, __ATOMIC_RELEASE);
    }
  }
  recursive_lock_enter(&lock_record->lock);
  ++lock_record->holders;
}

void script_object::unlock() {
  script_object_lock_record* record = lock_record;
  if (!record || record->holders <= 0) return;
  --record->holders;
  recursive_lock_release(&record->lock);
}

void script_object::release_lock_record() {
  recursive_lock_guard guard(&record_make_lock);
  if (!lock_record) return;
  script_object_ref_counted_simple_mutex_pool.give_back(lock_record);
  lock_record = nullptr;
}

// ---- script_executable ----

script_instance* script_executable::find_instance(uint32_t object_name_hash, uint32_t instance_name_hash) const {
  for (uint32_t o = 0; o < objects.count; ++o)
    if (objects[o]->name_hash == object_name_hash) return objects[o]->find_instance(instance_name_hash);
  return nullptr;
}

script_instance* script_executable::find_instance_by_name(uint32_t instance_name_hash) const {
  for (uint32_t o = 0; o < objects.count; ++o)
    if (script_instance* i = objects[o]->find_instance(instance_name_hash)) return i;
  return nullptr;
}

bool script_executable::has_threads() const {
  for (uint32_t o = 0; o < objects.count; ++o)
    if (objects[o]->has_threads()) return true;
  return false;
}

// The destructor passes are bounded like a single instance's: a destructor
// that keeps waiting is ended with a report after 8,192 passes. Instances
// whose runner is inside them when the shutdown comes (a native unloading
// its own executable) are left to that runner, which destroys them once its
// run returns.
void script_executable::shutdown(bool run_destructors) {
  notify_manager(script_notify_unloading, this);
  flags |= script_executable_unloading;
  script_function_cache_forget(this);
  for (uint32_t o = 0; o < objects.count; ++o) objects[o]->end_all_threads(run_destructors);
  if (run_destructors && suspend_count <= 0) {
    for (uint32_t pass = 0; executable_has_runnable_threads(this); ++pass) {
      if (pass == script_shutdown_pass_limit) {
        debug_printf("script executable '%s': destructors still running after %u passes, ended\n", name.c_str(),
                     script_shutdown_pass_limit);
        for (uint32_t o = 0; o < objects.count; ++o) {
          script_object* object = objects[o];
          script_object_lock_scope guard(object);
          for (script_instance* i = object->instances.first; i; i = i->next)
            if (!(i->flags & script_instance_executing)) end_threads(i);
        }
        break;
      }
      for (uint32_t o = 0; o < objects.count; ++o)
        if (has_runnable_threads(objects[o])) objects[o]->run_pass(true);
    }
  }
  for (uint32_t o = 0; o < objects.count; ++o) objects[o]->destroy_all_instances();
  flags &= ~script_executable_unloading;
  notify_manager(script_notify_unloaded, this);
}

void script_executable::visit(script_executable_visitor& visitor) {
  for (uint32_t o = 0; o < objects.count; ++o) {
    script_object* object = objects[o];
    if (!visitor.visit_object(object)) continue;
    for (script_instance* i = object->instances.first; i;) {
      script_instance* next = i->next;
      int32_t result = visitor.visit_instance(object, i);
      if (result == 2) return;
      if (result == 1) break;
      i = next;
    }
  }
}
