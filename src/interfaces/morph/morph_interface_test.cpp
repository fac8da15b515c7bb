#include "interfaces/morph/morph_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "render/entity_draw/actors/morph_weights.h"
#include "render/render_game_services.h"

namespace {

std::vector<void*> g_destroyed;

class MorphInterfaceObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    g_destroyed.clear();
    render_game_services s = render_game();
    s.destroy_morph_animation = [](void* a) { g_destroyed.push_back(a); };
    render_game.install(s);
  }
  void TearDown() override { render_game.reset(); }
};

// A loaded interface's animation words are bytes of the pack, not objects
// of ours: loading forgets them instead of destroying them, while the
// objects a live interface made are destroyed with it.
TEST_F(MorphInterfaceObjects, LoadingForgetsTheImagesWordsAndTearDownDestroysLiveObjects) {
  alignas(morph_interface) unsigned char bytes[sizeof(morph_interface)];
  std::memset(bytes, 0, sizeof bytes);
  auto* loaded = ::new (bytes) morph_interface(mash_in_place);
  loaded->primary = reinterpret_cast<void*>(0xDEAD0000u);
  loaded->blink = reinterpret_cast<void*>(0xBEEF0000u);
  loaded->post_unmash();
  EXPECT_TRUE(g_destroyed.empty());
  EXPECT_EQ(loaded->primary, nullptr);
  EXPECT_EQ(loaded->blink, nullptr);
  int primary = 0, blink = 0;
  loaded->primary = &primary;
  loaded->blink = &blink;
  loaded->release_members();
  EXPECT_EQ(g_destroyed, (std::vector<void*>{&primary, &blink}));
  EXPECT_EQ(loaded->primary, nullptr);
  loaded->~morph_interface();
}

}  // namespace
