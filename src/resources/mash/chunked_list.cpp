/*
 * Walks the linked blocks to turn a list-wide index, or the list's start, into an element address.
 */
#include "resources/mash/chunked_list.h"

namespace {
uint32_t dummy_element = 0;
}  // namespace

uint32_t* chunked_list_at(const chunked_list& list, uint32_t i) {
  for (chunked_list_block* b = list.first; b != nullptr; b = b->next) {
    const uint32_t n = b->size();
    if (i < n) return b->begin + i;
    // With blocks of 2, 0 and 3, index 3 becomes 1 here and stays 1 past the empty block.
    i -= n;
  }
  return &dummy_element;
}

chunked_list_iterator chunked_list_begin(const chunked_list& list) {
  for (chunked_list_block* b = list.first; b != nullptr; b = b->next)
    if (b->begin != b->end) return {&list, b, b->begin};
  return {&list, nullptr, nullptr};
}
