// Key vectors of benchmark-made node trees pointed at the benchmark's own
// static arrays, and let go again before the nodes die so that their
// release frees nothing.
#pragma once

#include <cstddef>

#include "resources/mash/mash_vector.h"

template <class T, size_t N>
void borrow(mash_vector<T>& v, T (&keys)[N]) {
  v.in_place_extent = 0;
  v.count = N;
  v.data = keys;
  v.capacity = 0;
}

template <class V>
void let_go(V& v) {
  v.count = 0;
  v.data = nullptr;
}
