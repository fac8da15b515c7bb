#include "world/effects/particles/loading/efx_resource_dictionary.h"

#include <gtest/gtest.h>

#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"

namespace {

// What the lists held when construction ended. Every insertion draws from a
// list's random bits and the first one gives it a head, so a test that starts
// the effects runtime (its built-in package goes into this dictionary) leaves
// other values behind: the draw is read here, by this file's own initialiser,
// which runs after every prioritised one and before any test.
struct list_state {
  uint32_t random_bits;
  uint32_t pairs_left;
  void** header;
  int32_t top_level;
};
list_state state_of(const skip_list& list) {
  return {list.random_bits, list.pairs_left, list.header, list.top_level};
}
const list_state morphs_at_start = state_of(ngl_resource_dictionaries[ngl_registry_morphs]);
const list_state effects_at_start = state_of(efx_resource_dictionary);

// The ninth draw of the run time's default sequence: after the renderer's
// eight, whatever order the linker put the files in.
TEST(EffectsStatics, DictionaryTakesTheDrawAfterTheRenderersEight) {
  EXPECT_EQ(morphs_at_start.random_bits, 29358u);
  EXPECT_EQ(effects_at_start.random_bits, 26962u);
  EXPECT_EQ(effects_at_start.pairs_left, 7u);
  EXPECT_EQ(effects_at_start.header, nullptr);
  EXPECT_EQ(effects_at_start.top_level, 0);
}

}  // namespace
