#pragma once
// The script manager: owner of the loaded script executables (by key, with
// reference counts), the two master variable files and every script thread.
// The game creates it; the world frame runs it once a frame. One recursive
// lock guards it for the whole of each load, start, unload and frame step, so
// scripts that load or unload from their natives nest safely; the
// notification hook runs under a second lock of its own.
//
// Lock order of the script machine (every other file points here). A lock
// may be taken while holding only locks above it in this list; all are
// recursive, so one OS thread may take a lock again in any order, and two
// OS threads meet only through this order:
//   1. the manager's lock (script_manager::lock), then its hook lock
//      (script_manager::hook_lock, only around a notification);
//   2. the resource locks: resource_system_lock, then resource_context_lock
//      (the game's notification holds both from "before run" to "after run";
//      acquire and release of executables take the manager's lock before
//      them, script_executable_services.cpp);
//   3. a script object's lock record, then one of its instances' lock, then
//      that instance's owned-object lock;
//   4. the reference-counted item table's lock (script_ref_table.h), the
//      threads' caller-link lock, the function cache lock and the
//      interpreter's global-variable and callback locks;
//   5. the event registry's locks: registry, then event type, then
//      recipient entry (event_registry.h);
//   6. the pools' own locks, innermost: nothing is taken under them.
// Known crossings, each safe only because the two sides never run on two OS
// threads at once: scripts run on one OS thread (the main thread, under the
// manager's lock), where the recursive locks nest:
//   a. a delivery to a script callback makes the callback's thread (locks
//      of 3) under the registry's locks (5), while a script that raises an
//      event holds its instance's locks (3) and then takes the registry's;
//   b. the natives that count a function's threads across an executable
//      or across every loaded one (script_wait_natives.cpp) take the other
//      objects' and instances' locks (3) while its own instance's are held,
//      and the second takes the manager's lock (1) there too, which the
//      thread that runs scripts holds already;
//   c. the item table's own operations take an owner's owned-object lock
//      under the table lock (4 before 3); no two OS threads work on one
//      owner at once (script_ref_table.h);
//   d. a pack's unload takes the manager's lock under the resource locks
//      (its handler shuts the pack's executables down at once,
//      script_resource_handlers.cpp); packs unload on the main thread.
// So an event that may reach a script callback is never raised, and no
// script function is run at once, from a job worker while scripts run.
// Deliveries to script callbacks queued until the registry's locks are let
// go, and a thread count that takes no lock of another object, would lift
// that rule.
//
// An unload asked for while a frame step or start_executable runs threads
// (a script unloading its own executable or another from a native) drops
// the reference at once, so is_loaded, find_executable and find_object no
// longer see the executable, and nothing of it runs again in that step;
// its shutdown is deferred to the end of the outermost run, where the
// manager performs it. A load of it meanwhile takes it back as it is.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "resources/resource_key.h"

struct script_executable;
struct script_object;
struct script_var_container;
struct vm_thread;
class script_instance;
struct script_owned_list;

// One loaded executable, from the pool "script_executable_entry".
struct script_executable_entry {
  script_executable* executable;
  int32_t references;
  uint32_t owner_word;  // the caller's (the game passes the executable's pack slot)
  uint32_t name_hash;
  uint32_t second_hash;
};
static_assert(sizeof(script_executable_entry) == 20);

// Notification events.
inline constexpr uint32_t script_notify_unloaded = 0;
inline constexpr uint32_t script_notify_unloading = 1;
inline constexpr uint32_t script_notify_loaded = 2;
inline constexpr uint32_t script_notify_found = 3;
inline constexpr uint32_t script_notify_before_run = 6;
inline constexpr uint32_t script_notify_after_run = 7;

using script_notify_hook = void (*)(uint32_t event, script_executable* executable, uintptr_t word);
using script_find_executable_hook = script_executable* (*)(resource_key key, uint32_t* out_word);
using script_find_var_file_hook = script_var_container* (*)(resource_key key, uint32_t* out_word, bool game);
// The five hooks the game hands over that the script machine only keeps.
using script_kept_hook = bool (*)();

// Load flags.
inline constexpr uint32_t script_load_main = 0x1;
// The variable set-up executables of a session start.
inline constexpr uint32_t script_load_setup = 0x2;

// The resource types of executables and of the master game and shared
// variable files.
inline constexpr uint32_t script_executable_type = 9;
inline constexpr uint32_t script_game_vars_type = 10;
inline constexpr uint32_t script_shared_vars_type = 11;

// The script threads of one executable whose function's signature hash is
// the given one, as a script number; 0 for a null executable. Each object's
// lock record and then each instance's lock hold the lists still while they
// are walked.
float count_executable_threads_by_function(const script_executable* executable, uint32_t signature_hash);

class script_manager {
 public:
  script_manager();
  ~script_manager();

  void set_hooks(script_notify_hook notify, script_find_executable_hook find_executable,
                 script_find_var_file_hook find_var_file, script_kept_hook kept0 = nullptr,
                 script_kept_hook kept1 = nullptr, script_kept_hook kept2 = nullptr, script_kept_hook kept3 = nullptr,
                 script_kept_hook kept4 = nullptr);
  void notify(uint32_t event, script_executable* executable, uintptr_t word);

