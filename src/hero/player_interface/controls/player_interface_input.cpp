#include "hero/player_interface/controls/player_interface_input.h"

bool hero_holds_entity() { return false; }
