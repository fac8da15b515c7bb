#include "app/hero_links/traversal/hop_obstacle_link.h"

#include "entity/model/entity_base.h"
#include "hero/states/air/plr_loco_obstacle_hop_state.h"
#include "interfaces/variant/variant_interface.h"

namespace {

// The name hash of the variant the vehicle's variant interface last applied;
// 0 (the empty name) without a variant interface or before any variant.
uint32_t vehicle_variant_name(entity_base* vehicle) {
  if (vehicle == nullptr) return 0;
  const variant_interface* vi = entity_variant_interface(vehicle);
  return vi != nullptr && vi->current != nullptr ? vi->current->name : 0;
}

}  // namespace

void hop_obstacle_answers(hero_world_services& s) { s.vehicle_record_name = vehicle_variant_name; }
