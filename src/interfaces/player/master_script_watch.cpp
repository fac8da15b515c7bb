#include "interfaces/player/master_script_watch.h"

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

master_script_tally tally{};

entity_base* actor_or_null(entity_base* e) { return e != nullptr && e->is_actor() ? e : nullptr; }

entity_base* owner_of(const master_script_watch& w) {
  keld_base* k = entity_from_handle(w.owner);
  return k != nullptr ? static_cast<entity_base*>(k) : nullptr;
}

}  // namespace

const master_script_tally& master_script_tally_get() { return tally; }

master_script_watch* master_script_watch_create(entity_base* owner) {
  if (owner == nullptr) return nullptr;
  entity_base* actor = actor_or_null(owner);
  resource_key key;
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
    script_thread_push_word(constructor, owner->handle);
    script_thread_run_now(constructor);
  }
  auto* watch = new master_script_watch();
  watch->owner = owner->handle;
  watch->instance = instance;
  watch->frame_function =
      script_object_find_function(compute_string_hash(master_script_watch::frame_signature), object);
  ++tally.made;
  return watch;
}

void master_script_watch_destroy(master_script_watch* watch) {
  if (watch == nullptr) return;
  if (watch->instance != nullptr) {
    script_executable* executable = watch->instance->object != nullptr ? watch->instance->object->executable : nullptr;
    script_thread_kill(watch->instance, true);
    if (executable != nullptr) release_script_executable(executable->name.c_str(), actor_or_null(owner_of(*watch)));
  }
  delete watch;
}

bool master_script_watch_frame_advance(master_script_watch* watch, float dt) {
  if (watch == nullptr || watch->instance == nullptr || watch->frame_function < 0) return false;
  entity_base* owner = owner_of(*watch);
  if (owner == nullptr) return false;
  vm_thread* t = script_thread_spawn_for_entity(watch->frame_function, watch->instance, actor_or_null(owner));
  if (t == nullptr) return false;
  script_thread_push_value(t, &dt);
  script_thread_run_now(t);
  ++tally.frames_run;
  return true;
}
