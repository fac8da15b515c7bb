#pragma once
// The set-up callbacks of the post-process filters: each sets its pass's
// sampler states and uploads its pixel-shader constants (from register 8
// unless noted) from a parameter block, or from its defaults when the block
// is null. The blocks below are also the values of the chain's records.

#include <cstdint>

#include "render/postprocess/passes/filter.h"

class DownSampleFilter;

// The chain's seventeen filters, in its order (and their shaders' names).
enum post_process_filter_id : uint32_t {
  filter_luminosity,
  filter_gaussian_blur_3x3,
  filter_gaussian_blur_7x7,
  filter_gaussian_blur_15x15,
  filter_poisson_disc_blur,
  filter_luminosity_range_avg,
  filter_luminosity_range_avg_accum,
  filter_adapt,
  filter_blend,
  filter_bloom,
  filter_radial_blur,
  filter_depth_of_field_blur,
  filter_depth_of_field,
  filter_spherize,
  filter_vignette,
  filter_noise,
  filter_color_adjust,
  post_process_filter_count
};
// The pixel shader name of each filter.
extern const char* const post_process_filter_names[post_process_filter_count];
// The set-up callback of each filter.
extern const filter_setup_fn post_process_filter_setups[post_process_filter_count];

// Gives each filter its pixel shader, found by name hash in the pixel-shader
// map in the order above; the first missing name stops with false. Last the
// down-sampler takes the blitter's "blitter_texture_ps" (false without it).
bool look_up_filter_shaders(Filter* const filters[post_process_filter_count], DownSampleFilter* down_sample,
                            const Blitter* blitter);

// Now in milliseconds on the renderer's clock: the tick count of the
// frame's start times the tick length (20 ms with the 50-hertz flag, else
// 16.666666 ms), truncated.
uint32_t post_process_now_ms();

// ---- parameter blocks -----------------------------------------------------

struct luminosity_params {
  float low, high;  // (2, 32)
};
// axis 0 horizontal, 1 vertical.
struct gaussian_blur_params {
  uint32_t passes, radius, axis;  // (1, 3, 0)
};
struct disc_blur_params {
  uint32_t passes;  // 1
  float radius;     // 3.0
};
// "adapt" takes one float (2), "spherize" one float (0).
struct blend_params {
  float a, b;  // (0.5, 0.5)
};
// P0-P16; P2 is the chain's level-weight step, P4 the white point.
struct bloom_params {
  float p[17];
};
struct radial_blur_params {
  uint32_t passes;  // 4
  float centre_x, centre_y, inner_radius, strength;  // 0, 0, 0.1, 0
};
struct depth_of_field_params {
  float amount, near_plane, far_plane;  // 0.5, 0, 0
  uint32_t kernel;                      // 3
  const float* matrix;                  // 4 x 4, row major; null: identity
};
struct vignette_params {
  float v[10];
  uint32_t word;
};
struct noise_params {
  float n[6];  // (0, 1, 0, 0, 0, 1)
};
struct color_adjust_params {
  float c[9];  // (0, 0, 0, 1, 1, 1, 0, 0, 0)
};
static_assert(sizeof(bloom_params) == 68);
static_assert(sizeof(radial_blur_params) == 20);
static_assert(sizeof(depth_of_field_params) == 20);
static_assert(sizeof(vignette_params) == 44);

// The defaults the callbacks take for a null block.
extern const luminosity_params luminosity_defaults;
extern const gaussian_blur_params gaussian_blur_defaults;
extern const disc_blur_params disc_blur_defaults;
extern const float adapt_default;
extern const blend_params blend_defaults;
extern const bloom_params bloom_defaults;
extern const radial_blur_params radial_blur_defaults;
extern const depth_of_field_params depth_of_field_defaults;
extern const float spherize_default;
extern const vignette_params vignette_defaults;
extern const noise_params noise_defaults;
extern const color_adjust_params color_adjust_defaults;

// ---- the callbacks ----------------------------------------------------------

void luminosity_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
// The three gaussian kernels share one.
void gaussian_blur_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void poisson_disc_blur_setup(Blitter* blitter, TextureArray* destination, TextureArray* source,
                             const void* parameters);
// "luminosity_range_avg" and "luminosity_range_avg_accum" share one.
void luminosity_range_avg_setup(Blitter* blitter, TextureArray* destination, TextureArray* source,
                                const void* parameters);
void adapt_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void blend_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void bloom_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void radial_blur_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void depth_of_field_blur_setup(Blitter* blitter, TextureArray* destination, TextureArray* source,
                               const void* parameters);
void depth_of_field_setup(Blitter* blitter, TextureArray* destination, TextureArray* source,
                          const void* parameters);
void spherize_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void vignette_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void noise_setup(Blitter* blitter, TextureArray* destination, TextureArray* source, const void* parameters);
void color_adjust_setup(Blitter* blitter, TextureArray* destination, TextureArray* source,
                        const void* parameters);
