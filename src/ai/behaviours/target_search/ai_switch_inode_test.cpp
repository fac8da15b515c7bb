/*
 * Runs the switch search for a live actor at the origin, so a switch's distance can be read
 * straight from its coordinates. The cases cover the score of a single switch, the walk over the
 * registry, the choice a scan ends with, and the locks taken when two threads drive the same
 * module. The fixture's vector owns the switches, and the order in which they are added is the
 * order in which the walk is expected to meet them. One case destroys switches under the cursor
 * and alters a handle to show that the walk still ends.
 */
#include "ai/behaviours/target_search/ai_switch_inode.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/switch_obj_interface.h"

using namespace ai_target;

namespace {

constexpr uint32_t alarm = switch_obj_interface::flag_alarm;
constexpr uint32_t usable = switch_obj_interface::flag_enabled;

class SwitchSearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    guard = std::make_unique<ai_test::ai_actor>("guard", 1);
    guard->core->alive = 1;
    guard->core->owner = guard.get();  // as a real actor's core names its actor
    guard->set_abs_position(vector3d{0, 0, 0});
    search = static_cast<ai_switch_inode*>(guard->core->add_inode(new ai_switch_inode()));
  }
  void TearDown() override {
    // Taken down in the reverse of the set-up: the switches, then the actor with its module, then
    // the services, then the world.
    switches.clear();
    guard.reset();
    actor_ai.reset();
    world_fixture::TearDown();
  }
  entity* add_switch(const vector3d& at, uint32_t flags) {
    switches.push_back(std::make_unique<entity>());
    entity* e = switches.back().get();
    e->set_abs_position(at);
    create_switch_obj_interface_on_demand(e)->switch_flags = flags;
    return e;
  }
  float score(const entity* e, float min_range, float max_range = 30.0f, float min_h = -10.0f,
              float max_h = 10.0f) {
    // Starts from the bare handle, so score_candidate has to find the entity and its switch flags
    // itself.
    target_hit_info hit(e->handle);
    return search->score_candidate(hit, min_range, max_range, min_h, max_h, 0.0f, 0.0f, 0);
  }

  std::unique_ptr<ai_test::ai_actor> guard;
  ai_switch_inode* search = nullptr;
  std::vector<std::unique_ptr<entity>> switches;
};

TEST_F(SwitchSearch, IsModuleKind28AndClearingAnswersMinusOne) {
  EXPECT_EQ(search->get_kind(), 28u);
  entity* s = add_switch({0, 0, 3}, alarm);
  search->set_target(target_hit_info(s->handle));
  search->cursor = s->handle;
  search->cursor_word = 7;
  EXPECT_EQ(search->clear_target(), -1);
  EXPECT_EQ(search->cursor, 0u);
  EXPECT_EQ(search->cursor_word, 0u);
  EXPECT_FALSE(search->has_target());
}

TEST_F(SwitchSearch, NearerSwitchesScoreHigherInsideStrictBounds) {
  // score() passes 0 as the kind, so the alarm filter has to be set on the module here.
  search->search_kind = TARGET_ALARM_SWITCH;
  struct row {
    const char* what;
    vector3d at;
    uint32_t flags;
    float min_range;
    float max_height;
    float score;
  };
  // With s the squared distance, {0, 1, 2} gives s = 5 and 1 + 1/5 = 1.2, and 2.5 away gives s =
  // 6.25 and 1.16. Ranges are compared as squares, so a minimum of -2 works like 2: 1.5 away gives
  // 2.25, which is below 4 and refused.
  const row rows[] = {
      {"0.05 away scores 100", {0, 0, 0.05f}, alarm, 0.0f, 10.0f, 100.0f},
      {"2 away scores 1 + 1/4", {0, 0, 2}, alarm, 0.0f, 10.0f, 1.25f},
      {"the height counts in the distance", {0, 1, 2}, alarm, 0.0f, 10.0f, 1.2f},
      {"exactly at the minimum range is refused", {0, 0, 2}, alarm, 2.0f, 10.0f, -1.0f},
      {"a height equal to the bound is refused", {0, 3, 5}, alarm, 0.0f, 3.0f, -1.0f},
      {"-2 refuses 1.5 away as 2 does", {1.5f, 0, 0}, alarm, -2.0f, 10.0f, -1.0f},
      {"2 refuses 1.5 away", {1.5f, 0, 0}, alarm, 2.0f, 10.0f, -1.0f},
      {"-2 takes 2.5 away", {0, 0, 2.5f}, alarm, -2.0f, 10.0f, 1.16f},
      {"beyond the maximum range", {0, 0, 31}, alarm, 0.0f, 10.0f, -1.0f},
      {"not an alarm: refused by the search kind", {0, 0, 2}, usable, 0.0f, 10.0f, -1.0f},
  };
  for (const row& r : rows) {
    entity* s = add_switch(r.at, r.flags);
    EXPECT_NEAR(score(s, r.min_range, 30.0f, -10.0f, r.max_height), r.score, 1e-5f) << r.what;
    switches.clear();
  }
  target_hit_info gone(0x12345678u);
  EXPECT_FLOAT_EQ(search->score_candidate(gone, 0, 30, -10, 10, 0, 0, 0), -1.0f) << "no entity";
}

