#pragma once
// The per-draw constant fillers of the material kinds. Each filler is
// written once over the slots it writes; the kinds' register layouts are the
// instances below it, which differ only in those slots and check at compile
// time that they fit the kind's image. None talks to the device, allocates
// or reads an image slot; every other slot and component keeps what it held.
//
// Arithmetic: every product and sum of a matrix product or colour grade is
// formed in double from the single-precision inputs and each result rounded
// once to single; a product that feeds another is rounded first. Grading
// takes a colour as the point (r, g, b, 1), clamps each component below 0 to
// 0 (a NaN stays) and gives w 1.

#include <algorithm>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "render/lights/object_lighting.h"
#include "render/shaders/fillers/constant_images.h"

// a x b with every element summed in double and rounded once.
matrix4x4 multiply_rounded(const matrix4x4& a, const matrix4x4& b);
// The colour (x, y, z) through M, clamped at 0, w 1.
vector4 grade_colour(const vector4& colour, const matrix4x4& m);
// The shadow-map texture matrix of cascade c for a draw: W' x S x bias, W'
// the object-to-world matrix with its w column taken as (0, 0, 0, 1), S the
// cascade's world-to-target matrix as its shadow pass left it (zero before
// any), bias the shadow texture bias.
matrix4x4 shadow_texture_matrix(const matrix4x4& object_to_world, uint32_t cascade);

// The fillers over raw slots. `ramps` is the first slot of the lower ramp
// (the upper one follows), `plane` that of local_to_ambient.
void copy_ambient_ramps(const object_lighting& lighting, vector4* image, uint32_t ramps, uint32_t plane);
// Lower ramp at 192-199, upper at 200-207, each graded; the plane copied.
void set_ambient_ramps(const object_lighting& lighting, vector4* image, const matrix4x4& colour_matrix,
                       uint32_t plane);
// local_to_gobo: each gobo row times (0.5, 1, 0.5, 1).
void set_gobo_matrix(const object_lighting& lighting, vector4* image, uint32_t first);
// The five vertex-fog vectors, whole.
void set_vertex_fog(const object_lighting& lighting, vector4* image, uint32_t first);
// depthfog_color, depthfog_control, fog_color, whole.
void copy_fog_colours(const object_lighting& lighting, vector4* image, uint32_t first);
// The nine horizon constants; of horizon_bounce_ratio only x.
void copy_horizon_constants(const object_lighting& lighting, vector4* image, uint32_t first);
void set_horizon_constants(const object_lighting& lighting, vector4* image, const matrix4x4& ambient_colour_matrix,
                           const matrix4x4& light_colour_matrix, uint32_t first);
// Lights 0 to count - 1 (count clamped to 0..4): position at 13 + i,
// direction 17 + i, colour 21 + i, falloff 25 + i.
constexpr uint32_t light_constants_first = 13, light_constants_top = 28;
void copy_light_constants(const object_lighting& lighting, vector4* image, int32_t count);
void set_light_constants(const object_lighting& lighting, vector4* image, const matrix4x4& light_colour_matrix,
                         int32_t count);
// lightWorldViewProj at first..first+3, lightWorldViewProj2 at first+4..+7.
void set_shadow_texture_matrices(vector4* image, const matrix4x4& object_to_world, uint32_t first);
// One cascade's matrix at first..first+3.
void set_shadow_texture_matrix(vector4* image, const matrix4x4& object_to_world, uint32_t cascade, uint32_t first);
// horizon_map_matrix_u and _v at 38 and 39.
void copy_horizon_map_matrix(const object_lighting& lighting, vector4* image, uint32_t first);
// special_effects_matrix at 9-12.
void copy_special_effects_matrix(const object_lighting& lighting, vector4* image, uint32_t first);
// diffuseIrradiance: (vector k, 0) at first + k, k = 0..8.
void copy_diffuse_irradiance(const object_lighting& lighting, vector4* image, uint32_t first);
// (ambient_direction, 0) at `direction`, then the irradiance at 0.
void set_ambient_irradiance(const object_lighting& lighting, vector4* image, uint32_t direction);

