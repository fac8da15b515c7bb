// For tests of the per-draw records: each builder gives every member of its
// record a value of its own, so a copy or a reader that takes one member for
// another shows. Floats and words run base, base + 1, ... in layout order;
// pointers point at distinct dummies and are never followed.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/materials/material_animation_context.h"

// Every four-byte word of the record from its first up to `end` (a byte
// offset) as the float base + its index.
template <class Record>
void fill_distinct_words(Record& record, float base, size_t end = sizeof(Record)) {
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  for (size_t i = 0; i * 4 < end; ++i) {
    const float value = base + static_cast<float>(i);
    std::memcpy(bytes + i * 4, &value, 4);
  }
}

// A distinct dummy address per index, for pointer members.
inline void* distinct_pointer(int index) {
  static unsigned char dummies[16][16];
  return dummies[index & 15];
}

inline material_animation_context distinct_material_animation_context(float base) {
  material_animation_context c;
  fill_distinct_words(c, base, offsetof(material_animation_context, pad));
  c.diffuse_texture = static_cast<nglTexture*>(distinct_pointer(2));
  c.animation_file = static_cast<const CowbellFile*>(distinct_pointer(3));
  c.file_depth = 0;
  std::memset(c.pad, 0, sizeof c.pad);
  return c;
}
