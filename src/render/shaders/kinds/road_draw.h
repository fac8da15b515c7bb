#pragma once
// The material body of qn_road, the city's street surfaces: a layered ground
// material (diffuse, specular and specular-exponent maps in the mesh's own
// coordinates; micro, grunge and noise layers laid out in metres; a height
// map bending the normal), shadowed by none, one or both cascades. Each call
// makes one draw with one of three pixel programs by shadow case, one upload
// of 47 or 48 pixel rows and one of 41 vertex rows. A run of road nodes sets
// the sampler states that do not depend on the material once, on its first
// node.

#include <cstddef>
#include <cstdint>

#include "core/math/vector4.h"

class qn_kind_node;
struct nglTexture;

// A road material's layer parameters (".QNROADPARAM"), 32 words.
struct QNRoadParam {
  uint32_t first_word;
  uint32_t clamp_maps;    // non-zero: diffuse, specular, exponent and height clamp
  float tweak[8][2];      // (scale, bias): diffuse, specular, exponent, grunge, noise, micro, two unused
  uint32_t unused_18[2];
  float bump_scale[3];    // micro, grunge, height
  float micro_density;    // texels per metre
  float grunge_density;
  float noise_density;
  float grunge_low[3];    // diffuse colour where the grunge layer is low
  uint32_t unused_29;
  float micro_diffuse_level;
  float noise_diffuse_level;
};
static_assert(sizeof(QNRoadParam) == 128, "the road parameters are 128 bytes");
static_assert(offsetof(QNRoadParam, bump_scale) == 80);
static_assert(offsetof(QNRoadParam, micro_diffuse_level) == 120);

// The road material's words past the shared head.
namespace road_words {
inline constexpr int params = 6;       // the QNRoadParam, or null: not drawn
inline constexpr int gather_flag = 7;
inline constexpr int diffuse = 8;      // then specular, exponent, grunge, noise, micro, height
inline constexpr int count = 15;
}  // namespace road_words

// Which cascades hold the section: bit 0 the first, bit 1 the second.
enum class road_shadow_case : uint8_t { none = 0, first = 1, second = 2, both = 3 };

void road_draw(qn_kind_node& node);

// (1 / width, 1 / height, 0, 0) of a texture, with a zero inverse for a
// side of no texels rather than an infinite scale; `zero` is set when a
// side was 0.
vector4 road_inverse_size(const nglTexture* texture, bool* zero);
