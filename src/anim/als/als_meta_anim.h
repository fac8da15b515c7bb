// Meta animations of the animation logic system: named animations that a
// state machine plays, some of them chosen at run time from their owner.
//
// TODO(anim): the base's operations (size, animation, instances, looping,
// duration, skeleton, owner resolution, resolving the named animations),
// the other three kinds and the wrapper; the by-filename kind's look-up of
// the name it builds and its unmash, post-load and release. For now the two
// classes have their fields in place and the name-building operation its
// subclasses supply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strings/hashed_name.h"
#include "core/strings/mstring.h"
#include "resources/mash/mash_virtual_base.h"

class entity_base;
struct nal_animation;

namespace als {

class als_meta_anim_base : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "als::als_meta_anim_base";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::als_meta_anim_base");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }

  als_meta_anim_base() : word_4(0), name() {}
  explicit als_meta_anim_base(mash_in_place_t t) : mash_virtual_base(t) {}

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

  // The name of the animation to play for this owner; the empty key when
  // there is none. (Its other description calls it build_file_name.)
  virtual void resolve_filename(hashed_name& out, entity_base* owner) = 0;

  nal_animation* resolved;  // none until a name was built and found
  mString file_name;        // the default file name; subclasses may use it as a prefix
};
static_assert(offsetof(als_meta_anim_by_filename, resolved) == 40);
static_assert(sizeof(als_meta_anim_by_filename) == 56);

}  // namespace als
