/*
 * Answers that no player interface is blocking, whatever pointer is passed.
 */
#include "interfaces/player_interface_blocking.h"

bool player_interface_is_blocking(const generic_interface* player) { return false; }
