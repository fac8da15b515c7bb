#include "hero/register_hero.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include <new>

#include "hero/challenges/challenge_requests.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/player_tunable_hooks.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/progression/combo_move_type_file.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"

namespace {
void create_meter_manager() { g_meter_manager = new (std::nothrow) meter_manager(); }
void delete_meter_manager() {
  delete g_meter_manager;
  g_meter_manager = nullptr;
}

const start_step hero_steps[] = {
    handler_step<install_combo_move_resource_handler>("combo move handler"),
    handler_step<install_meter_resource_handlers>("meter handlers"),
    step<create_meter_manager, delete_meter_manager>("meter manager"),
    step<install_player_interface_setup_services, remove_player_interface_setup_services>("player interface setup"),
    // No undo: a class binding stays for the process; binding again is the same.
    start_only<bind_plr_combat_attack_mash_class>("combat attack class"),
    // No undo: as the combat attack class.
    start_only<bind_hero_attack_mash_classes>("hero attack classes"),
    // The challenges' shared detectors, one of each kind, live as long as the app.
    step<challenge_detectors_create, challenge_detectors_destroy>("challenge detectors"),
    // No undo: the pools keep their block for the process; a start again grows none.
    start_only<challenge_event_pools_set_up>("challenge event pools"),
};
}  // namespace

const start_list hero_start = make_start_list("hero", hero_steps);
