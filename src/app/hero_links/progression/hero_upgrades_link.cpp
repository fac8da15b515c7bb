/*
 * Fills two service tables with small functions that look up the upgrade manager, the world or the
 * front-end root afresh on every call. The tables can therefore be filled before those objects
 * exist, and they follow a later replacement. One table answers the hero's questions about
 * upgrades, the other the store's questions about the hero and the HUD.
 */
#include "app/hero_links/progression/hero_upgrades_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "hero/player/hero_upgrades.h"
#include "interfaces/rpg_interface.h"
#include "ui/dialogs/message_box.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "world/peds/upgrades/upgrade_manager.h"

void hero_upgrade_answers(hero_world_services& s) {
  s.upgrade_count = [] { return g_upgrade_manager != nullptr ? g_upgrade_manager->get_upgrade_count() : 0; };
  s.get_upgrade_id = [](uint32_t name) {
    // With no manager the id is -1, which cannot be taken for a first index of 0; the cost below
    // is -1.0f for the same reason, since 0 would read as free.
    return g_upgrade_manager != nullptr ? g_upgrade_manager->get_upgrade_id(name) : -1;
  };
  s.get_upgrade_cost = [](int32_t index) {
    return g_upgrade_manager != nullptr ? g_upgrade_manager->get_cost(index) : -1.0f;
  };
  s.set_upgrade_state = [](int32_t index, int32_t state) {
    return g_upgrade_manager != nullptr && g_upgrade_manager->set_state_saving(index, state);
  };
  s.is_upgrade_purchased = [](int32_t index) {
    return g_upgrade_manager != nullptr && g_upgrade_manager->is_upgrade_purchased(index);
  };
  s.progress_fraction = [] {
    return g_upgrade_manager != nullptr ? g_upgrade_manager->get_progression_fraction() : 0.0f;
  };
}

void upgrade_store_answers(mission_game_services& store) {
  store.hero_exists = [] { return g_world != nullptr && g_world->hero != nullptr; };
  store.hero_rpg = []() -> rpg_interface* {
    return g_world != nullptr && g_world->hero != nullptr ? rpg_interface_of(g_world->hero) : nullptr;
  };
  // The store's notices go to the HUD's message box.
  store.show_hud_message = [](const upgrade_hud_message* m) {
    UIFrontEnd* root = fe_ui_root();
    // Tested from the outside in, since each pointer is reached through the one before it. False
    // tells the caller that the notice was not put up.
    if (m == nullptr || root == nullptr || root->announcements == nullptr || root->announcements->box == nullptr)
      return false;
    root->announcements->AddMessageById(static_cast<int32_t>(m->text_id), m->display_time, m->tag, m->line,
                                        m->timing[0], m->colour);
    return true;
  };
}

