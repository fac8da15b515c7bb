/*
 * Runs the box, point and sphere-bounds walks of a shared subdivision tree through one helper,
 * which holds the read lock around the whole walk. A null lock turns locking off, and a null tree
 * makes a walk that visits nothing.
 */
#include "physics/locked_subdivision.h"

#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

void locked_walk(locked_subdivision& s, const vector3d& min, const vector3d& max, subdivision_visitor& visitor,
                 uint32_t filter) {
  s.lock_read();
  if (s.tree != nullptr) subdivision_visit_box(min, max, s.tree, visitor, filter);
  s.unlock_read();
}

}  // namespace

void locked_subdivision::lock_read() {
  if (lock != nullptr) lock->lock_read();
}

void locked_subdivision::unlock_read() {
  if (lock != nullptr) lock->unlock_read();
}

void locked_subdivision::sync() {
  if (lock == nullptr) return;
  // Taking the write lock blocks until the current readers have left. It is given back at once, so
  // later readers are not kept out.
  lock->lock_write();
  lock->unlock_write();
}

void locked_subdivision::visit_box(const vector3d& min, const vector3d& max, subdivision_visitor& visitor) {
  locked_walk(*this, min, max, visitor, locked_subdivision_no_filter);
}

void locked_subdivision::visit_point(const vector3d& point, subdivision_visitor& visitor) {
  locked_walk(*this, point, point, visitor, locked_subdivision_no_filter);
}

void subdivision_visit_sphere_box(locked_subdivision& tree, const vector3d& centre, float radius,
                                  subdivision_visitor& visitor, uint32_t filter) {
  // The box reaches past the sphere at its corners: radius 2 around the origin also takes in (2,
  // 2, 2), about 3.46 away.
  const vector3d min(centre.x - radius, centre.y - radius, centre.z - radius);
  const vector3d max(centre.x + radius, centre.y + radius, centre.z + radius);
  locked_walk(tree, min, max, visitor, filter);
}

void recursive_rw_lock_clear_owner(recursive_rw_lock& lock) { __atomic_store_n(&lock.owner, 0, __ATOMIC_SEQ_CST); }
