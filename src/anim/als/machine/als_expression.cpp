/*
 * Picks the morph animation an owner shows while a state plays, and loads and copies the records
 * that describe it. Each frame als_update_state_expression finds the data block among the current
 * state's parameters and hands it to expression_animation_data_apply, which looks up the entry for
 * the animation time. als_set_expression_data compares that entry with the one in the slot and, on
 * a change, has als_expression_choose draw a key for the owner's morph interface. Data holds
 * entries and entries hold expressions, each level owning the next, so unmash and copy_from work
 * down through the levels.
 */
#include "anim/als/machine/als_expression.h"

#include <new>

#include "anim/als/definition/als_blends.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_cloned_pool.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"


namespace als {

namespace {

// Copies the source's elements into the vector as new objects of T, each
// filled by its copy_from; what the vector held before is destroyed. The
// room is reserved for the source's count first, so the copy holds exactly
// that many slots.
template <class T>
void copy_elements(mash_ptr_vector<T>& into, const mash_ptr_vector<T>& from) {
  into.clear();
  into.owns_elements = 1;
  if (from.count == 0) return;
  // If the room cannot be had, the vector stays empty, its old elements already gone.
  if (!into.reserve(from.count)) return;
  for (uint32_t i = 0; i < from.count; ++i) {
    const T* source = from.data[i];
    // Empty slots are skipped, so the copy can end up with fewer elements than the source's count.
    if (source == nullptr) continue;
    T* copy = new T();
    if (copy == nullptr) return;
    copy->copy_from(*source);
    // A copy the vector did not take has no owner yet and must be deleted here. The elements
    // copied so far stay.
    if (into.push_back(copy) == nullptr) {
      delete copy;
      return;
    }
  }
}

}  // namespace


// ---- expression animation ----

void expression_animation::copy_from(const mash_virtual_base& source) {
  if (!source.is_a(mash_class_hash)) return;
  const auto& other = static_cast<const expression_animation&>(source);
  if (&other != this) {
    key_name = other.key_name;
    key_type = other.key_type;
  }
  weight = other.weight;
}

// ---- entry ----

expression_animation_entry::expression_animation_entry()
    : window_start(0.0f), window_end(open_end), unused_float(-1.0f) {
  init_owned_vector(expressions);
}

void expression_animation_entry::unmash(mash_info& info, void* owner, uint32_t section) {
  // The entry names itself as the owner of its expressions; the owner it was called with is not
  // used.
  unmash_owning_vector(expressions, info, this, section);
}

void expression_animation_entry::copy_from(const mash_virtual_base& source) {
  // Copying onto itself would destroy the very expressions it copies.
  if (&source == this || !source.is_a(mash_class_hash)) return;
  const auto& other = static_cast<const expression_animation_entry&>(source);
  window_start = other.window_start;
  window_end = other.window_end;
  unused_float = other.unused_float;
  copy_elements(expressions, other.expressions);
}

float expression_animation_entry::window_bound(float bound, float length) {
  // -0.0 is not below 0 and stays where it is.
  if (bound < 0.0f) {
    bound += length;
    if (bound < 0.0f) bound = 0.0f;
  }
  return bound;
}

// The end is excluded, so windows 0 to 1 and 1 to 2 never both hold the time 1.0. Both bounds are
// resolved against the length on each call, so the same entry fits animations of different
// lengths.
bool expression_animation_entry::window_holds(float time, float length) const {
  return window_bound(window_start, length) <= time && time < window_bound(window_end, length);
}

// ---- data ----

expression_animation_data::expression_animation_data() { init_owned_vector(entries); }

void expression_animation_data::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_owning_vector(entries, info, this, section);
}

void expression_animation_data::copy_from(const mash_virtual_base& source) {
  if (&source == this || !source.is_a(mash_class_hash)) return;
  copy_elements(entries, static_cast<const expression_animation_data&>(source).entries);
}

// Where windows overlap, the earlier entry in the list wins. The result still belongs to the data
// and is valid only as long as the data is.
const expression_animation_entry* expression_animation_data::find_entry(float time, float length) const {
  for (uint32_t i = 0; i < entries.count && entries.data != nullptr; ++i) {
    const expression_animation_entry* e = entries.data[i];
    if (e != nullptr && e->window_holds(time, length)) return e;
  }
  return nullptr;
}

