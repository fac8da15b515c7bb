/*
 * Lets scripts activate pooled fight groups and then read or change them by handle. Reads resolve
 * the handle at once and push a default when it names no group; changes go through
 * fight_groups_call and resolve it again when they run, so they carry copies of their arguments.
 * An activation made by a script instance also leaves a heap-allocated claim in that instance's
 * owned list. Through the release hook, release_script_fight_groups later frees those claims and
 * releases the groups that are still in the claimed activation.
 */
#include "natives/ai/fight_group_natives.h"

#include <atomic>
#include <cstdint>

#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/fight_director.h"
#include "ai/services/ai_script_services.h"
#include "ai/targets/ai_simple_target.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "natives/native_entity_argument.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

// Also the step between arguments: the first is at offset 0, the second at n, the third at 2 * n.
// A vector takes v bytes from its offset on.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// What an instance records for a group it activated: the handle alone
// would also name every later activation of the same pooled group.
struct fight_group_claim {
  entity_handle handle;
  uint32_t serial;
};

// Shared by all instances. Each release loads it once, so one list is handled under a single
// setting.
std::atomic<bool> release_any_activation{false};

// The owned list keeps one 32-bit word per object, so a claim is stored as its address. claim_of
// turns it back, which relies on addresses that fit in 32 bits.
uint32_t word_of(const fight_group_claim* claim) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(claim));
}
const fight_group_claim* claim_of(uint32_t word) {
  return reinterpret_cast<const fight_group_claim*>(static_cast<uintptr_t>(word));
}

fight_group* group(const uint8_t* at) { return fight_group_from_handle(script_native_word(at, 0)); }
// The group's module (its AI root), or null without a group or module.
ai_fd_inode* root(const uint8_t* at) {
  fight_group* g = group(at);
  return g != nullptr ? g->module : nullptr;
}
// Flags and slot numbers arrive as floats and lose their fraction here: 3.9 gives 3, and 0.5 gives
// slot 0.
int32_t whole(const uint8_t* at, uint32_t offset) { return script_number_to_int(script_native_num(at, offset)); }
uint32_t name_hash(const char* text) { return compute_string_hash(text != nullptr ? text : ""); }

// A change to the group behind the handle, made on the main thread (queued
// from a job thread); the handle is resolved again when it runs.
template <typename change>
void on_group(entity_handle handle, change c) {
  // Captured by value because the call may run after the native has returned. A change must not
  // hold pointers into the argument bytes or the script's stack.
  fight_groups_call([handle, c] {
    if (fight_group* g = fight_group_from_handle(handle)) c(*g);
  });
}

void activate(script_stack* s, const uint8_t* at) {
  entity_handle handle = 0;
  // With no director the handle stays 0, the same answer as for an exhausted pool.
  if (g_fight_director != nullptr)
    handle = g_fight_director->activate_fight_group(script_native_str(s, at, 0), script_native_str(s, at, n));
  if (handle != 0) {
    // The claim stays in the list even if the script releases the group itself, so the serial must
    // be taken now, while it is still this activation's.
    if (script_instance* owner = script_native_caller(s))
      owner->add_owned(script_owned_kind_fight_groups,
                       word_of(new fight_group_claim{handle, fight_group_from_handle(handle)->activation_serial}));
  }
  // Pushed on every path, since the script expects one word even from a refused activation.
  script_stack_push_word(s, handle);
}

void pause(script_stack*, const uint8_t* at) {
  on_group(script_native_word(at, 0), [](fight_group& g) { g.flags |= fight_group::flag_paused; });
}
void unpause(script_stack*, const uint8_t* at) {
  on_group(script_native_word(at, 0), [](fight_group& g) { g.flags &= ~fight_group::flag_paused; });
}
void release(script_stack*, const uint8_t* at) {
  on_group(script_native_word(at, 0), [](fight_group& g) { g.release(); });
}

