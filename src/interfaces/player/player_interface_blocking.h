#pragma once
// The player interface's (type 11) blocking byte, which the player's
// blocking state sets and clears and which spares the hero from radius
// damage while set (interfaces/player/player_interface.h keeps it).

class generic_interface;

// False for null or for an interface that is no player interface.
bool player_interface_is_blocking(const generic_interface* player);
