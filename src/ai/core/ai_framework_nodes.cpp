// The action processor, the carry, puppet and combat-target modules as the
// player's controller uses them, and the access to the global core lists.

#include "ai/core/ai_framework_nodes.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>

#include "ai/core/ai_core.h"
#include "ai/core/ai_core_internal.h"
#include "core/debug/debug.h"
#include "entity/model/entity_base.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/player/player_interface.h"

// The count is read as signed, so one that has fallen below zero means not controlled instead of
// looking like a huge positive number.
bool ai_core_is_controlled(const ai_core* core) {
  return core != nullptr && static_cast<int32_t>(core->control_count) > 0;
}

// ---- actions ------------------------------------------------------------------------------------

namespace {

// The automatic ids' counter and the count of live nuggets, both
// process-wide.
recursive_lock auto_id_lock{};
uint32_t auto_id_counter = 0;
// Relaxed order is enough for a plain tally, as no other data is published through it.
std::atomic<uint32_t> live_nuggets{0};

// The counter is raised and read under one lock so that two threads cannot draw the same number.
// The first id is made from AUTO_ACTION_ID_1.
string_hash next_auto_id() {
  recursive_lock_guard hold(&auto_id_lock);
  ++auto_id_counter;
  char text[32];
  std::snprintf(text, sizeof text, "AUTO_ACTION_ID_%u", static_cast<unsigned>(auto_id_counter));
  return string_hash(text);
}

}  // namespace

// A default-constructed id asks for an automatic one, so an action nobody named can still be found
// and removed by id.
ai_action_nugget::ai_action_nugget(ai_core* owner, string_hash id)
    : id(id == string_hash() ? next_auto_id() : id), owner(owner) {
  live_nuggets.fetch_add(1, std::memory_order_relaxed);
}

ai_action_nugget::~ai_action_nugget() {
  active = 0;
  live_nuggets.fetch_sub(1, std::memory_order_relaxed);
}

actor* ai_action_nugget::get_actor() const { return owner != nullptr ? owner->get_actor() : nullptr; }

uint32_t ai_action_nugget::live_count() { return live_nuggets.load(std::memory_order_relaxed); }

// ---- the action processor -----------------------------------------------------------------------

ai_action_processor_inode::~ai_action_processor_inode() {
  // Actions still queued are stopped as interrupted, the owner's own first.
  remove_owner_actions(get_owner(), true);
  // Whatever another core left here is taken off too: nothing may point
  // into a module that is gone.
  while (!actions.empty()) remove_at(actions.size() - 1, true);
}

// The owner's actions are stopped before the base class releases its members.
void ai_action_processor_inode::release_members() {
  remove_owner_actions(get_owner(), true);
  info_node::release_members();
}

// Suspended actions count too: they stay queued and are merely passed over by the frame.
bool ai_action_processor_inode::is_busy() {
  recursive_lock_guard hold(&lock);
  return !actions.empty();
}

bool ai_action_processor_inode::has_action(string_hash id) {
  recursive_lock_guard hold(&lock);
  for (const ai_action_nugget* a : actions)
    if (a->id == id) return true;
  return false;
}

bool ai_action_processor_inode::holds(const ai_action_nugget* action) {
  recursive_lock_guard hold(&lock);
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

void ai_action_processor_inode::add_action(string_hash* out_id, ai_action_nugget* action) {
  if (action == nullptr) {
    debug_printf("ai_action_processor_inode::add_action: no action given\n");
    return;
  }
  {
    recursive_lock_guard hold(&lock);
    if (std::find(actions.begin(), actions.end(), action) != actions.end()) {
      // Queued twice it would be stopped, and perhaps deleted, twice.
      debug_printf("ai_action_processor_inode::add_action: the action is already queued\n");
      if (out_id != nullptr) *out_id = action->id;
      return;
    }
    actions.push_back(action);
  }
  // Both calls run after the lock is released but with the action already queued, so has_action
  // answers true from inside start.
  action->resume();
  action->start();
  if (out_id != nullptr) *out_id = action->id;
}

// The action leaves the queue before stop is called, so a stop that searches the queue no longer
// finds it and cannot remove it twice. It is deleted only when its owned field is set; otherwise
// it remains the business of whoever made it.
void ai_action_processor_inode::remove_at(size_t index, bool interrupted) {
  ai_action_nugget* a = actions[index];
  actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(index));
  if (actions.empty()) actions.shrink_to_fit();
  a->stop(interrupted);
  if (a->owned != 0) delete a;
}

