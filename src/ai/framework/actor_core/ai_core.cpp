#include "ai/framework/actor_core/ai_core.h"

#include "core/math/scalar/random.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "ai/framework/actor_core/ai_core_internal.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/ai_schedulers.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/data/core_ai_resource.h"
#include "ai/data/state_graph.h"
#include "core/math/scalar/random.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/teams/team_lists.h"
#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

const uint32_t team_name = compute_string_hash("team");
const uint32_t disabled_machine = compute_string_hash("disabled");

// Holds a core's machine lock for a scope.
struct machine_scope {
  recursive_lock* lock;
  explicit machine_scope(const ai_core* core) : lock(core->machine_lock) { recursive_lock_enter(lock); }
  ~machine_scope() { recursive_lock_release(lock); }
  machine_scope(const machine_scope&) = delete;
  machine_scope& operator=(const machine_scope&) = delete;
};

// A core's machine lock is entered and left by the core's own job, on a
// worker, every frame, and its list link is read by every walk of the AI
// lists on the AI thread: made one after the other, the two would share a
// line, which every walk would take from the worker's cache and every job
// take back. The lock has a line of its own, made after the link and the
// path (giving the links lines of their own as well spread them out so
// that a plain walk of the lists got slower).
template <typename T>
struct alignas(64) on_own_line {
  T value{};
};
template <typename T>
T* new_on_own_line() {
  return &(new on_own_line<T>)->value;
}
template <typename T>
void delete_on_own_line(T* p) {
  delete reinterpret_cast<on_own_line<T>*>(p);
}

}  // namespace

// ---- construction and destruction -------------------------------------------------------------

void ai_core::init_fields() {
  link = new ai_core_link{};
  link->core = this;
  for (uint32_t i = 0; i < timer_count; ++i) timers[i].slot = i;
  own_path = new ai_path();
  path = own_path;
  machine_lock = new_on_own_line<recursive_lock>();
}

ai_core::ai_core() {
  init_fields();
  alive = 1;
  ai_global_scope global(this);
  if (global.entered) link_into_active_list();
}

ai_core::ai_core(core_ai_resource* r, const param_list* instance, actor* a) : owner(a) {
  init_fields();
  // Under the global AI lock unless the AI frame is open on another thread:
  // then everything but joining the lists is done now, and the join waits
  // for the frame to close (a job that spun on the lock here would hold up
  // the very frame it waits for).
  ai_global_scope global(this);
  alive = owner == nullptr || owner->is_alive() ? 1 : 0;
  rand_state = own_rand_seed(owner != nullptr ? owner->handle : 0);
  init_from_resource(r);
  if (global.entered) link_into_active_list();
  if (instance != nullptr) {
    params.copy_from(*instance);
    team = static_cast<uint32_t>(params.get_int(team_name, static_cast<int32_t>(team), nullptr));
  }
  owns_module_table = modules != nullptr ? 1 : 0;
  super_recover_kind = -1;
}

void ai_core::init_from_resource(core_ai_resource* r) {
  resource = r;
  if (r == nullptr) return;
  params.copy_from(r->params);
  load_module_block(r);
  team = static_cast<uint32_t>(params.get_int(team_name, static_cast<int32_t>(team), nullptr));
  if (base_machine == nullptr) {
    const machine_id first = r->default_base_machine();
    if (first.name != 0) {
      pending_id = first;
      create_machine(nullptr, pending_id, &base_machine);
    } else {
      debug_printf("ai_core: the core AI resource 0x%08x lists no base machine\n", r->name);
    }
  }
  current_state_name = 0;
}

