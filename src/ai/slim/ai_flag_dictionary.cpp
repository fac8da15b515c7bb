/*
 * Maps flag-name hashes to flag indices: the constructor pairs each name's hash with its table
 * position and sorts the pairs by hash, the order find's binary search depends on.
 */
#include "ai/slim/ai_flag_dictionary.h"

#include <algorithm>

#include "common/call_log.h"
#include "core/strings/string_hash.h"

const char* const ai_flag_names[ai_flag_count] = {
#define AI_FLAG(name) name,
#include "ai/slim/ai_flag_dictionary.inc"
#undef AI_FLAG
};

ai_flag_dictionary::ai_flag_dictionary() {
  platform::call_log_record("engine", "ai_flag_dictionary::ai_flag_dictionary");
  for (uint32_t i = 0; i < ai_flag_count; ++i)
    by_hash[i] = {compute_string_hash(ai_flag_names[i]), static_cast<int32_t>(i)};
  std::sort(by_hash, by_hash + ai_flag_count, [](const entry& a, const entry& b) { return a.hash < b.hash; });
}

ai_flag_dictionary* ai_flag_dictionary::instance() {
  // Built on the first call, destroyed at process exit.
  static ai_flag_dictionary dictionary;
  return &dictionary;
}

int32_t ai_flag_dictionary::find(uint32_t name_hash, bool) const {
  const entry* end = by_hash + ai_flag_count;
  const entry* e = std::lower_bound(by_hash, end, name_hash, [](const entry& a, uint32_t h) { return a.hash < h; });
  // lower_bound may stop at the end or at a larger hash, so both cases are ruled out before the
  // index is used.
  return e != end && e->hash == name_hash ? e->index : -1;
}
