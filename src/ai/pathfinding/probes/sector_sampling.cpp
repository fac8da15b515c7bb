/*
 * Draws random positions in an angular band around a centre and tests whether a given position
 * lies in such a band. Both directions of work build the same frame from axis and reference and
 * take the band's edges from the same helper, which keeps sampler and membership test in step. The
 * slot functions turn a slot number into a centre angle and half-width and hand over to the sector
 * functions with no inner gap. Sampling beyond a point first picks a reference and an axis, then
 * also ends in the sector sampler. The order of the random draws is part of the behaviour, so the
 * statements that draw must not be reordered or skipped.
 */
#include "ai/pathfinding/probes/sector_sampling.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_entity_filters.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/scalar/random.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

struct sector_frame {
  vector3d up;      // the unit axis
  vector3d side;    // X
  vector3d ahead;   // Z: the direction of angle 0
};

vector3d unit(const vector3d& v) {
  vector3d u = v;
  u.normalize();
  return u;
}

// Builds the frame through a matrix made from a facing and an up direction. The axis is normalised
// here but the reference is not, so the 0.99 test compares a true cosine only when the caller
// passes a unit reference.
sector_frame frame_of(const vector3d& axis, const vector3d& reference) {
  const vector3d up = unit(axis);
  vector3d facing = reference;
  // A reference along the axis gives no direction in the plane.
  if (std::fabs(vector3d_dot(up, reference)) > 0.99f)
    facing = up.y < 0.707f ? vector3d(0.0f, 1.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
  matrix4x4 m;
  m.set_from_facing_up(facing, up, vector3d(0.0f, 0.0f, 0.0f));
  sector_frame f;
  // The matrix holds its directions in rows: row 0 is side, row 1 up, row 2 ahead.
  f.up = vector3d(m.m[1][0], m.m[1][1], m.m[1][2]);
  f.side = vector3d(m.m[0][0], m.m[0][1], m.m[0][2]);
  f.ahead = vector3d(m.m[2][0], m.m[2][1], m.m[2][2]);
  return f;
}

// Turns from ahead towards minus side. With side +x and ahead +z, an angle of pi/2 gives (-1, 0,
// 0).
vector3d direction_at(const sector_frame& f, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return vector3d(c * f.ahead.x - s * f.side.x, c * f.ahead.y - s * f.side.y, c * f.ahead.z - s * f.side.z);
}

// The band of offsets from the centre line, [inner, outer], and the bias's
// cut t.
struct band {
  float inner;
  float outer;
  float cut;
};

// Example: a gap of 0.2, a half-width of 0.6 and a bias of 0.25 give a cut of 0.4 x 0.25 = 0.1 and
// a band from 0.3 to 0.5. The clamp at 0.5 keeps the edges from crossing: at that bias both meet
// at 0.4.
band band_of(float inner_gap, float half_width, float bias) {
  const float b = std::clamp(bias, 0.0f, 0.5f);
  band r;
  r.cut = (half_width - inner_gap) * b;
  // No gap stays no gap: the bias then only narrows the outer edge.
  r.inner = inner_gap > 0.0001f ? inner_gap + r.cut : 0.0f;
  r.outer = half_width - r.cut;
  return r;
}

// On the full circle slot 0 is centred on the reference; on the half circle it starts at -pi/2.
// With 4 half-circle slots the step is pi/4, so slot 0 is centred at pi/8 - pi/2 = -3pi/8 and
// reaches pi/8 to each side. The slot number itself is not range-checked.
void slot_angles(int32_t slot, int32_t slot_count, bool half_circle, float& angle, float& half_width) {
  const int32_t n = slot_count < 1 ? 1 : slot_count;
  if (half_circle) {
    const float step = pi / static_cast<float>(n);
    angle = static_cast<float>(slot) * step + step * 0.5f - pi * 0.5f;
    half_width = step * 0.5f;
  } else {
    const float step = 2.0f * pi / static_cast<float>(n);
    angle = static_cast<float>(slot) * step;
    half_width = step * 0.5f;
  }
}

}  // namespace