// The resource's module block is a headerless run of module objects (class
// word first), sorted by kind. The core gets its own 16-aligned copy of the
// first stream and fixes the modules up where they lie in it; their
// second-stream bytes are read where they lie in the resource.
void ai_core::load_module_block(core_ai_resource* r) {
  if (r->module_block_size == 0 || r->module_block == nullptr) return;
  uint8_t* block = static_cast<uint8_t*>(default_heap_mspace_alloc(r->module_block_size, 16));
  if (block == nullptr) {
    debug_printf("ai_core: no room for the module block of 0x%08x (%u bytes)\n", r->name, r->module_block_size);
    return;
  }
  std::memcpy(block, r->module_block, r->module_block_size);
  mash_info info(2, block, r->module_block_size, false);
  info.set_section(0, block, r->module_block_size);
  info.set_section(1, r->module_block_second, r->module_block_second_size);
  std::vector<info_node*> read;
  std::vector<const void*> tables;
  while (info.ok() && info.room(0) > 0) {
    info_node* module = mash_read_object<info_node>(info, this, 0);
    if (module == nullptr) break;
    read.push_back(module);
    tables.push_back(*reinterpret_cast<const void* const*>(module));
  }
  if (!info.ok()) {
    // A damaged block gives the actor no modules rather than a partial set.
    debug_printf("ai_core: the module block of 0x%08x is damaged; the actor has no modules\n", r->name);
    heap_free(block);
    return;
  }
  module_block = block;
  modules = new mash_ptr_vector<info_node>();
  modules->reserve(static_cast<uint32_t>(read.size()));
  for (size_t i = 0; i < read.size(); ++i) {
    info_node* module = read[i];
    // Damaged data can let an earlier module's members overlap a later
    // module: one whose class table was written over is no object any more.
    if (*reinterpret_cast<const void* const*>(module) != tables[i]) {
      debug_printf("ai_core: module %u of the module block of 0x%08x was written over; it is left out\n",
                   static_cast<unsigned>(i), r->name);
      continue;
    }
    // The owner word holds whatever the file had there: no core until this
    // one binds its modules, and one destroyed before that reads it.
    module->owner = nullptr;
    mash_construct_loaded(module);
    // The table is dense by kind: a second module of a kind could never be
    // found and would shift every later index, so it is left out.
    if (module->kind < 64 && has_inode(module->kind)) {
      debug_printf("ai_core: the module block of 0x%08x holds kind %u twice; the second is left out\n", r->name,
                   module->kind);
      module->release_members();
      continue;
    }
    modules->push_back(module);
    if (module->kind < 64) module_mask |= uint64_t{1} << module->kind;
  }
  std::stable_sort(modules->begin(), modules->end(),
                   [](const info_node* a, const info_node* b) { return a->kind < b->kind; });
  renew_module_generation();
}

bool ai_core::module_in_block(const info_node* module) const {
  if (module_block == nullptr || resource == nullptr) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(module);
  return p >= module_block && p < module_block + resource->module_block_size;
}

void ai_core::free_modules() {
  renew_module_generation();
  module_mask = 0;
  if (modules != nullptr && owns_module_table) {
    // From the last to the first: loaded ones release what they hold in
    // place; modules added at run time are deleted.
    while (modules->count > 0) {
      info_node* module = modules->data[modules->count - 1];
      modules->data[--modules->count] = nullptr;
      if (module == nullptr) continue;
      if (module_in_block(module))
        module->release_members();
      else
        delete module;
    }
    modules->owns_elements = 0;
    delete modules;
  }
  modules = nullptr;
  if (module_block != nullptr) heap_free(module_block);
  module_block = nullptr;
}

