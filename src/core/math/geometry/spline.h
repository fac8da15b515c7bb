// A spline through control points, and the curve of one of its segments.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

enum spline_mode : uint32_t {
  spline_mode_linear = 1,
  spline_mode_catmull_rom = 2,
  spline_mode_b_spline = 3,  // uniform cubic B-spline
  spline_mode_bezier = 4,
};

// Control points are single points in the linear, Catmull-Rom and B-spline
// modes. A Bezier spline stores three points per knot: the knot, its
// outgoing control point and the next knot's incoming control point.
//
// The whole spline is addressed by a parameter t from 0 to 1 spread over the
// segments in proportion to the straight distances between the control
// points, so equal steps of t move roughly equal distances.
struct spline {
  std::vector<vector3d> control_points;
  // One cumulative distance per knot, as a fraction of the control polygon's
  // length: 0 at the first point, 1 at the last, never decreasing. Rebuilt
  // when dirty or when it no longer has one entry per control point.
  std::vector<float> knot_distances;
  uint32_t samples_per_segment = 0;  // for the length estimate
  uint32_t mode = spline_mode_linear;  // the mode a segment is drawn in when the caller asks for 0
  bool table_dirty = true;  // set by whoever changes the control points

  // The point at t (clamped to [0, 1]) over the whole spline; reuse and mode
  // as spline_eval_segment takes them. One control point answers itself; no
  // control point leaves out as it was.
  void get_point_by_arc(float t, vector3d& out, bool reuse, uint32_t mode_override);
  // The length estimated by straight steps of `step` in t; a step below
  // 0.0001 or not below 1 becomes 1 / (samples per segment x points).
  float length(float step);
  // Refills knot_distances from the control points and clears the dirty flag.
  void rebuild_knot_distances();
};

// get_point_by_arc without reuse; mode 0 draws in the spline's own mode.
void spline_get_point(spline& s, vector3d& out, float t, uint32_t mode_override);

// The point at t (0 to 1 within the segment) of segment i, which runs from
// knot i to knot i + 1, drawn in `mode` (0: the spline's own). The two cubic
// modes read four points P(i-1) to P(i+2), mirroring the missing ones at the
// ends, into a per-thread cache; with reuse set they take the cache as the
// previous call on this thread left it. Nothing is written for an unknown
// mode or a segment the spline does not have.
void spline_eval_segment(const spline& s, int32_t i, float t, vector3d& out, bool reuse, uint32_t mode);

// The Bezier curve of segment i at s = t - i, t running over the whole
// spline in segment units.
void spline_bezier_segment(const spline& s, int32_t i, float t, vector3d& out);

// The cumulative distance at knot `index`, or -1 for an index the table does
// not hold.
float spline_knot_distance(const spline& s, int32_t index);

// The same evaluation with its arguments in the order the hero's path
// builders call it: (path, t, mode) → the point.
vector3d spline_get_point(spline& s, float t, uint32_t mode_override);
// The arc length summed over chords of `step` in t (spline::length).
float spline_length(spline& s, float step);

// A spline that a state builds point by point and owns while it plays: the
// obstacle hop's arc and the wall-sprint transition's path. It starts with
// five segments a span, kind (mode) 3 and every dirty flag raised; a point
// added raises the first two, so the next evaluation rebuilds its tables.
struct spline_path : spline {
  // The spline's table_dirty is the first flag; these are the other two.
  bool second_dirty = true;
  bool third_dirty = true;

  spline_path() {
    samples_per_segment = 5;
    mode = spline_mode_b_spline;
  }

  // Both lists emptied with their storage freed; the first flag raised.
  void clear_points();
  // Back to a new path's state (kind 3, five segments a span, every flag
  // raised, no points) with the lists' storage kept, for an owner that
  // builds a path of a few points again and again.
  void reset();
  void add_point(const vector3d& point);
  // The kind the path is drawn in; a change raises the first flag.
  void set_kind(uint32_t kind);
  // The path fraction of control point `index` (rebuilt first when
  // dirty), or -1 for an index the path does not have.
  float get_fraction(int32_t index);
};
