/*
 * Simulates a chain of points joined by springs. build lays out the points and the rest length and
 * clears drag and elasticity, so an owner sets those two after it and before step.
 * set_point_position marks a point as moved, and the next step uses the mark to keep that point's
 * earlier position for one frame. step then advances velocity and position in sub-steps, and
 * get_positions hands the result out.
 */
#include "ai/tentacle/engines/tentacle_rope.h"

#include <cmath>

#include "core/debug/debug.h"

namespace {

bool inside_limit(float v) { return v > -1e30f && v < 1e30f; }  // false for NaN too

bool finite_point(const vector3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

void tentacle_rope::build(const vector3d& start, const vector3d& end, const vector3d* points, uint32_t count,
                          float length, const vector3d& velocity_ramp, uint32_t root_word) {
  if (points == nullptr) count = 0;
  const uint32_t n = count + 2;
  float total = length;
  // The negated test sends a NaN length, like zero or a negative one, to the measured polyline.
  if (!(total > 0.0f)) {
    total = 0.0f;
    vector3d last = start;
    for (uint32_t i = 0; i < count; ++i) {
      total += vector3d_distance(points[i], last);
      last = points[i];
    }
    total += vector3d_distance(end, last);
  }
  // One spring fewer than points: (0,0,0), (0,3,0), (4,3,0), (4,0,0) measure 10 over three
  // springs, so each rests at 10/3.
  segment_length = total / static_cast<float>(count + 1);
  particles.clear();
  particles.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    tentacle_rope_particle p;
    p.lead = i == 0 ? root_word : 0;
    p.position = p.previous = i == 0 ? start : (i <= count ? points[i - 1] : end);
    p.velocity = vector3d_scale(velocity_ramp, t);
    p.force = vector3d(0.0f, 0.0f, 0.0f);
    p.pinned = i == 0 ? 1 : 0;
    p.moved = 0;
    particles.push_back(p);
  }
  drag = 0.0f;
  elasticity = 0.0f;
}

void tentacle_rope::set_total_length(float total) {
  const uint32_t n = count();
  if (total <= 0.0001f)
    segment_length = 0.0f;
  else if (n < 2)
    segment_length = total;
  else
    segment_length = total / static_cast<float>(n - 1);
}

float tentacle_rope::total_length() const {
  const uint32_t n = count();
  return n < 2 ? segment_length : segment_length * static_cast<float>(n - 1);
}

bool tentacle_rope::set_point_position(uint32_t index, const vector3d& p) {
  if (index >= count()) {
    debug_printf("tentacle_rope: point %u is outside the rope's %u points\n", index, count());
    return false;
  }
  if (!inside_limit(p.x) || !inside_limit(p.y) || !inside_limit(p.z)) {
    debug_printf("tentacle_rope: point %u refused an out-of-range position\n", index);
    return false;
  }
  tentacle_rope_particle& point = particles[index];
  // Two moves between steps leave previous at the first move's target, since each call saves the
  // position it replaces.
  point.previous = point.position;
  point.position = p;
  point.moved = 1;
  return true;
}

void tentacle_rope::step(float dt) {
  // Runs ahead of the early returns below, so the previous positions are refreshed even when
  // nothing is simulated.
  for (tentacle_rope_particle& p : particles) {
    if (p.pinned) continue;
    if (p.moved)
      p.moved = 0;  // the previous position keeps the value of the move
    else
      p.previous = p.position;
  }
  if (iterations < 1 || particles.empty()) return;
  if (!std::isfinite(dt) || dt <= 0.0f) return;
  if (dt > max_step) dt = max_step;
  int32_t steps = iterations;
  // The small slack keeps a rounding error from adding a sub-step: 1/30 s over 1/120 s stays 4
  // even if the quotient lands just above it. A 10 s frame needs 1200.
  const float needed = std::ceil(dt / max_sub_step - 1e-4f);
  if (needed > static_cast<float>(steps)) steps = static_cast<int32_t>(needed);
  const float h = dt / static_cast<float>(steps);

  const uint32_t n = count();
  std::vector<vector3d> start(n);
  for (int32_t s = 0; s < steps; ++s) {
    // Every velocity of the pass reads the positions of the sub-step's start.
    for (uint32_t i = 0; i < n; ++i) start[i] = particles[i].position;
    for (uint32_t i = 0; i < n; ++i) {
      tentacle_rope_particle& p = particles[i];
      if (p.pinned) continue;
      vector3d f = vector3d_add(vector3d_sub(gravity, vector3d_scale(p.velocity, drag)), p.force);
      for (int32_t side = -1; side <= 1; side += 2) {
        if ((side < 0 && i == 0) || (side > 0 && i + 1 == n)) continue;
        const vector3d d = vector3d_sub(start[i + side], start[i]);
        const float len = d.length();
        // d is not normalised, so the pull is divided by its length: at distance 3, rest 2 and
        // elasticity 1000, k is 1000/3 and k × d has size 1000. A compressed spring gives a
        // negative k and pushes.
        float k = (len - segment_length) * elasticity;
        if (len > 0.0001f) k /= len;
        f = vector3d_add_scaled(f, d, k);
      }
      p.velocity = vector3d_add_scaled(p.velocity, f, h);
    }
    for (uint32_t i = 0; i < n; ++i) {
      tentacle_rope_particle& p = particles[i];
      if (p.pinned) continue;
      // Uses the velocity just updated, not the one the sub-step began with.
      p.position = vector3d_add_scaled(p.position, p.velocity, h);
      // A point driven off to infinity (or fed a NaN force) comes to rest
      // where the sub-step found it, so the rest of the rope stays usable.
      if (!finite_point(p.position) || !finite_point(p.velocity)) {
        // If the sub-step already began at a non-finite position, the previous frame position is
        // the fallback.
        p.position = finite_point(start[i]) ? start[i] : p.previous;
        p.velocity = vector3d(0.0f, 0.0f, 0.0f);
      }
    }
  }
}

void tentacle_rope::get_positions(vector3d* root_out, vector3d* tip_out, vector3d* array_out,
                                  uint32_t count_out) const {
  const uint32_t n = count();
  for (uint32_t i = 0; i < n; ++i) {
    const vector3d& p = particles[i].position;
    if (i == 0) {
      if (root_out != nullptr) *root_out = p;
    } else if (i <= count_out) {
      // With four points and count_out 1, point 1 lands here, then points 2 and 3 both go to the
      // tip and 3 remains.
      if (array_out != nullptr) array_out[i - 1] = p;
    } else if (tip_out != nullptr) {
      *tip_out = p;
    }
  }
}
