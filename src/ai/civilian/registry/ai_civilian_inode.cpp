/*
 * Links each civilian module into one process-wide list when it is built or loaded, unlinks it on
 * release or destruction, and answers from its record and its actor's other modules whether it can
 * be picked as a victim. List changes go through the registry's write guard; the victim record is
 * worked on under the module's own recursive lock, so methods that hold it can call one another.
 * The other modules are looked up on the owning core at the time of the question, so no answer is
 * cached.
 */
#include "ai/civilian/registry/ai_civilian_inode.h"

#include <algorithm>

#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/registry_links.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/ai_world_services.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "win32/win_kernel.h"

namespace {

// Keys for get_inode on a core. A kind only selects a module; the class is still checked before a
// cast.
constexpr uint32_t kind_car = 7;
constexpr uint32_t kind_wander = 8;
constexpr uint32_t kind_puppet = 9;
constexpr uint32_t kind_carry = 15;
constexpr uint32_t kind_civilian = 17;
// The damage interface's beaten mark.
constexpr uint32_t damage_beaten_mark = 0x200;

// An absent parameter and a zero one read alike, and a missing module counts as not set, so a
// lookup result can be passed in unchecked.
bool param_set(const info_node* m, const char* name) {
  return m != nullptr && m->params().get_int(compute_string_hash(name), 0, nullptr) != 0;
}

// The static_cast is valid only once the exact hash or derives_from has matched. A null core, an
// empty slot and a module of another class give null alike, which the availability tests read as
// nothing in the way.
template <class T>
T* module_of(const ai_core* core, uint32_t kind) {
  info_node* m = core != nullptr ? core->get_inode(kind) : nullptr;
  if (m == nullptr) return nullptr;
  return m->get_class_hash() == T::mash_class_hash || m->derives_from(T::mash_class_hash) ? static_cast<T*>(m)
                                                                                          : nullptr;
}

// States from CIV_MEDICAL_EMERGENCY (2) upwards count as engaged, the approach states included, so
// a civilian is taken as soon as an aggressor sets out for it.
bool free_or_wandering(int32_t state) { return state == CIV_FREE || state == CIV_WANDERING; }

// Neither a puppet script nor a carry holds the civilian; with the puppet's
// "allow_respawning" set its services do not count.
bool puppet_idle(const ai_core* core, bool respawning_counts) {
  const std_puppet_inode* puppet = module_of<std_puppet_inode>(core, kind_puppet);
  if (puppet == nullptr) return true;
  // Tested ahead of the service flags so that it overrides both. With "allow_respawning" and
  // "puppet_generic_in_service" both 1, is_unengaged (passing true) sees an idle puppet and
  // is_available (passing false) a busy one.
  if (respawning_counts && param_set(puppet, "allow_respawning")) return true;
  return !param_set(puppet, "puppet_generic_in_service") && !param_set(puppet, "combat_react_in_service");
}

// Covers both directions: carried_by for being carried, the links for carrying someone else.
bool carry_idle(const ai_core* core) {
  const std_carry_inode* carry = module_of<std_carry_inode>(core, kind_carry);
  return carry == nullptr || (carry->carried_by == nullptr && !carry_inode_has_links(carry));
}

}  // namespace

civilian_registry ai_civilians{};

void civilian_registry_lock_read() {
  striped_rw_lock& l = ai_civilians.lock;
  const uint64_t writer = __atomic_load_n(&l.owner, __ATOMIC_SEQ_CST);
  // A thread that owns the write side waits for nobody, so it must not count itself among the
  // waiting readers.
  if (writer == 0 || writer == static_cast<uint64_t>(GetCurrentThreadId())) {
    l.lock_read();
    return;
  }
  // The owner was sampled earlier and may have left by now; the count is then raised only briefly.
  __atomic_add_fetch(&ai_civilians.readers_waiting, 1u, __ATOMIC_SEQ_CST);
  l.lock_read();
  // Lowered only once the read side is held, so a counted reader stays visible to writers until it
  // is in.
  __atomic_sub_fetch(&ai_civilians.readers_waiting, 1u, __ATOMIC_SEQ_CST);
}

civilian_registry_write_guard::civilian_registry_write_guard() {
  // Readers that waited through the last write go in first (a writer
  // already inside on this thread keeps them out, and does not wait); the
  // wait is bounded, so readers arriving without end cannot keep a writer
  // out.
  const bool nested =
      __atomic_load_n(&ai_civilians.lock.owner, __ATOMIC_SEQ_CST) == static_cast<uint64_t>(GetCurrentThreadId());
  // The wait is a courtesy only. Exclusion rests on lock_write, so going on after 64 yields with
  // readers still counted is correct.
  for (int turns = 0;
       !nested && turns < 64 && __atomic_load_n(&ai_civilians.readers_waiting, __ATOMIC_SEQ_CST) != 0; ++turns)
    Sleep(0);
  ai_civilians.lock.lock_write();
}

