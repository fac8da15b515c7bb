/*
 * Ties an actor's damage events to the functions of a named script object. bind takes a reference
 * on the executable, spawns the owner's instance, runs its constructor and keeps the instance's
 * handle with one function number per callback; unbind undoes this. Each event call asks start for
 * a thread, which it gets only for a found function on a bound instance, then pushes the arguments
 * in signature order and runs the thread. reset_run_time has to come before the first bind, and
 * unbind before release_strings.
 */
#include "interfaces/damage/damage_script_callbacks.h"

#include <cstdint>
#include <string>

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/script_instance_shadow.h"
#include "script/vm/interpreter/script_stack.h"

// The rows follow the order of the enum, since one number indexes signatures, hashes and ids
// alike. Lookup goes by the hash of the whole text, so a changed type or an added space leaves the
// function unfound.
const char* const damage_script_callbacks::signatures[function_count] = {
    "frame_advance(num)",
    "alter_hit_react(entity,entity,num,num)",
    "on_damage(entity,entity,num,vector3d,vector3d)",
    "on_destroy(entity,entity,vector3d,vector3d)",
    "on_revive()",
};

namespace {

uint32_t signature_hash(uint32_t f) {
  // Hashed once, at the first call. A function added to the enum needs a row here too, or its hash
  // would be 0.
  static const uint32_t hashes[damage_script_callbacks::function_count] = {
      compute_string_hash(damage_script_callbacks::signatures[0]),
      compute_string_hash(damage_script_callbacks::signatures[1]),
      compute_string_hash(damage_script_callbacks::signatures[2]),
      compute_string_hash(damage_script_callbacks::signatures[3]),
      compute_string_hash(damage_script_callbacks::signatures[4]),
  };
  return hashes[f];
}

script_instance* instance_of(uint32_t handle) {
  // Handle 0 stands for unbound. For a bound handle, the id behind it is the instance's address
  // kept as a number.
  if (handle == 0) return nullptr;
  return reinterpret_cast<script_instance*>(static_cast<uintptr_t>(entity_handle_get_id(handle)));
}

// A thread on one of the bound functions, or null when it must not run.
vm_thread* start(const damage_script_callbacks& c, uint32_t f, entity_base* owner) {
  if (c.ids[f] < 0) return nullptr;
  script_instance* instance = instance_of(c.script_object);
  if (instance == nullptr) return nullptr;
  return script_thread_spawn_for_entity(c.ids[f], instance, owner);
}

bool push_handle(vm_thread* thread, uint32_t handle) { return script_thread_push_value(thread, &handle); }

}  // namespace

void damage_script_callbacks::unmash(mash_info& info, void* owner, uint32_t section) {
  class_name.unmash(info, owner, section);
  object_name.unmash(info, owner, section);
  death_function.unmash(info, owner, section);
  revive_function.unmash(info, owner, section);
}

// unmash fills only the four strings, so this must give the handle and the ids their first values:
// bind begins with unbind, which takes a nonzero handle for a live binding.
void damage_script_callbacks::reset_run_time() {
  script_object = 0;
  for (int32_t& id : ids) id = -1;
}

void damage_script_callbacks::release_strings() {
  // Texts that came with the data stay where they lie; owned ones are freed.
  class_name.assign(nullptr, 0);
  object_name.assign(nullptr, 0);
  death_function.assign(nullptr, 0);
  revive_function.assign(nullptr, 0);
}

