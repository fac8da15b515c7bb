#include "ai/tentacle/engines/tentacle_rope.h"

#include <cmath>

void tentacle_rope::setup(const vector3d* points_in, uint32_t n, float length, const vector3d& gravity_vector) {
  particles.assign(n, tentacle_rope_particle{});
  float spacing = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    tentacle_rope_particle& p = particles[i];
    p.position = p.previous = points_in[i];
    p.velocity = p.force = vector3d(0.0f, 0.0f, 0.0f);
    p.pinned = 0;
    if (i > 0) spacing += vector3d_distance(points_in[i], points_in[i - 1]);
  }
  gravity = gravity_vector;
  if (length < 0.0f)
    segment_length = n > 1 ? spacing / static_cast<float>(n - 1) : 0.0f;
  else
    set_total_length(length);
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

void tentacle_rope::step(float dt) {
  if (particles.empty() || dt <= 0.0f) return;
  float keep = 1.0f - drag * dt * 0.1f;
  if (keep < 0.0f) keep = 0.0f;
  if (keep > 1.0f) keep = 1.0f;
  for (tentacle_rope_particle& p : particles) {
    if (p.pinned) {
      p.previous = p.position;
      continue;
    }
    const vector3d v = vector3d_scale(vector3d_sub(p.position, p.previous), keep);
    p.previous = p.position;
    p.position = vector3d_add(vector3d_add(p.position, v), vector3d_scale(gravity, dt * dt));
    p.velocity = vector3d_scale(v, 1.0f / dt);
  }
  const uint32_t n = count();
  for (int32_t k = 0; k < iterations; ++k) {
    for (uint32_t i = 0; i + 1 < n; ++i) {
      tentacle_rope_particle& a = particles[i];
      tentacle_rope_particle& b = particles[i + 1];
      const vector3d d = vector3d_sub(b.position, a.position);
      const float len = d.length();
      if (len <= 0.000001f || len <= segment_length) continue;  // a rope pulls, it never pushes
      const float excess = (len - segment_length) / len;
      const float wa = a.pinned ? 0.0f : (b.pinned ? 1.0f : 0.5f);
      const float wb = b.pinned ? 0.0f : (a.pinned ? 1.0f : 0.5f);
      a.position = vector3d_add_scaled(a.position, d, excess * wa);
      b.position = vector3d_add_scaled(b.position, d, -excess * wb);
    }
  }
}
