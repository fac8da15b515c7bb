/*
 * Keeps loaded cover markers in one intrusive doubly linked list. A marker is appended once its
 * base class has finished loading. Release and destruction unlink it through the same helper, so
 * when both happen the second finds no list and does nothing. append and unlink take no lock
 * themselves; their callers do.
 */
#include "ai/paths/ai_cover_marker.h"

namespace {

constinit cover_marker_list cover_markers{nullptr, nullptr, 0, {}};

// Out of whichever list holds it, under that list's write lock.
void leave_list(ai_cover_marker* m) {
  cover_marker_list* l = m->list;
  if (l == nullptr) return;
  recursive_rw_write_guard held(&l->lock);
  // Checked again under the lock, as another thread may have unlinked the marker since the first
  // read.
  if (m->list == l) l->unlink(m, false);
}

}  // namespace

cover_marker_list& ai_cover_markers() { return cover_markers; }

void cover_marker_list::append(ai_cover_marker* m) {
  m->next = nullptr;
  m->prev = tail;
  if (tail != nullptr)
    tail->next = m;
  else
    head = m;
  tail = m;
  ++count;
  m->list = this;
}

ai_cover_marker* cover_marker_list::unlink(ai_cover_marker* m, bool backwards) {
  ai_cover_marker* before = m->prev;
  // Both neighbours are saved first, since the marker's links are cleared before one is returned.
  ai_cover_marker* after = m->next;
  if (before != nullptr)
    before->next = after;
  else
    head = after;
  if (after != nullptr)
    after->prev = before;
  else
    tail = before;
  --count;
  m->next = m->prev = nullptr;
  m->list = nullptr;
  return backwards ? before : after;
}

ai_cover_marker::~ai_cover_marker() { leave_list(this); }

void ai_cover_marker::post_unmash() {
  marker::post_unmash();
  next = prev = nullptr;
  list = nullptr;
  cover_marker_list& l = ai_cover_markers();
  recursive_rw_write_guard held(&l.lock);
  l.append(this);
}

void ai_cover_marker::release_members() {
  leave_list(this);
  marker::release_members();
}

void bind_cover_marker_mash_classes() { mash_bind_class<ai_cover_marker>(); }