civilian_registry_write_guard::~civilian_registry_write_guard() { ai_civilians.lock.unlock_write(); }

ai_civilian_inode* as_civilian_module(info_node* m) {
  if (m == nullptr) return nullptr;
  const uint32_t h = ai_civilian_inode::mash_class_hash;
  return m->get_class_hash() == h || m->derives_from(h) ? static_cast<ai_civilian_inode*>(m) : nullptr;
}

ai_civilian_inode* civilian_module_of_entity(entity_base* e) {
  // The cast to actor depends on is_actor(); null and other entities end up with a null core.
  ai_core* core = e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
  return core != nullptr ? as_civilian_module(core->get_inode(kind_civilian)) : nullptr;
}

bool hospital_list_has_hospital() { return ai_world().hospital_exists(); }
bool hospital_list_is_near(const vector3d& position, float radius) {
  return ai_world().hospital_near(position, radius);
}

bool carry_is_being_web_saved(const info_node* carry) { return param_set(carry, "being_web_saved"); }
bool carry_is_scaring_informant(const info_node* carry) { return param_set(carry, "scaring_informant"); }
bool carry_is_dropping_informant(const info_node* carry) { return param_set(carry, "dropping_informant"); }
bool car_is_force_car_shooting(const info_node* car) { return param_set(car, "force_car_shooting"); }
bool puppet_combat_react_in_service(const info_node* puppet) { return param_set(puppet, "combat_react_in_service"); }

// ---- life cycle ----------------------------------------------------------------------------------

ai_civilian_inode::ai_civilian_inode() : info_node() {
  // Each field of this class gets a value, padding included, before link_at_tail makes the module
  // reachable from the registry.
  next = nullptr;
  prev = nullptr;
  list = nullptr;
  pad_60 = 0;
  lock = recursive_lock{};
  std::fill(std::begin(pad_89), std::end(pad_89), uint8_t{0});
  clear_record();
  link_at_tail();
}

// Covers a module deleted without release_members; after a release the call finds it unlinked.
ai_civilian_inode::~ai_civilian_inode() { unregister(); }

void ai_civilian_inode::post_unmash() {
  info_node::post_unmash();
  // The pack's link words are not ours.
  next = nullptr;
  prev = nullptr;
  list = nullptr;
  lock = recursive_lock{};
  link_at_tail();
  clear_record();
}

void ai_civilian_inode::release_members() {
  // Comes before the base release, so that a search cannot reach a module whose base part is
  // already released.
  unregister();
  info_node::release_members();
}

void ai_civilian_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  // The mark is only added here: a null owner does not take it off the earlier core.
  if (core != nullptr) core->flags |= ai_core_flags::civilian;
}

void ai_civilian_inode::clear_record() {
  victim_state = CIV_FREE;
  aggressor = 0;
  // Reset only here; release and reset_state leave this byte as it is.
  resume_wander = 0;
}

void ai_civilian_inode::link_at_tail() {
  civilian_registry_write_guard hold;
  registry_append(ai_civilians, this);
}

void ai_civilian_inode::unregister() {
  civilian_registry_write_guard hold;
  // Tested under the write side, so two removals cannot both find the module linked.
  if (list != &ai_civilians) return;
  // No aggressor moves its cursor without the read side, so none moves now;
  // a cursor on this module steps past it, searching or not, so that none
  // is left on a module that is going.
  aggressor_list_step_cursors_past(this);
  // Must follow the cursor step, which needs this module's next link still in place.
  registry_remove(ai_civilians, this);
}

uint32_t ai_civilian_inode::actor_handle() const {
  const actor* a = get_actor();
  return a != nullptr ? a->handle : 0;
}

// ---- availability --------------------------------------------------------------------------------

