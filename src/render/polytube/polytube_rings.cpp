#include "render/polytube/polytube_rings.h"

#include <cmath>

#include "core/math/scalar/saturating_trunc.h"
#include "core/math/vector4.h"

namespace {

vector4 cross(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
vector4 from3(const float v[3]) { return vector4(v[0], v[1], v[2], 0.0f); }
void to3(float out[3], const vector4& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

// The int32 truncation's low 16 bits: a value past the range wraps as the
// 16-bit store of the 32-bit conversion does.
uint16_t low16(float value) { return static_cast<uint16_t>(static_cast<uint32_t>(truncate_like_x86(value))); }

// c + a b + n_scale n per component in double, rounded to float, then to
// centimetres.
void put_position(polytube_ring_vertex& out, const float c[3], float a, const vector4& b, float n_scale,
                  const vector4& n) {
  const float* bv = &b.x;
  const float* nv = &n.x;
  int16_t* p[3] = {&out.x, &out.y, &out.z};
  for (int i = 0; i < 3; ++i) {
    const float at = static_cast<float>(double{c[i]} + double{a} * bv[i] + double{n_scale} * nv[i]);
    *p[i] = static_cast<int16_t>(low16(at * 100.0f));
  }
}

}  // namespace

void polytube_add_ring(polytube_ring_builder& builder, const float q[3], const float up[3]) {
  if (builder.point_count == 0) {
    for (int i = 0; i < 3; ++i) builder.last_point[i] = q[i], builder.last_normal[i] = up[i];
    builder.last_v = builder.start_v;
    builder.frame_built = false;
    return;
  }
  const vector4 d(q[0] - builder.last_point[0], q[1] - builder.last_point[1], q[2] - builder.last_point[2], 0.0f);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A point on the last one has no direction to build a ring along.
  if (!(length > 0.0f)) return;
  const float inverse = 1.0f / length;
  const vector4 t(d.x * inverse, d.y * inverse, d.z * inverse, 0.0f);

  if (!builder.frame_built) {
    const vector4 b = vector4_normalize3(cross(t, from3(builder.last_normal)));
    to3(builder.last_binormal, b);
    to3(builder.last_normal, cross(b, t));
    builder.last_v = builder.start_v;
    builder.frame_built = true;
  }
  const vector4 b_next = vector4_normalize3(cross(t, from3(up)));
  const vector4 n_next = cross(b_next, t);
  const float v_next = builder.v_per_metre * length + builder.last_v;

  polytube_output& out = *builder.output;
  const uint32_t k = builder.profile != nullptr ? builder.profile->count - 1u : ~0u;
  const float du = 1.0f / static_cast<float>(k);
  if (out.vertex_count > 0) {
    *out.indices++ = static_cast<uint16_t>(out.vertex_count - 1);
    *out.indices++ = static_cast<uint16_t>(out.vertex_count);
  }
  if (builder.profile != nullptr && builder.profile->count > 0) {
    const vector4 b_last = from3(builder.last_binormal), n_last = from3(builder.last_normal);
    const uint16_t v_last_word = low16(builder.last_v * 1024.0f);
    const uint16_t v_next_word = low16(v_next * 1024.0f);
    float u = 0.0f;
    for (uint32_t i = 0; i < builder.profile->count; ++i) {
      const float a = builder.profile->pairs[i][0], bn = builder.profile->pairs[i][1];
      const uint16_t u_word = low16(u * 1024.0f);
      polytube_ring_vertex& near = *out.vertices++;
      put_position(near, builder.last_point, a, b_last, bn, n_last);
      near.colour = builder.colour, near.u = u_word, near.v = v_last_word;
      *out.indices++ = static_cast<uint16_t>(out.vertex_count++);
      polytube_ring_vertex& far = *out.vertices++;
      put_position(far, q, a, b_next, bn, n_next);
      far.colour = builder.colour, far.u = u_word, far.v = v_next_word;
      *out.indices++ = static_cast<uint16_t>(out.vertex_count++);
      u = u + du;
    }
  }
  for (int i = 0; i < 3; ++i) builder.last_point[i] = q[i];
  to3(builder.last_normal, n_next);
  to3(builder.last_binormal, b_next);
  builder.last_v = v_next;
}