TEST_F(SwitchSearch, AScanWalksTheRegistryAndTakesTheNearestSwitch) {
  // The nearest alarm switch is added last, and a nearer switch that is no alarm stands between
  // the two alarms. A search that took the first switch, or ignored the flags, would fail here.
  entity* far = add_switch({0, 0, 9}, alarm);
  entity* web_only = add_switch({0, 0, 3}, switch_obj_interface::flag_web_targetable);
  entity* near = add_switch({0, 0, 4}, alarm);
  search->start_scan(1, TARGET_ALARM_SWITCH);
  EXPECT_EQ(search->cursor, far->handle) << "the cursor starts at the first switch";
  // The walk itself does not filter: it stops at the web switch too, which is refused later by its
  // score.
  search->next_switch();
  EXPECT_EQ(search->cursor, web_only->handle);
  search->next_switch();
  search->next_switch();
  EXPECT_EQ(search->cursor, 0u) << "past the last";
  EXPECT_TRUE(search->candidates_done());

  // Ends the scan walked by hand above, so that scan_now begins its own from the first switch.
  search->stop_scan();
  EXPECT_TRUE(search->scan_now(TARGET_ALARM_SWITCH, 0));
  EXPECT_EQ(search->get_target()->handle, near->handle);
  EXPECT_NEAR(search->get_target()->value, 1.0f + 1.0f / 16.0f, 1e-6f);
}

TEST_F(SwitchSearch, AVanishedCursorRestartsTheWalkOncePerStep) {
  entity* first = add_switch({0, 0, 5}, alarm);
  add_switch({0, 0, 6}, alarm);
  entity* third = add_switch({0, 0, 7}, alarm);
  search->start_scan(1, TARGET_ALARM_SWITCH);
  search->cursor = switches[1]->handle;
  switches[1].reset();  // unloaded under the cursor
  search->next_switch();
  EXPECT_EQ(search->cursor, first->handle) << "back to the first switch";
  // No new step has begun since the restart above, so this loss is the second of the same step.
  search->cursor = third->handle;
  switches[2].reset();
  search->next_switch();
  EXPECT_EQ(search->cursor, 0u) << "a second loss in the same step ends the walk";

  // A switch that stays registered while its handle no longer resolves
  // would send an unbounded walk round for ever; the forced step ends.
  entity* stale = add_switch({0, 0, 8}, alarm);
  const uint32_t real = stale->handle;
  switches.erase(switches.begin());  // the stale one is first now
  stale->handle = real ^ 0x00F00000u;
  search->stop_scan();
  EXPECT_FALSE(search->scan_now(TARGET_ALARM_SWITCH, 0));
  EXPECT_FALSE(search->is_scanning());
  // Put back before TearDown destroys the entity.
  stale->handle = real;
}

TEST_F(SwitchSearch, TheFrameRunsTheScanUnderTheRegistryLock) {
  entity* s = add_switch({0, 0, 4}, alarm);
  search->start_scan(10, TARGET_ALARM_SWITCH);
  search->frame_advance(0.033f);
  EXPECT_EQ(search->get_target()->handle, s->handle);
  EXPECT_FALSE(search->is_scanning());
}

TEST_F(SwitchSearch, ScansStartedFromOtherJobsTakeTheLocksInTheFramesOrder) {
  // The frame takes the registry's lock, then the module's; a scan started
  // by another actor's behaviour machine must take them in the same order,
  // or the two deadlock. Bounded: each side runs a fixed number of rounds.
  entity* near = add_switch({0, 0, 4}, alarm);
  add_switch({0, 0, 6}, alarm);
  std::thread frame([&] {
    for (int i = 0; i < 2000; ++i) {
      search->start_scan(1, TARGET_ALARM_SWITCH);
      search->frame_advance(0.033f);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // Alternating the kind makes half of these calls ask for something other than the scan the
    // frame thread starts.
    search->scan_now(i % 2 == 0 ? TARGET_ALARM_SWITCH : TARGET_ALARM_SWITCH | TARGET_VISIBLE, 0);
    search->clear_target();
  }
  frame.join();
  search->stop_scan();
  search->clear_target();  // the frame's last round may have chosen it already
  EXPECT_TRUE(search->scan_now(TARGET_ALARM_SWITCH, 0));
  EXPECT_EQ(search->get_target()->handle, near->handle);
}

}  // namespace
