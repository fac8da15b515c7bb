#include "ai/locomotion/walking/anim_driven_states.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/states/reactions/reaction_test_support.h"

namespace {

using namespace reaction_test;

class AnimDriven : public rig {
 protected:
  // The state entered with the actor's collisions off (as the goto leaves
  // them) and interrupted by an exit of its node's transitions.
  template <class S>
  void interrupt_with_collisions_off() {
    body->enable_collisions(0, 1);
    ASSERT_EQ(body->flags & entity_base::flag_collisions, 0u);
    als.base.current = als.base.current_category = h("Idle_Walk_Run");
    with_transitions<S> s;
    bind(s);
    s.add_transition(EXIT_WITH_DAMAGED);
    EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_DAMAGED);
    s.deactivate(nullptr);
    EXPECT_NE(body->flags & entity_base::flag_collisions, 0u);
  }
};

// The four obstacle states switch the actor's collisions back on however
// they end: an interrupting exit included.
TEST_F(AnimDriven, obstacle_states_turn_collisions_back_on_after_an_interrupt) {
  interrupt_with_collisions_off<climb_up_on_goto_state>();
  interrupt_with_collisions_off<climb_over_goto_state>();
  interrupt_with_collisions_off<step_up_on_goto_state>();
  interrupt_with_collisions_off<vault_over_goto_state>();
}

// The factory makes them (and the signal state) by class hash.
TEST_F(AnimDriven, the_factory_makes_the_animation_states) {
  bind_ai_state_classes();
  for (const char* name : {"climb_up_on_goto_state", "climb_over_goto_state", "step_up_on_goto_state",
                           "vault_over_goto_state", "generic_on_anim_signal_state"}) {
    std::unique_ptr<enhanced_state> made(create_state_from_hash(h(name)));
    ASSERT_NE(made, nullptr) << name;
    EXPECT_TRUE(made->is_a(h("play_single_anim_state"))) << name;
  }
}

struct counting_signal_state : generic_on_anim_signal_state {
  int calls = 0;
  uint32_t count_seen = 0;
  void on_signal(float, event_callback_ref& holder) override {
    ++calls;
    count_seen = holder.count;
  }
};

// However many "ANIM_ACTION" signals arrive in one frame, the hook runs once
// for that frame; a frame without new signals does not call it.
TEST_F(AnimDriven, three_signals_in_one_frame_give_one_on_signal) {
  als.base.current = als.base.current_category = h("Idle_Walk_Run");
  counting_signal_state s;
  bind(s);
  const uint32_t signal = h("ANIM_ACTION");
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(s.calls, 0);
  for (int i = 0; i < 3; ++i) body->raise_event(signal);
  s.frame_advance(0.1f);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.count_seen, 3u);
  s.frame_advance(0.1f);
  EXPECT_EQ(s.calls, 1) << "nothing new";
  body->raise_event(signal);
  s.frame_advance(0.1f);
  EXPECT_EQ(s.calls, 2);
  s.deactivate(nullptr);
  body->raise_event(signal);
  EXPECT_EQ(s.signals.count, 4u) << "detached at deactivation";
}

}  // namespace
