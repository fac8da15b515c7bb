#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/math/matrix4x4_identity.h"
#include "core/strings/string_hash.h"
#include "render/ngl/dictionaries/ngl_statics.h"

namespace {

// The lists as static initialisation left them, before any test registers
// into them (this file's statics are built after the dictionaries').
const std::vector<nglSkipList> at_start(ngl_resource_dictionaries,
                                        ngl_resource_dictionaries + ngl_resource_dictionary_count);

// The run time's sequence from its default seed 1, before WinMain seeds it.
TEST(RendererStatics, DictionariesTakeTheFirstEightDrawsOfTheDefaultSequence) {
  const uint32_t seeds[ngl_resource_dictionary_count] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int i = 0; i < ngl_resource_dictionary_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at_start[i].random_bits, seeds[i]);
    EXPECT_EQ(at_start[i].pairs_left, 7u);
    EXPECT_EQ(at_start[i].header, nullptr);
    EXPECT_EQ(at_start[i].top_level, 0);
  }
}

TEST(RendererStatics, IdentityMatricesAndDefaultKeys) {
  for (const matrix4x4* m : {&matrix4x4_identity, static_cast<const matrix4x4*>(&ngl_identity_matrix)})
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(m->m[r][c], r == c ? 1.0f : 0.0f);
  struct {
    const resource_key* key;
    const char* name;
  } keys[] = {{&ngl_default_material_key, "EmptyMaterial"},
              {&ngl_white_texture_key, "nglwhite"},
              {&ngl_black_texture_key, "nglblack"},
              {&ngl_invisible_texture_key, "nglinvisible"}};
  for (const auto& k : keys) {
    EXPECT_EQ(k.key->name, compute_string_hash(k.name)) << k.name;
    EXPECT_NE(k.key->name, 0u) << k.name;
    EXPECT_EQ(k.key->type, 0u) << k.name;
  }
}

}  // namespace
