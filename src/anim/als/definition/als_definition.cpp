/*
 * Turns a loaded animation definition into usable records, checks it and later releases what it
 * holds. The unmash methods walk the block in stored order, setting pointers and lists to the
 * places where the data lies; post_unmash then makes the records ready for use, and
 * release_members undoes that at the end. Each level passes the call down, from the definition to
 * its machines, and from those to states, categories and groups. The check runs between the walk
 * and post_unmash, so it reads plain fields.
 */
#include "anim/als/definition/als_definition.h"

#include <cstdio>
#include <cstring>

#include "anim/als/animation_logic_system.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/definition/als_scripted_records.h"
#include "core/debug/debug.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"

namespace als {

namespace {

// The fixed 40- and 64-byte records of a state: plain blocks, 4-aligned,
// never called through (the 40-byte ones are the state's attack volumes,
// als_attack_volume.h, whose first word is a member name); the vector does
// not own them.
void unmash_fixed_list(mash_ptr_vector<mash_virtual_base>& list, uint32_t record_size, mash_info& info,
                       uint32_t section) {
  list.unmash_count(info, nullptr, section);
  list.data = nullptr;
  if (list.count != 0) {
    list.data = reinterpret_cast<mash_virtual_base**>(info.take_array(section, 4, list.count, 4));
    if (list.data == nullptr) {
      // Without the pointer array the list must read as empty, or a later loop would go through
      // null.
      list.count = 0;
    } else {
      for (uint32_t i = 0; i < list.count; ++i) {
        uint8_t* record = info.take(section, 4, record_size);
        if (record == nullptr) {
          // Keeps the records already placed: with a count of 5 and a failure at i = 3, the count
          // becomes 3 and slots 0 to 2 stay valid.
          list.count = i;
          break;
        }
        list.data[i] = reinterpret_cast<mash_virtual_base*>(record);
      }
    }
  }
  list.capacity = list.count;
  list.owns_elements = 0;
  // Distance in bytes from the list itself to the read position after its records: a list at
  // 0x1000 with the reader at 0x10C0 gives 0xC0.
  list.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                               reinterpret_cast<uintptr_t>(&list));
}

// Reads the count, then the elements, and marks the vector as owner last, so that clear() later
// destroys the elements.
template <class T>
void unmash_owned_vector(mash_ptr_vector<T>& v, mash_info& info, void* owner, uint32_t section) {
  v.unmash_count(info, owner, section);
  v.unmash(info, owner, section);
  v.owns_elements = 1;
}

// A parameter list behind its presence byte: 32 bytes, 8-aligned.
void unmash_param_pointer(param_list*& slot, mash_info& info, void* owner, uint32_t section) {
  // Cleared first, so an absent list and a failed take both leave null, which the other methods
  // test for.
  slot = nullptr;
  if (!info.read_presence()) return;
  auto* p = reinterpret_cast<param_list*>(info.take(section, 8, sizeof(param_list)));
  if (p == nullptr) return;
  p->unmash(info, owner, section);
  slot = p;
}

// Binary search, so the vector must be in ascending unsigned order of name. With names 10, 20, 30,
// 40, a search for 25 tries 30, then 20, and ends with null. A null element met on the way also
// ends the search as not found.
template <class T>
T* find_by_name(const mash_ptr_vector<T>& v, uint32_t name_hash) {
  if (v.data == nullptr) return nullptr;
  uint32_t lo = 0;
  uint32_t hi = v.count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    T* at = v.data[mid];
    if (at == nullptr) return nullptr;
    if (name_hash < at->name)
      hi = mid;
    else if (name_hash > at->name)
      lo = mid + 1;
    else
      return at;
  }
  return nullptr;
}

constexpr uint32_t blends_list_hash = mash_name_hash("als::animation_blends_list");

}  // namespace

// ---- state ----

state::~state() {
  // Parameters and blends are left alone here; release_members is what releases them.
  events.clear();
  pre_events.clear();
  fixed_40.clear();
  fixed_64_a.clear();
  fixed_64_b.clear();
}

void state::unmash(mash_info& info, void* owner, uint32_t section) {
  // The order of these reads is the stored order, not that of the members: blends sits before the
  // fixed lists in the record but is read after them. Swapping two reads would shift everything
  // that follows.
  unmash_owned_vector(events, info, this, section);
  unmash_owned_vector(pre_events, info, this, section);
  unmash_fixed_list(fixed_40, 40, info, section);
  unmash_fixed_list(fixed_64_a, 64, info, section);
  unmash_fixed_list(fixed_64_b, 64, info, section);
  unmash_param_pointer(parameters, info, this, section);
  // The blends list is read by its class (refused when the stored class is
  // not a blends list).
  blends = nullptr;
  if (info.read_presence())
    blends = reinterpret_cast<animation_blends_list*>(mash_read_object(info, blends_list_hash, this, section));
}

