/*
 * Supplies two set-up answers as plain function pointers. The meter manager is looked up at each
 * call, so one installed or swapped later still counts.
 */
#include "hero/player/hero_queries_link.h"

#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_manager.h"
#include "hero/traversal/anchor_queries.h"
#include "interfaces/player/player_interface.h"

namespace {

bool alignment_negative() {
  return g_meter_manager != nullptr && g_meter_manager->get_meter_value(meter_type_dvx) < 0.0f;
}

}  // namespace

void hero_query_answers(player_interface_setup_services& s) {
  s.alignment_negative = &alignment_negative;
  s.electrical_swing_objects = &find_electrical_swing_objects;
}
