#include "app/city_links/ped_frame_link.h"

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "hero/cameras/camera.h"
#include "interfaces/card_interface.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/scripted_ped_lists.h"

namespace {

// A ped a script hands over starts as a plain pooled ped, out of play until
// the ped frame brings it back at a spawn point.
void reset_handed_ped(entity_base* ped) { ped_reset(ped); }
// TODO(entity): a conglomerate handed over as a ped or a vendor takes a
// script mark and a script value (2.0), and a removal clears the mark; which
// fields of the conglomerate hold the two, and what reads them, are not
// known, so nothing is written.
void no_conglomerate_value(entity_base*, float) {}
// A ped handed over without a card interface gets an empty one (no cards,
// no names), so that every scripted ped carries the card impostor record.
void give_card_interface(entity_base* ped) { create_card_interface_on_demand(ped); }

}  // namespace

void scripted_ped_answers(world_game_services& s) {
  s.ped_reset = reset_handed_ped;
  s.apply_conglomerate_value = no_conglomerate_value;
  s.ped_setup = give_card_interface;
}
