#pragma once
// The natives that steer the hero camera from a script: its manual pitch and
// look (along a direction or at a point, flat or in 3D) and the view resets
// of autocorrect. They act on the game's current camera, and only when that
// is the hero camera (quellan_camera); the game state record names that camera.

#include <span>

#include "core/base/service_table.h"
#include "script/library/script_core_natives.h"

class camera;

// The game state record's current camera as the camera it is; null without a game.
camera* game_camera();

std::span<const script_core_native> camera_natives();
