#include "script/script_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_pool.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_linker.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/script_var_container.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

script_manager* g_script_manager = nullptr;

namespace {

// Grown one block of 32 at a time as executables load; none at start.
entity_pool script_executable_entry_pool{"script_executable_entry", sizeof(script_executable_entry), 32, true};

inline constexpr uint32_t executable_type = 9;
inline constexpr uint32_t game_vars_type = 10;
inline constexpr uint32_t shared_vars_type = 11;

std::pair<uint32_t, uint32_t> key_of(resource_key key, uint32_t second_hash) { return {key.name, second_hash}; }

bool refused(const script_executable* exe) { return (exe->flags & script_executable_link_refused) != 0; }

// An entry whose count reached 0 inside a run waits for the run's end to be
// shut down: nothing of it is found, started or run meanwhile.
bool pending_unload(const script_executable_entry* entry) { return entry->references <= 0; }

void release_entry(script_executable_entry* entry) { script_executable_entry_pool.give_back(entry); }

// Sets each global variable of a first start at its offset in the globals
// instance's block: the reader checked each offset + 4 against the globals
// object's instance size, and the block is placed again here so a record
// that changed since cannot write past it.
void set_global_variables(script_executable* exe) {
  script_object* globals = exe->globals_object_address();
  script_instance* instance = globals != nullptr ? globals->global_instance : nullptr;
  if (instance == nullptr) return;
  uint8_t* block = instance->member(0, static_cast<uint32_t>(globals->instance_data_size));
  if (block != nullptr) std::fill(block, block + globals->instance_data_size, uint8_t{0});
  for (uint32_t i = 0; i < exe->globals.count; ++i) {
    const script_global_var* g = exe->globals[i];
    uint8_t* at = instance->member(g->offset, 4);
    if (at == nullptr) continue;
    uint32_t word;
    switch (g->kind) {
      case script_global_kind_number:
        std::memcpy(&word, &g->number, 4);
        break;
      case script_global_kind_array:
        word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(create_script_array(instance)));
        break;
      case script_global_kind_word:
        word = g->word;
        break;
      case script_global_kind_none:
      case script_global_kind_none2:
        continue;
      default:
        if (g->kind < 0 || static_cast<uint32_t>(g->kind) >= exe->strings.count) continue;
        word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exe->strings[static_cast<uint32_t>(g->kind)]->c_str()));
        break;
    }
    std::memcpy(at, &word, 4);
  }
}

// Shuts an executable down (its instances and threads).
void drop_executable(script_executable* exe, bool run_destructors) {
  // A refused executable's code is not linked: no destructor of it may run.
  exe->shutdown(run_destructors && !refused(exe));
}

}  // namespace

script_manager::script_manager() {
  stub_call("script_manager::script_manager");
  // The machine's record and stack pools get their first blocks before any
  // executable loads; only the first manager makes them.
  vm_pools_setup();
}

script_manager::~script_manager() {
  stub_call("script_manager::~script_manager");
  unload_all();
  release_master_var_files();
}

void script_manager::set_hooks(script_notify_hook notify, script_find_executable_hook find_executable,
                               script_find_var_file_hook find_var_file, script_kept_hook kept0,
                               script_kept_hook kept1, script_kept_hook kept2, script_kept_hook kept3,
                               script_kept_hook kept4) {
  recursive_lock_guard guard(&hook_lock);
  notify_hook = notify;
  find_executable_hook = find_executable;
  find_var_file_hook = find_var_file;
  kept_hooks[0] = kept0;
  kept_hooks[1] = kept1;
  kept_hooks[2] = kept2;
  kept_hooks[3] = kept3;
  kept_hooks[4] = kept4;
}

void script_manager::notify(uint32_t event, script_executable* executable, uintptr_t word) {
  recursive_lock_guard guard(&hook_lock);
  if (notify_hook != nullptr) notify_hook(event, executable, word);
}

// ---- loading and linking ----

