#pragma once
// A hero for the meter tests: a test entity with a damage interface (100 of
// 100 hit points), a time interface and a player interface whose reflexes
// bits, suit and kind the test sets; a meter manager made the process's
// one; and the game clock's scale changes the reflexes ask for, recorded.

#include <gtest/gtest.h>

#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/progression/game_meter_base.h"
#include "hero/interface/hero_world.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/time_interface.h"

namespace meters_test {

class test_player : public player_interface {
 public:
  bool reflexes_on = false;
  bool reflexes_ending = false;
  bool black_suit = false;
  int32_t kind = 1;
  bool is_focus_bit() const override { return reflexes_on; }
  bool is_meter_bit() const override { return reflexes_ending; }
  bool is_in_black_mode() const override { return black_suit; }
  int32_t get_player_kind() const override { return kind; }
};

inline std::vector<float>* g_clock_scales = nullptr;

class meters_fixture : public entity_test::world_fixture {
 public:
  void SetUp() override {
    bind_meter_mash_classes();
    world_fixture::SetUp();
    owner = new hero_test::test_owner();
    owner->interfaces = new entity_interface_table();
    damage = create_damage_interface_on_demand(owner);
    damage->set_owner(owner);
    damage->hit_points.maximum = 100;
    damage->hit_points.current = 100;
    time = create_time_interface_on_demand(owner);
    player = new test_player();
    interface_table_insert(owner->interfaces, player);
    player->owner = owner;
    reflexes().owner = player;
    previous_manager = g_meter_manager;
    g_meter_manager = &manager;
    g_clock_scales = &clock_scales;
  }
  void TearDown() override {
    g_clock_scales = nullptr;
    g_meter_manager = previous_manager;
    owner->interfaces->clear();
    delete owner->interfaces;
    owner->interfaces = nullptr;
    delete owner;
    world_fixture::TearDown();
  }

  quell_reflexes& reflexes() { return player_reflexes(*player); }

  // A run-time file over the meters, registered; the meters stay the test's.
  void register_meters(std::initializer_list<game_meter_base*> meters) {
    file.meters.owns_elements = 0;
    for (game_meter_base* m : meters) file.meters.push_back(m);
    manager.register_meters(&file);
  }

  // The clock's time scales are recorded; the summon manager exists.
  scoped_install<hero_world_services> world{hero_world, [] {
                                              hero_world_services s = hero_world();
                                              s.set_game_time_scale = [](float scale) {
                                                if (g_clock_scales != nullptr) g_clock_scales->push_back(scale);
                                              };
                                              s.summon_manager_exists = [] { return true; };
                                              return s;
                                            }()};
  hero_test::test_owner* owner = nullptr;
  damage_interface* damage = nullptr;
  time_interface* time = nullptr;
  test_player* player = nullptr;
  meter_manager manager;
  meter_manager* previous_manager = nullptr;
  meter_data_file file{};
  std::vector<float> clock_scales;
};

// A meter's value and limits.
inline void set_range(game_meter_base& m, float value, float min, float max) {
  m.value = value;
  m.min_value = min;
  m.max_value = max;
}

}  // namespace meters_test
