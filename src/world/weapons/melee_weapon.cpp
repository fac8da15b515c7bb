// The melee weapon interface (declared in weapon_interface.h).

#include "world/weapons/weapon_interface.h"

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "resources/classes/mash_class_glue.h"

void melee_weapon_interface::post_unmash() {
  weapon_interface_extender::post_unmash();
  owner = nullptr;
  weapon = nullptr;
}

void melee_weapon_interface::release_members() {
  weapon_interface_extender::release_members();
  owner = nullptr;
  weapon = nullptr;
}

void melee_weapon_interface::use(entity_base*) {
  // The event is the weapon's own: a script waiting on the club hears every
  // swing, whichever character made it.
  if (owner != nullptr) owner->raise_event(string_hash("USE").value);
}

void bind_melee_weapon_mash_classes() { mash_bind_class<melee_weapon_interface>(); }
