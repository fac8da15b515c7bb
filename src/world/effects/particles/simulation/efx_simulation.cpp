#include "world/effects/particles/simulation/efx_simulation.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/simulation/efx_random_table.h"

namespace {

using namespace fx_element_field;

// The per-particle path runs once for every particle of every instance each
// frame. At -m32 a double passed to a call goes on the stack, often as two
// 32-bit pushes that the callee reads back as one 64-bit load, which stalls;
// so the steps of one particle are folded into one body.
#define EFX_HOT inline __attribute__((always_inline))

const matrix4x4 identity_frame = [] {
  matrix4x4 m;
  m.set_identity();
  return m;
}();

// A particle's index is below 479 and its offsets below 39, so the table
// is read without wrapping; the wrap only guards a corrupt index.
EFX_HOT float rnd(uint32_t index) {
  return efx_random_table[index < static_cast<uint32_t>(efx_random_table_size) ? index
                                                                               : index % efx_random_table_size];
}

// floor through a 32-bit conversion: at -m32 without SSE4.1 the library's
// is a call that switches the x87 rounding mode.
EFX_HOT double fast_floor(double x) {
  if (!(x > -2147483648.0 && x < 2147483647.0)) return std::floor(x);
  const double t = static_cast<double>(static_cast<int32_t>(x));
  return t > x ? t - 1.0 : t;
}

// One particle over one step.
struct particle_context {
  FxInstance* instance;
  FxElement* element;
  uint32_t r;
  uint32_t frame_kind;
  const matrix4x4* frame;  // the instance's own, the identity, or special below
  matrix4x4 special;       // frame 0xC0's, built for the particle
  double birth;
  double life;
  double end;
  double gravity;  // units / s^2, downwards
  float world[3];
  float extra[3];
  bool rested;
  double rest_time;
  double random[3];  // entries r, r + 1, r + 2: the velocity ranges
  const float* samples;  // the element's velocity samples (null: none)
  int intervals;         // their interval count, at least 1
};

EFX_HOT void to_frame(const matrix4x4& frame, const float* world, float* out) {
  float d[3] = {world[0] - frame.m[3][0], world[1] - frame.m[3][1], world[2] - frame.m[3][2]};
  for (int k = 0; k < 3; ++k) out[k] = d[0] * frame.m[k][0] + d[1] * frame.m[k][1] + d[2] * frame.m[k][2];
}

EFX_HOT void from_frame(const matrix4x4& frame, const float* local, float* out) {
  for (int k = 0; k < 3; ++k)
    out[k] = local[0] * frame.m[0][k] + local[1] * frame.m[1][k] + local[2] * frame.m[2][k] + frame.m[3][k];
}

EFX_HOT void in_axes(const matrix4x4& frame, const double* v, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = v[0] * frame.m[0][k] + v[1] * frame.m[1][k] + v[2] * frame.m[2][k];
}

// The instance's frames are read where they lie: nothing the particle step
// does changes its own instance's transforms.
EFX_HOT void element_frame(const FxInstance* instance, const FxElement& element, uint32_t kind, uint32_t r,
                           bool previous, particle_context& c) {
  switch (kind) {
    case fx_element_flags::frame_transform:
      c.frame = &instance->transform;
      break;
    case fx_element_flags::frame_target:
      c.frame = previous ? &instance->previous_transform : &instance->target_transform;
      break;
    case fx_element_flags::frame_special:
      efx_particle_frame(element, instance->target_transform, nullptr, r, c.special);
      c.frame = &c.special;
      break;
    default:
      c.frame = &identity_frame;
  }
}

EFX_HOT void build_context(FxInstance* instance, FxElement& element, uint32_t emission, int32_t birth,
                   const float* position, const float* extra, bool previous_frame, particle_context& c) {
  c.instance = instance;
  c.element = &element;
  c.r = efx_random_index(instance, element, emission, birth);
  c.random[0] = rnd(c.r);
  c.random[1] = rnd(c.r + 1);
  c.random[2] = rnd(c.r + 2);
  c.samples = static_cast<const float*>(element.velocity_samples);
  c.intervals = element.velocity_interval_count ? element.velocity_interval_count : 1;
  c.frame_kind = element.flags & fx_element_flags::frame_mask;
  element_frame(instance, element, c.frame_kind, c.r, previous_frame, c);
  c.birth = birth;
  c.life = efx_element_life(element, c.r);
  c.end = c.birth + c.life;
  c.gravity = (static_cast<double>(efx_element_float(element, gravity)) +
               rnd(c.r + 15) * efx_element_float(element, gravity_range)) *
              efx_gravity;
  if (c.frame_kind == 0) {
    std::memcpy(c.world, position, sizeof c.world);
  } else {
    from_frame(*c.frame, position, c.world);
  }
  if (extra != nullptr) {
    std::memcpy(c.extra, extra, sizeof c.extra);
  } else {
    c.extra[0] = c.extra[1] = c.extra[2] = 0.0f;
  }
  c.rested = false;
}

struct dvec {
  double x, y, z;
};

// Where one step falls on the velocity curve; both blocks share it.
struct curve_span {
  bool empty;
  int i0, i1;
  double f0, f1;
};

EFX_HOT curve_span span_of(const particle_context& c, double t_prev, double t) {
  curve_span span;
  span.empty = true;
  if (c.samples == nullptr || !(c.life > 0.0)) return span;
  const int n = c.intervals;
  double u0 = (t_prev - c.birth) / c.life, u1 = (t - c.birth) / c.life;
  if (u0 < 0.0) u0 = 0.0;
  if (u1 > 1.0) u1 = 1.0;
  if (!(u1 > u0)) return span;
  // 0 <= u0 < u1 <= 1 here, so n u0 and n u1 lie in 0..n and truncation
  // is their floor.
  span.empty = false;
  if (n == 1) {
    // One interval (most curves): the fractions are the ages themselves.
    span.i0 = span.i1 = 0;
    span.f0 = u0;
    span.f1 = u1;
    return span;
  }
  const double x0 = n * u0, x1 = n * u1;
  int i0 = static_cast<int>(x0);
  int i1 = static_cast<int>(x1);
  if (i1 < x1) ++i1;
  --i1;
  if (i0 > n - 1) i0 = n - 1;
  if (i1 < i0) i1 = i0;
  span.i0 = i0;
  span.i1 = i1;
  span.f0 = n * u0 - i0;
  span.f1 = n * u1 - i1;
  return span;
}

// A sample's velocity of one block and part: base + range x the particle's
// three random values.
EFX_HOT dvec sample_velocity(const float* s, const double* rv) {
  return {static_cast<double>(s[0]) + rv[0] * s[3], static_cast<double>(s[1]) + rv[1] * s[4],
          static_cast<double>(s[2]) + rv[2] * s[5]};
}

// The displacement of one velocity block over a step: the curve of linear
// pieces between samples, measured with the whole life as the time scale,
// so a long step costs what a short one does.
EFX_HOT dvec curve_displacement(const particle_context& c, int block, const curve_span& span) {
  dvec out{0.0, 0.0, 0.0};
  if (span.empty) return out;
  const float* samples = c.samples + block * 12;
  const double life = c.life;
  auto piece = [&](int i, double fa, double fb) {
    const double a = (fb * fb - fa * fa) * life / 2.0;
    const double b = (fb - fa) * life - a;
    const dvec v0 = sample_velocity(samples + i * 24, c.random);
    const dvec v1 = sample_velocity(samples + (i + 1) * 24, c.random);
    out.x += v0.x * b + v1.x * a;
    out.y += v0.y * b + v1.y * a;
    out.z += v0.z * b + v1.z * a;
  };
  if (span.i0 == span.i1) {
    piece(span.i0, span.f0, span.f1);
    return out;
  }
  piece(span.i0, span.f0, 1.0);
  for (int i = span.i0 + 1; i < span.i1; ++i) {
    const dvec mean = sample_velocity(samples + i * 24 + 6, c.random);
    out.x += mean.x * life;
    out.y += mean.y * life;
    out.z += mean.z * life;
  }
  piece(span.i1, 0.0, span.f1);
  return out;
}

EFX_HOT void attraction(const particle_context& c, const float* p, double* a) {
  a[0] = a[1] = a[2] = 0.0;
  const float strength = efx_element_float(*c.element, attractor_strength);
  if (strength == 0.0f) return;
  float target[3];
  std::memcpy(target, reinterpret_cast<const uint8_t*>(c.element) + attractor, sizeof target);
  const double d[3] = {target[0] - p[0], target[1] - p[1], target[2] - p[2]};
  const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (squared < 0.001) return;
  for (int k = 0; k < 3; ++k) a[k] = d[k] * strength / squared;
}

// Two floats of a record widened to two doubles in one register.
EFX_HOT __m128d load_pair(const float* p) {
  return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
}
EFX_HOT void store_pair(float* p, __m128d v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v)); }

