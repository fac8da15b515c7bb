/*
 * Ties two kinds of animation state to their actor: four obstacle states restore collisions on
 * exit, and a signal state counts an event raised on the actor. The event callback raises
 * signals.count between frames, and frame_advance compares it with last_seen to decide whether to
 * call on_signal. Activation attaches the callback; deactivation or release detaches it.
 */
#include "ai/locomotion/walking/anim_driven_states.h"

#include "ai/framework/states/state_factory.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"

namespace {

void collisions_back_on(actor* a) {
  if (a != nullptr) a->enable_collisions(1, 1);
}

}  // namespace

// Collisions come back before the base deactivation runs, whatever node follows, because the exit
// may interrupt the animation midway.
#define RUVADE_OBSTACLE_ANIM_STATE_BODY(X)                                                               \
  void X::deactivate(const state_graph_node* next) {                                                     \
    collisions_back_on(get_actor());                                                                     \
    attack_enabled_state::deactivate(next);                                                              \
  }
RUVADE_OBSTACLE_ANIM_STATE_BODY(climb_up_on_goto_state)
RUVADE_OBSTACLE_ANIM_STATE_BODY(climb_over_goto_state)
RUVADE_OBSTACLE_ANIM_STATE_BODY(step_up_on_goto_state)
RUVADE_OBSTACLE_ANIM_STATE_BODY(vault_over_goto_state)
#undef RUVADE_OBSTACLE_ANIM_STATE_BODY

// ---- the signal state ----

void generic_on_anim_signal_state::post_unmash() {
  attack_enabled_state::post_unmash();
  signals = event_callback_ref();
  last_seen = 0;
}

void generic_on_anim_signal_state::release_members() {
  // A non-zero id means the callback is still attached, as when the state is released without a
  // deactivation.
  if (signals.callback_id != 0) {
    actor* a = get_actor();
    signals.remove(a != nullptr ? a->handle : 0, get_signal_event().value);
  }
  attack_enabled_state::release_members();
}

void generic_on_anim_signal_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  if (a != nullptr) signals.add(a->handle, get_signal_event().value, event_count_callback, 0);
  // Both counters start equal, so the first frame reports nothing old.
  signals.count = 0;
  last_seen = signals.count;
}

void generic_on_anim_signal_state::deactivate(const state_graph_node* next) {
  if (signals.callback_id != 0) {
    actor* a = get_actor();
    signals.remove(a != nullptr ? a->handle : 0, get_signal_event().value);
  }
  attack_enabled_state::deactivate(next);
}

uint32_t generic_on_anim_signal_state::frame_advance(float dt) {
  if (signals.count != last_seen) {
    on_signal(dt, signals);
    // Updated after the hook, so on_signal can still take holder.count - last_seen as the number
    // of new signals: 3 - 0 = 3 after three events in one frame.
    last_seen = signals.count;
  }
  return play_single_anim_state::frame_advance(dt);
}

string_hash generic_on_anim_signal_state::get_signal_event() const { return string_hash("ANIM_ACTION"); }

void bind_anim_driven_state_classes() {
  bind_state_class<climb_up_on_goto_state>();
  bind_state_class<climb_over_goto_state>();
  bind_state_class<step_up_on_goto_state>();
  bind_state_class<vault_over_goto_state>();
  bind_state_class<generic_on_anim_signal_state>();
}
