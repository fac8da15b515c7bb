/*
 * Runs the hero's air tricks by layering trick bookkeeping over the combat state's own callbacks.
 * Activation copies the selected trick's kind, looks up the buttons the exits need and makes the
 * hero float. As each move starts, on_move_started turns the kind into a button and resets the
 * tricks. The held flag taken there then feeds the animation and the move arguments until the
 * button is let go. Every frame runs the base first and passes its exit code to after_base_frame,
 * which looks for exits of its own only if the base found none.
 */
#include "hero/states/air/plr_trick_state.h"

#include <algorithm>
#include <cstdint>

#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"

using namespace hero_state;

namespace {

// The trick combo's limits at the start of every trick state.
constexpr int32_t trick_combo_limit_a = 500;
constexpr int32_t trick_combo_limit_b = 100;
// The trick state floats: the hero's default gravity scaled down, growing
// back toward it; a lowered horizontal drag scale grows back to 1.
constexpr float trick_gravity_scale = 0.75f;
// Added to gravity_multiplier per second as an absolute amount, not a share of the default. With a
// default of 4 the float starts at 3 and takes about 3.3 s to recover.
constexpr float gravity_recovery_rate = 0.3f;
// Activation sets the scale to 1, so this rate matters only if something lowers it while the trick
// runs.
constexpr float drag_scale_recovery_rate = 0.2f;
// The jump request the double jump out of a trick leaves for the launch.
constexpr int32_t double_jump_request = 13;
// The move arguments the trick buttons fill.
constexpr uint32_t trick_arg_first = 41;

// Pressed this frame (bit 1 only) and enabled.
bool pressed(const game_control* c) { return freshly_pressed(c, false); }

// A move's combo value as a whole number toward zero. Data outside the i32
// range (or NaN) must not reach the conversion, which would be undefined.
int32_t truncated_combo_value(float v) {
  // NaN is the one value unequal to itself. It has to be caught first, because both range checks
  // below are false for it.
  if (!(v == v)) return 0;
  // As a float this constant rounds up to 2147483648, so the comparison must include equality. The
  // next float down, 2147483520, still fits.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

plr_trick_state::plr_trick_state()
    : trick_kind(player_no_trick_id),
      trick_control(nullptr),
      wall_sprint_control(nullptr),
      yoyo_control(nullptr),
      double_jump_control(nullptr),
      trick_d_control(nullptr),
      trick_button_held(0),
      pad_{},
      trick_time(0.0f) {}

void plr_trick_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  combat_state::activate(m, n, previous, arg);
  quellan_dvx_player_interface* pi = player_for(*this);
  // A snapshot: with 1002 selected here, a press that selects 1004 before the first move starts
  // does not replace it.
  trick_kind = pi != nullptr ? pi->get_current_trick_id() : player_no_trick_id;
  trick_control = nullptr;
  wall_sprint_control = command(pi, player_command_wall_sprint_attach);
  yoyo_control = command(pi, player_command_yoyo);
  double_jump_control = command(pi, player_command_double_jump);
  trick_d_control = command(pi, player_command_trick_d);
  trick_button_held = 0;
  trick_time = 0.0f;
  if (pi != nullptr) {
    player_interface_set_trick_combo(*pi, 0);
    player_interface_set_trick_combo_limit_b(*pi, trick_combo_limit_b);
    player_interface_set_trick_combo_limit_a(*pi, trick_combo_limit_a);
  }
  announce_hero_state_id(get_actor(), hero_state_trick, false);

  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) {
    ph->drag_coefficient = hero_global_values().default_drag_coefficient;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
    ph->gravity_direction = vector3d(0.0f, -1.0f, 0.0f);
    // Must scale the same default that deactivate restores and after_base_frame uses as its
    // ceiling; a default of 4 gives 3 here.
    ph->gravity_multiplier = trick_gravity_scale * ragdoll_gravity_floor();
  }
}

// Nothing was saved at activation, so leaving writes fixed values instead of bringing back the
// earlier ones.
void plr_trick_state::deactivate(const state_graph_node* next) {
  combat_state::deactivate(next);
  physical_interface* ph = physical_for(*this);
  if (ph == nullptr) return;
  ph->drag_coefficient = 0.0f;
  ph->drag_min_speed = 0.0f;
  ph->drag_horz_scale = 1.0f;
  ph->drag_up_scale = 1.0f;
  ph->drag_down_scale = 1.0f;
  ph->gravity_multiplier = ragdoll_gravity_floor();
}

// The base's on_move_started hook: here the trick's take.
void plr_trick_state::on_move_started() {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) {
    trick_kind = player_no_trick_id;
    trick_control = nullptr;
    trick_button_held = 0;
    return;
  }
  plr_trick_move* t = nullptr;
  if (trick_kind == player_no_trick_id) {
    t = pi->get_current_trick();
  } else {
    t = pi->get_trick(trick_kind);
    // Clearing the kind sends the next move to the current trick and makes
    // get_initial_move_request answer 0.
    trick_kind = player_no_trick_id;
  }
  trick_control = t != nullptr ? t->control : nullptr;
  trick_button_held = is_down(trick_control) ? 1 : 0;
  // Comes last because the reset leaves no current trick; done earlier, get_current_trick above
  // would have nothing to find.
  player_interface_reset_tricks(*pi);
}

