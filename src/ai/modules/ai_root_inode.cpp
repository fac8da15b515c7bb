/*
 * Keeps an actor module's parameters, flags and sense cache, and answers questions about its
 * target slots. Reads and writes of parameters go to the active list, which is the module's own
 * until a rebind puts a copy of the saved list in front of it; numeric and vector reads can fall
 * back to the actor defaults. The heap-held parts are set up by init, whether the module was
 * constructed or loaded, and freed by free_members. Target writers first ask get_target_type what
 * a slot holds, then update that object or replace it, all under the module's slot lock.
 */
#include "ai/modules/ai_root_inode.h"

#include <cstdint>
#include <mutex>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/data/default_values.h"
#include "ai/slim/slim_machines.h"
#include "ai/targets/ai_simple_target.h"
#include "core/base/process_flags.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {
// The loaded default-value resources (type 64) of the current pack context.
const param_list* find_loaded_default_values(uint32_t name_hash) {
  default_values* d = find_default_values(name_hash);
  return d != nullptr ? &d->params : nullptr;
}

// Shared by all modules. Swapping it does not touch an actor_defaults pointer that a module has
// already kept; that module asks the new lookup only after init or rebind has dropped the pointer.
ai_default_values_lookup default_values_lookup = &find_loaded_default_values;

constexpr uint32_t default_values_top_level = mash_name_hash("default_values_top_level");

// The defaults' value when the module lacks the name and the caller asked
// for no missing flag; a miss fills *missing and answers zero.
template <class Read, class T>
T query(ai_root_inode& root, uint32_t name, bool* missing, T zero, Read read) {
  if (missing != nullptr) *missing = false;
  bool found = false;
  // The presence test uses found, not the value, so a stored 0 counts as an answer and does not
  // fall through to the defaults.
  T value = read(root.active_params(), name, &found);
  if (found) return value;
  if (missing != nullptr) {
    *missing = true;
    return zero;
  }
  const param_list* defaults = root.get_actor_defaults();
  return defaults != nullptr ? read(*defaults, name, nullptr) : zero;
}

// The caller owns the new list. The copy is what lets the saved and the override list change or be
// deleted independently of each other.
param_list* copy_of(const param_list& source) {
  param_list* copy = new param_list();
  copy->copy_from(source);
  return copy;
}

// Grows to n but never shrinks: with 3 bytes and n = 5, two zeros are appended and then all five
// are cleared; with 8 bytes and n = 5, all eight stay and are cleared.
void size_cache(mash_vector<uint8_t>& v, uint32_t n) {
  while (v.size() < n)
    if (v.push_back(0) == nullptr) return;
  for (uint8_t& b : v) b = 0;
}

}  // namespace

void ai_set_default_values_lookup(ai_default_values_lookup lookup) {
  default_values_lookup = lookup != nullptr ? lookup : &find_loaded_default_values;
}

ai_root_inode* as_root_inode(info_node* module) {
  // The class hash test must come before the cast, because static_cast itself checks nothing at
  // run time.
  return module != nullptr && module->is_a(ai_root_inode::mash_class_hash) ? static_cast<ai_root_inode*>(module)
                                                                           : nullptr;
}

// The pointers have to be null before init runs, since init deletes whatever they hold before
// setting them.
ai_root_inode::ai_root_inode()
    : actor_defaults(nullptr),
      reserved_52(0),
      override_params(nullptr),
      saved_params(nullptr),
      sense_values{},
      sense_computed{},
      flags(nullptr),
      reserved_100(0) {
  init();
}

ai_root_inode::~ai_root_inode() { free_members(); }

// Each pointer is nulled after its delete, so running this from release_members and again from the
// destructor frees nothing twice.
void ai_root_inode::free_members() {
  delete flags;
  flags = nullptr;
  delete override_params;
  override_params = nullptr;
  delete saved_params;
  saved_params = nullptr;
  // Vectors whose bytes still lie in the loaded block are left there.
  sense_values.release();
  sense_computed.release();
}

