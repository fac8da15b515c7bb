/*
 * Takes a line marker's local ends into the world and measures the line's slope there, so a slope
 * kept before the marker turned stays out of date until compute_slope runs again; it also makes
 * anchors on the heap.
 */
#include "entity/kinds/marker.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_math.h"

namespace {

// With no world transform the local point is answered unchanged.
vector3d& to_world(const entity_base& e, const vector3d& local, vector3d& out) {
  out = e.world_po != nullptr ? po_transform_point(*e.world_po, local) : local;
  return out;
}

}  // namespace

vector3d& line_marker_base::get_abs_end_a(vector3d& out) const { return to_world(*this, end_a, out); }
vector3d& line_marker_base::get_abs_end_b(vector3d& out) const { return to_world(*this, end_b, out); }

float line_marker_base::compute_slope() {
  vector3d a, b;
  get_abs_end_a(a);
  get_abs_end_b(b);
  vector4 d(b.x - a.x, b.y - a.y, b.z - a.z, 0.0f);
  // Pointing the line upward makes the answer the same whichever end the
  // data lists first.
  if (d.y < 0.0f) d = vector4(-d.x, -d.y, -d.z, 0.0f);
  // unit.y is the sine of the elevation: for (3, 3, 0) it is 0.707, giving 0.785.
  const vector4 unit = vector4_normalize3(d);
  slope = std::fabs(fast_asin(unit.y));
  return slope;
}

anchor_marker* make_runtime_anchor_marker() {
  uint32_t id = 0;
  make_unique_entity_id(&id, "anchor");
  return new anchor_marker(string_hash(id), 0);
}
