/*
 * Claims fight groups from a fixed pool and shares their members out among attack targets. A
 * claimed group collects members and target requests, assign_targets turns these into targets and
 * flags on the chosen actors' behaviour modules, and reset_assignments undoes that and drops the
 * requests for another round. Group state has no lock of its own: the asserting methods belong to
 * the main thread, while fight_groups_call lets job threads queue work that
 * fight_groups_run_queued later applies there. Members hold their actors by handle and resolve
 * them again at each use, so an actor may vanish between calls.
 */
#include "ai/framework/fight_director.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <thread>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_fd_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/slim_machines.h"
#include "common/call_log.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

fight_director* g_fight_director = nullptr;

namespace {

// Captured during static initialisation, so it holds whichever thread runs the program's
// initialisers; fight_groups_thread_ok compares against it.
const std::thread::id process_main_thread = std::this_thread::get_id();

// Calls made on job threads, applied by the main thread's next update.
std::mutex queued_lock;
std::vector<std::function<void()>> queued_calls;

#define FIGHT_GROUPS_ON_MAIN_THREAD() assert(fight_groups_thread_ok())

entity_base* resolve(entity_handle h) { return h != 0 ? entity_base_from_handle(h) : nullptr; }

// The behaviour module of a member's main controller.
ai_root_inode* behaviour_module_of(entity_handle actor_handle) {
  entity_base* e = resolve(actor_handle);
  ai_core* core = e != nullptr ? ai_core_of(e) : nullptr;
  // An empty handle, an unresolved actor, a missing core or a missing main controller each give
  // null, so callers need test only the one pointer.
  return core != nullptr && core->main_controller != nullptr ? core->main_controller->owner_node : nullptr;
}

float squared_distance_to(entity_base* e, const vector3d& p) {
  vector3d at(0.0f, 0.0f, 0.0f);
  e->get_abs_position(at);
  return vector3d_length_squared(vector3d_sub(at, p));
}

}  // namespace

bool fight_groups_thread_ok() { return std::this_thread::get_id() == process_main_thread && !jq_on_worker_thread(); }

// A call from the main thread runs at once, ahead of anything job threads have queued that is
// still waiting.
void fight_groups_call(std::function<void()> call) {
  if (fight_groups_thread_ok()) {
    call();
    return;
  }
  std::lock_guard<std::mutex> held(queued_lock);
  queued_calls.push_back(std::move(call));
}

void fight_groups_run_queued() {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> held(queued_lock);
    // Swapping the list out lets the calls run without the lock, so one that reaches
    // fight_groups_queued_count does not deadlock; work queued meanwhile waits for the next run.
    calls.swap(queued_calls);
  }
  for (auto& c : calls) c();
}

uint32_t fight_groups_queued_count() {
  std::lock_guard<std::mutex> held(queued_lock);
  return static_cast<uint32_t>(queued_calls.size());
}

fight_group* fight_group_from_handle(entity_handle handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_fight_group() ? static_cast<fight_group*>(k) : nullptr;
}

// ---- the group ------------------------------------------------------------------------------

fight_group::fight_group() {
  module = new ai_fd_inode();
  controller = new slim::slim_fight_director_controller("unused_fdc", this, 0, nullptr);
  controller->set_owner_node(module, true);
  module->controller = controller;
}

fight_group::~fight_group() {
  release();
  if (controller != nullptr) controller->reset_and_clear_machine();
  delete controller;
  controller = nullptr;
  delete module;
  module = nullptr;
}

void fight_group::release() {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  flags = 0;
  for (fight_group_member* m : members) delete m;
  members.clear();
  reset_assignments();
  if (controller != nullptr) controller->reset();
  if (module != nullptr) module->rebind();
}

void fight_group::add_actor(entity_handle actor, uint32_t group_flags) {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  auto* m = new fight_group_member();
  m->actor = actor;
  m->group_flags = group_flags;
  members.push_back(m);
}

void fight_group::set_actor_flags(entity_handle actor, uint32_t bits) {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  for (fight_group_member* m : members)
    if (m->actor == actor) {
      m->group_flags |= bits;
      return;
    }
}

void fight_group::clear_actor_flags(entity_handle actor, uint32_t bits) {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  for (fight_group_member* m : members)
    if (m->actor == actor) {
      m->group_flags &= ~bits;
      return;
    }
}

void fight_group::add_target_request(entity_handle target, int32_t capacity, float distance_squared) {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  auto* r = new fight_target_request();
  r->target = target;
  r->capacity = capacity;
  r->distance_squared = distance_squared;
  // Larger capacities come first and, among equals, nearer targets. With (capacity 2, distance 9)
  // and (1, 4) listed, a new (2, 4) goes ahead of both; a full tie goes behind the earlier
  // request.
  auto sorts_after = [r](const fight_target_request* o) {
    return o->capacity < r->capacity || (o->capacity == r->capacity && o->distance_squared > r->distance_squared);
  };
  target_requests.insert(std::find_if(target_requests.begin(), target_requests.end(), sorts_after), r);
}

void fight_group::assign_targets() {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  if (target_requests.empty() || members.empty()) return;
  // Every request makes its engage picks before any picks support, so an early request cannot use
  // up as supporters the members a later one needs to engage.
  for (fight_target_request* r : target_requests) assign_request(r, true);
  for (fight_target_request* r : target_requests) assign_request(r, false);
}

