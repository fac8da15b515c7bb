/*
 * Answers run-time questions about the class list by hash. An index of row numbers sorted by hash
 * is built on first use and searched by halves; walking up a chain repeats that search for each
 * base hash.
 */
#include "resources/classes/mash_class_table.h"

#include <algorithm>
#include <array>

namespace {

// Sorts 16-bit row numbers and leaves the rows where they are, so the list may not outgrow 65536
// rows.
struct hash_index {
  std::array<uint16_t, mash_class_table_count> order;
  hash_index() {
    for (uint32_t i = 0; i < mash_class_table_count; ++i) order[i] = static_cast<uint16_t>(i);
    std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
      return mash_class_table[a].hash < mash_class_table[b].hash;
    });
  }
};

const hash_index& index() {
  static const hash_index idx;
  return idx;
}

}  // namespace

const mash_class_info* mash_class_info_find(uint32_t hash) {
  const auto& order = index().order;
  auto it = std::lower_bound(order.begin(), order.end(), hash,
                             [](uint16_t i, uint32_t h) { return mash_class_table[i].hash < h; });
  // lower_bound stops at the first hash not below the wanted one, which may be a larger one, so
  // equality is checked.
  if (it == order.end() || mash_class_table[*it].hash != hash) return nullptr;
  return &mash_class_table[*it];
}

const mash_class_info* mash_class_info_base(const mash_class_info* info) {
  if (info == nullptr || info->base_hash == 0) return nullptr;
  return mash_class_info_find(info->base_hash);
}

bool mash_class_info_derives_from(const mash_class_info* info, uint32_t hash) {
  // The list is checked for loops when it is generated; the bound only keeps
  // a hand-edited list from hanging a lookup.
  for (uint32_t steps = 0; info != nullptr && info->base_hash != 0 && steps < mash_class_table_count;
       ++steps) {
    // Testing base_hash before moving up leaves out the class's own hash but still matches the
    // root, whose own base_hash of 0 then ends the walk.
    if (info->base_hash == hash) return true;
    info = mash_class_info_base(info);
  }
  return false;
}

bool mash_class_info_is_a(const mash_class_info* info, uint32_t hash) {
  return info != nullptr && (info->hash == hash || mash_class_info_derives_from(info, hash));
}
