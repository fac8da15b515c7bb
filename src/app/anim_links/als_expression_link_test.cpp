// The expression the animation logic system picks, through the app's
// installer, plays on the owner's real morph interface: a new key replaces
// the primary morph animation, the same key again leaves it, the empty key
// plays none, and an owner without a morph interface is left alone.

#include "app/anim_links/als_expression_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_expression.h"
#include "app/anim_links/als_game_link.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/morph/morph_interface.h"
#include "render/entity_draw/actors/morph_weights.h"
#include "render/render_game_services.h"

namespace {

struct animations {
  std::vector<std::pair<actor*, uint32_t>> made;
  std::vector<void*> destroyed;
  int objects[8] = {};
  size_t next = 0;
};
animations* g_anims = nullptr;

class AlsExpressionLink : public testing::Test {
 protected:
  void SetUp() override {
    g_anims = &anims;
    render_game_services s = render_game();
    s.create_morph_animation = [](actor* owner, uint32_t name) -> void* {
      g_anims->made.push_back({owner, name});
      return &g_anims->objects[g_anims->next++ % 8];
    };
    s.destroy_morph_animation = [](void* a) { g_anims->destroyed.push_back(a); };
    render_game.install(s);
    install_als_game_services();
    face.reset(new actor(string_hash("face"), 0));
  }
  void TearDown() override {
    face.reset();
    remove_als_game_services();
    render_game.reset();
    g_anims = nullptr;
  }
  morph_interface* give_morph() {
    return static_cast<morph_interface*>(interface_table_get_or_create(
        face.get(), interface_type_morph, []() -> generic_interface* { return new morph_interface(); }));
  }

  animations anims;
  std::unique_ptr<actor> face;
};

TEST_F(AlsExpressionLink, ANewKeyReplacesThePrimaryAnimationAndTheSameKeyLeavesIt) {
  morph_interface* morph = give_morph();
  ASSERT_NE(morph, nullptr);
  const resource_key smile(string_hash("SMILE").value, 7), frown(string_hash("FROWN").value, 7);

  als_owner().set_expression_anim(face.get(), smile);
  ASSERT_EQ(anims.made.size(), 1u);
  EXPECT_EQ(anims.made[0].first, face.get());
  EXPECT_EQ(anims.made[0].second, smile.name);
  void* first = morph->primary;
  EXPECT_EQ(first, &anims.objects[0]);

  als_owner().set_expression_anim(face.get(), smile);
  EXPECT_EQ(anims.made.size(), 1u);
  EXPECT_TRUE(anims.destroyed.empty());

  als_owner().set_expression_anim(face.get(), frown);
  EXPECT_EQ(anims.destroyed, std::vector<void*>{first});
  ASSERT_EQ(anims.made.size(), 2u);
  EXPECT_EQ(anims.made[1].second, frown.name);
  EXPECT_EQ(morph->primary, &anims.objects[1]);

  // The empty key ends the expression and makes nothing.
  als_owner().set_expression_anim(face.get(), resource_key());
  EXPECT_EQ(anims.destroyed.size(), 2u);
  EXPECT_EQ(anims.made.size(), 2u);
  EXPECT_EQ(morph->primary, nullptr);

  // Once its objects are gone the same key plays again.
  als_owner().set_expression_anim(face.get(), frown);
  morph->release_members();
  EXPECT_EQ(morph->primary, nullptr);
  als_owner().set_expression_anim(face.get(), frown);
  EXPECT_EQ(anims.made.size(), 4u);
}

TEST_F(AlsExpressionLink, AnOwnerWithoutAMorphInterfacePlaysNothing) {
  als_owner().set_expression_anim(face.get(), resource_key(string_hash("SMILE").value, 7));
  als_owner().set_expression_anim(nullptr, resource_key(string_hash("SMILE").value, 7));
  EXPECT_TRUE(anims.made.empty());
}

}  // namespace
