/*
 * Checks the observer list through its public functions: call order, removal, refusals and the
 * capacity limit. Three small observers append their names to a shared list, so one comparison
 * shows both who was called and in what order. The fixture empties that list and the observer list
 * before each test, and the observer list again afterwards, since both outlive a single test.
 */
#include "app/world_frame/frame_observers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/support/debug_capture.h"

namespace {

std::vector<std::string> heard;
// A made-up address that is only passed along and compared, never dereferenced.
world* const some_world = reinterpret_cast<world*>(0x1000);

world* seen_world = nullptr;
float seen_dt = 0.0f;

// The only one of the three that also records its arguments, which shows that the notify call
// hands them through.
void first(world* w, float dt) {
  heard.push_back("first");
  seen_world = w;
  seen_dt = dt;
}
void second(world*, float) { heard.push_back("second"); }
void third(world*, float) { heard.push_back("third"); }

class FrameObservers : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_observers_clear();
    heard.clear();
    seen_world = nullptr;
    seen_dt = 0.0f;
  }
  // Without this the observers would stay registered for whatever test runs next in the same
  // process.
  void TearDown() override { frame_observers_clear(); }
};

TEST_F(FrameObservers, EachPointCallsItsOwnObserversInTheOrderAdded) {
  // Added in an order that differs from the functions' names, with another point's observer in
  // between, so sorting or mixing of points would show up in the result.
  ASSERT_TRUE(frame_observer_add(frame_point_after_triggers, second));
  ASSERT_TRUE(frame_observer_add(frame_point_after_ai, third));
  ASSERT_TRUE(frame_observer_add(frame_point_after_triggers, first));
  frame_observers_notify(frame_point_after_animation, some_world, 0.5f);
  EXPECT_EQ(heard, std::vector<std::string>{});
  frame_observers_notify(frame_point_after_triggers, some_world, 0.5f);
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(seen_world, some_world);
  EXPECT_EQ(seen_dt, 0.5f);
  heard.clear();
  frame_observers_notify(frame_point_after_ai, some_world, 0.5f);
  EXPECT_EQ(heard, std::vector<std::string>{"third"});
}

// Removing an observer takes it off every point it was added at and keeps
// the others in their order.
TEST_F(FrameObservers, RemovingAnObserverTakesEveryEntryOfItAndKeepsTheRest) {
  // The observer to be removed sits at the front and in the middle, under two points, so the
  // entries kept have to move down past both gaps.
  frame_observer_add(frame_point_after_triggers, first);
  frame_observer_add(frame_point_after_triggers, second);
  frame_observer_add(frame_point_after_ai, first);
  frame_observer_add(frame_point_after_triggers, third);
  frame_observer_remove(first);
  frame_observers_notify(frame_point_after_ai, some_world, 0.0f);
  frame_observers_notify(frame_point_after_triggers, some_world, 0.0f);
  EXPECT_EQ(heard, (std::vector<std::string>{"second", "third"}));
  // Taken off, it can be added again.
  EXPECT_TRUE(frame_observer_add(frame_point_after_ai, first));
}

TEST_F(FrameObservers, WhatTheFrameCannotCallIsReportedAndNotAdded) {
  struct {
    uint32_t point;
    frame_observer observer;
    const char* report;
  } cases[] = {
      {9, first, "no observer point 9"},  // a step with no point after it
      {49, first, "no observer point 49"},
      {frame_point_after_ai, nullptr, "no observer given"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so a report from an earlier case cannot satisfy the check.
    debug_capture capture;
    EXPECT_FALSE(frame_observer_add(c.point, c.observer)) << c.report;
    EXPECT_TRUE(capture.contains(c.report)) << debug_capture::text();
  }
  // Notifying does not check the point, so a wrongly stored entry for 9 or 49 would be called here
  // and appear in the heard list.
  frame_observers_notify(9, some_world, 0.0f);
  frame_observers_notify(49, some_world, 0.0f);
  frame_observers_notify(frame_point_after_ai, some_world, 0.0f);
  EXPECT_EQ(heard, std::vector<std::string>{});
}

TEST_F(FrameObservers, AFullListRefusesTheNextObserverAndKeepsThoseItHas) {
  // The same observer at the same point fills all 64 places: duplicates are kept as separate
  // entries, and each one is called.
  for (uint32_t i = 0; i < frame_observer_capacity; ++i) ASSERT_TRUE(frame_observer_add(frame_point_after_ai, second));
  debug_capture capture;
  EXPECT_FALSE(frame_observer_add(frame_point_after_ai, third));
  EXPECT_TRUE(capture.contains("observer places are taken")) << debug_capture::text();
  frame_observers_notify(frame_point_after_ai, some_world, 0.0f);
  EXPECT_EQ(heard, std::vector<std::string>(frame_observer_capacity, "second"));
}

}  // namespace
