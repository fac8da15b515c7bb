#include "hero/player/quellan_dvx_player_interface.h"
