/*
 * Fills an existing strand with randomised widths and texture-style coordinate pairs, then its
 * seeds and look. One pass walks the points, carrying a running coordinate pair forward while it
 * reads and then shrinks each point's stored width. All randomness comes from the shared rand()
 * sequence, so n points consume 6n + 6 draws.
 */
#include "entity/polytube/tube_layer.h"

#include <cassert>
#include <cstring>

#include "core/jobs/job_queue.h"
#include "crt/crt.h"
#include "entity/polytube/polytube.h"

namespace {

constexpr float inverse_rand_max = 1.0f / 32767.0f;

float draw() { return static_cast<float>(rand()) * inverse_rand_max; }

}  // namespace

uint32_t tube_layer_random_word() {
  // Separate statements fix which draw becomes the high half; inside one expression the order
  // would be unspecified.
  const uint32_t high = static_cast<uint32_t>(rand());
  const uint32_t low = static_cast<uint32_t>(rand());
  return (high << 16) | low;
}

uint32_t tube_layer_random_seed() {
  const uint32_t word = tube_layer_random_word();
  // Zero also counts as a multiple of 23, so neither 0 nor 46 gets through; both give 7919.
  return word % 23 == 0 ? 7919u : word;
}

void tube_layer_set_up(polytube* tube, uint32_t layer, const tube_layer_description& d) {
  assert(!jq_on_worker_thread());
  // Leaving here consumes no draws, so later random results are unaffected.
  if (tube == nullptr || layer >= polytube_max_strands || tube->strand_ptrs[layer] == nullptr) return;
  // Must precede the loop, which indexes offsets and animated by the size of widths.
  tube->fit_strands_to_points();
  polytube_strand& s = *tube->strand_ptrs[layer];
  const float radius = tube->tube_radius;

  std::memcpy(s.layer_parameters, d.layer_parameters, sizeof s.layer_parameters);
  s.base_a = d.width_a;
  s.base_b = d.width_b;
  s.width_scale_a = d.radius_factor;
  s.width_scale_b = d.width_factor;
  s.taper_end = 0;

  float cu = d.coord_u_start + draw() * d.coord_u_start_range;
  float cv = d.coord_v_start + draw() * d.coord_v_start_range;
  for (size_t k = 0; k < s.widths.size(); ++k) {
    polytube_pair& w = s.widths[k];
    s.offsets[k] = polytube_pair{cu, cv};
    const float out_a = (d.width_factor * w.a + radius * d.radius_factor) * (d.width_a + draw() * d.width_a_range);
    const float out_b = (d.width_factor * w.b + radius * d.radius_factor) * (d.width_b + draw() * d.width_b_range);
    s.animated[k] = polytube_pair{out_a, out_b};
    // Shrinking compounds over repeated set-ups: base 0.9, range 0.2 and draw 0.5 give 0.8, so
    // width 1 becomes 0.8, then 0.64 with equal draws.
    w.a *= d.shrink_base - draw() * d.shrink_a_range;
    w.b *= d.shrink_base - draw() * d.shrink_b_range;
    cu += d.coord_u_step + draw() * d.coord_u_step_range;
    cv += d.coord_v_step + draw() * d.coord_v_step_range;
  }

  s.layer_value = d.width_a_range;
  s.seed_a = tube_layer_random_word();
  s.seed_b = tube_layer_random_seed();

  // The layer's geometry follows the tube's radius; then its look.
  s.resize(tube->point_count(), radius);
  s.colour_end = d.colour_a;
  s.colour_start = d.colour_b;
  s.animated_flag = d.flag_a;
  s.v_window_back = d.flag_b;
  s.v_flip = d.flag_c;
  tube->extra_scene = 1;
}
