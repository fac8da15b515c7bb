#include "hero/player_interface/quell_senses_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/camera_sense_mode.h"

namespace {

class test_hero : public entity_base {
 public:
  test_hero() : entity_base(string_hash("test_hero"), 0) {}
  uint32_t add_ise_effect_on(string_hash name, string_hash) override {
    effects.push_back(name.value);
    return 1;
  }
  std::vector<uint32_t> effects;
};

struct test_owner : player_interface_senses {
  void notify_senses(bool on) override { told.push_back(on); }
  std::vector<bool> told;
};

// A player interface that answers the floor query as told.
struct floor_interface : player_interface {
  bool reflexes_meter_has_floor() const override { return has_floor; }
  bool has_floor = false;
};

test_hero* g_hero = nullptr;
std::vector<int> g_hud;
uint32_t g_hidden_events = 0;
void count_hidden(event*, uint32_t, uint32_t) { ++g_hidden_events; }

class senses : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_hero = &hero;
    g_hud.clear();
    g_hidden_events = 0;
    camera_sense_mode_value = 0.0f;
    hero.add_callback(event_id::HIDDEN_SENSES_ENTERED, count_hidden, 0, false);
    state.owner = &owner;
    state.stored_value = 0.7f;
  }
  void TearDown() override {
    g_hero = nullptr;
    world_fixture::TearDown();
  }
  hero_senses_services services() const {
    hero_senses_services s{};
    s.hero = [] { return static_cast<entity_base*>(g_hero); };
    s.hud_senses_start = [](bool shockwave) { g_hud.push_back(shockwave ? 1 : 0); };
    return s;
  }
  test_hero hero;
  test_owner owner;
  quell_senses_state state{};
};

TEST_F(senses, EnteringTellsEveryoneAndStartsTheShockwave) {
  scoped_install<hero_senses_services> on(hero_senses, services());
  state.timer = 3.0f;
  state.enter(true);
  EXPECT_EQ(state.on, 1);
  EXPECT_FLOAT_EQ(state.current_value, 0.7f);
  EXPECT_EQ(state.timer, 0.0f);
  EXPECT_EQ(hero.effects, std::vector<uint32_t>{string_hash("quelly_sense_shockwave").value});
  EXPECT_EQ(owner.told, std::vector<bool>{true});
  EXPECT_EQ(g_hud, std::vector<int>{1});
  EXPECT_EQ(camera_sense_mode_value, 2.0f);
  state.enter(false);  // no shockwave the second time
  EXPECT_EQ(hero.effects.size(), 1u);
  EXPECT_EQ(g_hud.back(), 0);

  state.enter_hidden();
  EXPECT_EQ(state.hidden_on, 1);
  EXPECT_EQ(hero.effects.back(), string_hash("quelly_sense_shockwave_hidden").value);
  EXPECT_EQ(g_hidden_events, 1u);
}

TEST_F(senses, LockedOffChangesNothing) {
  scoped_install<hero_senses_services> on(hero_senses, services());
  for (int32_t lock : {senses_lock_off, senses_lock_on}) {
    state.lock_state = lock;
    state.enter(true);
    state.enter_hidden();
    const bool open = lock != senses_lock_off;
    EXPECT_EQ(state.on, open ? 1 : 0) << lock;
    EXPECT_EQ(state.hidden_on, open ? 1 : 0) << lock;
    EXPECT_EQ(hero.effects.size(), open ? 2u : 0u) << lock;
    EXPECT_EQ(owner.told.size(), open ? 1u : 0u) << lock;
    EXPECT_EQ(g_hidden_events, open ? 1u : 0u) << lock;
    EXPECT_EQ(camera_sense_mode_value, open ? 2.0f : 0.0f) << lock;
  }
}

TEST(quell_reflexes, AddsWithinTheRangeAndTheFloor) {
  struct row {
    float start, floor, amount;
    bool has_floor;
    float expect;
  } rows[] = {
      {0.5f, 0.0f, 0.8f, false, 1.0f},      // 1.3 stored as 1
      {0.1f, 0.0f, -0.3f, false, 0.0f},     // -0.2 stored as 0
      {0.1f, 0.25f, -0.3f, true, 0.2501f},  // the floor applies
      {0.1f, 0.25f, -0.3f, false, 0.0f},    // the owner says no floor
      {0.3f, 0.25f, 0.1f, true, 0.4f},      // above the floor: as added
      {0.0f, 1.0f, 0.0f, true, 1.0f},       // a floor at the top still clamps
  };
  for (const row& r : rows) {
    floor_interface owner;
    owner.has_floor = r.has_floor;
    quell_reflexes& m = player_reflexes(owner);
    m.owner = &owner;
    m.min_engage_percent = r.floor;
    m.meter = r.start;
    m.add(r.amount);
    EXPECT_NEAR(m.meter, r.expect, 1e-6f) << r.start << " " << r.amount;
  }
  // Without an owner nothing asks for the floor.
  floor_interface pi;
  quell_reflexes& m = player_reflexes(pi);
  m.min_engage_percent = 0.5f;
  m.meter = 0.2f;
  m.add(0.0f);
  EXPECT_EQ(m.meter, 0.2f);
}

}  // namespace
