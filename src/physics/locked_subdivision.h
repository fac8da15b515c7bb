#pragma once
// A subdivision tree shared between threads: walks take its reader-writer
// lock for reading for their whole length, and a writer that rebuilds the
// tree first waits for them with sync. Triggers, damage and entity searches
// walk the static world through it.

#include <cstdint>

#include "core/locks/recursive_rw_lock.h"
#include "core/math/vector3d.h"

struct subdivision_tree_header;
struct subdivision_visitor;

// The filter value of the box and point walks.
inline constexpr uint32_t locked_subdivision_no_filter = 0xCBADF00D;

struct locked_subdivision {
  const subdivision_tree_header* tree;
  recursive_rw_lock* lock;

  void visit_box(const vector3d& min, const vector3d& max, subdivision_visitor& visitor);
  // The box is the point itself.
  void visit_point(const vector3d& point, subdivision_visitor& visitor);
  void lock_read();
  void unlock_read();
  // Returns once no other thread reads or writes the tree.
  void sync();
};

// The box centre +/- radius on every axis, with the caller's filter value.
void subdivision_visit_sphere_box(locked_subdivision& tree, const vector3d& centre, float radius,
                                  subdivision_visitor& visitor, uint32_t filter);

void recursive_rw_lock_clear_owner(recursive_rw_lock& lock);