void ai_root_inode::post_unmash() {
  info_node::post_unmash();
  // In a loaded module these fields hold bytes from the resource, not allocations of this process.
  // They are nulled without a delete, and before init, which would otherwise try to delete them.
  flags = nullptr;
  override_params = nullptr;
  saved_params = nullptr;
  init();
}

void ai_root_inode::release_members() {
  free_members();
  info_node::release_members();
}

void ai_root_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  // The base part comes first, then the vectors in their layout order, each with its count ahead
  // of its elements.
  info_node::unmash(info, owner_object, section);
  sense_values.unmash_count(info, owner_object, section);
  sense_values.unmash(info, owner_object, section);
  sense_computed.unmash_count(info, owner_object, section);
  sense_computed.unmash(info, owner_object, section);
}

void ai_root_inode::init() {
  delete flags;
  flags = new ai_flag_set(this);
  // In pack mode both caches keep the size they already have.
  if (!pack_mode) {
    const uint32_t senses = slim_cached_sense_count();
    size_cache(sense_values, senses);
    size_cache(sense_computed, senses);
  }
  actor_defaults = nullptr;
  delete override_params;
  override_params = nullptr;
  delete saved_params;
  saved_params = nullptr;
}

void ai_root_inode::save_parameters() {
  // Deleting first is fine because the active list is either the override or the module's own
  // list, never saved_params itself.
  delete saved_params;
  saved_params = copy_of(active_params());
}

// Goes back to the parameters of the last save_parameters. Set a value to 5, save, set it to 7 and
// rebind: it reads 5 again. The saved list is kept, so this can be repeated; if nothing was ever
// saved, the module's own list becomes active with whatever was written to it.
void ai_root_inode::rebind() {
  actor_defaults = nullptr;
  delete override_params;
  override_params = nullptr;
  if (saved_params != nullptr) override_params = copy_of(*saved_params);
  // The flag set is filled again from the restored parameters on next use.
  delete flags;
  flags = new ai_flag_set(this);
}

void ai_root_inode::frame_advance(float) {
  // Only the marks are cleared; sense_values keeps last frame's bytes.
  for (uint8_t& b : sense_computed) b = 0;
}

const param_list* ai_root_inode::get_actor_defaults() {
  if (actor_defaults == nullptr && default_values_lookup != nullptr) {
    // The name is read from the module's own list, so an override cannot redirect the defaults.
    const char* name = params().get_string(default_values_top_level, "dvx_generic_actor_defaults", nullptr);
    actor_defaults = default_values_lookup(compute_string_hash(name));
  }
  return actor_defaults;
}

float ai_root_inode::get_float_param(uint32_t name, bool* missing) {
  return query(*this, name, missing, 0.0f,
               [](const param_list& l, uint32_t n, bool* found) { return l.get_float(n, 0.0f, found); });
}

int32_t ai_root_inode::get_int_param(uint32_t name, bool* missing) {
  return query(*this, name, missing, int32_t{0},
               [](const param_list& l, uint32_t n, bool* found) { return l.get_int(n, 0, found); });
}

vector3d ai_root_inode::get_vector3d_param(uint32_t name, bool* missing) {
  return query(*this, name, missing, vector3d{0.0f, 0.0f, 0.0f}, [](const param_list& l, uint32_t n, bool* found) {
    vector3d v;
    l.get_vector3d(&v, n, nullptr, found);
    return v;
  });
}

// Unlike the numeric queries, this never asks the actor defaults. Callers may index the result
// without a null test, as has_weapon_name does.
const char* ai_root_inode::get_string_param(uint32_t name) const {
  const char* text = active_params().get_string(name, "", nullptr);
  return text != nullptr ? text : "";
}

const char* ai_root_inode::get_grapple_react_cat(int32_t number) const {
  static constexpr const char* names[] = {"grapple_01_react_cat", "grapple_02_react_cat", "grapple_03_react_cat",
                                          "grapple_04_react_cat", "grapple_05_react_cat"};
  if (number < 1 || number > 5) return "";
  // Numbers start at 1, so number 3 reads names[2]. This reads the module's own list even while an
  // override is active.
  const char* text = params().get_string(compute_string_hash(names[number - 1]), "", nullptr);
  return text != nullptr ? text : "";
}