bool script_manager::load_script_executable(resource_key key, uint32_t flags, uint32_t owner_word,
                                            uint32_t second_hash) {
  recursive_lock_guard guard(&lock);
  auto found = entries.find(key_of(key, second_hash));
  if (found != entries.end()) {
    // One whose unload waits for a run's end is taken back as it is (its
    // count 1 again), not started afresh.
    if (pending_unload(found->second)) {
      found->second->references = 0;
      deferred_unloads.erase(std::remove_if(deferred_unloads.begin(), deferred_unloads.end(),
                                            [&](const deferred_unload& d) { return d.key == found->first; }),
                             deferred_unloads.end());
    }
    ++found->second->references;
    return false;
  }
  auto* entry = static_cast<script_executable_entry*>(script_executable_entry_pool.take());
  if (entry == nullptr) return false;
  *entry = {nullptr, 0, 0, key.name, second_hash};
  uint32_t out_word = 0;
  script_executable* exe = find_executable_hook != nullptr ? find_executable_hook(key, &out_word) : nullptr;
  entry->executable = exe;
  if (exe == nullptr) {
    debug_printf("the script executable '%s' isn't packed\n", mString(0, "0x%08x", key.name).c_str());
    release_entry(entry);
    return false;
  }
  // The checks run before anything of the executable is touched: one that
  // fails is not registered, bound or linked. An executable bound before (a
  // second load of one that stayed in pack memory) passed them then, unless
  // its link refused it.
  const bool bound = (exe->flags & script_executable_bound) != 0;
  if (refused(exe) || (!bound && !script_link_check(*exe, game_vars, shared_vars))) {
    debug_printf("the script executable '%s' was refused and is not loaded\n", exe->name.c_str());
    release_entry(entry);
    return false;
  }
  entry->references = 1;
  entry->owner_word = owner_word;
  notify(script_notify_found, exe, reinterpret_cast<uintptr_t>(entry));
  exe->bind();
  exe->flags |= script_executable_bound;
  // A second load may find the deferred flag of an earlier one that never
  // got its files: with the files here now, the link comes at once.
  if (!master_vars_loaded())
    exe->flags |= script_executable_link_deferred;
  else
    exe->flags &= ~script_executable_link_deferred;
  if ((flags & script_load_main) != 0) main_executable = exe;
  link_script_executable(exe, game_vars, shared_vars);
  start_queue.push_back(exe);
  entries.emplace(key_of(key, second_hash), entry);
  notify(script_notify_loaded, exe, reinterpret_cast<uintptr_t>(entry));
  return true;
}

void script_manager::relink_deferred_executables() {
  recursive_lock_guard guard(&lock);
  if (!master_vars_loaded()) return;
  for (auto& [key, entry] : entries) {
    script_executable* exe = entry->executable;
    if ((exe->flags & script_executable_link_deferred) == 0 || refused(exe)) continue;
    // The variable operands could not be checked while the files were
    // missing; they are now, before anything is written.
    exe->flags &= ~script_executable_link_deferred;
    if (!link_script_executable(exe, game_vars, shared_vars))
      debug_printf("the script executable '%s' was refused at its link and will not run\n", exe->name.c_str());
  }
}

// ---- the master variable files ----

void script_manager::load_master_var_files() {
  recursive_lock_guard guard(&lock);
  uint32_t out_word = 0;
  if (game_vars == nullptr) {
    if (find_var_file_hook != nullptr)
      game_vars = find_var_file_hook(resource_key(compute_string_hash("master"), game_vars_type), &out_word, true);
    if (game_vars == nullptr) debug_printf("master game var file wasn't mashed\n");
  }
  if (shared_vars == nullptr) {
    if (find_var_file_hook != nullptr)
      shared_vars =
          find_var_file_hook(resource_key(compute_string_hash("master"), shared_vars_type), &out_word, false);
    if (shared_vars == nullptr) debug_printf("master shared var file wasn't mashed\n");
  }
  relink_deferred_executables();
}

void script_manager::release_master_var_files() {
  recursive_lock_guard guard(&lock);
  // Files loaded from a pack stay with the pack's bytes.
  // Every container comes from a pack, so none is destroyed or freed here.
  game_vars = nullptr;
  shared_vars = nullptr;
}

uint8_t* script_manager::find_var(const char* name, int32_t* out_in_game_vars) const {
  if (out_in_game_vars != nullptr) *out_in_game_vars = 0;
  if (uint8_t* at = find_game_var(name)) {
    if (out_in_game_vars != nullptr) *out_in_game_vars = 1;
    return at;
  }
  return find_shared_var(name);
}

uint8_t* script_manager::find_game_var(const char* name) const {
  return game_vars != nullptr ? game_vars->find_address(name) : nullptr;
}

uint8_t* script_manager::find_shared_var(const char* name) const {
  return shared_vars != nullptr ? shared_vars->find_address(name) : nullptr;
}

uint8_t* script_manager::game_var_at(uint32_t offset, uint32_t bytes) const {
  return game_vars != nullptr ? game_vars->at(offset, bytes) : nullptr;
}

uint8_t* script_manager::shared_var_at(uint32_t offset, uint32_t bytes) const {
  return shared_vars != nullptr ? shared_vars->at(offset, bytes) : nullptr;
}

