/*
 * Calls the effect natives by name through their table and then reads the entity's flags, the glow
 * records and the trackers directly to see what changed. The fixture makes one actor and one plain
 * entity for each test, so an actor-only native can also be tried on a target it must leave alone.
 * The handle 0xDEAD plays the gone entity. The frame conversion is checked apart from these, on a
 * matrix built by hand.
 */
#include "natives/globals/effect_marker_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "ui/hud/hud_senses.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"

namespace {

std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(effect_marker_natives(), name, args);
}

TEST(WorldPointInFrame, TheEntitysOwnPositionIsItsOrigin) {
  matrix4x4 po;
  po.set_identity();
  // Turned a quarter about y: x along -z, z along x; placed at (1, 2, 3).
  po.m[0][0] = 0.0f, po.m[0][2] = -1.0f;
  // For the last case, (4, 3, 3) is offset (3, 1, 0) from the position. The x row (0, 0, -1) gives
  // 0, the y row 1 and the z row (1, 0, 0) gives 3.
  po.m[2][0] = 1.0f, po.m[2][2] = 0.0f;
  po.m[3][0] = 1.0f, po.m[3][1] = 2.0f, po.m[3][2] = 3.0f;
  const struct {
    vector3d world, local;
  } cases[] = {{{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}},
               {{1.0f, 2.0f, 1.0f}, {2.0f, 0.0f, 0.0f}},
               {{4.0f, 3.0f, 3.0f}, {0.0f, 1.0f, 3.0f}}};
  for (const auto& c : cases) {
    const vector3d got = world_point_in_frame(po, c.world);
    // Exact comparison works because small whole numbers multiply and add without rounding, and a
    // negative zero still equals zero.
    EXPECT_EQ(got.x, c.local.x);
    EXPECT_EQ(got.y, c.local.y);
    EXPECT_EQ(got.z, c.local.z);
  }
}

class EffectMarkerNatives : public ui_native_world_test {
 protected:
  void SetUp() override {
    ui_native_world_test::SetUp();
    hero = std::make_unique<actor>(string_hash("glow_actor"), 0);
    prop = std::make_unique<entity>(string_hash("glow_prop"), 0u);
  }
  void TearDown() override {
    // Glow records are found by handle and are not owned by the fixture, so they are cleared here
    // lest one test's record reach the next.
    quell_sense_clear_all();
    // Both entities go before the base class takes its world down, the reverse of SetUp.
    hero.reset();
    prop.reset();
    ui_native_world_test::TearDown();
  }
  std::unique_ptr<actor> hero;
  std::unique_ptr<entity> prop;
};

TEST_F(EffectMarkerNatives, OnlyActorsAreActorsAndTakeTheDetectableFlag) {
  EXPECT_EQ(call("slf__entity__is_an_actor__t", {hero->handle}), std::vector<uint32_t>{num_word(1.0f)});
  EXPECT_EQ(call("slf__entity__is_an_actor__t", {prop->handle}), std::vector<uint32_t>{0u});
  EXPECT_EQ(call("slf__entity__is_an_actor__t", {0xDEADu}), std::vector<uint32_t>{0u});
  // The order matters: the zero row runs while the flag is set, so it proves clearing, and the
  // last row proves it can be set again.
  const struct {
    float flag;
    bool set;
  } cases[] = {{-1.0f, true}, {0.0f, false}, {0.5f, true}};
  for (const auto& c : cases) {
    call("slf__entity__set_detectable__num__t", {hero->handle, num_word(c.flag)});
    EXPECT_EQ((hero->flags & 0x800000u) != 0, c.set) << c.flag;
  }
  call("slf__entity__set_detectable__num__t", {prop->handle, num_word(1.0f)});
  EXPECT_EQ(prop->flags & 0x800000u, 0u) << "not an actor";
}

TEST_F(EffectMarkerNatives, TheSenseGlowIsSetInItsOwnColourAndCleared) {
  call("slf__entity__set_quelly_sense_glow_color__vector3d__t",
       {hero->handle, num_word(0.25f), num_word(2.0f), num_word(-1.0f)});
  const QuellySenseColorInfo* r = quell_sense_find(hero->handle);
  // Stops the test here, since the record is read through this pointer next.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->level, 4);
  // Components are held to 0 to 1: 0.25 stays, 2 becomes 1 and -1 becomes 0. The fourth is 1
  // although the script passes only three.
  EXPECT_EQ((std::vector<float>(r->colour, r->colour + 4)), (std::vector<float>{0.25f, 1.0f, 0.0f, 1.0f}));
  call("slf__entity__clear_quelly_sense_glow_info__t", {hero->handle});
  EXPECT_EQ(quell_sense_find(hero->handle), nullptr);
  call("slf__entity__set_quelly_sense_glow_color__vector3d__t", {prop->handle, 0u, 0u, 0u});
  EXPECT_EQ(quell_sense_find(prop->handle), nullptr) << "not an actor";
}

TEST_F(EffectMarkerNatives, AnEntitysTrackerIsFoundByItsHandle) {
  ASSERT_NE(ui->entity_trackers, nullptr);
  EXPECT_EQ(call("slf__entity_has_entity_tracker__entity__t", {hero->handle}), std::vector<uint32_t>{0u});
  bool created = false;
  const uint32_t tracker = ui->entity_trackers->create_tracker(hero->handle, &created);
  ASSERT_TRUE(created);
  EXPECT_EQ(call("slf__entity_has_entity_tracker__entity__t", {hero->handle}),
            std::vector<uint32_t>{num_word(1.0f)});
  EXPECT_EQ(call("slf__entity_get_entity_tracker__entity__t", {hero->handle}), std::vector<uint32_t>{tracker});
  // A tracker exists by now, so this shows the lookup matches the handle and does not just return
  // the one there is.
  EXPECT_EQ(call("slf__entity_get_entity_tracker__entity__t", {prop->handle}), std::vector<uint32_t>{0u});
}

// A gone entity starts nothing: its looping effect's id is 0.
TEST_F(EffectMarkerNatives, AGoneEntityStartsNoEffect) {
  const char* name = "fx_spark";
  EXPECT_EQ(call("slf__entity__spawn_looping_effect__str__t", {0xDEADu, text_word(name)}),
            std::vector<uint32_t>{0u});
  // These two push no answer to compare. They run the stops on a gone entity and on a live one
  // that was given no effect.
  call("slf__entity__stop_looping_effect__uint__t", {0xDEADu, 3u});
  call("slf__entity__stop_all_effects__t", {prop->handle});
}

}  // namespace