// Reads the selection live and does not use it up; it stays selected until on_move_started resets
// the tricks.
int32_t plr_trick_state::choose_move_request(float, int32_t*) {
  const quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr ? pi->get_current_trick_id() : player_no_trick_id;
}

int32_t plr_trick_state::get_initial_move_request(int32_t*) { return trick_kind == player_no_trick_id ? 0 : trick_kind; }

void plr_trick_state::update_move_params(const combo_move_data* m, bool move_started) {
  combat_state::update_move_params(m, move_started);
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return;
  const float value = m != nullptr ? m->get_combo_counter_value() : 1.0f;
  const float delay = m != nullptr ? m->get_combo_counter_delay() : -1.0f;
  player_interface_add_trick_combo(*pi, truncated_combo_value(value));
  // Passing false lets the window only grow: with 0.5 s open, a delay of 0.2 leaves 0.5.
  player_interface_set_trick_window(*pi, delay, false);
}

void plr_trick_state::update_move_values(const combo_move_data* m, als_inode* als, float value) {
  // The base writes its own argument values, entry 47 among them, so the trick's entries have to
  // follow it.
  combat_state::update_move_values(m, als, value);
  quellan_dvx_player_interface* pi = player_for(*this);
  // TRICK_C fills two entries: the move scripts read 45 as the C press too.
  static constexpr uint32_t commands[] = {player_command_trick_d, player_command_trick_a, player_command_trick_b,
                                          player_command_trick_c, player_command_trick_c};
  // Passing true also counts the second-press pulse, which pressed() ignores for the exits.
  for (uint32_t i = 0; i < 5; ++i)
    set_move_value(trick_arg_first + i, freshly_pressed(command(pi, commands[i]), true) ? 1.0f : 0.0f);
  set_move_value(trick_arg_first + 5, trick_button_held != 0 ? 1.0f : 0.0f);
}

void plr_trick_state::set_move_animation(als_inode* als, uint32_t arg) {
  combat_state::set_move_animation(als, arg);
  set_float(als, als_param_id::COMBAT_BUTTON_HELD, trick_button_held != 0 ? 1.0f : 0.0f);
}

uint32_t plr_trick_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  // The base frame is evaluated as an argument, so it finishes before after_base_frame starts, and
  // refs outlives both.
  return after_base_frame(dt, combat_state::frame_advance(dt));
}

uint32_t plr_trick_state::after_base_frame(float dt, uint32_t r) {
  // The flag can only fall here. Pressing the button again does not raise it; that takes a new
  // move through on_move_started.
  if (trick_button_held != 0) trick_button_held = is_down(trick_control) ? 1 : 0;

  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) {
    // The guard leaves a scale above 1, such as 1.5, alone, where the clamp by itself would pull
    // it down to 1.
    if (ph->drag_horz_scale < 1.0f)
      ph->drag_horz_scale = std::clamp(ph->drag_horz_scale + drag_scale_recovery_rate * dt, 0.0f, 1.0f);
    const float full = ragdoll_gravity_floor();
    // With full at 4 and a 0.1 s frame, 3 becomes 3.03, 3.99 stops at 4 and -1 is lifted to 0.
    if (ph->gravity_multiplier < full)
      ph->gravity_multiplier = std::clamp(ph->gravity_multiplier + gravity_recovery_rate * dt, 0.0f, full);
  }
  trick_time += dt;
  // Has to precede the early return, or the base's jump would leave without the double jump's
  // checks and launch request.
  if (r == EXIT_WITH_JUMP) r = EXIT_WITH_FALL;

  if (const combo_move_data* m = current_move_data()) {
    static const uint32_t type_id = compute_string_hash("combo_move_type_id");
    const int32_t id = m->params().get_int(type_id, -1, nullptr);
    // Reported before the exit test, so a move still counts on the frame that ends the state. The
    // -1 default marks a move without a type id; 0 is a valid one.
    if (id >= 0) report_combo_move_a(id, 0.0f);
  }
  if (r != NO_EXIT) return r;

  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return r;
  // The hero steers himself; only another player's tricks would steer
  // toward a nearby entity, and no other player runs this state.
  pi->air_control(dt, nullptr, false);

  // The first check to succeed wins, so the order is the priority. The routing test comes first in
  // each condition because the checks can have effects: the wall sprint's one overwrites the
  // stored wall record.
  if (handles_exit_code(EXIT_WITH_WALL_SPRINT, false) &&
      pi->wants_wall_sprint(dt, wall_sprint_control, false))
    return EXIT_WITH_WALL_SPRINT;
  if (handles_exit_code(EXIT_WITH_CRAWL, false) && pi->try_attach_crawl(0, nullptr, false, false, false))
    return EXIT_WITH_CRAWL;
  if (handles_exit_code(EXIT_WITH_POLE_SWING, false) && pi->try_pole_swing(false))
    return EXIT_WITH_POLE_SWING;
  if (handles_exit_code(EXIT_WITH_YOYO, false) && pressed(yoyo_control) && pi->can_yoyo())
    return EXIT_WITH_YOYO;
  // Double jump with TRICK_D pressed as well is a trick, not a way out.
  if (handles_exit_code(EXIT_WITH_JUMP, false) && pi->is_double_jump_available() && pressed(double_jump_control) &&
      !pressed(trick_d_control)) {
    // Written only once every condition has passed, so a refused double jump leaves an earlier
    // request in place.
    pi->set_loco_request_id(double_jump_request);
    return EXIT_WITH_JUMP;
  }
  return r;
}
