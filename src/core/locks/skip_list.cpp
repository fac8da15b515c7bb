#include "core/locks/skip_list.h"

#include <cstring>

#include "core/memory/heap.h"
#include "crt/crt.h"

void skip_list::construct() {
  random_bits = static_cast<uint32_t>(rand());
  pairs_left = 7;
  header = nullptr;
  top_level = 0;
}

int32_t skip_list::random_level() {
  int32_t level = 0;
  for (;;) {
    uint32_t pair = random_bits & 3u;
    random_bits >>= 2;
    if (--pairs_left == 0) {
      random_bits = static_cast<uint32_t>(rand());
      pairs_left = 7;
    }
    if (pair != 0) break;
    ++level;
  }
  return level < max_level ? level : max_level;
}

void* skip_list::find(const void* key_holder) const {
  return find_key<skip_list_word3_key>(static_cast<const uint32_t*>(key_holder)[1]);
}

void** skip_list::allocate_node(int32_t level, void* object) {
  // The object word and level + 1 successors: 4 × level + 8 bytes.
  size_t size = (static_cast<size_t>(level) + 2u) * sizeof(void*);
  void** node = static_cast<void**>(aligned_alloc(size, 8, 0));
  if (node == nullptr) return nullptr;
  std::memset(node, 0, size);
  node[0] = object;
  return node;
}

void skip_list::free_node(void** node) { aligned_free(node); }