void fight_group::assign_request(fight_target_request* request, bool engage) {
  entity_base* target = resolve(request->target);
  if (target == nullptr) return;
  vector3d p(0.0f, 0.0f, 0.0f);
  target->get_abs_position(p);
  auto& list = request->chosen;
  int32_t count = 0;
  for (fight_group_member* m : members) {
    // Members taken by an earlier request or pass are skipped, so a request's place in the sorted
    // list decides who chooses first.
    if (m->engaged != 0 || m->supporting != 0) continue;
    entity_base* a = resolve(m->actor);
    if (a == nullptr) continue;
    m->distance_squared = squared_distance_to(a, p);
    if (list.empty()) {
      list.push_back(m);
      ++count;
      continue;
    }
    // The list stays sorted nearest first. With capacity 2 and squared distances 9, 4 and 1
    // arriving in turn, it goes 9, then 4 9, then 1 4 9 with the 9 dropped, leaving 1 and 4.
    auto farther = std::find_if(list.begin(), list.end(), [m](const fight_group_member* o) {
      return o->distance_squared > m->distance_squared;
    });
    if (farther != list.end()) {
      list.insert(farther, m);
      // The list keeps what the earlier pass chose; once this pass's own
      // additions pass the capacity the farthest drops off (it keeps what
      // it was given).
      if (count + 1 > request->capacity)
        list.pop_back();
      else
        ++count;
    } else if (count < request->capacity) {
      list.push_back(m);
      ++count;
    }
  }
  for (fight_group_member* m : list) {
    // In the support pass the list still holds the engage picks; they keep their engaged mark and
    // only get the same target set again.
    if (engage)
      m->engaged = 1;
    else if (m->engaged == 0)
      m->supporting = 1;
    if (ai_root_inode* node = behaviour_module_of(m->actor)) {
      if (engage) node->set_flag(engage_flag, true);
      node->set_target_entity(attack_target_slot, target);
    }
  }
}

void fight_group::reset_assignments() {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  for (fight_target_request* r : target_requests) delete r;
  target_requests.clear();
  for (fight_group_member* m : members) {
    if (ai_root_inode* node = behaviour_module_of(m->actor)) {
      node->clear_target(attack_target_slot);
      node->set_flag(engage_flag, false);
    }
    m->engaged = 0;
    m->supporting = 0;
  }
}

void fight_group::set_root_machine(const char* machine_name) {
  if (controller != nullptr) controller->set_machine(slim_find_machine(machine_name));
}

bool fight_group::prune_members() {
  const bool had = !members.empty();
  // The predicate deletes the member as it answers, which works because remove_if applies it
  // exactly once to each element; the stale pointers left at the tail are erased without being
  // followed.
  auto gone = [](fight_group_member* m) {
    keld_base* k = entity_from_handle(m->actor);
    // Members are entities; a handle that now names anything else is gone.
    const bool out = k == nullptr || !k->is_entity_base() || !static_cast<entity_base*>(k)->is_alive();
    if (out) delete m;
    return out;
  };
  members.erase(std::remove_if(members.begin(), members.end(), gone), members.end());
  // True only on the call that removes the last member; a group that was already empty gives
  // false.
  return had && members.empty();
}

uint32_t fight_group::member_sub_groups(uint32_t index) const {
  return index < members.size() ? members[index]->group_flags : 0u;
}

slim::slim_actor_controller* fight_group::member_controller(uint32_t index) const {
  if (index >= members.size()) return nullptr;
  entity_base* e = resolve(members[index]->actor);
  ai_core* core = e != nullptr ? ai_core_of(e) : nullptr;
  return core != nullptr ? core->main_controller : nullptr;
}

const slim::slim_machine* fight_group::machine_for_type(int32_t type) const {
  return module != nullptr ? module->get_machine(type) : nullptr;
}

// ---- the director ---------------------------------------------------------------------------

fight_director::fight_director() {
  platform::call_log_record("engine", "fight_director::fight_director");
  for (uint32_t i = 0; i < group_count; ++i) groups[i].controller->set_subgroup(i);
}

fight_director::~fight_director() {
  platform::call_log_record("engine", "fight_director::~fight_director");
  for (fight_group& g : groups) {
    g.release();
    if (g.controller != nullptr) g.controller->reset_and_clear_machine();
    delete g.controller;
    // The groups' own destructors run after this body and call release again; the null pointer
    // makes them skip the deleted controller.
    g.controller = nullptr;
    if (g.module != nullptr) g.module->controller = nullptr;
  }
}

entity_handle fight_director::activate_fight_group(const char*, const char* machine_name) {
  FIGHT_GROUPS_ON_MAIN_THREAD();
  for (fight_group& g : groups) {
    if ((g.flags & fight_group::flag_in_use) != 0) continue;
    g.flags = fight_group::flag_in_use;
    ++g.activation_serial;
    g.set_root_machine(machine_name);
    return g.handle;
  }
  // Zero, the empty handle, reports that all groups are in use.
  return 0;
}

void fight_director_create() {
  // A repeated call keeps the existing director and its groups.
  if (g_fight_director == nullptr) g_fight_director = new fight_director();
}