uint32_t script_manager::save_game_vars(void* buffer) const {
  if (game_vars == nullptr) return 0;
  if (buffer != nullptr && game_vars->data_size != 0) std::memcpy(buffer, game_vars->data, game_vars->data_size);
  return game_vars->data_size;
}

uint32_t script_manager::restore_game_vars(const void* buffer) {
  if (game_vars == nullptr) return 0;
  if (buffer != nullptr && game_vars->data_size != 0) std::memcpy(game_vars->data, buffer, game_vars->data_size);
  game_vars->flags |= script_var_container_restored;
  return game_vars->data_size;
}

// ---- queries ----

script_executable_entry* script_manager::find_entry(resource_key key, uint32_t second_hash) {
  recursive_lock_guard guard(&lock);
  auto it = entries.find(key_of(key, second_hash));
  return it != entries.end() && !pending_unload(it->second) ? it->second : nullptr;
}

script_executable* script_manager::find_executable(resource_key key, uint32_t second_hash) {
  recursive_lock_guard guard(&lock);
  script_executable_entry* e = find_entry(key, second_hash);
  return e != nullptr && !refused(e->executable) ? e->executable : nullptr;
}

bool script_manager::is_loaded(resource_key key, uint32_t second_hash) {
  return find_entry(key, second_hash) != nullptr;
}

namespace {

script_object* object_of(const script_executable* exe, uint32_t name_hash) {
  if (refused(exe)) return nullptr;
  // The objects are sorted by name hash.
  uint32_t low = 0, high = exe->objects.count;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    script_object* o = exe->objects[mid];
    if (o->name_hash == name_hash) return o;
    if (o->name_hash < name_hash)
      low = mid + 1;
    else
      high = mid;
  }
  return nullptr;
}

}  // namespace

script_object* script_manager::find_object(resource_key key, uint32_t object_name_hash, uint32_t second_hash) {
  recursive_lock_guard guard(&lock);
  if (key.name != 0) {
    script_executable_entry* e = find_entry(key, second_hash);
    return e != nullptr ? object_of(e->executable, object_name_hash) : nullptr;
  }
  for (auto& [k, entry] : entries) {
    if (pending_unload(entry)) continue;
    if (script_object* o = object_of(entry->executable, object_name_hash)) return o;
  }
  return nullptr;
}

vm_thread* script_manager::find_thread(uint32_t id) {
  recursive_lock_guard guard(&lock);
  for (auto& [k, entry] : entries) {
    if (pending_unload(entry)) continue;
    const script_executable* exe = entry->executable;
    for (uint32_t i = 0; i < exe->objects.count; ++i)
      for (script_instance* in = exe->objects[i]->instances.first; in != nullptr; in = in->next)
        for (vm_thread* t = in->threads.first; t != nullptr; t = t->next)
          if (t->id == id) return t;
  }
  return nullptr;
}

float count_executable_threads_by_function(const script_executable* executable, uint32_t signature_hash) {
  float count = 0.0f;
  for (uint32_t i = 0; executable != nullptr && i < executable->objects.size(); ++i) {
    script_object* object = executable->objects[i];
    object->lock();
    for (script_instance* instance = object->instances.first; instance != nullptr; instance = instance->next) {
      recursive_lock_guard guard(&instance->lock);
      for (const vm_thread* thread = instance->threads.first; thread != nullptr; thread = thread->next)
        if (thread->function != nullptr && thread->function->signature_hash == signature_hash) count += 1.0f;
    }
    object->unlock();
  }
  return count;
}

// An executable whose unload waits for the end of the run is no longer
// counted, as no query sees it.
float script_manager::count_threads_by_function(uint32_t signature_hash) {
  recursive_lock_guard guard(&lock);
  float count = 0.0f;
  for (auto& [k, entry] : entries)
    if (!pending_unload(entry)) count += count_executable_threads_by_function(entry->executable, signature_hash);
  return count;
}

script_object* script_manager::main_globals_object() {
  recursive_lock_guard guard(&lock);
  return main_executable != nullptr && !refused(main_executable) ? main_executable->globals_object_address()
                                                                 : nullptr;
}

bool script_manager::has_executable(const char* name) {
  if (find_executable_hook == nullptr || name == nullptr) return false;
  uint32_t out_word = 0;
  return find_executable_hook(resource_key(compute_string_hash(name), executable_type), &out_word) != nullptr;
}

// ---- starting and running ----

