#pragma once
// The thin layer through which game code drives scripts: combat moves, AI
// nodes, animation states, damage, grenades, doors, the web shooter, missions
// and streaming find a script object by name, make a named instance of it for
// an entity, run its constructor at once, look its callbacks up by signature
// hash and later start threads on them with arguments, run them at once and
// read their results, or leave them to the script manager's frame.
//
// Every function that takes an object, instance or thread accepts a null one
// and then runs nothing, answering its empty result (null, -1, false or 0).
// Threads run here run inside the caller, under the object's lock record and
// the instance lock, which the runners take for each run.

#include <cstddef>
#include <cstdint>

#include "resources/resource_key.h"

class entity_base;
class keld_base;
class script_instance;
struct script_object;
struct vector3d;
struct vm_thread;

// Script executables are resources of this type.
inline constexpr uint32_t script_executable_resource_type = 9;

// ---- finding ----
// The object of that name hash in the executable named by the text (its
// hash completes `key`, whose type stays), or in every loaded executable
// when the text is null or empty; null when not found.
script_object* script_find_object(uint32_t object_name_hash, const char* executable_name,
                                  resource_key key = resource_key(0, script_executable_resource_type));
// The number of the object's function with that signature hash (through the
// object's lookup cache), or -1; -1 for a null object.
int32_t script_object_find_function(uint32_t signature_hash, script_object* object);
int32_t script_instance_find_function(uint32_t signature_hash, const script_instance* instance);
// The first instance of the object, in its list order, with that name hash.
script_instance* script_object_find_instance(uint32_t name_hash, const script_object* object);

// ---- instance names ----
// Code names the instances it makes after their owner; an instance keeps only
// the hash of its name, so a caller that needs the text again formats it
// again from the same parts. The text is cut to fit `size` bytes (with its
// terminator); the answer is its length as cut.
inline constexpr size_t script_instance_name_bytes = 256;
// "0x%08x_%s": the owning entity's id hash, then the object's name.
size_t script_entity_instance_name(char* out, size_t size, uint32_t owner_id, const char* object_name);
// "ALS_STATE_0x%08x_%s_0x%08x": an animation scripted state's instance.
size_t script_als_state_instance_name(char* out, size_t size, uint32_t owner_id, const char* object_name,
                                      uint32_t state_hash);
// "0x%08x_%s_%d": a web shooter's instance.
size_t script_web_instance_name(char* out, size_t size, uint32_t owner_id, const char* object_name, int32_t number);

// ---- owner words ----
// The owner word of a thread started for an entity: the entity's pack slot,
// 0 without an entity.
uint32_t script_owner_word_of(const entity_base* entity);

// ---- creating and resetting instances ----
// A new instance of the object under that name, `flags` its stack mode, with
// no argument block. When the object has a constructor, its thread is made
// (the instance pushed as receiver) but not run, carries the owner word and
// comes back through *out_thread (null otherwise). Null, with *out_thread
// null, for a null object or one without an executable.
script_instance* script_object_create_instance(const char* instance_name, script_object* object,
                                               vm_thread** out_thread, uint32_t owner_word, int32_t flags);
// The same with the owner word of the entity (0 without one). Callers run
// the constructor thread at once with script_thread_run_now.
script_instance* script_thread_spawn_by_name(const char* instance_name, script_object* object,
                                             vm_thread** out_thread, const entity_base* entity, int32_t flags);
// The instance rebuilt by its object: the destructor (when there is one) run
// at once, the instance reset, a fresh constructor thread made (not run) and
// returned through *out_thread.
void script_instance_restart(script_instance* instance, vm_thread** out_thread);
// The object's instance of that name rebuilt when it stands already
// (script_instance_restart), else a new one for the entity
// (script_thread_spawn_by_name); its constructor thread, not run, comes back
// through *out_thread.
script_instance* script_instance_restart_or_spawn(const char* instance_name, script_object* object,
                                                  vm_thread** out_thread, const entity_base* entity, int32_t flags);

// ---- running threads (false for a null thread) ----
// Runs at once until the thread finishes or waits, even when its instance is
// executing another thread already; true either way. A waiting thread goes
// on in the script manager's frame.
bool script_thread_run_now(vm_thread* thread);
// True without running when the condition is false.
bool script_thread_run_now_if(vm_thread* thread, bool condition);
// Runs slice after slice until the thread has finished; true. The runner
// bounds it: a thread that never finishes is ended with a report.
bool script_thread_run_to_end(vm_thread* thread);
// Runs at once without force. When the thread finishes in this run, the 4
// bytes on top of its stack (the function's result, whatever its type) are
// copied to *result; when it only waits, or when its instance is already
// executing another thread (then nothing runs at all), *result keeps its
// value, so callers set a default first. True.
bool script_thread_run_with_word(vm_thread* thread, void* result);
// The same with a 12-byte result.
bool script_thread_run_with_vector3d(vm_thread* thread, vector3d* result);

// ---- ending ----
// Deferred: the instance is destroyed when idle. Otherwise its object
// destroys it at once, running its destructor.
void script_thread_kill(script_instance* instance, bool deferred);
// True when the instance still has a thread with that id and the given
// thread is it. Code that keeps a thread across frames keeps its id beside it
// and asks this before touching the thread: a pooled thread is reused.
bool script_thread_is_alive(const vm_thread* thread, uint32_t thread_id, const script_instance* instance);
// When alive, kills the thread and answers true.
bool script_thread_kill_if_alive(vm_thread* thread, uint32_t thread_id, script_instance* instance);

// ---- handles and the global script object ----
// The 32-bit word that follows the keld_base part of the object behind the
// handle: an entity's id hash, a script instance shadow's instance; 0 when
// the handle is stale. Code keeps instances by their shadow's handle and
// resolves them with this, so a destroyed instance reads as null.
uint32_t entity_handle_get_id(uint32_t handle);
// The game's global script object and its instance: set once the master
// executable has started, cleared when the game's world is torn down.
void script_set_global_object(script_object* object, script_instance* instance);
void script_clear_global_object();
script_object* script_global_object();
script_instance* script_global_instance();