void damage_script_callbacks::bind(entity_base* owner) {
  // Makes a repeated bind replace the instance, and a bind to a null owner a plain unbind.
  unbind(owner);
  if (owner == nullptr || class_name.empty() || object_name.empty()) return;
  resource_key key;
  if (!acquire_script_executable(class_name.c_str(), &key, owner)) return;
  ::script_object* object = script_find_object(compute_string_hash(object_name.c_str()), class_name.c_str());
  if (object == nullptr) {
    // The acquire above succeeded, so its reference is given back on this path and on the failed
    // spawn below.
    release_script_executable(class_name.c_str(), owner);
    return;
  }
  char name[script_instance_name_bytes];
  script_entity_instance_name(name, sizeof name, owner != nullptr ? owner->id : 0u, object_name.c_str());
  vm_thread* constructor = nullptr;
  script_instance* instance =
      script_thread_spawn_by_name(name, object, &constructor, owner, script_stack_mode_by_function);
  if (instance == nullptr) {
    release_script_executable(class_name.c_str(), owner);
    return;
  }
  // Stored before the constructor runs, while the ids are still -1: a callback raised from inside
  // the constructor therefore does nothing.
  script_object = script_instance_get_handle(instance);
  if (constructor != nullptr) {
    script_thread_push_entity(constructor, owner);
    script_thread_run_now(constructor);
  }
  for (uint32_t f = 0; f < function_count; ++f) ids[f] = script_object_find_function(signature_hash(f), object);
}

void damage_script_callbacks::unbind(entity_base* owner) {
  if (script_object != 0) {
    // The instance may no longer resolve, but the reference bind took is still owed. It is
    // released by class_name, so that name must not change while bound.
    if (script_instance* instance = instance_of(script_object)) script_thread_kill(instance, false);
    release_script_executable(class_name.c_str(), owner);
  }
  reset_run_time();
}

bool damage_script_callbacks::is_bound(function f) const {
  return ids[f] >= 0 && instance_of(script_object) != nullptr;
}

void damage_script_callbacks::call_frame_advance(entity_base* owner, float dt) {
  vm_thread* thread = start(*this, frame_advance, owner);
  if (thread == nullptr) return;
  script_thread_push_value(thread, &dt);
  script_thread_run_now(thread);
}

int32_t damage_script_callbacks::call_alter_hit_react(entity_base* owner, uint32_t attacker, uint32_t source,
                                                      int32_t id, int32_t which) {
  vm_thread* thread = start(*this, alter_hit_react, owner);
  if (thread == nullptr) return id;
  push_handle(thread, attacker);
  push_handle(thread, source);
  // One variable serves as argument and result. If the script returns nothing it still holds the
  // id, so 9 goes in as 9.0 and comes back as 9; a returned 2.7 becomes 2.
  float result = static_cast<float>(id);
  const float w = static_cast<float>(which);
  script_thread_push_value(thread, &result);
  script_thread_push_value(thread, &w);
  script_thread_run_with_word(thread, &result);
  return static_cast<int32_t>(result);
}

void damage_script_callbacks::call_on_damage(entity_base* owner, uint32_t attacker, uint32_t source, float damage,
                                             const vector3d& position, const vector3d& direction) {
  vm_thread* thread = start(*this, on_damage, owner);
  if (thread == nullptr) return;
  push_handle(thread, attacker);
  push_handle(thread, source);
  script_thread_push_value(thread, &damage);
  script_thread_push_vector3d(thread, &position);
  script_thread_push_vector3d(thread, &direction);
  script_thread_run_now(thread);
}

void damage_script_callbacks::call_on_destroy(entity_base* owner, uint32_t attacker, uint32_t source,
                                              const vector3d& position, const vector3d& direction) {
  vm_thread* thread = start(*this, on_destroy, owner);
  if (thread == nullptr) return;
  push_handle(thread, attacker);
  push_handle(thread, source);
  script_thread_push_vector3d(thread, &position);
  script_thread_push_vector3d(thread, &direction);
  script_thread_run_now(thread);
}

void damage_script_callbacks::call_on_revive(entity_base* owner) {
  if (vm_thread* thread = start(*this, on_revive, owner)) script_thread_run_now(thread);
}

void damage_script_callbacks::call_owner_function(entity_base* owner, const mString& name) {
  if (owner == nullptr || name.empty()) return;
  // The name is stored without parameters: "die" is looked up as "die(entity)". This uses the
  // owner's own script, so it works without a bound object.
  const std::string signature = std::string(name.c_str()) + "(entity)";
  vm_thread* thread = spawn_entity_script_callback_by_name(owner, compute_string_hash(signature.c_str()));
  if (thread == nullptr) return;
  script_thread_push_entity(thread, owner);
  script_thread_run_now(thread);
}
