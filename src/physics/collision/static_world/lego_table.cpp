// The lego table of one lego-map walk. A lego lies in every cell of the map
// that its bounds touch, so the walk marks each lego it hands on and skips it
// in the cells that follow.

#include <cstring>

#include "core/debug/debug.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

constexpr uint32_t arena_bytes = 0x10000;
constexpr uint32_t arena_words = arena_bytes / 8;

struct lego_table {
  const uint8_t* base = nullptr;
  uint32_t small_count = 0;
  uint32_t total = 0;
  uint32_t words = 0;
  alignas(16) uint64_t bits[arena_words];
};

lego_table& table() {
  static lego_table t;
  return t;
}

}  // namespace

uint32_t lego_table_set(uint32_t total, uint32_t small_count, const void* base) {
  lego_table& t = table();
  const uint64_t words64 = uint64_t{total} / 64 + 1;
  if (words64 > arena_words) {
    // More legos than the arena can mark: the walk gets no table, so no
    // lego list of it hands anything on.
    debug_printf("lego table: %u legos need %llu bytes of marks, more than the %u the arena holds; refused\n",
                 total, static_cast<unsigned long long>(words64 * 8), arena_bytes);
    t.base = nullptr;
    t.total = 0;
    t.small_count = 0;
    t.words = 0;
    return 0;
  }
  const uint32_t words = static_cast<uint32_t>(words64);
  t.base = static_cast<const uint8_t*>(base);
  t.small_count = small_count < total ? small_count : total;
  t.total = total;
  t.words = words;
  std::memset(t.bits, 0, words * 8);
  return words;
}

// Once released no lego list hands on records of the walk's block.
void lego_table_release() {
  lego_table& t = table();
  t.base = nullptr;
  t.total = 0;
}

void* lego_table_record(uint32_t index) {
  const lego_table& t = table();
  if (t.base == nullptr || index >= t.total) return nullptr;
  const uint32_t s = t.small_count;
  const uint32_t at = index < s ? lego_small_bytes * index : lego_small_bytes * s + lego_large_bytes * (index - s);
  return const_cast<uint8_t*>(t.base + at);
}

uint32_t static_lego_list_visit(const uint8_t* node, subdivision_visitor& visitor) {
  lego_table& t = table();
  if (t.base == nullptr || node[1] == 0) return visit_go_on;
  for (uint32_t i = 0; i < node[1]; ++i) {
    uint32_t id;
    std::memcpy(&id, node + 4 + 4 * i, 4);
    if (id >= t.total) continue;  // the load check refuses such ids; never read beyond the legos
    uint64_t& word = t.bits[id / 64];
    const uint64_t bit = uint64_t{1} << (id % 64);
    if (word & bit) continue;
    word |= bit;
    visitor.visit(lego_table_record(id));
  }
  return visit_go_on;
}
