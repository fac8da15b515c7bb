#pragma once
// The projected textures the material kinds' pixel shaders sample, bound on
// the ordinary pass next to the constant fillers: the gobo of the drawn
// object's lighting and the shadow maps of the two cascades, with the
// shadow_distance constant beside them. Everything goes through the
// renderer's texture and sampler-state caches, so what a stage already holds
// is not sent again. A missing texture binds null.

#include <cstdint>

#include "render/lights/object_lighting.h"
#include "render/shaders/fillers/constant_images.h"

// The lighting's gobo with its own address modes, or the default texture
// clamped; linear, point mips, anisotropy 1; border colour 0 either way.
void bind_gobo_texture(const object_lighting& lighting, uint32_t stage);
// Cascade 0's or 1's shadow map: border addressing, linear filters and
// mips, anisotropy 1, border opaque white.
void bind_shadow_map(uint32_t cascade, uint32_t stage);
// (0.75 x cascade 0's far distance, cascade 1's far distance, 0, 0): zero
// before the first shadow pass.
vector4 shadow_distance();
// Binds the cascades of the mask (bit c: cascade c to stage c of the two)
// and writes shadow_distance to the slot.
void bind_shadow_maps(vector4* image, uint32_t cascades, uint32_t stage0, uint32_t stage1, uint32_t slot);

namespace texture_binders {
template <uint32_t Cascades, uint32_t Slot>
struct shadow_maps {
  template <class Image>
  void operator()(Image& image, uint32_t stage0, uint32_t stage1) const {
    bind_shadow_maps(constant_image_slots<constant_image_side::pixel, Slot>(image), Cascades, stage0, stage1, Slot);
  }
};
struct gobo {
  // The image is not touched; the bodies pass it beside the stage.
  template <class Image>
  void operator()(const object_lighting& l, Image&, uint32_t stage) const {
    bind_gobo_texture(l, stage);
  }
};
}  // namespace texture_binders

inline constexpr texture_binders::gobo lighting_context_bind_gobo{};
// Both cascades (stages 1 and 2 in every caller).
inline constexpr texture_binders::shadow_maps<3, 42> bind_shadow_cascades_ps42{};
inline constexpr texture_binders::shadow_maps<3, 45> bind_shadow_cascades_ps45{};
// The road's single cascade: cascade 0 to stage0, or cascade 1 to stage1;
// the other stage is passed and not used.
inline constexpr texture_binders::shadow_maps<1, 25> bind_shadow_cascade0_ps25{};
inline constexpr texture_binders::shadow_maps<2, 25> bind_shadow_cascade1_ps25{};
inline constexpr const auto& bind_cascade0_shadow_map = bind_shadow_cascade0_ps25;
inline constexpr const auto& bind_cascade1_shadow_map = bind_shadow_cascade1_ps25;
