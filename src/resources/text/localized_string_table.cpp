/*
 * Fixes up a language's text table where its bytes lie, reads texts from it by position or id, and
 * finds the position of a named text by hash. Name lookups search an index sorted by hash, while
 * the names and hashes keep their position order. A position found this way can be passed to
 * get_string_by_index.
 */
#include "resources/text/localized_string_table.h"

#include <algorithm>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/text/global_text_names.h"

void localized_string_table::unmash(mash_info& info, void* owner, uint32_t section) {
  // The count is read first because the second call needs it to know how many slots to fix up.
  texts.unmash_count(info, owner, section);
  texts.unmash(info, owner, section);
}

void localized_string_table::post_unmash() { name_hash = 0; }

void localized_string_table::release_members() { texts.clear(); }

const char* localized_string_table::get_string_by_index(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= texts.count || texts.data == nullptr) return "";
  const mString* s = texts.data[index];
  return s != nullptr ? s->c_str() : "";
}

const char* localized_string_table::get_string_by_id(int32_t id) const {
  // Ids are small numbers; one beyond what a position can hold has no entry.
  if (id < 0 || id > INT32_MAX - global_text_count) return "";
  // The check above keeps this sum in range: the largest id let through is 2147480121, which gives
  // exactly INT32_MAX.
  return get_string_by_index(global_text_count + id);
}

localized_string_table* localized_string_table_fixup(uint8_t* bytes, uint32_t size) {
  localized_string_table* table = mash_fixup_resource<localized_string_table>(bytes, size);
  if (table == nullptr) debug_printf("localized_string_table: bad text table of %u bytes\n", size);
  return table;
}

namespace {

// Positions of the named texts ordered by ascending (unsigned) name hash,
// built on first use. The hashes are all distinct, so any sort gives the one
// order.
const int32_t* sorted_positions() {
  static const auto* order = [] {
    static int32_t p[global_text_count];
    for (int32_t i = 0; i < global_text_count; ++i) p[i] = i;
    const uint32_t* h = global_text_name_hashes();
    std::sort(p, p + global_text_count, [h](int32_t a, int32_t b) { return h[a] < h[b]; });
    return p;
  }();
  return order;
}

}  // namespace

int32_t find_global_text_index(uint32_t name_hash) {
  const int32_t* order = sorted_positions();
  const uint32_t* h = global_text_name_hashes();
  int32_t lo = 0;
  int32_t hi = global_text_count - 1;
  // mid is always below hi, so lo never passes the last position. hi can drop to -1 for a hash
  // below the smallest, but it is not used as an index after the loop.
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    uint32_t at = h[order[mid]];
    if (at == name_hash) return order[mid];
    if (at < name_hash)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // The loop can end with one candidate not yet compared, so the entry at lo is tested here.
  return h[order[lo]] == name_hash ? order[lo] : -1;
}

int32_t find_global_text_index(const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  return find_global_text_index(compute_string_hash(name));
}
