/*
 * Turns animation names into library animations and lets states play meta animations in their
 * place. On loading, unmash lays out a meta animation's arrays from the image and post_unmash
 * resolves the entries and puts their pointers under watch; release_members ends that watch. A
 * state's name goes through resolve_state_animation, which yields a wrapper or a library
 * animation. The wrapper's create_instance forwards to the shared target, which fills the slot
 * with a library instance or a meta instance. Because targets are shared, a file-name animation
 * holds the result for the owner resolved last, so resolving must come just before creating.
 */
#include "anim/als/meta/als_meta_anim.h"

#include <atomic>
#include <cstring>

#include "anim/als/computed/als_game_source.h"
#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "core/strings/text_utils.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

namespace als {

namespace {

uint32_t force_looping_hash() {
  // Hashed once, on the first call; later calls reuse the static value.
  static const uint32_t hash = compute_string_hash("force_looping");
  return hash;
}

// The force-looping mark every library instance made for a machine carries.
void mark_force_looping(nalAnimInstance* instance, state_machine* machine) {
  if (!instance) return;
  // The default of 0 means that a machine without the parameter gets its instances unmarked.
  bool on = als_game_source().int_param(machine, force_looping_hash(), 0) != 0;
  instance->force_looping = on ? 1 : 0;
}

// The text of a name field, terminated within its bytes.
void bounded_text(char* out, const char* text, uint32_t max_length) {
  // A field filled to its last byte has no terminator, so the scan stops at max_length. The output
  // needs max_length + 1 bytes.
  uint32_t n = 0;
  while (n < max_length && text[n] != '\0') ++n;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// The lower-cased copy's hash; compute_string_hash folds only A-Z, which
// is exactly what the copy lowers.
uint32_t name_key(const char* text) {
  char* lowered = nullptr;
  lower_case_copy(&lowered, text);
  // If no copy was made, the original text is hashed instead; the key is the same because the hash
  // folds case itself.
  uint32_t key = compute_string_hash(lowered ? lowered : text);
  if (lowered) heap_free(lowered);
  return key;
}

nalAnim* find_in_slot(resource_pack_slot* slot, uint32_t key, bool* ready) {
  // The flag is only ever cleared here, never set, so a caller that wants a meaningful answer must
  // start it at true.
  if (!slot || !slot->is_searchable()) {
    if (ready) *ready = false;
    return nullptr;
  }
  // The scope must be alive during the lookup, as it makes the search run in this slot's context.
  resource_context_scope scope(slot);
  return als_game_source().find_animation(key);
}

// An entry may resolve to another pack's copy of its animation (the newest
// copy of a name wins); when that pack goes the entry takes the copy still
// loaded, or none, as the instances made from it do.
void resolve_entry(als_meta_anim_entry& entry) {
  entry.anim = meta_entry_find(entry.name.text, sizeof(entry.name.text));
  // The watch takes the address of the field, so the entry must not move while watched, and
  // forget_entry must run before its memory goes.
  nal_watch_anim_ref(&entry.anim);
}

void forget_entry(als_meta_anim_entry& entry) { nal_unwatch_anim_ref(&entry.anim); }

}  // namespace

nalAnim* meta_entry_find(const char* text, uint32_t max_length) {
  char name[64];
  // Leaves room for the terminator: a limit of 100 becomes 63, while shorter limits pass
  // unchanged.
  if (max_length >= sizeof(name)) max_length = sizeof(name) - 1;
  bounded_text(name, text, max_length);
  return als_game_source().find_animation(name_key(name));
}

nalAnim* nal_find_animation_in_slot(resource_pack_slot* slot, bool* found, const char* name) {
  return find_in_slot(slot, name_key(name ? name : ""), found);
}

nalAnim* find_animation_in_partitions(uint32_t partition, const char* name, bool every_slot, bool* ready) {
  return find_key_in_partitions(partition, name_key(name), every_slot, ready);
}

nalAnim* find_key_in_partitions(uint32_t partition, uint32_t key, bool every_slot, bool* ready) {
  resource_partition* p = resource_partition_get(partition);
  // A missing or empty partition returns without touching *ready, so it does not count as an
  // unsearchable slot.
  if (!p || p->slots.empty()) return nullptr;
  if (!every_slot) return find_in_slot(resource_partition_first_slot(partition), key, ready);
  // A slot that cannot be searched clears *ready but does not stop the loop, so a later slot may
  // still supply the animation.
  for (worldly_pack_slot* slot : p->slots)
    if (nalAnim* anim = find_in_slot(slot, key, ready)) return anim;
  return nullptr;
}

als_nal_meta_anim* find_meta_anim(als_nal_meta_anim* const* wrappers, uint32_t count, const hashed_name& name,
                                  entity_base* owner) {
  for (uint32_t i = 0; i < count; ++i) {
    als_nal_meta_anim* w = wrappers[i];
    // Compares the stored hash and all the text bytes, so unlike the library lookups this match is
    // sensitive to case. The first match wins.
    if (!w || std::memcmp(&w->name, &name, sizeof(hashed_name)) != 0) continue;
    if (w->needs_owner_resolution()) w->resolve_for_owner(owner);
    return w;
  }
  return nullptr;
}

state_animation resolve_state_animation(als_nal_meta_anim* const* wrappers, uint32_t count, const hashed_name& name,
                                        entity_base* owner, bool* ready) {
  if (ready) *ready = true;
  if (wrappers) {
    // A matching wrapper ends the search even if its own animation was not found, so it hides a
    // library animation of the same name.
    if (als_nal_meta_anim* w = find_meta_anim(wrappers, count, name, owner)) return {nullptr, w};
  }
  char text[sizeof(name.text) + 1];
  bounded_text(text, name.text, sizeof(name.text));
  // The key is computed from the text; the hash stored in the name is not used.
  if (nalAnim* anim = als_game_source().find_animation(name_key(text))) return {anim, nullptr};
  // The packs that hold shared animations, in the order they are preferred.
  static constexpr struct {
    uint32_t partition;
    bool every_slot;
  } searched[] = {{3, false}, {10, false}, {6, false}, {7, true}};
  // The first hit wins, and *ready keeps any failure met on the way: if partition 3's first slot
  // is unsearchable and partition 10 has the animation, it is returned with *ready false.
  for (const auto& s : searched)
    if (nalAnim* anim = find_animation_in_partitions(s.partition, text, s.every_slot, ready)) return {anim, nullptr};
  return {nullptr, nullptr};
}

// ---- the base ----

bool als_meta_anim_base::is_looping() const {
  // Goes through the virtual get_animation, so the subclass chooses which animation speaks for the
  // whole; without one the answer is false.
  const nalAnim* anim = get_animation();
  return anim && (anim->flags & nal_anim_looping) != 0;
}

float als_meta_anim_base::get_duration() const {
  const nalAnim* anim = get_animation();
  return anim ? anim->duration : 0.0f;
}

const nalSkeleton* als_meta_anim_base::get_skeleton() const {
  const nalAnim* anim = get_animation();
  if (!anim) return nullptr;
  // Another thread may be binding the animation right now.
  return std::atomic_ref<const nalSkeleton* const>(anim->skeleton).load(std::memory_order_relaxed);
}

// ---- one animation by file name ----

void als_meta_anim_by_filename::unmash(mash_info& info, void*, uint32_t section) {
  file_name.unmash(info, this, section);
}

void als_meta_anim_by_filename::post_unmash() {
  file_name.count_instance();
  // The in-place constructor leaves this field as the image had it, so it must be cleared before
  // anyone reads it.
  resolved = nullptr;
}

// Ends the string by an explicit destructor call, so file_name must not be used afterwards.
void als_meta_anim_by_filename::release_members() { file_name.~mString(); }

anim_slot* als_meta_anim_by_filename::create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a,
                                                      uint32_t argument_b, const nalAnim*, const als_meta_anim_base*,
                                                      animation_logic_system*, state_machine* machine) const {
  // Without a resolved animation the slot stays empty.
  out->nal = nal_instance_create(resolved, skeleton, argument_a, argument_b);
  out->meta = nullptr;
  mark_force_looping(out->nal, machine);
  return out;
}

void als_meta_anim_by_filename::resolve_for_owner(entity_base* owner) {
  // The built key's hash covers the whole name (its text keeps only the
  // first 27 characters); the hash folds case as the lower-cased copy does.
  hashed_name built;
  resolve_filename(built, owner);
  nalAnim* anim = als_game_source().find_animation(built.hash);
  if (!anim) {
    // Tries the first slot of partitions 3 and 6, then every slot of 7. Partition 10, which
    // resolve_state_animation also tries, is not searched here.
    anim = find_key_in_partitions(3, built.hash, false, nullptr);
    if (!anim) anim = find_key_in_partitions(6, built.hash, false, nullptr);
    if (!anim) anim = find_key_in_partitions(7, built.hash, true, nullptr);
  }
  // Stored even when null, so a failed lookup does not leave the previous owner's animation in
  // place.
  resolved = anim;
}

// ---- linear blend ----

float als_meta_linear_blend::position() const {
  return std::atomic_ref<float>(blend_position).load(std::memory_order_relaxed);
}

void als_meta_linear_blend::set_position(float p) const {
  std::atomic_ref<float>(blend_position).store(p, std::memory_order_relaxed);
}

void als_meta_linear_blend::unmash(mash_info& info, void*, uint32_t section) {
  // The stream holds the count, then the pointer array, then the entries one after another, and
  // the takes must keep that order. Three entries mean three pointers followed by 3 x 40 = 120
  // bytes of records.
  entries.count = info.read_prefix();
  entries.data = nullptr;
  if (entries.count != 0) {
    entries.data = reinterpret_cast<als_meta_anim_entry**>(
        info.take_array(section, 4, entries.count, sizeof(als_meta_anim_entry*)));
    if (!entries.data) {
      // With a count of 0 the loops over the entries never touch the null array.
      entries.count = 0;
    } else {
      for (uint32_t i = 0; i < entries.count; ++i) {
        auto* e = reinterpret_cast<als_meta_anim_entry*>(info.take(section, 8, sizeof(als_meta_anim_entry)));
        if (!e) {
          // A short stream ends the list where it failed.
          entries.count = i;
          break;
        }
        // Overwrites the array element from the image with the record's real address.
        entries.data[i] = e;
      }
    }
  }
  entries.capacity = entries.count;
  entries.owns_elements = 1;
  // Measured after the last take, so it spans from this object to the end of its entries.
  entries.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                                  reinterpret_cast<uintptr_t>(this));
}

