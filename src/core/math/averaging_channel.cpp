#include "core/math/averaging_channel.h"

#include <cstring>
#include <limits>

namespace {

// Less than this of a bucket left counts as full: keeps rounding from
// opening a new bucket for a sliver of a second.
constexpr float full_slack = 1.0e-6f;

uint32_t weight_bits(const averaging_bucket& bucket) {
  uint32_t bits;
  std::memcpy(&bits, &bucket.weight, sizeof bits);
  return bits;
}

// The walk of `average` over three rings at once, on the weights they share,
// each sum taking the same terms in the same order, so each answer has the
// same bits as the ring's own. False, with `out` unspecified, as soon as
// a weight's bits differ between the rings (equal bits are treated alike by
// every step below, not-a-number included). Kept apart from its caller so
// that the four sums stay in registers.
[[gnu::noinline]] bool walk_together(const averaging_bucket* ra, const averaging_bucket* rb, const averaging_bucket* rc,
                   uint32_t cursor, float window, float (&out)[3]) {
  constexpr uint32_t buckets = averaging_channel::ring_buckets;
  float need = window;
  double sum_a = 0.0;
  double sum_b = 0.0;
  double sum_c = 0.0;
  double sum_weight = 0.0;
  uint32_t index = cursor;
  bool cut = false;
  for (uint32_t i = 0; i < buckets && need > 0.0f; ++i) {
    const uint32_t bits = weight_bits(ra[index]);
    if (weight_bits(rb[index]) != bits || weight_bits(rc[index]) != bits) return false;
    const float weight = ra[index].weight;
    if (weight > 0.0f) {
      // The bucket that reaches past the window ends the walk; it is taken
      // in part below.
      if (!(weight <= need)) {
        cut = true;
        break;
      }
      // A whole bucket: `average` scales it by 1, which changes no bits.
      sum_a += static_cast<double>(ra[index].value);
      sum_b += static_cast<double>(rb[index].value);
      sum_c += static_cast<double>(rc[index].value);
      sum_weight += static_cast<double>(weight);
      need -= weight;
    }
    index = index > 0 ? index - 1 : buckets - 1;
  }
  if (cut) {
    const float weight = ra[index].weight;
    const float fraction = need / weight;
    sum_a += static_cast<double>(ra[index].value) * fraction;
    sum_b += static_cast<double>(rb[index].value) * fraction;
    sum_c += static_cast<double>(rc[index].value) * fraction;
    sum_weight += static_cast<double>(weight) * fraction;
  }
  if (!(sum_weight > 0.0)) {
    out[0] = out[1] = out[2] = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  out[0] = static_cast<float>(sum_a / sum_weight);
  out[1] = static_cast<float>(sum_b / sum_weight);
  out[2] = static_cast<float>(sum_c / sum_weight);
  return true;
}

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

void averaging_channel::average_three(const averaging_channel (&channels)[3], float window, float (&out)[3]) {
  const averaging_channel& a = channels[0];
  const averaging_channel& b = channels[1];
  const averaging_channel& c = channels[2];
  const bool walkable = !a.reset_pending && !b.reset_pending && !c.reset_pending && a.ring && b.ring && c.ring &&
                        a.cursor == b.cursor && a.cursor == c.cursor;
  if (window > min_seconds && walkable &&
      walk_together(a.ring, b.ring, c.ring, a.cursor, window > 1.0f ? 1.0f : window, out))
    return;
  for (int k = 0; k < 3; ++k) out[k] = channels[k].average(window);
}
