/*
 * Builds and tests small shapes on the ground plane: outlines held as points in x and z, and a
 * wedge bounded by two lines through an apex. Raw points are collected into an outline first and
 * then ordered in place, counter-clockwise by the finalising step or clockwise by the hull walk.
 * The rectangle test treats consecutive points as edges, so it needs an outline that is already
 * ordered and convex. The wedge stores its line equations when it is built, which leaves two sign
 * checks for the containment test.
 */
#include "core/math/scalar/fast_math.h"
#include "physics/collision/static_world/ground_polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Points closer than this on both axes are one point to a convex walk.
constexpr float same_point = 1e-5f;

// The separating-axis test of the polygon and the rectangle along one axis.
bool separated_on(const ground_polygon& p, float ax, float az, float min_x, float min_z, float max_x, float max_z) {
  float plo = 3.4028235e38f, phi = -3.4028235e38f;
  for (uint32_t i = 0; i < p.count; ++i) {
    float d = p.points[i][0] * ax + p.points[i][1] * az;
    plo = std::min(plo, d);
    phi = std::max(phi, d);
  }
  // The rectangle's reach along the axis: its corner extremes.
  float c0 = min_x * ax, c1 = max_x * ax, d0 = min_z * az, d1 = max_z * az;
  // Each term picks its own extreme because a corner's x and z vary independently. For the square
  // from 1.5 to 3 and the axis (-1, 1) the range runs from -3 + 1.5 = -1.5 to -1.5 + 3 = 1.5.
  float rlo = std::min(c0, c1) + std::min(d0, d1);
  float rhi = std::max(c0, c1) + std::max(d0, d1);
  // Strict comparisons let ranges that merely share an end count as overlapping. The axis need not
  // be unit length, since both ranges scale with it.
  return phi < rlo || rhi < plo;
}

}  // namespace

bool ground_polygon_add(ground_polygon& polygon, float x, float z) {
  if (polygon.count >= ground_polygon_capacity) return false;
  polygon.points[polygon.count][0] = x;
  polygon.points[polygon.count][1] = z;
  ++polygon.count;
  return true;
}

