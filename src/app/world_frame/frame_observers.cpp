/*
 * Keeps one flat list of point and observer pairs, filled from the front, and calls the matching
 * ones when the frame announces a point. Adding appends and removing closes the gaps without
 * reordering, so the order of calls is the order of adding. Entries at or beyond entry_count are
 * leftovers and are never read.
 */
#include "app/world_frame/frame_observers.h"

#include "core/debug/debug.h"

namespace {

struct entry {
  uint32_t point;
  frame_observer observer;
};

entry entries[frame_observer_capacity];
uint32_t entry_count = 0;

// A new frame point has to be listed here as well as in the header, or frame_observer_add refuses
// it.
bool offered(uint32_t point) {
  return point == frame_point_after_animation || point == frame_point_after_ai ||
         point == frame_point_after_triggers || point == frame_point_world_rendered ||
         point == frame_point_world_frame_begin || point == frame_point_world_frame_end ||
         point == frame_point_front_end_rendered;
}

}  // namespace

bool frame_observer_add(uint32_t point, frame_observer observer) {
  if (observer == nullptr) {
    debug_printf("frame_observer_add: no observer given for point %u", point);
    return false;
  }
  if (!offered(point)) {
    debug_printf("frame_observer_add: the frame has no observer point %u", point);
    return false;
  }
  if (entry_count == frame_observer_capacity) {
    debug_printf("frame_observer_add: all %u observer places are taken", frame_observer_capacity);
    return false;
  }
  entries[entry_count++] = {point, observer};
  return true;
}

// Compacts in place: kept never passes i, so no unread entry is overwritten. Removing A from A, B,
// A, C leaves B, C and a count of 2; an observer that was never added changes nothing.
void frame_observer_remove(frame_observer observer) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < entry_count; ++i)
    if (entries[i].observer != observer) entries[kept++] = entries[i];
  entry_count = kept;
}

void frame_observers_clear() { entry_count = 0; }

void frame_observers_notify(uint32_t point, world* w, float dt) {
  for (uint32_t i = 0; i < entry_count; ++i)
    if (entries[i].point == point) entries[i].observer(w, dt);
}
