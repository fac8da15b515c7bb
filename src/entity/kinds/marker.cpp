#include "entity/kinds/marker.h"

#include "entity/handles/entity_id.h"
#include "entity/model/entity_math.h"

namespace {

vector3d& to_world(const entity_base& e, const vector3d& local, vector3d& out) {
  out = e.world_po != nullptr ? po_transform_point(*e.world_po, local) : local;
  return out;
}

}  // namespace

vector3d& line_marker_base::get_abs_end_a(vector3d& out) const { return to_world(*this, end_a, out); }
vector3d& line_marker_base::get_abs_end_b(vector3d& out) const { return to_world(*this, end_b, out); }

anchor_marker* make_runtime_anchor_marker() {
  uint32_t id = 0;
  make_unique_entity_id(&id, "anchor");
  return new anchor_marker(string_hash(id), 0);
}
