#include "app/anim_links/als_hero_link.h"

#include "anim/als/rules/als_rule_sources.h"
#include "hero/player/hero_upgrades.h"

void install_als_hero_services() {
  als::rule_source_services r = als::rule_sources();
  r.upgrade_purchased = [](uint32_t name) {
    const int32_t index = hero_upgrades().get_upgrade_id(name);
    return index >= 0 && hero_upgrades().is_upgrade_purchased(index);
  };
  als::rule_sources.install(r);
}

void remove_als_hero_services() { als::rule_sources.reset(&als::rule_source_services::upgrade_purchased); }
