#include "render/ngl/frame/ngl_send_sort.h"

namespace {

inline bool before(const ngl_sort_pair& a, const ngl_sort_pair& b) {
  return a.rank < b.rank || (a.rank == b.rank && a.node < b.node);
}

inline void swap_pairs(ngl_sort_pair& a, ngl_sort_pair& b) {
  ngl_sort_pair t = a;
  a = b;
  b = t;
}

// Runs this short go faster by insertion than by partitioning.
constexpr uint32_t insertion_run = 16;

void insertion_sort(ngl_sort_pair* first, ngl_sort_pair* last) {
  for (ngl_sort_pair* i = first + 1; i < last; ++i) {
    ngl_sort_pair value = *i;
    ngl_sort_pair* j = i;
    while (j > first && before(value, j[-1])) {
      *j = j[-1];
      --j;
    }
    *j = value;
  }
}

void sift_down(ngl_sort_pair* heap, uint32_t root, uint32_t count) {
  ngl_sort_pair value = heap[root];
  for (;;) {
    uint32_t child = root * 2 + 1;
    if (child >= count) break;
    if (child + 1 < count && before(heap[child], heap[child + 1])) ++child;
    if (!before(value, heap[child])) break;
    heap[root] = heap[child];
    root = child;
  }
  heap[root] = value;
}

void heap_sort(ngl_sort_pair* first, ngl_sort_pair* last) {
  uint32_t count = static_cast<uint32_t>(last - first);
  for (uint32_t i = count / 2; i-- > 0;) sift_down(first, i, count);
  while (count > 1) {
    --count;
    swap_pairs(first[0], first[count]);
    sift_down(first, 0, count);
  }
}

// Puts the median of the first, middle and last pair at the front, the
// smallest of the three in the middle and the largest at the back, so the
// partition's scans each meet a stopper and need no bounds checks.
void median_to_front(ngl_sort_pair* first, ngl_sort_pair* last) {
  ngl_sort_pair* middle = first + (last - first) / 2;
  ngl_sort_pair* back = last - 1;
  if (before(*middle, *first)) swap_pairs(*middle, *first);
  if (before(*back, *middle)) {
    swap_pairs(*back, *middle);
    if (before(*middle, *first)) swap_pairs(*middle, *first);
  }
  // first <= middle <= back: the median goes to the front as the pivot and
  // the smallest takes its place in the middle.
  swap_pairs(*first, *middle);
}

ngl_sort_pair* partition(ngl_sort_pair* first, ngl_sort_pair* last) {
  const ngl_sort_pair pivot = *first;
  ngl_sort_pair* left = first + 1;
  ngl_sort_pair* right = last;
  for (;;) {
    while (before(*left, pivot)) ++left;
    --right;
    while (before(pivot, *right)) --right;
    if (left >= right) return left;
    swap_pairs(*left, *right);
    ++left;
  }
}

void introsort(ngl_sort_pair* first, ngl_sort_pair* last, uint32_t depth) {
  while (static_cast<uint32_t>(last - first) > insertion_run) {
    if (depth == 0) {
      heap_sort(first, last);
      return;
    }
    --depth;
    median_to_front(first, last);
    ngl_sort_pair* cut = partition(first, last);
    // The pivot stays at the front of the left part, which is no worse.
    // Recurse into the smaller part, loop on the larger: the stack stays
    // O(log n) deep.
    if (cut - first < last - cut) {
      introsort(first, cut, depth);
      first = cut;
    } else {
      introsort(cut, last, depth);
      last = cut;
    }
  }
}

}  // namespace

void ngl_sort_pairs(ngl_sort_pair* pairs, uint32_t count) {
  if (count < 2) return;
  uint32_t depth = 0;
  for (uint32_t n = count; n > 1; n >>= 1) depth += 2;
  introsort(pairs, pairs + count, depth);
  insertion_sort(pairs, pairs + count);
}
