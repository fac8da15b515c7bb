/*
 * Turns the name into an upgrade index and asks about that; a negative index answers false.
 */
#include "app/anim_links/als_hero_link.h"

#include "hero/player/hero_upgrades.h"

bool als_hero_upgrade_purchased(uint32_t name) {
  const int32_t index = hero_world().get_upgrade_id(name);
  return index >= 0 && hero_world().is_upgrade_purchased(index);
}
