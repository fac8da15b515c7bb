// The registers here are the ones the drawing code uploads to: a row that
// moves a register moves what the body must write.
#include "shaders/program_layouts.h"

#include <cstdio>
#include <initializer_list>

namespace shader_programs_layout {
namespace {

using d3d9_blob::float4;
using d3d9_blob::float4x4;
using d3d9_blob::sampler2d;

// The skinning palette: 64 bones of three rows, register 3 i + r giving
// output component r of bone i.
d3d9_blob::constant bone_palette(uint16_t first) {
  return {"world", d3d9_blob::set_float, first, 192, d3d9_blob::value_class::matrix_rows,
          d3d9_blob::value_type::floating, 3, 4, 64};
}

program_layout phat45_vertex_shader(const char* name) {
  return {name,
          false,
          name,
          {float4("ambient_color_lo", 0, 8), float4("ambient_color_hi", 8, 8), float4x4("local_to_gobo", 16),
           float4x4("lightWorldViewProj", 20), float4x4("lightWorldViewProj2", 24), float4x4("compressed_to_uv", 28),
           float4x4("compressed_to_screen", 32), float4("local_to_ambient", 36), float4("fog_eye_to_local", 37),
           float4("fog_normal", 38), float4("fog_position0", 39), float4("fog_position1", 40),
           float4("fogs_per_meter", 41), float4("horizon_map_matrix_u", 42), float4("horizon_map_matrix_v", 43),
           float4("compressed_to_local", 44)},
          {}};
}

}  // namespace

// The phat pixel-shader set: one program per (material group, lighting
// variant) pair. A group says which material channels the surface samples,
// a variant how it is lit; each program declares exactly the constants and
// samplers its pair calls for. Samplers keep their stage in every program;
// the float registers are handed out in the order below, so they differ from
// program to program and the per-pair records keep them.
const phat_group phat_groups[17] = {
    {1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 1, 1}, {1, 0, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 0, 0, 1, 2}, {1, 0, 1, 1, 0, 1, 2}, {1, 0, 1, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 1, 0, 0}, {1, 0, 1, 0, 0, 0, 2}, {1, 0, 1, 1, 0, 1, 1}, {1, 0, 1, 1, 0, 0, 2}, {1, 0, 0, 0, 0, 1, 1},
    {0, 0, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 2},
};
const phat_variant phat_variants[21] = {
    {0, 2, 0, 0}, {0, 2, 0, 1}, {0, 2, 0, 2}, {0, 2, 1, 0}, {0, 2, 1, 1}, {0, 2, 1, 2}, {0, 4, 0, 0},
    {0, 4, 0, 1}, {0, 4, 0, 2}, {0, 4, 1, 0}, {0, 4, 1, 1}, {0, 4, 1, 2}, {1, 0, 0, 0}, {1, 0, 0, 1},
    {1, 0, 0, 2}, {1, 4, 0, 0}, {1, 4, 0, 1}, {1, 4, 0, 2}, {1, 4, 1, 0}, {1, 4, 1, 1}, {1, 4, 1, 2},
};

std::string phat_program_name(int group, int variant) {
  char name[32];
  std::snprintf(name, sizeof name, "phat_ps_g%02d_v%02d", group, variant);
  return name;
}

namespace {

// A float vector of 1 to 4 columns, or an array of `elements` of them of
// which the program uses `registers`.
d3d9_blob::constant floats(const char* name, uint16_t first, uint8_t columns, uint16_t registers = 1,
                           uint16_t elements = 1) {
  const bool scalar = columns == 1 && elements == 1;
  return {name, d3d9_blob::set_float, first, registers,
          scalar ? d3d9_blob::value_class::scalar : d3d9_blob::value_class::vector,
          d3d9_blob::value_type::floating, 1, columns, elements};
}

program_layout phat_pixel_shader(int group_number, int variant_number) {
  const phat_group& g = phat_groups[group_number - 1];
  const phat_variant& v = phat_variants[variant_number];
  const std::string name = phat_program_name(group_number, variant_number);
  std::vector<d3d9_blob::constant> c;
  uint16_t next = 0;
  auto add = [&](const char* constant, uint8_t columns, uint16_t registers = 1, uint16_t elements = 1) {
    c.push_back(floats(constant, next, columns, registers, elements));
    next = static_cast<uint16_t>(next + registers);
  };
  add("diffuseIrradiance", 4, 9, 9);
  c.push_back(float4x4("diffuse_matrix", next));
  next = static_cast<uint16_t>(next + 4);
  add("ambient_direction", 3);
  add("eye", 3);
  add("effects_mul", 4);
  add("effects_add", 4);
  add("opacity_mad", 3);
  add("fresnel", 4);
  add("forcecolor", 4);
  add("fog_color", 4);
  add("depthfog_color", 4);
  add("depthfog_control", 4);
  add("exposure", 1);
  if (v.lights > 0) {
    add("light_position", 3, v.lights, 4);
    add("light_direction", 4, v.lights, 4);
    add("light_color", 3, v.lights, 4);
    add("light_falloff", 4, v.lights, 4);
    add("rim_lighting", 4);
  }
  if (g.normal) add("normal_mad", 4);
  if (g.environment >= 1) {
    add("local_to_world_x", 3);
    add("local_to_world_y", 3);
    add("local_to_world_z", 3);
  }
  if (v.horizon) {
    for (const char* row : {"horizon_sky_color", "horizon_sky_direction", "horizon_sun_color", "horizon_sun_direction",
                            "horizon_bounce_direction", "horizon_night_color"})
      add(row, 3);
    add("horizon_sun_angles", 2);
    add("horizon_bounce_angles", 2);
    add("horizon_bounce_ratio", 1);
  }
  if (v.shadow_maps >= 1) add("shadow_distance", 4);
  if (v.horizon) c.push_back(sampler2d("horizon_sampler", 0));
  if (v.shadow_maps >= 1) c.push_back(sampler2d("shadow_sampler0", 1));
  if (v.shadow_maps == 2) c.push_back(sampler2d("shadow_sampler1", 2));
  if (v.gobo) c.push_back(sampler2d("gobo_sampler", 3));
  if (g.diffuse) c.push_back(sampler2d("diffuse_sampler", 4));
  if (g.opacity) c.push_back(sampler2d("opacity_sampler", 5));
  if (g.specularity) c.push_back(sampler2d("specularity_sampler", 6));
  if (g.specular_exponent) c.push_back(sampler2d("specularexponent_sampler", 7));
  if (g.environment == 2) c.push_back(sampler2d("reflectivity_sampler", 8));
  if (g.emissiveness) c.push_back(sampler2d("emissiveness_sampler", 9));
  if (g.normal) c.push_back(sampler2d("normal_sampler", 10));
  if (g.environment >= 1) c.push_back(d3d9_blob::sampler_cube("environment_sampler", 11));
  // The pair rides in the native parameters, for a device that runs it.
  return {name, true, "", std::move(c),
          {static_cast<uint32_t>(group_number), static_cast<uint32_t>(variant_number)}};
}

// A program whose float constants fill the registers from c0 in the order
// given, each `registers` long, followed by its samplers.
struct sequential_constants {
  std::vector<d3d9_blob::constant> constants;
  uint16_t next = 0;
  void rows(const char* name, uint16_t count = 1) {
    constants.push_back(float4(name, next, count));
    next = static_cast<uint16_t>(next + count);
  }
  void matrix(const char* name) {
    constants.push_back(float4x4(name, next));
    next = static_cast<uint16_t>(next + 4);
  }
};

// The nine horizon rows, in the order the lighting puts them.
void horizon_rows(sequential_constants& c) {
  for (const char* row : {"horizon_sky_color", "horizon_sky_direction", "horizon_sun_color", "horizon_sun_direction",
                          "horizon_sun_angles", "horizon_bounce_direction", "horizon_bounce_angles",
                          "horizon_bounce_ratio", "horizon_night_color"})
    c.rows(row);
}

// The relief rows of the height-and-micro kinds.
void relief_rows(sequential_constants& c) {
  for (const char* row : {"micro", "invmicro", "heightSamplerInvSize", "normaladjuster"}) c.rows(row);
}

// The lighting set's leading rows, c0-c35, shared by the character and
// palette pixel programs.
void lighting_head(sequential_constants& c) {
  c.rows("diffuseIrradiance", 9);
  c.matrix("special_effects_matrix");
  for (const char* light : {"light_position", "light_direction", "light_color", "light_falloff"}) c.rows(light, 4);
  c.matrix("colorMatrix");
  c.rows("local_to_world", 3);
}

// How many shadow cascades a main pixel program reads. In the lighting set
// the one-cascade program is the two-cascade one without the second map.
enum class cascades { none, one, two };

// The lighting set's samplers s0-s4, then the kind's maps from s5 on.
void lighting_samplers(sequential_constants& c, cascades shadows, std::initializer_list<const char*> maps) {
  c.constants.push_back(sampler2d("horizon_sampler", 0));
  c.constants.push_back(sampler2d("shadow_sampler0", 1));
  if (shadows == cascades::two) c.constants.push_back(sampler2d("shadow_sampler1", 2));
  c.constants.push_back(d3d9_blob::sampler_cube("environmentSampler", 3));
  c.constants.push_back(sampler2d("goboSampler", 4));
  uint16_t stage = 5;
  for (const char* map : maps) c.constants.push_back(sampler2d(map, stage++));
}

// The character kinds' main pixel programs: quellan carries UVScaleOffset
// after the ambient direction, qn_phatchar the relief rows at the end.
enum class character { quellan, relief, normal };

program_layout character_pixel_shader(const char* name, character kind, cascades shadows) {
  sequential_constants c;
  lighting_head(c);
  for (const char* row : {"forcecolor", "eye", "ambient_direction"}) c.rows(row);
  if (kind == character::quellan) c.rows("UVScaleOffset");
  for (const char* row : {"fresnel", "translucentFlag", "rim_lighting", "shadow_distance", "depthfog_color",
                          "depthfog_control", "fog_color", "exposure"})
    c.rows(row);
  horizon_rows(c);
  if (kind == character::relief) relief_rows(c);
  switch (kind) {
    case character::quellan:
      lighting_samplers(c, shadows,
                        {"diffuseSampler", "normalSampler", "specularExpSampler", "specularSampler",
                         "reflectivitySampler"});
      break;
    case character::relief:
      lighting_samplers(c, shadows,
                        {"diffuseSampler", "emissivenessSampler", "specularExpSampler", "opacitySampler",
                         "specularSampler", "reflectivitySampler", "heightSampler", "microSampler"});
      break;
    case character::normal:
      lighting_samplers(c, shadows,
                        {"diffuseSampler", "normalSampler", "emissivenessSampler", "specularExpSampler",
                         "opacitySampler", "specularSampler", "reflectivitySampler"});
      break;
  }
  return {name, true, shadows == cascades::two ? name : "", std::move(c.constants), {}};
}

// The palette kinds' main pixel programs. Where the rows after the lighting
// head go differs by kind; the static relief kind keeps forcecolor after
// its relief rows, the normal-mapped skinned kind after its palette rows.
enum class palette { relief, normal, char_relief, char_normal };

void palette_rows(sequential_constants& c) {
  for (const char* row : {"palette_v", "palette_u0", "palette_u1", "texel_size"}) c.rows(row);
}

program_layout palette_pixel_shader(const char* name, palette kind, cascades shadows) {
  sequential_constants c;
  lighting_head(c);
  if (kind == palette::char_relief) c.rows("forcecolor");
  for (const char* row : {"eye", "ambient_direction", "fresnel", "translucentFlag", "rim_lighting", "shadow_distance",
                          "depthfog_color", "depthfog_control", "fog_color", "exposure"})
    c.rows(row);
  horizon_rows(c);
  switch (kind) {
    case palette::relief:
      relief_rows(c);
      c.rows("forcecolor");
      palette_rows(c);
      break;
    case palette::normal:
      c.rows("forcecolor");
      palette_rows(c);
      break;
    case palette::char_relief:
      relief_rows(c);
      palette_rows(c);
      break;
    case palette::char_normal:
      palette_rows(c);
      c.rows("forcecolor");
      break;
  }
  const bool relief = kind == palette::relief || kind == palette::char_relief;
  if (relief)
    lighting_samplers(c, shadows, {"heightSampler", "microSampler", "indexSampler", "paletteSampler"});
  else
    lighting_samplers(c, shadows, {"normalSampler", "indexSampler", "paletteSampler"});
  return {name, true, shadows == cascades::two ? name : "", std::move(c.constants), {}};
}

// The skinned kinds' main vertex programs: the bone palette, then the
// environment set and the kind's rows from c192. Quellan's near-camera rows
// stand where the others keep UVScaleOffset.
enum class skinned { quellan, character, palette };

program_layout skinned_vertex_shader(const char* name, skinned kind) {
  sequential_constants c;
  c.constants.push_back(bone_palette(0));
  c.next = 192;
  c.rows("ambient_color_lo", 8);
  c.rows("ambient_color_hi", 8);
  for (const char* m : {"worldViewProj", "lightWorldViewProj", "lightWorldViewProj2", "local_to_gobo"}) c.matrix(m);
  c.rows("local_to_ambient");
  if (kind == skinned::quellan)
    for (const char* row : {"nr_atten_eye", "nr_atten_start", "nr_atten_end"}) c.rows(row);
  else
    c.rows("UVScaleOffset");
  for (const char* row : {"fog_eye_to_local", "fog_normal", "fog_position0", "fog_position1", "fogs_per_meter",
                          "horizon_map_matrix_u", "horizon_map_matrix_v"})
    c.rows(row);
  if (kind == skinned::palette) c.rows("forcetint");
  return {name, false, name, std::move(c.constants), {}};
}

// The static palette kinds' main vertex program (42 rows from c0).
program_layout palette_vertex_shader(const char* name) {
  sequential_constants c;
  c.rows("ambient_color_lo", 8);
  c.rows("ambient_color_hi", 8);
  for (const char* m : {"local_to_gobo", "worldViewProj", "lightWorldViewProj", "lightWorldViewProj2"}) c.matrix(m);
  for (const char* row : {"local_to_ambient", "UVScaleOffset", "fog_eye_to_local", "fog_normal", "fog_position0",
                          "fog_position1", "fogs_per_meter", "horizon_map_matrix_u", "horizon_map_matrix_v",
                          "VertTrans"})
    c.rows(row);
  return {name, false, name, std::move(c.constants), {}};
}

// The programs that read one texture, theSampler at s3, and nothing else.
program_layout sampler_only_pixel_shader(const char* name) {
  return {name, true, "", {sampler2d("theSampler", 3)}, {}};
}

// The fog-volume rows, in register order.
void fog_volume_rows(sequential_constants& c) {
  for (const char* row : {"fog_eye_to_local", "fog_normal", "fog_position0", "fog_position1", "fogs_per_meter"})
    c.rows(row);
}

// The leading rows of the road and level-of-detail pixel programs: the
// irradiance, the two colour matrices, the road's texel remapping pairs
// (when it has them) and the view rows.
void surface_head(sequential_constants& c, bool tweaks) {
  c.rows("diffuseIrradiance", 9);
  c.matrix("special_effects_matrix");
  c.matrix("colorMatrix");
  if (tweaks) {
    c.rows("tweakScale", 2);
    c.rows("tweakBias", 2);
  }
  for (const char* row : {"eye", "ambient_direction", "fresnel", "translucentFlag"}) c.rows(row);
}

// The fog colours, the exposure and the nine horizon rows that follow.
void fog_colours_and_horizon(sequential_constants& c) {
  for (const char* row : {"depthfog_color", "depthfog_control", "fog_color", "exposure"}) c.rows(row);
  horizon_rows(c);
}

// The road kind's main pixel programs. The shadowed ones hold
// shadow_distance at c25 and every later row one register higher than the
// unshadowed one.
program_layout road_pixel_shader(const char* name, cascades shadows) {
  sequential_constants c;
  surface_head(c, true);
  if (shadows != cascades::none) c.rows("shadow_distance");
  fog_colours_and_horizon(c);
  for (const char* row : {"microCoordPerMeter", "grungeCoordPerMeter", "noiseCoordPerMeter", "microSamplerInvSize",
                          "grungeSamplerInvSize", "micro_grunge_height_Scale", "noise_micro_DiffuseLevel",
                          "grungeDiffuseLow", "heightSamplerInvSize"})
    c.rows(row);
  c.constants.push_back(sampler2d("horizon_sampler", 0));
  if (shadows != cascades::none) c.constants.push_back(sampler2d("shadow_sampler0", 1));
  if (shadows == cascades::two) c.constants.push_back(sampler2d("shadow_sampler1", 2));
  uint16_t stage = 3;
  for (const char* map : {"grungeSampler", "noiseSampler", "specularSampler", "specularExpSampler", "diffuseSampler",
                          "microSampler", "heightSampler"})
    c.constants.push_back(sampler2d(map, stage++));
  return {name, true, name, std::move(c.constants), {}};
}

// The decal pixel programs: bit 0 of the variant adds the environment map
// (and local_to_world), bit 1 the horizon map and its nine rows, bit 2 the
// gobo light. qn_decalchar's one program is variant 7's layout.
program_layout decal_pixel_shader(const char* name, int variant) {
  const bool environment = variant & 1, horizon = variant & 2, gobo = variant & 4;
  sequential_constants c;
  c.rows("diffuseIrradiance", 9);
  c.matrix("special_effects_matrix");
  for (const char* light : {"light_position", "light_direction", "light_color", "light_falloff"}) c.rows(light, 4);
  c.matrix("diffuseColorMatrix");
  c.matrix("decalColorMatrix");
  if (environment) c.rows("local_to_world", 3);
  for (const char* row : {"eye", "ambient_direction", "fresnel", "translucentFlag", "rim_lighting", "shadow_distance",
                          "depthfog_color", "depthfog_control", "fog_color", "exposure"})
    c.rows(row);
  if (horizon) horizon_rows(c);
  for (const char* row : {"diffuseEffect0", "diffuseEffect1", "decalEffect0", "decalEffect1", "normalMad0",
                          "normalMad1", "alphaMad0", "alphaMad1", "alphaMad2"})
    c.rows(row);
  if (horizon) c.constants.push_back(sampler2d("horizon_sampler", 0));
  c.constants.push_back(sampler2d("shadow_sampler0", 1));
  c.constants.push_back(sampler2d("shadow_sampler1", 2));
  uint16_t stage = 3;
  if (environment) c.constants.push_back(d3d9_blob::sampler_cube("environmentSampler", stage++));
  if (gobo) c.constants.push_back(sampler2d("goboSampler", stage++));
  for (const char* map : {"diffuseSpecularSampler", "diffuseNormalSampler", "decalAlphaSampler", "decalNormalSampler"})
    c.constants.push_back(sampler2d(map, stage++));
  return {name, true, name, std::move(c.constants), {}};
}

// The building level-of-detail pixel programs: the second is the first
// without translucentFlag, its later registers one lower.
program_layout building_lod_pixel_shader(const char* name, bool translucent_flag) {
  sequential_constants c;
  c.next = 5;
  for (const char* row : {"m_fresnel", "sky_color", "m_fixx", "m_hozz", "horizon_color"}) c.rows(row);
  c.next = 140;
  c.rows("diffuseIrradiance", 9);
  c.rows("eye");
  c.rows("ambient_direction");
  if (translucent_flag) c.rows("translucentFlag");
  fog_colours_and_horizon(c);
  c.constants.push_back(d3d9_blob::sampler_cube("environmentSampler", 3));
  c.constants.push_back(sampler2d("shininessSampler", 4));
  c.constants.push_back(sampler2d("diffuseSampler", 5));
  return {name, true, name, std::move(c.constants), {}};
}

// The bush kind's main pixel programs: the unshadowed one its draw binds,
// and the one-cascade one, which no draw binds, with shadow_distance after
// the unshadowed rows and the cascade's map at s1.
program_layout bush_pixel_shader(const char* name, bool one_cascade) {
  sequential_constants c;
  c.rows("diffuseIrradiance", 9);
  c.matrix("special_effects_matrix");
  for (const char* light : {"light_position", "light_direction", "light_color", "light_falloff"}) c.rows(light, 4);
  c.matrix("diffuseColorMatrix");
  c.rows("local_to_world", 3);
  for (const char* row : {"eye", "ambient_direction", "fresnel", "rim_lighting", "depthfog_color", "depthfog_control",
                          "fog_color", "exposure"})
    c.rows(row);
  horizon_rows(c);
  if (one_cascade) c.rows("shadow_distance");
  c.constants.push_back(sampler2d("horizon_sampler", 0));
  if (one_cascade) c.constants.push_back(sampler2d("shadow_sampler0", 1));
  c.constants.push_back(d3d9_blob::sampler_cube("environmentSampler", 3));
  c.constants.push_back(sampler2d("goboSampler", 4));
  c.constants.push_back(sampler2d("diffuseSpecularSampler", 5));
  return {name, true, name, std::move(c.constants), {}};
}

// The level-of-detail vertex programs of the road and city: the ambient
// bands, a 4-row view matrix, world, the ambient and fog rows and the
// sphere translation at c30.
program_layout lod_vertex_shader(const char* name, const char* view, const char* translation) {
  sequential_constants c;
  c.rows("ambient_color_lo", 8);
  c.rows("ambient_color_hi", 8);
  c.matrix(view);
  c.matrix("world");
  c.rows("local_to_ambient");
  fog_volume_rows(c);
  c.rows(translation);
  return {name, false, name, std::move(c.constants), {}};
}

std::vector<program_layout> make_layouts() {
  return {
      // The screen-quad and simple shaders.
      {"pcuv_vs", false, "pcuv_vs", {float4x4("local_to_screen", 0), float4("tint_color", 4)}, {}},
      {"pcuv_ps", true, "pcuv_ps", {float4("emissive_multiplier", 0), sampler2d("diffuseSampler", 0)}, {}},
      {"qntranslucent_vs", false, "qntranslucent_vs", {float4x4("local_to_screen", 0), float4("tint_color", 4)}, {}},
      {"qntranslucent_ps", true, "qntranslucent_ps", {sampler2d("diffuseSampler", 0)}, {}},
      {"qnsimple_vs",
       false,
       "qnsimple_vs",
       {float4x4("local_to_screen", 0), float4("tint_color", 4), float4("uv_scroll", 5)},
       {}},
      {"qnsimple_ps", true, "qnsimple_ps", {float4("alpha", 0), sampler2d("diffuseSampler", 0)}, {}},
      {"puv_vs", false, "puv_vs", {float4x4("LToS", 0)}, {}},
      {"puv_ps", true, "puv_ps", {}, {}},
      // The distant crowd.
      {"distant_crowd_vs", false, "distant_crowd_vs", {float4x4("local_to_screen", 0)}, {}},
      {"distant_crowd_ps", true, "distant_crowd_ps", {sampler2d("diffuse_sampler", 0)}, {}},
      // The shadow-depth draws: each kind's depth vertex shader, and the two
      // pixel shaders every caster draws with.
      {"shadow_compressed_vs",
       false,
       "shadow_compressed_vs",
       {float4x4("compressed_to_uv", 0), float4x4("compressed_to_screen", 4)},
       {}},
      {"shadow_skinned_512_vs", false, "shadow_skinned_512_vs", {bone_palette(0), float4x4("worldViewProj", 192)}, {}},
      {"shadow_skinned_vs",
       false,
       "shadow_skinned_vs",
       {bone_palette(0), float4x4("worldViewProj", 192), float4("UVScaleOffset", 196)},
       {}},
      {"shadow_rigid_vs",
       false,
       "shadow_rigid_vs",
       {float4x4("worldViewProj", 0), float4("UVScaleOffset", 4), float4("VertTrans", 5)},
       {}},
      {"shadow_rigid_zw_vs",
       false,
       "shadow_rigid_zw_vs",
       {float4x4("worldViewProj", 0), float4("UVScaleOffset", 4), float4("VertTrans", 5)},
       {}},
      {"shadow_rigid_texmatrix_vs",
       false,
       "shadow_rigid_texmatrix_vs",
       {float4x4("textureMatrix", 0), float4x4("worldViewProj", 4), float4("VertTrans", 8)},
       {}},
      {"shadow_decalchar_vs",
       false,
       "shadow_decalchar_vs",
       {bone_palette(0), float4x4("screenMatrix", 192), float4x4("localMatrix", 196), float4x4("texcoord0Matrix", 200)},
       {}},
      {"shadow_opaque_ps", true, "shadow_opaque_ps", {}, {}},
      {"shadow_opacity_ps", true, "shadow_opacity_ps", {sampler2d("opacitySampler", 0)}, {}},
      // The depth-shadow kind's vertex shader, made though nothing binds it.
      {"qn_depth_shadow_vs", false, "qn_depth_shadow_vs", {float4x4("worldViewProj", 0)}, {}},
      // The phat kind's main vertex shader: a 48-row staging block uploaded
      // from register 0 (its depth shader is shadow_compressed_vs).
      {"qn_phat_vs",
       false,
       "qn_phat_vs",
       {float4("ambient_color_lo", 0, 8), float4("ambient_color_hi", 8, 8), float4x4("local_to_gobo", 16),
        float4x4("lightWorldViewProj", 20), float4x4("lightWorldViewProj2", 24), float4x4("compressed_to_uv", 28),
        float4x4("compressed_to_screen", 32), float4x4("compressed_to_local", 36), float4("local_to_ambient", 40),
        float4("fog_eye_to_local", 41), float4("fog_normal", 42), float4("fog_position0", 43),
        float4("fog_position1", 44), float4("fogs_per_meter", 45), float4("horizon_map_matrix_u", 46),
        float4("horizon_map_matrix_v", 47)},
       {}},
      // The main vertex shaders of the normal and baby phat kinds: one
      // 45-row staging block uploaded from register 0.
      phat45_vertex_shader("qn_phatnormal_vs"),
      phat45_vertex_shader("qn_babyphat_vs"),
      phat45_vertex_shader("qn_babyphatnormal_vs"),
      // The decal kinds' main vertex shaders.
      {"qn_decal_vs",
       false,
       "qn_decal_vs",
       {float4("ambient_color_lo", 0, 8), float4("ambient_color_hi", 8, 8), float4x4("local_to_gobo", 16),
        float4x4("texcoord0Matrix", 20), float4x4("texcoord1Matrix", 24), float4x4("lightWorldViewProj", 28),
        float4x4("lightWorldViewProj2", 32), float4x4("compressed_to_screen", 36), float4("local_to_ambient", 40),
        float4("fog_eye_to_local", 41), float4("fog_normal", 42), float4("fog_position0", 43),
        float4("fog_position1", 44), float4("fogs_per_meter", 45), float4("horizon_map_matrix_u", 46),
        float4("horizon_map_matrix_v", 47), float4("compressed_to_local", 48)},
       {}},
      {"qn_decalchar_vs",
       false,
       "qn_decalchar_vs",
       {bone_palette(0), float4("ambient_color_lo", 192, 8), float4("ambient_color_hi", 200, 8),
        float4x4("local_to_gobo", 208), float4x4("screenMatrix", 212), float4x4("localMatrix", 216),
        float4x4("texcoord0Matrix", 220), float4x4("texcoord1Matrix", 224), float4x4("lightWorldViewProj", 228),
        float4x4("lightWorldViewProj2", 232), float4("local_to_ambient", 236), float4("fog_eye_to_local", 237),
        float4("fog_normal", 238), float4("fog_position0", 239), float4("fog_position1", 240),
        float4("fogs_per_meter", 241), float4("horizon_map_matrix_u", 242), float4("horizon_map_matrix_v", 243)},
       {}},
      // The retrofit kind: one vertex and one pixel shader (one shadow
      // cascade).
      {"qn_retrofit_vs",
       false,
       "qn_retrofit_vs",
       {float4("ambient_color_lo", 0, 8), float4("ambient_color_hi", 8, 8), float4x4("lightWorldViewProj", 16),
        float4x4("screenMatrix", 20), float4("local_to_ambient", 24), float4("lodcrossfade_control", 25),
        float4("fog_eye_to_local", 26), float4("fog_normal", 27), float4("fog_position0", 28),
        float4("fog_position1", 29), float4("fogs_per_meter", 30), float4("horizon_map_matrix_u", 31),
        float4("horizon_map_matrix_v", 32), float4("VertTrans", 33)},
       {}},
      {"qn_retrofit_ps",
       true,
       "qn_retrofit_ps",
       {float4("diffuseIrradiance", 0, 9), float4x4("special_effects_matrix", 9), float4x4("colorMatrix", 13),
        float4("local_to_world", 17, 3), float4("eye", 20), float4("ambient_direction", 21), float4("fresnel", 22),
        float4("translucentFlag", 23), float4("shadow_distance", 24), float4("depthfog_color", 25),
        float4("depthfog_control", 26), float4("fog_color", 27), float4("exposure", 28),
        float4("horizon_sky_color", 29), float4("horizon_sky_direction", 30), float4("horizon_sun_color", 31),
        float4("horizon_sun_direction", 32), float4("horizon_sun_angles", 33), float4("horizon_bounce_direction", 34),
        float4("horizon_bounce_angles", 35), float4("horizon_bounce_ratio", 36), float4("horizon_night_color", 37),
        sampler2d("horizon_sampler", 0), sampler2d("shadow_sampler0", 1), d3d9_blob::sampler_cube("environmentSampler", 3),
        sampler2d("diffuseSampler", 4), sampler2d("shininessSampler", 5), sampler2d("grungeSampler", 6),
        sampler2d("normalSampler", 7)},
       {}},
  };
}

std::vector<program_layout> all_layouts() {
  std::vector<program_layout> layouts = make_layouts();
  // The character and palette kinds: each main vertex program, the one- and
  // two-cascade main pixel programs and the theSampler ones.
  struct shadowed_kind {
    const char* kind;
    program_layout (*vertex)();
    program_layout (*pixel)(const char*, cascades);
    int sampler_programs;
  };
  const shadowed_kind shadowed[] = {
      {"qn_phatquellan", [] { return skinned_vertex_shader("qn_phatquellan_vs", skinned::quellan); },
       [](const char* n, cascades s) { return character_pixel_shader(n, character::quellan, s); }, 2},
      {"qn_phatchar", [] { return skinned_vertex_shader("qn_phatchar_vs", skinned::character); },
       [](const char* n, cascades s) { return character_pixel_shader(n, character::relief, s); }, 2},
      {"qn_phatcharnormal", [] { return skinned_vertex_shader("qn_phatcharnormal_vs", skinned::character); },
       [](const char* n, cascades s) { return character_pixel_shader(n, character::normal, s); }, 2},
      {"qn_phat_palette", [] { return palette_vertex_shader("qn_phat_palette_vs"); },
       [](const char* n, cascades s) { return palette_pixel_shader(n, palette::relief, s); }, 1},
      {"qn_phatpalettechar", [] { return skinned_vertex_shader("qn_phatpalettechar_vs", skinned::palette); },
       [](const char* n, cascades s) { return palette_pixel_shader(n, palette::char_relief, s); }, 2},
      {"qn_phatpalettecharnormal",
       [] { return skinned_vertex_shader("qn_phatpalettecharnormal_vs", skinned::palette); },
       [](const char* n, cascades s) { return palette_pixel_shader(n, palette::char_normal, s); }, 2},
      {"qn_phat_palette_normal", [] { return palette_vertex_shader("qn_phat_palette_normal_vs"); },
       [](const char* n, cascades s) { return palette_pixel_shader(n, palette::normal, s); }, 1},
  };
  for (const shadowed_kind& k : shadowed) {
    const std::string kind = k.kind;
    layouts.push_back(k.vertex());
    layouts.push_back(k.pixel((kind + "_ps_one_cascade").c_str(), cascades::one));
    layouts.push_back(k.pixel((kind + "_ps_two_cascades").c_str(), cascades::two));
    for (int i = 0; i < k.sampler_programs; ++i)
      layouts.push_back(sampler_only_pixel_shader((kind + "_sampler_ps" + std::to_string(i)).c_str()));
  }
  // The road kind: one vertex program for every case, three main pixel
  // programs by shadow cascades.
  {
    sequential_constants c;
    c.rows("ambient_color_lo", 8);
    c.rows("ambient_color_hi", 8);
    for (const char* m : {"local_to_gobo", "worldViewProj", "lightWorldViewProj", "lightWorldViewProj2"}) c.matrix(m);
    c.rows("local_to_ambient");
    fog_volume_rows(c);
    for (const char* row : {"horizon_map_matrix_u", "horizon_map_matrix_v", "VertTrans"}) c.rows(row);
    layouts.push_back({"qn_road_vs", false, "qn_road_vs", std::move(c.constants), {}});
  }
  layouts.push_back(road_pixel_shader("qn_road_ps_unshadowed", cascades::none));
  layouts.push_back(road_pixel_shader("qn_road_ps_one_cascade", cascades::one));
  layouts.push_back(road_pixel_shader("qn_road_ps_two_cascades", cascades::two));
  // The decal kinds' pixel programs, and qn_decal's one without constants.
  for (int variant = 0; variant < 8; ++variant)
    layouts.push_back(decal_pixel_shader(("qn_decal_ps" + std::to_string(variant)).c_str(), variant));
  layouts.push_back({"qn_decal_plain_ps", true, "", {}, {}});
  layouts.push_back(decal_pixel_shader("qn_decalchar_ps", 7));
  // The level-of-detail kinds.
  layouts.push_back(lod_vertex_shader("qn_roadlod_vs", "worldViewProj", "VertTrans"));
  {
    sequential_constants c;
    surface_head(c, true);
    fog_colours_and_horizon(c);
    for (const char* row : {"noiseCoordPerMeter", "noiseDiffuseLevel", "roadLodAlpha"}) c.rows(row);
    c.constants.push_back(sampler2d("horizon_sampler", 0));
    uint16_t stage = 3;
    for (const char* map : {"noiseSampler", "specularSampler", "specularExpSampler", "diffuseSampler"})
      c.constants.push_back(sampler2d(map, stage++));
    layouts.push_back({"qn_roadlod_ps", true, "qn_roadlod_ps", std::move(c.constants), {}});
  }
  {
    sequential_constants c;
    c.matrix("screenMatrix");
    c.rows("worldTranslate");
    c.next = 140;
    c.rows("ambient_color_lo", 8);
    c.rows("ambient_color_hi", 8);
    c.rows("local_to_ambient");
    fog_volume_rows(c);
    layouts.push_back({"qn_buildinglod_vs", false, "qn_buildinglod_vs", std::move(c.constants), {}});
  }
  layouts.push_back(building_lod_pixel_shader("qn_buildinglod_ps0", true));
  layouts.push_back(building_lod_pixel_shader("qn_buildinglod_ps1", false));
  layouts.push_back(lod_vertex_shader("qn_citylod_vs", "screenMatrix", "vertTrans"));
  {
    sequential_constants c;
    surface_head(c, false);
    fog_colours_and_horizon(c);
    c.rows("shiny");
    layouts.push_back({"qn_citylod_ps", true, "qn_citylod_ps", std::move(c.constants), {}});
  }
  // The bush kind: its vertex program, the unshadowed pixel program its
  // draw binds and the one without constants.
  {
    sequential_constants c;
    c.rows("ambient_color_lo", 8);
    c.rows("ambient_color_hi", 8);
    for (const char* m : {"local_to_gobo", "screenMatrix", "localMatrix", "lightWorldViewProj", "lightWorldViewProj2"})
      c.matrix(m);
    c.rows("local_to_ambient");
    fog_volume_rows(c);
    for (const char* row : {"horizon_map_matrix_u", "horizon_map_matrix_v", "Movement_1", "TIME"}) c.rows(row);
    layouts.push_back({"qn_bush_vs", false, "qn_bush_vs", std::move(c.constants), {}});
  }
  layouts.push_back(bush_pixel_shader("qn_bush_ps_unshadowed", false));
  layouts.push_back(bush_pixel_shader("qn_bush_ps_one_cascade", true));
  layouts.push_back({"qn_bush_plain_ps", true, "", {}, {}});
  // The other kinds' theSampler programs.
  for (const char* name : {"qn_road_sampler_ps0", "qn_road_sampler_ps1", "qn_decal_sampler_ps0", "qn_decal_sampler_ps1",
                           "qn_roadlod_sampler_ps0", "qn_bush_sampler_ps0", "qn_bush_sampler_ps1"})
    layouts.push_back(sampler_only_pixel_shader(name));
  for (int group = 1; group <= 17; ++group)
    for (int variant = 0; variant < 21; ++variant) layouts.push_back(phat_pixel_shader(group, variant));
  return layouts;
}

}  // namespace

const std::vector<program_layout>& program_layouts() {
  static const std::vector<program_layout> layouts = all_layouts();
  return layouts;
}

}  // namespace shader_programs_layout
