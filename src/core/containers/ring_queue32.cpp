/*
 * Keeps a first-in, first-out ring in a fixed array, with head and tail as slot numbers that wrap
 * from 31 to 0. A push and a pop handle the empty state, and a find can close a gap with the
 * tail's word.
 */
#include "core/containers/ring_queue32.h"

namespace {

uint16_t next_slot(uint16_t slot) { return slot + 1 == ring_queue32::capacity ? 0 : slot + 1; }

}  // namespace

void ring_queue32::push(uint32_t word) {
  if (count == 0) {
    head = tail = 0;
  } else {
    tail = next_slot(tail);
  }
  words[tail] = word;
  ++count;
}

uint32_t ring_queue32::pop() {
  const uint32_t word = words[head];
  head = next_slot(head);
  if (--count == 0) head = tail = none;
  return word;
}

bool ring_queue32::find(uint32_t word, bool remove) {
  if (count == 0) return false;
  if (words[head] == word) {
    if (remove) pop();
    return true;
  }
  // The slots after the head, up to and including the tail.
  for (uint16_t slot = head, seen = 1; seen < count; ++seen) {
    slot = next_slot(slot);
    if (words[slot] != word) continue;
    if (remove) {
      // With 1 2 3 4 5 queued, removing 2 leaves 1 5 3 4. The head was handled above, so at least
      // one word remains and the ends need no reset.
      words[slot] = words[tail];
      --count;
      tail = tail == 0 ? capacity - 1 : tail - 1;
    }
    return true;
  }
  return false;
}
