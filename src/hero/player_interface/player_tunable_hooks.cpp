/*
 * Answers the player tunables' requests for jump heights, jump distances and the reflexes meter,
 * and hands out pointers to the axes' enabled bytes. player_tunable_answers puts the functions
 * into the services; the jump functions then look the description up on each call and read or
 * write only its first value set. A kind without a description reaches the shared default, so a
 * write there shows in every such kind.
 */
#include "hero/player_interface/player_tunable_hooks.h"

#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/quell_senses_state.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/player/player_tunables.h"

#include "hero/cameras/game_axis.h"
#include "hero/player_interface/player_interface_setup.h"

namespace {

bool read_jump_value(const player_interface& pi, int32_t kind, int32_t which, float* out) {
  const player_jump_info* j = player_interface_get_jump_info(pi, static_cast<uint32_t>(kind));
  if (j == nullptr) return false;
  switch (which) {
    case player_jump_height: *out = j->get_base_height(false); return true;
    case player_jump_distance: *out = j->get_base_distance(false); return true;
    case player_jump_charged_height:
      // Tested by is_charged, so a rorev description is turned away here although it does carry
      // charged values.
      if (!j->is_charged()) return false;
      *out = j->get_charged_height(false);
      return true;
    case player_jump_charged_distance:
      if (!j->is_charged()) return false;
      *out = j->get_charged_distance(false);
      return true;
    default: return false;
  }
}

// The setters take a value and its charged twin: the twin not named is
// written back as it was.
bool write_jump_value(player_interface& pi, int32_t kind, int32_t which, float value) {
  player_jump_info* j = player_interface_get_jump_info(pi, static_cast<uint32_t>(kind));
  if (j == nullptr) return false;
  const bool charged = which == player_jump_charged_height || which == player_jump_charged_distance;
  if (charged && !j->is_charged()) return false;
  switch (which) {
    // A plain description answers its own height as the charged one and ignores the twin it is
    // handed, so this line serves plain, charged and rorev jumps alike.
    case player_jump_height: j->set_height(value, j->get_charged_height(false)); return true;
    case player_jump_distance: j->set_distance(value, j->get_charged_distance(false)); return true;
    case player_jump_charged_height: j->set_height(j->get_base_height(false), value); return true;
    case player_jump_charged_distance: j->set_distance(j->get_base_distance(false), value); return true;
    default: return false;
  }
}

float reflexes_level(const player_interface& pi) { return player_reflexes(pi).meter; }

void reflexes_add(player_interface& pi, float amount) { player_reflexes(pi).add(amount); }

}  // namespace

void player_tunable_answers(player_interface_setup_services& s) {
  s.jump_kind_word = jump_kind_name;
  s.read_jump_value = read_jump_value;
  s.write_jump_value = write_jump_value;
  s.reflexes_level = reflexes_level;
  s.reflexes_add = reflexes_add;
  // Gives the byte's address, so the caller reads and writes the live flag; the axis must outlive
  // that pointer.
  s.game_axis_enabled = [](game_axis* axis) { return &axis->enabled; };
  s.axis_control_enabled = [](player_axis_control* control) { return &control->enabled; };
}
