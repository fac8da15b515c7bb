/*
 * Turns the rendered scene into the final picture through a list of filter passes. Effect settings
 * live in records that the setters fill and update_parameters advances; build_passes reads their
 * current values and queues the passes, and render then runs the list and empties it.
 * filter_chain_init_resources supplies what the passes draw through: two mip arrays that trade
 * places level by level, the 1 × 1 luminance targets, the noise texture and the shaders.
 * render_special_lists_and_chain ties this to the frame: it draws the late lists, updates the
 * records, renders and restores the targets.
 */
#include "render/postprocess/post_process_chain.h"
#include "render/render_game_services.h"

#include <algorithm>
#include <utility>

#include "core/debug/debug.h"
#include "core/debug/perf.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/requests/post_process_mixer.h"

post_process_chain* g_post_process_chain = nullptr;
post_process_frame_stats g_post_process_stats = {0, 0, 0};
post_process_cut_scene_dof g_cut_scene_depth_of_field = {false, 0.0f, 0.0f, 0.0f};
uint8_t g_post_process_bloom_on = 1;
float gamma_brightness = 0.0f;

namespace {

constexpr uint32_t target_width = 512;
constexpr uint32_t target_height = 256;
constexpr uint32_t noise_size = 256;
constexpr uint32_t blur_passes_limit = 8;
constexpr uint32_t blur_radius_limit = 7;
// Strengths at or under this count as off, and their passes are not queued.
constexpr float active_threshold = 0.001f;

// A performance event around a part of the frame.
struct perf_event {
  explicit perf_event(const char* name) { perf_begin_event(0xFFFFFFFFu, name); }
  ~perf_event() { perf_end_event(); }
};

// Rounds half up, so 2.5 gives 3 and 0.4 gives 0. Negatives are caught first, because converting
// one of -1 or less to an unsigned type is undefined.
uint32_t rounded(float value) { return value <= 0.0f ? 0u : static_cast<uint32_t>(value + 0.5f); }

// A null value asks for the defaults. A duration of 0 needs no start time, so the clock is read
// just for a timed change.
template <class V>
void set_record(parameter_record<V>& record, const V* value, const V& defaults, uint32_t duration_ms) {
  record.set(value != nullptr ? *value : defaults, duration_ms, duration_ms != 0 ? post_process_now_ms() : 0);
}

}  // namespace

post_process_chain::post_process_chain() {
  luminance_range.reset(luminosity_defaults);
  blur.reset(gaussian_blur_defaults);
  disc_blur.reset(disc_blur_defaults);
  adaptation_rate.reset(single_float{adapt_default});
  bloom.reset(bloom_defaults);
  radial_blur.reset(radial_blur_defaults);
  depth_of_field.reset(depth_of_field_defaults);
  spherize.reset(single_float{spherize_default});
  vignette.reset(vignette_defaults);
  noise_record.reset(noise_defaults);
  colour.reset(color_adjust_defaults);

  blitter = new Blitter();
  down_sample = new DownSampleFilter(blitter);
  for (uint32_t i = 0; i < post_process_filter_count; ++i) filters[i] = new Filter(blitter, post_process_filter_setups[i]);
}

post_process_chain::~post_process_chain() {
  // Queued passes hold pointers to the filters, so the list is emptied before they are deleted.
  passes.reset();
  for (Filter*& filter : filters) {
    delete filter;
    filter = nullptr;
  }
  delete down_sample;
  down_sample = nullptr;
  // The filters held the other references: this one deletes it.
  if (blitter != nullptr) blitter->release();
  blitter = nullptr;
  average_luminance.release();
  adapted_luminance[0].release();
  adapted_luminance[1].release();
  texture_desc_release(&noise);
  filter_chain_release_pairs(this);
}

void filter_chain_release_pairs(post_process_chain* chain) {
  if (chain != nullptr) chain->passes.release_all();
}

