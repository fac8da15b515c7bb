#include "natives/player/player_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/player/player_interface.h"
#include "natives/native_call_test_support.h"

namespace {

uint32_t text_word(const char* t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }

class PlayerNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero = std::make_unique<entity>(string_hash("hero"), 0u);
    bare = std::make_unique<entity>(string_hash("bare"), 0u);
    pi = static_cast<player_interface*>(interface_table_get_or_create(
        hero.get(), interface_type_player, []() -> generic_interface* { return new player_interface(); }));
    pi->control_config = 3;
    pi->min_target_range = 15.0f;
  }
  void TearDown() override {
    hero.reset();
    bare.reset();
    world_fixture::TearDown();
  }
  // The native's result words above the marker.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(player_natives(), name, args);
  }
  float get(uint32_t handle, const char* name) {
    const std::vector<uint32_t> w = call("slf__player_entity__get_player_num__str__t", {handle, text_word(name)});
    EXPECT_EQ(w.size(), 1u);
    float f = -1.0f;
    if (!w.empty()) std::memcpy(&f, &w[0], 4);
    return f;
  }
  void set(uint32_t handle, const char* name, float v) {
    uint32_t word;
    std::memcpy(&word, &v, 4);
    EXPECT_TRUE(call("slf__player_entity__set_player_num__str__num__t", {handle, text_word(name), word}).empty());
  }

  std::unique_ptr<entity> hero;
  std::unique_ptr<entity> bare;
  player_interface* pi = nullptr;
};

TEST_F(PlayerNatives, TheNumberIsReadAndWrittenOnThePlayerInterface) {
  EXPECT_EQ(get(hero->handle, "PLR_CONTROL_CONFIG"), 3.0f);
  set(hero->handle, "PLR_MIN_TARGET_RANGE", 7.25f);
  EXPECT_EQ(pi->min_target_range, 7.25f);
  EXPECT_EQ(get(hero->handle, "PLR_MIN_TARGET_RANGE"), 7.25f);
}

// A name nobody knows, an entity without a player interface and a dead
// handle all read 0; writes to them change nothing and push nothing.
TEST_F(PlayerNatives, WithoutAnAnswerTheNumberIsZero) {
  EXPECT_EQ(get(hero->handle, "PLR_NO_SUCH_NAME"), 0.0f);
  EXPECT_EQ(get(bare->handle, "PLR_CONTROL_CONFIG"), 0.0f);
  EXPECT_EQ(get(0x7777, "PLR_CONTROL_CONFIG"), 0.0f);
  set(bare->handle, "PLR_MIN_TARGET_RANGE", 1.0f);
  set(0x7777, "PLR_MIN_TARGET_RANGE", 1.0f);
  EXPECT_EQ(pi->min_target_range, 15.0f);
}

}  // namespace
