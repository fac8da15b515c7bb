#include "natives/actors/ai/puppet_natives.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/puppet/std_puppet_inode.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_list.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

std_puppet_inode* puppet_of(uint32_t handle) {
  entity_base* e = handle != 0 ? entity_base_from_handle(handle) : nullptr;
  return e != nullptr ? puppet_module_of(ai_core_of(e)) : nullptr;
}

// The locks script instances hold: one record per instance and puppet,
// with how many times the instance took it. Any thread of the instance may
// take or let go of the lock (a script locks in one function and unlocks in
// another); what is still held when the instance ends is let go for it.
// Natives and instance ends may come from more than one OS thread, so the
// table has a lock of its own.
struct held_lock {
  const script_instance* instance;
  uint32_t entity;
  uint32_t count;
};
recursive_lock held_table_lock{};
std::vector<held_lock> held;

void lock_access(script_stack* s, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  std_puppet_inode* p = puppet_of(handle);
  if (p == nullptr) return;
  script_instance* instance = script_native_caller(s);
  // A lock nobody could ever let go of is not taken.
  if (instance == nullptr) {
    debug_printf("ai_puppet_lock_access: no script instance to hold the lock; not taken\n");
    return;
  }
  p->lock_access();
  {
    recursive_lock_guard hold(&held_table_lock);
    for (held_lock& r : held)
      if (r.instance == instance && r.entity == handle) {
        ++r.count;
        return;
      }
    held.push_back({instance, handle, 1});
  }
  // The instance's end hands the puppet back through its owned list. Taken
  // outside the table's lock: the release takes the two the other way round.
  instance->add_owned(script_owned_kind_puppet_locks, handle);
}

void unlock_access(script_stack* s, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  std_puppet_inode* p = puppet_of(handle);
  if (p == nullptr) return;
  script_instance* instance = script_native_caller(s);
  bool last = false;
  {
    recursive_lock_guard hold(&held_table_lock);
    auto it = std::find_if(held.begin(), held.end(),
                           [&](const held_lock& r) { return r.instance == instance && r.entity == handle; });
    // Letting go of a lock this script does not hold would take it from
    // whoever does.
    if (instance == nullptr || it == held.end()) {
      debug_printf("ai_puppet_unlock_access: the script does not hold this puppet's lock\n");
      return;
    }
    p->unlock_access();
    last = --it->count == 0;
    if (last) held.erase(it);
  }
  if (last) instance->remove_owned(script_owned_kind_puppet_locks, handle);
}

// The array's elements as values of T (the first bytes of each element).
template <class T>
std::vector<T> array_values(script_stack* stack, const uint8_t* at, uint32_t offset) {
  std::vector<T> out;
  const auto* item = script_native_array(stack, at, offset);
  if (item == nullptr || item->elements == nullptr) return out;
  out.resize(item->count);
  for (uint32_t i = 0; i < item->count; ++i) std::memcpy(&out[i], item->elements[i].bytes, sizeof(T));
  return out;
}

void set_slave_array(script_stack* stack, const uint8_t* at) {
  std_puppet_inode* p = puppet_of(script_native_word(at, 0));
  if (p == nullptr) return;
  const std::vector<uint32_t> handles = array_values<uint32_t>(stack, at, n);
  recursive_lock_guard hold(&p->puppet_lock);
  p->set_slaves(handles.data(), static_cast<uint32_t>(handles.size()));
}

void set_goto_destination(script_stack*, const uint8_t* at) {
  std_puppet_inode* p = puppet_of(script_native_word(at, 0));
  if (p == nullptr) return;
  recursive_lock_guard hold(&p->puppet_lock);
  p->set_goto_destination(script_native_vector(at, n));
}

void set_goto_destinations(script_stack* stack, const uint8_t* at) {
  std_puppet_inode* p = puppet_of(script_native_word(at, 0));
  if (p == nullptr) return;
  const std::vector<vector3d> points = array_values<vector3d>(stack, at, n);
  recursive_lock_guard hold(&p->puppet_lock);
  p->set_goto_destinations(points.data(), static_cast<uint32_t>(points.size()));
}

