#pragma once
// The game frame's script control step: the script controller is updated
// (natives/missions/script/script_controller_natives.h), so scripts that wait for one of its
// button events, or poll it, see this frame's input.
void script_control_watchers_frame(float dt);
