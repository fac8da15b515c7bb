/*
 * Runs an actor's animation logic: a base state machine plus layer machines, one shared variable
 * cache and at most one motion compensator. als_create constructs the system and build_layers
 * starts the machines from a shared definition; update_machines then updates them all before
 * latching them. Systems can hook onto each other, and the hook and listener links are kept in
 * step from both sides. Teardown goes through als_destroy, which withdraws queued work and unbinds
 * scripts before anything is deleted. Helpers cover blend times, level of detail, hit reactions
 * and a locked, per-definition store of meta-animation wrappers.
 */
#include "anim/als/animation_logic_system.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <unordered_set>

#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/jobs/animation_jobs.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "resources/packs/resource_context.h"

namespace als {

namespace {

void clear_cache(als_variable_cache* cache) { als_variable_cache_clear(cache); }

}  // namespace

animation_logic_system::animation_logic_system() : animation_logic_system(nullptr) {}

animation_logic_system::animation_logic_system(actor* owner_actor) : base_machine(this), owner(owner_actor) {
  clear_cache(&cache);
  base = &base_machine;
  lock = new recursive_lock{};
  // One aligned block is reused for each motion compensator in turn; the destructor must free it
  // with the same alignment of 16.
  motion_compensator_buffer = ::operator new(motion_compensator_buffer_size, std::align_val_t{16});
  refresh_owner_position();
  // Registration comes last, so the registry is given a system whose cache, lock, buffer and
  // position are already set up.
  als_registry_add(this);
}

// Work of this frame still queued for the animation jobs must not reach the
// system's machines or motion compensator once they are gone (a script
// callback may destroy an actor in the middle of the frame pass).
void animation_logic_system::forget_queued_work() {
  // The base machine takes the first slot and the loop stops at the array's size, so the list
  // cannot overflow; empty layer slots are left out.
  state_machine* machines[als_frame_list_size];
  uint32_t count = 0;
  if (base) machines[count++] = base;
  for (uint32_t i = 0; i < layer_count && count < als_frame_list_size; ++i)
    if (layers[i]) machines[count++] = layers[i];
  animation_manager_forget(controller_handle, mocomp, machines, count);
}

animation_logic_system::~animation_logic_system() {
  // This has to come first, while the compensator and machine pointers it passes on still refer to
  // live objects.
  forget_queued_work();
  destroy_motion_compensator();
  mocomp_layer = 0;
  if (hook) {
    animation_logic_system* old = hook;
    // The link is cleared before the other system is told, so this one no longer points at it
    // while the other changes its list.
    hook = nullptr;
    hook_value = 0;
    old->remove_listener(this);
  }
  // set_hook(nullptr, 0) calls back into remove_listener and shrinks this list, so the loop reads
  // the front afresh each time and holds no iterator.
  while (!listeners.empty()) {
    animation_logic_system* first = listeners.front();
    size_t before = listeners.size();
    first->set_hook(nullptr, 0);
    // A listener whose hook is not this one (a stale entry) would never
    // leave by itself.
    if (listeners.size() == before) listeners.erase(listeners.begin());
  }
  ::operator delete(motion_compensator_buffer, std::align_val_t{16});
  motion_compensator_buffer = nullptr;
  als_registry_remove(this);
  // The lock goes only after the system has left the registry.
  delete lock;
  lock = nullptr;
  expression.current = nullptr;
  // Layer machines made by build_layers go with destroy_layers; one left
  // behind is deleted here rather than lost.
  if (owns_layers)
    for (uint32_t i = 0; i < layer_count; ++i) delete layers[i];
}

// The base machine is asked first and so wins if a layer has the same id; an id that nobody has
// gives null.
state_machine* animation_logic_system::get_layer_state_machine(uint32_t layer_id) const {
  if (base && base->get_layer_id() == layer_id) return base;
  for (uint32_t i = 0; i < layer_count; ++i)
    if (layers[i] && layers[i]->get_layer_id() == layer_id) return layers[i];
  return nullptr;
}

// The base machine counts in any case, a layer only while it is active, so a change left over in
// an idle layer is ignored.
bool animation_logic_system::any_state_changed() const {
  if (base && base->is_state_changed()) return true;
  for (uint32_t i = 0; i < layer_count; ++i)
    if (layers[i] && layers[i]->is_active() && layers[i]->is_state_changed()) return true;
  return false;
}

bool animation_logic_system::any_entered_by_request() const {
  if (base && base->was_entered_by_request()) return true;
  for (uint32_t i = 0; i < layer_count; ++i)
    if (layers[i] && layers[i]->is_active() && layers[i]->was_entered_by_request()) return true;
  return false;
}

void animation_logic_system::set_suspended(bool on) {
  // resumed marks only the step from suspended to running; a call with false on a running system
  // leaves it alone.
  if (suspended && !on) resumed = 1;
  suspended = on ? 1 : 0;
  if (controller_handle && controller_handle->controller) controller_handle->set_update_disabled(suspended);
}

// On false the caller still owns the machine. On success it is also the caller's to delete until
// build_layers sets owns_layers.
bool animation_logic_system::add_layer(layer_state_machine* machine) {
  if (!machine || layer_count >= als_max_layer_machines) return false;
  layers[layer_count++] = machine;
  return true;
}

void animation_logic_system::build_layers(const animation_logic_system_shared* shared) {
  definition = shared;
  // The handle must be known before any machine starts, since it is copied into the base machine
  // and each layer.
  if (!controller_handle && owner) {
    if (!owner->anim_controller) owner->ensure_animation_controller();
    controller_handle = owner->anim_controller;
  }
  base_machine.controller_handle = controller_handle;
  base_machine.init_started(this, shared ? shared->base : nullptr);
  // The flag is read from the state that init_started has just entered, so this cannot move above
  // that call.
  if (base_machine.current_state && (base_machine.current_state->flags & INITIALLY_SUSPENDED)) set_suspended(true);
  if (shared && shared->layers.data) {
    for (uint32_t i = 0; i < shared->layers.count; ++i) {
      // layer_count may already be above 0 from add_layer, so the limit is tested against the
      // total and not against i.
      if (layer_count >= als_max_layer_machines) {
        debug_printf("ALS definition has %u layer machines; only the first %u are built\n", shared->layers.count,
                     als_max_layer_machines);
        break;
      }
      auto* machine = new layer_state_machine(this);
      machine->controller_handle = controller_handle;
      machine->init_idle(this, shared->layers.data[i]);
      layers[layer_count++] = machine;
    }
    owns_layers = 1;
  }
  // Made from the state the base machine started in; if it has none, the call leaves the system
  // without a compensator.
  create_motion_compensator(base_machine.current_state, base_machine.get_layer_id());
  mocomp_layer = 0;
}

void animation_logic_system::destroy_layers() {
  // Queued work is withdrawn while the layer pointers are still in place to be listed.
  forget_queued_work();
  base_machine.unbind_script(this, true);
  base_machine.definition = nullptr;
  for (uint32_t i = 0; i < layer_count; ++i) {
    if (!layers[i]) continue;
    animation_manager_forget_machine(layers[i]);
    layers[i]->unbind_script(this, true);
    if (owns_layers) delete layers[i];
    // Clearing the slot, the count and owns_layers leaves nothing for the destructor's own loop,
    // so no layer is deleted twice.
    layers[i] = nullptr;
  }
  layer_count = 0;
  owns_layers = 0;
  definition = nullptr;
}

void animation_logic_system::reset_anim_speeds() {
  if (!controller_handle || !controller_handle->controller) return;
  for (uint32_t layer = 0; layer < animation_controller_layer_count; ++layer) {
    // Layers with nothing playing are passed over and keep their speeds.
    if (controller_handle->controller->layers[layer].count == 0) continue;
    controller_handle->set_layer_speed(layer, 1.0f);
    controller_handle->set_layer_speed_scale(layer, 1.0f);
  }
}

bool animation_logic_system::has_dependants() const {
  if (!controller_handle) return false;
  if (controller_handle->controller && controller_handle->has_sync_slaves()) return true;
  return has_listeners();
}

void animation_logic_system::refresh_owner_position() {
  if (!owner) return;
  vector3d p;
  owner->get_abs_position(p);
  owner_position = p;
}

void animation_logic_system::set_hook(animation_logic_system* hook_system, uint32_t value) {
  if (hook_system == hook) return;
  // Leaving the old hook before joining the new one keeps this system in at most one listener
  // list.
  if (hook) hook->remove_listener(this);
  hook = hook_system;
  hook_value = value;
  if (hook) hook->add_listener(this);
}

void animation_logic_system::add_listener(animation_logic_system* listener) {
  // Duplicates are refused, so the single erase in remove_listener is enough to drop a listener.
  if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
  if (has_dependants()) als_registry_refile(this);
}

void animation_logic_system::remove_listener(animation_logic_system* listener) {
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
  // Refiling waits until the last dependant has gone; while others remain, the system stays where
  // it is filed.
  if (!has_dependants()) als_registry_refile(this);
}

void animation_logic_system::update_machines() {
  clear_cache(&cache);
  state_machine* machines[als_frame_list_size];
  uint32_t count = 0;
  if (base) machines[count++] = base;
  for (uint32_t i = 0; i < layer_count; ++i)
    if (layers[i]) machines[count++] = layers[i];
  for (uint32_t k = 0; k < count; ++k) {
    // The first machine starts from the cache just cleared. Later ones keep the values already
    // worked out for the actor and drop only those that belong to a machine.
    if (k > 0) forget_machine_values(&cache);
    machines[k]->update(this);
  }
  // A second loop, so each machine has finished its update before the first one latches.
  for (uint32_t k = 0; k < count; ++k) machines[k]->latch(this);
}

// ---- motion compensation ----

namespace {

// A static inside a function is built on first use, under the language's own guard, so it is ready
// even if called during start-up.
std::mutex& report_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<uint32_t>& reported_hashes() {
  static std::unordered_set<uint32_t> s;
  return s;
}

// A state whose hash builds nothing plays without a motion compensator; say
// so once per hash, not every time such a state is entered. A state naming
// no class (hash 0) is not reported.
void report_unbuilt(uint32_t hash) {
  if (hash == 0) return;
  {
    std::lock_guard<std::mutex> hold(report_mutex());
    // insert tells whether the hash was new, so of several threads meeting the same hash only one
    // goes on to print, and it does so after releasing the lock.
    if (!reported_hashes().insert(hash).second) return;
  }
  debug_printf("Motion compensator class 0x%08X is unknown: its states play without one\n", hash);
}

}  // namespace

void mocomp_reset_unknown_reports() {
  std::lock_guard<std::mutex> hold(report_mutex());
  reported_hashes().clear();
}

void animation_logic_system::destroy_motion_compensator() {
  if (!mocomp) return;
  motion_compensator* old = mocomp;
  // The members are cleared before deactivate runs, so code it calls finds no compensator on the
  // system.
  mocomp = nullptr;
  mocomp_class = 0;
  old->deactivate();
  // The object lives in the system's buffer, so only its destructor is run; the memory stays for
  // the next one.
  old->~motion_compensator();
}

motion_compensator* animation_logic_system::create_motion_compensator(const state* s, uint32_t layer_id) {
  // The old compensator must be gone first because the new one is built in the same memory.
  destroy_motion_compensator();
  if (!s || !motion_compensator_buffer) return nullptr;
  const uint32_t hash = s->get_mocomp_class_hash();
  motion_compensator* made =
      construct_motion_compensator(hash, motion_compensator_buffer, motion_compensator_buffer_size);
  if (!made) {
    report_unbuilt(hash);
    return nullptr;
  }
  // Stored before initialize and activate, so code they reach can already find it through the
  // system.
  mocomp = made;
  mocomp_class = hash;
  made->initialize(this, layer_id);
  made->activate();
  return made;
}

// Reuse needs the same class hash, a compensator that does not ask for a fresh instance, and a
// state without FORCE_MO_COMP_INIT.
bool animation_logic_system::keeps_motion_compensator(const state* s) const {
  return mocomp && s && !mocomp->needs_fresh_instance() && mocomp_class == s->get_mocomp_class_hash() &&
         !(s->flags & FORCE_MO_COMP_INIT);
}

mocomp_choice animation_logic_system::keep_or_replace_motion_compensator(const state* s, uint32_t layer_id) {
  if (keeps_motion_compensator(s)) {
    // A kept compensator is activated again but not initialized, so it carries its state over into
    // the new animation.
    mocomp->activate();
    return mocomp_choice::kept;
  }
  return create_motion_compensator(s, layer_id) ? mocomp_choice::created : mocomp_choice::none;
}

void animation_logic_system::run_motion_compensator_now(float dt) {
  if (!mocomp) return;
  mocomp->pre_update(dt);
  mocomp->update(dt);
}

// ---- frame steps ----

float default_blend_time(uint32_t flags, float length) {
  // The flags are tested in order of priority, so NO_BLEND or CLONED_ANIM beats any blend length
  // set beside it.
  if (flags & (NO_BLEND | CLONED_ANIM)) return 0.0f;
  if (flags & QUICK_BLEND) return 0.13333f;
  if (flags & MEDIUM_BLEND) return 0.26666f;
  // A fifth of the length, capped: length 1.0 gives 0.2, while length 2.0 would give 0.4 and is
  // cut to 0.26666.
  if (flags & LONG_BLEND) return std::min(std::min(0.2f * length, 0.5f), 0.26666f);
  return 0.0f;
}

void apply_seated_in_car(animation_logic_system* system, state_machine* machine) {
  if (!system || !machine || machine->get_layer_id() != 0 || !system->owner) return;
  actor* owner = system->owner;
  if (!owner->ai_holder || !owner->ai_holder->core) return;
  static const uint32_t key = string_hash("seated_in_car").value;
  // Written for false as well as true, so entering a base state without the parameter clears the
  // mark an earlier state set.
  als_ai_source().set_seated_in_car(owner, machine->get_int_param_or_default(key, 0, nullptr) != 0);
}

bool is_force_looping(const state_machine* machine) {
  static const uint32_t key = string_hash("force_looping").value;
  return machine && machine->get_int_param_or_default(key, 0, nullptr) != 0;
}

void hand_back_from_biped_physics(animation_logic_system* system) {
  if (system) als_owner().stop_biped_physics(system->owner);
}

void update_animation_lod(animation_logic_system* system, bool animate, bool force) {
  animation_controller_handle* h = system ? system->controller_handle : nullptr;
  if (!h || !h->controller) return;
  auto full = [&] {
    h->set_lod_reduced(0);
    system->visible = 1;
  };
  // Any one of these forces full detail whatever animate says, and returns before lod_saved is
  // touched.
  if (h->has_external_driver() || h->has_sync_slaves() || force || als_game_source().animated_camera_current() ||
      als_owner().lod_forbidden()) {
    full();
    return;
  }
  // A reset request is used up by one call, which goes to full detail even if animate is false.
  if (system->lod_reset) {
    system->lod_reset = 0;
    full();
    return;
  }
  // Only a change of visibility goes further. Without this, a second hidden call would save the
  // reduced value over the one to be restored.
  if ((system->visible != 0) == animate) return;
  if (animate) {
    h->set_lod_reduced(system->lod_saved);
    system->visible = 1;
  } else {
    system->lod_saved = h->controller->lod_reduced;
    h->set_lod_reduced(1);
    system->visible = 0;
  }
}

void forget_machine_values(als_variable_cache* cache) {
  auto forget_float = [cache](uint32_t first, uint32_t last) {
    // Only the set marks are cleared, for both ends of the range inclusive; ids are shifted to the
    // start of their own array.
    for (uint32_t i = first; i <= last; ++i) cache->float_set[i - als_first_computed_float] = 0;
  };
  forget_float(161, 167);
  forget_float(191, 192);
  forget_float(199, 202);
  forget_float(218, 219);
  for (uint32_t i = 263; i <= 266; ++i) cache->hash_set[i - als_first_computed_hash] = 0;
}

// An entry starts with a name hash and its data follows, hence entry + 1. Priority is combat id,
// then group, then the entry named 0: for entries 0, group, combat the third is returned if the
// actor has that combat id, otherwise the second.
const void* pick_state_reaction(const void* const* entries, uint32_t count, actor* owner) {
  uint32_t combat_id = 0;
  uint32_t group = 0;
  if (owner) {
    const char* text = nullptr;
    static const string_hash combat_key("Combat_ID");
    static const string_hash group_key("hit_react_group");
    if (owner->get_str(combat_key, text, 0) && text) combat_id = string_hash(text).value;
    text = nullptr;
    if (owner->get_str(group_key, text, 0) && text) group = string_hash(text).value;
    // A raised shield replaces the actor's own hit_react_group, so this must follow the read
    // above.
    if (als_ai_source().shield_up(owner)) group = string_hash("mechs").value;
  }
  const void* group_entry = nullptr;
  const void* default_entry = nullptr;
  for (uint32_t i = 0; entries && i < count; ++i) {
    const auto* entry = static_cast<const uint32_t*>(entries[i]);
    if (!entry) continue;
    uint32_t name = entry[0];
    // A combat match ends the search at once; a group match is only remembered, since a combat
    // match may still follow.
    if (combat_id != 0 && name == combat_id) return entry + 1;
    if (group != 0 && name == group && !group_entry) group_entry = entry + 1;
    if (name == 0 && !default_entry && !group_entry) default_entry = entry + 1;
  }
  return group_entry ? group_entry : default_entry;
}

// ---- meta-animation wrappers ----

namespace {

std::mutex& wrappers_mutex() {
  static std::mutex m;
  return m;
}
std::map<const animation_logic_system_shared*, meta_anim_wrapper_list>& wrapper_lists() {
  static std::map<const animation_logic_system_shared*, meta_anim_wrapper_list> lists;
  return lists;
}

}  // namespace

const meta_anim_wrapper_list* build_meta_anim_wrappers(const animation_logic_system_shared* shared) {
  if (!shared || !shared->anim_set || shared->anim_set->meta_anims.count == 0) return nullptr;
  std::lock_guard<std::mutex> guard(wrappers_mutex());
  auto& lists = wrapper_lists();
  auto it = lists.find(shared);
  // Callers with the same definition share one list, so a repeated call builds nothing new.
  if (it != lists.end()) return &it->second;
  const auto& metas = shared->anim_set->meta_anims;
  meta_anim_wrapper_list list{};
  list.count = metas.count;
  // Raw memory is used because each wrapper is constructed with its own meta-animation; release
  // must therefore run the destructors by hand.
  list.wrappers = static_cast<als_nal_meta_anim*>(::operator new(sizeof(als_nal_meta_anim) * list.count));
  list.pointers = new als_nal_meta_anim*[list.count];
  for (uint32_t i = 0; i < list.count; ++i) {
    list.pointers[i] = new (&list.wrappers[i]) als_nal_meta_anim(metas.data[i]);
  }
  // A std::map does not move its elements, so this pointer stays valid while other definitions are
  // added, until this one is released.
  return &lists.emplace(shared, list).first->second;
}

// Calls to build are not counted: one release ends the list for each holder of its pointers. An
// unknown definition is ignored.
void release_meta_anim_wrappers(const animation_logic_system_shared* shared) {
  std::lock_guard<std::mutex> guard(wrappers_mutex());
  auto& lists = wrapper_lists();
  auto it = lists.find(shared);
  if (it == lists.end()) return;
  for (uint32_t i = 0; i < it->second.count; ++i) it->second.wrappers[i].~als_nal_meta_anim();
  ::operator delete(it->second.wrappers);
  delete[] it->second.pointers;
  lists.erase(it);
}

// ---- creation ----

animation_logic_system* als_create(actor* owner, const animation_logic_system_shared* shared) {
  auto* system = new animation_logic_system(owner);
  system->build_layers(shared);
  return system;
}

animation_logic_system* als_create_from_key(actor* owner, const resource_key& key) {
  // A key without a name is answered before any resource lookup.
  if (key.name == 0 || key.name == string_hash("").value) return nullptr;
  void* shared = resource_find(key, nullptr, nullptr);
  if (!shared) return nullptr;
  return als_create(owner, static_cast<const animation_logic_system_shared*>(shared));
}

void als_destroy(animation_logic_system* system) {
  if (!system) return;
  // Machines are unbound from their scripts while the system is still whole, since unbind_script
  // is passed the system.
  system->destroy_layers();
  delete system;
}

// Fills a table of callbacks so actor code can create, destroy and query a system through it. The
// void pointer given to create_als must be an animation_logic_system_shared, as it is cast without
// a check.
void als_actor_answers(actor_anim_services& s) {
  s.create_als = [](actor* owner, void* shared) -> animation_logic_system* {
    return als_create(owner, static_cast<const animation_logic_system_shared*>(shared));
  };
  s.destroy_als = [](animation_logic_system* system) { als_destroy(system); };
  s.als_controller = [](animation_logic_system* system) -> animation_controller_handle* {
    return system ? system->controller_handle : nullptr;
  };
}

}  // namespace als
