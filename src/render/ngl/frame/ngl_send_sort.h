#pragma once
// The node lists' sort: an array of (node, key) pairs ordered by an
// introsort (quicksort with a median of three, heap sort once the recursion
// grows past 2 log2 n, insertion sort for short runs), so the worst case
// stays O(n log n). Unstable, as the lists allow.
//
// Both list kinds sort their pairs by (rank, node address) ascending, so
// one compare serves and it is inlined into the sort:
// - u32 lists: rank = the key (ascending; the address only makes equal keys
//   come out the same way every time);
// - f32 lists: rank = the key's bits mapped so that a larger float gets a
//   smaller rank (descending), with -0 taken as +0, so equal depths draw in
//   node-address order: the order the nodes were added in.

#include <cstdint>

class nglRenderNode;

struct ngl_sort_pair {
  nglRenderNode* node;
  uint32_t rank;
};
static_assert(sizeof(ngl_sort_pair) == 8, "node, rank");

// The rank of an f32 key: larger floats first.
inline uint32_t ngl_sort_rank_descending_f32(uint32_t bits) {
  if (bits == 0x80000000u) bits = 0;  // -0 sorts as +0
  // Ascending order of floats as unsigned words: negatives reversed below
  // the positives; then the whole order turned round.
  uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
  return ~ascending;
}

void ngl_sort_pairs(ngl_sort_pair* pairs, uint32_t count);
