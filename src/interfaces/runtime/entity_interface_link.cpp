/*
 * Fills the entity model's service table with the interfaces' answers, two written here and the
 * rest added by each interface's own filler to the same table.
 */
#include "interfaces/runtime/entity_interface_link.h"

#include "core/locks/recursive_lock.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"

namespace {

// Either interface may be absent. The standing flags change under that interface's lock, which is
// released before the physical flags are touched.
void animation_driven_cleared(entity* e) {
  if (standing_interface* si = find_standing_interface(e)) {
    recursive_lock_guard guard(&si->lock);
    si->flags &= ~standing_interface::flag_manage_animation_driven;
  }
  if (physical_interface* pi = find_physical_interface(e))
    pi->flags &= ~physical_interface::flag_run_when_animation_driven;
}

void stop_sounds(entity_base* e) {
  // The cast gives null both for a missing interface and for one of another class, so neither
  // stops anything.
  auto* sound = dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound));
  if (sound != nullptr) sound->stop_all_sounds();
}

}  // namespace

void entity_interface_answers(entity_interface_services& s) {
  s.animation_driven_cleared = animation_driven_cleared;
  s.stop_sounds = stop_sounds;
  physical_interface_entity_answers(s);
  damage_interface_entity_answers(s);
  sound_interface_entity_answers(s);
  ise_interface_entity_answers(s);
}
