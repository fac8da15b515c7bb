/*
 * Builds a table of upgrade answers over the global upgrade manager and installs it for the hero's
 * code; the remove function resets it. The manager is looked up at each call, so it may appear or
 * go away while the table is installed.
 */
#include "app/hero_upgrades_link.h"

#include "hero/player/hero_upgrades.h"
#include "world/peds/upgrade_manager.h"

void install_hero_upgrade_services() {
  hero_upgrade_services s{};
  s.count = [] { return g_upgrade_manager != nullptr ? g_upgrade_manager->get_upgrade_count() : 0; };
  s.get_upgrade_id = [](uint32_t name) {
    return g_upgrade_manager != nullptr ? g_upgrade_manager->get_upgrade_id(name) : -1;
  };
  s.get_upgrade_cost = [](int32_t index) {
    return g_upgrade_manager != nullptr ? g_upgrade_manager->get_upgrade_cost(index) : -1.0f;
  };
  s.set_upgrade_state = [](int32_t index, int32_t state) {
    // False covers both a missing manager and a change the manager did not accept; the caller
    // cannot tell them apart.
    return g_upgrade_manager != nullptr && g_upgrade_manager->set_upgrade_state(index, state);
  };
  s.is_upgrade_purchased = [](int32_t index) {
    return g_upgrade_manager != nullptr && g_upgrade_manager->is_upgrade_purchased(index);
  };
  hero_upgrades.install(s);
}

void remove_hero_upgrade_services() { hero_upgrades.reset(); }
