#pragma once
// The material bodies of the palette kinds: qn_phat_palette and
// qn_phat_palette_normal (static meshes, relief or a normal map) and
// qn_phatpalettechar and qn_phatpalettecharnormal (skinned). Their surface
// colours come from a PhatPalette: an index texture read point-sampled and a
// palette whose row an instance picks with one 4-bit digit of its variation
// word (or the material animation's choice), reduced modulo the palette's
// rows. The body follows the character kinds' (character_draw.h): its own
// material state, one upload of each staging block (64/42, 60/42, 64/234,
// 60/234 rows), the bone palette for the skinned two, then the draw.

#include <cstdint>

#include "core/math/vector4.h"

class nglMaterial;
class qn_kind_node;
struct nglMesh;
struct nglTexture;
struct texture_ref;

enum class palette_kind : uint8_t { palette, palette_normal, palettechar, palettecharnormal };

// The kind's member by name, or -1.
int palette_kind_member(const char* kind);

void palette_draw(palette_kind kind, qn_kind_node& node);

// The digit the material's selector names: (variation >> 4 x selector) & 15
// with the variation as a signed word shifted arithmetically, the shift
// taken modulo 32.
uint32_t palette_digit(uint32_t variation, uint32_t selector);
// The palette row of a digit (or the animation's choice) for a palette
// `width` texels wide: the signed remainder by width / 2, or the value
// itself when the palette is narrower than 2.
int32_t palette_row(uint32_t value, uint32_t width);

// Whether the palette character shader (qn_phatpalettecharnormal) draws
// the material.
bool palette_char_material(const nglMaterial* material);
// A palette character material's value: the digit selector that picks its
// 4-bit digit of the instance's variation word. False for other materials.
bool palette_material_value(const nglMaterial* material, uint32_t* value);
// Whether every section of the mesh can be drawn as far as the palette
// character shader goes: a material of that shader without its palette is
// not drawn. A mesh without such sections passes.
bool palette_mesh_drawable(const nglMesh* mesh);

// palette_v, palette_u0, palette_u1 for row r of the palette whose size
// class is that reference's.
void palette_rows(vector4 out[3], const texture_ref& palette, int32_t row);
