/*
 * Pairs a compiled-in list of text names with hashes worked out at compile time, both indexed by
 * the same position.
 */
#include "resources/text/global_text_names.h"

#include <iterator>

#include "resources/classes/mash_name_hash.h"

namespace {

constexpr const char* names[] = {
#include "resources/text/global_text_names.inc"
};
// Loops and bounds checks count to global_text_count, so a list one name short or long stops the
// build here.
static_assert(std::size(names) == global_text_count, "one name per named global text");

struct hash_table {
  uint32_t value[global_text_count];
};

constexpr hash_table hash_all() {
  hash_table t{};
  for (int32_t i = 0; i < global_text_count; ++i) t.value[i] = mash_name_hash(names[i]);
  return t;
}
constexpr hash_table hashes = hash_all();

}  // namespace

const char* const* global_text_names() { return names; }
const uint32_t* global_text_name_hashes() { return hashes.value; }

const char* global_text_name(int32_t index) {
  if (index < 0 || index >= global_text_count) return nullptr;
  return names[index];
}
