#include "world/effects/particles/efx_resource_dictionary.h"

#include <gtest/gtest.h>

#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"

namespace {

// The ninth draw of the run time's default sequence: after the renderer's
// eight, whatever order the linker put the files in.
TEST(EffectsStatics, DictionaryTakesTheDrawAfterTheRenderersEight) {
  EXPECT_EQ(ngl_resource_dictionaries[ngl_registry_morphs].random_bits, 29358u);
  EXPECT_EQ(efx_resource_dictionary.random_bits, 26962u);
  EXPECT_EQ(efx_resource_dictionary.pairs_left, 7u);
  EXPECT_EQ(efx_resource_dictionary.header, nullptr);
  EXPECT_EQ(efx_resource_dictionary.top_level, 0);
}

}  // namespace
