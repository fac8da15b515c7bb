#include "anim/als/computed/als_computed_sources.h"

#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace {

bool owner_in_world(actor* owner) {
  return owner && (owner->flags & entity_base::flag_in_limbo) == 0 && owner->get_primary_region() != nullptr;
}

constexpr als_ai_source_services ai_source_defaults = [] {
  als_ai_source_services s = answering_nothing<als_ai_source_services>();
  s.in_world = owner_in_world;
  return s;
}();

}  // namespace

constinit service_table<als_ai_source_services> als_ai_source{ai_source_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared als_ai_source_vehicle_variant_name_declared{
    als_ai_source, "vehicle_variant_name", "vehicles keep no variant-name record"};
const service_default_declared als_ai_source_force_update_asked_declared{als_ai_source, "force_update_asked",
                                                                         "only tests watch"};
// als_game_source is defined with the scene player's defaults
// (anim/scene/scene_anim_player.cpp).
