#pragma once
// The post-process chain: after the world it measures the scene's
// luminance, adapts an eye exposure over time, builds an eight-level bloom
// pyramid, tone-maps scene plus bloom and applies the optional full-screen
// effects (radial blur, spherize, vignette with the damage overlay, noise)
// into the frame's colour target. One per process, reached through
// g_post_process_chain; made and released with the post-process resources
// (post_process_resources.h).
//
// Its parameters live in eleven timed records (parameter_record.h) that the
// tuning (the parameter mixer, the global lighting environment, the cut
// scene's depth of field) drives every frame.

#include <cstdint>

#include "core/base/service_table.h"
#include "render/postprocess/passes/filter.h"
#include "render/postprocess/passes/filter_pass.h"
#include "render/postprocess/passes/filters.h"
#include "render/postprocess/requests/parameter_record.h"
#include "render/postprocess/passes/texture_array.h"

class Blitter;
struct nglTexture;
struct nglScene;
struct IDirect3DSurface9;

template <>
struct record_layout<luminosity_params> {
  static constexpr record_field kinds[2] = {record_field::real, record_field::real};
};
template <>
struct record_layout<gaussian_blur_params> {  // passes, radius, a third word
  static constexpr record_field kinds[3] = {record_field::whole, record_field::whole, record_field::plain};
};
template <>
struct record_layout<disc_blur_params> {
  static constexpr record_field kinds[2] = {record_field::whole, record_field::real};
};
template <>
struct record_layout<bloom_params> {
  static constexpr record_field kinds[17] = {
      record_field::real, record_field::real, record_field::real, record_field::real, record_field::real,
      record_field::real, record_field::real, record_field::real, record_field::real, record_field::real,
      record_field::real, record_field::real, record_field::real, record_field::real, record_field::real,
      record_field::real, record_field::real};
};
template <>
struct record_layout<radial_blur_params> {
  static constexpr record_field kinds[5] = {record_field::whole, record_field::real, record_field::real,
                                            record_field::real, record_field::real};
};
template <>
struct record_layout<depth_of_field_params> {
  static constexpr record_field kinds[5] = {record_field::real, record_field::real, record_field::real,
                                            record_field::whole, record_field::plain};
};
template <>
struct record_layout<vignette_params> {
  static constexpr record_field kinds[11] = {record_field::real, record_field::real, record_field::real,
                                             record_field::real, record_field::real, record_field::real,
                                             record_field::real, record_field::real, record_field::real,
                                             record_field::real, record_field::plain};
};
template <>
struct record_layout<noise_params> {
  static constexpr record_field kinds[6] = {record_field::real, record_field::real, record_field::real,
                                            record_field::real, record_field::real, record_field::real};
};
template <>
struct record_layout<color_adjust_params> {
  static constexpr record_field kinds[9] = {record_field::real, record_field::real, record_field::real,
                                            record_field::real, record_field::real, record_field::real,
                                            record_field::real, record_field::real, record_field::real};
};

// What the global lighting environment gives the tuning when it carries
// post-process settings: fourteen mixer bases (parameters 0-4 and 21-29)
// and the bloom block's P3-P7.
struct post_process_environment_settings {
  float mixer_bases[14];
  float bloom_p3_p7[5];
};

// The cut-scene player's depth-of-field switch and values; while the switch
// is on they go into the chain's depth-of-field record every frame.
// TODO(world): the cut-scene player writes them.
struct post_process_cut_scene_dof {
  bool on;
  float amount, near_plane, far_plane;
};
extern post_process_cut_scene_dof g_cut_scene_depth_of_field;

// The options' gamma panel's brightness: added to the bloom block's P8, so
// the bloom's exposure factor is e to the power of the sum. The options'
// gamma panel sets it.
extern float gamma_brightness;

// The bloom switch scripts flip, a process-wide byte on from the start.
// Off, the chain builds no bloom pyramid: the tone mapping adds a black
// level in its place, so the scene shows with its exposure and no glow.
extern uint8_t g_post_process_bloom_on;

class post_process_chain {
 public:
  static constexpr uint32_t mip_levels = 10;
  static constexpr uint32_t bloom_levels = 8;

  // Records at their defaults, the blitter, the filters with their set-up
  // callbacks; no device object yet (filter_chain_init_resources makes them).
  post_process_chain();
  // Releases the blitter, the arrays' and entries' textures and surfaces,
  // the noise texture, the filters and the pass list.
  ~post_process_chain();
  post_process_chain(const post_process_chain&) = delete;
  post_process_chain& operator=(const post_process_chain&) = delete;

  // Each filter's pixel shader by name hash; false at the first missing one.
  bool look_up_filter_shaders();
  // The game's starting values, all at once.
  void set_game_defaults();

