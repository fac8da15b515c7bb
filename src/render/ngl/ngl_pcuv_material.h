#pragma once
// The 40-byte material of screen quads and beams, drawn with the shared
// PCUV shader: made with no texture, its texture and material words are set
// by its user (the target flare, the card planes).
//
// TODO(render): the shared PCUVShader and the device side of the texture and
// of a render-target texture come with the renderer; until then the material
// only carries the words its users set.

#include <cstdint>

struct nglTexture;

struct pcuv_material {
  void* shader;          // the shared PCUV shader (null until the renderer has one)
  void* texture;         // a loaded texture, or the render-target texture
  uint32_t words[3];     // material words (blend, mode, flags)
  // The render-target texture a card plane renders into, or null.
  // TODO(render): made by the card materials once run-time render targets
  // exist; until then it is whatever the card's maker set.
  nglTexture* render_target;
  uint32_t width;
  uint32_t height;
  uint32_t reserved[2];
};
static_assert(sizeof(pcuv_material) == 40);

// A material with no texture and its words cleared.
void pcuv_material_init(pcuv_material* m);
