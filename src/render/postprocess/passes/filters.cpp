/*
 * Supplies the shader names, default parameters and set-up callbacks of the post-process filters.
 * look_up_filter_shaders resolves each name to a pixel shader once, and Filter::apply later calls
 * the matching callback just before its draw. A callback picks the caller's parameter block or the
 * defaults, sets the samplers, then uploads pixel shader constants or writes stage transforms into
 * the blitter. Those transforms are reset after the draw, so a callback has to write them anew for
 * each pass. Callbacks that write transforms need a non-null blitter, which Filter::apply ensures.
 */
#include "render/postprocess/passes/filters.h"

#include <cmath>

#include "core/strings/string_hash.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/passes/texture_array.h"
#include "resources/handlers/shader_manager.h"

// The position in this list is the filter's index, shared with the set-up table and with the
// filters array passed to the lookup, so the three must keep the same order.
const char* const post_process_filter_names[post_process_filter_count] = {
    "luminosity",          "gaussian_blur_3x3",    "gaussian_blur_7x7", "gaussian_blur_15x15",
    "poisson_disc_blur",   "luminosity_range_avg", "luminosity_range_avg_accum",
    "adapt",               "blend",                "bloom",             "radial_blur",
    "depth_of_field_blur", "depth_of_field",       "spherize",          "vignette",
    "noise",               "color_adjust"};

// Filters that differ only in their shader share a callback, such as the three Gaussian sizes and
// the two range averages.
const filter_setup_fn post_process_filter_setups[post_process_filter_count] = {
    luminosity_setup,          gaussian_blur_setup,       gaussian_blur_setup,  gaussian_blur_setup,
    poisson_disc_blur_setup,   luminosity_range_avg_setup, luminosity_range_avg_setup,
    adapt_setup,               blend_setup,               bloom_setup,          radial_blur_setup,
    depth_of_field_blur_setup, depth_of_field_setup,      spherize_setup,       vignette_setup,
    noise_setup,               color_adjust_setup};

const luminosity_params luminosity_defaults = {2.0f, 32.0f};
const gaussian_blur_params gaussian_blur_defaults = {1, 3, 0};
const disc_blur_params disc_blur_defaults = {1, 3.0f};
// Lies above the range that adapt_setup accepts, so without a parameter block the factor is
// limited to 1.
const float adapt_default = 2.0f;
const blend_params blend_defaults = {0.5f, 0.5f};
const bloom_params bloom_defaults = {{1, 1, 0, 0.255f, 31, 0.99f, 0.5f, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}};
const radial_blur_params radial_blur_defaults = {4, 0.0f, 0.0f, 0.1f, 0.0f};
const depth_of_field_params depth_of_field_defaults = {0.5f, 0.0f, 0.0f, 3, nullptr};
const float spherize_default = 0.0f;
const vignette_params vignette_defaults = {{0, 0, 1, 1, 0, 0, 0, 0, 0, 0}, 0};
const noise_params noise_defaults = {{0, 1, 0, 0, 0, 1}};
const color_adjust_params color_adjust_defaults = {{0, 0, 0, 1, 1, 1, 0, 0, 0}};

bool look_up_filter_shaders(Filter* const filters[post_process_filter_count], DownSampleFilter* down_sample,
                            const Blitter* blitter) {
  for (uint32_t i = 0; i < post_process_filter_count; ++i) {
    void* shader = g_shader_manager.find_pixel_shader(compute_string_hash(post_process_filter_names[i]));
    // Every name must be found, even one whose filter is null. On failure the shaders assigned so
    // far stay in place, so after false the set may be only partly filled.
    if (shader == nullptr) return false;
    if (filters[i] != nullptr) filters[i]->pixel_shader = static_cast<IDirect3DPixelShader9*>(shader);
  }
  if (blitter == nullptr || blitter->texture_ps == nullptr || blitter->texture_ps->d3d_shader == nullptr)
    return false;
  if (down_sample != nullptr) down_sample->pixel_shader = blitter->texture_ps->d3d_shader;
  return true;
}

