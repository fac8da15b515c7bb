#pragma once
// A post-process parameter that can move smoothly from one value to another:
// current, start and target values with start and end times in milliseconds
// of the renderer's clock, advanced once per frame.
//
// A value is a block of 32-bit fields (the filters' parameter blocks, see
// filters.h), each of one kind: a float, a whole number, or a plain word
// (a flag or a pointer) that is taken over only when the change ends.

#include <cstdint>
#include <cstring>

enum class record_field : uint8_t {
  real,   // f32, blended
  whole,  // u32, blended and rounded by adding 0.5 and truncating
  plain,  // copied only when the change ends
};

// The field kinds of a value type, one per 32-bit word.
template <class V>
struct record_layout;

namespace parameter_record_detail {
// now >= end: the target. Otherwise t = (end - now) / (end - start), both
// differences unsigned 32-bit, and each field start × t + target × (1 - t).
void advance_words(uint32_t* current, const uint32_t* start, const uint32_t* target, const record_field* kinds,
                   uint32_t words, uint32_t start_ms, uint32_t end_ms, uint32_t now_ms);
}  // namespace parameter_record_detail

template <class V>
struct parameter_record {
  static_assert(sizeof(V) % 4 == 0, "a value is a block of 32-bit fields");
  static constexpr uint32_t words = sizeof(V) / 4;
  static_assert(sizeof(record_layout<V>::kinds) == words, "one kind per field");

  V current;
  V start;
  V target;
  uint32_t start_ms;
  uint32_t end_ms;

  // The record at a value with no change under way.
  void reset(const V& value) {
    current = start = target = value;
    start_ms = end_ms = 0;
  }
  // The start becomes the current value and the target the new one. A
  // duration of 0 also takes the new value at once with both times 0; any
  // other runs the change from now to now + duration.
  void set(const V& value, uint32_t duration_ms, uint32_t now_ms) {
    start = current;
    target = value;
    if (duration_ms == 0) {
      current = value;
      start_ms = end_ms = 0;
    } else {
      start_ms = now_ms;
      end_ms = now_ms + duration_ms;
    }
  }
  void advance(uint32_t now_ms) {
    uint32_t c[words], s[words], t[words];
    std::memcpy(c, &current, sizeof(V));
    std::memcpy(s, &start, sizeof(V));
    std::memcpy(t, &target, sizeof(V));
    parameter_record_detail::advance_words(c, s, t, record_layout<V>::kinds, words, start_ms, end_ms, now_ms);
    std::memcpy(&current, c, sizeof(V));
  }
};

// A record of one float (the adaptation rate, the spherize value).
struct single_float {
  float value;
};
template <>
struct record_layout<single_float> {
  static constexpr record_field kinds[1] = {record_field::real};
};