// The free step of an element that moves in world space only, without
// attraction: most elements. x and y go two lanes at a time and z alone;
// every lane does the scalar step's operations in the same order, so the
// results are the same to the bit.
EFX_HOT void free_step_world(particle_context& c, double t_prev, double t, double dt, bool curve,
                             bool with_gravity) {
  const __m128d carried = load_pair(c.extra);
  const double cz = c.extra[2];
  __m128d w = load_pair(c.world);
  double wz = c.world[2];
  if (curve && (c.element->flags & fx_element_flags::world_space_velocity)) {
    const curve_span span = span_of(c, t_prev, t);
    __m128d d = _mm_setzero_pd();
    double dz = 0.0;
    if (!span.empty) {
      const float* samples = c.samples + 12;
      const __m128d rv = _mm_loadu_pd(c.random);
      const double rz = c.random[2];
      const double life = c.life;
      auto sample = [&](const float* at, __m128d& xy, double& z) {
        xy = _mm_add_pd(load_pair(at), _mm_mul_pd(rv, load_pair(at + 3)));
        z = static_cast<double>(at[2]) + rz * at[5];
      };
      auto piece = [&](int i, double fa, double fb) {
        const double a = (fb * fb - fa * fa) * life / 2.0;
        const double b = (fb - fa) * life - a;
        __m128d v0, v1;
        double z0, z1;
        sample(samples + i * 24, v0, z0);
        sample(samples + (i + 1) * 24, v1, z1);
        d = _mm_add_pd(d, _mm_add_pd(_mm_mul_pd(v0, _mm_set1_pd(b)), _mm_mul_pd(v1, _mm_set1_pd(a))));
        dz += z0 * b + z1 * a;
      };
      if (span.i0 == span.i1) {
        piece(span.i0, span.f0, span.f1);
      } else {
        piece(span.i0, span.f0, 1.0);
        for (int i = span.i0 + 1; i < span.i1; ++i) {
          __m128d mean;
          double mz;
          sample(samples + i * 24 + 6, mean, mz);
          d = _mm_add_pd(d, _mm_mul_pd(mean, _mm_set1_pd(life)));
          dz += mz * life;
        }
        piece(span.i1, 0.0, span.f1);
      }
    }
    w = _mm_add_pd(w, d);
    wz += dz;
  }
  w = _mm_add_pd(w, _mm_mul_pd(carried, _mm_set1_pd(dt)));
  wz += cz * dt;
  __m128d e = carried;
  if (with_gravity) {
    // Only y falls; x takes away a zero, which leaves it as it was.
    const double fall = c.gravity * dt;
    e = _mm_sub_pd(e, _mm_set_pd(fall, 0.0));
    w = _mm_sub_pd(w, _mm_set_pd(fall * dt / 2.0, 0.0));
  }
  store_pair(c.world, w);
  c.world[2] = static_cast<float>(wz);
  store_pair(c.extra, e);
  c.extra[2] = static_cast<float>(cz);
}

