#pragma once
// A kind registry of weapon interfaces: an intrusive doubly linked list
// (head, tail, count) behind one process-wide recursive lock. A member
// keeps next, prev and list, the registry holding it (null when unlinked),
// so that unlinking one that is not in this registry does nothing.

#include <cstdint>

#include "core/locks/recursive_lock.h"

template <class T>
struct weapon_registry {
  recursive_lock lock;
  T* head;
  T* tail;
  uint32_t count;

  // Appends; nothing when the member is in a registry already.
  void link(T* member) {
    recursive_lock_guard guard(&lock);
    if (member->list != nullptr) return;
    member->prev = tail;
    member->next = nullptr;
    if (tail != nullptr)
      tail->next = member;
    else
      head = member;
    tail = member;
    member->list = this;
    ++count;
  }
  void unlink(T* member) {
    recursive_lock_guard guard(&lock);
    if (member->list != this) return;
    if (member->prev != nullptr)
      member->prev->next = member->next;
    else
      head = member->next;
    if (member->next != nullptr)
      member->next->prev = member->prev;
    else
      tail = member->prev;
    member->next = nullptr;
    member->prev = nullptr;
    member->list = nullptr;
    --count;
  }
  uint32_t size() {
    recursive_lock_guard guard(&lock);
    return count;
  }
  // Calls f on every member in order, under the lock. A member's update may
  // take a member out of the registry (its own entity destroyed), so the
  // next one is read first.
  template <class F>
  void for_each(F f) {
    recursive_lock_guard guard(&lock);
    for (T* m = head; m != nullptr;) {
      T* following = m->next;
      f(m);
      m = following;
    }
  }
};