// Returns the level count of the mip array a, 10 for 512 × 256, or 0 as soon as one step fails.
// With a null memory it fills in descriptions alone and stops before the blitter and the shaders,
// leaving targets_created as it was.
uint32_t filter_chain_init_resources(post_process_chain* chain, void* memory) {
  if (chain == nullptr || chain->blitter == nullptr) {
    debug_printf("post_process: filter_chain_init_resources without a chain or its blitter\n");
    return 0;
  }
  const uint32_t make = memory != nullptr ? 1u : 0u;
  // A mip array's entry count is its level count: all ten of 512 × 256.
  if (chain->spare_1.create(memory, target_width, target_height, 0, 0, D3DFMT_A8R8G8B8, 0) == 0) return 0;
  // This array holds half floats and b, its partner in build_passes, 8 bits a channel. The two
  // trade places at each swap, so the number of passes that write a level decides which format its
  // result ends in.
  const uint32_t made = chain->a.create(memory, target_width, target_height, 0, 0, D3DFMT_A16B16G16R16F, 0);
  if (made == 0) return 0;
  if (chain->spare_2.create(memory, target_width, target_height, 0, 0, D3DFMT_A8R8G8B8, 0) == 0) return 0;
  if (chain->b.create(memory, target_width, target_height, 0, 0, D3DFMT_A8R8G8B8, 0) == 0) return 0;
  if (make != 0 && !create_noise_texture(&chain->noise)) return 0;
  if (texture_entry_create_optional(make, &chain->average_luminance, 1, 1, 1, 0, D3DFMT_A16B16G16R16F, 0) == 0)
    return 0;
  if (make != 0) clear_render_target(&chain->average_luminance, 0);
  for (texture_entry& adapted : chain->adapted_luminance) {
    if (texture_entry_create_optional(make, &adapted, 1, 1, 1, 0, D3DFMT_R32F, 0) == 0) return 0;
    // A new render target has undefined contents, and the first adaptation reads the previous
    // value, so both start from 0.
    if (make != 0) clear_render_target(&adapted, 0);
  }
  if (make == 0) return made;
  if (!chain->blitter->init()) return 0;
  if (!chain->look_up_filter_shaders()) return 0;
  chain->targets_created = true;
  return made;
}

bool post_process_chain::look_up_filter_shaders() { return ::look_up_filter_shaders(filters, down_sample, blitter); }

// Applies its values at once, with a duration of 0. Several effects end up switched off: the disc
// blur has 0 passes, and spherize, the vignette's v[9] and the noise's n[0] are 0, which
// build_passes tests against active_threshold. The colour record is left as it is.
void post_process_chain::set_game_defaults() {
  const luminosity_params range = {1.0f, 32.0f};
  set_luminance_range(&range, 0);
  const gaussian_blur_params blur_value = {1, 3, 0};
  set_blur(&blur_value, 0);
  const disc_blur_params disc = {0, 3.0f};
  set_disc_blur(&disc, 0);
  adaptation_rate.set(single_float{1.0f}, 0, 0);
  // p[2] = 1 is the step between the pyramid's level weights. The 31 in p[4] does not reach the
  // filter, as build_passes replaces it with the high end of the luminance range.
  const bloom_params bloom_value = {{4, 1, 1, 0.3f, 31, 1, 0.5f, 0, gamma_brightness, 0, 0, 1, 1, 1, 0, 0, 0}};
  set_bloom(&bloom_value, 0);
  const radial_blur_params radial = {4, 0, 0, 0.1f, 0};
  set_radial_blur(&radial, 0);
  const depth_of_field_params dof = {10, 0, 0, 3, nullptr};
  set_depth_of_field(&dof, 0);
  spherize.set(single_float{0.0f}, 0, 0);
  const vignette_params vignette_value = {{0.6f, 0.8f, 2, 2, 0, 0, 0.3f, 0, 0, 0}, 0};
  set_vignette(&vignette_value, 0);
  const noise_params noise_value = {{0, 1, 0, 0, 0, 1}};
  set_noise(&noise_value, 0);
}

// ---- the records ------------------------------------------------------------