// (group, actor, flags); members are named by handle, so an actor that is
// gone by the time a queued change runs matches no record.
void add_actor(script_stack*, const uint8_t* at) {
  // Checked before queuing, so a missing entity or one that is not an actor leaves the group
  // untouched.
  entity_base* a = native_entity_at(at, n);
  if (a == nullptr || !a->is_actor()) return;
  const entity_handle actor = a->handle;
  const uint32_t flags = static_cast<uint32_t>(whole(at, 2 * n));
  on_group(script_native_word(at, 0), [actor, flags](fight_group& g) { g.add_actor(actor, flags); });
}
// One body for setting and clearing; the table picks the member function. The flags act as a mask:
// setting 3 on a record with 4 gives 7, and clearing 4 then leaves 3.
template <void (fight_group::*change)(entity_handle, uint32_t)>
void change_actor_flags(script_stack*, const uint8_t* at) {
  entity_base* a = native_entity_at(at, n);
  if (a == nullptr || !a->is_actor()) return;
  const entity_handle actor = a->handle;
  const uint32_t flags = static_cast<uint32_t>(whole(at, 2 * n));
  on_group(script_native_word(at, 0), [actor, flags](fight_group& g) { (g.*change)(actor, flags); });
}
// -1 means no group, which keeps it apart from 0 for a group without members.
void group_count(script_stack* s, const uint8_t* at) {
  fight_group* g = group(at);
  script_stack_push_num(s, g != nullptr ? static_cast<float>(g->members.size()) : -1.0f);
}

void set_var(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, n);
  if (name == nullptr || name[0] == '\0') return;
  // Hashed here so that the queued change does not need the script's string any more.
  const uint32_t hash = compute_string_hash(name);
  const float value = script_native_num(at, 2 * n);
  on_group(script_native_word(at, 0), [hash, value](fight_group& g) {
    // The module is tested when the change runs, not when it is queued, because the group's state
    // may differ by then.
    if (g.module != nullptr) g.module->set_float_param(hash, value);
  });
}
void get_var(script_stack* s, const uint8_t* at) {
  ai_fd_inode* r = root(at);
  script_stack_push_num(s, r != nullptr ? r->get_float_param(name_hash(script_native_str(s, at, n))) : 0.0f);
}

void set_target_entity(script_stack*, const uint8_t* at) {
  entity_base* e = native_entity_at(at, 2 * n);
  // A missing entity leaves the slot as it was; emptying a slot takes clear_target.
  if (e == nullptr) return;
  const int32_t slot = whole(at, n);
  const entity_handle target = e->handle;
  on_group(script_native_word(at, 0), [slot, target](fight_group& g) {
    // The target is looked up again from its handle, since the entity may be deleted before a
    // queued change runs and a captured pointer would then dangle.
    if (g.module != nullptr) g.module->set_target_entity(slot, entity_base_from_handle(target));
  });
}
void set_target_vector(script_stack*, const uint8_t* at) {
  const int32_t slot = whole(at, n);
  const vector3d position = script_native_vector(at, 2 * n);
  on_group(script_native_word(at, 0), [slot, position](fight_group& g) {
    if (g.module != nullptr) g.module->set_target_location(slot, position);
  });
}
void clear_target(script_stack*, const uint8_t* at) {
  const int32_t slot = whole(at, n);
  on_group(script_native_word(at, 0), [slot](fight_group& g) {
    if (g.module != nullptr) g.module->clear_target(slot);
  });
}
// The module's slot reads drop a target whose entity has gone (kind 0), so
// a dead target reads as an empty slot from then on; slots outside 0..4
// read as empty.
void has_target(script_stack* s, const uint8_t* at) {
  ai_fd_inode* r = root(at);
  // Pushes the kind of target, not just 0 or 1: an entity reads as 1, a location as 2.
  script_stack_push_num(s, r != nullptr ? static_cast<float>(r->get_target_type(whole(at, n))) : 0.0f);
}
void get_target_entity(script_stack* s, const uint8_t* at) {
  ai_fd_inode* r = root(at);
  ai_simple_target* t = r != nullptr ? r->get_target(whole(at, n)) : nullptr;
  uint32_t handle = 0;
  if (t != nullptr && t->get_kind() == ai_target_entity) {
    // The cast holds only because the kind was tested just above.
    entity_base* e = static_cast<ai_simple_target_entity*>(t)->get_entity();
    handle = e != nullptr ? e->handle : 0;
  } else if (t != nullptr && t->get_kind() == ai_target_location) {
    vector3d p;
    // A location has no entity of its own, so the shared marker is moved there and its handle
    // returned. A handle kept from slot 1 therefore stands at slot 2's point once slot 2 has been
    // read.
    handle = ai_location_marker_at(t->get_position(p));
  }
  script_stack_push_word(s, handle);
}
void get_target_vector(script_stack* s, const uint8_t* at) {
  ai_fd_inode* r = root(at);
  ai_simple_target* t = r != nullptr ? r->get_target(whole(at, n)) : nullptr;
  // Zeroed first because an empty slot answers the origin. A script tells that from a real target
  // at the origin with has_target.
  vector3d p{0.0f, 0.0f, 0.0f};
  if (t != nullptr) t->get_position(p);
  script_native_push_vector(s, p);
}

