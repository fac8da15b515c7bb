#pragma once
// The hero camera's own collision queries. What the camera modes ask of the
// world, the renderer and the game is hero_world's (hero/interface/
// hero_world.h).

#include "core/math/vector3d.h"
#include "hero/cameras/camera_game_services.h"

// The hero camera's own line and sphere queries: its filters pass static
// pieces flagged as not colliding with cameras, and of the entities take
// only those whose geometry collides with cameras and is not a capsule
// (characters never stop the camera). The line is camera_line_blocked's
// default; hit and normal may be null.
bool hero_camera_line_check(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal);
bool hero_camera_sphere_check(const vector3d& centre, float radius, vector3d* contact, vector3d* normal);
