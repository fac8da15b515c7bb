#pragma once
// Size-class holders of variable-block storage: a virtual table pointer
// followed by the data bytes, taken from a "fixed_so_data_block" pool of
// their own size. The one virtual operation, the deleting destructor, gives
// the element back to its pool; the base's form frees a heap object.

#include <cstddef>
#include <cstdint>
#include <new>

#include "entity/model/entity_pool.h"

class fixed_so_data_block_base {
 public:
  // Touches nothing: a holder is made over a pool element's bytes.
  fixed_so_data_block_base() {}
  virtual ~fixed_so_data_block_base() = default;

  // The first data byte, just past the virtual table pointer.
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + sizeof(void*); }
};
static_assert(sizeof(fixed_so_data_block_base) == 4);

template <uint32_t DataBytes, uint32_t PerBlock, uint32_t SetupBlocks>
class fixed_so_data_block final : public fixed_so_data_block_base {
 public:
  static constexpr uint32_t data_bytes = DataBytes;
  static constexpr uint32_t setup_blocks = SetupBlocks;
  static inline entity_pool pool{"fixed_so_data_block", DataBytes + 4, PerBlock, true};

  // Takes an element and gives it this class's identity; null when the pool
  // has run out (the pool reports it). The data bytes are left as they were.
  static fixed_so_data_block* make() {
    void* element = pool.take();
    return element ? ::new (element) fixed_so_data_block : nullptr;
  }

  static void operator delete(void* element) { pool.give_back(element); }

  uint8_t bytes[DataBytes];

 private:
  fixed_so_data_block() {}
};

using fixed_so_data_block_32 = fixed_so_data_block<32, 128, 6>;
using fixed_so_data_block_128 = fixed_so_data_block<128, 128, 4>;
using fixed_so_data_block_512 = fixed_so_data_block<512, 32, 4>;
using fixed_so_data_block_1400 = fixed_so_data_block<1400, 12, 6>;
using fixed_so_data_block_3000 = fixed_so_data_block<3000, 2, 1>;

static_assert(sizeof(fixed_so_data_block_32) == 36);
static_assert(sizeof(fixed_so_data_block_128) == 132);
static_assert(sizeof(fixed_so_data_block_512) == 516);
static_assert(sizeof(fixed_so_data_block_1400) == 1404);
static_assert(sizeof(fixed_so_data_block_3000) == 3004);
static_assert(offsetof(fixed_so_data_block_32, bytes) == 4, "data follows the virtual table pointer");
