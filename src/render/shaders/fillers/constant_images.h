#pragma once
// A material kind's per-draw images of its shaders' float constant
// registers: one vector4 per register, slot n being register cn. A render
// body fills its images on its own stack and uploads each from register 0
// in one call. Each kind's image is sized to its shader, and the fillers
// check at compile time that every slot they write lies inside it.

#include <cstdint>

#include "core/math/vector4.h"

enum class constant_image_side : uint8_t { vertex, pixel };

template <constant_image_side Side, uint32_t N>
struct constant_image {
  static constexpr constant_image_side side = Side;
  static constexpr uint32_t size = N;
  vector4 slot[N];
};
template <uint32_t N>
using vertex_constant_image = constant_image<constant_image_side::vertex, N>;
template <uint32_t N>
using pixel_constant_image = constant_image<constant_image_side::pixel, N>;

// The slots of an image as a filler writes them, once the highest slot it
// writes is known to fit and the image is of the side the filler fills.
template <constant_image_side Side, uint32_t Top, class Image>
inline vector4* constant_image_slots(Image& image) {
  static_assert(Image::side == Side, "a vertex filler given a pixel image, or the other way round");
  static_assert(Top < Image::size, "a filler writes past the end of this kind's constant image");
  return image.slot;
}

// The kinds' images, each as many registers as its shader declares (where a
// kind has several pixel programs, the largest). The building level of
// detail uses compact images whose slots start five below c140.
namespace kind_images {
using qn_phat_vs = vertex_constant_image<48>;
using qn_phatnormal_vs = vertex_constant_image<45>;
using qn_babyphat_vs = vertex_constant_image<45>;
using qn_babyphatnormal_vs = vertex_constant_image<45>;
using qn_decal_vs = vertex_constant_image<49>;
using qn_decalchar_vs = vertex_constant_image<244>;
using qn_retrofit_vs = vertex_constant_image<34>;
using qn_phatquellan_vs = vertex_constant_image<235>;
using qn_phatchar_vs = vertex_constant_image<233>;
using qn_phatcharnormal_vs = vertex_constant_image<233>;
using qn_phat_palette_vs = vertex_constant_image<42>;
using qn_phatpalettechar_vs = vertex_constant_image<234>;
using qn_phatpalettecharnormal_vs = vertex_constant_image<234>;
using qn_phat_palette_normal_vs = vertex_constant_image<42>;
using qn_road_vs = vertex_constant_image<41>;
using qn_roadlod_vs = vertex_constant_image<31>;
using qn_citylod_vs = vertex_constant_image<31>;
using qn_bush_vs = vertex_constant_image<46>;
using building_lod_vertex_constants = vertex_constant_image<27>;

using qn_retrofit_ps = pixel_constant_image<38>;
using qn_phatquellan_ps = pixel_constant_image<57>;
using qn_phatchar_ps = pixel_constant_image<60>;
using qn_phatcharnormal_ps = pixel_constant_image<56>;
using qn_phat_palette_ps = pixel_constant_image<64>;
using qn_phatpalettechar_ps = pixel_constant_image<64>;
using qn_phatpalettecharnormal_ps = pixel_constant_image<60>;
using qn_phat_palette_normal_ps = pixel_constant_image<60>;
using qn_road_ps = pixel_constant_image<48>;
using qn_decal_ps = pixel_constant_image<68>;
using qn_decalchar_ps = pixel_constant_image<68>;
using qn_roadlod_ps = pixel_constant_image<41>;
using qn_citylod_ps = pixel_constant_image<35>;
using qn_bush_ps = pixel_constant_image<53>;
using building_lod_pixel_constants = pixel_constant_image<30>;
}  // namespace kind_images
