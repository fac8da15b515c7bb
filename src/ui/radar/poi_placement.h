#pragma once
// Where the HUD lays a point-of-interest icon over the game view: the world
// point projected onto the 640 x 480 virtual screen through the renderer's
// current view and projection, kept inside the safe rectangle, far or
// hidden points riding an arc above the middle line, and points outside the
// view pinned to the left or right edge with the arrow flag to show. The
// tracker table's update runs the occlusion check first for the tracker
// kinds that fade behind buildings; the check leaves its answer in the
// shared occluded flag that the projection reads.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

// Set only (the caller clears them).
struct poi_edge_flags {
  uint8_t off_left = 0;
  uint8_t off_right = 0;
  uint8_t above = 0;
  uint8_t below = 0;
};

// The safe rectangle of the virtual screen (10.3% title margin plus the
// icon's own half size) and its middle.
struct poi_safe_rect {
  float xmin, xmax, ymin, ymax, xmid, ymid;
};
poi_safe_rect poi_safe_rectangle();

// Far (depth 100 or more) and hidden icons ride this arc: 80 above the
// middle line at the centre, meeting it at the edges of the safe rectangle.
float poi_arc_y(const poi_safe_rect& r, float x);

// The shared occluded flag: written by poi_occlusion_check, read by the
// projection.
extern uint8_t g_poi_occluded;

// The projection with the matrices and the field of view (degrees) given:
// returns (x, y, projected depth) and sets the flags.
vector3d hud_project_point_with(const vector3d& world, const matrix4x4& view, const matrix4x4& projection,
                                float fov_degrees, bool occluded, poi_edge_flags& flags);
// The same through the renderer's current view, projection and camera
// field of view, with the shared occluded flag.
vector3d hud_project_point(const vector3d& world, poi_edge_flags& flags);

// False only when the point, within range of the viewer and inside the view
// frustum, hides behind the occluders (then the shared flag is set). A
// point in range clears the flag first; one out of range leaves it.
bool poi_occlusion_check(float range, const vector3d& point, const vector3d& viewer);

// True when static world collision blocks the segment from start to end.
bool poi_line_check(const vector3d& start, const vector3d& end);