void script_manager::first_start(script_executable* exe, bool force) {
  if ((exe->flags & (script_executable_link_deferred | script_executable_started)) != 0) return;
  exe->flags |= script_executable_started;
  if ((exe->flags & script_executable_in_pack) != 0) set_global_variables(exe);
  for (uint32_t i = 0; i < exe->objects.count; ++i) {
    script_object* o = exe->objects[i];
    if ((o->flags & script_object_singleton) == 0) continue;
    o->create_instance("__singleton", nullptr, nullptr, script_stack_mode_by_function);
    o->run_pass(force);
  }
}

void script_manager::run_executable(script_executable* exe, bool force) {
  if ((exe->flags & script_executable_link_deferred) != 0 || exe->suspend_count > 0) return;
  exe->flags &= ~script_executable_has_threads;
  for (uint32_t i = 0; i < exe->objects.count; ++i) {
    script_object* o = exe->objects[i];
    if (o->instances.count <= 0 || (o->flags & script_object_may_have_threads) == 0) continue;
    exe->flags |= script_executable_has_threads;
    o->run_pass(force);
  }
}

namespace {

enum class queued_state { gone, pending, live };

bool has_singleton(const script_executable* exe) {
  for (uint32_t i = 0; i < exe->objects.count; ++i)
    if ((exe->objects[i]->flags & script_object_singleton) != 0) return true;
  return false;
}

queued_state registered(const script_manager& m, const script_executable* exe, uint32_t* owner_word) {
  queued_state state = queued_state::gone;
  for (const auto& [k, entry] : m.entries) {
    if (entry->executable != exe) continue;
    if (!pending_unload(entry)) {
      *owner_word = entry->owner_word;
      return queued_state::live;
    }
    state = queued_state::pending;
  }
  return state;
}

// The first starts of the queue, in load order. The queue is taken whole
// first: an executable that a first start loads (a singleton's constructor
// calling a native) waits in the new queue for the next step instead of
// being dropped with this one, and one that a first start unloads is
// skipped.
void drain_start_queue(script_manager& m, bool force) {
  std::vector<script_executable*> queue;
  queue.swap(m.start_queue);
  for (script_executable* exe : queue) {
    uint32_t owner_word = 0;
    switch (registered(m, exe, &owner_word)) {
      case queued_state::live:
        // The singletons' constructors take their first slice in the
        // executable's own pack, as each of its later runs does, so what
        // they look up resolves there.
        if (has_singleton(exe)) {
          m.notify(script_notify_before_run, exe, owner_word);
          m.first_start(exe, force);
          m.notify(script_notify_after_run, exe, owner_word);
        } else {
          m.first_start(exe, force);
        }
        break;
      case queued_state::pending:
        // Its unload waits for this run's end; a load meanwhile takes it
        // back and it starts in a later step.
        m.start_queue.push_back(exe);
        break;
      case queued_state::gone:
        break;
    }
  }
}

}  // namespace

// Marks a frame step or a start_executable run; the outermost one's end
// performs the unloads asked for inside it.
class script_manager_run_scope {
 public:
  explicit script_manager_run_scope(script_manager& m) : m_(m) { ++m_.run_depth; }
  ~script_manager_run_scope() {
    if (m_.run_depth == 1) m_.perform_deferred_unloads();
    --m_.run_depth;
  }
  script_manager_run_scope(const script_manager_run_scope&) = delete;
  script_manager_run_scope& operator=(const script_manager_run_scope&) = delete;

 private:
  script_manager& m_;
};


void script_manager::frame_advance(float dt, int flag) {
  frame_trace("script_manager::frame_advance", dt);
  step(dt, flag);
}

void script_manager::frame(float dt, int flag) {
  frame_trace("script_manager::frame", dt);
  step(dt, flag);
}

void script_manager::step(float dt, int flag) {
  if (!master_vars_loaded()) return;
  recursive_lock_guard guard(&lock);
  script_manager_run_scope run(*this);
  last_frame_time = dt;
  const bool force = flag != 0;
  drain_start_queue(*this, force);
  // Collected first: a thread may load or unload executables while it runs.
  struct pending {
    std::pair<uint32_t, uint32_t> key;
    script_executable_entry* entry;
    script_executable* executable;
  };
  std::vector<pending> running;
  for (auto& [k, entry] : entries)
    if ((entry->executable->flags & script_executable_has_threads) != 0) running.push_back({k, entry, entry->executable});
  for (const pending& p : running) {
    // One that a run before it unloaded is gone, or waits for the step's end.
    auto still = entries.find(p.key);
    if (still == entries.end() || still->second != p.entry || p.entry->executable != p.executable ||
        pending_unload(p.entry))
      continue;
    notify(script_notify_before_run, p.executable, p.entry->owner_word);
    run_executable(p.executable, force);
    notify(script_notify_after_run, p.executable, p.entry->owner_word);
  }
}