// The byte count must cover exactly the arguments the function reads: activate reads two strings,
// at 0 and n, so it takes 2 * n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Apart from activation, the first slot counted is the group handle itself. Setting a vector
// target thus takes handle, slot number and vector: 2 * n + v.
const script_core_native all[] = {
    entry<2 * n, activate>({0, 236, "slf__activate_fight_group__str__str__t"}),
    entry<n, pause>({31, 0, "slf__fight_group__pause_fight_group__t"}),
    entry<n, unpause>({31, 5, "slf__fight_group__unpause_fight_group__t"}),
    entry<n, release>({31, 10, "slf__fight_group__release_fight_group__t"}),
    entry<3 * n, add_actor>({31, 14, "slf__fight_group__add_actor_to_fight_group__entity__num__t"}),
    entry<3 * n, change_actor_flags<&fight_group::set_actor_flags>>(
        {31, 1, "slf__fight_group__set_actor_group_flags__entity__num__t"}),
    entry<3 * n, change_actor_flags<&fight_group::clear_actor_flags>>(
        {31, 6, "slf__fight_group__clear_actor_group_flags__entity__num__t"}),
    entry<n, group_count>({31, 11, "slf__fight_group__get_group_count__t"}),
    entry<3 * n, set_var>({31, 12, "slf__fight_group__dvx_set_var__str__num__t"}),
    entry<2 * n, get_var>({31, 16, "slf__fight_group__dvx_get_var__str__t"}),
    entry<3 * n, set_target_entity>({31, 3, "slf__fight_group__dvx_set_target__num__entity__t"}),
    entry<2 * n + v, set_target_vector>({31, 8, "slf__fight_group__dvx_set_target__num__vector3d__t"}),
    entry<2 * n, has_target>({31, 13, "slf__fight_group__dvx_has_target__num__t"}),
    entry<2 * n, get_target_entity>({31, 17, "slf__fight_group__dvx_get_target_entity__num__t"}),
    entry<2 * n, get_target_vector>({31, 4, "slf__fight_group__dvx_get_target_vector__num__t"}),
    entry<2 * n, clear_target>({31, 9, "slf__fight_group__dvx_clear_target__num__t"}),
};

}  // namespace

std::span<const script_core_native> fight_group_natives() { return all; }

void release_script_fight_groups(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  const bool any = release_any_activation.load();
  for (const script_owned_node* node = list->first; node != nullptr; node = node->next) {
    const fight_group_claim* claim = claim_of(node->object);
    if (claim == nullptr) continue;
    // Copied out because the claim is deleted before the queued call may run. The node still holds
    // the old address afterwards, so a list must pass through here only once.
    const fight_group_claim kept = *claim;
    delete claim;
    fight_groups_call([kept, any] {
      fight_group* g = fight_group_from_handle(kept.handle);
      // A claim with serial 5 on a group now at serial 6 is skipped, unless any is set.
      if (g != nullptr && (any || g->activation_serial == kept.serial)) g->release();
    });
  }
}

// Affects later releases only; those already queued carry the value they loaded.
void set_fight_group_release_any_activation(bool on) { release_any_activation.store(on); }

void install_fight_group_release_hook() {
  set_script_owned_release_hook(script_owned_kind_fight_groups, release_script_fight_groups);
}
void remove_fight_group_release_hook() { set_script_owned_release_hook(script_owned_kind_fight_groups, nullptr); }