bool ai_civilian_inode::is_available() {
  recursive_lock_guard hold(&lock);
  if (!free_or_wandering(victim_state)) return false;
  actor* a = get_actor();
  if (a == nullptr) return false;
  if ((a->flags & entity_base::flag_visible) == 0 || (a->flags2 & entity_base::flags2_suspended) != 0 ||
      (a->flags2 & entity_base::flags2_animation_driven) != 0)
    return false;
  if (!a->is_alive()) return false;
  if ((a->flags & entity_base::flag_in_limbo) != 0 || a->get_primary_region() == nullptr) return false;
  // From here on an absent module passes its test; one that is present must show that it leaves
  // the civilian idle.
  const ai_core* core = get_owner();
  if (!puppet_idle(core, false)) return false;
  if (!carry_idle(core)) return false;
  if (const standing_interface* s = find_standing_interface(a))
    if ((s->flags & standing_interface::flag_standing) == 0) return false;
  if (const ai_wander_inode* w = module_of<ai_wander_inode>(core, kind_wander))
    if (w->has(wander_flag::PERCEPTION_OFF)) return false;
  // Either sign is enough: in_car alone, or a car handle that resolves to an entity. A handle that
  // resolves to nothing does not block.
  if (const ai_car_inode* car = module_of<ai_car_inode>(core, kind_car))
    if (car->in_car != 0 || entity_base_from_handle(car->car) != nullptr) return false;
  return true;
}

bool ai_civilian_inode::is_available_to(uint32_t aggressor_handle) {
  recursive_lock_guard hold(&lock);
  // The binding alone decides the second half, so an aggressor keeps access to its own victim even
  // when that victim is hidden or dead.
  return is_available() || aggressor == aggressor_handle;
}

bool ai_civilian_inode::is_unengaged() {
  recursive_lock_guard hold(&lock);
  // Visibility, life, region, standing, perception and car are not asked about, so a hidden
  // civilian can still be unengaged.
  return free_or_wandering(victim_state) && puppet_idle(get_owner(), true) && carry_idle(get_owner());
}

// ---- the record ----------------------------------------------------------------------------------

void ai_civilian_inode::release() {
  recursive_lock_guard hold(&lock);
  actor* a = get_actor();
  // Has to run before the state is overwritten below, which is the only sign that an emergency was
  // on.
  if (victim_state == CIV_MEDICAL_EMERGENCY && a != nullptr) a->raise_event(event_id::MEDICAL_EMERGENCY_EXITED);
  if (damage_interface* d = damage_interface_of(a)) d->set_flags(damage_beaten_mark, false);
  // The hero keeps no item exchange records; dropping one for the civilian
  // (item key 0, no receiver) cancels whatever it would hold.
  if (a != nullptr) player_interface::cancel_item_handoffs(a->handle, 0, 0);
  victim_state = CIV_FREE;
  aggressor = 0;
}

void ai_civilian_inode::reset_state(uint32_t owner_handle) {
  recursive_lock_guard hold(&lock);
  // A handle that resolves to nothing skips the event and the mark, but the record is still freed.
  entity_base* owner = entity_base_from_handle(owner_handle);
  if (victim_state == CIV_MEDICAL_EMERGENCY && owner != nullptr) owner->raise_event(event_id::MEDICAL_EMERGENCY_EXITED);
  if (damage_interface* d = owner != nullptr ? damage_interface_of(owner) : nullptr)
    d->set_flags(damage_beaten_mark, false);
  victim_state = CIV_FREE;
  aggressor = 0;
}

void ai_civilian_inode::mark_beaten() {
  recursive_lock_guard hold(&lock);
  victim_state = CIV_BEATEN;
  if (damage_interface* d = damage_interface_of(get_actor())) d->set_flags(damage_beaten_mark, true);
}

void ai_civilian_inode::enter_medical_emergency(uint32_t handle) {
  recursive_lock_guard hold(&lock);
  if (hospital_list_has_hospital()) {
    actor* a = get_actor();
    // Only the change into the emergency raises the event; a repeated call just rebinds the record
    // to the new handle.
    if (victim_state != CIV_MEDICAL_EMERGENCY && a != nullptr) a->raise_event(event_id::MEDICAL_EMERGENCY_ENTERED);
    victim_state = CIV_MEDICAL_EMERGENCY;
    aggressor = handle;
  } else if (victim_state != CIV_FREE) {
    // Wandering counts here too: state 1 becomes 0, and the handle passed in is not stored.
    release();
  }
}

void ai_civilian_inode::set_wandering() {
  recursive_lock_guard hold(&lock);
  // Skipped for a free or wandering civilian, so entering again does not cancel item handoffs.
  // Release leaves CIV_FREE, so the new state is written after it.
  if (!free_or_wandering(victim_state)) release();
  victim_state = CIV_WANDERING;
}

void ai_civilian_inode::set_victim(int32_t state, bool write_aggressor, uint32_t aggressor_handle) {
  recursive_lock_guard hold(&lock);
  // A bare write: it raises no event and leaves the beaten mark alone. When write_aggressor is
  // false the earlier aggressor stays bound.
  victim_state = state;
  if (write_aggressor) aggressor = aggressor_handle;
}

void bind_civilian_registry_mash_classes() {
  mash_bind_class<ai_civilian_inode>();
  mash_bind_class<ai_civilian_agressor_inode>();
}
