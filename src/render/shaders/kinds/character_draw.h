#pragma once
// The material bodies of the skinned people: qn_phatquellan (the hero),
// qn_phatchar (relief from a height and a tiled micro map) and
// qn_phatcharnormal (a normal map). One body serves the three; each draw
// builds its material state and lighting on its own stack, fills one pixel
// and one vertex staging block (57/235, 60/233, 56/233 rows) and uploads each
// in one call, then the section's bone palette, then draws. Every draw binds
// the kind's main vertex program and its two-cascade pixel program.
//
// What the palette kinds share with these bodies is declared here too.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

class qn_kind_node;
struct environment_state;
struct material_animation_context;
struct nglMeshInstance;
struct nglMeshSection;
struct nglTexture;

enum class character_kind : uint8_t { quellan, phatchar, phatcharnormal };

// The kind's member by name, or -1.
int character_kind_member(const char* kind);

void character_draw(character_kind kind, qn_kind_node& node);

// What these bodies (and the palette and decal ones) check first: the
// node's material, section and mesh, the scene and the device, then the
// lighting environment: the instance's, else the scene's (reported once per
// kind). Null: nothing to draw with, reported once per kind.
const environment_state* character_draw_environment(const char* kind, const qn_kind_node& node);
// The kind's main vertex program and its pixel program of that index.
void character_bind_programs(const char* kind, size_t pixel_program);

// The bone palette holds 64 bones (world, c0-c191). A section with more is
// drawn with its first 64 and reported once.
inline constexpr uint32_t character_bone_limit = 64;
void character_upload_bones(const char* kind, const nglMeshInstance* instance, const nglMeshSection* section);

// The state's phat rows and fresnel from (scale, offset) pairs at `first`:
// diffuse, opacity, specularity, specular exponent, reflectivity, emissive,
// ambience, then fresnel a and b.
void character_put_channels(material_animation_context& state, const uint32_t* words, int first);

// Below this opacity (scale + offset of phat slot 4, after the animation) a
// translucent section is not drawn.
inline constexpr double character_opacity_cut = 1.0 / 255.0;
bool character_opacity_skips(const material_animation_context& state);

// The colorMatrix rows: the state's colour matrix through the environment's
// (affine, w column (0, 0, 0, 1)); an instance tint with any component above
// 100 replaces it by the absolute scale (x, y, z) / 1000.
matrix4x4 character_colour_matrix(const material_animation_context& state, const matrix4x4& environment,
                                  const nglMeshInstance* instance);

// (1 / W, 1 / H) of a texture record. A null record takes the renderer's
// default texture's size; a width or height of 0 gives 0 there, reported
// once for the material.
// Forgets which materials were reported: the memory is keyed by address, so
// a material freed and another made at the same address would stay silent.
// The kind-body tests call it before each case.
void character_draw_forget_reports();

vector4 character_inverse_size(const nglTexture* texture, const void* material, const char* kind, uint32_t* w,
                               uint32_t* h);

// The relief rows micro, invmicro, heightSamplerInvSize, normaladjuster
// from the state's height band and reserved float and the height texture.
void character_relief_rows(vector4* rows, const material_animation_context& state, const nglTexture* height,
                           const void* material, const char* kind);

// A material map: WRAP (or `address`), linear filters and mips, anisotropy 1.
void character_bind_map(uint32_t stage, const nglTexture* texture, uint32_t address = 1);
// The environment map: CLAMP when bit 1 of its record's flags is set.
void character_bind_environment(uint32_t stage, const nglTexture* texture);
