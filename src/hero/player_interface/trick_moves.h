#pragma once
// Trick moves: the four trick buttons of the hero, each buffering a press
// for three quarters of a second so that a trick asked for a little early is
// still honoured when the trick state can take it. The player interface
// keeps four and selects the one pressed most recently; the trick state
// reads the selected id (player_interface::get_current_trick_id) and resets
// them.

#include <cstdint>

#include "core/time/countdown_timer.h"
#include "resources/classes/mash_class_glue.h"

struct game_control;
class player_interface;

class plr_trick_move : public mash_virtual_base {
  MASH_CLASS_GLUE(plr_trick_move, "plr_trick_move", mash_virtual_base)

 public:
  static constexpr float buffer_seconds = 0.75f;

  plr_trick_move() : control(nullptr), remaining(), held(0), reserved_{} {}
  explicit plr_trick_move(mash_in_place_t t) : mash_virtual_base(t) {}

  void post_unmash() override;

  // Stores the button (not owned), then resets.
  void set_control(game_control* c);
  // One frame: a fresh press buffers 0.75 s, else the buffer runs down
  // (a release of the held button caps it at 0.75 s). True when this
  // trick's remaining time beats *best, which then takes it.
  virtual bool update(float dt, float* best);
  // Idle; the button stays.
  virtual void reset();
  // A buffered request the button still stands behind.
  virtual bool is_requested() const;

  game_control* control;
  countdown_timer remaining;
  uint8_t held;  // down when buffered and not released since
  uint8_t reserved_[3];
};
static_assert(sizeof(plr_trick_move) == 16);

// The base interface's trick roster operations; the hero's own creation
// binds four tricks to the TRICK_A..TRICK_D commands (logical 66 to 69).
// Deletes the four tricks, then resets.
void player_interface_create_tricks(player_interface& pi);
// The base roster creation, then the hero's four tricks.
void player_interface_create_hero_tricks(player_interface& pi);
// Every trick idle; the current trick id becomes none (1005).
void player_interface_reset_tricks(player_interface& pi);
// Each trick in entry order runs its frame; the one left with the most
// buffered time becomes current (the earlier entry on equal times). Without
// any buffered request the current id stays.
void player_interface_update_tricks(player_interface& pi, float dt);

void bind_trick_move_mash_classes();