  // Once a frame before rendering: the elapsed time and every record
  // advanced to now (the renderer's clock).
  void update_parameters();
  void update_parameters(uint32_t now_ms);
  // Once a frame in the world render: the mixer's values (and the
  // environment's when given) into the records at once.
  void apply_tuning(const post_process_environment_settings* environment);
  // Builds and runs the frame's passes from the scene texture into the
  // output surface (the last pass writes it). Nothing without a scene
  // texture. Returns 0.
  uint32_t render(IDirect3DSurface9* output, nglTexture* scene_texture);
  // The frame's pass list from the scene entry, with the two screen-sized
  // buffers the tone mapping and the optional effects write, for the output
  // the last pass will write (render runs and resets it). The application's
  // blur amount, above 0.001, is the first optional effect: a horizontal and
  // a vertical gaussian pass over the whole screen, of the radius the amount
  // rounds to (1 to 7).
  void build_passes(const texture_entry& scene, BackbufferTextureArray& ldr2, BackbufferTextureArray& back,
                    IDirect3DSurface9* output);

  // The record setters: a null value means the record's default; duration
  // 0 takes the value at once. The blur's passes are clamped to 8 and its
  // radius to 7, the disc blur's passes to 8.
  void set_luminance_range(const luminosity_params* value, uint32_t duration_ms);
  void set_blur(const gaussian_blur_params* value, uint32_t duration_ms);
  void set_disc_blur(const disc_blur_params* value, uint32_t duration_ms);
  void set_bloom(const bloom_params* value, uint32_t duration_ms);
  void set_radial_blur(const radial_blur_params* value, uint32_t duration_ms);
  void set_depth_of_field(const depth_of_field_params* value, uint32_t duration_ms);
  void set_vignette(const vignette_params* value, uint32_t duration_ms);
  void set_noise(const noise_params* value, uint32_t duration_ms);
  void set_colour(const color_adjust_params* value, uint32_t duration_ms);

  // The level weights of the bloom fold for a step s, normalised: 1 at the
  // ramp's smaller end, then + s a level.
  static void bloom_level_weights(float step, float out[bloom_levels]);

  uint32_t last_update_ms = 0;
  uint32_t elapsed_ms = 0;
  Blitter* blitter = nullptr;
  MipmapTextureArray a;       // 16-bit float levels
  MipmapTextureArray spare_1;
  texture_entry average_luminance;
  texture_entry adapted_luminance[2];  // used alternately; adapted_current names this frame's
  MipmapTextureArray b;       // 8-bit colour levels
  MipmapTextureArray spare_2;
  DownSampleFilter* down_sample = nullptr;
  Filter* filters[post_process_filter_count] = {};
  filter_pass_list passes;
  texture_desc noise = {};
  nglTexture* damage_overlay = nullptr;  // "fx_quelly_damage", looked up on the vignette's first run
  bool damage_overlay_looked_up = false;
  uint32_t adapted_current = 0;
  bool targets_created = false;

  parameter_record<luminosity_params> luminance_range;
  parameter_record<gaussian_blur_params> blur;
  parameter_record<disc_blur_params> disc_blur;
  parameter_record<single_float> adaptation_rate;
  parameter_record<bloom_params> bloom;
  parameter_record<radial_blur_params> radial_blur;
  parameter_record<depth_of_field_params> depth_of_field;
  parameter_record<single_float> spherize;
  parameter_record<vignette_params> vignette;
  parameter_record<noise_params> noise_record;
  parameter_record<color_adjust_params> colour;

 private:
  // The blocks the frame's passes point at until the list has run.
  filter_range first_level_range = {0, 1};
  gaussian_blur_params blur_axis[2] = {};
  gaussian_blur_params screen_blur_axis[2] = {};
  blend_params black_level = {0.0f, 0.0f};
  float adapt_parameter = 0.0f;
  blend_params fold[bloom_levels - 1] = {};
};

// The chain of the process, or null while there is none.
extern post_process_chain* g_post_process_chain;

// The chain's device objects in order: spare 1, A, spare 2, B, the noise
// texture, the average-luminance entry and the two adapted-luminance
// entries (each cleared to 0), then the blitter and the filters' shaders.
// The memory is the renderer's general block and doubles as the create
// switch: null only describes the arrays. Returns A's level count on
// success, 0 at the first failure (and for a missing chain or blitter);
// the caller drops a chain that failed, so the frame goes out without one.
uint32_t filter_chain_init_resources(post_process_chain* chain, void* memory);

// The chain's pass records (each a source and a destination array) freed,
// in use or kept for reuse; the chain's destructor ends with it, after its
// own device objects. Nothing for a null chain.
void filter_chain_release_pairs(post_process_chain* chain);

// What the end-of-scene step did over the run: frames through the chain,
// frames whose colour was copied without one, and the passes of the last
// frame through the chain.
struct post_process_frame_stats {
  uint32_t chain_frames;
  uint32_t copied_frames;
  uint32_t last_passes;
};
extern post_process_frame_stats g_post_process_stats;

// The end-of-scene step of the world scene (its last callback): the
// refraction list and the highlight list, then the chain from the scene's
// result texture into its colour target, or, without a chain, the colour
// buffer copied ("Upload Color Buffer"); the state cache invalidated after.
void render_special_lists_and_chain(nglScene* scene);
