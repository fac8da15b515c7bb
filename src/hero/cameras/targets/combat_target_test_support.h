#pragma once
// The scene of the combat target list's tests: the kit hero (team 0) at the
// origin facing +z on the hero arena's floor, the target kit's three hostile
// fighters and its friendly, and a hero camera that follows the hero from
// where a test puts it. Every effect request is counted by name; actors are
// alive while their core's alive byte says so (as the AI frame keeps it from
// their hit points).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "fixtures/hero_kit/scenes/target_kit.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/targets/combat_target_list.h"

namespace combat_target_test {

struct effect_log {
  std::mutex lock;
  std::vector<std::pair<uint32_t, uint32_t>> played;  // (entity handle, effect name hash)
  matrix4x4 last_orientation{};
  std::atomic<int> count{0};
};
inline effect_log g_effects;
inline int g_effects_count() { return g_effects.count.load(); }

inline matrix4x4 facing_po(const vector3d& at, const vector3d& facing) {
  matrix4x4 m;
  m.set_from_facing_up(facing, vector3d{0.0f, 1.0f, 0.0f}, at);
  return m;
}

class scene : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero_arena_options a;
    a.enemy = a.prop = false;
    a.vehicle = with_vehicle();
    a.occupant_team = target_kit_layout::hostile_team;
    arena = make_hero_arena(a);
    ASSERT_TRUE(arena->ok());
    hero = make_test_hero();
    ASSERT_NE(hero->entity, nullptr);
    ASSERT_NE(hero->player, nullptr);
    hero->entity->set_hero(true);
    kit = make_target_kit();
    ASSERT_TRUE(kit->ok());
    cam = std::make_unique<game_camera>(string_hash("HERO_CAM"), hero->entity);
    place_camera(vector3d{0.0f, 0.0f, 0.0f}, vector3d{0.0f, 0.0f, 1.0f});
    list.set_camera(cam.get());

    {
      std::lock_guard<std::mutex> hold(g_effects.lock);
      g_effects.played.clear();
    }
    g_effects.count = 0;
    entity_interface_services fx = entity_interfaces();
    fx.ise_request = [](entity_base* e, const ise_effect_request& r) -> uint32_t {
      std::lock_guard<std::mutex> hold(g_effects.lock);
      g_effects.played.push_back({e->handle, r.name.value});
      if (r.offset_po != nullptr) g_effects.last_orientation = *r.offset_po;
      return static_cast<uint32_t>(++g_effects.count);
    };
    effects = std::make_unique<scoped_install<entity_interface_services>>(entity_interfaces, fx);
    actor_ai_services alive = actor_ai();
    alive.is_alive = [](const ai_core* core) { return core->alive != 0; };
    alive.team = [](const ai_core* core) { return ai_core_get_team(core); };
    life = std::make_unique<scoped_install<actor_ai_services>>(actor_ai, alive);
    combat_target_list::instance().clear();
    combat_target_list::instance().set_camera(cam.get());
  }
  void TearDown() override {
    combat_target_list::instance().clear();
    combat_target_list::instance().set_camera(nullptr);
    list.clear();
    list.set_camera(nullptr);
    life.reset();
    effects.reset();
    cam.reset();
    kit.reset();
    hero.reset();
    arena.reset();
    world_fixture::TearDown();
  }
  virtual bool with_vehicle() const { return false; }

  void place_camera(const vector3d& at, const vector3d& facing) { cam->set_abs_po(facing_po(at, facing)); }
  void place_hero(const vector3d& at, const vector3d& facing) { hero->entity->set_abs_po(facing_po(at, facing)); }
  actor* hostile(int i) const { return kit->hostiles[static_cast<size_t>(i)]; }
  // Where the actor stands on the floor (the arena's floor is y = 0).
  static void put(actor* a, const vector3d& at) { target_kit::place(a, at); }
  int played(const char* name) {
    std::lock_guard<std::mutex> hold(g_effects.lock);
    int n = 0;
    for (const auto& p : g_effects.played)
      if (p.second == string_hash(name).value) ++n;
    return n;
  }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<target_kit> kit;
  std::unique_ptr<game_camera> cam;
  combat_target_list list;
  std::unique_ptr<scoped_install<entity_interface_services>> effects;
  std::unique_ptr<scoped_install<actor_ai_services>> life;
};

}  // namespace combat_target_test
