/*
 * Defines the two service tables for camera and player services, each starting from its
 * answering_nothing defaults, and passes the combat state's unmash straight on to enhanced_state.
 */
#include "ai/combat/move_start.h"

#include "ai/core/combat_state.h"
#include "ai/core/combat_state_internal.h"
#include "resources/mash/mash_info.h"

using namespace combat_detail;

namespace {

constexpr combat_camera_services camera_defaults = answering_nothing<combat_camera_services>();
constexpr combat_player_services player_defaults = answering_nothing<combat_player_services>();

}  // namespace

// constinit forces constant initialisation, so both tables already hold their defaults before any
// dynamic initialiser can run.
constinit service_table<combat_camera_services> combat_camera{camera_defaults};
constinit service_table<combat_player_services> combat_player{player_defaults};

void combat_state::unmash(mash_info& info, void* owner, uint32_t section) { enhanced_state::unmash(info, owner, section); }