// The layouts. Each instance is a constant object called as
// `instance(lighting, image, ...)`.
namespace constant_fillers {
using side = constant_image_side;

// One layout of a lighting filler: the image checked to be of side S and
// to hold slot Top, then Fill(lighting, slots, arguments..., Slots...).
template <auto Fill, side S, uint32_t Top, uint32_t... Slots>
struct lighting_instance {
  template <class Image, class... Args>
  void operator()(const object_lighting& l, Image& image, const Args&... args) const {
    Fill(l, constant_image_slots<S, Top>(image), args..., Slots...);
  }
};
// The same for the shadow texture matrices, which take no lighting.
template <auto Fill, uint32_t Top, uint32_t... Slots>
struct shadow_instance {
  template <class Image>
  void operator()(Image& image, const matrix4x4& object_to_world) const {
    Fill(constant_image_slots<side::vertex, Top>(image), object_to_world, Slots...);
  }
};

template <uint32_t Ramps, uint32_t Plane>
using ambient_copy = lighting_instance<copy_ambient_ramps, side::vertex, std::max(Ramps + 15, Plane), Ramps, Plane>;
template <uint32_t Plane>
using ambient_grade = lighting_instance<set_ambient_ramps, side::vertex, std::max(207u, Plane), Plane>;
template <uint32_t First>
using gobo_matrix = lighting_instance<set_gobo_matrix, side::vertex, First + 3, First>;
template <uint32_t First>
using vertex_fog = lighting_instance<set_vertex_fog, side::vertex, First + 4, First>;
template <uint32_t First>
using horizon_map = lighting_instance<copy_horizon_map_matrix, side::vertex, First + 1, First>;
template <uint32_t First>
using fog_colours = lighting_instance<copy_fog_colours, side::pixel, First + 2, First>;
template <uint32_t First>
using horizon_copy = lighting_instance<copy_horizon_constants, side::pixel, First + 8, First>;
template <uint32_t First>
using horizon_grade = lighting_instance<set_horizon_constants, side::pixel, First + 8, First>;
using lights_copy = lighting_instance<copy_light_constants, side::pixel, light_constants_top>;
using lights_grade = lighting_instance<set_light_constants, side::pixel, light_constants_top>;
template <uint32_t First>
using special_effects = lighting_instance<copy_special_effects_matrix, side::pixel, First + 3, First>;
template <uint32_t First>
using irradiance = lighting_instance<copy_diffuse_irradiance, side::pixel, First + 8, First>;
template <uint32_t Direction>
using ambient_irradiance = lighting_instance<set_ambient_irradiance, side::pixel, std::max(8u, Direction), Direction>;
template <uint32_t First>
using shadow_matrices_pair = shadow_instance<set_shadow_texture_matrices, First + 7, First>;
template <uint32_t Cascade, uint32_t First>
  requires(Cascade < 2)
using shadow_matrix_one = shadow_instance<set_shadow_texture_matrix, First + 3, Cascade, First>;
}  // namespace constant_fillers