// The free step of the other elements (attraction, or a velocity in the
// frame's axes): out of the common step's body, its times passed by address
// (at -m32 a double argument goes through the stack anyway).
__attribute__((noinline)) void free_step_general(particle_context& c, const double* times, bool curve,
                                                 bool with_gravity) {
  const double t_prev = times[0], t = times[1], dt = times[2];
  const double cx = c.extra[0], cy = c.extra[1], cz = c.extra[2];
  double wx = c.world[0], wy = c.world[1], wz = c.world[2];
  double ex = cx, ey = cy, ez = cz;
  const uint32_t flags = c.element->flags;
  if (flags & fx_element_flags::attract_in_frame) {
    float local[3];
    to_frame(*c.frame, c.world, local);
    double a[3], aw[3];
    attraction(c, local, a);
    in_axes(*c.frame, a, aw);
    wx += aw[0] * dt * dt / 2.0;
    wy += aw[1] * dt * dt / 2.0;
    wz += aw[2] * dt * dt / 2.0;
    ex += aw[0] * dt;
    ey += aw[1] * dt;
    ez += aw[2] * dt;
  }
  if (curve && (flags & (fx_element_flags::frame_space_velocity | fx_element_flags::world_space_velocity))) {
    const curve_span span = span_of(c, t_prev, t);
    if (flags & fx_element_flags::frame_space_velocity) {
      const dvec d = curve_displacement(c, 0, span);
      const float(*m)[4] = c.frame->m;
      wx += d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0];
      wy += d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1];
      wz += d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2];
    }
    if (flags & fx_element_flags::world_space_velocity) {
      const dvec d = curve_displacement(c, 1, span);
      wx += d.x;
      wy += d.y;
      wz += d.z;
    }
  }
  if (flags & fx_element_flags::attract_in_world) {
    const float here[3] = {static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz)};
    double a[3];
    attraction(c, here, a);
    wx += a[0] * dt * dt / 2.0;
    wy += a[1] * dt * dt / 2.0;
    wz += a[2] * dt * dt / 2.0;
    ex += a[0] * dt;
    ey += a[1] * dt;
    ez += a[2] * dt;
  }
  // The velocity carried into the step moves the particle; what the step
  // adds was already integrated above.
  wx += cx * dt;
  wy += cy * dt;
  wz += cz * dt;
  if (with_gravity) {
    ey -= c.gravity * dt;
    wy -= c.gravity * dt * dt / 2.0;
  }
  c.world[0] = static_cast<float>(wx);
  c.world[1] = static_cast<float>(wy);
  c.world[2] = static_cast<float>(wz);
  c.extra[0] = static_cast<float>(ex);
  c.extra[1] = static_cast<float>(ey);
  c.extra[2] = static_cast<float>(ez);
}

