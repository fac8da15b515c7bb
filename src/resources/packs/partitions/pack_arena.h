#pragma once
// The block heap of a kind-2 partition's pool and of the region packs'
// arenas: at most 32 blocks over one aligned range, each taken whole or
// split from the best fit.

#include <cstdint>

struct pack_arena_block {
  uint8_t* address;
  uint32_t size;  // bytes; bit 0 = in use, bit 1 = spare flag (sizes are multiples of 16)
  pack_arena_block* previous;
  pack_arena_block* next;
};
static_assert(sizeof(pack_arena_block) == 16);

struct pack_arena {
  static constexpr uint32_t block_count = 32;
  static constexpr uint32_t in_use = 1u;
  static constexpr uint32_t flag_bits = 3u;

  uint8_t* start;  // aligned first byte
  uint8_t* end;    // aligned last byte + 1
  uint8_t* base;
  uint32_t slack;  // a free block at most this much larger than asked is taken whole
  uint32_t alignment;
  uint32_t alignment_mask;   // -alignment
  uint32_t alignment_minus_one;
  uint32_t marker;           // 0x10000000
  pack_arena_block blocks[block_count];

  // Both the constructor and the destructor leave the arena all zeros.
  pack_arena();
  ~pack_arena();
  void clear_bins();

  // alignment doubled until it is at least 16; start = base rounded up,
  // end = base + size rounded down, one free block between them; slack is
  // stored as slack + alignment. Without a base, start and end stay 0.
  void init(uint8_t* base, uint32_t size, uint32_t slack, uint32_t alignment);
  // 0 when never initialised or nothing fits.
  uint8_t* alloc(uint32_t size);
  // Frees the block with this address and merges it with free neighbours;
  // an address that no block holds is reported and ignored.
  void free(uint8_t* address);

  uint32_t largest_free() const;
  uint32_t used_bytes() const;
  uint32_t size() const { return static_cast<uint32_t>(end - start); }
  // The first unused block record, or null.
  pack_arena_block* find_free_bin();
  bool contains(const void* p) const { return start != nullptr && p >= start && p < end; }
};
static_assert(sizeof(pack_arena) == 32 + 32 * 16);
