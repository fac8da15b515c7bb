#include "app/entity_links/manip_link.h"

#include "ai/framework/actor_core/ai_core.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor_services.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "world/weapons/frame/collision_pairs.h"

namespace {

// Bits of the owner's AI core flag word (an owner held as a hostage keeps
// its object's prompt hidden); none without an AI core.
bool owner_ai_flag_set(const entity_base* owner, uint32_t flag) {
  const ai_core* core = ai_core_of(const_cast<entity_base*>(owner));
  return core != nullptr && (core->flags & flag) != 0;
}

}  // namespace

void install_manip_services() {
  manip_services s = manip();
  s.ai_flag_set = owner_ai_flag_set;
  s.collision_pair_seen = [](uint32_t a, uint32_t b) { return collision_pair_find(a, b, nullptr); };
  s.collision_pair_note = collision_pair_add;
  manip.install(s);
}

void remove_manip_services() {
  manip.reset(&manip_services::ai_flag_set);
  manip.reset(&manip_services::collision_pair_seen);
  manip.reset(&manip_services::collision_pair_note);
}