// The kinds' instances, by the registers they write.
// Ambient ramps copied: ramps at 0-15 (5-20 in the building LOD's compact
// image), local_to_ambient at the second number.
inline constexpr constant_fillers::ambient_copy<0, 40> lighting_context_put_ambient{};  // qn_phat, qn_decal
inline constexpr constant_fillers::ambient_copy<0, 32> lighting_context_put_ambient_vs0{};  // palettes, road
inline constexpr constant_fillers::ambient_copy<0, 36> lighting_context_put_ambient_vs36{};  // phatnormal, baby, bush
inline constexpr constant_fillers::ambient_copy<0, 24> lighting_context_put_ambient_vs0_24{};  // LODs, retrofit
inline constexpr constant_fillers::ambient_copy<5, 21> lighting_context_put_ambient_vs5_21{};  // building LOD
// Ambient ramps graded into 192-207.
inline constexpr constant_fillers::ambient_grade<224> lighting_context_put_tinted_ambient_char_vs192{};
inline constexpr constant_fillers::ambient_grade<236> lighting_context_put_tinted_ambient_vs192{};  // decalchar
// local_to_gobo.
inline constexpr constant_fillers::gobo_matrix<16> lighting_context_put_gobo_matrix{};
inline constexpr constant_fillers::gobo_matrix<220> lighting_context_put_gobo_matrix_vs220{};
inline constexpr constant_fillers::gobo_matrix<208> lighting_context_put_gobo_matrix_vs208{};
// Vertex fog.
inline constexpr constant_fillers::vertex_fog<228> lighting_context_put_fog_volume_vs228{};
inline constexpr constant_fillers::vertex_fog<226> lighting_context_put_fog_volume_vs226{};
inline constexpr constant_fillers::vertex_fog<237> lighting_context_put_fog_volume_vs237{};
inline constexpr constant_fillers::vertex_fog<41> lighting_context_put_fog_volume{};
inline constexpr constant_fillers::vertex_fog<37> lighting_context_put_fog_volume_vs37{};
inline constexpr constant_fillers::vertex_fog<34> lighting_context_put_fog_volume_vs34{};
inline constexpr constant_fillers::vertex_fog<33> lighting_context_put_fog_volume_vs33{};
inline constexpr constant_fillers::vertex_fog<26> lighting_context_put_fog_volume_vs26{};
inline constexpr constant_fillers::vertex_fog<25> lighting_context_put_fog_volume_vs25{};  // road and city LOD
inline constexpr constant_fillers::vertex_fog<22> lighting_context_put_fog_volume_vs22{};  // building LOD
// Pixel fog colours.
inline constexpr constant_fillers::fog_colours<25> lighting_context_put_fog_colors_ps25{};
inline constexpr constant_fillers::fog_colours<26> lighting_context_put_fog_colors_ps26{};
inline constexpr constant_fillers::fog_colours<43> lighting_context_put_fog_colors_ps43{};
inline constexpr constant_fillers::fog_colours<46> lighting_context_put_fog_colors_ps46{};
inline constexpr constant_fillers::fog_colours<21> lighting_context_put_fog_colors_ps21{};  // city LOD
inline constexpr constant_fillers::fog_colours<17> lighting_context_put_fog_colors_ps17{};  // building LOD
// Horizon copied.
inline constexpr constant_fillers::horizon_copy<46> lighting_context_put_horizon_ps46{};
inline constexpr constant_fillers::horizon_copy<47> lighting_context_put_horizon_ps47{};
inline constexpr constant_fillers::horizon_copy<50> lighting_context_put_horizon_ps50{};
inline constexpr constant_fillers::horizon_copy<29> lighting_context_put_horizon_ps29{};
inline constexpr constant_fillers::horizon_copy<30> lighting_context_put_horizon_ps30{};
inline constexpr constant_fillers::horizon_copy<25> lighting_context_put_horizon_ps25{};  // city LOD
inline constexpr constant_fillers::horizon_copy<44> lighting_context_put_horizon_ps44{};  // bush
inline constexpr constant_fillers::horizon_copy<21> lighting_context_put_horizon_ps21{};  // building LOD
// Horizon graded: the sky through the ambient colour matrix, sun and night
// through the light colour matrix.
inline constexpr constant_fillers::horizon_grade<48> lighting_context_put_tinted_horizon_ps48{};
inline constexpr constant_fillers::horizon_grade<47> lighting_context_put_tinted_horizon_ps47{};
inline constexpr constant_fillers::horizon_grade<46> lighting_context_put_tinted_horizon_ps46{};
inline constexpr constant_fillers::horizon_grade<50> lighting_context_put_tinted_horizon_ps50{};
// The four local lights.
inline constexpr constant_fillers::lights_copy lighting_context_put_lights_ps13{};
inline constexpr constant_fillers::lights_grade lighting_context_put_tinted_lights_ps13{};
// Both cascades' shadow texture matrices.
inline constexpr constant_fillers::shadow_matrices_pair<212> shadow_put_cascade_matrices_vs212{};
inline constexpr constant_fillers::shadow_matrices_pair<20> shadow_put_cascade_matrices_vs20{};
inline constexpr constant_fillers::shadow_matrices_pair<24> shadow_put_cascade_matrices_vs24{};
inline constexpr constant_fillers::shadow_matrices_pair<28> shadow_put_cascade_matrices_vs28{};
inline constexpr constant_fillers::shadow_matrices_pair<228> shadow_put_cascade_matrices_vs228{};
// One cascade's.
inline constexpr constant_fillers::shadow_matrix_one<0, 24> shadow_put_cascade0_matrix_vs24{};
inline constexpr constant_fillers::shadow_matrix_one<1, 24> shadow_put_cascade1_matrix_vs24{};
inline constexpr constant_fillers::shadow_matrix_one<0, 20> shadow_put_cascade0_matrix_vs20{};
inline constexpr constant_fillers::shadow_matrix_one<1, 20> shadow_put_cascade1_matrix_vs20{};
inline constexpr constant_fillers::shadow_matrix_one<0, 16> shadow_put_cascade0_matrix_vs16{};  // retrofit
// Plain copies.
inline constexpr constant_fillers::horizon_map<38> lighting_context_put_horizon_map_vs38{};
inline constexpr constant_fillers::special_effects<9> lighting_context_put_special_effects_matrix{};
inline constexpr constant_fillers::irradiance<0> lighting_context_put_irradiance{};
inline constexpr constant_fillers::irradiance<5> lighting_context_put_irradiance_ps5{};  // building LOD
inline constexpr constant_fillers::ambient_irradiance<22> lighting_context_put_ambient_direction_ps22{};
inline constexpr constant_fillers::ambient_irradiance<38> lighting_context_put_ambient_direction_ps38{};
inline constexpr constant_fillers::ambient_irradiance<41> lighting_context_put_ambient_direction_ps41{};
