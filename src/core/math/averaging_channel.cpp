#include "core/math/averaging_channel.h"

#include <limits>

namespace {

// Less than this of a bucket left counts as full: keeps rounding from
// opening a new bucket for a sliver of a second.
constexpr float full_slack = 1.0e-6f;

}  // namespace

void averaging_channel::clear() {
  cursor = 0;
  bucket_count = default_bucket_count;
  reset_pending = 1;
  reserved_09[0] = reserved_09[1] = reserved_09[2] = 0;
}

bool averaging_channel::place(void* ring_storage) {
  ring = static_cast<averaging_bucket*>(ring_storage);
  if (bucket_count != default_bucket_count || cursor >= ring_buckets) {
    clear();
    return false;
  }
  return true;
}

void averaging_channel::reset(float value) {
  reset_pending = 0;
  cursor = 0;
  if (!ring) return;
  const float integral = value * bucket_seconds;
  for (uint32_t i = 0; i < ring_buckets; ++i) ring[i] = averaging_bucket{integral, bucket_seconds};
}

void averaging_channel::add(float dt, float value) {
  if (reset_pending) reset(value);
  if (!(dt >= min_seconds) || !ring) return;
  // A step longer than the whole ring leaves nothing of the old history.
  if (dt >= static_cast<float>(ring_buckets) * bucket_seconds) {
    reset(value);
    return;
  }
  float left = dt;
  while (left > 0.0f) {
    averaging_bucket& bucket = ring[cursor];
    const float room = bucket_seconds - bucket.weight;
    if (room <= full_slack) {
      cursor = cursor + 1 < ring_buckets ? cursor + 1 : 0;
      ring[cursor] = averaging_bucket{0.0f, 0.0f};
      continue;
    }
    const float take = left < room ? left : room;
    bucket.value += value * take;
    bucket.weight += take;
    left -= take;
  }
}

float averaging_channel::average(float window) const {
  if (!(window > min_seconds)) return std::numeric_limits<float>::quiet_NaN();
  if (reset_pending || !ring) return 0.0f;
  if (window > 1.0f) window = 1.0f;
  float need = window;
  // Summed in double: thirty-one float terms would drift several units in
  // the last place, and a constant input should come back as itself.
  double sum_value = 0.0;
  double sum_weight = 0.0;
  uint32_t index = cursor;
  for (uint32_t i = 0; i < ring_buckets && need > 0.0f; ++i) {
    const averaging_bucket& bucket = ring[index];
    if (bucket.weight > 0.0f) {
      // The oldest bucket reached counts only for the part of it inside the
      // window; value and weight are scaled alike so a constant input comes
      // back exactly.
      const float fraction = bucket.weight <= need ? 1.0f : need / bucket.weight;
      sum_value += static_cast<double>(bucket.value) * fraction;
      sum_weight += static_cast<double>(bucket.weight) * fraction;
      need -= bucket.weight;
    }
    index = index > 0 ? index - 1 : ring_buckets - 1;
  }
  if (!(sum_weight > 0.0)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(sum_value / sum_weight);
}
