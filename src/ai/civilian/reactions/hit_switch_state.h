#pragma once
// Hitting a switch: the state queues an action on the actor's action
// processor and waits for it; the action plays the switch's hit animation,
// turns the actor toward the switch and flips it at the animation's action
// signal, or at the latest when the animation is over. A switch is hit at
// most once a run, however often the signal comes.
//
// The state owns the action it makes (the processor neither deletes it when
// it finishes nor when it is removed): before the state deletes it, it
// takes it off whatever processor still holds it, so that the processor
// never updates or stops a freed action, and an action replaced by a later
// activation is freed the same way rather than lost.

#include <cstdint>
#include <vector>

#include "ai/actions/ai_anim_actions.h"
#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"

class als_inode;
class entity_base;
class switch_obj_interface;

// The switch interface of the entity behind the handle, or null.
switch_obj_interface* switch_interface_of(uint32_t handle);

class hit_switch_action : public on_anim_signal_ai_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("hit_switch_action");
  hit_switch_action(ai_core* owner, string_hash id);
  uint32_t get_class_hash() const override { return class_hash; }

  // With an animation: face the switch, run the signal action's update and,
  // once it has finished, hit the switch (if no signal did). Without one
  // (an empty name) the action finishes at once and hits nothing.
  int32_t update(float dt) override;
  // The signal action's start; the switch is not hit yet in this run.
  void start() override;
  void on_signal(float dt, event_callback_ref& signals) override;

  // Keeps the handle and plays get_anim_name on layer 0, tracked.
  virtual void set_switch(uint32_t handle);
  // The switch's hit animation, or "HIT_SWITCH" without a switch interface.
  virtual string_hash get_anim_name();
  // The layer-0 DESIRED_FORWARD_VECTOR toward the switch, when it resolves.
  virtual void face_switch(als_inode* als);
  // Flips the switch (when it has a switch interface) once per run.
  virtual void hit_switch();

  uint32_t switch_handle = 0;
  uint8_t hit = 0;
};

class hit_switch_state : public enhanced_state {
  MASH_CLASS(hit_switch_state, "hit_switch_state", enhanced_state)

 public:
  hit_switch_state();
  // The machine deletes its states without a release: the held action goes
  // here as in release_members.
  ~hit_switch_state() override;

  void post_unmash() override;
  // The action held leaves its processor (stopped, interrupted) and is
  // deleted; then the base's release.
  void release_members() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // A still-active action is taken off the processor (its end runs).
  void deactivate(const state_graph_node* next) override;
  // The base's exit, else none while the action runs and success once it
  // has stopped; none without an action.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // Takes the switch the actor's switch search found (none without one) and,
  // while the processor is idle, makes, aims and queues the state's action.
  virtual void create_action();

  // The processor of the state's core, or null.
  ai_action_processor_inode* processor() const;

  uint32_t switch_handle;
  hit_switch_action* action;

 protected:
  // The exit of the frame after the base's: the action's running byte.
  uint32_t action_exit(uint32_t exit) const;
  // Makes `made` the state's action (freeing the one it replaces), points
  // it at the state's switch, keeps it out of the processor's ownership
  // and queues it. The caller has found the processor idle.
  void queue_action(ai_action_processor_inode* p, hit_switch_action* made);
  // Deletes the held action once no processor holds it any more.
  void drop_action();
};
static_assert(sizeof(hit_switch_state) == 72);
