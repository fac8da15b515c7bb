// Meta animations of the animation logic system: objects a state plays in
// place of one library animation, deciding at play time which animations
// they stand for and how those combine. They are loaded with the logic
// system's definition, fixed up in place and shared by every actor that uses
// it; each state machine reaches a shared one through a wrapper.
//
// Kinds: one animation whose name is built from its owner (by a subclass),
// a row of animations blended along one value, eight swing directions, and
// the wrapper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strings/hashed_name.h"
#include "core/strings/mstring.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_virtual_base.h"

class entity_base;
struct nalAnim;
struct nalSkeleton;
struct anim_slot;

class resource_pack_slot;

namespace als {

class animation_logic_system;
class state_machine;

// One named animation of a linear blend or a swing. Its first word is the
// name's hash as the writer stored it; the name is resolved from the text
// alone, so nothing reads that word.
struct als_meta_anim_entry {
  hashed_name name;
  nalAnim* anim;  // resolved after loading; null when not found
  uint32_t word_36;
};
static_assert(sizeof(als_meta_anim_entry) == 40);
static_assert(offsetof(als_meta_anim_entry, anim) == 32);

class als_meta_anim_base : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "als::als_meta_anim_base";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::als_meta_anim_base");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }

  als_meta_anim_base() : word_4(0), name() {}
  explicit als_meta_anim_base(mash_in_place_t t) : mash_virtual_base(t) {}

  virtual const hashed_name* get_name() const { return &name; }
  // The library animation that represents the meta animation, or none.
  virtual const nalAnim* get_animation() const = 0;
  virtual bool is_looping() const;
  virtual float get_duration() const;
  virtual const nalSkeleton* get_skeleton() const;
  // Writes the slot a controller's track plays (empty when nothing could be
  // made) and returns it. `anim` and `requester` are what the caller plays
  // on behalf of: none and the meta animation the state named.
  virtual anim_slot* create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a,
                                     uint32_t argument_b, const nalAnim* anim, const als_meta_anim_base* requester,
                                     animation_logic_system* system, state_machine* machine) const = 0;
  virtual bool needs_owner_resolution() const { return false; }
  virtual void resolve_for_owner(entity_base*) {}
  virtual void resolve_animations() {}

  uint32_t word_4;  // neither read nor written by meta animations
  hashed_name name;  // the key a state machine finds it by
};
static_assert(offsetof(als_meta_anim_base, name) == 8);
static_assert(sizeof(als_meta_anim_base) == 40);

// One animation whose file name a subclass builds from the owner.
class als_meta_anim_by_filename : public als_meta_anim_base {
 public:
  using mash_base_class = als_meta_anim_base;
  static constexpr const char* mash_class_name = "als::als_meta_anim_by_filename";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::als_meta_anim_by_filename");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<als_meta_anim_base>(hash); }

  als_meta_anim_by_filename() : resolved(nullptr), file_name() {}
  explicit als_meta_anim_by_filename(mash_in_place_t t)
      : als_meta_anim_base(t), file_name(mString::in_place_tag{}) {}

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  const nalAnim* get_animation() const override { return resolved; }
  anim_slot* create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a, uint32_t argument_b,
                             const nalAnim* anim, const als_meta_anim_base* requester, animation_logic_system* system,
                             state_machine* machine) const override;
  bool needs_owner_resolution() const override { return true; }
  // Builds the owner's name and looks it up: the loaded animations first,
  // then the packs of the partitions that hold shared animations.
  void resolve_for_owner(entity_base* owner) override;

  // The name of the animation to play for this owner; the empty key when
  // there is none. (Its other description calls it build_file_name.)
  virtual void resolve_filename(hashed_name& out, entity_base* owner) = 0;

  nalAnim* resolved;  // none until a name was built and found
  mString file_name;  // the default file name; subclasses may use it as a prefix
};
static_assert(offsetof(als_meta_anim_by_filename, resolved) == 40);
static_assert(sizeof(als_meta_anim_by_filename) == 56);

// Animations along one axis, blended by a variable the blend follows.
class als_meta_linear_blend : public als_meta_anim_base {
 public:
  using mash_base_class = als_meta_anim_base;
  static constexpr const char* mash_class_name = "als::als_meta_linear_blend";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::als_meta_linear_blend");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<als_meta_anim_base>(hash); }
  uint32_t get_size() const override { return sizeof(als_meta_linear_blend); }
  static void mash_construct_in_place(void* at) { ::new (at) als_meta_linear_blend(mash_in_place); }

  als_meta_linear_blend() : blend_position(0.5f), entries() {}
  explicit als_meta_linear_blend(mash_in_place_t t) : als_meta_anim_base(t) {}

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  const nalAnim* get_animation() const override;
  anim_slot* create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a, uint32_t argument_b,
                             const nalAnim* anim, const als_meta_anim_base* requester, animation_logic_system* system,
                             state_machine* machine) const override;
  void resolve_animations() override;

  // Every instance of the shared blend moves this, possibly on several job
  // threads at once: always read and written whole (relaxed atomics).
  float position() const;
  void set_position(float p) const;

  uint32_t entry_count() const { return entries.count; }
  const als_meta_anim_entry* entry(uint32_t i) const { return i < entries.count ? entries.data[i] : nullptr; }

  mutable float blend_position;
  // Element pointers to 40-byte entries; the layout of a pointer vector,
  // filled by this class's own unmash (entries are plain records).
  struct entry_vector {
    uint32_t in_place_extent;
    uint32_t count;
    als_meta_anim_entry** data;
    uint32_t capacity;
    uint8_t owns_elements;
    uint8_t pad[3];
  } entries;
};
static_assert(offsetof(als_meta_linear_blend, blend_position) == 40);
static_assert(offsetof(als_meta_linear_blend, entries) == 44);
static_assert(sizeof(als_meta_linear_blend) == 64);