bool script_manager::start_executable(resource_key key, uint32_t second_hash, float frame_time, bool force) {
  if (!master_vars_loaded()) return false;
  recursive_lock_guard guard(&lock);
  script_manager_run_scope run(*this);
  last_frame_time = frame_time;
  drain_start_queue(*this, force);
  script_executable_entry* entry = find_entry(key, second_hash);
  if (entry == nullptr) return false;
  notify(script_notify_before_run, entry->executable, entry->owner_word);
  run_executable(entry->executable, force);
  notify(script_notify_after_run, entry->executable, entry->owner_word);
  return true;
}

// ---- unloading ----

void script_manager::unload_executable(resource_key key, bool run_destructors, uint32_t second_hash) {
  recursive_lock_guard guard(&lock);
  auto it = entries.find(key_of(key, second_hash));
  // Not loaded, or unloaded already and waiting for a run's end (a second
  // unload must not shut it down twice).
  if (it == entries.end() || pending_unload(it->second)) return;
  if (--it->second->references > 0) return;
  if (running()) {
    deferred_unloads.push_back({it->first, run_destructors});
    return;
  }
  shut_down_entry(it, run_destructors);
}

void script_manager::unload_executable_now(resource_key key, bool run_destructors, uint32_t second_hash) {
  recursive_lock_guard guard(&lock);
  auto it = entries.find(key_of(key, second_hash));
  if (it == entries.end()) return;
  shut_down_entry(it, run_destructors);
}

void script_manager::shut_down_entry(std::map<std::pair<uint32_t, uint32_t>, script_executable_entry*>::iterator it,
                                     bool run_destructors) {
  const std::pair<uint32_t, uint32_t> key = it->first;
  script_executable_entry* entry = it->second;
  deferred_unloads.erase(std::remove_if(deferred_unloads.begin(), deferred_unloads.end(),
                                        [&](const deferred_unload& d) { return d.key == key; }),
                         deferred_unloads.end());
  // Counted as gone from here on: an unload from a destructor that the
  // shutdown runs finds nothing left to drop.
  entry->references = 0;
  script_executable* exe = entry->executable;
  if (main_executable == exe) main_executable = nullptr;
  start_queue.erase(std::remove(start_queue.begin(), start_queue.end(), exe), start_queue.end());
  // The shutdown notifies events 1 and 0 around itself.
  drop_executable(exe, run_destructors);
  // An executable in pack memory stays with the pack, bound and linked, and
  // starts afresh when it is loaded again.
  if ((exe->flags & script_executable_in_pack) != 0) exe->flags &= ~script_executable_started;
  // Every executable comes from a pack, so none is destroyed or freed here.
  // The shutdown's destructors may have loaded or unloaded others: the
  // entry is found again by key.
  auto still = entries.find(key);
  if (still != entries.end() && still->second == entry) entries.erase(still);
  release_entry(entry);
}

// In the order asked; a shutdown's destructors that unload further
// executables add to the list, which is drained until empty. An entry
// loaded again meanwhile (its count above 0) carries on.
void script_manager::perform_deferred_unloads() {
  while (!deferred_unloads.empty()) {
    const deferred_unload next = deferred_unloads.front();
    deferred_unloads.erase(deferred_unloads.begin());
    auto it = entries.find(next.key);
    if (it == entries.end() || !pending_unload(it->second)) continue;
    shut_down_entry(it, next.run_destructors);
  }
}

void script_manager::unload_all() {
  recursive_lock_guard guard(&lock);
  last_frame_time = 0.0f;
  main_executable = nullptr;
  while (!entries.empty()) {
    auto it = entries.begin();
    script_executable_entry* entry = it->second;
    script_executable* exe = entry->executable;
    drop_executable(exe, false);
    entries.erase(it);
    release_entry(entry);
  }
  // Every entry went, those waiting for a run's end too.
  deferred_unloads.clear();
  start_queue.clear();
}

void script_manager::end_session() {
  stub_call("script_manager::end_session");
  unload_all();
  release_master_var_files();
}

void script_manager_create() {
  if (g_script_manager == nullptr) g_script_manager = new (std::nothrow) script_manager();
}

void script_link_create() { stub_call("script_link_create"); }
void script_debugger_link_delete() { stub_call("script_debugger_link_delete"); }