// add_action refuses a repeated pointer but not a repeated id, so two actions can share one. This
// takes off the one queued first and leaves the other.
bool ai_action_processor_inode::remove_action(const string_hash* id, bool interrupted) {
  if (id == nullptr) return false;
  recursive_lock_guard hold(&lock);
  for (size_t i = 0; i < actions.size(); ++i) {
    if (actions[i]->id == *id) {
      remove_at(i, interrupted);
      return true;
    }
  }
  return false;
}

void ai_action_processor_inode::remove_owner_actions(const ai_core* core, bool interrupted) {
  recursive_lock_guard hold(&lock);
  for (size_t i = 0; i < actions.size();) {
    if (actions[i]->owner == core)
      remove_at(i, interrupted);
    else
      ++i;
  }
}

bool ai_action_processor_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  // The guard needs a lock it can change, hence the cast in a const method.
  recursive_lock_guard hold(&const_cast<ai_action_processor_inode*>(this)->lock);
  return !actions.empty();
}

// The lock is held through the updates, and being recursive it lets an update add or remove
// actions on the same thread. An update that returns 1 has finished; any other value keeps the
// action for the next frame.
void ai_action_processor_inode::frame_advance(float dt) {
  recursive_lock_guard hold(&lock);
  for (size_t i = 0; i < actions.size();) {
    ai_action_nugget* a = actions[i];
    if (a->suspended != 0) {
      ++i;
      continue;
    }
    if (a->update(dt) != 1) {
      ++i;
      continue;
    }
    // An update may itself have taken actions off the queue: find this one
    // again before removing it.
    auto it = std::find(actions.begin(), actions.end(), a);
    if (it == actions.end()) continue;
    i = static_cast<size_t>(it - actions.begin());
    // Ending by its own update is passed on as not interrupted, unlike the removals made when the
    // module goes away.
    remove_at(i, false);
  }
}

// ---- the carry module ---------------------------------------------------------------------------

std_carry_inode::~std_carry_inode() {
  // Links run both ways, so both ends are undone: first those this module carries forget it, then
  // it takes itself out of its carrier's list and target. Either one left behind would point at a
  // destroyed module.
  drop_all();
  if (carried_by != nullptr) {
    std_carry_inode* carrier = carried_by;
    // The list being changed belongs to the carrier, so it is the carrier's lock that is needed.
    recursive_lock_guard hold(&carrier->lock);
    auto& list = carrier->carried_actors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (carrier->target_actor == this) carrier->target_actor = nullptr;
    carried_by = nullptr;
  }
}

void std_carry_inode::drop_all() {
  recursive_lock_guard hold(&lock);
  // The back link is cleared only if it still points here. An actor linked to a second carrier in
  // the meantime has had it overwritten and must keep the newer one.
  for (std_carry_inode* c : carried_actors)
    if (c != nullptr && c->carried_by == this) c->carried_by = nullptr;
  carried_actors.clear();
  carried_objects.clear();
  target_actor = nullptr;
  target_object = nullptr;
}

// Null and the module itself are ignored. A link to itself would make the module its own carrier.
void std_carry_inode::link_actor(std_carry_inode* other) {
  if (other == nullptr || other == this) return;
  recursive_lock_guard hold(&lock);
  carried_actors.push_back(other);
  other->carried_by = this;
}

