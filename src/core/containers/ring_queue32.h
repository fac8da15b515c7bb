#pragma once
// A ring of 32 words: first in, first out, with a find that can take a word
// out of the middle. Small process-wide queues (the deferred line checks,
// entity work lists) keep their waiting items in one. The ring does no
// locking: its users guard it with their own lock.

#include <cstddef>
#include <cstdint>

struct ring_queue32 {
  static constexpr uint32_t capacity = 32;
  static constexpr uint16_t none = 0xFFFF;

  uint32_t words[capacity];
  uint16_t head = none;  // none (with tail) while empty
  uint16_t tail = none;
  uint16_t count = 0;

  bool empty() const { return count == 0; }
  bool full() const { return count == capacity; }

  // Adds a word after the tail. The caller makes sure the ring is not full.
  void push(uint32_t word);
  // Takes the word at the head. The caller makes sure the ring is not empty.
  uint32_t pop();
  // Whether the word waits in the ring; with remove, takes it out. A word
  // found at the head is popped; one found further on is replaced by the
  // word at the tail, so removal from the middle moves the tail's word into
  // its place and the order of the rest is otherwise kept.
  bool find(uint32_t word, bool remove);
};
static_assert(offsetof(ring_queue32, head) == 128);
static_assert(offsetof(ring_queue32, tail) == 130);
static_assert(offsetof(ring_queue32, count) == 132);