bool convex_polygon_finalize(ground_polygon& polygon) {
  if (polygon.count > ground_polygon_capacity) polygon.count = ground_polygon_capacity;
  // A point that is not a number cannot be ordered or rasterised.
  uint32_t kept = 0;
  // Compacts in place: kept never passes i, so no point is overwritten before it is read.
  for (uint32_t i = 0; i < polygon.count; ++i) {
    if (!std::isfinite(polygon.points[i][0]) || !std::isfinite(polygon.points[i][1])) continue;
    polygon.points[kept][0] = polygon.points[i][0];
    polygon.points[kept][1] = polygon.points[i][1];
    ++kept;
  }
  polygon.count = kept;
  if (kept == 0) return false;

  double cx = 0.0, cz = 0.0;
  for (uint32_t i = 0; i < kept; ++i) {
    cx += polygon.points[i][0];
    cz += polygon.points[i][1];
  }
  cx /= kept;
  cz /= kept;
  struct entry {
    float angle;
    float x, z;
  };
  entry e[ground_polygon_capacity];
  for (uint32_t i = 0; i < kept; ++i) {
    e[i].x = polygon.points[i][0];
    e[i].z = polygon.points[i][1];
    e[i].angle = static_cast<float>(std::atan2(e[i].z - cz, e[i].x - cx));
  }
  // Angles run from -pi upwards, so a square's corner (-1, -1), at about -2.356, comes first.
  // Points at equal angles keep their input order.
  std::stable_sort(e, e + kept, [](const entry& a, const entry& b) { return a.angle < b.angle; });

  // Counter-clockwise around the centroid; repeated points go.
  uint32_t n = 0;
  for (uint32_t i = 0; i < kept; ++i) {
    if (n > 0 && std::fabs(e[i].x - polygon.points[n - 1][0]) <= same_point &&
        std::fabs(e[i].z - polygon.points[n - 1][1]) <= same_point)
      continue;
    polygon.points[n][0] = e[i].x;
    polygon.points[n][1] = e[i].z;
    ++n;
  }
  // The outline is closed, so its last point also neighbours the first and needs the same
  // comparison.
  if (n > 1 && std::fabs(polygon.points[n - 1][0] - polygon.points[0][0]) <= same_point &&
      std::fabs(polygon.points[n - 1][1] - polygon.points[0][1]) <= same_point)
    --n;
  // A point that lies inside the others (the view's central ray meets the
  // ground inside its corners' hit points) would make a reflex corner, and
  // the overlap test, which holds only for convex outlines, would then
  // reject rectangles the outline covers: such corners go, until every turn
  // is to the left.
  for (bool removed = true; removed && n > 3;) {
    removed = false;
    for (uint32_t i = 0; i < n && n > 3; ++i) {
      const float* a = polygon.points[(i + n - 1) % n];
      const float* b = polygon.points[i];
      const float* c = polygon.points[(i + 1) % n];
      // Cross product of the edges into and out of b, positive for a left turn. For a = (0, -20),
      // b = (0, 40), c = (100, 100) it is 0 * 60 - 60 * 100 = -6000, so b goes.
      const double turn = (static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - b[1]) -
                          (static_cast<double>(b[1]) - a[1]) * (static_cast<double>(c[0]) - b[0]);
      // Points on a straight edge (within rounding) stay.
      const double ab = std::hypot(static_cast<double>(b[0]) - a[0], static_cast<double>(b[1]) - a[1]);
      const double bc = std::hypot(static_cast<double>(c[0]) - b[0], static_cast<double>(c[1]) - b[1]);
      // The turn equals ab * bc times the sine of the angle between the edges, so scaling by both
      // lengths makes the tolerance independent of the outline's size.
      if (turn >= -1e-6 * ab * bc) continue;
      for (uint32_t k = i; k + 1 < n; ++k) {
        polygon.points[k][0] = polygon.points[k + 1][0];
        polygon.points[k][1] = polygon.points[k + 1][1];
      }
      --n;
      removed = true;
      // Removing a corner changes the turns of both its neighbours, so the scan starts again from
      // the first point.
      break;
    }
  }
  polygon.count = n;
  return true;
}

bool polygon_overlaps_rect(const ground_polygon& polygon, float min_x, float min_z, float max_x, float max_z) {
  if (polygon.count == 0) return false;
  if (min_x > max_x) std::swap(min_x, max_x);
  if (min_z > max_z) std::swap(min_z, max_z);
  if (separated_on(polygon, 1.0f, 0.0f, min_x, min_z, max_x, max_z)) return false;
  if (separated_on(polygon, 0.0f, 1.0f, min_x, min_z, max_x, max_z)) return false;
  const uint32_t n = polygon.count;
  // A single point has no edges, and the two rectangle axes above have already decided it.
  if (n == 1) return true;
  for (uint32_t i = 0; i < n; ++i) {
    const float* a = polygon.points[i];
    const float* b = polygon.points[(i + 1) % n];
    float ex = b[0] - a[0], ez = b[1] - a[1];
    if (ex == 0.0f && ez == 0.0f) continue;
    // (-ez, ex) is perpendicular to the edge. For the diamond of radius 2, the edge from (2, 0) to
    // (0, 2) gives the axis (-2, -2): the diamond spans -4 to 4 and the square from 1.5 to 3 spans
    // -12 to -6, so they are apart.
    if (separated_on(polygon, -ez, ex, min_x, min_z, max_x, max_z)) return false;
    // With two points the second edge is the first one reversed and would repeat the same axis.
    if (n == 2) break;
  }
  return true;
}

bool polygon2d_overlaps_rect(const ground_polygon& polygon, float min_x, float min_z, float max_x, float max_z) {
  return polygon_overlaps_rect(polygon, min_x, min_z, max_x, max_z);
}