const char* ai_root_inode::get_weapon_name(int32_t slot) const {
  static constexpr const char* names[] = {"weapon_name_00", "weapon_name_01", "weapon_name_02", "weapon_name_03"};
  if (slot < 0 || slot > 3) return "";
  // Slots start at 0 here, and the text comes from the active list, so an override can change it.
  return get_string_param(compute_string_hash(names[slot]));
}

void ai_root_inode::set_float_param(uint32_t name, float value) {
  if (name != 0) active_params().set_float(name, value);
}
void ai_root_inode::set_int_param(uint32_t name, int32_t value) {
  if (name != 0) active_params().set_int(name, value);
}
void ai_root_inode::set_vector3d_param(uint32_t name, const vector3d& value) {
  if (name != 0) active_params().set_vector3d(name, value);
}
void ai_root_inode::set_string_param(uint32_t name, const char* text) {
  if (name != 0) active_params().set_string(name, text);
}
void ai_root_inode::set_hash_param(uint32_t name, string_hash value) {
  if (name != 0 && value.value != 0) active_params().set_hash(name, value.value);
}

bool ai_root_inode::peek_flag(int32_t index) const {
  if (flags == nullptr || index < 0 || index >= static_cast<int32_t>(ai_flag_set::word_count * 32)) return false;
  // Index 37 is bit 5 of word 1. The range test above also keeps negative indexes out, which would
  // give a negative shift.
  return (flags->words[index / 32] >> (index % 32) & 1u) != 0;
}

void ai_root_inode::poke_flag(int32_t index, bool on) {
  if (flags == nullptr || index < 0 || index >= static_cast<int32_t>(ai_flag_set::word_count * 32)) return;
  const uint32_t bit = 1u << (index % 32);
  if (on)
    flags->words[index / 32] |= bit;
  else
    flags->words[index / 32] &= ~bit;
}

ai_basic_inode* ai_root_inode::as_basic() {
  return is_a(ai_basic_inode::mash_class_hash) ? static_cast<ai_basic_inode*>(this) : nullptr;
}

// ---- target slots ----------------------------------------------------------------------------

namespace {

// True only for the slots kept in target_slots; the hero, the actor itself and the patrol have
// their own branches and must never index that array.
bool ordinary_slot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(ai_basic_inode::slot_count); }

// The slot tables are read by other owners' controllers on other job
// threads. The module's loaded layout has no room for a lock, so each
// module's table is guarded by one of a fixed set of recursive locks chosen
// by its address; an accessor holds it only for its own table, never while
// it reaches into another module, so two modules sharing a lock cannot
// wait on each other.
constexpr uint32_t slot_lock_count = 64;

std::recursive_mutex& slot_lock_of(const ai_root_inode* node) {
  static std::recursive_mutex locks[slot_lock_count];
  const uintptr_t a = reinterpret_cast<uintptr_t>(node);
  // The low four address bits are dropped because aligned objects share them. For example, address
  // 0x12340 gives 0x1234 ^ 0x48 = 0x127c, and modulo 64 that is lock 60.
  return locks[(a >> 4 ^ a >> 10) % slot_lock_count];
}

using slot_guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// A caller that holds this around get_target and its use of the returned pointer keeps another
// thread's set or clear from deleting the target in between. The lock is recursive, so accessors
// can still be called meanwhile.
std::recursive_mutex& ai_root_inode::slot_lock() const { return slot_lock_of(this); }

ai_simple_target_entity* ai_root_inode::get_own_target() {
  ai_basic_inode* basic = as_basic();
  if (basic == nullptr) return nullptr;
  entity_base* a = get_actor();
  // Once the actor is gone its target is deleted, so a pointer from an earlier call must not be
  // kept across calls.
  if (a == nullptr || !a->is_alive()) {
    delete basic->own_target;
    basic->own_target = nullptr;
    return nullptr;
  }
  if (basic->own_target == nullptr) basic->own_target = new ai_simple_target_entity(a->handle);
  return basic->own_target;
}

