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

// ---- the trick combo ----
// The trick state's combo: a counter each trick move raises and two limits
// the state sets at its start (what the limits bound is the trick display's
// and the animation's business; nothing here clamps to them), and the trick
// window, the time the trick combo stays open after a move. The hero keeps
// them in the base image's bytes that the base's own code never reads: the
// record in the twelve between the trick latches (0x094), the window in the
// word at 0x4B8.
// TODO(hero): how the trick window and the maximum trick combo that the
// animation's computed variables ask for (hero/player/hero_anim_values_link.h)
// are read from the record and the window, and the window's countdown, are
// not known; the variables read a closed window and 0.
struct trick_combo_record {
  int32_t counter;
  int32_t limit_a;
  int32_t limit_b;
};
static_assert(sizeof(trick_combo_record) == 12);

trick_combo_record& player_interface_trick_combo(player_interface& pi);
float& player_interface_trick_window(player_interface& pi);
void player_interface_set_trick_combo(player_interface& pi, int32_t count);
// Adds to the counter; the sum saturates at the ends of the i32 range.
void player_interface_add_trick_combo(player_interface& pi, int32_t count);
void player_interface_set_trick_combo_limit_a(player_interface& pi, int32_t limit);
void player_interface_set_trick_combo_limit_b(player_interface& pi, int32_t limit);
// Opens the window for `seconds` (a negative or NaN time counts as 1 s): it only
// grows, unless forced.
void player_interface_set_trick_window(player_interface& pi, float seconds, bool force);

void bind_trick_move_mash_classes();
