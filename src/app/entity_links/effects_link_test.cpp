#include "app/entity_links/effects_link.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/camera.h"
#include "hero/player_interface/player_interface_setup.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "world/effects/ise_container.h"
#include "world/effects/ise_manager.h"
#include "world/effects/ise_test_effects.h"
#include "world/interfaces_world_link.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

class EffectsLink : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    interfaces_world_install();
    hero_.emplace(player_interface_setup, player_interface_setup_answers());
    ise_interface_services_install();
    lib.add(ise_test::definition(h("big_boom"), 'b'));
  }
  void TearDown() override {
    effects_world_end(nullptr);
    Ise::Manager::instance()->clear_effects();
    ise_interface_services_remove();
    hero_.reset();
    interfaces_world_reset();
    world_fixture::TearDown();
  }
  ise_test::run_time_library lib;
  std::optional<scoped_install<player_interface_setup_services>> hero_;
};

// Without the "inviso_nullo" template the world entity is a plain hidden
// entity, found by its id, with an effect and a sound interface; world
// effects asked by any entity play in its container.
TEST_F(EffectsLink, TheWorldEntityCarriesWorldEffects) {
  create_world_entity(nullptr);
  entity_base* w = ise_world_entity;
  ASSERT_NE(w, nullptr);
  uint32_t id = h("the_world_entity");
  EXPECT_EQ(find_entity_any_flavor(&id), w);
  EXPECT_EQ(w->flags & entity_base::flag_visible, 0u);
  EXPECT_NE(entity_get_interface(w, interface_type_ise), nullptr);
  EXPECT_NE(entity_get_interface(w, interface_type_sound), nullptr);
  create_world_entity(nullptr);  // a second start keeps the one entity
  EXPECT_EQ(ise_world_entity, w);

  entity asker;
  const uint32_t effect = asker.add_world_ise_effect_at(h("big_boom"), vector4(1, 2, 3, 1), string_hash());
  ASSERT_NE(effect, 0u);
  auto* world_effects = static_cast<ise_interface*>(entity_get_interface(w, interface_type_ise));
  ASSERT_NE(world_effects->container->find(effect), nullptr);
  EXPECT_EQ(world_effects->container->find(effect)->listener, world_effects->listener);

  effects_world_end(nullptr);
  EXPECT_EQ(ise_world_entity, nullptr);
  EXPECT_EQ(find_entity_any_flavor(&id), nullptr);
}

// The effect system's shakes reach the current camera's effect records
// when it is a game camera, and are refused (0) for anything else.
TEST_F(EffectsLink, ShakesGoToAGameCameraAndAreRefusedElsewhere) {
  game_camera cam(string_hash("shaken"), nullptr);
  Ise::cam_shake_params params{};
  params.values[0] = 1.0f;  // strength
  params.values[1] = 10.0f;  // frequency
  params.values[2] = 2.0f;  // duration
  const uint32_t key = player_interface_setup().add_camera_shake(&cam, params);
  ASSERT_NE(key, 0u);
  EXPECT_TRUE(player_interface_setup().is_camera_shake_active(&cam, key));
  player_interface_setup().remove_camera_shake(&cam, key);
  EXPECT_FALSE(player_interface_setup().is_camera_shake_active(&cam, key));
  entity plain;
  EXPECT_EQ(player_interface_setup().add_camera_shake(&plain, params), 0u);
}

}  // namespace
