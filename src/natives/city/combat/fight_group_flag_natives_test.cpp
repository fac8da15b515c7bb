/*
 * Drives the three flag natives by name against a real fight group, then against handles that are
 * none. The group comes from a director and needs its machine registered beforehand, since its
 * module is what holds the flags.
 */
#include "natives/city/combat/fight_group_flag_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/fight_director.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/slim_machines.h"
#include "entity/model/entity.h"
#include "natives/native_call_test_support.h"

namespace {

class FightGroupFlagNatives : public slim_test::slim_world {
 protected:
  // The answer as a number, or -1 when the native did not leave exactly one word, so a missing
  // answer cannot pass for a cleared flag.
  float get(uint32_t handle, const char* name) {
    const std::vector<uint32_t> out =
        call_listed_native(fight_group_flag_natives(), "slf__fight_group__dvx_get_flag__str__t", {handle, text_word(name)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  // Serves both setting and clearing; neither may leave anything on the stack.
  void set(const char* native, uint32_t handle, const char* name) {
    EXPECT_TRUE(call_listed_native(fight_group_flag_natives(), native, {handle, text_word(name)}).empty());
  }
};

TEST_F(FightGroupFlagNatives, AGroupsFlagIsSetClearedAndReadByName) {
  // Registered before the activation that asks for it by name.
  slim_register_machine("squad_a");
  fight_director director;
  const entity_handle handle = director.activate_fight_group("unused", "squad_a");
  ASSERT_NE(handle, 0u);
  fight_group& g = *fight_group_from_handle(handle);
  ASSERT_NE(g.module, nullptr);
  EXPECT_EQ(get(g.handle, "allow_friendly_webcast"), 0.0f);
  set("slf__fight_group__dvx_set_flag__str__t", g.handle, "allow_friendly_webcast");
  EXPECT_EQ(get(g.handle, "allow_friendly_webcast"), 1.0f);
  EXPECT_EQ(get(g.handle, "attached_to_ped"), 0.0f) << "another flag";
  set("slf__fight_group__dvx_clear_flag__str__t", g.handle, "allow_friendly_webcast");
  EXPECT_EQ(get(g.handle, "allow_friendly_webcast"), 0.0f);

  // A live entity of another kind: the set must do nothing and the read must still answer 0.
  entity plain(string_hash("plain"), 0u);
  set("slf__fight_group__dvx_set_flag__str__t", plain.handle, "allow_friendly_webcast");
  EXPECT_EQ(get(plain.handle, "allow_friendly_webcast"), 0.0f);
  // A handle that names no entity gets the same answer.
  EXPECT_EQ(get(0xDEADu, "allow_friendly_webcast"), 0.0f);
}

}  // namespace
