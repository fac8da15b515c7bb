#include "ai/actions/ai_anim_actions.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/frame/als_frame_registry.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"

namespace {

// A request made by an action takes effect in the frame it is made.
constexpr float immediate_step = 0.0001f;

void apply_now(als_inode* als) {
  if (als->get_system() != nullptr) als::als_force_update(als->get_system(), immediate_step, true);
}

}  // namespace

// ---- play_anim_ai_action ------------------------------------------------------------------------

play_anim_ai_action::play_anim_ai_action(ai_core* owner, string_hash id) : ai_action_nugget(owner, id) {}

bool play_anim_ai_action::set_anim(string_hash state, int32_t layer, bool track) {
  anim_state = state;
  anim_layer = layer;
  track_anim = track ? 1 : 0;
  return track;
}

void play_anim_ai_action::request_anim() {
  als_inode* als = ai_core_als_of(owner);
  if (als == nullptr || anim_state == string_hash()) return;
  als->request_state(anim_state, anim_layer, first_request_option() ? 1 : 0, second_request_option(),
                     force_request(), 0);
  apply_now(als);
}

void play_anim_ai_action::start() {
  request_anim();
  active = 1;
}

int32_t play_anim_ai_action::update(float dt) {
  if (track_anim == 0) return 0;
  const als_inode* als = ai_core_als_of(owner);
  if (als == nullptr || anim_state == string_hash()) return 1;
  return als->layer_leaving_state(anim_state, anim_layer, true, false) ? 1 : 0;
}

void play_anim_ai_action::stop(bool interrupted) {
  // The base layer always has a state of its own to go on with; an
  // interrupted action leaves the layer to whoever interrupted it.
  if (!interrupted && anim_layer != 0) {
    if (als_inode* als = ai_core_als_of(owner)) {
      als->stop_layer(anim_layer);
      apply_now(als);
    }
  }
  active = 0;
}

// ---- on_anim_signal_ai_action -------------------------------------------------------------------

on_anim_signal_ai_action::on_anim_signal_ai_action(ai_core* owner, string_hash id) : play_anim_ai_action(owner, id) {}

on_anim_signal_ai_action::~on_anim_signal_ai_action() {
  if (signals.callback_id != 0) signals.remove(signal_source, get_signal_name());
}

uint32_t on_anim_signal_ai_action::get_signal_name() const { return event_id::ANIM_ACTION; }

void on_anim_signal_ai_action::start() {
  play_anim_ai_action::start();
  // A restart without a stop in between must not leave the first listener
  // counting into this object.
  if (signals.callback_id != 0) signals.remove(signal_source, get_signal_name());
  const actor* a = get_actor();
  signal_source = a != nullptr ? a->handle : 0;
  signals.add(signal_source, get_signal_name(), event_count_callback, 0);
  signals_seen = signals.count;
}

int32_t on_anim_signal_ai_action::update(float dt) {
  if (signals.count != signals_seen) {
    on_signal(dt, signals);
    signals_seen = signals.count;
  }
  return play_anim_ai_action::update(dt);
}

void on_anim_signal_ai_action::stop(bool interrupted) {
  signals.remove(signal_source, get_signal_name());
  play_anim_ai_action::stop(interrupted);
}
