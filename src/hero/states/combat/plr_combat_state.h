#pragma once
// The hero's combat state: the shared combat state runs the move; the hero
// adds what only the player has. He takes the attack his interface chose
// (its kind for the animation, its targets, the button that started it),
// lets purchased upgrades swap the move's weapons, ties the move's push to
// the attack button, feeds every hit to the combo counter, the combo-move
// tracker and his meter, publishes his view of the next target to the
// animation, and turns the end of a move into his next locomotion state
// (fall, crawl, zip, swing). An attack started from a wall stops him and
// suspends his gravity until the state ends.
//
// Every step that needs an interface, a module or a record the hero lacks
// (standing, physical, combo, damage, AI core, ALS module, move record, a
// vehicle that is gone) is skipped: a hero without his ALS module still
// fights, without the animation's parameters.

#include <cstdint>
#include <vector>

#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combo_move_data.h"

class combo_interface;
class game_control;
class quellan_dvx_player_interface;

// Move flags of the hero's moves (word.bit of combo_move_data).
namespace plr_combat_flags {
// The move keeps the targets it has: the attack's are not taken.
inline constexpr combo_move_flag keeps_targets = combo_move_flags::keeps_targets;
// A move the hero makes in the air: his thrust steers it.
inline constexpr combo_move_flag air_move{1, 12};
// The push of the move stops when the attack button is let go.
inline constexpr combo_move_flag momentum_needs_button{1, 20};
// Which hit events the move raises, and whether its hit counts as an air
// hit for the combo.
inline constexpr combo_move_flag wall_hit_event{4, 15};
inline constexpr combo_move_flag air_hit_event{4, 16};
inline constexpr combo_move_flag ground_hit_event{4, 17};
inline constexpr combo_move_flag air_hit_kind{4, 19};
// A hit may hand a friendly puppet to the hero's carry module.
inline constexpr combo_move_flag frees_puppet{4, 21};
// The hero's per-move flags (the seven camera hints, first to seventh).
inline constexpr combo_move_flag move_hints[7] = {{5, 26}, {5, 25}, {5, 24}, {5, 23}, {5, 10}, {6, 0}, {6, 1}};
// Start move timer A, move timer B and the move latch.
inline constexpr combo_move_flag starts_move_timer_a{5, 6};
inline constexpr combo_move_flag starts_move_timer_b{5, 9};
inline constexpr combo_move_flag sets_move_latch{5, 16};
// The interface notes a left or a right step.
inline constexpr combo_move_flag left_step{5, 27};
inline constexpr combo_move_flag right_step{5, 28};
// The move's targets are the web lock target, or the focus target.
inline constexpr combo_move_flag targets_web_lock{5, 30};
inline constexpr combo_move_flag targets_focus{6, 7};
// Hits give no meter; the move spends 300 of meter 0; the suit-mode lock is
// not renewed at the move's start.
inline constexpr combo_move_flag no_meter_reward = combo_move_flags::no_meter_gain;
inline constexpr combo_move_flag costs_special_meter{6, 5};
inline constexpr combo_move_flag keeps_suit_lock{6, 9};
}  // namespace plr_combat_flags

class plr_combat_state : public combat_state {
  MASH_CLASS(plr_combat_state, "plr_combat_state", combat_state)

 public:
  plr_combat_state();

  // The shared activation; the hero's state id 9; the interface's current
  // attack kind taken; from a wall state the hero stopped and his gravity
  // off; the suit-mode lock taken; the heading blend.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Gravity back; the attacks reset; the camera hints and webcast target
  // cleared; the quest told; upright after a knock from a web hang; off the
  // ridden vehicle unless the next state is a car-combat one; the suit-mode
  // lock released; the shared deactivation.
  void deactivate(const state_graph_node* next) override;
  // The shared frame, then the hero's: the heading blend, the per-move
  // flags, the combat target, the air thrust, the held button, and the
  // exits (CRAWL on a stick-to-wall request, ZIP, SWING); FAILURE becomes
  // FALL.
  uint32_t frame_advance(float dt) override;
  // The hero's part of the frame, given the shared frame's exit.
  uint32_t after_shared_frame(float dt, uint32_t exit);

  // The kind taken at activation (0 instead of 38 for none), and the
  // interface's current kind (38 for none); a scripted move (kind 21)
  // writes its move number to *script_move.
  int32_t get_initial_move_request(int32_t* script_move) override;
  int32_t choose_move_request(float dt, int32_t* script_move) override;
  // The pending attack (else the interface's current one): its targets up
  // to the move's "max_targets" and its button; the interface's first
  // queued attack dropped.
  void on_move_started() override;

  // The steps, the special meter, the move's name shown, the suit lock
  // renewed, the shared start, then the weapons by upgrade rank.
  void update_move_params(const combo_move_data* move, bool move_started) override;
  // The shared damage: the hero's hits are not scaled.
  int32_t get_damage(const combo_move_data* move, entity_base* target) override;
  // The shared hit, then the puppet, the grab target, the tracker, the
  // combo and meter and the hit events.
  bool hit_target(entity_base* target, const combo_move_data* move, uint32_t a, uint32_t b, uint32_t c) override;
  // A counted hit's meter reward: a tenth to the combo's meter and, unless
  // the move withholds it, half to the hero's special meter (nothing for a
  // reward of 0 or less).
  static void pay_meter_reward(combo_interface& combo, const combo_move_data* move, float reward);
  // Nothing for a move that needs the button once it is let go.
  bool apply_move_momentum(const combo_move_data* move) override;

  // The hero's next-target parameters on ALS layer 0.
  void update_als_target_params(als_inode* als, const combo_move_data* move) override;
  // Entries 41-47: the attack presses of this frame and the held button.
  void update_move_values(const combo_move_data* move, als_inode* als, float value) override;
  // The web lock target or the focus target for the moves that name them.
  bool custom_gather_targets(const combo_move_data* move, std::vector<target_hit_info>& out) override;

  // ---- fields ----
  int32_t attack_kind;          // the attack to take at the next move (38: none or taken)
  game_control* attack_control;  // the control that started the running attack; not owned
  uint8_t attack_button_held;   // that control has stayed down since the attack was taken
  uint8_t move_flag_a;
  uint8_t move_flag_b;
  uint8_t pad_plr_combat_;

 private:
  quellan_dvx_player_interface* player() const;
  // The move record of layer 0's current state, or null (also without the
  // ALS module).
  const combo_move_data* layer_move() const;
  void stop_on_surface();
};

// The heading blend: META_LINEAR_BLEND_AMOUNT of layer 0 = the actor's
// heading about world up in degrees, in [0, 360), over 360.
void hero_heading_blend(actor* a, als_inode* als);