// The free step from t_prev to t: attraction, the curve, then the extra
// velocity and gravity. Kept in scalars: the step's few sums would
// otherwise go through arrays on the stack.
EFX_HOT void free_step(particle_context& c, double t_prev, double t, bool curve, bool with_gravity) {
  const double dt = (t - t_prev) * 0.001;
  if (!(dt > 0.0)) return;
  if (!(c.element->flags & (fx_element_flags::attract_in_frame | fx_element_flags::attract_in_world |
                            fx_element_flags::frame_space_velocity))) {
    free_step_world(c, t_prev, t, dt, curve, with_gravity);
    return;
  }
  const double times[3] = {t_prev, t, dt};
  free_step_general(c, times, curve, with_gravity);
}

// Reached once in a particle's life: out of the step's body.
__attribute__((noinline)) uint8_t rest_age_at(const particle_context& c, double age) {
  double value = std::ceil(255.0 * age / c.life - 0.25);
  if (value < 0.0) value = 0.0;
  if (value > 254.0) value = 254.0;
  return static_cast<uint8_t>(value);
}

// A follow-up at the particle, with the frame's axes, or y along a normal.
void transform_at(const particle_context& c, const float* normal, matrix4x4& out) {
  out = *c.frame;
  if (normal != nullptr) {
    vector4 y(normal[0], normal[1], normal[2], 0.0f), x;
    efx_perpendicular(y, x);
    out.from_rows(x, y, vector4(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x, 0.0f),
                  vector4(0, 0, 0, 1));
  }
  for (int k = 0; k < 3; ++k) out.m[3][k] = c.world[k];
  out.m[3][3] = 1.0f;
}

void spawn_follow_up(efx_state* state, const particle_context& c, const FxReference& effect, double time,
                     const float* normal) {
  if (effect.pointer == nullptr) return;
  matrix4x4 at;
  transform_at(c, normal, at);
  efx_spawn_child_effect(state, c.instance, static_cast<FxEffect*>(effect.pointer), time, at);
}