uint32_t ai_root_inode::get_target_type(int32_t slot) {
  // Without a hero the hero slot names nothing.
  if (slot == -1) return get_hero_target()->get_kind();
  ai_basic_inode* basic = as_basic();
  if (basic == nullptr) return ai_target_invalid;
  if (slot == -2) {
    ai_simple_target_entity* own = get_own_target();
    return own != nullptr ? own->get_kind() : ai_target_invalid;
  }
  if (slot == ai_basic_inode::patrol_slot) {
    ai_simple_target_patrol* patrol = basic->target_collection;
    if (patrol == nullptr) return ai_target_invalid;
    slot_guard held(slot_lock_of(this));
    // Gone members are dropped before the current one is asked for, so a patrol with none left
    // reads as invalid.
    patrol->remove_invalid();
    return patrol->get_current() != nullptr ? patrol->get_kind() : ai_target_invalid;
  }
  if (!ordinary_slot(slot)) return ai_target_invalid;
  // A read never deletes a gone target: another owner's controller may be
  // reading this table. The gone target reads as none and is replaced by
  // the next write of the slot.
  slot_guard held(slot_lock_of(this));
  const ai_simple_target* t = basic->target_slots[slot];
  return t != nullptr ? t->get_kind() : ai_target_invalid;
}

ai_simple_target* ai_root_inode::get_target(int32_t slot) {
  if (slot == -1) return get_hero_target();
  ai_basic_inode* basic = as_basic();
  if (basic == nullptr) return nullptr;
  if (slot == -2) return get_own_target();
  // This is the patrol object itself, even when it is empty; get_target_entity looks at its
  // current member instead.
  if (slot == ai_basic_inode::patrol_slot) return basic->target_collection;
  if (!ordinary_slot(slot)) return nullptr;
  slot_guard held(slot_lock_of(this));
  ai_simple_target* t = basic->target_slots[slot];
  return t != nullptr && t->get_kind() != ai_target_invalid ? t : nullptr;
}

entity_base* ai_root_inode::get_target_entity(int32_t slot) {
  if (slot == -1) return get_hero_target()->get_entity();
  ai_basic_inode* basic = as_basic();
  if (basic == nullptr) return nullptr;
  if (slot == -2) {
    ai_simple_target_entity* own = get_own_target();
    return own != nullptr ? own->get_entity() : nullptr;
  }
  if (slot == ai_basic_inode::patrol_slot) {
    ai_simple_target* c = basic->target_collection != nullptr ? basic->target_collection->get_current() : nullptr;
    return c != nullptr && c->get_kind() == ai_target_entity ? static_cast<ai_simple_target_entity*>(c)->get_entity()
                                                             : nullptr;
  }
  if (!ordinary_slot(slot)) return nullptr;
  slot_guard held(slot_lock_of(this));
  // The check and the cast below share one hold of the lock, so the slot cannot change kind
  // between them. Locations and waypoint entities answer null.
  if (get_target_type(slot) != ai_target_entity) return nullptr;
  return static_cast<ai_simple_target_entity*>(basic->target_slots[slot])->get_entity();
}

bool ai_root_inode::target_is_actor(int32_t slot) {
  if (get_target_type(slot) != ai_target_entity) return false;
  entity_base* e = get_target_entity(slot);
  return e != nullptr && e->is_actor();
}

vector3d& ai_root_inode::get_target_position(vector3d& out, int32_t slot) {
  // A slot without a target leaves the origin in out, which looks the same as a target standing
  // there.
  out = vector3d{0.0f, 0.0f, 0.0f};
  ai_simple_target* t = get_target(slot);
  if (t != nullptr) t->get_position(out);
  return out;
}

