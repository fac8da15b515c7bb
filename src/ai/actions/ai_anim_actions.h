#pragma once
// The animation actions of the action processor: one that asks a layer of
// the actor's animation logic for a state and finishes when the layer has
// left it, and one that also counts an animation event raised on the actor
// and hands each frame's new signals to its subclass once.
//
// The weapon actions (draw, holster, cock, reload) derive from the signal
// action; the carry actions (ai/civilian/carry) from the animation action.

#include <cstdint>

#include "ai/actions/ai_action_processor.h"
#include "ai/locomotion/als_inode.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"

class als_inode;

class play_anim_ai_action : public ai_action_nugget {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("play_anim_ai_action");
  play_anim_ai_action(ai_core* owner, string_hash id);
  uint32_t get_class_hash() const override { return class_hash; }

  // Untracked: 0 (never finishes by itself). Without an ALS module or a
  // state: 1. Else 1 once the layer is leaving or has left the state.
  int32_t update(float dt) override;
  // Asks for the state, then marks the action running.
  void start() override;
  // A normal end finishes a layer other than the base layer; a cancelled
  // one leaves the layer as it is.
  void stop(bool interrupted) override;

  // Stores the state, layer and tracking; answers the tracking flag.
  virtual bool set_anim(string_hash state, int32_t layer, bool track);
  // Asks the layer for the state and applies the request in this frame.
  virtual void request_anim();
  virtual bool first_request_option() { return true; }
  virtual bool second_request_option() { return false; }
  // Requested even when the layer already is in the state.
  virtual bool force_request() { return false; }

  string_hash anim_state;
  int32_t anim_layer = 0;
  uint8_t track_anim = 0;
};

class on_anim_signal_ai_action : public play_anim_ai_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("on_anim_signal_ai_action");
  on_anim_signal_ai_action(ai_core* owner, string_hash id);
  uint32_t get_class_hash() const override { return class_hash; }

  // New signals since the last update give one on_signal call; then the
  // animation's update.
  int32_t update(float dt) override;
  // The animation's start, then the signal listener on the actor.
  void start() override;
  // The listener comes off before the animation's stop.
  void stop(bool interrupted) override;
  // The processor always stops an action before it is deleted; a listener
  // still attached (an action deleted without its stop) is taken off all
  // the same, as its count lives in this object.
  ~on_anim_signal_ai_action() override;

  // The event counted: "ANIM_ACTION".
  virtual uint32_t get_signal_name() const;
  virtual void on_signal(float dt, event_callback_ref& signals) = 0;

  uint32_t signals_seen = 0;
  event_callback_ref signals;  // the listener's id and the count it raises
  uint32_t signal_source = 0;  // the entity handle the listener is on
};
