/*
 * Cuts convex polygons by planes, writing each result as a new run of list words at the end of a
 * shared scratch space and leaving the input run intact. A quad is first bounded by a sphere, then
 * turned into a run and clipped to the view's sides, and the outcome can be split again by one
 * plane after another. Uncut vertices are shared between runs by index, so a run stays valid only
 * until the scratch space is reset.
 */
#include "render/city/occlusion/occluder_fragment.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t list_word(uint32_t vertex, uint32_t flags) { return vertex | (flags << 16); }

// Clips the fragment against one plane, keeping what lies in front (a value
// of 0 counts as in front). A crossing point starts the rest of the edge it
// lies on when the edge enters the plane, and is followed by the cut (flag 0)
// when the edge leaves it.
bool clip_by(fragment_scratch& s, const fragment& f, const vector4& plane, fragment& out) {
  // Room for the worst case, a crossing on each edge and each vertex kept, is asked for before
  // anything is written, so a refusal leaves the scratch space as it was.
  if (s.vertex_count + f.count > fragment_vertex_capacity || s.word_count + 2 * f.count > fragment_word_capacity)
    return false;
  out.first = s.word_count;
  out.count = 0;
  uint32_t previous = f.count - 1;
  float dp = occlusion_dot(plane, s.vertex(f, previous));
  for (uint32_t i = 0; i < f.count; ++i) {
    const float dc = occlusion_dot(plane, s.vertex(f, i));
    // At least one of the two values is non-zero here, so the crossing's division is defined. With
    // dp = 0 and dc = -1 the crossing is a copy of the previous vertex, which gives an edge of
    // zero length.
    if ((dp >= 0.0f) != (dc >= 0.0f)) {
      const uint32_t x = s.vertex_count++;
      s.vertices[x] = fragment_crossing(s.vertex(f, previous), dp, s.vertex(f, i), dc);
      s.words[s.word_count++] = list_word(x, dc >= 0.0f ? s.flags(f, previous) : 0u);
      ++out.count;
    }
    if (dc >= 0.0f) {
      s.words[s.word_count++] = s.words[f.first + i];
      ++out.count;
    }
    previous = i;
    dp = dc;
  }
  return true;
}

}  // namespace

bool fragment_scratch::make(const vector4* points, const uint32_t* point_flags, uint32_t count, fragment& out) {
  if (vertex_count + count > fragment_vertex_capacity || word_count + count > fragment_word_capacity) return false;
  out.first = word_count;
  out.count = count;
  for (uint32_t i = 0; i < count; ++i) {
    vertices[vertex_count] = points[i];
    words[word_count++] = list_word(vertex_count++, point_flags != nullptr ? point_flags[i] : 0u);
  }
  return true;
}

// The ends have different signs, so |t| is at most 0.5: da = 3, db = -1 starts from b with t = -1
// / (-1 - 3) = 0.25. Except on a tie, swapping the ends gives the same point, so polygons that
// share an edge meet exactly.
vector4 fragment_crossing(const vector4& a, float da, const vector4& b, float db) {
  const vector4& from = std::fabs(da) <= std::fabs(db) ? a : b;
  const vector4& to = std::fabs(da) <= std::fabs(db) ? b : a;
  const float d_from = std::fabs(da) <= std::fabs(db) ? da : db;
  const float d_to = std::fabs(da) <= std::fabs(db) ? db : da;
  const float t = d_from / (d_from - d_to);
  return vector4(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z),
                 from.w + t * (to.w - from.w));
}

fragment_bounds fragment_bounds_of(const vector4 (&q)[4]) {
  fragment_bounds b;
  b.centre = vector4((q[0].x + q[1].x + q[2].x + q[3].x) * 0.25f, (q[0].y + q[1].y + q[2].y + q[3].y) * 0.25f,
                     (q[0].z + q[1].z + q[2].z + q[3].z) * 0.25f, (q[0].w + q[1].w + q[2].w + q[3].w) * 0.25f);
  b.radius_squared = 0.0f;
  for (const vector4& corner : q) {
    const float dx = corner.x - b.centre.x, dy = corner.y - b.centre.y, dz = corner.z - b.centre.z;
    b.radius_squared = std::max(b.radius_squared, dx * dx + dy * dy + dz * dz);
  }
  const vector4* planes = g_occlusion_view.planes;
  // The smallest value can stand for all four sides: if the sphere clears this plane, it clears
  // the others. Comparing it with the radius needs planes with unit normals.
  b.nearest_side = std::min(std::min(occlusion_dot(planes[1], b.centre), occlusion_dot(planes[2], b.centre)),
                            std::min(occlusion_dot(planes[3], b.centre), occlusion_dot(planes[4], b.centre)));
  return b;
}

