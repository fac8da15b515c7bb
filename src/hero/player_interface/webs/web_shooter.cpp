/*
 * Binds one script instance to native calls. post_unmash has to run first, since it assigns the id
 * that goes into the instance name and resets the function slots; set_up then acquires the
 * executable, spawns the instance and fills the slots. The run_ methods go through one helper that
 * spawns a thread, then push arguments in signature order and run it at once. shut_down undoes
 * set_up and leaves a marker in the owner word that blocks another one.
 */
#include "hero/player_interface/webs/web_shooter.h"

#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"

// Must stay in the order of function_slot, because set_up stores the result for signatures[f] in
// functions[f]. The whole text is hashed, so a changed argument list or an added space makes the
// lookup miss.
const char* const web_shooter::signatures[web_shooter::function_count] = {
    "frame_advance(num)",
    "set_default_web_kill_time(num)",
    "kill_webs(num)",
    "kill_web(uint,num)",
    "fire_web_adv(num,entity,vector3d,num,num,num,num,num)",
    "fire_web_at_ground_adv(num,vector3d,num,num,num,num,num,num,num)",
    "fire_web_at_ceiling_adv(num,vector3d,num,num,num,num,num,num,num)",
};

namespace {
uint32_t shooter_counter = 0;

// An owner that is not an actor does not stop set_up; it carries on with a null actor.
entity_base* actor_or_null(entity_base* e) { return e != nullptr && e->is_actor() ? e : nullptr; }
}  // namespace

uint32_t web_shooter::next_id() { return shooter_counter + 1; }

void web_shooter::post_unmash() {
  id = ++shooter_counter;
  instance = nullptr;
  // start() treats a negative slot as nothing to call, so -1 has to be in place before any lookup.
  for (int32_t& f : functions) f = -1;
}

// Resolves the handle afresh on each call instead of keeping a pointer, so an owner that no longer
// resolves gives null.
entity_base* web_shooter::thread_entity() const {
  if (owner == shut_down_owner) return nullptr;
  keld_base* k = entity_from_handle(owner);
  return k != nullptr && k->is_actor() ? static_cast<entity_base*>(k) : nullptr;
}

void web_shooter::set_up(entity_base* owner_entity, const char* class_name, const char* library_name) {
  if (owner_entity == nullptr || is_shut_down()) return;
  // Stored before the instance check, so a repeated set_up changes the owner but keeps the
  // existing instance.
  owner = owner_entity->handle;
  if (instance != nullptr) return;
  entity_base* actor = actor_or_null(owner_entity);
  resource_key key;
  // From here one reference is held: it is given back below if the class is missing, otherwise in
  // shut_down.
  if (!acquire_script_executable(library_name, &key, actor)) return;
  script_object* object = script_find_object(compute_string_hash(class_name), library_name);
  if (object == nullptr) {
    release_script_executable(library_name, actor);
    return;
  }
  char name[script_instance_name_bytes];
  script_web_instance_name(name, sizeof name, owner_entity->id, instance_class_name, static_cast<int32_t>(id));
  vm_thread* constructor = nullptr;
  instance = script_thread_spawn_by_name(name, object, &constructor, actor, script_stack_mode_large);
  // The constructor thread is optional; when there is one, it takes the owner's handle as its
  // argument and runs before the slots are filled.
  if (constructor != nullptr) {
    script_thread_push_word(constructor, owner);
    script_thread_run_now(constructor);
  }
  for (uint32_t f = 0; f < function_count; ++f)
    functions[f] = script_object_find_function(compute_string_hash(signatures[f]), object);
}

void web_shooter::shut_down(uint32_t) {
  // Returns without marking the owner, so a shooter that never had an instance can still be set up
  // later.
  if (instance == nullptr) return;
  // Needs the instance, the slots and the owner, so it comes before all of them are cleared.
  run_kill_webs(-1.0f);
  // Read while the owner word still holds the handle; after the marker is written this would give
  // null.
  entity_base* actor = thread_entity();
  // The executable the instance came from, found before the instance goes.
  script_executable* executable =
      instance->object != nullptr ? instance->object->executable : nullptr;
  script_thread_kill(instance, true);
  if (executable != nullptr) release_script_executable(executable->name.c_str(), actor);
  instance = nullptr;
  for (int32_t& f : functions) f = -1;
  owner = shut_down_owner;
}

namespace {
// A thread on the function, or null when there is nothing to call.
vm_thread* start(const web_shooter& s, uint32_t slot, entity_base* actor) {
  if (s.instance == nullptr || s.functions[slot] < 0) return nullptr;
  return script_thread_spawn_for_entity(s.functions[slot], s.instance, actor);
}
}  // namespace

void web_shooter::run_frame_advance(float dt) {
  vm_thread* t = start(*this, frame_advance_fn, thread_entity());
  if (t == nullptr) return;
  script_thread_push_value(t, &dt);
  script_thread_run_now(t);
}

void web_shooter::run_kill_webs(float value) {
  vm_thread* t = start(*this, kill_webs_fn, thread_entity());
  if (t == nullptr) return;
  script_thread_push_value(t, &value);
  script_thread_run_now(t);
}

void web_shooter::run_kill_web(uint32_t web_id, float value) {
  vm_thread* t = start(*this, kill_web_fn, thread_entity());
  if (t == nullptr) return;
  script_thread_push_word(t, web_id);
  script_thread_push_value(t, &value);
  script_thread_run_now(t);
}

uint32_t web_shooter::run_fire_web(bool first, entity_handle target, const vector3d* point, float a, float b,
                                   float c, float d, bool last) {
  vm_thread* t = start(*this, fire_web_adv_fn, thread_entity());
  if (t == nullptr) return 0;
  // The script function takes its flags as num, so true is pushed as 1.0 and false as 0.0.
  const float first_num = first ? 1.0f : 0.0f;
  const float last_num = last ? 1.0f : 0.0f;
  script_thread_push_value(t, &first_num);
  script_thread_push_value(t, &target);
  script_thread_push_vector3d(t, point);
  script_thread_push_value(t, &a);
  script_thread_push_value(t, &b);
  script_thread_push_value(t, &c);
  script_thread_push_value(t, &d);
  script_thread_push_value(t, &last_num);
  // Stays 0 unless the script thread hands back a word.
  uint32_t result = 0;
  script_thread_run_with_word(t, &result);
  return result;
}
