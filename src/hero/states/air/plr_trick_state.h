#pragma once
// The hero's air tricks: a combat state whose moves are the trick moves the
// four trick buttons ask for. While it runs the hero floats (lighter gravity
// recovering toward his own, drag reset), every move adds to the trick combo
// and reopens the trick window, and the hero may leave into a wall sprint, a
// crawl, a pole swing, a yoyo or a double jump when the graph routes it.
//
// The trick buttons themselves (plr_trick_move, buffered presses) and the
// trick combo record belong to the player interface
// (hero/player_interface/tricks/trick_moves.h); this state only reads and resets
// them.

#include <cstdint>

#include "ai/framework/combat/combat_state.h"

struct game_control;

class plr_trick_state : public combat_state {
  MASH_CLASS(plr_trick_state, "plr_trick_state", combat_state)

 public:
  plr_trick_state();

  // The combat state's activation; then the trick asked for now, the exit
  // commands, a fresh trick combo (counter 0, limit a 500, limit b 100),
  // hero state 14 and the floating air handling (default drag, no drag
  // floor, unit drag scales, gravity straight down at 0.75 of the hero's
  // default).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The combat state's deactivation; then no drag and the hero's full
  // gravity back.
  void deactivate(const state_graph_node* next) override;
  // The combat state's frame, then the held trick button, the float's
  // recovery, the active move's report to the combo tracker and, while the
  // base has no exit, the air control and the exits (wall sprint, crawl,
  // pole swing, yoyo, double jump) in that order. A jump the base asks for
  // leaves as a fall: the trick's own double jump is the only jump out.
  uint32_t frame_advance(float dt) override;
  // Everything the frame does after the combat state's frame, which
  // answered r (tests hand it the base's answer directly).
  uint32_t after_base_frame(float dt, uint32_t r);

  // The trick taking: the combat state calls this when a new move starts.
  // A kind queued at activation is taken once (then 1005, none), after that
  // the player interface's current trick; its button becomes the held
  // control, and every trick button is reset.
  void on_move_started() override;
  // The player interface's current trick kind (1001-1004, 1005 none).
  int32_t choose_move_request(float dt, int32_t* script_move) override;
  // The kind read at activation; none (1005) answers 0.
  int32_t get_initial_move_request(int32_t* script_move) override;
  // The combat state's move start; then the move's "combo_counter_value"
  // (1 without one, truncated toward zero) added to the trick combo and the
  // trick window opened for its "combo_counter_delay" (1 s when negative or
  // missing).
  void update_move_params(const combo_move_data* move, bool move_started) override;
  // The combat state's arguments; then 41-45 the trick presses (TRICK_D, A,
  // B, C and C again) and 46 the held trick button. 47 is left as it is.
  void update_move_values(const combo_move_data* move, als_inode* als, float value) override;
  // The combat state's set-up; then COMBAT_BUTTON_HELD from the held trick
  // button.
  void set_move_animation(als_inode* als, uint32_t argument) override;

  // Fields. Plain members only: the in-place constructor writes none.
  int32_t trick_kind;                 // 1001-1004 queued at activation; 1005 none
  game_control* trick_control;        // the button of the trick being played
  game_control* wall_sprint_control;  // WALL_SPRINT_ATTACH
  game_control* yoyo_control;         // YOYO
  game_control* double_jump_control;  // DOUBLE_JUMP
  game_control* trick_d_control;      // TRICK_D
  uint8_t trick_button_held;          // trick_control still down
  uint8_t pad_[3];
  // Seconds since activation (the trick's own clock; enhanced_state keeps
  // another for the node's timeouts).
  float trick_time;
};
static_assert(sizeof(plr_trick_state) == 788);