// The plane test of a move given by value; the segment is written only on
// a hit, so a step that hits nothing keeps its move in registers.
EFX_HOT bool plane_collision_test(const efx_state* state, const float* start_in, const float* move_in, float radius,
                                  efx_segment* path) {
  int count = state->collision_plane_count;
  if (count > 6) count = 6;
  if (count <= 0) return false;
  float start[3] = {start_in[0], start_in[1], start_in[2]};
  float move[3] = {move_in[0], move_in[1], move_in[2]};
  int order[6];
  order[0] = 0;
  // The nearest plane first; the particle generators set only one.
  if (count > 1) {
    float s[6];
    for (int i = 0; i < count; ++i) {
      const float* p = state->collision_planes[i];
      s[i] = p[0] * start[0] + p[1] * start[1] + p[2] * start[2] - p[3];
      order[i] = i;
    }
    for (int i = 1; i < count; ++i)
      for (int j = i; j > 0 && std::fabs(s[order[j]]) < std::fabs(s[order[j - 1]]); --j)
        std::swap(order[j], order[j - 1]);
  }
  bool hit = false;
  double fraction = 1.0;
  constexpr float on_plane = 1e-6f;
  for (int o = 0; o < count; ++o) {
    const float* p = state->collision_planes[order[o]];
    const float si = p[0] * start[0] + p[1] * start[1] + p[2] * start[2] - p[3];
    const float end[3] = {start[0] + move[0], start[1] + move[1], start[2] + move[2]};
    const float gap = si - radius;
    if (gap < -on_plane) {
      // Starting inside: out along the normal by a little more than the
      // overlap; the end stays, so this plane reports no hit.
      const float push = gap * 1.001f;
      for (int k = 0; k < 3; ++k) {
        start[k] -= p[k] * push;
        move[k] = end[k] - start[k];
      }
    }
    const float ei = p[0] * end[0] + p[1] * end[1] + p[2] * end[2] - p[3];
    if (ei - radius <= 0.0f && si != ei) {
      float f = gap / (si - ei);
      // A start on the plane (a particle that has just bounced there) moving
      // in hits at once; otherwise it could never come to rest and would
      // sink through on its next step.
      if (gap >= -on_plane && f < 0.0f) f = 0.0f;
      if (f >= 0.0f && f < 1.0f && (f > 0.0f || gap < on_plane)) {
        hit = true;
        std::memcpy(path->normal, p, sizeof path->normal);
        path->distance = p[3];
        fraction *= f;
        for (int k = 0; k < 3; ++k) move[k] *= f;
      }
    }
  }
  if (!hit) return false;
  // The hit is start + move x fraction, fraction of the whole step (the
  // move is kept whole when the hit is at its very start).
  path->fraction = static_cast<float>(fraction);
  path->radius = radius;
  for (int k = 0; k < 3; ++k) {
    path->start[k] = start[k];
    path->move[k] = fraction > 0.0 ? static_cast<float>(move[k] / fraction) : move_in[k];
  }
  return true;
}

// The default test is taken inline; another installed test is called with
// the move laid in the segment.
EFX_HOT bool collision_hit(efx_state* state, const float* start, const float* move, float radius,
                           efx_segment* path) {
  const efx_collision_test_fn test = state->collision_test;
  if (test == efx_plane_collision_test) return plane_collision_test(state, start, move, radius, path);
  if (test == nullptr) return false;
  for (int k = 0; k < 3; ++k) {
    path->start[k] = start[k];
    path->move[k] = move[k];
  }
  path->radius = radius;
  return test(state, path);
}


enum class step_result { moving, rested, died };

// What a hit leaves the sub-step with: go on from *t (the hit's time), or
// end the step with the result.
enum class hit_outcome { go_on, moving, rested, died };

// A hit of the sub-step t .. t_end: the particle goes back to it, then dies,
// comes to rest or bounces. Most steps hit nothing, so this stays out of the
// step's body (a hit costs a call; the body keeps its registers).
__attribute__((noinline)) hit_outcome handle_hit(efx_state* state, particle_context& c, const efx_segment& path,
                                                  const float* centre, double* t_io, const double* t_end_in) {
  const FxElement& e = *c.element;
  const double t = *t_io, t_end = *t_end_in;
  const float* n = path.normal;
  if (n[1] > 0.7f) c.rested = true;
  for (int k = 0; k < 3; ++k) c.world[k] = path.start[k] + path.move[k] * path.fraction - centre[k];
  const double th = t + fast_floor((t_end - t) * path.fraction);
  if ((e.flags & fx_element_flags::dies_on_collision) || th == c.end) {
    spawn_follow_up(state, c, e.collision_effect, th, n);
    return (e.flags & fx_element_flags::dies_on_collision) ? hit_outcome::died : hit_outcome::moving;
  }
  // The step's gravity after the hit is taken back; the free step from
  // the hit gives it again.
  c.extra[1] += static_cast<float>(c.gravity * 0.001 * (t_end - th));
  vector4 v;
  efx_velocity_at(e, c.r, static_cast<float>(c.life), static_cast<float>(th - c.birth), *c.frame,
                  vector4(c.extra[0], c.extra[1], c.extra[2], 0.0f), v);
  const float scale = efx_element_float(e, restitution) + rnd(c.r + 16) * efx_element_float(e, restitution_range);
  const vector4 vs(v.x * scale, v.y * scale, v.z * scale, 0.0f);
  const float speed2 = v.x * v.x + v.y * v.y + v.z * v.z;
  const float scaled2 = vs.x * vs.x + vs.y * vs.y + vs.z * vs.z;
  if (e.collision_effect.hash != 0 && speed2 > 1.0f) spawn_follow_up(state, c, e.collision_effect, th, n);
  if (th == t && scaled2 <= 1.0f && n[1] > 0.7f) {
    c.rest_time = th;
    return hit_outcome::rested;
  }
  const float dot = n[0] * vs.x + n[1] * vs.y + n[2] * vs.z;
  const float reflected[3] = {vs.x - 2 * dot * n[0], vs.y - 2 * dot * n[1], vs.z - 2 * dot * n[2]};
  c.extra[0] += reflected[0] - v.x;
  c.extra[1] += reflected[1] - v.y;
  c.extra[2] += reflected[2] - v.z;
  *t_io = th;
  return hit_outcome::go_on;
}

