#pragma once
// A state in which the actor may deal melee damage while the state plays
// its own animation: the base of most AI states (walking, idling, jumping,
// falling, sync animations, wounded) and of the hero's locomotion states.
//
// The animation decides when an attack is live. The actor's animation logic
// raises "ATTACK_BEGIN", "ATTACK" and "ATTACK_END"; the current state of its
// layer 0 carries up to eight attack volumes and a combo_move_data record.
// While a window is open the state places the volumes every frame, sweeps
// each from where it was one frame earlier, gathers what they touch with one
// radius query and hits each victim once per window (attack_volume.h,
// attack_hit.cpp). It also feeds the layer every frame: the wall and roof
// recovery vectors, a smoothed vertical look toward the actor's target, a
// velocity change when a window opens and a launch when it closes.
//
// combat_state does not derive from this class: it keeps strike points of
// its own.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/smoothing/float_spring.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

class als_inode;
class combo_move_data;
class entity_base;
class event;

// attack_events bits, in the order the events are told apart.
namespace attack_anim_event {
inline constexpr uint32_t ATTACK = 0x1;
inline constexpr uint32_t ATTACK_BEGIN = 0x2;
inline constexpr uint32_t ATTACK_END = 0x4;
}  // namespace attack_anim_event

// The volumes one state may use.
inline constexpr uint32_t attack_volume_slots = 8;

class attack_enabled_state : public enhanced_state {
  MASH_CLASS(attack_enabled_state, "attack_enabled_state", enhanced_state)

 public:
  // No window, no previous volume positions, the look spring at its
  // defaults, no hit list.
  attack_enabled_state();
  ~attack_enabled_state() override;

  // After loading: the spring starts again and no hit list is owned.
  void post_unmash() override;
  // The spring has nothing of its own to fix up.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // Subscribes to the three attack events and makes an empty hit list.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Unsubscribes, closes an open window (launching when the move says so)
  // and frees the hit list.
  void deactivate(const state_graph_node* next) override;
  // The base frame; when it does not exit, the layer feedback and the
  // attack window: 106 unless the base frame exits.
  uint32_t frame_advance(float dt) override;

  // ---- hooks the derived states refine ----
  // The animation-layer hook: the state is handed the actor's ALS module.
  virtual void attach_als(als_inode* als) {}
  // The animation blend values of the frame.
  virtual void update_blend(float dt) {}
  // The attack upkeep between the base frame and the state's own steps.
  virtual void update_attack(float dt) {}
  // The animation state the state enters with (none in the base).
  virtual string_hash get_entry_anim() { return string_hash(0u); }
  // The wall and roof recovery vectors of the layer.
  virtual void update_recovery_vectors(als_inode& layer);
  // META_LINEAR_BLEND_AMOUNT_5: looking up (0) to down (1) at the target.
  virtual void update_look_blend(float dt);
  // The move's velocity change when a window opens; false when nothing was
  // applied.
  virtual bool apply_jump_attack_motion(const combo_move_data* move, float dt);
  // The launch when a window closes; false without a physical interface.
  virtual bool apply_jump_exit_velocity();

  // ---- the attack window ----
  // The code callback of the three events; data is the address of
  // attack_events.
  static void on_attack_anim_event(event* e, uint32_t recipient, uint32_t data);
  void start_attack(als_inode& layer);
  void finish_attack(als_inode& layer);
  // The volumes' world positions this frame (attack_volume.cpp).
  void update_attack_volumes(als_inode& layer);
  // This frame's positions become the start of the next frame's sweeps.
  void store_previous_volume_positions(als_inode& layer);
  // The candidates near the volumes, filtered by team, damage source,
  // vehicle, seat and hero rules; their number.
  uint32_t gather_attack_targets(const combo_move_data* move, als_inode& layer, std::vector<uint32_t>& out);
  // Not hit yet in this window and touched by a volume with a clear line.
  bool may_hit_target(entity_base* target, als_inode& layer, vector3d* hit_point);
  bool volume_hit_test(entity_base* target, als_inode& layer, vector3d* hit_point);
  bool is_attack_line_blocked(entity_base* target, const vector3d& target_point, const vector3d& volume_point);
  // One hit (attack_hit.cpp): true when the victim could be damaged (not
  // refused, not dodged).
  bool apply_hit(entity_base* victim, const combo_move_data* move, als_inode& layer, const vector3d& hit_point);
  // The move's knock-back toward the victim, scaled by its force.
  vector3d* compute_blast_vector(vector3d* out, const combo_move_data& move, uint32_t victim_handle);

  // Whether the handle was hit in the open window.
  bool is_in_hit_list(uint32_t handle) const;

  // ---- fields (after enhanced_state's 64 bytes) ----
  uint32_t attack_event_callbacks[3];  // "ATTACK_BEGIN", "ATTACK_END", "ATTACK"
  uint32_t attack_events;              // attack_anim_event bits since the last frame
  vector3d volume_positions[attack_volume_slots];
  vector3d volume_prev_positions[attack_volume_slots];
  uint8_t volume_prev_valid[attack_volume_slots];
  uint8_t attacking;
  uint8_t attack_end_pending;  // "ATTACK_END" came: the window closes next frame
  uint8_t pad_attack_[2];
  std::vector<uint32_t>* hit_list;  // owned while active: handles hit in the window
  uint8_t jump_exit_keeps_velocity;
  uint8_t pad_jump_exit_[3];
  float jump_exit_speed;
  vector3d jump_exit_vector;  // actor space
  float_spring look_spring;
};
static_assert(offsetof(attack_enabled_state, attack_event_callbacks) == 64);
static_assert(offsetof(attack_enabled_state, volume_positions) == 80);
static_assert(offsetof(attack_enabled_state, volume_prev_valid) == 272);
static_assert(offsetof(attack_enabled_state, hit_list) == 284);
static_assert(offsetof(attack_enabled_state, jump_exit_speed) == 292);
static_assert(offsetof(attack_enabled_state, look_spring) == 308);
static_assert(sizeof(attack_enabled_state) == 336);