// Derives time from frame ticks, not from a wall clock: 50 ticks at 50 Hz give 1000 ms. The cast
// cuts off the fraction, so 60 ticks in the other mode, 999.99996, give 999.
uint32_t post_process_now_ms() {
  const double tick_ms = nglVideoMode.fifty_hertz ? 20.0 : 16.666666;
  return static_cast<uint32_t>(tick_ms * static_cast<double>(ngl_frame_timer_ticks()));
}

namespace {

namespace s = ngl_cached_state;
// The numbers match Direct 3D 9's D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR and D3DTADDRESS_CLAMP.
constexpr uint32_t address_wrap = 1, address_mirror = 2, address_clamp = 3;
constexpr uint32_t filter_point = 1;

void point(uint32_t stage) { nglSetSamplerFilter(stage, filter_point, filter_point, 0, 1); }
void linear(uint32_t stage) { nglSetSamplerFilter(stage, s::filter_linear, s::filter_linear, 0, 1); }
void clamp(uint32_t stage) { nglSetSamplerAddress(stage, address_clamp, address_clamp); }

void constants(uint32_t first, const float* values, uint32_t registers) {
  if (nglDevice != nullptr) nglDevice->SetPixelShaderConstantF(first, values, registers);
}

template <typename T>
const T& block(const void* parameters, const T& defaults) {
  // The type comes from the defaults argument and the block is not checked against it, so a caller
  // must pass exactly the type that the filter reads. The result refers to the caller's memory,
  // not to a copy.
  return parameters != nullptr ? *static_cast<const T*>(parameters) : defaults;
}

// One texel of the source's first entry, or 0 without one.
float texel_u(const TextureArray* source) {
  // Avoids a division by zero; with a result of 0, offsets scaled by it all fall on the centre
  // texel.
  if (source == nullptr || source->count == 0 || source->entries[0].desc.width == 0) return 0.0f;
  return 1.0f / static_cast<float>(source->entries[0].desc.width);
}
float texel_v(const TextureArray* source) {
  if (source == nullptr || source->count == 0 || source->entries[0].desc.height == 0) return 0.0f;
  return 1.0f / static_cast<float>(source->entries[0].desc.height);
}

}  // namespace

void luminosity_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const luminosity_params& p = block(parameters, luminosity_defaults);
  point(0);
  clamp(0);
  const float range = p.high - p.low;
  // With low 2 and high 32 the range is 30, giving 1/30 and 2/30. The two limits must differ,
  // since the range is a divisor.
  const float c8[4] = {1.0f / range, p.low / range, 0.0f, 1.0f};
  constants(8, c8, 1);
}

void gaussian_blur_setup(Blitter* blitter, TextureArray*, TextureArray* source, const void* parameters) {
  const gaussian_blur_params& p = block(parameters, gaussian_blur_defaults);
  linear(0);
  clamp(0);
  // A tent of radius n: weight (n + 1 - k) / (n + 1)^2 at k texels out.
  const uint32_t n = p.radius;
  const float denominator = static_cast<float>(n + 1) * static_cast<float>(n + 1);
  // For radius 3 the weights are 4/16, 3/16, 2/16 and 1/16, then zeros. The centre counts once and
  // the others twice, so the sum is (4 + 2 * 6) / 16 = 1. Eight slots cover a radius of up to 7; a
  // larger one would lose its outer weights and no longer sum to 1.
  float weights[8];
  for (uint32_t k = 0; k < 8; ++k)
    weights[k] = k <= n ? static_cast<float>(n + 1 - k) / denominator : 0.0f;
  constants(0, weights, 2);
  const bool vertical = p.axis == 1;
  const float texel = vertical ? texel_v(source) : texel_u(source);
  // Only the blur axis is written; the other keeps the blitter's reset offsets of 0.
  float* offsets = vertical ? blitter->offset_v : blitter->offset_u;
  offsets[0] = 0.0f;
  // All seven pairs are set whatever the radius, since taps beyond it have weight 0. Distance k
  // uses stages 2k - 1 and 2k: with a 256 texel width, k = 3 puts -3/256 in stage 5 and 3/256 in
  // stage 6.
  for (uint32_t k = 1; k <= 7; ++k) {
    offsets[2 * k - 1] = -static_cast<float>(k) * texel;
    offsets[2 * k] = static_cast<float>(k) * texel;
  }
}

