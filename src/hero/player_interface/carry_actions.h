#pragma once
// The player's carry and grab requests, turned into actions of the AI
// machinery the hero shares with the other characters: a prepare operation
// checks the situation and parks the chosen civilian or object in the hero's
// carry module (AI module kind 15); a start operation makes the parked
// target an action on the hero's action processor (kind 0). All find the AI
// core through the owner actor; without the core or a module they need they
// answer false and change nothing.
//
// They stand beside the player interface as free functions; their unread
// u32 arguments are left out. The standing, crawl, flight and swing states
// call the prepares and the pick-up starts; the roster reads is_carrying.
// TODO(hero): nothing calls start_put_down_object: which of the hero's
// states or controls starts a put-down of a carried object is not known.

#include <cstdint>

class player_interface;
class keld_base;

// The command is enabled (neither disable bit; the suppressed bit is not
// looked at) and was pressed this frame or let go inside its press delay.
// False for an index without a control.
bool player_command_shows_press(const player_interface& pi, uint32_t index);

// The owner's carry module exists and carries an actor or is held.
bool player_interface_is_carrying(const player_interface& pi);

// Takes the entity's combat-target module out of the owner's combat-target
// list (the first equal entry). Nothing when either has no such module.
void player_interface_drop_combat_target(player_interface& pi, keld_base* entity);

// Parks the actor target (a living civilian that can be carried) as the
// carry module's pending civilian, on a fresh press of COMBAT_GRAB_CIV.
bool player_interface_prepare_grab_civilian(player_interface& pi);
// Parks the first carried civilian whose "allow_putdown" is set, on a press
// of COMBAT_GRAB_CIV.
bool player_interface_prepare_put_down_civilian(player_interface& pi);
// Queues a pick_up_ai_action on the pending civilian and clears it.
bool player_interface_start_pick_up_civilian(player_interface& pi);
// Parks the object target's manipulable object as the pending object.
bool player_interface_prepare_pick_up_object(player_interface& pi);
// Parks the first carried object that may be put down now.
bool player_interface_prepare_put_down_object(player_interface& pi);
// Queues a pick_up_obj_action on the pending object and clears it.
bool player_interface_start_pick_up_object(player_interface& pi);
// Queues a put_down_obj_action while an object is carried.
bool player_interface_start_put_down_object(player_interface& pi);
