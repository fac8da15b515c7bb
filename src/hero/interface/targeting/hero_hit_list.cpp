/*
 * Keeps a duplicate-free array of 32-bit values by linear search, its header and buffer being
 * separate heap blocks.
 */
#include "hero/interface/targeting/hero_hit_list.h"

#include <cstring>
#include <new>

#include "core/memory/heap.h"

bool hero_hit_list::contains(uint32_t v) const {
  for (uint32_t i = 0; i < count; ++i)
    if (data[i] == v) return true;
  return false;
}

void hero_hit_list::add(uint32_t v) {
  if (contains(v)) return;
  // Also true for a new list at 0 of 0; the ninth distinct value moves eight entries into room for
  // 16.
  if (count == capacity) {
    const uint32_t grown = capacity == 0 ? 8 : capacity * 2;
    auto* bigger = static_cast<uint32_t*>(heap_alloc(grown * sizeof(uint32_t)));
    if (count != 0) std::memcpy(bigger, data, count * sizeof(uint32_t));
    if (data != nullptr) heap_free(data);
    data = bigger;
    capacity = grown;
  }
  data[count++] = v;
}

hero_hit_list* hero_hit_list_create() {
  return ::new (heap_alloc(sizeof(hero_hit_list))) hero_hit_list{nullptr, 0, 0};
}

void hero_hit_list_destroy(hero_hit_list* list) {
  if (list == nullptr) return;
  if (list->data != nullptr) heap_free(list->data);
  // Last, since the buffer's pointer lives in this block.
  heap_free(list);
}
