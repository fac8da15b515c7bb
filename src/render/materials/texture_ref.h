// A texture named by a serialised node or render parameter: the name hash,
// the texture once resolved and the texture's size class (which picks its
// row of the constant size records the shaders read).
#pragma once

#include <cstdint>

struct nglTexture;

// 13 x (log2 height + 12) - 12 x log2 width, each log2 that of a power of
// two from 1 to 4096 (0 to 12) and 0 for any other size: 12 (4096 x 1) to
// 312 (1 x 4096), one class per size.
uint32_t texture_size_class(uint32_t width, uint32_t height);

// What the shaders read of a size class: (W, H, 0, 0), (1/W, 1/H, 0.5/W,
// 0.5/H) and (W, H, 0, 0) as integers. Indices that are no class hold
// (1, 1, 0, 0) twice and zeros.
struct texture_size_record {
  float size[4];
  float inverse[4];
  int32_t whole[4];
};
inline constexpr uint32_t texture_size_class_count = 313;
// The record of a class; any index past the table reads as no class.
const texture_size_record& texture_size_record_of(uint32_t size_class);

struct texture_ref {
  uint32_t name;        // string_hash of the texture's name; 0: none
  nglTexture* texture;  // null until resolved, or when not loaded
  uint32_t size_class;  // set with a found texture

  // The texture of the name (type 14), its size class when found; the empty
  // name gives none.
  void resolve();
  void clear() { texture = nullptr; }
  // A real texture: neither missing nor one of the two stand-ins the
  // resource system answers with. An unresolved reference is looked up now
  // (the answer is not kept).
  bool is_usable() const;
};
static_assert(sizeof(texture_ref) == 12);
