// Markers: invisible placed points of the world with a transform and a name
// and nothing to draw. anchor_marker is a point the hero's swing and zip code
// may anchor at; line_marker_base adds two end points in the marker's local
// frame, and line_anchor is the line-shaped anchor (a pole whose two ends the
// traversal code reads). World markers are fixed up in place from region
// packs; anchor markers are also made at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/model/entity.h"

class marker : public entity {
  MASH_CLASS(marker, "marker", entity)

 public:
  marker(string_hash entity_id, uint32_t initial_flags) : entity(entity_id, initial_flags), marker_word(0) {}
  ~marker() override = default;

  bool is_marker() const override { return true; }
  uint32_t get_flavor() const override { return 4; }  // "MARKER"
  uint32_t get_object_size() const override { return get_size(); }

  uint32_t marker_word;  // 160: 0 for markers made at run time
};
static_assert(sizeof(marker) == 164);
static_assert(offsetof(marker, marker_word) == 160);

class anchor_marker : public marker {
  MASH_CLASS(anchor_marker, "anchor_marker", marker)

 public:
  anchor_marker(string_hash entity_id, uint32_t initial_flags)
      : marker(entity_id, initial_flags), anchor_words{0, 0} {}

  bool is_anchor_marker() const override { return true; }
  uint32_t get_flavor() const override { return 21; }  // "ANCHOR_MARKER"
  uint32_t get_object_size() const override { return get_size(); }
  // An anchor is filed in its regions' shown lists whatever its visibility
  // flag says: the traversal code must find it.
  bool is_shown() const override { return true; }
  float get_visual_radius() override { return 0.5f; }
  void get_visual_centre(vector3d& out) override { get_abs_position(out); }

  uint32_t anchor_words[2];  // 164: not read by the anchor itself
};
static_assert(sizeof(anchor_marker) == 172);

// An anchor the traversal code makes at run time: on the heap, flags 0, with
// a unique id built from "anchor". The caller owns it.
anchor_marker* make_runtime_anchor_marker();

class line_marker_base : public marker {
  MASH_CLASS(line_marker_base, "line_marker_base", marker)

 public:
  bool is_line_marker_base() const override { return true; }
  uint32_t get_object_size() const override { return get_size(); }

  // An end point in world space: the end through the marker's world
  // transform. Written to out, which is returned.
  vector3d& get_abs_end_a(vector3d& out) const;
  vector3d& get_abs_end_b(vector3d& out) const;

  // The line's elevation above the horizontal plane, 0 to pi/2 radians,
  // whichever end is higher; kept in `slope` and returned. A line of zero
  // length lies flat (0). The hero's swing-anchor search and jump choice
  // read it.
  float compute_slope();

  vector3d end_a;  // 164: in the marker's local frame
  vector3d end_b;  // 176
  float slope;     // 188: the last compute_slope
};
static_assert(sizeof(line_marker_base) == 192);
static_assert(offsetof(line_marker_base, end_a) == 164);
static_assert(offsetof(line_marker_base, end_b) == 176);
static_assert(offsetof(line_marker_base, slope) == 188);

class line_anchor : public line_marker_base {
  MASH_CLASS(line_anchor, "line_anchor", line_marker_base)

 public:
  bool is_line_anchor() const override { return true; }
  uint32_t get_flavor() const override { return 22; }  // "LINE_ANCHOR"
  uint32_t get_object_size() const override { return get_size(); }
};
static_assert(sizeof(line_anchor) == 192);