bool fragment_from_quad(fragment_scratch& s, const vector4 (&corners)[4], const fragment_bounds& b, fragment& out) {
  const float m = b.nearest_side;
  // With radius 2, a value of -3 rejects the quad (4 <= 9), 3 keeps it whole and 1 sends it to the
  // clip.
  if (m < 0.0f && b.radius_squared <= m * m) return false;
  static const uint32_t edge_flags[4] = {1, 2, 4, 8};
  if (!s.make(corners, edge_flags, 4, out)) return false;
  // A negative m that passes this test has already returned above, so only the inside case is
  // left.
  if (b.radius_squared <= m * m) return true;  // wholly inside every side plane
  for (int p = 1; p <= 4; ++p) {
    fragment clipped;
    if (!clip_by(s, out, g_occlusion_view.planes[p], clipped)) return false;
    out = clipped;
    if (out.count < 3) return false;
  }
  return true;
}

fragment_split fragment_split_by(fragment_scratch& s, const fragment& f, const vector4& plane) {
  fragment_split result{fragment_side::in_plane, f, f, 0};
  const uint32_t n = f.count;
  if (n == 0) return result;
  float values[fragment_word_capacity];
  int8_t sides[fragment_word_capacity];
  // Ends up as the last non-zero side, which the next loop carries round to vertices on the plane
  // at the start of the list. Values -2, 0, 0, -2 thus become four back vertices and no crossing.
  int8_t last = 0;
  for (uint32_t i = 0; i < n; ++i) {
    values[i] = occlusion_dot(plane, s.vertex(f, i));
    sides[i] = values[i] > 0.0f ? 1 : (values[i] < 0.0f ? -1 : 0);
    if (sides[i] != 0) last = sides[i];
  }
  if (last == 0) return result;  // the fragment lies in the plane
  // A vertex on the plane stays with the run of vertices it continues.
  uint32_t in_front = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (sides[i] == 0) sides[i] = last;
    last = sides[i];
    if (sides[i] > 0) ++in_front;
  }
  uint32_t crossings = 0;
  for (uint32_t i = 0, previous = n - 1; i < n; previous = i++)
    if (sides[previous] != sides[i]) ++crossings;
  result.crossings = crossings;
  if (crossings == 0) {
    result.side = sides[0] > 0 ? fragment_side::front : fragment_side::back;
    return result;
  }
  // Each crossing point belongs to both parts: a square with two vertices in front and two
  // crossings gives 4 and 4.
  const uint32_t front_count = in_front + crossings, back_count = (n - in_front) + crossings;
  if (s.vertex_count + crossings > fragment_vertex_capacity ||
      s.word_count + front_count + back_count > fragment_word_capacity) {
    result.side = fragment_side::overflow;
    return result;
  }
  result.side = fragment_side::both;
  // The loop fills both runs in turn, so the back run's start depends on front_count matching
  // exactly what is pushed to the front.
  result.front = fragment{s.word_count, 0};
  result.back = fragment{s.word_count + front_count, 0};
  s.word_count += front_count + back_count;
  auto push = [&](fragment& part, uint32_t word) { s.words[part.first + part.count++] = word; };
  for (uint32_t i = 0, previous = n - 1; i < n; previous = i++) {
    fragment& here = sides[i] > 0 ? result.front : result.back;
    if (sides[previous] != sides[i]) {
      fragment& there = sides[previous] > 0 ? result.front : result.back;
      const uint32_t x = s.vertex_count++;
      // A vertex on the plane takes its predecessor's side, so values[i] is never 0 at a change of
      // side.
      s.vertices[x] = fragment_crossing(s.vertex(f, previous), values[previous], s.vertex(f, i), values[i]);
      push(here, list_word(x, s.flags(f, previous)));
      push(there, list_word(x, 0));
    }
    push(here, s.words[f.first + i]);
  }
  return result;
}
