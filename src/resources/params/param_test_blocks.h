#pragma once
// Parameter blocks for the tests of class values: one word of content and
// counters of what was done to them. factory_block answers a class hash the
// block factory knows (tests give the factory its maker); test_block is read
// from pack data by its own hash, which only the class registry knows.

#include <cstdint>
#include <new>

#include "resources/classes/mash_class_registry.h"
#include "resources/params/param_values.h"

namespace param_test {

struct block_counters {
  static inline int made = 0;  // by make()
  static inline int destroyed = 0;
  static inline int copies = 0;
  static inline int posts = 0;
  static inline int releases = 0;
  static void reset() { made = destroyed = copies = posts = releases = 0; }
};

template <uint32_t Hash>
class block_of : public param_block_creatable_class {
 public:
  static constexpr uint32_t hash = Hash;
  block_of() : word(0) {}
  explicit block_of(mash_in_place_t t) : param_block_creatable_class(t) {}
  ~block_of() override { ++block_counters::destroyed; }
  uint32_t get_class_hash() const override { return Hash; }
  bool derives_from(uint32_t h) const override { return mash_chain_has<param_block_creatable_class>(h); }
  uint32_t get_size() const override { return sizeof(block_of); }
  void copy_from(const mash_virtual_base& source) override {
    word = static_cast<const block_of&>(source).word;
    ++block_counters::copies;
  }
  void post_unmash() override { ++block_counters::posts; }
  void release_members() override { ++block_counters::releases; }

  static param_block_creatable_class* make() {
    ++block_counters::made;
    return new block_of();
  }
  // Enters the class in the class registry (once is enough; again is harmless).
  static void register_class() {
    static block_of scratch;
    mash_class_registry::register_class(&hash, &scratch);
  }

  uint32_t word;
};
static_assert(sizeof(block_of<0>) == 8);

using factory_block = block_of<mash_name_hash("combo_move_data")>;
using test_block = block_of<mash_name_hash("test_param_block")>;

}  // namespace param_test
