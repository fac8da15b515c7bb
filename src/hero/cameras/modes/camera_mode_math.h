#pragma once
// Geometry the camera modes share: spherical coordinates about a point, a
// look-at frame with a given up, a bounded turn about an axis and the world
// point behind a point of the virtual screen.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct spherical {
  float r;
  float theta;  // about y, from +x toward +z
  float phi;    // from +y down; pi/2 on the level
};

// d as (r, theta, phi): theta = atan2(d.z, d.x), phi = pi/2 - asin(d.y / r).
// A vector shorter than 1e-6 gives (r, 0, pi/2); the ratio is clamped so a
// rounding error never makes a NaN.
spherical to_spherical(const vector3d& d);
// x = r cos(theta) sin(phi), y = r cos(phi), z = r sin(theta) sin(phi).
vector3d from_spherical(float r, float theta, float phi);

// Rows x, y, z (facing from eye to target) and position eye, with y as close
// to up as the facing allows. An up along the facing takes world x (or z)
// as a stand-in; eye on the target faces +z.
matrix4x4 matrix4x4_look_at_up(const vector3d& eye, const vector3d& target, const vector3d& up);

// a turned about the unit axis by the signed angle from a to b (positive
// toward axis x a) times fraction, at most max_angle either way; unit length.
vector3d rotate_toward_about_axis(float fraction, const vector3d& a, const vector3d& b, const vector3d& axis,
                                  float max_angle);

// World up (0, 1, 0) turned towards the unit vector v by the fraction w of
// the angle between them: w <= 0.0001 gives world up, w >= 0.9999 gives v.
// A v pointing almost straight down leans about the horizontal that the
// camera's x axis crossed with world up gives (its z axis when x is
// vertical, a fixed world axis when both are).
vector3d up_toward(const vector3d& v, float w, const matrix4x4& camera_po);

// The world point the current render view shows at (x, y) of the virtual
// screen (the renderer's 640 by 480, virtual_screen_width and _height; x
// right, y down) at the distance depth along the view axis: the renderer's
// unprojection carried into the world by the inverse of its view matrix.
vector3d screen_to_world(float x, float y, float depth);