// (points, radius, speed, force non-pathed, disable avoidance): the goto the
// puppet issues on its next frame ("movement_info_updated" last, when the
// rest is in place).
void set_movement_info(script_stack* stack, const uint8_t* at) {
  std_puppet_inode* p = puppet_of(script_native_word(at, 0));
  if (p == nullptr) return;
  const std::vector<vector3d> points = array_values<vector3d>(stack, at, n);
  recursive_lock_guard hold(&p->puppet_lock);
  p->set_goto_destinations(points.data(), static_cast<uint32_t>(points.size()));
  param_list& params = p->params();
  params.set_float(mash_name_hash("goto_radius"), script_native_num(at, 2 * n));
  params.set_float(mash_name_hash("goto_speed"), script_native_num(at, 3 * n));
  params.set_int(mash_name_hash("goto_allow_facing"), 0);
  params.set_int(mash_name_hash("goto_allow_nonpathed"), 0);
  params.set_float(mash_name_hash("turn_speed_deg"), -1.0f);
  params.set_int(mash_name_hash("goto_force_non_pathed"), script_native_above(script_native_num(at, 4 * n), 0.0001f));
  params.set_int(mash_name_hash("goto_disable_avoidance"), script_native_above(script_native_num(at, 5 * n), 0.0001f));
  params.set_int(mash_name_hash("movement_info_updated"), 1);
}

void setup_for_goto_complex(script_stack*, const uint8_t* at) {
  std_puppet_inode* p = puppet_of(script_native_word(at, 0));
  if (p == nullptr) return;
  recursive_lock_guard hold(&p->puppet_lock);
  param_list& params = p->params();
  params.set_entity(mash_name_hash("interact_slave"), 0);
  params.set_entity(mash_name_hash("interact_master"), 0);
  params.set_int(mash_name_hash("ignore_same_state_switch"), 1);
  params.set_hash(mash_name_hash("switch_state"), mash_name_hash("generic_goto"));
}

// The stop callbacks a puppet script may have left on the entity, by the
// signature of the function each runs.
void clear_callbacks(script_stack*, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr) return;
  static const char* const stops[] = {"puppet_success_stop(entity)", "puppet_failure_stop(entity)",
                                      "puppet_dead_stop(entity)",    "puppet_damage_stop(entity)",
                                      "puppet_threat_stop(entity)",  "puppet_stop(entity)",
                                      "puppet_external_stop(entity)"};
  for (const char* signature : stops) e->remove_script_callbacks_by_signature(compute_string_hash(signature));
}

// The release at an instance's end: every lock it still holds is let go
// as often as it took it. A script that ends holding a lock has an
// unbalanced lock and unlock, which is reported.
void release_instance_locks(script_instance* owner, script_owned_list*) {
  if (owner == nullptr) return;
  recursive_lock_guard hold(&held_table_lock);
  for (auto it = held.begin(); it != held.end();) {
    if (it->instance != owner) {
      ++it;
      continue;
    }
    debug_printf("ai_puppet_lock_access: a script ended holding a puppet's lock %u time(s) more than it let go; "
                 "let go for it\n",
                 it->count);
    if (std_puppet_inode* p = puppet_of(it->entity)) {
      const uint64_t mine = recursive_lock_thread_id();
      if (p->puppet_lock.owner == mine && p->puppet_lock.count >= it->count) {
        for (uint32_t i = 0; i < it->count; ++i) p->unlock_access();
      } else {
        debug_printf("ai_puppet_lock_access: an ended script's puppet lock is held elsewhere; left alone\n");
      }
    }
    it = held.erase(it);
  }
}

const script_core_native all[] = {
    script_argument_entry<n, lock_access>({6, 150, "slf__entity__ai_puppet_lock_access__t"}),
    script_argument_entry<n, unlock_access>({6, 297, "slf__entity__ai_puppet_unlock_access__t"}),
    script_argument_entry<2 * n, set_slave_array>({6, 533, "slf__entity__set_puppet_slave_array__dynamic_array__t"}),
    script_argument_entry<n + v, set_goto_destination>(
        {6, 581, "slf__entity__set_puppet_goto_destination__vector3d__t"}),
    script_argument_entry<2 * n, set_goto_destinations>(
        {6, 141, "slf__entity__set_puppet_goto_destinations__dynamic_array__t"}),
    script_argument_entry<6 * n, set_movement_info>(
        {6, 289, "slf__entity__puppet_set_movement_info__dynamic_array__num__num__num__num__t"}),
    script_argument_entry<n, setup_for_goto_complex>({6, 436, "slf__entity__puppet_setup_for_goto_complex__t"}),
    script_argument_entry<n, clear_callbacks>({6, 582, "slf__entity__puppet_clear_callbacks__t"}),
};

}  // namespace

std::span<const script_core_native> puppet_natives() { return all; }

void install_puppet_lock_release_hook() {
  set_script_owned_release_hook(script_owned_kind_puppet_locks, &release_instance_locks);
}

void remove_puppet_lock_release_hook() { set_script_owned_release_hook(script_owned_kind_puppet_locks, nullptr); }

uint32_t puppet_script_lock_count(uint32_t entity_handle) {
  recursive_lock_guard hold(&held_table_lock);
  uint32_t total = 0;
  for (const held_lock& r : held)
    if (r.entity == entity_handle) total += r.count;
  return total;
}
