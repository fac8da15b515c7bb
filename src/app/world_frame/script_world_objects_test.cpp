/*
 * Runs the world object natives through call_listed_native, as a script would, and checks what
 * they leave in the world. The creation tests turn the returned word back into an entity and
 * compare its flavour, id, flags and logged setup calls, then repeat the calls with no world. The
 * costume test has its own fixture, which starts a hero from a template pack, and checks the
 * hero's id and position after each swap.
 */
#include "app/world_frame/script_world_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/game/game_test_support.h"
#include "app/world_frame/entity_template_test_support.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "resources/packs/resource_context.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "entity/polytube/polytube.h"
#include "natives/missions/world_object_natives.h"
#include "natives/native_call_test_support.h"
#include "world/objects/beam.h"
#include "world/objects/web_wall.h"

namespace {

class ScriptWorldObjects : public game_test::app_fixture {};

TEST_F(ScriptWorldObjects, TheNativesMakeEachObjectWithAFreshTqsIdAndFlags2000) {
  struct object_case {
    const char* native;
    const char* family;
    uint32_t flavor;
    bool bit13_after;  // BEAM is among the flavours whose bit 13 the list clears
    std::vector<std::string> setup;
  };
  const object_case cases[] = {
      {"slf__create_beam__t", "tqs_beam", flavor_beam, false, {}},
      {"slf__create_polytube__t", "tqs_polytube", flavor_polytube, true, {"polytube setup", "polytube on"}},
      {"slf__create_web_wall__t", "tqs_webwall", flavor_web_wall, true, {"web_wall setup"}},
  };
  for (const object_case& c : cases) {
    SCOPED_TRACE(c.native);
    platform::call_log_clear();
    // Read before the native runs, so the ids can be predicted: if next is 5, the two rounds must
    // give the hashes of the family name followed by 5 and then 6.
    const uint32_t next = entity_id_family_find_or_add(mString(c.family))->next_number;
    for (uint32_t round = 0; round < 2; ++round) {
      const std::vector<uint32_t> out = call_listed_native(world_object_natives(), c.native, {});
      ASSERT_EQ(out.size(), 1u);
      entity_base* made = static_cast<entity_base*>(entity_from_handle(out[0]));
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->get_flavor(), c.flavor);
      EXPECT_EQ(made->id, compute_string_hash((std::string(c.family) + std::to_string(next + round)).c_str()));
      // Bit 13 is the whole of 0x2000, so a beam ends up without the one flag it was created with.
      EXPECT_EQ((made->flags & entity_base::flag_13) != 0, c.bit13_after);
      EXPECT_TRUE(g_world->entity_list.contains(made));
      // A script's tube is shown, with no points until the script gives them.
      if (c.flavor == flavor_polytube) {
        EXPECT_TRUE(static_cast<polytube*>(made)->is_visible_now());
        EXPECT_EQ(static_cast<polytube*>(made)->point_count(), 0u);
      }
    }
    std::vector<std::string> setup;
    for (const std::string& call : platform::call_log_calls("world_objects")) setup.push_back(call);
    // Two rounds ran since the log was cleared, so the setup calls must appear twice in order:
    // setup, on, setup, on for the polytube, and none for the beam.
    std::vector<std::string> twice = c.setup;
    twice.insert(twice.end(), c.setup.begin(), c.setup.end());
    EXPECT_EQ(setup, twice);
  }
}

TEST_F(ScriptWorldObjects, WithoutAWorldNothingIsMadeAndTheScriptGetsZero) {
  world* saved = g_world;
  g_world = nullptr;
  for (const char* native : {"slf__create_beam__t", "slf__create_polytube__t", "slf__create_web_wall__t"}) {
    SCOPED_TRACE(native);
    // EXPECT does not leave the test on a mismatch, so the world pointer is still put back below.
    EXPECT_EQ(call_listed_native(world_object_natives(), native, {}), std::vector<uint32_t>{0u});
  }
  g_world = saved;
}

class ScriptCostumeSwap : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    ASSERT_NE(heroes.slot.directory, nullptr);
    resource_context_push(&heroes.slot);
    // The second swap case expects the hero back at this position.
    g_game->saved_hero_position = vector3d(4.0f, 5.0f, 6.0f);
    g_game->start_at_hero_start = false;
    world_start_hero(g_world, mString("ch_quellan"), 0);
  }
  void TearDown() override {
    // The hero goes while its pack is still the pushed context and before the base fixture ends.
    world_remove_hero(g_world, false);
    resource_context_pop();
    app_fixture::TearDown();
  }
  game_test::template_pack heroes{{{"HERO", compute_string_hash("hero_template")}}};
};

TEST_F(ScriptCostumeSwap, TheNativeSwapsTheHeroInPlaceForANonZeroNumberElseAtTheStart) {
  ASSERT_NE(g_world->hero, nullptr);
  // Away from the saved position, so that staying in place and restarting give different results.
  g_world->hero->set_abs_position(vector3d(7.0f, 8.0f, 9.0f));
  const struct {
    const char* character;
    float keep_place;
    vector3d at;
  } cases[] = {{"ch_suit", 1.0f, {7, 8, 9}}, {"ch_quellan", 0.0f, {4, 5, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    uint32_t keep;
    // Native arguments are 32-bit words, so the float's bits are copied; a cast would turn 1.0f
    // into the integer 1.
    std::memcpy(&keep, &c.keep_place, 4);
    EXPECT_TRUE(call_listed_native(world_object_natives(), "slf__swap_hero_costume__str__num__t",
                                   {text_word(c.character), keep})
                    .empty());
    ASSERT_NE(g_world->hero, nullptr);
    EXPECT_EQ(g_world->hero->id, compute_string_hash(c.character));
    vector3d at;
    g_world->hero->get_abs_position(at);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
    EXPECT_EQ(at.z, c.at.z);
  }
}

}  // namespace
