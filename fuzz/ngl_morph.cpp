// Morph sets ("MORH" 1): the input is a merged package, opened with the
// renderer's morph handler registered, so every set in it is checked and
// loaded or refused. Each set that loads is then morphed: every section of
// its table over a stand-in section of that many SHORT4N positions, with
// every target at weight 1, so the walks of the delta streams run over what
// the check let through.
#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"
#include "fuzz_support.h"
#include "render/ngl/shaders/ngl_geometryshader.h"
#include "render/ngl/meshes/ngl_morph.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"

namespace {

constexpr uint32_t max_vertices = 4096;

void morph_every_section(nglMorphSet* set) {
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 8, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  std::vector<uint32_t> indices(set->target_count + 1);
  std::vector<float> weights(indices.size(), 1.0f);
  for (uint32_t t = 0; t < indices.size(); ++t) indices[t] = t;  // the last is past the set
  nglMorphWeights w{set, indices.data(), weights.data(), static_cast<uint32_t>(indices.size())};
  for (uint32_t s = 0; s < set->targets[0].group_count; ++s) {
    const nglMorphGroup* entry = ngl_morph_section_entry(set, s);
    if (entry == nullptr) continue;
    uint32_t vertices = ngl_morph_group_vertex_count(entry->word);
    if (vertices > max_vertices) continue;
    std::vector<uint8_t> section(vertices * 28u, 0x11);
    D3DVERTEXELEMENT9 declaration[65];
    uint32_t stride = ngl_morph_declaration(elements, *entry, declaration);
    if (stride == 0) continue;
    std::vector<uint8_t> out(vertices * stride);
    ngl_morph_job job{set, &w, s, section.data(), 28, vertices, elements, declaration, stride,
                      {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, out.data()};
    ngl_morph_compute(job);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  ngl_morph_register_type();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size, 4096);
  apk_directory* dir = apk_open(buf.data(), buf.size());
  if (dir != nullptr) {
    for (const apk_block* b = dir->blocks; b != nullptr && b->tag != 0; b = b->next(dir->section_count)) {
      if (b->tag != apk_tag("MORH")) continue;
      for (uint32_t i = 0; i < b->entry_count; ++i)
        if (auto* set = static_cast<nglMorphSet*>(nglGetMorph(b->entry(i)->hash))) morph_every_section(set);
    }
    dir->flags &= ~apk_flag_owns_memory;
    apk_close(dir);
  }
  ngl_resource_dictionaries[ngl_registry_morphs].clear<ngl_resource_name_key>();
  return 0;
}
