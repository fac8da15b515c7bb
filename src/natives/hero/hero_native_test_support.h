/*
 * Gives each test a fresh world in which a new actor is the game's hero and carries an interface
 * of class I, reached through pi. Tests call natives by name from a given list and get back the
 * pushed words, which num and vec turn into floats.
 */
#pragma once
// For the tests of the hero natives: a world whose game hero is an actor
// carrying the hero's own player interface, or a test class derived from it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "natives/native_call_test_support.h"

// The game's hero, the record's: the fixture's actor while a test runs.
inline entity*& hero_native_test_hero() { return g_game_state.hero; }

inline uint32_t hero_native_num_word(float v) { return float_word(v); }

template <class I = quellan_dvx_player_interface>
class hero_native_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // Taken before the hero is written into the record, so that the write is undone later.
    game = std::make_unique<scoped_game_state>(g_game_state);
    hero = std::make_unique<actor>(string_hash("hero"), 0u);
    hero_native_test_hero() = hero.get();
    pi = static_cast<I*>(interface_table_get_or_create(hero.get(), interface_type_player,
                                                       []() -> generic_interface* { return new I(); }));
    ASSERT_NE(pi, nullptr);
  }
  void TearDown() override {
    // Cleared first, so the record does not point at a destroyed actor while the rest is taken
    // down.
    hero_native_test_hero() = nullptr;
    hero.reset();
    game.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(std::span<const script_core_native> natives, const char* name,
                             std::initializer_list<uint32_t> args = {}) {
    return call_listed_native(natives, name, args);
  }
  float num(std::span<const script_core_native> natives, const char* name) {
    const std::vector<uint32_t> out = call(natives, name);
    EXPECT_EQ(out.size(), 1u) << name;
    // ASSERT macros work only in void functions, so the size check records the failure and -999 is
    // returned instead of reading a missing word.
    return out.size() == 1 ? word_float(out[0]) : -999.0f;
  }
  vector3d vec(const std::vector<uint32_t>& out) {
    EXPECT_EQ(out.size(), 3u);
    if (out.size() != 3) return vector3d{-999.0f, -999.0f, -999.0f};
    return vector3d{word_float(out[0]), word_float(out[1]), word_float(out[2])};
  }

  std::unique_ptr<scoped_game_state> game;
  std::unique_ptr<actor> hero;
  I* pi = nullptr;
};
