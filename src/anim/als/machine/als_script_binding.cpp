/*
 * On state entry, reads the entered state's parameters and ties the machine to a running script
 * instance, or unties it; after that it passes the frame time to that instance. The binding is
 * kept in the machine's own fields: the executable's key, the instance handle and the function
 * indices, where -1 means nothing to call. Entry checks the parameters and hands them to
 * als_script_bind, which keeps, restarts or replaces what is bound. The script's constructor runs
 * first, then activate(), and frame calls follow until the machine is unbound or the instance is
 * gone.
 */
#include "anim/als/machine/als_script_binding.h"

#include <cstring>

#include "anim/als/definition/als_definition.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "resources/resource_key.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"

namespace als {

namespace {

// Functions are looked up by the hash of their whole signature, so the parameter list in the text
// is part of the name: "frame_advance(num)" would not match a function taking other arguments.
struct script_names {
  uint32_t script_exe = compute_string_hash("script_exe");
  uint32_t script_obj = compute_string_hash("script_obj");
  uint32_t maintain_script_obj = compute_string_hash("maintain_script_obj");
  uint32_t activate = compute_string_hash("activate()");
  uint32_t frame_advance = compute_string_hash("frame_advance(num)");
  uint32_t deactivate = compute_string_hash("deactivate()");
  uint32_t change_state = compute_string_hash("change_state()");
};

// Hashed once, on the first call, so there is no dependence on the order of static initialisation.
const script_names& names() {
  static const script_names n;
  return n;
}

actor* owner_of(const animation_logic_system* system) { return system != nullptr ? system->get_owner() : nullptr; }

// The bound instance while its handle still resolves.
script_instance* bound_instance(const state_machine* machine) {
  // The handle's id is the instance's address. A handle that no longer resolves gives 0 and so a
  // null pointer, which callers must check.
  if (machine->script_instance == 0) return nullptr;
  return reinterpret_cast<script_instance*>(static_cast<uintptr_t>(entity_handle_get_id(machine->script_instance)));
}

void run_function(int32_t index, script_instance* instance, const actor* owner) {
  // A negative index means the object has no such function, so callers can pass the machine's
  // indices without checking them.
  if (index < 0 || instance == nullptr) return;
  script_thread_run_now(script_thread_spawn_for_entity(index, instance, owner));
}

}  // namespace

void als_script_bind_on_entry(animation_logic_system* system, state_machine* machine, const state* entered) {
  if (machine == nullptr) return;
  // Without a system or a state there is nothing to bind to, and passing true gives the executable
  // back as well.
  if (system == nullptr || entered == nullptr) {
    machine->unbind_script(system, true);
    return;
  }
  // The machine has entered `entered` by now: its named parameters are the
  // state's, then its category's.
  bool found = false;
  const char* executable = machine->get_string_param_or_default(names().script_exe, "", &found);
  if (!found || executable == nullptr || executable[0] == '\0') {
    machine->unbind_script(system, true);
    return;
  }
  // The object is named by a hash, or by a text that is hashed.
  uint32_t key = 0;
  // The hash is tried first; the text is read only when the hash is absent or 0.
  machine->get_hash_param_or_default(&key, names().script_obj, 0, &found);
  if (!found || key == 0) {
    const char* object = machine->get_string_param_or_default(names().script_obj, "", &found);
    key = found && object != nullptr ? compute_string_hash(object) : 0;
  }
  if (key == 0) {
    machine->unbind_script(system, true);
    return;
  }
  // An absent parameter reads as 0, so an entry restarts the instance unless the state asks to
  // maintain it.
  const bool maintain = machine->get_int_param_or_default(names().maintain_script_obj, 0, nullptr) != 0;
  als_script_bind(system, machine, executable, key, maintain);
}

void als_script_bind(animation_logic_system* system, state_machine* machine, const char* executable,
                     uint32_t object_key, bool maintain) {
  if (machine == nullptr) return;
  if (executable == nullptr) executable = "";
  actor* owner = owner_of(system);

  script_instance* bound = bound_instance(machine);
  // This must be worked out before unbinding, which drops the instance that leads to the bound
  // executable's name. An empty requested name never counts as the same, so it unbinds fully and
  // stops below.
  const script_executable* bound_executable =
      bound != nullptr && bound->object != nullptr ? bound->object->executable : nullptr;
  const bool same_executable = bound_executable != nullptr && executable[0] != '\0' &&
                               compute_string_hash(bound_executable->name.c_str()) == compute_string_hash(executable);

  // same_executable already implies that bound and its object are not null, so the object can be
  // read here.
  if (maintain && same_executable && bound->object->name_hash == object_key) {
    run_function(machine->fn_change_state, bound, owner);
    return;
  }

  // False keeps the executable acquired while the old instance is told to stop, so a rebind to the
  // same executable holds its one reference throughout.
  machine->unbind_script(system, !same_executable);
  if (executable[0] == '\0') return;

  if (!same_executable) {
    // The key is copied to the machine so that a later unbind knows what to release.
    resource_key key;
    if (!acquire_script_executable(executable, &key, owner)) return;
    machine->script_exe_name = key.name;
    machine->script_exe_type = key.type;
  }
  if (machine->script_exe_name == 0) return;

  script_object* object = script_find_object(object_key, executable);
  if (object == nullptr) {
    // The executable is given back at once and the key zeroed, so the machine no longer claims to
    // hold it.
    release_script_executable(executable, owner);
    machine->script_exe_name = 0;
    machine->script_exe_type = 0;
    return;
  }

  char name[als_script_instance_name_bytes];
  // The same owner, executable and object always give the same name, and that is how a rebind
  // finds the existing instance and restarts it in place.
  script_als_state_instance_name(name, sizeof name, owner != nullptr ? owner->id : 0, executable, object_key);
  vm_thread* start_up = nullptr;
  script_instance* instance =
      script_instance_restart_or_spawn(name, object, &start_up, owner, script_stack_mode_by_function);
  // An object without a constructor yields no start-up thread. The new instance is dropped, but
  // the executable's key stays set, so the reference is still held until the machine is unbound.
  if (start_up == nullptr) {
    script_thread_kill(instance, false);
    machine->script_instance = 0;
    machine->fn_activate = -1;
    machine->fn_frame_advance = -1;
    return;
  }

  // The handle is stored before any script code runs, so the machine already counts as bound
  // during the constructor. The owner is the constructor's argument and must be pushed before the
  // thread runs.
  machine->script_instance = script_instance_get_handle(instance);
  script_thread_push_entity(start_up, owner);
  script_thread_run_now(start_up);

  machine->fn_activate = script_object_find_function(names().activate, object);
  run_function(machine->fn_activate, instance, owner);
  machine->fn_frame_advance = script_object_find_function(names().frame_advance, object);
  machine->fn_deactivate = script_object_find_function(names().deactivate, object);
  machine->fn_change_state = script_object_find_function(names().change_state, object);
}

void als_script_frame_advance(animation_logic_system* system, state_machine* machine, float dt) {
  if (machine == nullptr || machine->fn_frame_advance == -1) return;
  script_instance* instance = bound_instance(machine);
  // Setting the index to -1 makes later frames return at the first check, without resolving the
  // dead handle again.
  if (instance == nullptr) {
    machine->fn_frame_advance = -1;
    return;
  }
  vm_thread* thread = script_thread_spawn_for_entity(machine->fn_frame_advance, instance, owner_of(system));
  if (thread == nullptr) return;
  // The argument has to be on the thread's stack before it runs. When no thread could be spawned
  // the index is left alone, so the next frame tries again.
  script_thread_push_value(thread, &dt);
  script_thread_run_now(thread);
}

}  // namespace als
