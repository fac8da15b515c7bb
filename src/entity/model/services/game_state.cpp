#include "entity/model/services/game_state.h"

constinit game_state_record g_game_state{};
