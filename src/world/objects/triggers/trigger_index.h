#pragma once
// The trigger manager's spatial index: triggers filed by the bounding box of
// their sphere (centre ± radius) in a dynamic R-tree, asked for the triggers
// whose boxes hold a point or meet a box or a segment. The tree's boxes are a
// quantum wider than the triggers' own, so callers test each trigger found.
// Filing holds the tree's write side; the trigger jobs' reads hold its read
// side, and the manager syncs after filing before the jobs start.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/rtree/dynamic_rtree.h"

class trigger;

class trigger_index {
 public:
  // Builds the tree over the world box unless it is built already (an index
  // filed before that is built over +-1000 on each axis, and keeps it).
  void init(const vector3d& min, const vector3d& max) {
    if (!tree_.initialised()) tree_.init(min, max);
  }
  // Files the trigger (moving it when it is filed already); a radius of 0 or
  // less files nothing and unfiles it.
  void insert_sphere(trigger* t, const vector3d& centre, float radius);
  void remove(trigger* t) { tree_.remove(id_of(t)); }
  // Releases the tree: the index is empty until it is built again.
  void clear() { tree_.release(); }
  bool contains(const trigger* t) const { return tree_.contains(id_of(t)); }
  uint32_t size() const { return tree_.size(); }
  void sync() { tree_.sync(); }
  void begin_read() const { tree_.begin_read(); }
  void end_read() const { tree_.end_read(); }

  // Calls visit(t) for each trigger whose box holds the point.
  template <class F>
  void visit_point(const vector3d& p, F&& visit) const {
    tree_.visit_point(p, [&visit](uint32_t id) { visit(trigger_of(id)); });
  }
  // The same for the boxes that overlap the box centre ± radius.
  template <class F>
  void visit_sphere_box(const vector3d& centre, float radius, F&& visit) const {
    tree_.visit_sphere_box(centre, radius, [&visit](uint32_t id) { visit(trigger_of(id)); });
  }
  // The same for the boxes that the segment a -> b meets.
  template <class F>
  void visit_segment(const vector3d& a, const vector3d& b, F&& visit) const {
    tree_.visit_segment(a, b, [&visit](uint32_t id) { visit(trigger_of(id)); });
  }

 private:
  static_assert(sizeof(trigger*) == sizeof(uint32_t), "a trigger's address is its id in the tree");
  static uint32_t id_of(const trigger* t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }
  static trigger* trigger_of(uint32_t id) { return reinterpret_cast<trigger*>(static_cast<uintptr_t>(id)); }

  dynamic_rtree tree_;
};