void polygon2d_make_bounding_rect(ground_polygon& polygon) {
  if (polygon.count == 0) return;
  float lo[2] = {3.4028235e38f, 3.4028235e38f}, hi[2] = {-3.4028235e38f, -3.4028235e38f};
  for (uint32_t i = 0; i < polygon.count && i < ground_polygon_capacity; ++i)
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], polygon.points[i][k]);
      hi[k] = std::max(hi[k], polygon.points[i][k]);
    }
  // This order is clockwise in (x, z), like the hull's output and opposite to the finalised order.
  const float rect[4][2] = {{lo[0], lo[1]}, {lo[0], hi[1]}, {hi[0], hi[1]}, {hi[0], lo[1]}};
  for (int i = 0; i < 4; ++i) {
    polygon.points[i][0] = rect[i][0];
    polygon.points[i][1] = rect[i][1];
  }
  polygon.count = 4;
}

ground_wedge& wedge_build(ground_wedge& out, const vector3d& apex, const vector3d& facing, float angle) {
  float fx = facing.x, fz = facing.z;
  float length = std::sqrt(fx * fx + fz * fz);
  // The negated comparison also catches a NaN length, which a plain "less than" would let through.
  if (!(length >= 0.0001f) || !std::isfinite(length)) {
    // No usable facing: look along +z.
    fx = 0.0f;
    fz = 1.0f;
  } else {
    fx /= length;
    fz /= length;
  }
  // The far side of the wedge's walk lies at D / sqrt(1 - tan(angle / 4)^2),
  // which has no value from pi on: the opening stays below it (and a NaN
  // opening is none).
  angle = std::fmin(std::fmax(angle, 0.0f), ground_wedge_max_angle);
  const float half = angle * 0.5f;
  const float c = std::cos(half), s = std::sin(half);
  // The unit facing is turned by half the opening to either side. Facing (0, 1) with a right angle
  // gives edges (-0.707, 0.707) and (0.707, 0.707).
  out.edge1[0] = fx * c - fz * s;
  out.edge1[1] = fx * s + fz * c;
  out.edge2[0] = fx * c + fz * s;
  out.edge2[1] = -fx * s + fz * c;
  out.apex[0] = apex.x;
  out.apex[1] = apex.z;
  out.facing[0] = facing.x;
  out.facing[1] = facing.z;
  // Takes the edge's perpendicular, flips it if it points away from the facing, and sets the
  // offset so that the line equation is zero at the apex.
  auto normal_of = [&](const float e[2], float n[2], float& line) {
    n[0] = -e[1];
    n[1] = e[0];
    if (n[0] * fx + n[1] * fz < 0.0f) {
      n[0] = -n[0];
      n[1] = -n[1];
    }
    line = -(n[0] * apex.x + n[1] * apex.z);
  };
  normal_of(out.edge1, out.normal1, out.line1);
  normal_of(out.edge2, out.normal2, out.line2);
  out.angle = angle;
  return out;
}

ground_wedge& view_wedge_build(ground_wedge& out, const vector3d& apex, const vector3d& facing, float angle) {
  return wedge_build(out, apex, facing, angle);
}

bool ground_wedge_contains(const ground_wedge& wedge, float x, float z) {
  return wedge.normal1[0] * x + wedge.normal1[1] * z + wedge.line1 >= 0.0f &&
         wedge.normal2[0] * x + wedge.normal2[1] * z + wedge.line2 >= 0.0f;
}

bool segment_plane_intersect(const vector3d& a, const vector3d& b, const vector4& plane, vector3d& out) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const float denominator = plane.x * dx + plane.y * dy + plane.z * dz;
  if (denominator == 0.0f) return false;
  // Solves the plane equation for a + t * (b - a). With the plane y = 2 and heights 10 and 6, t =
  // -8 / -4 = 2, a point beyond b.
  const float t = -(plane.x * a.x + plane.y * a.y + plane.z * a.z + plane.w) / denominator;
  // A denominator close to zero can still overflow the quotient; out is then left untouched.
  if (!std::isfinite(t)) return false;
  out = vector3d(a.x + t * dx, a.y + t * dy, a.z + t * dz);
  return true;
}

