#include "app/demo/reports/actors/animated_actor_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anim/als/frame/als_frame_test_support.h"
#include "entity/actor/actor.h"

namespace {

using namespace als_frame_test;

void place(actor& a, float x, float z) {
  matrix4x4 po;
  po.set_identity();
  po.m[3][0] = x;
  po.m[3][2] = z;
  a.set_rel_po(po);
}

std::string line() {
  char text[160];
  animated_actor_report_line(text, sizeof text);
  return text;
}

// Two base states; the test puts the machine in one or the other by hand,
// as its transitions would.
class animated_actor_report_test : public testing::Test {
 protected:
  void SetUp() override {
    animated_actor_report_reset();
    idle = def.base.add("Idle", INITIAL_STATE, nullptr);
    walk = def.base.add("Walk", 0, nullptr);
    make_system();
    base->init_started(system.get(), &def.base.def);
    ASSERT_EQ(base->get_current_state(), idle);
    place(owner, 10.0f, 20.0f);
  }
  void make_system() {
    system = std::make_unique<animation_logic_system>();
    base = std::make_unique<base_state_machine>(system.get());
    system->owner = &owner;
    system->base = base.get();
  }
  void TearDown() override {
    system.reset();
    animated_actor_report_reset();
  }

  definition def;
  frame_state* idle = nullptr;
  frame_state* walk = nullptr;
  actor owner{string_hash("walker"), 0};
  std::unique_ptr<animation_logic_system> system;
  std::unique_ptr<base_state_machine> base;
};

TEST_F(animated_actor_report_test, CountsStateChangesAndTheDistanceBetweenSamples) {
  animated_actor_report_sample();  // the first sight counts neither
  EXPECT_EQ(line(), "animated actors: 1 with a logic system, 0 state changes, moved 0.00 m by root motion");
  base->current_state = walk;
  place(owner, 13.0f, 24.0f);
  animated_actor_report_sample();
  animated_actor_report_sample();  // standing in the same state: nothing
  base->current_state = idle;
  place(owner, 13.0f, 25.5f);
  animated_actor_report_sample();
  animated_actor_totals t = animated_actor_totals_get();
  EXPECT_EQ(t.most_systems, 1u);
  EXPECT_EQ(t.state_changes, 2u);
  EXPECT_NEAR(t.distance, 6.5, 1e-4);
  EXPECT_EQ(line(), "animated actors: 1 with a logic system, 2 state changes, moved 6.50 m by root motion");
}

TEST_F(animated_actor_report_test, ASystemGoneIsForgottenAndOneWithoutAnActorIsNotCounted) {
  animated_actor_report_sample();
  system.reset();
  animated_actor_report_sample();
  // A new system for the same actor starts afresh: its state and place are
  // not compared with the old one's.
  make_system();
  base->init_started(system.get(), &def.base.def);
  base->current_state = walk;
  place(owner, 50.0f, 50.0f);
  animation_logic_system detached;  // no actor
  animated_actor_report_sample();
  animated_actor_totals t = animated_actor_totals_get();
  EXPECT_EQ(t.most_systems, 1u);
  EXPECT_EQ(t.state_changes, 0u);
  EXPECT_EQ(t.distance, 0.0);
}

}  // namespace