void als_meta_linear_blend::post_unmash() {
  // The in-place constructor does not set the position; this gives a loaded blend the same start
  // as a default-constructed one.
  set_position(0.5f);
  resolve_animations();
}

void als_meta_linear_blend::release_members() {
  // The watches must end before the list is reset below, since the entries' addresses are lost
  // with it.
  for (uint32_t i = 0; i < entries.count; ++i)
    if (entries.data[i]) forget_entry(*entries.data[i]);
  // The entries and their pointer array lie in the loaded image.
  entries = {};
}

const nalAnim* als_meta_linear_blend::get_animation() const {
  // The first entry stands for the whole blend, so the base class takes looping, duration and
  // skeleton from it.
  const als_meta_anim_entry* first = entry(0);
  return first ? first->anim : nullptr;
}

void als_meta_linear_blend::resolve_animations() {
  for (uint32_t i = 0; i < entries.count; ++i)
    if (entries.data[i]) resolve_entry(*entries.data[i]);
}

anim_slot* als_meta_linear_blend::create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a,
                                                  uint32_t argument_b, const nalAnim*, const als_meta_anim_base*,
                                                  animation_logic_system* system, state_machine* machine) const {
  // Only the meta half of the slot is filled; the instance is given this shared blend to work
  // from.
  out->nal = nullptr;
  out->meta = alsMetaLinearBlendInstance::create(this, skeleton, argument_a, argument_b, system, machine);
  return out;
}

