#pragma once
// The states a puppet's state graph holds for scripted control: idle with
// the pose pinned, turning to the facing point, walking to the goto
// destinations, and playing a scripted animation once or in a loop
// (possibly leading or following another actor in sync, and filmed by the
// animated camera). Each reads its instructions from the puppet module
// (std_puppet_inode.h) and answers through its exit code and the events
// "AI_PUPPET_SUCCESS" and "AI_PUPPET_FAILURE".
//
// Every frame runs under the puppet's access lock, taken without waiting:
// while a script holds it the state skips the frame (106). Either in-service
// parameter at -2 freezes the state (106, nothing done).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/states/layer_control_states.h"
#include "entity/events/event_registry.h"
#include "resources/mash/mash_vector.h"

class ai_core;
class als_inode;
class std_puppet_inode;

// The puppet's lock tried for one frame: open when taken (or without a
// puppet module) and, unless told to ignore it, the puppet is not frozen.
// Leaves what it took.
class puppet_frame_gate {
 public:
  explicit puppet_frame_gate(std_puppet_inode* puppet, bool freezes = true);
  ~puppet_frame_gate();
  puppet_frame_gate(const puppet_frame_gate&) = delete;
  puppet_frame_gate& operator=(const puppet_frame_gate&) = delete;

  bool open() const { return open_; }

 private:
  std_puppet_inode* held_;
  bool open_;
};

class puppet_idle_state : public biped_idle_state {
  MASH_CLASS(puppet_idle_state, "puppet_idle_state", biped_idle_state)

 public:
  puppet_idle_state() {}

  // The idle's activation; the puppet's slaves and interaction cleared; the
  // actor stops.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The puppet's one-shot "als_category" (consumed), else the idle's.
  string_hash* get_als_category(string_hash* out) const override;

  // The frame once the gate is open.
  virtual uint32_t locked_frame(float dt);
  // While no goto runs, the pose held where the actor stands.
  virtual void pin_pose(als_inode* als);

 protected:
  std_puppet_inode* puppet() const;
};

// Whether the core has a puppet module and the current state of one of its
// machines is a facing state (the machines under the core's machine lock).
bool ai_core_in_puppet_facing_state(const ai_core* core);

class puppet_facing_state : public puppet_idle_state {
  MASH_CLASS(puppet_facing_state, "puppet_facing_state", puppet_idle_state)

 public:
  puppet_facing_state() {}

  // 2 once "timeout_with_failure" (5 s) has passed or when no horizontal
  // direction exists (a point straight above); 1 once within
  // "max_delta_angle" (10 degrees) of the facing point; else 106.
  uint32_t locked_frame(float dt) override;
  // The pose turned toward the facing point.
  void pin_pose(als_inode* als) override;
};

class puppet_movement_state : public generic_wait_for_movement_state {
  MASH_CLASS(puppet_movement_state, "puppet_movement_state", generic_wait_for_movement_state)

 public:
  puppet_movement_state() : retries_left(0) {}

  // The goto applied, "max_retry_count" (2) retries, the interaction
  // cleared, the wander module managed.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // The wait's code; while it runs the goto parameters are applied; a
  // failure with retries left applies them again and keeps running.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  int32_t retries_left;
};

class puppet_play_anim_state : public play_single_anim_state {
  MASH_CLASS(puppet_play_anim_state, "puppet_play_anim_state", play_single_anim_state)

 public:
  puppet_play_anim_state()
      : anim_name(0), slave(0), master(0), slaves{}, completion(0), camera_on_counter{}, camera_off_counter{} {}

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;

  // Takes the puppet's slaves and interaction for this animation, listens
  // for the camera events, keeps the actor's locomotion going only when
  // coming from another puppet animation, leads its slaves when it is its
  // own master, and starts the animation.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The slaves let go and put on their feet, the layer and the wander
  // module given back, the camera switched off unless the next state is a
  // puppet animation too.
  void deactivate(const state_graph_node* next) override;
  // The animation's end raises the puppet's event once; the state answers
  // two frames later, and a slave not before its master lets it go.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // Taken once (the puppet's one-shot "als_category", else the idle's) and
  // kept for the animation's end.
  string_hash* get_als_category(string_hash* out) const override;
  string_hash get_anim_state_name() const override;

  // The pose pinned in place and the camera requests served.
  void per_frame_hook();
  bool is_camera_on_requested() const { return camera_on_counter.count != 0; }

  mutable uint32_t anim_name;        // 340
  uint32_t slave;                    // 344
  uint32_t master;                   // 348
  mash_vector<uint32_t> slaves;      // 352
  int32_t completion;                // 368: -1 until the animation ended
  event_callback_ref camera_on_counter;   // 372
  event_callback_ref camera_off_counter;  // 380

 protected:
  std_puppet_inode* puppet() const;
  uint32_t answer(uint32_t code);
};
static_assert(offsetof(puppet_play_anim_state, anim_name) == 340);
static_assert(offsetof(puppet_play_anim_state, slaves) == 352);
static_assert(offsetof(puppet_play_anim_state, camera_on_counter) == 372);
static_assert(sizeof(puppet_play_anim_state) == 388);

class puppet_loop_anim_state : public puppet_play_anim_state {
  MASH_CLASS(puppet_loop_anim_state, "puppet_loop_anim_state", puppet_play_anim_state)

 public:
  puppet_loop_anim_state() {}

  // The idle's frame: the loop never ends by itself.
  uint32_t frame_advance(float dt) override;
};

// Binds the puppet state classes (world start-up, with the other AI
// states).
void bind_puppet_state_classes();
