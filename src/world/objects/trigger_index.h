#pragma once
// The trigger manager's spatial index: triggers filed by the bounding box of
// their sphere (centre ± radius), asked for the boxes that hold a point or
// meet a segment.
//
// TODO(render): the renderer's dynamic_rtree (insert_sphere, sync,
// visit_point, visit_segment, read holds). Until it exists the index is a
// flat list; the manager files only on the main thread outside its jobs, so
// the jobs' reads need no hold.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class trigger;

class trigger_index {
 public:
  // Files the trigger (moving it when it is filed already); a radius of 0 or
  // less files nothing and unfiles it.
  void insert_sphere(trigger* t, const vector3d& centre, float radius);
  void remove(trigger* t);
  void clear() { entries_.clear(); }
  bool contains(const trigger* t) const;
  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }

  // Calls visit(t) for each trigger whose box holds the point (bounds
  // included), in filing order.
  template <class F>
  void visit_point(const vector3d& p, F&& visit) const {
    for (const entry& e : entries_)
      if (e.holds(p)) visit(e.filed);
  }
  // The same for the boxes that overlap the box centre ± radius.
  template <class F>
  void visit_sphere_box(const vector3d& centre, float radius, F&& visit) const {
    for (const entry& e : entries_)
      if (e.overlaps(centre, radius)) visit(e.filed);
  }
  // The same for the boxes that the segment a -> b meets.
  template <class F>
  void visit_segment(const vector3d& a, const vector3d& b, F&& visit) const {
    for (const entry& e : entries_)
      if (e.meets_segment(a, b)) visit(e.filed);
  }

 private:
  struct entry {
    trigger* filed;
    vector3d min;
    vector3d max;
    bool holds(const vector3d& p) const;
    bool overlaps(const vector3d& centre, float radius) const;
    bool meets_segment(const vector3d& a, const vector3d& b) const;
  };
  std::vector<entry> entries_;
};
