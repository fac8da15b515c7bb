#include "hero/register_hero.h"

#include <new>

#include "hero/challenges/challenge_requests.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/player/hero_queries_link.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/player_tunable_hooks.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/player_interface/searches/target_list_search.h"
#include "hero/progression/combo_move_type_file.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "hero/states/wall/wall_sprint_inode.h"

void register_hero() {
  install_combo_move_resource_handler();
  install_meter_resource_handlers();
  g_meter_manager = new (std::nothrow) meter_manager();
  install_player_interface_setup_services();
  install_plr_combat_attack_services();
  install_player_tunable_services();
  bind_plr_combat_attack_mash_class();
  install_target_list_search_services();
  bind_hero_attack_mash_classes();
  // The challenges' shared detectors, one of each kind, live as long as the app.
  challenge_detectors_create();
  challenge_event_pools_set_up();
  install_hero_query_services();
}

void unregister_hero() {
  remove_hero_query_services();
  challenge_detectors_destroy();
  remove_wall_sprint_inode_services();
  remove_target_list_search_services();
  remove_player_tunable_services();
  remove_plr_combat_attack_services();
  remove_player_interface_setup_services();
  delete g_meter_manager;
  g_meter_manager = nullptr;
}