void post_process_chain::set_luminance_range(const luminosity_params* value, uint32_t duration_ms) {
  set_record(luminance_range, value, luminosity_defaults, duration_ms);
}
// Clamps a copy, so the caller's struct is untouched: a radius of 12 becomes 7, and 20 passes
// become 8.
void post_process_chain::set_blur(const gaussian_blur_params* value, uint32_t duration_ms) {
  gaussian_blur_params v = value != nullptr ? *value : gaussian_blur_defaults;
  v.passes = std::min(v.passes, blur_passes_limit);
  v.radius = std::min(v.radius, blur_radius_limit);
  set_record(blur, &v, gaussian_blur_defaults, duration_ms);
}
void post_process_chain::set_disc_blur(const disc_blur_params* value, uint32_t duration_ms) {
  disc_blur_params v = value != nullptr ? *value : disc_blur_defaults;
  v.passes = std::min(v.passes, blur_passes_limit);
  set_record(disc_blur, &v, disc_blur_defaults, duration_ms);
}
void post_process_chain::set_bloom(const bloom_params* value, uint32_t duration_ms) {
  set_record(bloom, value, bloom_defaults, duration_ms);
}
void post_process_chain::set_radial_blur(const radial_blur_params* value, uint32_t duration_ms) {
  set_record(radial_blur, value, radial_blur_defaults, duration_ms);
}
void post_process_chain::set_depth_of_field(const depth_of_field_params* value, uint32_t duration_ms) {
  set_record(depth_of_field, value, depth_of_field_defaults, duration_ms);
}
void post_process_chain::set_vignette(const vignette_params* value, uint32_t duration_ms) {
  set_record(vignette, value, vignette_defaults, duration_ms);
}
void post_process_chain::set_noise(const noise_params* value, uint32_t duration_ms) {
  set_record(noise_record, value, noise_defaults, duration_ms);
}
void post_process_chain::set_colour(const color_adjust_params* value, uint32_t duration_ms) {
  set_record(colour, value, color_adjust_defaults, duration_ms);
}

void post_process_chain::update_parameters() { update_parameters(post_process_now_ms()); }

// elapsed_ms is taken before last_update_ms moves on, and it drives the adaptation step. The
// unsigned subtraction survives a wrap of the clock: from 0xFFFFFFFB to 5 it gives 10.
void post_process_chain::update_parameters(uint32_t now_ms) {
  elapsed_ms = now_ms - last_update_ms;
  luminance_range.advance(now_ms);
  blur.advance(now_ms);
  disc_blur.advance(now_ms);
  adaptation_rate.advance(now_ms);
  bloom.advance(now_ms);
  radial_blur.advance(now_ms);
  depth_of_field.advance(now_ms);
  spherize.advance(now_ms);
  vignette.advance(now_ms);
  noise_record.advance(now_ms);
  colour.advance(now_ms);
  last_update_ms = now_ms;
}

