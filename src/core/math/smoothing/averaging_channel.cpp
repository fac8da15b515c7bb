#include "core/math/smoothing/averaging_channel.h"

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <limits>

namespace {

// Less than this of a bucket left counts as full: keeps rounding from
// opening a new bucket for a sliver of a second.
constexpr float full_slack = 1.0e-6f;

// The walk of `average` over three rings at once, on the weights they share,
// each sum taking the same terms in the same order, so each answer has the
// same bits as the ring's own. False, with `out` unspecified, when a walked
// weight's bits differ between the rings (equal bits are treated alike by
// every step below, not-a-number included); the walk only ever depends on
// the first ring's weights, so the rings are compared as it goes and the
// answer is given up at the end. The sums sit in two lanes each: the first
// two rings' values side by side, the third ring's value beside the weight
// (its own, whose bits are the first ring's when the answer stands). A lane
// of a packed double add or multiply rounds as the lone scalar one does.
[[gnu::noinline]] bool walk_together(const averaging_bucket* ra, const averaging_bucket* rb, const averaging_bucket* rc,
                   uint32_t cursor, float window, float (&out)[3]) {
  constexpr uint32_t buckets = averaging_channel::ring_buckets;
  static_assert(offsetof(averaging_bucket, value) == 0 && offsetof(averaging_bucket, weight) == 4);
  const auto pair = [](const averaging_bucket& b) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&b)));
  };
  float need = window;
  __m128d sum_ab = _mm_setzero_pd();
  __m128d sum_cw = _mm_setzero_pd();
  __m128i differ = _mm_setzero_si128();
  uint32_t index = cursor;
  bool cut = false;
  for (uint32_t i = 0; i < buckets && need > 0.0f; ++i) {
    // {a value, b value, a weight, b weight}, and the third ring's pair
    // spread as {c value, c value, c weight, c weight}: one compare of the
    // two holds both weights' checks in its upper half.
    const __m128 ab = _mm_unpacklo_ps(pair(ra[index]), pair(rb[index]));
    const __m128 c = pair(rc[index]);
    const __m128i cc = _mm_shuffle_epi32(_mm_castps_si128(c), 0x50);
    differ = _mm_or_si128(differ, _mm_xor_si128(cc, _mm_castps_si128(ab)));
    const float weight = ra[index].weight;
    if (weight > 0.0f) {
      // The bucket that reaches past the window ends the walk; it is taken
      // in part below.
      if (!(weight <= need)) {
        cut = true;
        break;
      }
      // A whole bucket: `average` scales it by 1, which changes no bits.
      sum_ab = _mm_add_pd(sum_ab, _mm_cvtps_pd(ab));
      sum_cw = _mm_add_pd(sum_cw, _mm_cvtps_pd(c));
      need -= weight;
    }
    index = index > 0 ? index - 1 : buckets - 1;
  }
  if (cut) {
    const float weight = ra[index].weight;
    const __m128d fraction = _mm_set1_pd(static_cast<double>(need / weight));
    const __m128 a = pair(ra[index]);
    const __m128 c = pair(rc[index]);
    sum_ab = _mm_add_pd(sum_ab, _mm_mul_pd(_mm_cvtps_pd(_mm_unpacklo_ps(a, pair(rb[index]))), fraction));
    sum_cw = _mm_add_pd(sum_cw, _mm_mul_pd(_mm_cvtps_pd(c), fraction));
  }
  // Only the weights (the upper half) must agree.
  if ((_mm_movemask_epi8(differ) & 0xFF00) != 0) return false;
  const double sum_weight = _mm_cvtsd_f64(_mm_unpackhi_pd(sum_cw, sum_cw));
  if (!(sum_weight > 0.0)) {
    out[0] = out[1] = out[2] = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  const __m128d ab = _mm_div_pd(sum_ab, _mm_set1_pd(sum_weight));
  out[0] = static_cast<float>(_mm_cvtsd_f64(ab));
  out[1] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(ab, ab)));
  out[2] = static_cast<float>(_mm_cvtsd_f64(sum_cw) / sum_weight);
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

void averaging_channel::add_three(averaging_channel (&channels)[3], float dt, const float (&values)[3]) {
  averaging_channel& a = channels[0];
  averaging_channel& b = channels[1];
  averaging_channel& c = channels[2];
  // The step's course through the ring depends only on the cursor and the
  // weights it meets, which stay alike once they start alike; a step too
  // short to count or long enough to reset the ring, or rings shared, are
  // left to `add`.
  const auto weight_bits = [](const averaging_channel& ch) {
    return std::bit_cast<uint32_t>(ch.ring[ch.cursor].weight);
  };
  const bool placed = !a.reset_pending && !b.reset_pending && !c.reset_pending && a.ring && b.ring && c.ring &&
                      a.ring != b.ring && a.ring != c.ring && b.ring != c.ring;
  const bool counted = dt >= min_seconds && dt < static_cast<float>(ring_buckets) * bucket_seconds;
  const bool alike = placed && counted && a.cursor == b.cursor && a.cursor == c.cursor && a.cursor < ring_buckets &&
                     weight_bits(a) == weight_bits(b) && weight_bits(a) == weight_bits(c);
  if (!alike) {
    for (int k = 0; k < 3; ++k) channels[k].add(dt, values[k]);
    return;
  }
  averaging_bucket* ra = a.ring;
  averaging_bucket* rb = b.ring;
  averaging_bucket* rc = c.ring;
  uint32_t cursor = a.cursor;
  float left = dt;
  while (left > 0.0f) {
    const float room = bucket_seconds - ra[cursor].weight;
    if (room <= full_slack) {
      cursor = cursor + 1 < ring_buckets ? cursor + 1 : 0;
      ra[cursor] = rb[cursor] = rc[cursor] = averaging_bucket{0.0f, 0.0f};
      continue;
    }
    const float take = left < room ? left : room;
    ra[cursor].value += values[0] * take;
    rb[cursor].value += values[1] * take;
    rc[cursor].value += values[2] * take;
    const float weight = ra[cursor].weight + take;
    ra[cursor].weight = rb[cursor].weight = rc[cursor].weight = weight;
    left -= take;
  }
  a.cursor = b.cursor = c.cursor = cursor;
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
