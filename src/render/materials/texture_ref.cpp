/*
 * Links texture names to loaded textures and maps power-of-two sizes to the rows of a table built
 * at compile time. Resolving stores the texture and, only when one is found, its size class, which
 * then picks a record of sizes and reciprocals.
 */
#include "render/materials/texture_ref.h"

#include <array>

#include "render/ngl/textures/ngl_texture.h"
#include "resources/packs/resource_context.h"

namespace {

constexpr uint32_t texture_type = 14;

uint32_t log2_of_size(uint32_t size) {
  for (uint32_t k = 0; k <= 12; ++k)
    if (size == (1u << k)) return k;
  // Any other size counts as 1, so 300 x 64 shares class 234 with 1 x 64.
  return 0;
}

nglTexture* look_up(uint32_t name) {
  return name == 0 ? nullptr : static_cast<nglTexture*>(resource_get_by_type(nullptr, texture_type, name));
}

bool is_stand_in(const void* texture) {
  const resource_renderer_services& r = resource_renderer();
  return texture == r.default_texture || texture == r.lighting_texture;
}

constexpr std::array<texture_size_record, texture_size_class_count> make_size_records() {
  std::array<texture_size_record, texture_size_class_count> t{};
  for (texture_size_record& r : t) r = {{1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
  for (uint32_t w = 0; w <= 12; ++w)
    for (uint32_t h = 0; h <= 12; ++h) {
      const float fw = float(1u << w), fh = float(1u << h);
      // With both logs at most 12, no two sizes share a row: 16 x 256 lands on 13 x 20 - 12 x 4 =
      // 212.
      t[13 * (h + 12) - 12 * w] = {{fw, fh, 0, 0},
                                   {1.0f / fw, 1.0f / fh, 0.5f / fw, 0.5f / fh},
                                   {int32_t(1u << w), int32_t(1u << h), 0, 0}};
    }
  return t;
}
constexpr std::array<texture_size_record, texture_size_class_count> size_records = make_size_records();

}  // namespace

const texture_size_record& texture_size_record_of(uint32_t size_class) {
  // No size yields class 0, so its row still holds the default.
  return size_records[size_class < texture_size_class_count ? size_class : 0];
}

uint32_t texture_size_class(uint32_t width, uint32_t height) {
  return 13u * (log2_of_size(height) + 12u) - 12u * log2_of_size(width);
}

void texture_ref::resolve() {
  texture = look_up(name);
  if (texture != nullptr) size_class = texture_size_class(texture->width, texture->height);
}

bool texture_ref::is_usable() const {
  const nglTexture* t = texture != nullptr ? texture : look_up(name);
  return t != nullptr && !is_stand_in(t);
}