ai_core::~ai_core() {
  // The global AI lock before the machine lock, as construction and the
  // frame take them.
  recursive_lock_guard global(ai_global_lock());
  recursive_lock_enter(machine_lock);
  // Nothing the frame keeps between frames may point at a core that is gone.
  ai_strategy_queue().remove(this);
  ai_tactics_queue().remove(this);
  ai_team_lists().forget(this);
  // The actor outlives its core: its looping effects stop with the core.
  stop_looping_effects();
  if (info_node* combat = get_inode(3)) combat->rebind();
  clear_slim_setup();
  // The children go with their parents' trees.
  machines.erase(std::remove_if(machines.begin(), machines.end(),
                                [](const ai_machine_entry& e) { return e.machine->get_parent() != nullptr; }),
                 machines.end());
  if (path_location != nullptr && created_path_location) delete path_location;
  path_location = nullptr;
  if (modules != nullptr)
    for (info_node* module : *modules)
      if (module != nullptr) module->reset();
  while (!machines.empty()) destroy_machine(machines.back().machine);
  base_machine = nullptr;
  locomotion_machine = nullptr;
  free_modules();
  path = nullptr;
  delete own_path;
  own_path = nullptr;
  ai_unlink(this);
  delete link;
  link = nullptr;
  // Released before it is freed: nothing may hold a lock that is gone.
  recursive_lock_release(machine_lock);
  delete_on_own_line(machine_lock);
  machine_lock = nullptr;
}

// ---- modules ------------------------------------------------------------------------------------

namespace {
std::atomic<uint32_t> module_generations{0};
}  // namespace

void ai_core::renew_module_generation() {
  uint32_t g = module_generations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (g == 0) g = module_generations.fetch_add(1, std::memory_order_relaxed) + 1;
  module_generation = g;
}

info_node* ai_core::add_inode(info_node* module) {
  if (module == nullptr) return nullptr;
  const uint32_t kind = kind_from_class_hash(module->get_class_hash());
  // The pass lists are kept by kind: a module its loading listed under
  // another kind leaves them before it takes this one, or it would stay in
  // a stale list that nothing empties (run twice a pass, then dangling).
  // From inside a pass (a module's callback adding another) the lists are
  // the walk's and are left alone; a module made there was listed nowhere.
  if (module->kind != kind) module_pass_sets_remove_outside_passes(module);
  module->kind = kind;
  if (has_inode(kind)) return nullptr;
  if (modules == nullptr) {
    modules = new mash_ptr_vector<info_node>();
    owns_module_table = 1;
  }
  if (modules->push_back(module) == nullptr) return nullptr;
  std::stable_sort(modules->begin(), modules->end(),
                   [](const info_node* a, const info_node* b) { return a->kind < b->kind; });
  module_mask |= uint64_t{1} << kind;
  renew_module_generation();
  module->set_owner(this);
  module->register_frame_lists();
  return get_inode(kind);
}


void ai_core::bind_modules() {
  if (modules == nullptr) return;
  for (info_node* module : *modules)
    if (module != nullptr) module->set_owner(this);
}

// ---- machines -----------------------------------------------------------------------------------

state_machine* ai_core::create_machine(state_machine* parent, machine_id id, state_machine** out) {
  machine_scope hold(this);
  if (id.type != state_graph_resource_type || id.name == 0) return nullptr;
  state_graph* graph = find_state_graph(id, resource != nullptr ? resource->pack_context : nullptr);
  if (graph == nullptr) return nullptr;
  if (find_machine(id) != nullptr) return nullptr;
  state_machine* machine = new state_machine(this, graph, id);
  if (parent != nullptr)
    parent->adopt_child(machine);
  else if (out != nullptr)
    *out = machine;
  machines.push_back(ai_machine_entry{machine, 0});
  return machine;
}

void ai_core::destroy_machine(state_machine* machine) {
  if (machine == nullptr) return;
  machine_scope hold(this);
  // Children first, depth first; each leaves its parent as it goes.
  while (!machine->get_children().empty()) destroy_machine(machine->get_children().back());
  if (state_machine* parent = machine->get_parent()) parent->forget_child(machine);
  machines.erase(std::remove_if(machines.begin(), machines.end(),
                                [machine](const ai_machine_entry& e) { return e.machine == machine; }),
                 machines.end());
  if (base_machine == machine) base_machine = nullptr;
  if (locomotion_machine == machine) locomotion_machine = nullptr;
  // The state it runs is left (with no next node) before it goes.
  if (enhanced_state* state = machine->get_current_state()) state->deactivate(nullptr);
  delete machine;
}

