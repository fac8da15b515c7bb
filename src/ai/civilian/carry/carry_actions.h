#pragma once
// The carry actions an actor runs beside its state machine (queued on its
// action processor, as the hero's player interface does): pick up an actor,
// pick up an object (pulled to the hand along a web line, then fixed to the
// spine) and put an object down. Each plays its animation and hands the
// result to the actor's carry module when the animation has been left.

#include <cstdint>

#include "ai/actions/ai_anim_actions.h"
#include "entity/handles/entity_handle.h"

class std_carry_inode;
class web_pull;

class pick_up_ai_action : public play_anim_ai_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("pick_up_ai_action");
  pick_up_ai_action(ai_core* owner, string_hash id);
  uint32_t get_class_hash() const override { return class_hash; }

  void set_target(const ai_action_target& t) override { setup(t.carry); }
  // The target: that module's actor, else the actor of the acting carry
  // module's target actor (0 when neither); "Pick_Up_AI" on layer 9.
  virtual void setup(std_carry_inode* carry);
  // The animation; a target that is not yet a slave is made one of this
  // actor at priority 9; its animation follows this actor's; it plays
  // "Picked_Up_By_AI" and hears "BEGIN_PICK_UP".
  void start() override;
  // Once the animation has been left, a target still there is picked up.
  int32_t update(float dt) override;
  // Before the pick-up was made, what start did to the target is undone.
  void stop(bool interrupted) override;

  entity_handle target = 0;
  uint8_t done = 0;      // picked up
  uint8_t enslaved = 0;  // start made the target a slave
};

class pick_up_obj_action : public play_anim_ai_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("pick_up_obj_action");
  pick_up_obj_action(ai_core* owner, string_hash id);
  ~pick_up_obj_action() override;
  uint32_t get_class_hash() const override { return class_hash; }

  void set_target(const ai_action_target& t) override { setup(t.object); }
  // The target: the object's owner, else the owner of the acting carry
  // module's target object (0 when neither); "Pick_Up_Obj" on layer 0.
  virtual void setup(manip_obj_interface* object);
  // The animation; the object hears "BEGIN_PICK_UP" and a web pull starts
  // (its line stays where the start drew it while the animation runs).
  void start() override;
  // Once the animation has been left: the pull advanced once, the object
  // carried (when it is a manipulable object) and fixed to the spine.
  int32_t update(float dt) override;
  // The animation's stop; the web pull and its line go.
  void stop(bool interrupted) override;

  entity_handle target = 0;
  uint8_t done = 0;
  uint8_t enslaved = 0;
  web_pull* pull = nullptr;
};

class put_down_obj_action : public play_anim_ai_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("put_down_obj_action");
  put_down_obj_action(ai_core* owner, string_hash id);
  uint32_t get_class_hash() const override { return class_hash; }

  void set_target(const ai_action_target& t) override { setup(t.object); }
  // The target: the object's owner, else the owner of the first object the
  // acting carry module carries (0 when none); "Put_Down_Obj" on layer 0.
  virtual void setup(manip_obj_interface* object);
  // The animation; the object hears "BEGIN_PUT_DOWN", leaves the carried
  // objects and is placed.
  void start() override;
  // "PUT_DOWN" on the object, then the animation's stop.
  void stop(bool interrupted) override;

  entity_handle target = 0;
};
