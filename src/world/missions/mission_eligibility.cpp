#include "world/missions/mission_manager.h"

// TODO(world): the world's mission headers and eligibility.
void mission_manager::load_world_missions(const char* world_name, resource_pack_slot* slot) { (void)world_name, (void)slot; }
void mission_manager::refresh_eligibility() {}
void mission_manager::refresh_eligibility_fully() {}
void mission_manager::update_map_marker() {}
void mission_manager::clear_selection(bool deselect_on_map) { (void)deselect_on_map; }
void mission_manager::select_poi() {}
void mission_manager::unselect_poi() {}
void mission_manager::draw_map_marker() {}
void mission_manager::tally_missions() {}
void mission_manager::check_start_points() {}
script_instance* mission_manager::find_district_instance(script_instance* header, bool flush) {
  (void)header, (void)flush;
  return nullptr;
}
void mission_manager::unlock_child(bool succeeded) { (void)succeeded; }
void mission_manager::register_map_callbacks() {}
void mission_manager::file_eligible(script_instance* header) { (void)header; }
void mission_manager::withdraw_header(script_instance* header) { (void)header; }