// Sub-steps of at most 50 ms against the collision test.
EFX_HOT step_result move_colliding(efx_state* state, particle_context& c, double t0, double t1) {
  const FxElement& e = *c.element;
  const float centre[3] = {(e.collision_min[0] + e.collision_max[0]) / 2.0f,
                           (e.collision_min[1] + e.collision_max[1]) / 2.0f,
                           (e.collision_min[2] + e.collision_max[2]) / 2.0f};
  const float radius = (e.collision_max[0] - e.collision_min[0]) / 2.0f;
  for (double t = t0; t < t1;) {
    const double t_end = t + efx_collision_step_ms < t1 ? t + efx_collision_step_ms : t1;
    // A particle caught between planes could bounce without end inside one
    // sub-step; after a few hits the rest of it is given up.
    for (int hits = 0; t < t_end; ++hits) {
      const float old[3] = {c.world[0], c.world[1], c.world[2]};
      c.rested = false;
      free_step(c, t, t_end, true, true);
      const float start[3] = {old[0] + centre[0], old[1] + centre[1], old[2] + centre[2]};
      const float move[3] = {c.world[0] - old[0], c.world[1] - old[1], c.world[2] - old[2]};
      efx_segment path;
      if (hits >= 8 || !collision_hit(state, start, move, radius, &path)) {
        t = t_end;
        break;
      }
      switch (handle_hit(state, c, path, centre, &t, &t_end)) {
        case hit_outcome::go_on:
          continue;
        case hit_outcome::moving:
          return step_result::moving;
        case hit_outcome::rested:
          return step_result::rested;
        case hit_outcome::died:
          return step_result::died;
      }
    }
  }
  return step_result::moving;
}

__attribute__((noinline)) void die(efx_state* state, particle_context& c, double t0) {
  spawn_follow_up(state, c, c.element->death_effect, std::trunc(t0), nullptr);
}

}  // namespace

bool efx_plane_collision_test(efx_state* state, efx_segment* path) {
  const float start[3] = {path->start[0], path->start[1], path->start[2]};
  const float move[3] = {path->move[0], path->move[1], path->move[2]};
  return plane_collision_test(state, start, move, path->radius, path);
}

