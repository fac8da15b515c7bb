/*
 * Hands out aligned ranges of one memory block, keeping all bookkeeping in a fixed table of
 * records outside that memory. The records in use form a list in address order that starts at
 * blocks[0] and covers start to end without gaps. alloc() splits a free record or takes it whole,
 * and free() joins it with its neighbours again, so two free blocks never lie side by side. init()
 * must come before the first alloc().
 */
#include "resources/packs/partitions/pack_arena.h"

#include <cstring>

#include "core/debug/debug.h"

namespace {
uint32_t block_size(const pack_arena_block& b) { return b.size & ~pack_arena::flag_bits; }
bool block_used(const pack_arena_block& b) { return (b.size & pack_arena::in_use) != 0; }
// A record is unused when it holds no range.
bool record_free(const pack_arena_block& b) { return b.address == nullptr; }
}  // namespace

pack_arena::pack_arena() { clear_bins(); }
pack_arena::~pack_arena() { clear_bins(); }

// Zeroes the whole struct, not just the block records, so start becomes null and alloc() refuses
// until the next init().
void pack_arena::clear_bins() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void pack_arena::init(uint8_t* arena_base, uint32_t arena_size, uint32_t arena_slack, uint32_t arena_alignment) {
  clear_bins();
  // The alignment must be 0 or a power of two: doubling keeps it one, and the mask rounds
  // correctly only then. 4 becomes 16, with mask 0xFFFFFFF0.
  uint32_t a = arena_alignment == 0 ? 1 : arena_alignment;
  while (a < 16) a *= 2;
  alignment = a;
  alignment_mask = 0u - a;
  alignment_minus_one = a - 1;
  marker = 0x10000000;
  slack = arena_slack + a;
  base = arena_base;
  if (arena_base == nullptr) return;
  uintptr_t first = (reinterpret_cast<uintptr_t>(arena_base) + a - 1) & alignment_mask;
  uintptr_t last = (reinterpret_cast<uintptr_t>(arena_base) + arena_size) & alignment_mask;
  // A range too small to hold one aligned unit leaves start null, as a missing base does.
  if (last <= first) return;
  start = reinterpret_cast<uint8_t*>(first);
  end = reinterpret_cast<uint8_t*>(last);
  blocks[0].address = start;
  blocks[0].size = static_cast<uint32_t>(last - first);
}

pack_arena_block* pack_arena::find_free_bin() {
  for (pack_arena_block& b : blocks)
    if (record_free(b)) return &b;
  return nullptr;
}

uint8_t* pack_arena::alloc(uint32_t size) {
  if (start == nullptr) return nullptr;
  // The mask is 32 bits wide and drops a carry, so a size too close to 4 GiB rounds to 0 and is
  // refused like a size of 0.
  uint64_t wanted64 = (static_cast<uint64_t>(size) + alignment_minus_one) & alignment_mask;
  if (wanted64 == 0 || wanted64 > 0xFFFFFFF0u) return nullptr;
  uint32_t wanted = static_cast<uint32_t>(wanted64);
  pack_arena_block* best = nullptr;
  for (pack_arena_block* b = &blocks[0]; b != nullptr; b = b->next) {
    if (record_free(*b) || block_used(*b) || block_size(*b) < wanted) continue;
    // The first block in address order within the slack wins, even if a later one fits more
    // tightly. Since slack includes the alignment, a block that gets split always leaves a
    // remainder of more than one aligned unit.
    if (static_cast<uint64_t>(block_size(*b)) <= static_cast<uint64_t>(wanted) + slack) {
      b->size |= in_use;
      return b->address;
    }
    if (block_size(*b) < 0x40000000u && (best == nullptr || block_size(*b) < block_size(*best))) best = b;
  }
  if (best == nullptr) return nullptr;
  pack_arena_block* rest = find_free_bin();
  // With no record left to describe a remainder, the caller gets the whole block.
  if (rest == nullptr) {
    best->size |= in_use;
    return best->address;
  }
  rest->address = best->address + wanted;
  rest->size = block_size(*best) - wanted;
  rest->previous = best;
  rest->next = best->next;
  if (best->next != nullptr) best->next->previous = rest;
  best->next = rest;
  best->size = wanted | in_use;
  return best->address;
}

void pack_arena::free(uint8_t* address) {
  if (address == nullptr) return;
  pack_arena_block* b = nullptr;
  for (pack_arena_block& r : blocks)
    if (!record_free(r) && r.address == address) b = &r;
  if (b == nullptr || !block_used(*b)) {
    debug_printf("pack_arena: free of %p, which is no block in use\n", static_cast<void*>(address));
    return;
  }
  b->size = block_size(*b);
  pack_arena_block* next = b->next;
  // One look to each side is enough, because free neighbours are always merged already. Absorbing
  // the next block first lets the previous one take the joined size: 0x1000 free, 0x1000 released
  // and 0x1000 free become one block of 0x3000.
  if (next != nullptr && !block_used(*next)) {
    b->size += block_size(*next);
    b->next = next->next;
    if (next->next != nullptr) next->next->previous = b;
    *next = pack_arena_block{};
  }
  pack_arena_block* previous = b->previous;
  // The record merged away is always the later one, so blocks[0] stays the head from which alloc()
  // walks.
  if (previous != nullptr && !block_used(*previous)) {
    previous->size += block_size(*b);
    previous->next = b->next;
    if (b->next != nullptr) b->next->previous = previous;
    *b = pack_arena_block{};
  }
}

uint32_t pack_arena::largest_free() const {
  uint32_t largest = 0;
  for (const pack_arena_block& b : blocks)
    if (!record_free(b) && !block_used(b) && block_size(b) > largest) largest = block_size(b);
  return largest;
}

// Counts what was handed out, including slack taken along with a block, not what was asked for.
uint32_t pack_arena::used_bytes() const {
  uint32_t used = 0;
  for (const pack_arena_block& b : blocks)
    if (!record_free(b) && block_used(b)) used += block_size(b);
  return used;
}
