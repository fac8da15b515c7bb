#pragma once
// What an AI fighter runs between attacks and outside combat. The combat
// idle state keeps the fighter in its slice of the threat's movement pie,
// keeps the brain's attack timer primed and starts an attack when the
// brain's script asks for one; it leaves with a threat exit when the threat
// is gone. The non-combat idle state waits for a threat or a patrol.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "core/time/countdown_timer.h"

class combat_target_inode;
class cpu_combat_inode;
class entity_base;
class info_node;

// The brain's parameters the idle states read, with their defaults.
namespace combat_idle_params {
inline constexpr float attack_retry_time = 1.0f;
inline constexpr float attack_retry_time_var = 0.25f;
inline constexpr float pie_min_dist = 2.0f;
inline constexpr float pie_max_dist = 4.0f;
inline constexpr float pie_min_ring_dist = 2.0f;
inline constexpr float pie_max_ring_dist = 4.0f;
inline constexpr float pie_angle_buffer_percent = 0.15f;
inline constexpr float move_idle_time = 1.0f;
inline constexpr float move_idle_time_var = 1.0f;
inline constexpr int32_t allow_investigate = 1;
// Beyond this squared distance the fighter runs to its new spot.
inline constexpr float far_move_distance_sq = 36.0f;
// Within this squared horizontal distance an idle step is not worth taking.
inline constexpr float idle_step_distance_sq = 2.25f;
}  // namespace combat_idle_params

class generic_combat_idle_state : public biped_idle_state {
  MASH_CLASS(generic_combat_idle_state, "generic_combat_idle_state", biped_idle_state)

 public:
  generic_combat_idle_state() {}

  void post_unmash() override;
  // The idle activation; the brain's combat-idle and pie-movement bits set;
  // the move timer 0.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The combat-idle bit cleared, then the idle deactivation. The pie is left
  // to its lifetime.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The animation module, the combat-target module and the brain.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The node's "manual_attack_selection" (0 without).
  virtual int32_t get_manual_attack_selection();
  // Moves the fighter inside its slice of the pie (or lets the brain's
  // script do it) and faces the pie's centre; the facing request's answer.
  virtual bool update_combat_movement(float dt);
  // A threat, an attack request or a run-down timer, and the animation
  // state's "ready_for_attack" (1 without).
  virtual bool is_ready_for_attack(float dt, combat_target_inode* ct, cpu_combat_inode* cpu);
  // The code into the subclass's attack state; the base drops both requests
  // and answers 106.
  virtual uint32_t start_attack(cpu_combat_inode* cpu, combat_target_inode* ct, info_node* weapon);
  // Each frame with a threat, before the movement.
  virtual void on_threat_frame(float dt, entity_base* threat, cpu_combat_inode* cpu, combat_target_inode* ct) {}

  countdown_timer move_timer;  // until the next spot in the slice
};

class generic_noncombat_idle_state : public biped_idle_state {
  MASH_CLASS(generic_noncombat_idle_state, "generic_noncombat_idle_state", biped_idle_state)

 public:
  generic_noncombat_idle_state() {}

  // A threat the node routes (EXIT_WITH_THREAT), else a patrol it routes
  // (EXIT_WITH_PATROL); the brain's movement script runs outside combat
  // when its "run_ai_script_outside_combat" says so.
  uint32_t frame_advance(float dt) override;
  // The animation module and the combat-target module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

 protected:
  // The path-graph module's patrol test for the actor and its reset of the
  // patrol's progress (false and nothing for a module of another kind).
  virtual bool patrol_ready(info_node* path_graph);
  virtual void reset_patrol(info_node* path_graph);
};

// The module kinds these states look up.
inline constexpr uint32_t ai_inode_fear = 20;
inline constexpr uint32_t ai_inode_path_graph = 24;
