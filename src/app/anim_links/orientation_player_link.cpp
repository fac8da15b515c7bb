#include "app/anim_links/orientation_player_link.h"

#include "anim/mocomp/orientation/simple_orientation.h"
#include "entity/actor/actor.h"
#include "interfaces/player/player_interface.h"

namespace {

// The base interface answers false to both; the hero's answers its flag
// once the delay the setter gave has counted down.
bool holds_first(actor* owner) {
  const player_interface* pi = player_interface_of(owner);
  return pi != nullptr && pi->is_timed_flag_a();
}

bool holds_second(actor* owner) {
  const player_interface* pi = player_interface_of(owner);
  return pi != nullptr && pi->is_timed_flag_b();
}

}  // namespace

void install_orientation_player_services() {
  orientation_player_services s{};
  s.holds_current_up_1 = holds_first;
  s.holds_current_up_2 = holds_second;
  orientation_player.install(s);
}

void remove_orientation_player_services() { orientation_player.reset(); }