void ai_core::forget_machine_tree(state_machine* machine) {
  if (machine == nullptr) return;
  machine_scope hold(this);
  for (state_machine* child : machine->get_children()) forget_machine_tree(child);
  machines.erase(std::remove_if(machines.begin(), machines.end(),
                                [machine](const ai_machine_entry& e) { return e.machine == machine; }),
                 machines.end());
}

state_machine* ai_core::find_machine(machine_id id) const {
  machine_scope hold(this);
  for (const ai_machine_entry& e : machines)
    if (e.machine->get_id() == id) return e.machine;
  return nullptr;
}

void ai_core::mark_machine_finished(const state_machine* machine) {
  if (machine == nullptr) return;
  machine_scope hold(this);
  // Graph ids are unique within a core: the entry of the same graph.
  for (ai_machine_entry& e : machines)
    if (e.machine->get_id() == machine->get_id()) {
      e.finished = 1;
      return;
    }
}

uint32_t ai_core::get_finished_exit(machine_id id) const {
  machine_scope hold(this);
  for (const ai_finished_machine& f : finished)
    if (f.id == id) return f.exit_code;
  return ai_no_exit_code;
}

void ai_core::release_finished_machines() {
  machine_scope hold(this);
  for (;;) {
    auto it = std::find_if(machines.begin(), machines.end(), [](const ai_machine_entry& e) { return e.finished; });
    if (it == machines.end()) return;
    state_machine* machine = it->machine;
    const ai_finished_machine record{machine->get_id(), machine->get_layer_exit_code(), 1};
    if (machine == base_machine) base_machine = nullptr;
    if (machine == locomotion_machine) {
      locomotion_result = record.exit_code == 1 ? 1u : 2u;
      // The layer stops asking its animation to move.
      if (als_inode* als = ai_als_module(this)) als->set_float_param(0, 0.0f, 0);
      locomotion_machine = nullptr;
    }
    finished.push_back(record);
    destroy_machine(machine);
  }
}

void ai_core::count_down_finished() {
  machine_scope hold(this);
  finished.erase(std::remove_if(finished.begin(), finished.end(),
                                [](ai_finished_machine& f) {
                                  if (f.frames_to_keep == 0) return true;
                                  --f.frames_to_keep;
                                  return false;
                                }),
                 finished.end());
}

state_machine* find_child_machine(state_machine* machine, machine_id id) {
  if (machine == nullptr) return nullptr;
  for (state_machine* child : machine->get_children())
    if (child->get_id() == id) return child;
  return nullptr;
}

bool stop_child_machine(state_machine* machine, machine_id id) {
  state_machine* child = find_child_machine(machine, id);
  if (child == nullptr) return false;
  const uint32_t s = child->get_state();
  if (s != state_machine::state_shutdown_requested && s != state_machine::state_running_shutdown &&
      s != state_machine::state_exiting)
    child->request_shutdown();
  return true;
}

// ---- the base machine ---------------------------------------------------------------------------

bool ai_core::set_base_machine(machine_id id, bool immediate) {
  machine_scope hold(this);
  if (resource == nullptr || !resource->allows_base_machine(id)) return false;
  if (find_state_graph(id, resource->pack_context) == nullptr) return false;
  if (pending_state != ai_pending_shutting_down) pending_state = ai_pending_requested;
  pending_id = id;
  if (!immediate) return true;
  destroy_machine(base_machine);
  stop_locomotion();
  create_machine(nullptr, pending_id, &base_machine);
  pending_state = ai_pending_none;
  frame_advance(0.0001f);
  return true;
}

