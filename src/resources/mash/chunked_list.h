#pragma once
// A list of 32-bit elements kept in blocks linked one to the next (the
// physical interfaces keep their body lists this way). An index runs across
// the blocks in list order.

#include <cstdint>

struct chunked_list_block {
  chunked_list_block* next;
  uint32_t* begin;
  uint32_t* end;  // one past the block's last element

  uint32_t size() const { return static_cast<uint32_t>(end - begin); }
};

struct chunked_list {
  chunked_list_block* first;  // null when there are no blocks
};

struct chunked_list_iterator {
  const chunked_list* list;
  chunked_list_block* block;  // null at the end
  uint32_t* element;          // null at the end
};

// The address of element i; an index at or past the total count answers
// one shared dummy element, so a caller that overruns reads a harmless word
// rather than faulting.
uint32_t* chunked_list_at(const chunked_list& list, uint32_t i);

// The first element of the first block that is not empty; the end
// ({list, null, null}) when every block is empty.
chunked_list_iterator chunked_list_begin(const chunked_list& list);