// Feeds the mixer's results into the records, with no fade. A null environment leaves the mixer's
// bases and the bloom's p[3] to p[7] alone.
void post_process_chain::apply_tuning(const post_process_environment_settings* environment) {
  post_process_mixer& mixer = post_process_mixer_get();
  if (environment != nullptr) {
    for (uint32_t i = 0; i < 5; ++i) mixer.parameters[i].base = environment->mixer_bases[i];
    // Entries 5 to 13 land on mixer parameters 21 to 29, which become the bloom's p[8] to p[16]
    // below. The bases go in before the first evaluate, so this call already sees them.
    for (uint32_t i = 5; i < 14; ++i) mixer.parameters[21 + (i - 5)].base = environment->mixer_bases[i];
  }
  auto e = [&mixer](uint32_t parameter) { return mixer.evaluate(parameter); };

  const luminosity_params range = {e(0), e(1)};
  set_luminance_range(&range, 0);

  // Starts from the target, not from the current value, which may be midway through a timed
  // change. That keeps p[3] to p[7], which the mixer does not supply.
  bloom_params bloom_value = bloom.target;
  bloom_value.p[0] = e(2);
  bloom_value.p[1] = e(3);
  bloom_value.p[2] = e(4);
  bloom_value.p[8] = e(21) + gamma_brightness;
  for (uint32_t i = 0; i < 8; ++i) bloom_value.p[9 + i] = e(22 + i);
  set_bloom(&bloom_value, 0);

  const radial_blur_params radial = {rounded(e(7)), e(8), e(9), e(5), e(6)};
  set_radial_blur(&radial, 0);

  depth_of_field_params dof = depth_of_field.target;
  dof.amount = e(10);
  dof.near_plane = e(11);
  dof.far_plane = e(12);
  dof.kernel = rounded(e(13));
  set_depth_of_field(&dof, 0);

  spherize.set(single_float{e(14)}, 0, 0);

  noise_params noise_value;
  for (uint32_t i = 0; i < 6; ++i) noise_value.n[i] = e(15 + i);
  set_noise(&noise_value, 0);

  vignette_params vignette_value = vignette.target;
  for (uint32_t i = 0; i < 10; ++i) vignette_value.v[i] = e(30 + i);
  set_vignette(&vignette_value, 0);

  // Comes after the mixer's depth of field, so the cut scene's values win while it is on.
  if (g_cut_scene_depth_of_field.on) {
    const post_process_cut_scene_dof& cut = g_cut_scene_depth_of_field;
    const depth_of_field_params cut_dof = {cut.amount, cut.near_plane, cut.far_plane, 1, nullptr};
    set_depth_of_field(&cut_dof, 0);
  }

  if (environment != nullptr) {
    bloom_params lit = bloom.target;
    for (uint32_t i = 0; i < 5; ++i) lit.p[3 + i] = environment->bloom_p3_p7[i];
    set_bloom(&lit, 0);
  }
}

// ---- the frame's passes -----------------------------------------------------

void post_process_chain::bloom_level_weights(float step, float out[bloom_levels]) {
  // Puts the smallest weight at 1 before normalising, so none reaches 0 or below. With eight
  // levels, a step of 1 gives 1 to 8 and a step of -1 gives 8 down to 1, both over a sum of 36.
  // The results add up to 1, so the fold is an average and adds no brightness.
  const float base = step < 0.0f ? 1.0f - 7.0f * step : 1.0f;
  float sum = 0.0f;
  for (uint32_t k = 0; k < bloom_levels; ++k) {
    out[k] = base + static_cast<float>(k) * step;
    sum += out[k];
  }
  for (uint32_t k = 0; k < bloom_levels; ++k) out[k] /= sum;
}

