#include "core/locks/skip_list.h"

namespace {

inline uint32_t item_key(void* item) { return static_cast<const uint32_t*>(item)[3]; }

}  // namespace

void* skip_list::find(const void* key_holder) const {
  if (head == nullptr) return nullptr;
  const uint32_t key = static_cast<const uint32_t*>(key_holder)[1];
  void** node = head;
  for (int32_t level = (int32_t)top_level; level >= 0; --level) {
    for (;;) {
      void** successor = static_cast<void**>(node[1 + level]);
      if (successor == nullptr) break;
      uint32_t successor_key = item_key(successor[0]);
      if (successor_key == key) return successor[0];
      if (successor_key > key) break;
      node = successor;
    }
  }
  return nullptr;
}
