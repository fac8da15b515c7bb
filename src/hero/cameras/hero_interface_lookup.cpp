/*
 * Refills the kept answer once a freshness test fails: the handle form records what the handle
 * names, then the entity form records the table, its generation and both interface pointers.
 */
#include "hero/cameras/hero_interface_lookup.h"

#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/player/player_interface.h"

quellan_dvx_player_interface* hero_interface_lookup::cast(player_interface* p) { return quellan_dvx_cast(p); }

void hero_interface_lookup::look_up(uint32_t hero_handle) {
  handle_ = hero_handle;
  object_ = entity_from_handle(hero_handle);
  look_up(entity_base_from_handle(hero_handle));
  // Comes last because the entity form clears it; set earlier, it would make every handle query
  // look up again.
  by_handle_ = true;
}

void hero_interface_lookup::look_up(entity_base* hero) {
  by_handle_ = false;
  hero_ = hero;
  table_ = hero_ != nullptr ? hero_->interfaces : nullptr;
  // Read before the lookup: a change in between only costs a second look.
  generation_ = interface_table_generation(table_);
  valid_ = true;
  player_ = hero_ != nullptr ? player_interface_of(hero_) : nullptr;
  hero_player_ = player_ != nullptr ? quellan_dvx_cast(player_) : nullptr;
}