void ai_root_inode::set_target_entity(int32_t slot, entity_base* entity) {
  ai_basic_inode* basic = as_basic();
  if (basic == nullptr || !ordinary_slot(slot)) return;
  slot_guard held(slot_lock_of(this));
  const uint32_t kind = get_target_type(slot);
  ai_simple_target*& t = basic->target_slots[slot];
  const uint32_t handle = entity != nullptr ? entity->handle : 0;
  if (kind == ai_target_entity) {
    // The object is reused, so pointers to it stay valid and now name the new entity. A null
    // entity stores handle 0 and does not empty the slot; clear_target does that.
    static_cast<ai_simple_target_entity*>(t)->handle = handle;
    return;
  }
  // Reached for an empty slot, a gone target or another kind. As t is a reference to the slot, the
  // assignment below fills the table directly.
  delete t;
  t = new ai_simple_target_entity(handle);
}

bool ai_root_inode::set_target_entity_if_kind(int32_t slot, entity_base* entity, uint32_t when_kind) {
  // Checked here because set_target_entity refuses such slots silently, and this would then report
  // a write that never happened. Passing ai_target_invalid as when_kind fills a slot only while it
  // is empty or its target is gone.
  if (as_basic() == nullptr || !ordinary_slot(slot)) return false;
  slot_guard held(slot_lock_of(this));
  if (get_target_type(slot) != when_kind) return false;
  set_target_entity(slot, entity);
  return true;
}

void ai_root_inode::set_target_location(int32_t slot, const vector3d& position) {
  ai_basic_inode* basic = as_basic();
  if (basic == nullptr || !ordinary_slot(slot)) return;
  slot_guard held(slot_lock_of(this));
  const uint32_t kind = get_target_type(slot);
  ai_simple_target*& t = basic->target_slots[slot];
  if (kind == ai_target_location) {
    static_cast<ai_simple_target_location*>(t)->position = position;
    return;
  }
  // The old target dies before position is read, so position must not refer to a member of it.
  delete t;
  t = new ai_simple_target_location(position);
}

void ai_root_inode::copy_target(int32_t slot, ai_simple_target* source) {
  // A patrol hands over its current member; a member is never a patrol, so
  // the step repeats at most once.
  slot_guard held(slot_lock_of(this));
  // A patrol uses the first round to step to its current member and the second to copy it. If the
  // patrol has no current member, source becomes null and the slot keeps what it had.
  for (int hops = 0; source != nullptr && hops < 2; ++hops) {
    vector3d p;
    switch (source->get_kind()) {
      case ai_target_entity:
        // The entity is fetched before the setter runs, so source may be the very target that this
        // slot holds.
        set_target_entity(slot, static_cast<ai_simple_target_entity*>(source)->get_entity());
        return;
      case ai_target_location:
      case ai_target_waypoint_location:
        set_target_location(slot, source->get_position(p));
        return;
      case ai_target_waypoint_entity:
        // A waypoint whose entity is gone cannot name one: the slot is left.
        if (entity_base* e = static_cast<ai_simple_target_entity*>(source)->get_entity()) set_target_entity(slot, e);
        return;
      case ai_target_patrol:
        source = static_cast<ai_simple_target_patrol*>(source)->get_current();
        break;
      default:
        return;
    }
  }
}

void ai_root_inode::clear_target(int32_t slot) {
  ai_basic_inode* basic = as_basic();
  if (basic == nullptr) return;
  // Another actor's behaviour may clear this table (the patrol too) while
  // the owner's own works on it.
  slot_guard held(slot_lock_of(this));
  if (slot == ai_basic_inode::patrol_slot) {
    // The patrol is emptied but the object stays, whereas an ordinary slot loses its target
    // object.
    if (basic->target_collection != nullptr) basic->target_collection->clear();
    return;
  }
  if (!ordinary_slot(slot)) return;
  delete basic->target_slots[slot];
  // Must follow the delete within the same hold of the lock, since readers tell an empty slot by
  // its null pointer.
  basic->target_slots[slot] = nullptr;
}
