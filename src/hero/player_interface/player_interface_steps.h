#pragma once
// The hero's player interface (interface type 11) as the world frame drives
// it: once before the AI (its frame update while its controls are on, else
// its idle update) and once after the camera switch.
//
// They choose by class: the hero's interface runs its own frame and late
// frame, any other player interface the base frame.

class generic_interface;

// The control test: the interface's active flag. An interface of another
// class under type 11 has no flag to read and counts as on.
bool player_interface_control_test(generic_interface* player);
void player_interface_frame_update(generic_interface* player, float dt);
void player_interface_idle_frame_update(generic_interface* player, float dt);
void player_interface_post_camera_update(generic_interface* player, float dt);
// The reset of two members when a scene animation starts.
void player_interface_scene_anim_reset(generic_interface* player);
// After a teleport: the motion aids (0, 0), then the two resets. The
// motion aids' reset lets go of the hero's two webs (break_web (a, b != 0):
// strands left behind when b is set) and zeroes his attachment timer.
void player_interface_reset_motion_aids(generic_interface* player, int a, int b);
void player_interface_reset_after_teleport(generic_interface* player);
// Game controls 1-24 and the four axis controls switched on or off, then the
// control state refreshed.
void player_interface_set_controls_enabled(generic_interface* player, bool enabled);
// After a saved game is applied: the refresh byte of the three helper
// objects set; the suppression bit (0x0010) of game controls 1-10 and 12
// cleared, so buttons held from before the load do not count as held; the
// pending state reset.
void player_interface_refresh_helpers(generic_interface* player);
void player_interface_clear_held_controls(generic_interface* player);
void player_interface_reset_pending_state(generic_interface* player);
// The player interface statics: set up once the boot packs are in, released
// when the game goes.
void player_interface_statics_setup();
void player_interface_statics_release();
// The player interface's render preparation, once per rendered frame after
// the world's lists.
void player_interface_render_prepare(generic_interface* player);
