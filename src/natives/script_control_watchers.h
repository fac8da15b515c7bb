#pragma once
// The native script library's control watchers: scripts that wait for a
// controller input are checked once per game frame.
//
// TODO(script): the watchers.
void script_control_watchers_frame(float dt);
