// What stands in front of the hero on the ground: a prop he may throw, and
// an obstacle he may hop over.
#include "hero/player/quellan_dvx_player_interface.h"

bool quellan_dvx_player_interface::find_prop_throw_target() { return false; }
void quellan_dvx_player_interface::set_obstacle_hop_line(const line_info* line) {}
bool quellan_dvx_player_interface::update_obstacle_hop(float dt) { return false; }
bool quellan_dvx_player_interface::is_hop_obstacle(const line_info* line) { return false; }
bool quellan_dvx_player_interface::try_sync_obstacle_hop(const line_info* line) { return false; }
entity_handle quellan_dvx_player_interface::resolve_hit_target(entity_handle h) const { return h; }