// Unlike an actor, an object gets no link back to its carrier, so drop_all merely forgets it.
void std_carry_inode::link_object(manip_obj_interface* object) {
  if (object == nullptr) return;
  recursive_lock_guard hold(&lock);
  carried_objects.push_back(object);
}

bool carry_inode_has_links(const std_carry_inode* carry) {
  return carry != nullptr && (!carry->carried_actors.empty() || !carry->carried_objects.empty());
}

// ---- the puppet module --------------------------------------------------------------------------

bool std_puppet_inode::get_generic_in_service() const {
  // The name is hashed once, on the first call, and kept for later ones.
  static const uint32_t name = string_hash("puppet_generic_in_service").value;
  return params().get_int(name, 0, nullptr) != 0;
}

bool std_puppet_inode::get_combat_react_in_service() const {
  static const uint32_t name = string_hash("combat_react_in_service").value;
  return params().get_int(name, 0, nullptr) != 0;
}

// ---- lookups ------------------------------------------------------------------------------------

namespace {

// The kind only says where to look; the class is checked before the cast, so a module of another
// class under that kind answers null instead of being misread.
template <class T>
T* module_of(const ai_core* core, uint32_t kind) {
  if (core == nullptr) return nullptr;
  info_node* m = core->get_inode(kind);
  return m != nullptr && m->is_a(T::mash_class_hash) ? static_cast<T*>(m) : nullptr;
}

}  // namespace

ai_action_processor_inode* ai_action_processor_of(const ai_core* core) {
  return module_of<ai_action_processor_inode>(core, ai_inode_action_processor);
}
std_carry_inode* ai_carry_of(const ai_core* core) { return module_of<std_carry_inode>(core, ai_inode_carry); }
std_puppet_inode* ai_puppet_of(const ai_core* core) { return module_of<std_puppet_inode>(core, ai_inode_puppet); }
combat_target_inode* ai_combat_target_of(const ai_core* core) {
  return module_of<combat_target_inode>(core, ai_inode_combat_target);
}

// ---- the global lists ---------------------------------------------------------------------------

ai_core_list* ai_core_lists(uint32_t index) {
  // Index 0 is the active list and 1 the light one; any other index answers null.
  return index == 0 ? &ai_active_list : index == 1 ? &ai_light_list : nullptr;
}

// ---- the player interface's questions -----------------------------------------------------------

namespace {

std::vector<uint32_t> thrown_objects;

}  // namespace

const std::vector<uint32_t>& ai_thrown_object_list() { return thrown_objects; }

void add_thrown_object(uint32_t handle) { thrown_objects.push_back(handle); }

// Takes out every copy of the handle, since adding does not check for repeats. An unknown handle
// changes nothing.
void remove_thrown_object(uint32_t handle) {
  thrown_objects.erase(std::remove(thrown_objects.begin(), thrown_objects.end(), handle), thrown_objects.end());
}

void install_ai_framework_node_services() {
  // The current table is copied, changed in one entry and installed again, so the other manip
  // services stay as they were.
  manip_services m = manip();
  m.ai_note_thrown = &add_thrown_object;
  manip.install(m);
  player_interface_ai_services s{};
  s.puppet_control_allowed = [](entity_base* owner) {
    const ai_core* core = ai_core_of(owner);
    // A controlled core is allowed at once; otherwise the answer is whether it has a puppet module
    // that is driving.
    if (ai_core_is_controlled(core)) return true;
    const std_puppet_inode* puppet = ai_puppet_of(core);
    return puppet != nullptr && puppet->is_driving();
  };
  player_interface_ai.install(s);
}

void remove_ai_framework_node_services() {
  player_interface_ai.reset();
  manip_services m = manip();
  // A function that does nothing takes the place of the real one, so the entry can still be
  // called. It is swapped before the list is emptied, so later throws noted through it add
  // nothing.
  m.ai_note_thrown = [](uint32_t) {};
  manip.install(m);
  thrown_objects.clear();
  thrown_objects.shrink_to_fit();
}