namespace {

// The arcsine as a short polynomial, folded about 0.5.
float hull_asin(float s) {
  const float a = std::fabs(s);
  float r;
  if (a < 0.5f) {
    const float a2 = a * a;
    r = a + a * a2 * 0.1666667f + a * a2 * a2 * 0.075f + a * a2 * a2 * a2 * 0.05398124f;
  } else {
    // Uses asin(a) = pi/2 - 2 * asin(sqrt((1 - a) / 2)), which keeps the series argument at 0.5 or
    // below, where it converges quickly. The coefficients below are the upper ones doubled.
    const float t = std::sqrt((1.0f - a) * 0.5f);
    const float t2 = t * t;
    r = 1.570796f - 2.0f * t - t * t2 * 0.3333333f - t * t2 * t2 * 0.15f - t * t2 * t2 * t2 * 0.1079625f;
  }
  return s < 0.0f ? -r : r;
}

struct hull_record {
  float angle;
  float x, z;  // from the centroid
  hull_record* prev;
  hull_record* next;
};

int by_decreasing_angle(const void* a, const void* b) {
  const float x = static_cast<const hull_record*>(a)->angle, y = static_cast<const hull_record*>(b)->angle;
  return x > y ? -1 : x < y ? 1 : 0;
}

}  // namespace

bool convex_hull_2d(ground_polygon& polygon) {
  const uint32_t count = std::min(polygon.count, ground_polygon_capacity);
  polygon.count = count;
  if (count == 0) return false;
  float gx = 0.0f, gz = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    gx += polygon.points[i][0];
    gz += polygon.points[i][1];
  }
  gx /= static_cast<float>(count);
  gz /= static_cast<float>(count);

  hull_record records[ground_polygon_capacity];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const float ox = polygon.points[i][0] - gx, oz = polygon.points[i][1] - gz;
    const float l = std::sqrt(ox * ox + oz * oz);
    if (!(l >= 0.0001f)) continue;  // at the centroid (or not a number)
    float s = ox / l;
    // Rounding can push the ratio past 1, and hull_asin would then take the root of a negative
    // number.
    s = std::max(-1.0f, std::min(1.0f, s));
    float angle = half_pi - hull_asin(s);
    // The arccosine covers the upper half turn only, so points with negative z are mirrored: (-1,
    // -1) goes from 135 to 225 degrees.
    if (oz < 0.0f) angle = two_pi - angle;
    records[n++] = hull_record{angle, ox, oz, nullptr, nullptr};
  }
  if (n <= 2) return false;

  // Sorting moves the records, so the neighbour links can be set only afterwards.
  std::qsort(records, n, sizeof(hull_record), by_decreasing_angle);
  hull_record* start = &records[0];
  for (uint32_t i = 0; i < n; ++i) {
    records[i].next = &records[(i + 1) % n];
    records[i].prev = &records[(i + n - 1) % n];
    if (records[i].z < start->z || (records[i].z == start->z && records[i].x < start->x)) start = &records[i];
  }

  hull_record* p = start;
  for (;;) {
    hull_record* r = p->prev;
    hull_record* q = p->next;
    // Not negative means that the corner at p is convex or straight, and it stays. For r = (-2,
    // 2), p = (0, 1), q = (2, 2) the value is -2 - 2 = -4, a dent.
    if ((r->z - p->z) * (p->x - q->x) - (r->x - p->x) * (p->z - q->z) >= 0.0f) {
      p = q;
      if (p == start) break;
      continue;
    }
    // The start marks the end of the loop and cannot be unlinked. The polygon's points are still
    // the input here, so the rectangle bounds all of them.
    if (p == start) {
      polygon2d_make_bounding_rect(polygon);
      return false;
    }
    // Unlinks p and steps back, because the turn at r now has a new outgoing edge.
    r->next = q;
    q->prev = r;
    p = r;
  }

  uint32_t out = 0;
  hull_record* h = start;
  do {
    polygon.points[out][0] = h->x + gx;
    polygon.points[out][1] = h->z + gz;
    ++out;
    h = h->next;
  } while (h != start);
  polygon.count = out;
  return true;
}
