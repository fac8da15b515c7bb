// What the manipulable objects ask of the game, as the AI's world answers
// and the AI's own answers give it.
#include "app/ai_links/ai_world_link.h"

#include <gtest/gtest.h>

#include "ai/framework/actor_core/ai_core.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/base/interfaces_game.h"
#include "interfaces/manip/manip_search.h"
#include "world/weapons/frame/collision_pairs.h"

namespace {

// A thrown object's contacts reach the weapons' one pair list: what it notes
// is found in either order until the list's ageing drops it.
TEST(ManipLink, ThrownContactsAreCountedInTheWeaponsPairList) {
  collision_pair_list_clear();
  EXPECT_FALSE(interfaces_game().collision_pair_seen(3, 4)) << "nothing installed: nothing is found";
  interfaces_game().collision_pair_note(3, 4, 1, 1.0f);
  EXPECT_EQ(collision_pair_count(), 0u) << "nor kept";

  const interfaces_game_services saved = interfaces_game();
  interfaces_game_services answers = saved;
  manip_world_answers(answers);
  interfaces_game.install(answers);
  interfaces_game().collision_pair_note(3, 4, 1, 1.0f / 30.0f);
  EXPECT_EQ(collision_pair_count(), 1u);
  EXPECT_TRUE(interfaces_game().collision_pair_seen(4, 3));
  EXPECT_FALSE(interfaces_game().collision_pair_seen(3, 5));
  collision_pair_list_frame_advance(1.0f / 30.0f);
  EXPECT_FALSE(interfaces_game().collision_pair_seen(3, 4)) << "its time is up";
  interfaces_game.install(saved);
  collision_pair_add(3, 4, 1, 1.0f);
  EXPECT_FALSE(interfaces_game().collision_pair_seen(3, 4)) << "the defaults are back";
  collision_pair_list_clear();
}

// An actor that may carry an AI core.
class minded : public actor {
 public:
  explicit minded(bool with_ai) : actor(string_hash("minded"), 0) {
    if (!with_ai) return;
    holder.core = &core;
    ai_holder = &holder;
  }
  ~minded() override { ai_holder = nullptr; }
  ai_core core;
  ::ai_holder holder{};
};

class ManipOwnerFlags : public entity_test::world_fixture {};

// The pick-up prompt keeps quiet over an owner whose AI core carries the
// flag: the AI's answer reads the core's own flag word.
TEST_F(ManipOwnerFlags, AreTheBitsOfTheOwnersAiCoreFlagWord) {
  constexpr uint32_t no_prompt = 0x20000;
  install_actor_ai_services();
  minded held(true), free(true), plain(false);
  held.core.flags = no_prompt | ai_core_flags::civilian;
  free.core.flags = ai_core_flags::civilian;
  EXPECT_TRUE(interfaces_ai().ai_core_flag_set(&held, no_prompt));
  EXPECT_FALSE(interfaces_ai().ai_core_flag_set(&free, no_prompt));
  EXPECT_TRUE(interfaces_ai().ai_core_flag_set(&free, ai_core_flags::civilian));
  EXPECT_FALSE(interfaces_ai().ai_core_flag_set(&plain, no_prompt)) << "no AI core: no flags";
  EXPECT_FALSE(interfaces_ai().ai_core_flag_set(nullptr, no_prompt));
  remove_actor_ai_services();
  EXPECT_FALSE(interfaces_ai().ai_core_flag_set(&held, no_prompt)) << "the default is back";
}

}  // namespace
