/*
 * Gives a variable block its bytes from a size-class pool, the heap or a mash stream, and hands
 * them back. The holder and the heap flag record where the bytes came from, and release decides by
 * these two alone. A block must be initialised before its first set_size, because set_size starts
 * by releasing what the fields describe.
 */
#include "script/vm/instances/variable_block.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "resources/mash/mash_info.h"
#include "script/vm/instances/fixed_so_data_block.h"

namespace {

// The holder of the smallest size class that takes n bytes, or null above
// the largest (and when its pool has run out).
fixed_so_data_block_base* take_holder(int32_t n) {
  if (n <= 32) return fixed_so_data_block_32::make();
  if (n <= 128) return fixed_so_data_block_128::make();
  if (n <= 512) return fixed_so_data_block_512::make();
  if (n <= 1400) return fixed_so_data_block_1400::make();
  // No check here: the caller passes at most variable_block_largest_pooled.
  return fixed_so_data_block_3000::make();
}

}  // namespace

void variable_block_init(variable_block* block) {
  block->data = nullptr;
  block->size = 0;
  block->flags = 0;
  block->holder = nullptr;
}

bool variable_block_set_size(variable_block* block, int32_t size) {
  // Runs before the size is checked, so a refused size also gives up the old data.
  variable_block_release(block);
  if (size < 0) {
    debug_printf("variable block: refused a size of %d bytes\n", size);
    return false;
  }
  if (size == 0) return true;
  if (size <= variable_block_largest_pooled) {
    fixed_so_data_block_base* holder = take_holder(size);
    if (holder == nullptr) return false;  // the pool reported it
    block->holder = holder;
    block->data = holder->data();
  } else {
    block->data = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(size)));
    if (block->data == nullptr) {
      debug_printf("variable block: no memory for %d bytes\n", size);
      return false;
    }
    block->flags |= variable_block_on_heap;
  }
  // Set only once storage is there. On the failure paths above, size stays at the 0 that release
  // left.
  block->size = size;
  // A pool element may still hold the bytes of its last user.
  std::memset(block->data, 0, static_cast<size_t>(size));
  return true;
}

void variable_block_clear(variable_block* block) {
  if (block->size > 0 && block->data != nullptr) std::memset(block->data, 0, static_cast<size_t>(block->size));
}

bool variable_block_unmash(variable_block* block, mash_info& info) {
  block->holder = nullptr;
  // If this flag survived from the image, release would pass an address inside the stream to
  // heap_free.
  block->flags &= ~static_cast<uint32_t>(variable_block_on_heap);
  block->data = nullptr;
  if (block->size < 0) {
    info.fail(mash_fault_bad_count);
    block->size = 0;
    return false;
  }
  // Takes nothing from the stream, so the result only tells whether the walk was already at fault.
  if (block->size == 0) return info.ok();
  block->data = info.take(0, 4, static_cast<uint32_t>(block->size));
  if (block->data == nullptr) {
    block->size = 0;
    return false;
  }
  return true;
}

void variable_block_mark_in_pack(variable_block* block) { block->flags |= variable_block_in_pack; }

void variable_block_release(variable_block* block) {
  if (block->flags & variable_block_on_heap) {
    heap_free(block->data);
    block->flags &= ~static_cast<uint32_t>(variable_block_on_heap);
  } else if (block->holder != nullptr) {
    // The data lies inside the holder, so the pointer to it is dropped along with it below.
    delete block->holder;
  }
  block->data = nullptr;
  block->size = 0;
  block->holder = nullptr;
}
