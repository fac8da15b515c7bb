#pragma once
// The common base of the hero's wall-sprint states: the sprint on the wall
// and the transition from one surface onto another. Both register hero
// state id 7, need the same four modules, and share how the hero leaves the
// wall, jumps off it and reports his angle on it to the animation.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"

class actor;
class als_inode;
class wall_sprint_inode;

class plr_loco_wall_sprint_base_state : public enhanced_state {
  MASH_CLASS(plr_loco_wall_sprint_base_state, "plr_loco_wall_sprint_base_state", enhanced_state)

 public:
  plr_loco_wall_sprint_base_state();

  // enhanced_state's, then the hero's state id (7).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // The wall angle to the animation, then enhanced_state's frame.
  uint32_t frame_advance(float dt) override;
  // als_inode, crawl_layer_inode, ai_action_processor_inode and
  // wall_sprint_inode, in that order, each once.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The four exit bytes from the state graph, in the order attack, dodge,
  // crawl, jump ("bind_exit_codes" is the loading-side name).
  void read_exit_availability();
  void bind_exit_codes() { read_exit_availability(); }
  // The player interface's previous state id takes the current one, the
  // current one becomes 7.
  void register_state_id(actor* hero);
  void set_player_state(actor* hero) { register_state_id(hero); }

  // Shared by the sprint and the transition.
  uint32_t leave_wall(float dt, bool try_crawl);
  uint32_t jump_off_wall();
  void update_wall_angle(als_inode* als);

  // The actor's module, found through its core; null without one.
  wall_sprint_inode* inode() const;

  uint8_t can_attack;  // "handles_attack": a follow-up for EXIT_WITH_ATTACK (15)
  uint8_t can_dodge;   // "handles_dodge": EXIT_WITH_DODGE (84)
  uint8_t can_crawl;   // "handles_crawl": EXIT_WITH_CRAWL (63)
  uint8_t can_jump;    // "handles_jump": EXIT_WITH_JUMP (60)
};
static_assert(sizeof(plr_loco_wall_sprint_base_state) == 68);

// Registers the wall-sprint state classes with the class registry and the
// state factory (world start-up).
void bind_wall_sprint_state_classes();
