// The hero's hit list: the entities one attack has already struck, so that
// a swing that passes through a target twice hits it once. A small growable
// array of 32-bit values on the engine heap, made by every reset of the
// hero's interface and given back on release.
#pragma once

#include <cstdint>

struct hero_hit_list {
  uint32_t* data;
  uint32_t count;
  uint32_t capacity;

  bool contains(uint32_t v) const;
  // Appends v unless it is already in the list.
  void add(uint32_t v);
  void clear() { count = 0; }
};
static_assert(sizeof(hero_hit_list) == 12);

// An empty list (header and no buffer yet).
hero_hit_list* hero_hit_list_create();
// The buffer, then the header; null is ignored.
void hero_hit_list_destroy(hero_hit_list* list);
