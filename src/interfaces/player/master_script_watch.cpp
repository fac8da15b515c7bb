/*
 * Runs one script object on behalf of an entity. Creation takes a reference on the script library,
 * spawns the instance and runs its constructor; each frame call then starts a fresh script thread
 * on that instance, and destruction kills the instance and gives the reference back. A watch
 * stores handles instead of pointers, so the instance and owner are looked up again on each use
 * and either may vanish in between. One tally is shared by all watches.
 */
#include "interfaces/player/master_script_watch.h"

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

master_script_tally tally{};

// An owner that is no actor is passed to the script calls as null, yet the constructor still
// receives its handle.
entity_base* actor_or_null(entity_base* e) { return e != nullptr && e->is_actor() ? e : nullptr; }

entity_base* owner_of(const master_script_watch& w) {
  keld_base* k = entity_from_handle(w.owner);
  return k != nullptr ? static_cast<entity_base*>(k) : nullptr;
}

}  // namespace

const master_script_tally& master_script_tally_get() { return tally; }

script_instance* master_script_watch_instance(const master_script_watch* watch) {
  return watch != nullptr ? script_instance_from_handle(watch->instance_handle) : nullptr;
}

master_script_watch* master_script_watch_create(entity_base* owner) {
  if (owner == nullptr) return nullptr;
  entity_base* actor = actor_or_null(owner);
  resource_key key;
  // From here on the library reference is held, so every later failure return must release it with
  // this same actor.
  if (!acquire_script_executable(master_script_watch::library_name, &key, actor)) return nullptr;
  script_object* object =
      script_find_object(compute_string_hash(master_script_watch::class_name), master_script_watch::library_name);
  // The class is bound through its constructor: a class of that name
  // without it is not the hero's master object.
  if (object == nullptr ||
      script_object_find_function(compute_string_hash(master_script_watch::constructor_signature), object) < 0) {
    release_script_executable(master_script_watch::library_name, actor);
    return nullptr;
  }
  char name[script_instance_name_bytes];
  script_entity_instance_name(name, sizeof name, owner->id, master_script_watch::class_name);
  vm_thread* constructor = nullptr;
  script_instance* instance = script_thread_spawn_by_name(name, object, &constructor, actor, script_stack_mode_large);
  if (instance == nullptr) {
    release_script_executable(master_script_watch::library_name, actor);
    return nullptr;
  }
  if (constructor != nullptr) {
    // The argument has to be on the thread's stack before the thread runs.
    script_thread_push_word(constructor, owner->handle);
    script_thread_run_now(constructor);
  }
  auto* watch = new master_script_watch();
  watch->owner = owner->handle;
  watch->instance_handle = script_instance_get_handle(instance);
  // A negative result does not fail the creation: the watch is kept and its frame calls return
  // false.
  watch->frame_function =
      script_object_find_function(compute_string_hash(master_script_watch::frame_signature), object);
  ++tally.made;
  return watch;
}

void master_script_watch_destroy(master_script_watch* watch) {
  if (watch == nullptr) return;
  // The instance ends before the reference is released, since its class comes from that library.
  if (script_instance* instance = master_script_watch_instance(watch)) script_thread_kill(instance, true);
  // The library's reference is the watch's whether or not the instance
  // still stands.
  release_script_executable(master_script_watch::library_name, actor_or_null(owner_of(*watch)));
  delete watch;
}

bool master_script_watch_frame_advance(master_script_watch* watch, float dt) {
  if (watch == nullptr || watch->frame_function < 0) return false;
  script_instance* instance = master_script_watch_instance(watch);
  entity_base* owner = owner_of(*watch);
  if (instance == nullptr || owner == nullptr) return false;
  vm_thread* t = script_thread_spawn_for_entity(watch->frame_function, instance, actor_or_null(owner));
  if (t == nullptr) return false;
  script_thread_push_value(t, &dt);
  script_thread_run_now(t);
  // Reached only once a thread has run, so refused calls are not counted.
  ++tally.frames_run;
  return true;
}