void poisson_disc_blur_setup(Blitter* blitter, TextureArray*, TextureArray* source, const void* parameters) {
  static constexpr float disc[7][2] = {{0.527837f, -0.085868f}, {-0.040088f, 0.536087f},
                                       {-0.670445f, -0.179949f}, {-0.419418f, -0.616039f},
                                       {0.440453f, -0.639399f},  {-0.757088f, 0.349334f},
                                       {0.574619f, 0.685879f}};
  const disc_blur_params& p = block(parameters, disc_blur_defaults);
  linear(0);
  clamp(0);
  // The radius is in texels, and each axis is scaled by its own texel size, so the disc stays
  // round in texels on a source that is not square.
  const float su = p.radius * texel_u(source), sv = p.radius * texel_v(source);
  // Stage 0 samples the centre, and the seven disc points take stages 1 to 7.
  blitter->offset_u[0] = 0.0f;
  blitter->offset_v[0] = 0.0f;
  for (uint32_t i = 0; i < 7; ++i) {
    blitter->offset_u[i + 1] = disc[i][0] * su;
    blitter->offset_v[i + 1] = disc[i][1] * sv;
  }
}

void luminosity_range_avg_setup(Blitter* blitter, TextureArray*, TextureArray* source, const void*) {
  linear(0);
  clamp(0);
  // A 4 x 4 grid of bilinear taps: each averages four texels, so one pass
  // crosses two mip levels.
  const float tu = texel_u(source), tv = texel_v(source);
  // i % 4 is the column and i / 4 the row, each shifted by -1.5 to centre the grid: tap 6 is
  // column 2, row 1, at (0.5, -0.5) texels.
  for (uint32_t i = 0; i < 16; ++i) {
    blitter->offset_u[i] = (static_cast<float>(i % 4) - 1.5f) * tu;
    blitter->offset_v[i] = (static_cast<float>(i / 4) - 1.5f) * tv;
  }
}

void adapt_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  float t = block(parameters, adapt_default);
  point(0);
  clamp(0);
  point(1);
  clamp(1);
  // Limits the factor to 0 to 1, so a block value of -0.5 is uploaded as 0.
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float c8[4] = {t, 1.0f, 0.0f, 0.0f};
  constants(8, c8, 1);
}

void blend_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const blend_params& p = block(parameters, blend_defaults);
  linear(0);
  clamp(0);
  linear(1);
  clamp(1);
  const float c8[4] = {p.a, p.b, 0.0f, 0.0f};
  constants(8, c8, 1);
}

void bloom_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const float* p = block(parameters, bloom_defaults).p;
  point(0);
  clamp(0);
  linear(1);
  clamp(1);
  point(2);
  clamp(2);
  // c10: the cubic a x^3 + b x^2 + c x from (0, 0) to (1, 1) with slope P6
  // at 0 and P7 at 1.
  const float c[6][4] = {{p[1], p[0], 0.0f, 0.0f},
                         {p[3], 1.0f / (p[4] * p[4]), p[5], 0.0f},
                         {p[6] + p[7] - 2.0f, 3.0f - 2.0f * p[6] - p[7], p[6], 0.0f},
                         {std::exp(p[8]), p[9], p[10], 0.0f},
                         {p[11], p[12], p[13], 1.0f},
                         {p[14], p[15], p[16], 1.0f}};
  // Fills c8 to c13. With the default slopes 0.5 and 0 the cubic is -1.5, 2 and 0.5, which sums to
  // 1 at x = 1 and has slope -4.5 + 4 + 0.5 = 0 there. p[4] enters as 1 / p[4]^2, so 31 gives
  // 1/961 and 0 is not allowed. p[8] is an exponent: 0 gives a factor of 1.
  constants(8, &c[0][0], 6);
}

void radial_blur_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const radial_blur_params& p = block(parameters, radial_blur_defaults);
  linear(0);
  clamp(0);
  // 0 up to distance r, growing linearly to the strength at the corner (√2).
  const float root2 = std::sqrt(2.0f);
  const float r = p.inner_radius * root2;
  // With inner radius 0.5 and strength 0.1, r is 0.707, the slope 0.1414 and the constant term
  // -0.1, so the line gives 0 at r and 0.2 - 0.1 = 0.1 at the corner. The inner radius must stay
  // below 1, where the divisor reaches 0.
  const float slope = p.strength / (root2 - r);
  const float c8[4] = {p.centre_x, -p.centre_y, slope, -r * slope};
  constants(8, c8, 1);
}