// ---- swing ----

void als_meta_anim_swing::unmash(mash_info& info, void*, uint32_t section) {
  // No count is read: the stream must hold exactly eight records in a row, 8 x 40 = 320 bytes. The
  // other methods check for null entries.
  entries = reinterpret_cast<als_meta_anim_entry*>(
      info.take_array(section, 8, direction_count, sizeof(als_meta_anim_entry)));
}

void als_meta_anim_swing::post_unmash() { resolve_animations(); }

void als_meta_anim_swing::release_members() {
  if (!entries) return;
  for (uint32_t d = 0; d < direction_count; ++d) forget_entry(entries[d]);
}

void als_meta_anim_swing::resolve_animations() {
  if (!entries) return;
  for (uint32_t d = 0; d < direction_count; ++d) resolve_entry(entries[d]);
}

anim_slot* als_meta_anim_swing::create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a,
                                                uint32_t argument_b, const nalAnim*, const als_meta_anim_base*,
                                                animation_logic_system* system, state_machine* machine) const {
  out->nal = nullptr;
  out->meta = alsMetaAnimSwingInstance::create(this, skeleton, argument_a, argument_b, system, machine);
  return out;
}

// ---- the wrapper ----

als_nal_meta_anim::als_nal_meta_anim(als_meta_anim_base* shared) : target(shared), word_44(0) {
  // The name is copied so that find_meta_anim can match the wrapper without going to its target.
  if (shared) name = shared->name;
}

anim_slot* als_nal_meta_anim::create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a,
                                              uint32_t argument_b, const nalAnim*, const als_meta_anim_base*,
                                              animation_logic_system* system, state_machine* machine) const {
  if (!target) {
    out->nal = nullptr;
    out->meta = nullptr;
    return out;
  }
  // Passes the wrapper itself as the requester, so the target can tell which meta animation the
  // state named.
  return target->create_instance(out, skeleton, argument_a, argument_b, nullptr, this, system, machine);
}

void als_nal_meta_anim::resolve_for_owner(entity_base* owner) {
  if (!target) return;
  target->resolve_for_owner(owner);
  // Copied after the target has resolved, so that a name changed by resolving reaches the wrapper
  // and later lookups compare against it.
  name = target->name;
}

void bind_meta_anim_mash_classes() {
  // Binds the two concrete classes that can be constructed in place; als_meta_anim_by_filename is
  // abstract, so only its subclasses could be bound.
  mash_bind_class<als_meta_linear_blend>();
  mash_bind_class<als_meta_anim_swing>();
}

}  // namespace als
