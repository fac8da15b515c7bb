#pragma once
// The 40-byte material of screen quads and beams, drawn with the shared
// PCUV shader: made with no texture, its texture and material words are set
// by its user (the target flare, the card planes). It starts with the head
// of every material (name words, then the shader at word 2), so the renderer
// treats it like any other.

#include <cstdint>

class nglShader;
struct nglTexture;

struct pcuv_material {
  uint32_t header[2];  // the material head's name words; 0
  nglShader* shader;   // the shared PCUV shader
  // The render-target texture a card plane renders into, or null (not read
  // by drawing).
  // TODO(render): made (nglCreateTexture, the plane's size) by the card
  // interface's texture pass for a plane rendered from the model; its format
  // is not known, so that pass makes none: it is whatever the maker set.
  nglTexture* render_target;
  uint32_t unused;
  void* texture;       // a loaded texture, or the render-target texture
  uint32_t words[3];   // blend flags, source blend, map flags
  uint32_t spare;
};
static_assert(sizeof(pcuv_material) == 40);
static_assert(__builtin_offsetof(pcuv_material, shader) == 8, "the shader is word 2 of every material");
static_assert(__builtin_offsetof(pcuv_material, texture) == 20, "the texture is word 5");
static_assert(__builtin_offsetof(pcuv_material, words) == 24, "blend flags at word 6");

// A material with no texture, its words cleared, drawn by the PCUV shader.
void pcuv_material_init(pcuv_material* m);
