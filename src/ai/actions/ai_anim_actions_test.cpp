// The animation actions: when they finish by themselves, what their end does
// to the layer, and how the signal action counts the actor's signals.

#include "ai/actions/ai_anim_actions.h"

#include <gtest/gtest.h>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"

namespace {

using ai_actor_list_test::fake_actor;

// Counts calls of on_signal, not signals, to show that update folds everything raised since the
// last one into a single call.
struct counting_action : on_anim_signal_ai_action {
  using on_anim_signal_ai_action::on_anim_signal_ai_action;
  void on_signal(float, event_callback_ref&) override { ++calls; }
  int calls = 0;
};

class AnimActions : public entity_test::world_fixture {};

TEST_F(AnimActions, AnUntrackedActionNeverFinishesATrackedOneWithoutAnAnimationAtOnce) {
  fake_actor body({0, 0, 0}, true);
  struct row {
    const char* state;
    bool track;
    int32_t result;
  };
  // The untracked rows return 0 at the first check in update, before the state or module matters.
  // This test adds no als_inode to the body, so a tracked "Wave" has no layer to wait for and
  // answers 1.
  const row rows[] = {{"Wave", false, 0}, {"", false, 0}, {"Wave", true, 1}, {"", true, 1}};
  for (const row& r : rows) {
    play_anim_ai_action a(body.core.get(), string_hash());
    EXPECT_EQ(a.set_anim(string_hash(r.state), 3, r.track), r.track);
    EXPECT_EQ(a.anim_layer, 3);
    a.start();
    EXPECT_EQ(a.active, 1);
    EXPECT_EQ(a.update(0.1f), r.result) << r.state << " " << r.track;
    a.stop(false);
    EXPECT_EQ(a.active, 0);
  }
}

TEST_F(AnimActions, SignalsOfOneFrameGiveOneCallAndTheListenerGoesWithTheStop) {
  fake_actor body({0, 0, 0}, true);
  counting_action a(body.core.get(), string_hash());
  a.set_anim(string_hash("Wave"), 0, false);
  // Signals before the start are not the action's.
  body.raise_event(event_id::ANIM_ACTION);
  // The listener is added here and signals_seen is taken from its count straight after, so the
  // event raised above cannot look new to the first update.
  a.start();
  EXPECT_NE(a.signals.callback_id, 0u);
  EXPECT_EQ(a.update(0.1f), 0);
  EXPECT_EQ(a.calls, 0);
  // The count moves by three, but update only asks whether it differs from signals_seen and then
  // catches up with it: one call now, none in the next update.
  for (int i = 0; i < 3; ++i) body.raise_event(event_id::ANIM_ACTION);
  a.update(0.1f);
  EXPECT_EQ(a.calls, 1);
  a.update(0.1f);
  EXPECT_EQ(a.calls, 1) << "no new signal";
  body.raise_event(event_id::ANIM_ACTION);
  a.update(0.1f);
  EXPECT_EQ(a.calls, 2);

  a.stop(true);
  EXPECT_EQ(a.signals.callback_id, 0u);
  EXPECT_FALSE(event_has_callbacks(body.handle, event_id::ANIM_ACTION));
  body.raise_event(event_id::ANIM_ACTION);
  // With the listener off, the event no longer raises the count, so even an update after the stop
  // makes no further call.
  a.update(0.1f);
  EXPECT_EQ(a.calls, 2);
}

// A normal end hands a layer other than the base back; a cancel leaves the
// layer to whoever cancelled, and the base layer is never finished.
TEST_F(AnimActions, OnlyANormalEndFinishesItsLayerAndNeverTheBaseLayer) {
  struct row {
    const char* what;
    int32_t layer;
    bool interrupted;
    uint32_t layer_exits;
  };
  const row rows[] = {{"normal end, layer 3", 3, false, 1},
                      {"cancelled, layer 3", 3, true, 0},
                      {"normal end, base layer", 0, false, 0}};
  for (const row& r : rows) {
    als_stand_in::scripted_system als(3);
    fake_actor body({0, 0, 0}, true);
    auto* module = new als_inode();
    ASSERT_EQ(body.core->add_inode(module), module);
    module->system = &als.system;
    {
      play_anim_ai_action a(body.core.get(), string_hash());
      a.set_anim(string_hash("Wave"), r.layer, true);
      a.start();
      // The base-layer row asks layer 0, so its request is not looked for here. The size is
      // asserted first because the next check indexes the first entry.
      if (r.layer == 3) {
        ASSERT_EQ(als.layer.requests.size(), 1u) << r.what;
        EXPECT_EQ(als.layer.requests[0].name, string_hash("Wave").value) << r.what;
      }
      a.stop(r.interrupted);
      EXPECT_EQ(a.active, 0) << r.what;
    }
    EXPECT_EQ(als.layer.exit_requests, r.layer_exits) << r.what;
    EXPECT_EQ(als.base.exit_requests, 0u) << r.what;
    // The system belongs to the local als, so the module lets go of it before body and als are
    // destroyed.
    module->system = nullptr;
  }
}

}  // namespace
