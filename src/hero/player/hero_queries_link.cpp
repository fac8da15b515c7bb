#include "hero/player/hero_queries_link.h"

#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_manager.h"
#include "hero/traversal/anchor_queries.h"
#include "interfaces/player/hero_queries.h"

namespace {

bool alignment_negative() {
  return g_meter_manager != nullptr && g_meter_manager->get_meter_value(meter_type_dvx) < 0.0f;
}

}  // namespace

void install_hero_query_services() {
  hero_query_services s{};
  s.alignment_negative = &alignment_negative;
  s.electrical_swing_objects = &find_electrical_swing_objects;
  hero_queries.install(s);
}

void remove_hero_query_services() { hero_queries.reset(); }
