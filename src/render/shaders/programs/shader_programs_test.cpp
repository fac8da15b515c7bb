/*
 * Checks the embedded program set against register lists written out by hand as text. The strings
 * near the top are assembled into one expected list per program; the tests then compare it with
 * the set's register table, with the table inside each program's blob, and with the named register
 * constants. The last test turns every program into a shader on a test device. Order matters
 * throughout: programs are expected in set order and constants in table order, so adding or moving
 * one means editing the matching text in the same place.
 */
#include "render/shaders/programs/shader_programs.h"

#include <gtest/gtest.h>

#include <iterator>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "d3d9/d3d9_test_device.h"
// Written at build time into the build folder, not part of the tree.
#include <render/shaders/programs/shader_program_registers.h>

namespace {

// The registers the drawing code uploads to, written out from the shaders'
// descriptions, program by program: "name cN xCount" for floats, "name sN"
// for samplers. The set must declare exactly these, in this order.
const std::pair<const char*, const char*> pinned[] = {
    {"pcuv_vs", "local_to_screen c0 x4, tint_color c4 x1"},
    {"pcuv_ps", "emissive_multiplier c0 x1, diffuseSampler s0"},
    {"qntranslucent_vs", "local_to_screen c0 x4, tint_color c4 x1"},
    {"qntranslucent_ps", "diffuseSampler s0"},
    {"qnsimple_vs", "local_to_screen c0 x4, tint_color c4 x1, uv_scroll c5 x1"},
    {"qnsimple_ps", "alpha c0 x1, diffuseSampler s0"},
    {"puv_vs", "LToS c0 x4"},
    {"puv_ps", ""},
    {"distant_crowd_vs", "local_to_screen c0 x4"},
    {"distant_crowd_ps", "diffuse_sampler s0"},
    {"shadow_compressed_vs", "compressed_to_uv c0 x4, compressed_to_screen c4 x4"},
    {"shadow_skinned_512_vs", "world c0 x192, worldViewProj c192 x4"},
    {"shadow_skinned_vs", "world c0 x192, worldViewProj c192 x4, UVScaleOffset c196 x1"},
    {"shadow_rigid_vs", "worldViewProj c0 x4, UVScaleOffset c4 x1, VertTrans c5 x1"},
    {"shadow_rigid_zw_vs", "worldViewProj c0 x4, UVScaleOffset c4 x1, VertTrans c5 x1"},
    {"shadow_rigid_texmatrix_vs", "textureMatrix c0 x4, worldViewProj c4 x4, VertTrans c8 x1"},
    {"shadow_decalchar_vs", "world c0 x192, screenMatrix c192 x4, localMatrix c196 x4, texcoord0Matrix c200 x4"},
    {"shadow_opaque_ps", ""},
    {"shadow_opacity_ps", "opacitySampler s0"},
    {"qn_depth_shadow_vs", "worldViewProj c0 x4"},
    {"qn_phat_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, lightWorldViewProj c20 x4, "
     "lightWorldViewProj2 c24 x4, compressed_to_uv c28 x4, compressed_to_screen c32 x4, compressed_to_local c36 x4, "
     "local_to_ambient c40 x1, fog_eye_to_local c41 x1, fog_normal c42 x1, fog_position0 c43 x1, "
     "fog_position1 c44 x1, fogs_per_meter c45 x1, horizon_map_matrix_u c46 x1, horizon_map_matrix_v c47 x1"},
    {"qn_phatnormal_vs", nullptr},  // the phat45 block below
    {"qn_babyphat_vs", nullptr},
    {"qn_babyphatnormal_vs", nullptr},
    {"qn_decal_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, texcoord0Matrix c20 x4, "
     "texcoord1Matrix c24 x4, lightWorldViewProj c28 x4, lightWorldViewProj2 c32 x4, compressed_to_screen c36 x4, "
     "local_to_ambient c40 x1, fog_eye_to_local c41 x1, fog_normal c42 x1, fog_position0 c43 x1, "
     "fog_position1 c44 x1, fogs_per_meter c45 x1, horizon_map_matrix_u c46 x1, horizon_map_matrix_v c47 x1, "
     "compressed_to_local c48 x1"},
    {"qn_decalchar_vs",
     "world c0 x192, ambient_color_lo c192 x8, ambient_color_hi c200 x8, local_to_gobo c208 x4, "
     "screenMatrix c212 x4, localMatrix c216 x4, texcoord0Matrix c220 x4, texcoord1Matrix c224 x4, "
     "lightWorldViewProj c228 x4, lightWorldViewProj2 c232 x4, local_to_ambient c236 x1, fog_eye_to_local c237 x1, "
     "fog_normal c238 x1, fog_position0 c239 x1, fog_position1 c240 x1, fogs_per_meter c241 x1, "
     "horizon_map_matrix_u c242 x1, horizon_map_matrix_v c243 x1"},
    {"qn_retrofit_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, lightWorldViewProj c16 x4, screenMatrix c20 x4, "
     "local_to_ambient c24 x1, lodcrossfade_control c25 x1, fog_eye_to_local c26 x1, fog_normal c27 x1, "
     "fog_position0 c28 x1, fog_position1 c29 x1, fogs_per_meter c30 x1, horizon_map_matrix_u c31 x1, "
     "horizon_map_matrix_v c32 x1, VertTrans c33 x1"},
    {"qn_retrofit_ps",
     "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, colorMatrix c13 x4, local_to_world c17 x3, eye c20 x1, "
     "ambient_direction c21 x1, fresnel c22 x1, translucentFlag c23 x1, shadow_distance c24 x1, "
     "depthfog_color c25 x1, depthfog_control c26 x1, fog_color c27 x1, exposure c28 x1, horizon_sky_color c29 x1, "
     "horizon_sky_direction c30 x1, horizon_sun_color c31 x1, horizon_sun_direction c32 x1, "
     "horizon_sun_angles c33 x1, horizon_bounce_direction c34 x1, horizon_bounce_angles c35 x1, "
     "horizon_bounce_ratio c36 x1, horizon_night_color c37 x1, horizon_sampler s0, shadow_sampler0 s1, "
     "environmentSampler s3, diffuseSampler s4, shininessSampler s5, grungeSampler s6, normalSampler s7"},
};
// Stands in for the null rows in the list above, which three vertex programs share. It runs from
// c0 to c44, so compressed_to_local takes a single register here where qn_phat_vs has four.
const char* const phat45 =
    "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, lightWorldViewProj c20 x4, "
    "lightWorldViewProj2 c24 x4, compressed_to_uv c28 x4, compressed_to_screen c32 x4, local_to_ambient c36 x1, "
    "fog_eye_to_local c37 x1, fog_normal c38 x1, fog_position0 c39 x1, fog_position1 c40 x1, fogs_per_meter c41 x1, "
    "horizon_map_matrix_u c42 x1, horizon_map_matrix_v c43 x1, compressed_to_local c44 x1";

// The character and palette kinds: the main vertex program and the two-
// cascade main pixel program of each, as the bodies' register tables have
// them. The lighting set's first rows, its samplers and the nine horizon
// rows recur; the one-cascade program is the two-cascade one without the
// second shadow map.
const std::string lighting_head =
    "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, light_position c13 x4, light_direction c17 x4, "
    "light_color c21 x4, light_falloff c25 x4, colorMatrix c29 x4, local_to_world c33 x3, ";
// kind_programs cuts the shadow_sampler1 entry out by its exact text, with the comma and space
// after it, so keep that spelling if this line changes.
const std::string lighting_samplers =
    "horizon_sampler s0, shadow_sampler0 s1, shadow_sampler1 s2, environmentSampler s3, goboSampler s4, ";
// forcecolor takes c36 and moves eye and what follows one register up compared with eye_first.
// exposure ends at c46, which is why horizon(47) comes after it.
const std::string forcecolor_first =
    "forcecolor c36 x1, eye c37 x1, ambient_direction c38 x1, fresnel c39 x1, translucentFlag c40 x1, "
    "rim_lighting c41 x1, shadow_distance c42 x1, depthfog_color c43 x1, depthfog_control c44 x1, fog_color c45 x1, "
    "exposure c46 x1, ";
// Here exposure ends at c45, so horizon(46) follows. The kinds that use this head place forcecolor
// after the horizon rows instead.
const std::string eye_first =
    "eye c36 x1, ambient_direction c37 x1, fresnel c38 x1, translucentFlag c39 x1, rim_lighting c40 x1, "
    "shadow_distance c41 x1, depthfog_color c42 x1, depthfog_control c43 x1, fog_color c44 x1, exposure c45 x1, ";
// One-register rows at consecutive registers from `first`.
std::string numbered(std::initializer_list<const char*> rows, int first) {
  // Each row ends in a comma and a space so that pieces can be joined directly: {"eye", "fresnel"}
  // from 40 gives "eye c40 x1, fresnel c41 x1, ". A list that ends with numbered rows would keep a
  // stray separator, so something must follow.
  std::string out;
  for (const char* row : rows) out += std::string(row) + " c" + std::to_string(first++) + " x1, ";
  return out;
}
// Fills nine registers, so the next free one is first + 9: after horizon(47), which ends at c55,
// the relief rows start at c56.
std::string horizon(int first) {
  return numbered({"horizon_sky_color", "horizon_sky_direction", "horizon_sun_color", "horizon_sun_direction",
                   "horizon_sun_angles", "horizon_bounce_direction", "horizon_bounce_angles", "horizon_bounce_ratio",
                   "horizon_night_color"},
                  first);
}
// The strings in this part are built at start-up in the order they are defined, so a string has to
// stand below the pieces it is made from. The world rows fill c0 to c191 and the last row here is
// c224, leaving c225 for whatever a kind adds.
const std::string skinned_environment =
    "world c0 x192, ambient_color_lo c192 x8, ambient_color_hi c200 x8, worldViewProj c208 x4, "
    "lightWorldViewProj c212 x4, lightWorldViewProj2 c216 x4, local_to_gobo c220 x4, local_to_ambient c224 x1, ";
// Continues at c225 and ends at c232 with no separator. A kind with one more row therefore adds it
// with a leading comma, as the two forcetint kinds do at c233.
const std::string skinned_tail =
    "UVScaleOffset c225 x1, fog_eye_to_local c226 x1, fog_normal c227 x1, fog_position0 c228 x1, "
    "fog_position1 c229 x1, fogs_per_meter c230 x1, horizon_map_matrix_u c231 x1, horizon_map_matrix_v c232 x1";
// The palette kinds without skinning have no world rows, so their ambient ramps start at c0 and
// the list ends with VertTrans at c41. It is complete as it stands and used unchanged by two
// kinds.
const std::string static_palette_vs =
    "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, worldViewProj c20 x4, "
    "lightWorldViewProj c24 x4, lightWorldViewProj2 c28 x4, local_to_ambient c32 x1, UVScaleOffset c33 x1, "
    "fog_eye_to_local c34 x1, fog_normal c35 x1, fog_position0 c36 x1, fog_position1 c37 x1, fogs_per_meter c38 x1, "
    "horizon_map_matrix_u c39 x1, horizon_map_matrix_v c40 x1, VertTrans c41 x1";
// Fits only where c59 is the last register taken: after the relief rows at c56 to c59, or after a
// forcecolor at c59. The two normal-mapped palette kinds keep these rows elsewhere and write them
// out themselves.
const std::string palette_rows_at_60 = "palette_v c60 x1, palette_u0 c61 x1, palette_u1 c62 x1, texel_size c63 x1, ";
// Follows horizon(47) directly. qn_phat_palette has the same four rows one register lower, because
// its horizon block starts at c46.
const std::string relief_at_56 =
    "micro c56 x1, invmicro c57 x1, heightSamplerInvSize c58 x1, normaladjuster c59 x1, ";

// One kind's expected text, from which kind_programs makes its vertex program, two cascade
// programs and one or two sampler programs.
struct shadowed_kind {
  const char* kind;
  // pixel describes the two-cascade program. The one-cascade text is derived from it and not
  // stored, so the two cannot drift apart.
  std::string vertex, pixel;
  int sampler_programs;  // with only theSampler s3
};
// The order of the kinds is the order their programs must have in the set. Within an entry each
// piece has to begin where the one before it ends. In qn_phatquellan exposure is c47 because
// UVScaleOffset takes c39 in the pixel program, so its horizon rows start at c48, where most of
// the other kinds have c47 or c46.
const shadowed_kind shadowed_kinds[] = {
    {"qn_phatquellan",
     skinned_environment +
         "nr_atten_eye c225 x1, nr_atten_start c226 x1, nr_atten_end c227 x1, fog_eye_to_local c228 x1, "
         "fog_normal c229 x1, fog_position0 c230 x1, fog_position1 c231 x1, fogs_per_meter c232 x1, "
         "horizon_map_matrix_u c233 x1, horizon_map_matrix_v c234 x1",
     lighting_head +
         "forcecolor c36 x1, eye c37 x1, ambient_direction c38 x1, UVScaleOffset c39 x1, fresnel c40 x1, "
         "translucentFlag c41 x1, rim_lighting c42 x1, shadow_distance c43 x1, depthfog_color c44 x1, "
         "depthfog_control c45 x1, fog_color c46 x1, exposure c47 x1, " +
         horizon(48) + lighting_samplers +
         "diffuseSampler s5, normalSampler s6, specularExpSampler s7, specularSampler s8, reflectivitySampler s9",
     2},
    {"qn_phatchar", skinned_environment + skinned_tail,
     lighting_head + forcecolor_first + horizon(47) + relief_at_56 + lighting_samplers +
         "diffuseSampler s5, emissivenessSampler s6, specularExpSampler s7, opacitySampler s8, specularSampler s9, "
         "reflectivitySampler s10, heightSampler s11, microSampler s12",
     2},
    {"qn_phatcharnormal", skinned_environment + skinned_tail,
     lighting_head + forcecolor_first + horizon(47) + lighting_samplers +
         "diffuseSampler s5, normalSampler s6, emissivenessSampler s7, specularExpSampler s8, opacitySampler s9, "
         "specularSampler s10, reflectivitySampler s11",
     2},
    {"qn_phat_palette", static_palette_vs,
     lighting_head + eye_first + horizon(46) +
         "micro c55 x1, invmicro c56 x1, heightSamplerInvSize c57 x1, normaladjuster c58 x1, forcecolor c59 x1, " +
         palette_rows_at_60 + lighting_samplers + "heightSampler s5, microSampler s6, indexSampler s7, paletteSampler s8",
     1},
    {"qn_phatpalettechar", skinned_environment + skinned_tail + ", forcetint c233 x1",
     lighting_head + forcecolor_first + horizon(47) + relief_at_56 + palette_rows_at_60 + lighting_samplers +
         "heightSampler s5, microSampler s6, indexSampler s7, paletteSampler s8",
     2},
    {"qn_phatpalettecharnormal", skinned_environment + skinned_tail + ", forcetint c233 x1",
     lighting_head + eye_first + horizon(46) +
         "palette_v c55 x1, palette_u0 c56 x1, palette_u1 c57 x1, texel_size c58 x1, forcecolor c59 x1, " +
         lighting_samplers + "normalSampler s5, indexSampler s6, paletteSampler s7",
     2},
    {"qn_phat_palette_normal", static_palette_vs,
     lighting_head + eye_first + horizon(46) +
         "forcecolor c55 x1, palette_v c56 x1, palette_u0 c57 x1, palette_u1 c58 x1, texel_size c59 x1, " +
         lighting_samplers + "normalSampler s5, indexSampler s6, paletteSampler s7",
     1},
};
// The road, decal, level-of-detail and bush programs, as the bodies' and
// the level-of-detail draws' register tables have them.
const std::string road_maps =
    "grungeSampler s3, noiseSampler s4, specularSampler s5, specularExpSampler s6, diffuseSampler s7, "
    "microSampler s8, heightSampler s9";
// Ends with translucentFlag at c24. The register after it is the first that differs between the
// shadowed and unshadowed road programs.
const std::string road_head =
    "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, colorMatrix c13 x4, tweakScale c17 x2, tweakBias c19 x2, "
    "eye c21 x1, ambient_direction c22 x1, fresnel c23 x1, translucentFlag c24 x1, ";
std::string road_pixel(int first_fog, const std::string& samplers) {
  // first_fog is 25 without shadows and 26 with them, since shadow_distance then takes c25. Four
  // fog rows and nine horizon rows follow, hence the offsets 4 and 13. The last row,
  // heightSamplerInvSize, lands on 25 + 13 + 8 = c46 or, with shadows, c47.
  return road_head + (first_fog == 26 ? "shadow_distance c25 x1, " : "") +
         numbered({"depthfog_color", "depthfog_control", "fog_color", "exposure"}, first_fog) +
         horizon(first_fog + 4) +
         numbered({"microCoordPerMeter", "grungeCoordPerMeter", "noiseCoordPerMeter", "microSamplerInvSize",
                   "grungeSamplerInvSize", "micro_grunge_height_Scale", "noise_micro_DiffuseLevel",
                   "grungeDiffuseLow", "heightSamplerInvSize"},
                  first_fog + 13) +
         samplers + road_maps;
}
// A decal variant by its column of registers: where local_to_world (0 for
// none), eye, the horizon rows (0 for none) and the layer effects start.
std::string decal_pixel(int local_to_world, int eye, int horizon_first, int effects, const std::string& samplers) {
  std::string out =
      "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, light_position c13 x4, light_direction c17 x4, "
      "light_color c21 x4, light_falloff c25 x4, diffuseColorMatrix c29 x4, decalColorMatrix c33 x4, ";
  // Zero can stand for none because c0 already belongs to diffuseIrradiance.
  if (local_to_world) out += "local_to_world c" + std::to_string(local_to_world) + " x3, ";
  // Ten registers from eye on. With eye at c37 they end at c46, so variant 0, which has no horizon
  // rows, starts its effects at c47. With eye at c40 they end at c49 and variant 7 starts its
  // horizon rows at c50.
  out += numbered({"eye", "ambient_direction", "fresnel", "translucentFlag", "rim_lighting", "shadow_distance",
                   "depthfog_color", "depthfog_control", "fog_color", "exposure"},
                  eye);
  if (horizon_first) out += horizon(horizon_first);
  // Nine registers that close the float part: from c47 alphaMad2 is c55, and from c59 it is c67.
  out += numbered({"diffuseEffect0", "diffuseEffect1", "decalEffect0", "decalEffect1", "normalMad0", "normalMad1",
                   "alphaMad0", "alphaMad1", "alphaMad2"},
                  effects);
  return out + samplers;
}
// Four consecutive stages, so layer_maps(5) covers s5 to s8. There is no separator at the end, so
// this has to be the last piece of a sampler list.
std::string layer_maps(int first) {
  return "diffuseSpecularSampler s" + std::to_string(first) + ", diffuseNormalSampler s" + std::to_string(first + 1) +
         ", decalAlphaSampler s" + std::to_string(first + 2) + ", decalNormalSampler s" + std::to_string(first + 3);
}
const std::string decal_shadows = "shadow_sampler0 s1, shadow_sampler1 s2, ";
// Shared by qn_decal_ps7 and qn_decalchar_ps, which are expected to declare the same registers.
const std::string decal_variant_7 =
    decal_pixel(37, 40, 50, 59, "horizon_sampler s0, " + decal_shadows + "environmentSampler s3, goboSampler s4, " +
                                    layer_maps(5));
// Fills c25 to c29, between local_to_ambient at c24 and the translation row at c30, in both the
// road and the city vertex programs.
const std::string lod_fog = "fog_eye_to_local c25 x1, fog_normal c26 x1, fog_position0 c27 x1, fog_position1 c28 x1, "
                            "fogs_per_meter c29 x1, ";
// The numbers jump from c9 to c140, so this head is not one unbroken run. It ends at c150: the
// first pixel variant puts translucentFlag at c151 and the second starts its fog rows there, which
// leaves its later rows one register lower.
const std::string building_lod_head =
    "m_fresnel c5 x1, sky_color c6 x1, m_fixx c7 x1, m_hozz c8 x1, horizon_color c9 x1, diffuseIrradiance c140 x9, "
    "eye c149 x1, ambient_direction c150 x1, ";
const std::string building_lod_samplers = "environmentSampler s3, shininessSampler s4, diffuseSampler s5";
// In set order; an empty text means the program declares no constants. The decal number works as
// three flags: 1 adds local_to_world and the environment map, 2 the horizon rows and map, 4 the
// gobo map. So ps5 (1 + 4) has environment and gobo but no horizon, and the layer maps move up a
// stage for each of environment and gobo. The shadowed bush program appends shadow_distance at
// c53, after its horizon rows, so unlike the road's no other register moves.
const std::pair<std::string, std::string> surface_programs[] = {
    {"qn_road_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, worldViewProj c20 x4, "
     "lightWorldViewProj c24 x4, lightWorldViewProj2 c28 x4, local_to_ambient c32 x1, fog_eye_to_local c33 x1, "
     "fog_normal c34 x1, fog_position0 c35 x1, fog_position1 c36 x1, fogs_per_meter c37 x1, "
     "horizon_map_matrix_u c38 x1, horizon_map_matrix_v c39 x1, VertTrans c40 x1"},
    {"qn_road_ps_unshadowed", road_pixel(25, "horizon_sampler s0, ")},
    {"qn_road_ps_one_cascade", road_pixel(26, "horizon_sampler s0, shadow_sampler0 s1, ")},
    {"qn_road_ps_two_cascades", road_pixel(26, "horizon_sampler s0, shadow_sampler0 s1, shadow_sampler1 s2, ")},
    {"qn_decal_ps0", decal_pixel(0, 37, 0, 47, decal_shadows + layer_maps(3))},
    {"qn_decal_ps1", decal_pixel(37, 40, 0, 50, decal_shadows + "environmentSampler s3, " + layer_maps(4))},
    {"qn_decal_ps2", decal_pixel(0, 37, 47, 56, "horizon_sampler s0, " + decal_shadows + layer_maps(3))},
    {"qn_decal_ps3",
     decal_pixel(37, 40, 50, 59, "horizon_sampler s0, " + decal_shadows + "environmentSampler s3, " + layer_maps(4))},
    {"qn_decal_ps4", decal_pixel(0, 37, 0, 47, decal_shadows + "goboSampler s3, " + layer_maps(4))},
    {"qn_decal_ps5",
     decal_pixel(37, 40, 0, 50, decal_shadows + "environmentSampler s3, goboSampler s4, " + layer_maps(5))},
    {"qn_decal_ps6", decal_pixel(0, 37, 47, 56, "horizon_sampler s0, " + decal_shadows + "goboSampler s3, " +
                                                    layer_maps(4))},
    {"qn_decal_ps7", decal_variant_7},
    {"qn_decal_plain_ps", ""},
    {"qn_decalchar_ps", decal_variant_7},
    {"qn_roadlod_vs", "ambient_color_lo c0 x8, ambient_color_hi c8 x8, worldViewProj c16 x4, world c20 x4, "
                      "local_to_ambient c24 x1, " + lod_fog + "VertTrans c30 x1"},
    {"qn_roadlod_ps", "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, colorMatrix c13 x4, tweakScale c17 x2, "
                      "tweakBias c19 x2, eye c21 x1, ambient_direction c22 x1, fresnel c23 x1, translucentFlag c24 x1, "
                      "depthfog_color c25 x1, depthfog_control c26 x1, fog_color c27 x1, exposure c28 x1, " +
                          horizon(29) +
                          "noiseCoordPerMeter c38 x1, noiseDiffuseLevel c39 x1, roadLodAlpha c40 x1, "
                          "horizon_sampler s0, noiseSampler s3, specularSampler s4, specularExpSampler s5, "
                          "diffuseSampler s6"},
    {"qn_buildinglod_vs",
     "screenMatrix c0 x4, worldTranslate c4 x1, ambient_color_lo c140 x8, ambient_color_hi c148 x8, "
     "local_to_ambient c156 x1, fog_eye_to_local c157 x1, fog_normal c158 x1, fog_position0 c159 x1, "
     "fog_position1 c160 x1, fogs_per_meter c161 x1"},
    {"qn_buildinglod_ps0", building_lod_head + "translucentFlag c151 x1, depthfog_color c152 x1, "
                                               "depthfog_control c153 x1, fog_color c154 x1, exposure c155 x1, " +
                               horizon(156) + building_lod_samplers},
    {"qn_buildinglod_ps1", building_lod_head + "depthfog_color c151 x1, depthfog_control c152 x1, fog_color c153 x1, "
                                               "exposure c154 x1, " +
                               horizon(155) + building_lod_samplers},
    {"qn_citylod_vs", "ambient_color_lo c0 x8, ambient_color_hi c8 x8, screenMatrix c16 x4, world c20 x4, "
                      "local_to_ambient c24 x1, " + lod_fog + "vertTrans c30 x1"},
    {"qn_citylod_ps", "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, colorMatrix c13 x4, eye c17 x1, "
                      "ambient_direction c18 x1, fresnel c19 x1, translucentFlag c20 x1, depthfog_color c21 x1, "
                      "depthfog_control c22 x1, fog_color c23 x1, exposure c24 x1, " +
                          horizon(25) + "shiny c34 x1"},
    {"qn_bush_vs",
     "ambient_color_lo c0 x8, ambient_color_hi c8 x8, local_to_gobo c16 x4, screenMatrix c20 x4, localMatrix c24 x4, "
     "lightWorldViewProj c28 x4, lightWorldViewProj2 c32 x4, local_to_ambient c36 x1, fog_eye_to_local c37 x1, "
     "fog_normal c38 x1, fog_position0 c39 x1, fog_position1 c40 x1, fogs_per_meter c41 x1, "
     "horizon_map_matrix_u c42 x1, horizon_map_matrix_v c43 x1, Movement_1 c44 x1, TIME c45 x1"},
    {"qn_bush_ps_unshadowed",
     "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, light_position c13 x4, light_direction c17 x4, "
     "light_color c21 x4, light_falloff c25 x4, diffuseColorMatrix c29 x4, local_to_world c33 x3, eye c36 x1, "
     "ambient_direction c37 x1, fresnel c38 x1, rim_lighting c39 x1, depthfog_color c40 x1, depthfog_control c41 x1, "
     "fog_color c42 x1, exposure c43 x1, " +
         horizon(44) + "horizon_sampler s0, environmentSampler s3, goboSampler s4, diffuseSpecularSampler s5"},
    {"qn_bush_ps_one_cascade",
     "diffuseIrradiance c0 x9, special_effects_matrix c9 x4, light_position c13 x4, light_direction c17 x4, "
     "light_color c21 x4, light_falloff c25 x4, diffuseColorMatrix c29 x4, local_to_world c33 x3, eye c36 x1, "
     "ambient_direction c37 x1, fresnel c38 x1, rim_lighting c39 x1, depthfog_color c40 x1, depthfog_control c41 x1, "
     "fog_color c42 x1, exposure c43 x1, " +
         horizon(44) +
         "shadow_distance c53 x1, horizon_sampler s0, shadow_sampler0 s1, environmentSampler s3, goboSampler s4, "
         "diffuseSpecularSampler s5"},
    {"qn_bush_plain_ps", ""},
};

// The other kinds' programs with only theSampler s3.
const char* const other_sampler_programs[] = {"qn_road_sampler_ps0",    "qn_road_sampler_ps1",
                                              "qn_decal_sampler_ps0",   "qn_decal_sampler_ps1",
                                              "qn_roadlod_sampler_ps0", "qn_bush_sampler_ps0",
                                              "qn_bush_sampler_ps1"};

// Every program past the written-out ones and before the phat set, with its
// pinned rows, in set order.
std::vector<std::pair<std::string, std::string>> kind_programs() {
  // Built anew on each call and returned by value, so callers may loop over the result directly.
  std::vector<std::pair<std::string, std::string>> out;
  for (const shadowed_kind& k : shadowed_kinds) {
    const std::string kind = k.kind;
    std::string one_cascade = k.pixel;
    // Removes one sampler entry and leaves the rest as it is: environmentSampler stays at s3 with
    // s2 unused. If the text were not found, erase would throw out_of_range, so a kind without
    // that exact entry cannot pass unnoticed.
    one_cascade.erase(one_cascade.find("shadow_sampler1 s2, "), std::string("shadow_sampler1 s2, ").size());
    out.emplace_back(kind + "_vs", k.vertex);
    out.emplace_back(kind + "_ps_one_cascade", one_cascade);
    out.emplace_back(kind + "_ps_two_cascades", k.pixel);
    // Sampler programs are numbered from 0 and come after both cascade programs of their kind. A
    // kind with a count of 2 thus contributes five names in a row.
    for (int i = 0; i < k.sampler_programs; ++i) out.emplace_back(kind + "_sampler_ps" + std::to_string(i), "theSampler s3");
  }
  // The surface programs follow all shadowed kinds, and the remaining sampler programs come last.
  // The name check compares positions, so these loops must stay in this order.
  for (const auto& program : surface_programs) out.push_back(program);
  for (const char* p : other_sampler_programs) out.emplace_back(p, "theSampler s3");
  return out;
}

std::string text(const shader_register_row& r) {
  // A sampler is written as its stage alone and its count is dropped, for example "diffuseSampler
  // s5". Floats keep theirs, as in "eye c37 x1".
  return std::string(r.constant) + (r.register_set == d3d9_blob::set_sampler
                                        ? " s" + std::to_string(r.first)
                                        : " c" + std::to_string(r.first) + " x" + std::to_string(r.count));
}

// The register table's rows of one program, as the pinned text.
std::string rows_of(const char* program) {
  // Rows come out in table order. A name with no rows gives an empty string, which equals the
  // pinned text of a program without constants; that such a program exists at all is shown by the
  // list of names.
  std::string out;
  for (const shader_register_row& r : shader_program_registers())
    if (std::string(r.program) == program) out += (out.empty() ? "" : ", ") + text(r);
  return out;
}

TEST(shader_programs, the_register_table_holds_the_registers_the_bodies_upload_to) {
  // The programs written out above, then the 357 of the phat set.
  std::vector<std::string> programs, wanted_programs;
  // Collected first and compared at the end, so that differences in registers are reported program
  // by program before the names are judged.
  for (const shader_program& p : shader_program_set()) programs.push_back(p.name);
  for (const auto& [program, rows] : pinned) {
    wanted_programs.push_back(program);
    // The left side is a std::string, so this compares characters and not pointers. A null entry
    // takes the shared list.
    EXPECT_EQ(rows_of(program), rows ? rows : phat45) << program;
  }
  for (const auto& [program, rows] : kind_programs()) {
    wanted_programs.push_back(program);
    EXPECT_EQ(rows_of(program.c_str()), rows) << program;
  }
  char name[32];
  // Groups count from 1 and variants from 0: 17 * 21 = 357 names, from phat_ps_g01_v00 to
  // phat_ps_g17_v20, with the variant running fastest.
  for (int group = 1; group <= 17; ++group)
    for (int variant = 0; variant <= 20; ++variant) {
      std::snprintf(name, sizeof name, "phat_ps_g%02d_v%02d", group, variant);
      wanted_programs.push_back(name);
    }
  // Comparing whole lists catches a missing, extra, repeated or misplaced program in one check.
  EXPECT_EQ(programs, wanted_programs);
  // The staging blocks' constants are the same registers.
  namespace r = shader_registers;
  // Each pair is a named constant and the register it must equal; for a sampler that is the stage.
  // It is a sample, not the full set, and favours rows late in a table: a row inserted or lost
  // earlier would move them. heightSamplerInvSize shows the road's shift, 46 unshadowed and 47
  // with two cascades.
  const uint16_t constants[][2] = {
      {r::pcuv_vs::local_to_screen, 0}, {r::pcuv_vs::tint_color, 4},     {r::pcuv_ps::emissive_multiplier, 0},
      {r::pcuv_ps::diffuseSampler, 0},  {r::qnsimple_vs::uv_scroll, 5},  {r::qnsimple_vs::tint_color, 4},
      {r::qnsimple_ps::alpha, 0},       {r::puv_vs::LToS, 0},            {r::distant_crowd_vs::local_to_screen, 0},
      {r::distant_crowd_ps::diffuse_sampler, 0}, {r::qntranslucent_vs::tint_color, 4},
      {r::shadow_skinned_vs::UVScaleOffset, 196}, {r::shadow_rigid_texmatrix_vs::VertTrans, 8},
      {r::shadow_decalchar_vs::texcoord0Matrix, 200}, {r::shadow_compressed_vs::compressed_to_screen, 4},
      {r::qn_babyphat_vs::compressed_to_local, 44}, {r::qn_decalchar_vs::horizon_map_matrix_v, 243},
      {r::qn_retrofit_vs::VertTrans, 33}, {r::qn_retrofit_ps::environmentSampler, 3},
      {r::qn_retrofit_ps::horizon_night_color, 37}, {r::qn_phat_vs::horizon_map_matrix_v, 47},
      {r::qn_phatquellan_vs::horizon_map_matrix_v, 234}, {r::qn_phatchar_vs::UVScaleOffset, 225},
      {r::qn_phatpalettechar_vs::forcetint, 233}, {r::qn_phat_palette_vs::VertTrans, 41},
      {r::qn_phatquellan_ps_two_cascades::UVScaleOffset, 39}, {r::qn_phatchar_ps_two_cascades::normaladjuster, 59},
      {r::qn_phatcharnormal_ps_two_cascades::reflectivitySampler, 11},
      {r::qn_phat_palette_ps_two_cascades::forcecolor, 59}, {r::qn_phat_palette_normal_ps_two_cascades::texel_size, 59},
      {r::qn_phatpalettecharnormal_ps_two_cascades::forcecolor, 59},
      {r::qn_phatpalettechar_ps_two_cascades::paletteSampler, 8},
      {r::qn_road_ps_unshadowed::heightSamplerInvSize, 46}, {r::qn_road_ps_two_cascades::heightSamplerInvSize, 47},
      {r::qn_road_vs::VertTrans, 40}, {r::qn_decal_ps0::alphaMad2, 55}, {r::qn_decal_ps7::alphaMad2, 67},
      {r::qn_decalchar_ps::decalNormalSampler, 8}, {r::qn_roadlod_ps::roadLodAlpha, 40},
      {r::qn_buildinglod_ps0::horizon_night_color, 164}, {r::qn_buildinglod_ps1::horizon_night_color, 163},
      {r::qn_buildinglod_vs::fogs_per_meter, 161}, {r::qn_citylod_vs::vertTrans, 30}, {r::qn_citylod_ps::shiny, 34},
      {r::qn_bush_vs::TIME, 45}, {r::qn_bush_ps_unshadowed::diffuseSpecularSampler, 5},
  };
  for (const auto& c : constants) EXPECT_EQ(c[0], c[1]);
}

// Each program is a whole blob of its stage whose table is its rows of the
// register table, its family the hash of its name.
TEST(shader_programs, every_program_is_a_blob_whose_table_is_its_register_rows) {
  // Stops here on a wrong count, since the walk below relies on the complete set. The parts are 28
  // written-out programs, 65 from kind_programs and the 357 of the phat set, 450 together.
  ASSERT_EQ(shader_program_set().size(), std::size(pinned) + kind_programs().size() + 357);
  // Where the next program has to begin. Starting at 0 and adding each word_count shows that the
  // programs lie end to end with no gap or overlap, and the check after the loop shows that the
  // last one ends with the array.
  uint32_t next = 0;
  for (const shader_program& p : shader_program_set()) {
    EXPECT_EQ(p.first_word, next) << p.name;
    next = p.first_word + p.word_count;
    const d3d9_blob::parsed blob = d3d9_blob::parse(shader_program_code(p), p.word_count);
    // The fields read below mean something only for a blob that parsed, so a failure ends the
    // test.
    ASSERT_TRUE(blob.ok) << p.name;
    // The parser must use up exactly the recorded words; a smaller figure would mean words left
    // over after the end token.
    EXPECT_EQ(blob.words, p.word_count) << p.name;
    EXPECT_EQ(blob.version, p.pixel ? d3d9_blob::pixel_version : d3d9_blob::vertex_version) << p.name;
    EXPECT_EQ(blob.program_id, compute_string_hash(p.name)) << p.name;
    std::string declared;
    for (const d3d9_blob::constant& c : blob.constants) {
      // Wraps the blob's constant in a register row so that both sources go through the same text
      // function. The row borrows the name pointers just for this call, and text copies them into
      // its result.
      declared += (declared.empty() ? "" : ", ") +
                  text({p.name, c.name.c_str(), c.register_set, c.register_index, c.register_count});
      // The environment map is a cube, other samplers 2-D; a float's
      // elements fill its registers, a row each.
      if (c.register_set == d3d9_blob::set_sampler) {
        // Two spellings, because the phat set writes environment_sampler and the other programs
        // environmentSampler.
        const bool cube = c.name == "environmentSampler" || c.name == "environment_sampler";
        EXPECT_EQ(c.type, cube ? d3d9_blob::value_type::sampler_cube : d3d9_blob::value_type::sampler_2d)
            << p.name << " " << c.name;
      } else {
        EXPECT_EQ(c.type, d3d9_blob::value_type::floating) << p.name << " " << c.name;
        EXPECT_GE(c.register_count, 1) << p.name << " " << c.name;
        // An upper limit and not an equality, because an array may hold fewer registers than it
        // declares elements for: light_color in phat_ps_g09_v00 has four elements and two
        // registers.
        EXPECT_LE(c.register_count, c.rows * c.elements) << p.name << " " << c.name;
      }
    }
    // The blob's own table must match the set's separate register table in content and in order.
    EXPECT_EQ(declared, rows_of(p.name)) << p.name;
  }
  EXPECT_EQ(next, shader_programs_data::word_count);
  EXPECT_NE(shader_program_find("qnsimple_ps"), nullptr);
  EXPECT_TRUE(shader_program_find("qnsimple_ps")->pixel);
  // The same letters in another case must not match, and a null name gives null instead of being
  // compared.
  EXPECT_EQ(shader_program_find("QNSimple_ps"), nullptr);
  EXPECT_EQ(shader_program_find(nullptr), nullptr);
}

// The samplers of one program, as "name sN" in stage order.
std::string samplers_of(const char* program) {
  // The sampler rows of rows_of alone, for checks where the float registers are beside the point.
  std::string out;
  for (const shader_register_row& r : shader_program_registers())
    if (std::string(r.program) == program && r.register_set == d3d9_blob::set_sampler)
      out += (out.empty() ? "" : ", ") + text(r);
  return out;
}

// The phat set: each pair declares what its group and variant call for.
// Group 9 (no channels) lit by variant 12 (horizon only) samples only the
// horizon map; group 17 (every channel) in variant 20 (horizon, 4 lights,
// gobo, two shadow maps) samples all twelve stages; a 2-light variant's
// light arrays hold two registers of their four elements.
TEST(shader_programs, phat_pairs_declare_what_their_group_and_variant_call_for) {
  EXPECT_EQ(samplers_of("phat_ps_g09_v12"), "horizon_sampler s0");
  EXPECT_EQ(samplers_of("phat_ps_g17_v20"),
            "horizon_sampler s0, shadow_sampler0 s1, shadow_sampler1 s2, gobo_sampler s3, diffuse_sampler s4, "
            "opacity_sampler s5, specularity_sampler s6, specularexponent_sampler s7, reflectivity_sampler s8, "
            "emissiveness_sampler s9, normal_sampler s10, environment_sampler s11");
  // Stages are fixed and not packed: the gobo map keeps s3 although this pair has neither s0 nor
  // s2.
  EXPECT_EQ(samplers_of("phat_ps_g05_v04"), "shadow_sampler0 s1, gobo_sampler s3, diffuse_sampler s4");
  // The always-present rows, then the lights: registers in order from c0.
  EXPECT_EQ(rows_of("phat_ps_g09_v00"),
            "diffuseIrradiance c0 x9, diffuse_matrix c9 x4, ambient_direction c13 x1, eye c14 x1, "
            "effects_mul c15 x1, effects_add c16 x1, opacity_mad c17 x1, fresnel c18 x1, forcecolor c19 x1, "
            "fog_color c20 x1, depthfog_color c21 x1, depthfog_control c22 x1, exposure c23 x1, "
            "light_position c24 x2, light_direction c26 x2, light_color c28 x2, light_falloff c30 x2, "
            "rim_lighting c32 x1");
  const shader_program* two_lights = shader_program_find("phat_ps_g09_v00");
  // A missing program ends the test here, before the pointer is used.
  ASSERT_NE(two_lights, nullptr);
  const d3d9_blob::parsed blob = d3d9_blob::parse(shader_program_code(*two_lights), two_lights->word_count);
  ASSERT_TRUE(blob.ok);
  // The two numbers are the group and the variant in the program's name, g09 and v00.
  EXPECT_EQ(blob.native_parameters, (std::vector<uint32_t>{9, 0}));
  for (const d3d9_blob::constant& c : blob.constants)
    if (c.name == "light_color") {
      // The declared shape stays at four lights of three columns while just two registers are in
      // use, so code that uploads by element count would write past this array into the next one.
      EXPECT_EQ(c.elements, 4);
      EXPECT_EQ(c.columns, 3);
      EXPECT_EQ(c.register_count, 2);
    }
  // Horizon lighting without lights: its rows and no light arrays.
  const std::string horizon = rows_of("phat_ps_g04_v13");
  // The horizon rows run from c27 to c35 here and end with horizon_bounce_ratio, next to
  // shadow_distance at c36. The other kinds end theirs with horizon_night_color, so the horizon
  // function above does not describe this set.
  EXPECT_NE(horizon.find("local_to_world_z c26 x1, horizon_sky_color c27 x1"), std::string::npos) << horizon;
  EXPECT_NE(horizon.find("horizon_bounce_ratio c35 x1, shadow_distance c36 x1"), std::string::npos) << horizon;
  // The underscore matters: a rim_lighting row does not contain this text, so the check is about
  // the light arrays alone.
  EXPECT_EQ(horizon.find("light_"), std::string::npos) << horizon;
}

using shader_programs_device = d3d9_test::device_test;

// The set's words are a registered extent: the device may read each blob
// to the set's end, and makes every program into a shader of its stage.
TEST_F(shader_programs_device, every_program_makes_a_shader_within_the_registered_extent) {
  // Shaders may already be alive when the test starts, so the later counts are taken relative to
  // these. The flag chooses the stage: false for vertex, true for pixel.
  const size_t vertex_before = d3d9_control_live_shaders(false), pixel_before = d3d9_control_live_shaders(true);
  std::vector<IUnknown*> made;
  size_t vertex = 0, pixel = 0;
  for (const shader_program& p : shader_program_set()) {
    const DWORD* code = reinterpret_cast<const DWORD*>(shader_program_code(p));
    // The whole array is registered as one extent, so from a program's first word the device may
    // read up to the end of the set and not merely to the end of that program. For the first
    // program that is all of word_count.
    EXPECT_EQ(d3d9_blob::readable_words(shader_program_code(p)), shader_programs_data::word_count - p.first_word)
        << p.name;
    // Both shader interfaces derive from IUnknown, so one pointer type serves the checks below and
    // the release at the end.
    IUnknown* shader = nullptr;
    if (p.pixel) {
      IDirect3DPixelShader9* ps = nullptr;
      ASSERT_EQ(device_->CreatePixelShader(code, &ps), D3D_OK) << p.name;
      shader = ps;
      ++pixel;
    } else {
      IDirect3DVertexShader9* vs = nullptr;
      ASSERT_EQ(device_->CreateVertexShader(code, &vs), D3D_OK) << p.name;
      shader = vs;
      ++vertex;
    }
    EXPECT_EQ(d3d9_control_shader_program(shader), compute_string_hash(p.name)) << p.name;
    // The device must have read the same constants from the words as a direct parse limited to
    // this program's word_count, although its own limit is the end of the set.
    EXPECT_EQ(d3d9_control_shader_info(shader)->constants, d3d9_blob::parse(shader_program_code(p), p.word_count).constants)
        << p.name;
    // Holds the reference that the create call returned. Releasing it inside the loop would lower
    // the live counts before they are compared.
    made.push_back(shader);
  }
  // 20 vertex programs are written out at the top, 7 come from the shadowed kinds, one each, and 5
  // from the surface programs: road, road level of detail, building, city and bush.
  EXPECT_EQ(vertex, 20u + 7u + 5u);
  // 8 are written out at the top, 14 are the cascade pairs of the seven shadowed kinds and 12
  // their sampler programs. The next two figures, 27 together, are the 20 surface pixel programs
  // and the 7 remaining sampler programs; the phat set closes the sum at 418.
  EXPECT_EQ(pixel, 8u + 14u + 12u + 19u + 8u + 357u);
  EXPECT_EQ(d3d9_control_live_shaders(false), vertex_before + vertex);
  EXPECT_EQ(d3d9_control_live_shaders(true), pixel_before + pixel);
  // Runs after the live counts are checked, and gives back the one reference held on each shader.
  for (IUnknown* shader : made) shader->Release();
}

}  // namespace
