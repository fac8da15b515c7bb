#pragma once
// The player interface's (type 11) blocking byte, which the player's
// blocking state clears when it ends and which spares the hero from radius
// damage while set.
//
// TODO(hero): the player interface; until it exists no hero is blocking.

class generic_interface;

bool player_interface_is_blocking(const generic_interface* player);