uint32_t post_process_chain::render(IDirect3DSurface9* output, nglTexture* scene_texture) {
  if (scene_texture == nullptr) return 0;
  namespace cs = ngl_cached_state;
  IDirect3DSurface9* kept_target = nglGetRenderTarget(0);
  for (uint32_t stage = 0; stage < 8; ++stage) {
    // A texture still bound from the scene could be one that a pass draws into. Clamping keeps
    // blur taps past an edge from wrapping to the opposite side.
    nglSetD3DTexture(stage, nullptr);
    nglSetSamplerAddress(stage, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  }
  nglSetRenderStateCached(cs::alpha_blend_enable, 0);
  nglSetRenderStateCached(cs::alpha_test_enable, 0);

  // A pass may not sample the surface it draws into: when the scene was
  // drawn straight into the output (the world scene draws into the back
  // buffer), the tone mapping reads a copy in the spare high-range buffer.
  nglTexture* hdr2 = ngl_back_buffer_hdr2();
  if (output != nullptr && output == scene_texture->surface && hdr2 != nullptr && hdr2->surface != nullptr &&
      hdr2->width == scene_texture->width && hdr2->height == scene_texture->height) {
    blitter->copy_texture(hdr2->surface, nglTextureDesc(scene_texture));
    scene_texture = hdr2;
  }

  // The scene texture with a render surface of its own size beside it.
  texture_entry scene;
  scene.desc = *nglTextureDesc(scene_texture);
  // The flag is set only on success, so the entry frees this surface on leaving the scope and has
  // nothing to free after a failure.
  if (surface_create(&scene.desc, &scene.surface)) scene.owns_surface = 1;
  BackbufferTextureArray ldr2(ngl_back_buffer_ldr2());
  BackbufferTextureArray back(nglGetBackBuffer());
  build_passes(scene, ldr2, back, output);

  ++g_post_process_stats.chain_frames;
  g_post_process_stats.last_passes = passes.count;
  passes.run(output, nullptr);
  // Empties the list while scene, ldr2 and back, which its passes were built from, still exist.
  // The count is read before this for the same reason.
  passes.reset();
  if (kept_target != nullptr) kept_target->Release();
  return 0;
}

// Queues passes without running them, apart from one direct clear. Parameters go in as bare
// addresses and are read when the list runs, after this function has returned, which is why
// blur_axis, fold, adapt_parameter and screen_blur_axis are members and not locals.
void post_process_chain::build_passes(const texture_entry& scene, BackbufferTextureArray& ldr2,
                                      BackbufferTextureArray& back, IDirect3DSurface9* output) {
  // A[k] always names level k's latest result; a pass that writes level k
  // writes B[k] and the two names swap.
  const uint32_t levels = std::min(a.count, b.count);
  texture_entry* A[TextureArray::capacity] = {};
  texture_entry* B[TextureArray::capacity] = {};
  for (uint32_t k = 0; k < levels; ++k) {
    A[k] = &a.entries[k];
    B[k] = &b.entries[k];
  }
  auto swap_level = [&](uint32_t k) { std::swap(A[k], B[k]); };

  // Luminance, range-normalised: the measurement's and the pyramid's source.
  passes.add_single(filters[filter_luminosity], B[0], &scene, &luminance_range.current);
  swap_level(0);

  // The average: four-by-four reductions two levels a pass, then into 1 × 1.
  uint32_t k = 2;
  if (levels > 2) {
    passes.add_single(filters[filter_luminosity_range_avg], B[2], A[0], nullptr);
    swap_level(2);
    while (k + 2 < levels) {
      passes.add_single(filters[filter_luminosity_range_avg_accum], B[k + 2], A[k], nullptr);
      swap_level(k + 2);
      k += 2;
    }
    passes.add_single(filters[filter_luminosity_range_avg_accum], &average_luminance, A[k], nullptr);
  }

  // The bloom pyramid.
  auto gaussian_kernel = [this](uint32_t radius) {
    return filters[radius > 3 ? filter_gaussian_blur_15x15
                   : radius < 2 ? filter_gaussian_blur_3x3
                                : filter_gaussian_blur_7x7];
  };
  const gaussian_blur_params& blur_value = blur.current;
  const bool blurring = blur_value.passes >= 1 && blur_value.radius >= 1;
  Filter* kernel = gaussian_kernel(blur_value.radius);
  blur_axis[0] = {blur_value.passes, blur_value.radius, 0};
  blur_axis[1] = {blur_value.passes, blur_value.radius, 1};
  const disc_blur_params& disc = disc_blur.current;
  const bool disc_blurring = disc.radius > active_threshold && disc.passes >= 1;
  const bool bloom_on = g_post_process_bloom_on != 0;
  const uint32_t pyramid = bloom_on ? std::min(bloom_levels, levels) : 0;
  for (uint32_t level = 0; level < pyramid; ++level) {
    if (level > 0) {
      // Reads the larger level after its blurs, so the blur builds up down the pyramid.
      passes.add_single(down_sample, B[level], A[level - 1], &first_level_range);
      swap_level(level);
    }
    if (blurring) {
      // Across into B, then down back into A: two writes leave the result in A, so no swap is due.
      // The disc blur below writes once a pass and has to swap.
      for (uint32_t pass = 0; pass < blur_value.passes; ++pass) {
        passes.add_single(kernel, B[level], A[level], &blur_axis[0]);
        passes.add_single(kernel, A[level], B[level], &blur_axis[1]);
      }
    }
    if (disc_blurring) {
      for (uint32_t pass = 0; pass < disc.passes; ++pass) {
        passes.add_single(filters[filter_poisson_disc_blur], B[level], A[level], &disc_blur.current);
        swap_level(level);
      }
    }
  }

  // Adaptation of the eye's exposure towards the average.
  const float rate = adaptation_rate.current.value;
  // A positive rate moves towards the average, 0 holds the last exposure, and a negative one
  // resets it to 0.
  if (rate > 0.0f) {
    TextureArray adapt_source;
    adapt_source.add_with_surface(average_luminance);
    adapt_source.add_with_surface(adapted_luminance[adapted_current]);
    TextureArray adapt_target;
    // The previous value is read while the new one is written, so two targets take turns. After
    // the flip, adapted_current names the new value, which the tone mapping below reads.
    adapt_target.add_with_surface(adapted_luminance[adapted_current ^ 1u]);
    // Milliseconds to seconds, times the rate: 16 ms at a rate of 1 gives 0.016.
    adapt_parameter = static_cast<float>(elapsed_ms) * 0.001f * rate;
    passes.add(filters[filter_adapt], &adapt_target, &adapt_source, &adapt_parameter);
    adapted_current ^= 1u;
  } else if (rate < 0.0f) {
    clear_render_target(&adapted_luminance[adapted_current], 0);
  }

  // Without bloom the level the tone mapping adds is black: level 0 blended
  // with weights of 0.
  if (!bloom_on && levels > 0) {
    // Without this pass, A[0] would still hold the scene's luminance and be added as bloom.
    TextureArray sources;
    sources.add_with_surface(*A[0]);
    sources.add_with_surface(*A[0]);
    TextureArray target;
    target.add_with_surface(*B[0]);
    passes.add(filters[filter_blend], &target, &sources, &black_level);
    swap_level(0);
  }

  // The weighted fold of the pyramid, smallest level first, into A[0].
  if (pyramid == bloom_levels) {
    float weights[bloom_levels];
    bloom_level_weights(bloom.current.p[2], weights);
    // Starts at the second smallest level. The first blend gives both levels their weights; after
    // that the smaller level's input is already a weighted sum and goes in at 1, so A[0] ends as
    // the sum of weight times level.
    for (int level = static_cast<int>(bloom_levels) - 2; level >= 0; --level) {
      const uint32_t l = static_cast<uint32_t>(level);
      // One slot per fold, because the passes read their pair later; a shared one would leave them
      // all with the last weights.
      blend_params& pair = fold[l];
      pair = {weights[l], l == bloom_levels - 2 ? weights[l + 1] : 1.0f};
      TextureArray sources;
      sources.add_with_surface(*A[l]);
      sources.add_with_surface(*A[l + 1]);
      TextureArray target;
      target.add_with_surface(*B[l]);
      passes.add(filters[filter_blend], &target, &sources, &pair);
      swap_level(l);
    }
  }

  // Tone mapping: scene, bloom and exposure into the first spare buffer.
  bloom.current.p[4] = luminance_range.current.high;
  {
    TextureArray sources;
    sources.add_with_surface(scene);
    if (levels > 0) sources.add_with_surface(*A[0]);
    sources.add_with_surface(adapted_luminance[adapted_current]);
    passes.add(filters[filter_bloom], &ldr2, &sources, &bloom.current);
  }

  // The optional effects, each from the latest result into the other buffer.
  TextureArray* latest = &ldr2;
  TextureArray* other = &back;
  // Reads the buffer written last and writes the other, then swaps the names, so no effect samples
  // its own target.
  auto add_effect = [&](Filter* filter, const void* parameters, const texture_desc* second) {
    TextureArray sources;
    sources.copy_from(*latest);
    if (second != nullptr) sources.add(*second);
    passes.add(filter, other, &sources, parameters);
    std::swap(latest, other);
  };
  const float screen_blur = render_game().blur_amount();
  if (screen_blur > active_threshold) {
    // An amount of 0.3 rounds to 0 and is lifted to 1, so a blur over the threshold still has a
    // radius; 12 is cut to 7.
    const uint32_t radius = std::clamp(rounded(screen_blur), 1u, blur_radius_limit);
    screen_blur_axis[0] = {1, radius, 0};
    screen_blur_axis[1] = {1, radius, 1};
    add_effect(gaussian_kernel(radius), &screen_blur_axis[0], nullptr);
    add_effect(gaussian_kernel(radius), &screen_blur_axis[1], nullptr);
  }
  if (radial_blur.current.strength > active_threshold)
    for (uint32_t pass = 0; pass < radial_blur.current.passes; ++pass)
      add_effect(filters[filter_radial_blur], &radial_blur.current, nullptr);
  if (spherize.current.value > active_threshold) add_effect(filters[filter_spherize], &spherize.current, nullptr);
  if (vignette.current.v[9] > active_threshold) {
    // A null result is remembered too, so a missing texture is not looked up again every frame;
    // the vignette then runs without a second source.
    if (!damage_overlay_looked_up) {
      damage_overlay = nglGetTexture(compute_string_hash("fx_quelly_damage"));
      damage_overlay_looked_up = true;
    }
    add_effect(filters[filter_vignette], &vignette.current,
               damage_overlay != nullptr ? nglTextureDesc(damage_overlay) : nullptr);
  }
  if (noise_record.current.n[0] > active_threshold) add_effect(filters[filter_noise], &noise_record.current, &noise);

  // The last pass writes the output. When its source is the output itself
  // (an even number of effects ends reading the back buffer), it writes the
  // other buffer as it was built to, and a copy of that becomes the output.
  const filter_pass* final_pass = passes.last;
  if (output != nullptr && final_pass != nullptr && final_pass->source.count > 0 &&
      final_pass->source.entries[0].surface == output)
    passes.add(down_sample, other, latest, &first_level_range);
}

// ---- the end of the world scene ---------------------------------------------

void render_special_lists_and_chain(nglScene* scene) {
  if (scene == nullptr || nglDevice == nullptr) {
    nglInvalidateStateCache();
    return;
  }
  IDirect3DSurface9* kept_target = nglGetRenderTarget(0);
  IDirect3DSurface9* kept_depth = nglGetDepthStencilSurface();

  if (scene->refract.count != 0) {
    // TODO(render): whether refracting effects sample a copy of the scene's
    // colour, and when it would be made, is not known; they bind the back
    // buffers as they are.
    nglSetRenderStateCached(ngl_cached_state::alpha_blend_enable, 0);
    nglSetRenderStateCached(ngl_cached_state::alpha_test_enable, 0);
    ngliRenderList(scene->refract.head, "Refract List");
  }
  // Highlights go after the refract list so that it does not draw over them.
  if (scene->highlight.count != 0 && scene->refract.count != 0) {
    // Without refraction the scene's send drew them already.
    ngliRenderList(scene->highlight.head, "Highlight List");
  }

  nglTexture* colour = scene->colour_target;
  nglTexture* source = scene->result_texture != nullptr ? scene->result_texture : colour;
  IDirect3DSurface9* output = colour != nullptr ? colour->surface : nullptr;
  if (g_post_process_chain != nullptr) {
    perf_event event("render_filter_chain");
    // Has to precede render, which reads the records' current values and elapsed_ms.
    g_post_process_chain->update_parameters();
    g_post_process_chain->render(output, source);
  } else if (source != nullptr && source != colour && output != nullptr) {
    // Without a chain (and so without its blitter) the renderer's own
    // full-target copy uploads the colour.
    perf_event event("Upload Color Buffer");
    nglCopyTextureToSurface(output, source);
    ++g_post_process_stats.copied_frames;
  }

  // The drawing above changes the bound targets, so the frame's come back here; a null depth
  // surface is put back as well.
  if (kept_target != nullptr) nglSetRenderTarget(0, kept_target, true);
  nglDevice->SetDepthStencilSurface(kept_depth);
  if (kept_depth != nullptr) kept_depth->Release();
  nglInvalidateStateCache();
}