void depth_of_field_blur_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const depth_of_field_params& p = block(parameters, depth_of_field_defaults);
  point(0);
  clamp(0);
  point(1);
  clamp(1);
  // Starts as the identity, which is what gets uploaded when no matrix is given. A given matrix is
  // transposed while copying, so each register holds one of its columns: element 12, row 3 and
  // column 0, ends up in m[0][3], the last component of c4.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  if (p.matrix != nullptr)
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) m[column][row] = p.matrix[row * 4 + column];
  constants(4, &m[0][0], 4);
  const float range = p.far_plane - p.near_plane;
  // With near 1 and far 101 the range is 100, so both the scale and the near term are 0.01. The
  // planes must not coincide.
  const float c[2][4] = {{p.amount, 1.0f / range, p.near_plane / range, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  constants(8, &c[0][0], 2);
}

// Sets samplers only: the parameter block is ignored and no constants are uploaded.
void depth_of_field_setup(Blitter*, TextureArray*, TextureArray*, const void*) {
  point(0);
  clamp(0);
  linear(1);
  clamp(1);
  linear(2);
  clamp(2);
}

void spherize_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const float amount = block(parameters, spherize_default);
  linear(0);
  clamp(0);
  const float c8[4] = {amount, 1.0f, 0.0f, 0.0f};
  constants(8, c8, 1);
}

void vignette_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const float* v = block(parameters, vignette_defaults).v;
  point(0);
  clamp(0);
  linear(1);
  // Stage 1 mirrors instead of clamping, so coordinates outside 0 to 1 reflect back into its
  // texture.
  nglSetSamplerAddress(1, address_mirror, address_mirror);
  // v[5] changes sign on the way, as the centre's y does in radial_blur_setup; the other values
  // are passed on as they are.
  const float c[3][4] = {{v[0], v[1], v[2], v[3]}, {v[4], -v[5], 0.0f, 0.0f}, {v[6], v[7], v[8], v[9]}};
  constants(8, &c[0][0], 3);
}

void noise_setup(Blitter* blitter, TextureArray*, TextureArray*, const void* parameters) {
  const float* n = block(parameters, noise_defaults).n;
  linear(0);
  clamp(0);
  linear(1);
  nglSetSamplerAddress(1, address_wrap, address_wrap);
  // The scale 1 / range and bias -n[4] / range map n[4] to 0 and n[5] to 1. For 0.25 and 0.75 they
  // are 2 and -0.5, so 0.25 becomes 0 and 0.75 becomes 1. The two ends must differ.
  const float range = n[5] - n[4];
  const float c[3][4] = {{n[0] / 256.0f, n[0] / 256.0f, 1.0f / range, -n[4] / range},
                         {0.5f, 0.25f, 0.125f, 0.0625f},
                         {0.03125f, 0.015625f, 0.0078125f, 0.0f}};
  // After c8 come seven factors, each half the one before, as many as there are octaves below;
  // together they make 127/128.
  constants(8, &c[0][0], 3);
  // Seven octaves of the noise texture drifting with time.
  const float t = static_cast<float>(post_process_now_ms()) * 0.00000390625f;
  float m = 1.0f;
  // m doubles from 1 to 64 and scales both tiling and drift. Stage 0 is left alone, so its
  // coordinates stay unscaled.
  for (uint32_t k = 1; k <= 7; ++k, m *= 2.0f) {
    blitter->scale_u[k] = m * n[1];
    blitter->scale_v[k] = m * n[1];
    blitter->offset_u[k] = m * (-n[2] * t);
    blitter->offset_v[k] = m * (n[3] * t);
  }
}

void color_adjust_setup(Blitter*, TextureArray*, TextureArray*, const void* parameters) {
  const float* c = block(parameters, color_adjust_defaults).c;
  point(0);
  clamp(0);
  // c[0] is an exponent, so 0 gives a factor of 1 and the factor is positive for negative values
  // too.
  const float r[3][4] = {{std::exp(c[0]), c[1], c[2], 0.0f}, {c[3], c[4], c[5], 1.0f}, {c[6], c[7], c[8], 1.0f}};
  constants(8, &r[0][0], 3);
}
