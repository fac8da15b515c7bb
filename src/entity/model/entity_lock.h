// Scoped entry of a recursive_lock, used throughout the entity model.
#pragma once

#include "core/locks/recursive_lock.h"

class entity_lock_scope {
 public:
  explicit entity_lock_scope(recursive_lock& lock) : lock_(&lock) { recursive_lock_enter(lock_); }
  ~entity_lock_scope() { recursive_lock_release(lock_); }
  entity_lock_scope(const entity_lock_scope&) = delete;
  entity_lock_scope& operator=(const entity_lock_scope&) = delete;

 private:
  recursive_lock* lock_;
};