void state::post_unmash() {
  events.post_unmash_elements();
  pre_events.post_unmash_elements();
  if (parameters != nullptr) parameters->reset();
  // The call returns the object to use from now on, so the pointer is replaced.
  if (blends != nullptr)
    blends = reinterpret_cast<animation_blends_list*>(
        mash_construct_loaded(reinterpret_cast<mash_virtual_base*>(blends)));
}

void state::release_members() {
  events.clear();
  pre_events.clear();
  fixed_40.clear();
  fixed_64_a.clear();
  fixed_64_b.clear();
  // The list lies inside the loaded block, so it is released in place and not deleted.
  if (parameters != nullptr) parameters->release();
  if (blends != nullptr) reinterpret_cast<mash_virtual_base*>(blends)->release_members();
}

// ---- category ----

category::~category() {}

void category::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_param_pointer(parameters, info, this, section);
}

void category::post_unmash() {
  if (parameters != nullptr) parameters->reset();
}

void category::release_members() {
  if (parameters != nullptr) parameters->release();
}

// ---- machine definitions ----

void state_machine_shared::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_owned_vector(states, info, this, section);
  unmash_owned_vector(categories, info, this, section);
  unmash_owned_vector(groups, info, this, section);
}

void state_machine_shared::post_unmash() {
  states.post_unmash_elements();
  categories.post_unmash_elements();
  groups.post_unmash_elements();
}

void state_machine_shared::release_members() {
  states.clear();
  categories.clear();
  groups.clear();
}

state* state_machine_shared::find_state(uint32_t name_hash) const { return find_by_name(states, name_hash); }

category* state_machine_shared::find_category(uint32_t name_hash) const {
  return find_by_name(categories, name_hash);
}

// ---- animation set ----

void animation_set::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_owned_vector(meta_anims, info, this, section);
}

void animation_set::post_unmash() {
  meta_anims.post_unmash_elements();
}

void animation_set::release_members() { meta_anims.clear(); }

// ---- the whole definition ----

void animation_logic_system_shared::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_owned_vector(layers, info, this, section);
  mash_read_object_pointer(base, info, this, section);
  mash_read_fixed_pointer(anim_set, info, this, section);
}

void animation_logic_system_shared::post_unmash() {
  header = 0;
  layers.post_unmash_elements();
  if (base != nullptr) base = static_cast<state_machine_shared*>(mash_construct_loaded(base));
  // animation_set has no virtual functions, so it needs no construction step like the one for
  // base.
  if (anim_set != nullptr) anim_set->post_unmash();
}

void animation_logic_system_shared::release_members() {
  // The wrappers point into this definition's meta animations; a definition
  // loaded later at the same address must not find them.
  release_meta_anim_wrappers(this);
  layers.clear();
  if (base != nullptr) base->release_members();
  if (anim_set != nullptr) anim_set->release_members();
}

bool animation_logic_system_shared::check_loaded(char* why, uint32_t why_size) const {
  return als_definition_check(*this, why, why_size);
}

// ---- checks ----

bool als_definition_check(const animation_logic_system_shared& definition, char* why, uint32_t why_size) {
  for (uint32_t i = 0; i < definition.layers.count; ++i) {
    const layer_state_machine_shared* layer = definition.layers.data[i];
    if (layer == nullptr) continue;
    // Reads the field, not the virtual get_layer_id, because post_unmash has not run yet. Id 14
    // passes and 15 is refused; the first failure ends the check, so `why` describes that one
    // alone.
    if (layer->layer_id >= 15) {
      std::snprintf(why, why_size, "layer %u has layer id %u (ids run below 15)", i, layer->layer_id);
      return false;
    }
    if (!als_transition_groups_check(*layer, why, why_size)) return false;
  }
  if (definition.base != nullptr && !als_transition_groups_check(*definition.base, why, why_size)) return false;
  return true;
}

void bind_als_definition_mash_classes() {
  // Binds the concrete classes: state and category have pure virtual methods, so their scripted
  // subclasses stand here instead.
  mash_bind_class<state_machine_shared>();
  mash_bind_class<layer_state_machine_shared>();
  mash_bind_class<scripted_state>();
  mash_bind_class<base_layer_scripted_state>();
  mash_bind_class<scripted_category>();
  mash_bind_class<scripted_trans_group>();
  mash_bind_class<animation_event>();
  mash_bind_class<animation_event_with_param>();
  bind_param_mash_classes();
}

}  // namespace als