// Eight animations, entry d for the swing direction 45 x d degrees.
class als_meta_anim_swing : public als_meta_anim_base {
 public:
  using mash_base_class = als_meta_anim_base;
  static constexpr const char* mash_class_name = "als::als_meta_anim_swing";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::als_meta_anim_swing");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<als_meta_anim_base>(hash); }
  uint32_t get_size() const override { return sizeof(als_meta_anim_swing); }
  static void mash_construct_in_place(void* at) { ::new (at) als_meta_anim_swing(mash_in_place); }

  static constexpr uint32_t direction_count = 8;

  als_meta_anim_swing() : entries(nullptr), word_44(0) {}
  explicit als_meta_anim_swing(mash_in_place_t t) : als_meta_anim_base(t) {}

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  const nalAnim* get_animation() const override { return entries ? entries[0].anim : nullptr; }
  anim_slot* create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a, uint32_t argument_b,
                             const nalAnim* anim, const als_meta_anim_base* requester, animation_logic_system* system,
                             state_machine* machine) const override;
  void resolve_animations() override;

  als_meta_anim_entry* entries;  // exactly direction_count
  uint32_t word_44;  // what it holds is not known; nothing reads it
};
static_assert(offsetof(als_meta_anim_swing, entries) == 40);
static_assert(sizeof(als_meta_anim_swing) == 48);

// A state machine's handle on a shared meta animation: forwards to it. It
// has no animation of its own, so it answers not looping, length 0 and no
// skeleton.
class als_nal_meta_anim : public als_meta_anim_base {
 public:
  using mash_base_class = als_meta_anim_base;
  static constexpr const char* mash_class_name = "als::als_nal_meta_anim";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::als_nal_meta_anim");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<als_meta_anim_base>(hash); }
  uint32_t get_size() const override { return sizeof(als_nal_meta_anim); }

  als_nal_meta_anim() : target(nullptr), word_44(0) {}
  explicit als_nal_meta_anim(als_meta_anim_base* shared);

  const nalAnim* get_animation() const override { return nullptr; }
  bool is_looping() const override { return false; }
  float get_duration() const override { return 0.0f; }
  const nalSkeleton* get_skeleton() const override { return nullptr; }
  anim_slot* create_instance(anim_slot* out, nalSkeleton* skeleton, uint32_t argument_a, uint32_t argument_b,
                             const nalAnim* anim, const als_meta_anim_base* requester, animation_logic_system* system,
                             state_machine* machine) const override;
  bool needs_owner_resolution() const override { return target && target->needs_owner_resolution(); }
  void resolve_for_owner(entity_base* owner) override;

  als_meta_anim_base* target;
  uint32_t word_44;  // 0 when made; what it holds is not known, nothing reads it
};
static_assert(offsetof(als_nal_meta_anim, target) == 40);
static_assert(sizeof(als_nal_meta_anim) == 48);

// The library animation of type "ANIM" named by the text (case does not
// matter), or none.
nalAnim* meta_entry_find(const char* text, uint32_t max_length);

// The first library animation of that name in the packs of a resource
// partition: its first pack slot, or every slot in order when every_slot. A
// pack slot that is missing or not searchable clears *ready (when given).
nalAnim* find_animation_in_partitions(uint32_t partition, const char* name, bool every_slot, bool* ready);
// The same by the name's key.
nalAnim* find_key_in_partitions(uint32_t partition, uint32_t key, bool every_slot, bool* ready);
// The library animation of that name (case does not matter) among the
// animations of one pack slot, looked up inside the slot's resource context;
// a missing or unsearchable slot gives none and clears *found (when given).
nalAnim* nal_find_animation_in_slot(resource_pack_slot* slot, bool* found, const char* name);

// What a state names: a meta animation of the definition's list, or else a
// library animation, or neither.
struct state_animation {
  const nalAnim* anim;
  als_nal_meta_anim* meta;
};

// The wrapper whose name matches all 32 bytes, resolved for the owner when
// its animation depends on the owner; null when none matches.
als_nal_meta_anim* find_meta_anim(als_nal_meta_anim* const* wrappers, uint32_t count, const hashed_name& name,
                                  entity_base* owner);

// Looks the name up in the wrappers (when given), then among the loaded
// animations, then in the partitions' packs. *ready (when given) ends false
// when a pack slot tried was not searchable.
// The logic system's owner services call it for each state it plays, with
// the wrappers of the definition's meta animations.
state_animation resolve_state_animation(als_nal_meta_anim* const* wrappers, uint32_t count, const hashed_name& name,
                                        entity_base* owner, bool* ready);

// Joins the loadable meta-animation classes to the class registry.
void bind_meta_anim_mash_classes();

}  // namespace als