// ---- choice and hand-over ----

resource_key als_expression_choose(const expression_animation_entry* entry) {
  if (entry == nullptr || entry->expressions.data == nullptr) return resource_key();
  const mash_ptr_vector<expression_animation>& list = entry->expressions;
  float sum = 0.0f;
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.data[i] != nullptr && list.data[i]->weight > 0.0f) sum += list.data[i]->weight;
  // Leaving before the draw keeps the rand() sequence untouched when there is nothing to choose.
  if (!(sum > 0.0f)) return resource_key();
  // The draw runs from 0 to 32767, so r runs from 0 to the sum with both ends possible. With
  // weights 1 and 3 the sum is 4: a draw of 8191 gives r just under 1 and takes the first, 8192
  // gives just over 1 and takes the second.
  float r = static_cast<float>(rand()) * (1.0f / 32767.0f) * sum;
  float running = 0.0f;
  for (uint32_t i = 0; i < list.count; ++i) {
    const expression_animation* e = list.data[i];
    // Must skip the same elements as the sum above, or the running total would no longer match the
    // range of r.
    if (e == nullptr || !(e->weight > 0.0f)) continue;
    running += e->weight;
    if (running >= r) return e->get_key();
  }
  return resource_key();
}

bool als_owner_has_morph_interface(actor* owner) {
  return owner != nullptr &&
         entity_get_interface(static_cast<const entity_base*>(owner), interface_type_morph) != nullptr;
}

void als_set_expression_data(als_expression_slot& slot, actor* owner, const expression_animation_entry* entry) {
  if (entry == slot.current) return;
  // Stored before the interface check, so an owner that gains a morph interface later gets nothing
  // for this entry until the entry changes.
  slot.current = entry;
  if (!als_owner_has_morph_interface(owner)) return;
  // A null entry yields the empty key, so clearing the entry also puts the owner back to the
  // default expression.
  als_owner().set_expression_anim(owner, als_expression_choose(entry));
}

void expression_animation_data_apply(const expression_animation_data* data, als_expression_slot& slot, actor* owner,
                                     float time, float length) {
  if (data == nullptr) {
    als_set_expression_data(slot, owner, nullptr);
    return;
  }
  const expression_animation_entry* entry = data->find_entry(time, length);
  if (entry != nullptr) {
    als_set_expression_data(slot, owner, entry);
    return;
  }
  // Goes past als_set_expression_data so that the slot is left alone. Nothing remembers that the
  // key was sent, so it goes out again on each call while no window holds the time.
  if (als_owner_has_morph_interface(owner)) als_owner().set_expression_anim(owner, resource_key());
}

void als_update_state_expression(als_expression_slot& slot, const state_machine* base, actor* owner) {
  static const uint32_t parameter = compute_string_hash("expression_animation_data");
  const state* current = base != nullptr ? base->get_current_state() : nullptr;
  const param_block_creatable_class* block =
      current != nullptr && current->parameters != nullptr ? current->parameters->get_class_plain(parameter) : nullptr;
  // A parameter of this name may hold a block of another class; the check is what permits the cast
  // below.
  if (block == nullptr || !block->is_a(expression_animation_data::mash_class_hash)) {
    als_set_expression_data(slot, owner, nullptr);
    return;
  }
  // The base machine cannot be null here, since a block is only found through its current state.
  expression_animation_data_apply(static_cast<const expression_animation_data*>(block), slot, owner,
                                  base->get_anim_time(), base->get_anim_length());
}

// ---- binding ----

void bind_als_expression_mash_classes() {
  mash_bind_class<expression_animation>();
  mash_bind_class<expression_animation_entry>();
  mash_bind_class<expression_animation_data>();
  mash_bind_class<animation_blend>();
  mash_bind_class<animation_blends_list>();
  mash_bind_class<cloned_anim_pool>();
  // The factory makes an empty block from a class hash, which copy_from then fills when a
  // parameter list is duplicated. Only the two classes used as parameter blocks need this; entries
  // and expressions are created by the records that own them.
  param_block_factory_set(expression_animation_data::mash_class_hash,
                          []() -> param_block_creatable_class* { return new expression_animation_data(); });
  param_block_factory_set(cloned_anim_pool::mash_class_hash,
                          []() -> param_block_creatable_class* { return new cloned_anim_pool(); });
}

}  // namespace als
