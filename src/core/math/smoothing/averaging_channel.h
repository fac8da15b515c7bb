// A moving average of one float over the last second, kept as the integral
// of its input in buckets of 1/30 second. It lives inside loaded data (the
// hero's axis filters): the 16-byte header sits in the record and the ring of
// buckets lies out of line, handed over by the owner's load with `place`.
// Nothing here has a constructor: loaded bytes are never overwritten by
// construction, and a run-time owner calls `clear` and `place` itself.
#pragma once

#include <cstddef>
#include <cstdint>

// The integral of the input over the part of a bucket already covered
// (input x seconds), and how many seconds of the bucket are covered. The
// weighted mean of a stretch of buckets is the sum of values over the sum of
// weights.
struct averaging_bucket {
  float value;
  float weight;
};
static_assert(sizeof(averaging_bucket) == 8);

struct averaging_channel {
  // Full buckets that make up the one-second history.
  static constexpr uint32_t default_bucket_count = 30;
  static constexpr float bucket_seconds = 1.0f / 30.0f;
  // The ring holds one bucket per history bucket plus the one being filled,
  // so that a full second of history is always there behind the cursor:
  // 31 pairs of two floats.
  static constexpr uint32_t ring_buckets = default_bucket_count + 1;
  static constexpr uint32_t ring_bytes = 248;
  static_assert(ring_buckets * sizeof(averaging_bucket) == ring_bytes);
  // Windows at or below this give no number; steps below it are dropped.
  static constexpr float min_seconds = 0.0005f;

  uint32_t cursor;        // the ring bucket being filled
  uint32_t bucket_count;  // history buckets, 30 (the ring holds one more)
  uint8_t reset_pending;  // set: the next `add` first resets to its value
  uint8_t reserved_09[3];
  averaging_bucket* ring;  // ring_bytes bytes, set by `place`

  // Back to the unfed state (cursor 0, 30 buckets, reset pending); the ring
  // pointer and its bytes are left alone.
  void clear();
  // Attaches ring_bytes bytes (4-aligned) as the ring. A stored cursor or
  // bucket count out of range (a damaged image) is mended by `clear` and
  // answered with false, so the loader can report it; true otherwise.
  bool place(void* ring_storage);

  // Every bucket full of `value`; the reset flag cleared.
  void reset(float value);
  // Feeds `value` for dt seconds: spread over the buckets the time covers,
  // starting new buckets as they fill. A pending reset is done first (with
  // this value); a dt below min_seconds (or not a number) adds nothing.
  void add(float dt, float value);
  // The weighted mean over the last `window` seconds (cut to 1 second).
  // NaN for a window of min_seconds or less (or NaN); 0 while a reset is
  // pending or before a ring is placed.
  float average(float window) const;
  // Each channel fed dt seconds of its value, each left exactly as its own
  // `add` leaves it. Channels fed alike (the same cursor and weight at it,
  // none reset pending) share the one walk over the time the step covers.
  static void add_three(averaging_channel (&channels)[3], float dt, const float (&values)[3]);
  // The three channels' averages over the same window, each exactly what
  // its own `average` answers. Channels fed alike (the same steps, so the
  // same cursor and bucket weights, as a vector's components are) are walked
  // in one pass with their sums kept apart; any others are averaged one by
  // one.
  static void average_three(const averaging_channel (&channels)[3], float window, float (&out)[3]);
};
static_assert(sizeof(averaging_channel) == 16);
static_assert(offsetof(averaging_channel, cursor) == 0x0);
static_assert(offsetof(averaging_channel, bucket_count) == 0x4);
static_assert(offsetof(averaging_channel, reset_pending) == 0x8);
static_assert(offsetof(averaging_channel, ring) == 0xC);