namespace {

// A path effect's emissions along the particle's move of the step.
__attribute__((noinline)) void emit_along_path(efx_state* state, const particle_context& c, FxParticle* particle,
                                               const float* before, const double* times) {
  efx_particle_context path;
  path.instance = c.instance;
  path.element = c.element;
  path.random_index = c.r;
  path.from = *c.frame;
  path.to = *c.frame;
  for (int k = 0; k < 3; ++k) {
    path.from.m[3][k] = before[k];
    path.to.m[3][k] = c.world[k];
  }
  path.t0 = times[0];
  path.t1 = times[1];
  particle->path_phase = FX_ProcessEmitting(state, &path, particle->path_phase);
}

EFX_HOT bool update_particle(efx_state* state, FxInstance* instance, FxParticle* particle, double t0, double t1) {
  FxElement& element = instance->definition->elements[particle->element];
  // A mark particle whose record was recycled for another emission dies.
  if (element.type == fx_element_mark && !efx_mark_owned_by(particle->per_type & 0xFFFFu, particle)) return false;
  particle_context c;
  build_context(instance, element, particle->emission, particle->birth_ms, particle->position,
                particle->extra_velocity, false, c);
  if (t1 < c.birth) return true;
  if (t0 < c.birth) t0 = c.birth;
  const bool has_path = element.path_effect.hash != 0;
  // A life of 0 or less has no span to move over: the particle dies at once
  // where it is born.
  bool dies_after = false;
  if (!(c.life > 0.0) || (c.end <= t1 && !has_path) || (!(t1 > t0) && c.end <= t0)) {
    if (c.frame_kind == fx_element_flags::frame_target) {
      element_frame(instance, element, c.frame_kind, c.r, true, c);
      from_frame(*c.frame, particle->position, c.world);
    }
    die(state, c, t0);
    return false;
  }
  if (c.end <= t1) {
    t1 = c.end;
    dies_after = true;
  }
  if (!(t1 > t0)) {
    if (!dies_after) return true;
    die(state, c, t0);
    return false;
  }
  const float before[3] = {c.world[0], c.world[1], c.world[2]};
  const uint32_t flags = element.flags;
  const bool collides = flags & fx_element_flags::collides;
  step_result result = step_result::moving;
  if (collides) {
    if (particle->rest_age == 0xFF) result = move_colliding(state, c, t0, t1);
  } else if (flags & (fx_element_flags::frame_space_velocity | fx_element_flags::world_space_velocity)) {
    free_step(c, t0, t1, true, true);
  } else {
    free_step(c, t0, t1, false, false);
  }
  if (has_path && result != step_result::died) {
    const double times[2] = {t0, t1};
    emit_along_path(state, c, particle, before, times);
  }
  if (result == step_result::died || dies_after) {
    die(state, c, t0);
    return false;
  }
  if (c.frame_kind == 0) {
    std::memcpy(particle->position, c.world, sizeof particle->position);
  } else {
    to_frame(*c.frame, c.world, particle->position);
  }
  std::memcpy(particle->extra_velocity, c.extra, sizeof c.extra);
  particle->simulated_ms = static_cast<int32_t>(t1);
  const float* camera = state->current_view.camera.m[3];
  const double dx = c.world[0] - camera[0], dy = c.world[1] - camera[1], dz = c.world[2] - camera[2];
  const double key = (dx * dx + dy * dy + dz * dz) * 128.0;
  particle->sort_key = key >= 2147483647.0 ? 0x7FFFFFFF : static_cast<int32_t>(key);
  if (particle->rest_age == 0xFF) {
    if (result == step_result::rested) {
      particle->rest_age = rest_age_at(c, c.rest_time - c.birth);
    } else if ((!collides || c.rested) && before[0] == c.world[0] && before[1] == c.world[1] &&
               before[2] == c.world[2]) {
      // Still (a colliding particle only when its step ended on a floor).
      particle->rest_age = rest_age_at(c, t1 - c.birth);
    }
  }
  return true;
}

}  // namespace

bool efx_update_particle(efx_state* state, FxInstance* instance, FxParticle* particle, double t0, double t1) {
  return update_particle(state, instance, particle, t0, t1);
}

void efx_remove_particle(efx_state* state, uint16_t link, FxInstance* instance, int list) {
  FxParticle* particle = efx_particle_at(state, link);
  if (particle == nullptr) return;
  uint16_t* head = list == efx_list_sprites ? &instance->sprite_list : &instance->other_list;
  if (FxParticle* previous = efx_particle_at(state, particle->previous)) {
    previous->next = particle->next;
  } else {
    *head = particle->next;
  }
  if (FxParticle* next = efx_particle_at(state, particle->next)) next->previous = particle->previous;
  if (list == efx_list_sprites && instance->sprite_cursor == link) instance->sprite_cursor = particle->next;
  if (instance->definition->elements[particle->element].type == fx_element_mark)
    efx_mark_release_owned(particle->per_type & 0xFFFFu, particle);
  efx_pool_push(reinterpret_cast<void**>(&state->free_particles), particle);
  __atomic_sub_fetch(&state->particles_in_use, 1, __ATOMIC_SEQ_CST);
  efx_instance_unref(instance);
}

EFX_SSE_ARGS void efx_update_particle_list(efx_state* state, FxInstance* instance, double t0, double t1,
                                           uint16_t stop, int list) {
  uint16_t* head = list == efx_list_sprites ? &instance->sprite_list : &instance->other_list;
  uint16_t from = *head;
  uint16_t limit = stop;
  for (int pass = 0; pass < efx_particle_capacity; ++pass) {
    uint16_t first = from;
    for (uint16_t link = from; link != limit && link != efx_no_link;) {
      FxParticle* particle = efx_particle_at(state, link);
      const uint16_t next = particle->next;
      if (!update_particle(state, instance, particle, t0, t1)) {
        if (link == first) first = next;
        efx_remove_particle(state, link, instance, list);
      }
      link = next;
    }
    // Particles put at the head during the pass get a pass of their own.
    if (*head == first) return;
    limit = first;
    from = *head;
  }
}

