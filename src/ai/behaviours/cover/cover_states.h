#pragma once
// The states of taking cover. find_cover_state starts the cover module's
// search and ends when it has ended (success with a cover, else failure);
// go_to_cover_state walks to the chosen marker; cover_combat_idle_state
// holds the actor at the marker, aligned with it, firing from it when its
// animation allows, and cover_idle_state holds it there without firing.
// While an idle state holds the cover the brain's in-cover flag is set: the
// combat idle's pie movement stays off and the actor stays at the marker.

#include <cstdint>
#include <vector>

#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/states/combat_idle_states.h"
#include "ai/states/layer_control_states.h"

class ai_cover_inode;
class ai_cover_marker;

// The in-cover flag of the brain's flag word.
inline constexpr uint32_t cpu_combat_in_cover_flag = cpu_combat_state_bits::locomotion_move;

// Starts a search from the engaged target (or from where the actor stands)
// unless a cover is already chosen; none (106) while the search runs.
class find_cover_state : public biped_idle_state {
  MASH_CLASS(find_cover_state, "find_cover_state", biped_idle_state)

 public:
  find_cover_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  // The animation module and the cover module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Walks to the cover marker (speed 2, radius 1, avoiding obstacles) and
// answers the walk's outcome; a marker that vanishes on the way stops the
// walk and fails.
class go_to_cover_state : public generic_wait_for_movement_state {
  MASH_CLASS(go_to_cover_state, "go_to_cover_state", generic_wait_for_movement_state)

 public:
  go_to_cover_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  // The cover module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// The combat idle at a cover marker. It keeps the cover while the actor
// stands within 1 unit of the marker and the marker still covers him from
// the threat; an attack leaves with the cover kept, any other end gives it
// up.
class cover_combat_idle_state : public generic_combat_idle_state {
  MASH_CLASS(cover_combat_idle_state, "cover_combat_idle_state", generic_combat_idle_state)

 public:
  cover_combat_idle_state() {}

  // The combat idle's activation, then the in-cover flag set.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The combat idle's deactivation, then the in-cover flag cleared.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The combat idle's modules, the cover module and the animation module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The idle's animation variables, then the alignment with the marker.
  void update_als_variables(als_inode* als) override;
  // The actor holds his place at the marker instead of moving in the pie.
  bool update_combat_movement(float dt) override { return true; }
  // The combat idle's test, and the base layer's "ready_for_attack" above 0.
  bool is_ready_for_attack(float dt, combat_target_inode* ct, cpu_combat_inode* cpu) override;

  // With a marker that offers cover: the base layer faces along the
  // marker's z axis, keeps the actor's up and heads for the marker's
  // position. False when there is nothing to align with.
  virtual bool align_to_cover(als_inode* als);

 protected:
  // Steps 2 to 4 of the frame on the base frame's result.
  uint32_t hold_cover(uint32_t code, bool keep_on_attack);
};

// The cover idle without firing: the idle's own frame and no attacks.
class cover_idle_state : public cover_combat_idle_state {
  MASH_CLASS(cover_idle_state, "cover_idle_state", cover_combat_idle_state)

 public:
  cover_idle_state() {}

  uint32_t frame_advance(float dt) override;
  bool is_ready_for_attack(float, combat_target_inode*, cpu_combat_inode*) override { return false; }
};

// Binds the four classes to the class registry and the state factory (at
// world start-up, with the other AI state classes).
void bind_cover_state_classes();
