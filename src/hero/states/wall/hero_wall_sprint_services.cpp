/*
 * Copies the head of one line record over another's, byte for byte; whatever the destination holds
 * past it stays unchanged.
 */
#include "hero/states/wall/hero_wall_sprint_services.h"

#include <cstring>

#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_state_support.h"
#include "physics/collision/queries/line_info.h"

void copy_line_head(line_info& to, const line_info& from) {
  static_assert(sizeof(line_info) >= 16 * sizeof(float));
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), 16 * sizeof(float));
}