void efx_remove_trail_point(efx_state* state, uint16_t link, FxInstance* instance, FxTrail* trail) {
  FxTrailPoint* point = efx_trail_point_at(state, link);
  if (point == nullptr || trail->first_point != link) return;
  trail->first_point = point->next;
  if (trail->last_point == link) trail->last_point = efx_no_link;
  std::memset(point, 0, sizeof *point);
  efx_pool_push(reinterpret_cast<void**>(&state->free_trail_points), point);
  __atomic_sub_fetch(&state->trail_points_in_use, 1, __ATOMIC_SEQ_CST);
  efx_instance_unref(instance);
}

namespace {

// A trail point ages like a particle of its element in world space: the
// velocity curve and gravity in closed form from its birth.
bool update_trail_point(efx_state*, FxInstance* instance, FxElement& element, FxTrailPoint* point, double t0,
                        double t1) {
  particle_context c;
  build_context(instance, element, point->counter, point->birth_ms, point->position, nullptr, false, c);
  c.frame_kind = 0;
  c.frame = &identity_frame;
  std::memcpy(c.world, point->position, sizeof c.world);
  const bool alive = c.end > t0 || element.path_effect.hash != 0;
  if (t0 < c.birth) t0 = c.birth;
  if (t1 > c.end) t1 = c.end;
  if (alive && t1 > t0 &&
      (element.flags & (fx_element_flags::frame_space_velocity | fx_element_flags::world_space_velocity))) {
    free_step(c, t0, t1, true, false);
    const double a0 = (t0 - c.birth) * 0.001, a1 = (t1 - c.birth) * 0.001;
    c.world[1] -= static_cast<float>(c.gravity * (a1 * a1 - a0 * a0) / 2.0);
    std::memcpy(point->position, c.world, sizeof c.world);
  }
  return alive;
}

int8_t pack(float v) {
  float scaled = v * 127.0f;
  return static_cast<int8_t>(scaled > 127.0f ? 127.0f : (scaled < -128.0f ? -128.0f : scaled));
}

}  // namespace

void efx_update_trail(efx_state* state, FxInstance* instance, FxTrail* trail, double t0, double t1,
                      float path_length, uint16_t start, uint16_t stop, const matrix4x4& target) {
  FxElement& element = instance->definition->elements[trail->element];
  uint16_t link = start == efx_no_link ? trail->first_point : start;
  while (link != efx_no_link && link != stop) {
    FxTrailPoint* point = efx_trail_point_at(state, link);
    point->sim_state = update_trail_point(state, instance, element, point, t0, t1) ? 0 : 1;
    link = point->next;
  }
  if (start != efx_no_link || stop != efx_no_link) return;
  // One dead point stays before the first living one, so drawing can close
  // the trail at the moment of its death.
  for (;;) {
    FxTrailPoint* first = efx_trail_point_at(state, trail->first_point);
    if (first == nullptr || first->sim_state == 0) break;
    FxTrailPoint* second = efx_trail_point_at(state, first->next);
    if (second == nullptr) {
      efx_remove_trail_point(state, trail->first_point, instance, trail);  // every point died
      return;
    }
    if (second->sim_state == 0) break;
    efx_remove_trail_point(state, trail->first_point, instance, trail);
  }
  FxTrailPoint* last = efx_trail_point_at(state, trail->last_point);
  if (last == nullptr || !(__atomic_load_n(&instance->refs, __ATOMIC_ACQUIRE) & efx_refs_self)) return;
  // While it emits, the trail's end stays at the emitter.
  last->birth_ms = static_cast<int32_t>(t1);
  last->path_length = path_length;
  trail->path_length = path_length;
  last->sim_state = 0;
  const uint32_t r = efx_random_index(instance, element, last->counter, last->birth_ms);
  vector4 p;
  efx_spawn_origin(target, element, r, p);
  vector4 d(0.0f, 0.0f, 0.0f, 0.0f);
  efx_spawn_offset(target, element, r, d);
  last->position[0] = p.x + d.x;
  last->position[1] = p.y + d.y;
  last->position[2] = p.z + d.z;
  for (int k = 0; k < 3; ++k) {
    last->axes[k] = pack(target.m[0][k]);
    last->axes[3 + k] = pack(target.m[1][k]);
  }
}