  // ---- loading and linking ----
  // True when the executable was loaded now, false when it was loaded already
  // (its count raised), is not packed, or is refused by the link checks (then
  // it is not registered and nothing of it runs).
  bool load_script_executable(resource_key key, uint32_t flags, uint32_t owner_word, uint32_t second_hash = 0);
  // Links every registered executable whose linking was deferred. One that
  // the checks refuse now stays registered but deferred for good: it never
  // starts and none of its threads runs (script_executable_link_refused).
  void relink_deferred_executables();

  // ---- starting, running and unloading ----
  // Runs the threads of one loaded executable now, outside the frame step,
  // after first-starting the queued ones; false when a master variable file
  // is missing or the key is not loaded.
  bool start_executable(resource_key key, uint32_t second_hash, float frame_time, bool force);
  // Drops one reference; the last shuts the executable down, at once or,
  // while threads run in a frame step or start_executable, at its end.
  void unload_executable(resource_key key, bool run_destructors, uint32_t second_hash = 0);
  // Shuts the executable of the key down now, whatever its count and even
  // inside a run: for a pack whose bytes go at once.
  void unload_executable_now(resource_key key, bool run_destructors, uint32_t second_hash = 0);
  // True while a frame step or start_executable runs (unloads then wait).
  bool running() const { return run_depth > 0; }
  // Shuts every executable down without destructors and forgets them.
  void unload_all();
  // True when the find-executable hook finds an executable of that name.
  bool has_executable(const char* name);

  // ---- the master variable files ----
  void load_master_var_files();
  void release_master_var_files();
  uint8_t* find_var(const char* name, int32_t* out_in_game_vars = nullptr) const;
  uint8_t* find_game_var(const char* name) const;
  uint8_t* find_shared_var(const char* name) const;
  // The data address plus a byte offset, or null outside the data.
  uint8_t* game_var_at(uint32_t offset, uint32_t bytes = 4) const;
  uint8_t* shared_var_at(uint32_t offset, uint32_t bytes = 4) const;
  uint32_t save_game_vars(void* buffer) const;
  uint32_t restore_game_vars(const void* buffer);
  bool master_vars_loaded() const { return game_vars != nullptr && shared_vars != nullptr; }

  // ---- queries (under the lock) ----
  // An executable refused by the link checks is not found by find_executable
  // and find_object, so code never starts a function of it.
  script_executable* find_executable(resource_key key, uint32_t second_hash = 0);
  bool is_loaded(resource_key key, uint32_t second_hash = 0);
  script_object* find_object(resource_key key, uint32_t object_name_hash, uint32_t second_hash = 0);
  vm_thread* find_thread(uint32_t id);
  // The script threads of every loaded executable, in key order, whose
  // function's signature hash is the given one (as a script number).
  float count_threads_by_function(uint32_t signature_hash);
  script_object* main_globals_object();
  script_executable_entry* find_entry(resource_key key, uint32_t second_hash = 0);

  // ---- the frame ----
  // Runs every running script thread for the frame: nothing at all while a
  // master variable file is missing; else the queued first starts, then
  // each executable with threads, in key order, between notifications 6
  // and 7. `flag` is the force of the instances' run passes.
  void frame_advance(float dt, int flag);
  // The same work, called straight by the pause state when time dilation
  // paused the game.
  void frame(float dt, int flag);
  // Drops the session's scripts and threads and forgets the master files.
  void end_session();
  float get_last_frame_time() const { return last_frame_time; }

  // The first start of a queued executable (globals set, singletons made)
  // and one run of its objects' instances.
  void first_start(script_executable* executable, bool force);
  void run_executable(script_executable* executable, bool force);
  // The frame step behind frame_advance and frame.
  void step(float dt, int flag);

  recursive_lock lock{};
  recursive_lock hook_lock{};
  float last_frame_time = 0.0f;
  // Ordered by (name hash, second hash), both unsigned.
  std::map<std::pair<uint32_t, uint32_t>, script_executable_entry*> entries;
  script_executable* main_executable = nullptr;
  script_var_container* game_vars = nullptr;
  script_var_container* shared_vars = nullptr;
  std::vector<script_executable*> start_queue;
  script_notify_hook notify_hook = nullptr;
  script_find_executable_hook find_executable_hook = nullptr;
  script_find_var_file_hook find_var_file_hook = nullptr;
  script_kept_hook kept_hooks[5] = {};
  // The nesting of frame steps and start_executable runs, and the unloads
  // waiting for the outermost one's end, in the order asked.
  struct deferred_unload {
    std::pair<uint32_t, uint32_t> key;
    bool run_destructors;
  };
  int32_t run_depth = 0;
  std::vector<deferred_unload> deferred_unloads;

 private:
  friend class script_manager_run_scope;
  void shut_down_entry(std::map<std::pair<uint32_t, uint32_t>, script_executable_entry*>::iterator it,
                       bool run_destructors);
  void perform_deferred_unloads();
};

// Created by the game constructor when there is none; lives for the process.
extern script_manager* g_script_manager;
void script_manager_create();

// The script machine's set-up at each game session's start, before any
// executable loads: the reference-counted item table, then the native
// library. Its teardown is destroy_script_library (script_library.h).
void script_vm_setup();

// The script machine's link object, created and started at a session start,
// and the deletion of the script debugger link at a session end.
// TODO(script): what the link object (4 bytes) does once started, and what
// the debugger link is, are not known; both only record their call.
void script_link_create();
void script_debugger_link_delete();