bool ai_core::push_base_machine(machine_id id, bool immediate) {
  machine_scope hold(this);
  if (base_machine == nullptr) return false;
  const machine_id remembered = pending_state != ai_pending_none ? pending_id : base_machine->get_id();
  if (!set_base_machine(id, immediate)) return false;
  base_stack.insert(base_stack.begin(), remembered);
  return true;
}

bool ai_core::pop_base_machine(machine_id id, bool immediate) {
  machine_scope hold(this);
  if (base_stack.empty()) return false;
  if (pending_state == ai_pending_requested && pending_id == id) {
    // The switch has not happened yet: cancelled, the running machine goes on.
    pending_id = base_stack.front();
    base_stack.erase(base_stack.begin());
    pending_state = ai_pending_none;
    return true;
  }
  if (base_machine != nullptr && base_machine->get_id() == id) {
    const machine_id front = base_stack.front();
    base_stack.erase(base_stack.begin());
    return set_base_machine(front, immediate);
  }
  auto it = std::find(base_stack.begin(), base_stack.end(), id);
  if (it == base_stack.end()) return false;
  base_stack.erase(it);
  return true;
}

bool ai_core::push_base_machine_checked(ai_core* controller, machine_id id, bool immediate) {
  ai_core* by = controller != nullptr ? controller : this;
  if (!take_control(by, this, nullptr)) return false;
  push_base_machine(id, immediate);
  release_control(by, this);
  return true;
}

bool ai_core::restart_base_machine() {
  machine_scope hold(this);
  if (base_machine == nullptr) return false;
  set_base_machine(base_machine->get_id(), true);
  return true;
}

void ai_core::reset() {
  machine_scope hold(this);
  if (base_machine != nullptr) {
    set_base_machine(base_machine->get_id(), true);
  } else {
    for (int i = 0; i < 10 && base_machine == nullptr; ++i) frame_advance(0.0001f);
    if (base_machine != nullptr) set_base_machine(base_machine->get_id(), true);
  }
  if (modules != nullptr)
    for (info_node* module : *modules)
      if (module != nullptr) module->rebind();
}

// ---- AI disable ---------------------------------------------------------------------------------

void ai_core::push_ai_disable() {
  if (disable_count <= 0) {
    push_base_machine(machine_id(disabled_machine, state_graph_resource_type), true);
    stop_locomotion();
    if (owner != nullptr) owner->raise_event(compute_string_hash("AI_DISABLED"));
  }
  ++disable_count;
}

void ai_core::pop_ai_disable() {
  const int32_t before = disable_count;
  disable_count = before - 1 < 0 ? 0 : before - 1;
  if (before > 0 && disable_count == 0) {
    pop_base_machine(machine_id(disabled_machine, state_graph_resource_type), true);
    if (owner != nullptr) owner->raise_event(compute_string_hash("AI_ENABLED"));
  }
}

void ai_core::suspend() {
  if (modules != nullptr)
    for (info_node* module : *modules)
      if (module != nullptr) module->suspend();
  flags |= ai_core_flags::suspended;
  ai_schedulers_forget(this);
}

void ai_core::resume() {
  if (modules != nullptr)
    for (info_node* module : *modules)
      if (module != nullptr) module->unsuspend();
  flags &= ~ai_core_flags::suspended;
}

als_inode* ai_als_module(const ai_core* core) {
  info_node* module = core->get_inode(10);
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module)
                                                                               : nullptr;
}

ai_core* ai_core_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
}

uint32_t ai_core_get_team(const ai_core* core) { return core != nullptr ? core->team : 20u; }

bool ai_core::is_targetable_civilian() const {
  if ((flags & ai_core_flags::light_exempt) != 0) return false;
  if (owner != nullptr && owner->is_hero()) return false;
  // TODO(ai): a flag byte of the core AI resource also makes the actor
  // targetable; where the resource keeps that byte is not known.
  const uint32_t t = ai_core_get_team(this);
  return t == 19 || (is_civilian() && t == 3);
}
