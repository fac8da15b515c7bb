/*
 * Checks the draw priority an effect gets from its name and how a base effect links to its
 * light-count variants as it loads. The fixture stands in for the game's resource lookup: load()
 * builds and loads an effect, then records it in a map from which lookup_hook answers. Since an
 * effect is recorded only after its own load, the order of the load() calls decides which variants
 * a base can find.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"

namespace {

// 50 is the fallback. "roa" stops short of the road prefix, and "buildinglod_radar" shows that
// "buildinglod_" alone does not earn the 70 of "buildinglod_roof".
TEST(FxDrawPriority, PrefixTableWithoutRegardToCase) {
  struct {
    const char* name;
    int32_t priority;
  } cases[] = {
      {"building_walls_dirty_diff", 100}, {"Building_Quad_2ptlights", 90}, {"storefront_glass", 80},
      {"buildinglod_roof", 70},           {"BUILDINGLOD_SHARED_x", 70},    {"jumbotron", 20},
      {"carpaint_metal", 20},             {"shell_skin_hi", 20},           {"shell_simple", 20},
      {"quelly_x", 20},                   {"subsurface", 20},              {"tentacle_a", 20},
      {"terrain_shared", 10},             {"sidewalk_flat", 0},            {"road_decal", 0},
      {"buildinglod_radar", 50},          {"roa", 50},                     {"", 50},
  };
  fx_memory memory;
  for (const auto& c : cases) {
    nglFXEffect* e = fx_build(memory, c.name, {"t"}, 0, {});
    EXPECT_EQ(ngl_fx_draw_priority(e), c.priority) << c.name;
  }
  // Without its text, the name is its hash as "0x%08X", which no prefix matches.
  nglFXEffect* unnamed = fx_build(memory, nullptr, {"t"}, 0, {});
  EXPECT_EQ(ngl_fx_draw_priority(unnamed), 50);
}

// lookup_hook is a plain function, so it reaches the running test's map through this pointer,
// which is set only between SetUp and TearDown.
std::map<uint32_t, nglFXEffect*>* answers = nullptr;
void lookup_hook(void** handle, uint32_t name_hash, uint32_t tag, void**) {
  auto it = answers->find(name_hash);
  *handle = it == answers->end() ? nullptr : it->second;
}

struct FxVariants : ::testing::Test {
  fx_memory memory;
  std::map<uint32_t, nglFXEffect*> known;
  std::vector<nglFXEffect*> loaded;
  void SetUp() override { answers = &known; }
  void TearDown() override {
    nglSetResourceHook(nullptr);
    // Newest first, so road goes before the variants it points to. A test that unloads an effect
    // itself must take it out of loaded, or it would be unloaded twice.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) ngl_fx_unload_effect(*it);
    answers = nullptr;
  }
  nglFXEffect* load(const char* name, uint32_t techniques = 1) {
    std::vector<const char*> names(techniques, "t");
    nglFXEffect* e = fx_build(memory, name, names, 1, {});
    EXPECT_TRUE(fx_load(memory, e));
    loaded.push_back(e);
    known[e->name.hash.value] = e;
    return e;
  }
};

TEST_F(FxVariants, BaseEffectsFindTheVariantsAlreadyLoaded) {
  // The lookup is the game's hook here; effects loaded under it stay out
  // of the renderer's registry.
  nglSetResourceHook(lookup_hook);
  nglFXEffect* zero = load("road_0ptlights");
  nglFXEffect* four = load("road_4ptlights");
  nglFXEffect* road = load("road", 3);
  EXPECT_EQ(ngl_fx_find_effect(road->name.hash.value), nullptr);
  ASSERT_NE(road->variants, nullptr);
  EXPECT_EQ(road->variants->effect, road);
  EXPECT_EQ(road->variants->variants[0], zero);
  EXPECT_EQ(road->variants->variants[1], nullptr);
  EXPECT_EQ(road->variants->variants[2], four);
  EXPECT_EQ(road->variants->draw_priority, 0);
  ASSERT_NE(road->variants->buckets, nullptr);
  // One bucket for each of the three techniques road was built with.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(road->variants->buckets[i].count, 0u);

  // Not a base: no variants even when effects of such names exist.
  load("storefront_0ptlights");
  nglFXEffect* storefront = load("storefront");
  for (nglFXEffect* v : storefront->variants->variants) EXPECT_EQ(v, nullptr);
  EXPECT_EQ(storefront->variants->draw_priority, 80);

  // A variant that unloads is no longer drawn through its base.
  ngl_fx_unload_effect(zero);
  loaded.erase(loaded.begin());
  EXPECT_EQ(road->variants->variants[0], nullptr);
  EXPECT_EQ(road->variants->variants[2], four);
}

TEST_F(FxVariants, VariantsLoadedAfterTheirBaseAreNotPickedUp) {
  nglSetResourceHook(lookup_hook);
  nglFXEffect* walls = load("building_walls");
  // This variant belongs in slot 1, which stays null because known had no such entry while
  // building_walls was loading.
  load("building_walls_2ptlights");
  EXPECT_EQ(walls->variants->variants[1], nullptr);
  EXPECT_EQ(walls->variants->draw_priority, 100);
}

TEST_F(FxVariants, RegistrationWithoutTheHook) {
  nglFXEffect* e = load("sidewalk");
  EXPECT_EQ(ngl_fx_find_effect(e->name.hash.value), e);
  ngl_fx_unload_effect(e);
  // The checks below still read e, so its storage has to outlast the unload.
  loaded.clear();
  EXPECT_EQ(ngl_fx_find_effect(e->name.hash.value), nullptr);
  EXPECT_EQ(e->variants, nullptr);
}

}  // namespace
