// The pixel side of a phat-family draw (qn_phat, qn_phatnormal, qn_babyphat,
// qn_babyphatnormal): once per material the group of the set that fits the
// channels it really has, on every draw the lighting variant of its flags,
// then the pair's shader, textures, sampler states and constants, and the
// section's draw. The kind's body has set its vertex side before.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "render/shaders/phat/phat_shader_table.h"

struct material_animation_context;
struct nglMeshSection;
struct nglTexture;
struct object_lighting;

// What the caller knows of one draw.
struct phat_draw_params {
  const matrix4x4* local_to_world;  // the instance's; rows 0-2, x, y, z read
  nglTexture* horizon_texture;      // may be null
  // The material's channel textures at the words of a qn_phat material
  // (qn_words::phat); the other kinds pass a record of their own laid out so.
  const uint32_t* texture_set;
  float exposure;
  float opacity_scale;  // qn_phat passes 1
  // 1 when the node drawn just before is of the same class: the fixed stage
  // states and the shadow maps are still in place.
  uint8_t same_kind;
};

// The lighting of a draw: horizon 0/1, dynamic lights 0-4, gobo 0/1, the
// shadow cascades holding the object 0-2.
struct phat_variant_flags {
  uint8_t horizon, light_count, gobo, shadow_maps;
};
static_assert(sizeof(phat_variant_flags) == 4);

// The variant of each flag code (horizon | lights << 1 | gobo << 4 |
// shadow maps << 5, each masked); built on the first group selection.
inline constexpr int phat_variant_index_size = 128;
extern uint8_t phat_variant_index[phat_variant_index_size];
extern uint8_t phat_variant_index_built;
inline constexpr uint32_t phat_variant_code(const phat_variant_flags& f) {
  return (f.horizon & 1u) | (f.light_count & 7u) << 1 | (f.gobo & 1u) << 4 | (f.shadow_maps & 3u) << 5;
}

// The filter last given to stages 3-10 and the clamp flag of the last
// environment map (−1: none since the run of nodes began).
extern uint32_t phat_last_mip_filter;
extern int32_t phat_last_environment_clamp;

// The whole pixel side and the draw. `group_word` is the material's: 0
// until its first draw (a value past 17 counts as not chosen either).
// A gobo flag is cleared when no light carries the gobo.
void phat_render_section(uint32_t* group_word, const phat_draw_params& params, const object_lighting& lighting,
                         const material_animation_context& context, phat_variant_flags& flags,
                         nglMeshSection* section);
// Stores the group whose channels cover the draw's features most tightly.
void phat_select_group(uint32_t* group_word, const phat_draw_params& params, const object_lighting& lighting,
                       const material_animation_context& context);
void phat_build_variant_index();
// Binds one pair's shader, stages 0-11 and constants.
void phat_apply_variant(const phat_variant_record& record, const phat_draw_params& params,
                        const object_lighting& lighting, const material_animation_context& context);
// Uploads of one register per call, each only where the record has one.
void phat_set_fog_constants(const object_lighting& lighting, const phat_variant_record& record);
void phat_set_irradiance_constants(const object_lighting& lighting, const phat_variant_record& record);
void phat_set_light_constants(const object_lighting& lighting, const phat_variant_record& record, int count);
void phat_set_horizon_constants(const object_lighting& lighting, const phat_variant_record& record);

// The names the kinds' draws know them by.
inline constexpr auto& phat_draw_variant = phat_render_section;
inline constexpr auto& phat_choose_shader_set = phat_select_group;
inline constexpr auto& phat_set_variant = phat_apply_variant;
inline constexpr auto& phat_build_variant_index_table = phat_build_variant_index;

