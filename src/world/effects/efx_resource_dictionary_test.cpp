#include "world/effects/efx_resource_dictionary.h"

#include <gtest/gtest.h>

#include "render/ngl/ngl_resource_dictionaries.h"

namespace {

// The ninth draw of the run time's default sequence: after the renderer's
// eight, whatever order the linker put the files in.
TEST(EffectsStatics, DictionaryTakesTheDrawAfterTheRenderersEight) {
  EXPECT_EQ(ngl_resource_dictionaries[ngl_resource_dictionary_count - 1].seed, 29358u);
  EXPECT_EQ(efx_resource_dictionary.seed, 26962u);
  EXPECT_EQ(efx_resource_dictionary.max_level, 7u);
  EXPECT_EQ(efx_resource_dictionary.head, nullptr);
  EXPECT_EQ(efx_resource_dictionary.top_level, 0u);
}

}  // namespace
