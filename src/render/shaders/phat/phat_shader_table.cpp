/*
 * Holds the pixel-shader handles and fills them in index order, batch by batch, each from the
 * program named for its group and variant.
 */
#include "render/shaders/phat/phat_shader_table.h"

#include <algorithm>

#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/shaders/kinds/kind_table.h"

IDirect3DPixelShader9* phat_pixel_shaders[phat_pair_count] = {};

static_assert(phat_pair_count == phat_variant_sets * phat_variants_per_set, "the kind table lists the same pairs");

namespace {

void create_batch(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    // Undoes phat_pair_index: handle 356 is group 356 / 21 + 1 = 17 and variant 356 % 21 = 20.
    const int group = i / phat_lighting_variants + 1, variant = i % phat_lighting_variants;
    ngl_create_pixel_program(&phat_pixel_shaders[i], phat_variant_program(group, variant).c_str());
  }
}

}  // namespace

void phat_create_pixel_shaders() {
  // Batches only bound the work of one step; nothing depends on where they fall.
  for (int first = 0; first < phat_pair_count; first += phat_creation_batch)
    create_batch(first, std::min(phat_creation_batch, phat_pair_count - first));
}