// When clearance is not negative, centre is read again after out has been written, so out must not
// be the same object as centre.
vector3d& sample_position_in_sector(vector3d& out, const vector3d& centre, const vector3d& axis,
                                    const vector3d& reference, float angle, float inner_gap, float half_width,
                                    float min_distance, float max_distance, bool tilt, float clearance, float bias) {
  const sector_frame f = frame_of(axis, reference);
  const band limits = band_of(inner_gap, half_width, bias);
  const float b = std::clamp(bias, 0.0f, 0.5f);
  float elevation = 0.0f;
  // Spans b pi/2 to pi/2 - b pi/2, so a bias of 0.5 leaves the single elevation pi/4.
  if (tilt) elevation = b * pi * 0.5f + (pi * 0.5f - b * pi) * random_unit_float();
  const float side = random_unit_float() <= 0.5f ? 1.0f : -1.0f;
  // The factor in brackets is outer minus inner, so the offset runs from one edge of the biased
  // band to the other. The draw is taken even when the band has no width.
  const float offset = limits.inner + (half_width - limits.inner - limits.cut) * random_unit_float();
  // Linear in distance, not in area, so positions lie more densely near the centre.
  const float distance = min_distance + (max_distance - min_distance) * random_unit_float();
  vector3d v = direction_at(f, angle + side * offset);
  if (tilt) {
    const float c = std::cos(elevation), s = std::sin(elevation);
    v = vector3d(c * v.x + s * f.up.x, c * v.y + s * f.up.y, c * v.z + s * f.up.z);
  }
  out = vector3d(centre.x + v.x * distance, centre.y + v.y * distance, centre.z + v.z * distance);
  if (clearance >= 0.0f) {
    // The segment ends at the drawn position, so a wall just behind that position does not move
    // it, even when it is nearer than the clearance.
    line_info line(centre, out);
    if (line.check_collision(ai_filters::shared_probe_filter(),
                             local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test))) {
      // The margin is measured back along the ray, not square to the surface that was hit.
      out = vector3d(line.hit_position.x - v.x * clearance, line.hit_position.y - v.y * clearance,
                     line.hit_position.z - v.z * clearance);
    }
  }
  return out;
}

vector3d& sample_position_in_slot(vector3d& out, const vector3d& centre, const vector3d& axis,
                                  const vector3d& reference, int32_t slot, int32_t slot_count, float min_distance,
                                  float max_distance, bool tilt, float clearance, float bias, bool half_circle) {
  float angle, half_width;
  slot_angles(slot, slot_count, half_circle, angle, half_width);
  return sample_position_in_sector(out, centre, axis, reference, angle, 0.0f, half_width, min_distance,
                                   max_distance, tilt, clearance, bias);
}

vector3d& sample_position_beyond(vector3d& out, const vector3d& from, const vector3d& to, float min_distance,
                                 float max_distance, float inner_gap, float half_width, bool flat, bool toward_from,
                                 float clearance) {
  const vector3d apart(to.x - from.x, to.y - from.y, to.z - from.z);
  vector3d reference = toward_from ? vector3d(-apart.x, -apart.y, -apart.z) : apart;
  // Closer than 0.01 counts as coincident, and toward_from then has no effect.
  if (vector3d_length_squared(apart) < 0.0001f) {
    // No direction between the points: a random one, z first.
    auto component = [] {
      // The sign is drawn in a statement of its own, which fixes its place before the size.
      const float sign = random_unit_float() >= 0.5f ? 1.0f : -1.0f;
      return sign * (0.0001f + random_unit_float());
    };
    reference.z = component();
    reference.y = component();
    reference.x = component();
  }
  reference.normalize();
  // With this choice a unit reference has at most 0.9 of its length along the axis, so the
  // fallback in frame_of is not needed here.
  const vector3d axis = std::fabs(reference.y) > 0.9f ? vector3d(0.0f, 0.0f, 1.0f) : vector3d(0.0f, 1.0f, 0.0f);
  return sample_position_in_sector(out, to, axis, reference, 0.0f, inner_gap, half_width, min_distance,
                                   max_distance, !flat, clearance, 0.0f);
}

bool is_position_in_sector(const vector3d& q, const vector3d& centre, const vector3d& axis,
                           const vector3d& reference, float angle, float inner_gap, float half_width,
                           float min_distance, float max_distance, bool tilt, float bias) {
  const sector_frame f = frame_of(axis, reference);
  vector3d v(q.x - centre.x, q.y - centre.y, q.z - centre.z);
  if (!tilt) {
    const float along = vector3d_dot(v, f.up);
    v = vector3d(v.x - along * f.up.x, v.y - along * f.up.y, v.z - along * f.up.z);
  }
  const float distance = v.length();
  if (distance < min_distance || distance > max_distance) return false;
  // Avoids dividing by a length near zero. The range check comes first, so a larger min_distance
  // still rejects such a point.
  if (distance <= 0.0001f) return true;
  const vector3d line = direction_at(f, angle);
  // Rounding can carry the quotient just past 1, where acos would give NaN.
  const float cosine = std::clamp(vector3d_dot(v, line) / distance, -1.0f, 1.0f);
  // The result lies in 0 to pi and has no sign, so one comparison serves both sides of the centre
  // line and no angle needs wrapping.
  const float off = std::acos(cosine);
  const band limits = band_of(inner_gap, half_width, bias);
  return off >= limits.inner && off <= limits.outer;
}

bool is_position_in_slot(const vector3d& q, const vector3d& centre, const vector3d& axis, const vector3d& reference,
                         int32_t slot, int32_t slot_count, float min_distance, float max_distance, bool tilt,
                         float bias, bool half_circle) {
  float angle, half_width;
  slot_angles(slot, slot_count, half_circle, angle, half_width);
  return is_position_in_sector(q, centre, axis, reference, angle, 0.0f, half_width, min_distance, max_distance, tilt,
                               bias);
}
