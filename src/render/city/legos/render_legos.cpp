#include "render/city/legos/render_legos.h"

#include <cmath>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/legos/lego_draw.h"
#include "render/city/occlusion/box_faces.h"
#include "render/city/occlusion/occlusion_markers.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/render_data/render_data_descriptor.h"
#include "render/city/visibility/view_polygon.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"

namespace {

// Written by the lego step each frame before its walks read it.
float lego_fade_scale = 1.0f / (lego_fade_start - lego_fade_end);

uint32_t drawn_last = 0;

vector4 eye_of(const render_data_descriptor& d) {
  return vector4(d.camera.m[3][0], d.camera.m[3][1], d.camera.m[3][2], 1.0f);
}

// The job's own copy of the view the ground polygon is built from. The
// descriptor keeps the camera's height above the ground, which gives the
// ground height under the eye.
view_polygon_view lego_view_of(const render_data_descriptor& d) {
  view_polygon_view v;
  v.eye = eye_of(d);
  v.forward = vector4(d.camera.m[2][0], d.camera.m[2][1], d.camera.m[2][2], 0.0f);
  for (uint32_t i = 0; i < 5; ++i) v.pyramid[i] = d.view_pyramid[i];
  v.pyramid_count = d.view_pyramid_count;
  v.ground_height = v.eye.y - d.height_above_ground;
  return v;
}

const uint8_t* lego_block(const lego_map_root_node* map) {
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(map->legos));
}

// The record a pick names in the region's render data as it stands at the
// draw; null when the region has no walkable lego map or the offset lies
// past its legos.
const uint8_t* picked_record(const region* r, uint32_t offset) {
  const auto* map = static_cast<const lego_map_root_node*>(region_records().render_data(r));
  if (map == nullptr || lego_map_proximity_map(map) == nullptr) return nullptr;
  const uint64_t bytes = uint64_t{map->small_count} * lego_small_bytes + uint64_t{map->large_count} * lego_large_bytes;
  return offset < bytes ? lego_block(map) + offset : nullptr;
}

// Every corner clearly outside one side plane of the view: each face of the
// box is clipped away by that plane before any occluder is asked, so none
// can show. The margin (0.1 units, and more for large values, whose products
// round coarsely) keeps boxes at the plane on the full test, whatever the
// rounding of the clipped points.
constexpr float side_plane_margin = 0.1f;
constexpr float side_plane_rounding = 1e-5f;

bool box_outside_a_side_plane(const vector4 (&corners)[8]) {
  for (int p = 1; p <= 4; ++p) {
    const vector4& plane = g_occlusion_view.planes[p];
    const float margin = side_plane_margin * (std::fabs(plane.x) + std::fabs(plane.y) + std::fabs(plane.z));
    bool outside = true;
    for (const vector4& c : corners) {
      const float size = std::fabs(plane.x * c.x) + std::fabs(plane.y * c.y) + std::fabs(plane.z * c.z) +
                         std::fabs(plane.w * c.w);
      if (occlusion_dot(plane, c) >= -(margin + side_plane_rounding * size)) {
        outside = false;
        break;
      }
    }
    if (outside) return true;
  }
  return false;
}

}  // namespace

matrix4x4& lego_box_transform(matrix4x4& out, const box_lego_shape& lego) {
  const float c = std::cos(lego.yaw);
  const float s = std::sin(lego.yaw);
  out.m[0][0] = c, out.m[0][1] = 0.0f, out.m[0][2] = s, out.m[0][3] = 0.0f;
  out.m[1][0] = 0.0f, out.m[1][1] = 1.0f, out.m[1][2] = 0.0f, out.m[1][3] = 0.0f;
  out.m[2][0] = -s, out.m[2][1] = 0.0f, out.m[2][2] = c, out.m[2][3] = 0.0f;
  out.m[3][0] = lego.position.x, out.m[3][1] = lego.position.y, out.m[3][2] = lego.position.z;
  out.m[3][3] = 0.0f;
  return out;
}

uint32_t rd_build_render_legos_visitor::visit(void* record) {
  const uint32_t offset = static_cast<uint32_t>(static_cast<const uint8_t*>(record) - lego_block(lego_map));
  if (lego_kind(record) == lego_kind_box)
    box_lego_visit(*this, record, offset);
  else
    sphere_lego_visit(*this, record, offset);
  return 0;
}

void sphere_lego_visit(rd_build_render_legos_visitor& visitor, const void* record, uint32_t offset) {
  // The render object is the lego's mesh; its bounding radius sets the fade.
  const auto* mesh = static_cast<const nglMesh*>(sphere_lego_render_object(record));
  if (mesh == nullptr) return;
  const float r = mesh->sphere.w + 0.5f;
  const vector3d p = sphere_lego_position(record);
  float fade = 1.0f;
  if (r < small_lego_radius) {
    const vector4 e = eye_of(*visitor.descriptor);
    const float dx = e.x - p.x, dy = e.y - p.y, dz = e.z - p.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > small_lego_reach * small_lego_reach) return;
    fade = (std::sqrt(d2) / std::fmax(r, 1.0f) - lego_fade_end) * lego_fade_scale;
    fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
  }
  if (static_cast<int32_t>(fade * 255.0f) == 0) return;
  if (is_sphere_culled(p, r)) return;
  if (sphere_lego_pick* pick = sphere_lego_list_push()) {
    pick->offset = offset;
    pick->reg = visitor.reg;
    pick->fade = fade;
  }
}

void box_lego_visit(rd_build_render_legos_visitor& visitor, const void* record, uint32_t offset) {
  const box_lego_shape shape = box_lego_read(record);
  matrix4x4 t;
  lego_box_transform(t, shape);
  const vector4 axes[3] = {vector4(t.m[0][0], t.m[0][1], t.m[0][2], 0.0f),
                           vector4(t.m[1][0], t.m[1][1], t.m[1][2], 0.0f),
                           vector4(t.m[2][0], t.m[2][1], t.m[2][2], 0.0f)};
  // The size bytes count 2.5-unit steps across and 5-unit steps in height.
  const float half[3] = {1.25f * shape.b, 2.5f * shape.c, 1.25f * shape.a};
  const vector4 centre(t.m[3][0], t.m[3][1], t.m[3][2], 1.0f);
  // Corner k is the centre plus, axis by axis in order, +-half[a] axes[a]
  // (+ where bit a of k is set): the six signed half-axes are worked out once.
  float step[3][2][3];
  for (uint32_t a = 0; a < 3; ++a)
    for (uint32_t side = 0; side < 2; ++side) {
      const float s = side != 0 ? half[a] : -half[a];
      step[a][side][0] = s * axes[a].x, step[a][side][1] = s * axes[a].y, step[a][side][2] = s * axes[a].z;
    }
  vector4 corners[8];
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 8; ++k) {
    const float* s0 = step[0][k & 1];
    const float* s1 = step[1][(k >> 1) & 1];
    const float* s2 = step[2][(k >> 2) & 1];
    corners[k] = vector4(((centre.x + s0[0]) + s1[0]) + s2[0], ((centre.y + s0[1]) + s1[1]) + s2[1],
                         ((centre.z + s0[2]) + s1[2]) + s2[2], centre.w);
  }
  if (box_outside_a_side_plane(corners)) return;
  const vector4 eye = eye_of(*visitor.descriptor);
  for (const box_face& face : box_faces) {
    vector4 m(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint8_t c : face.corners) m.x += corners[c].x, m.y += corners[c].y, m.z += corners[c].z;
    const vector4 d(m.x * 0.25f - eye.x, m.y * 0.25f - eye.y, m.z * 0.25f - eye.z, 0.0f);
    const float along = vector4_dot3(axes[face.axis], d);
    if (!box_face_turned_to_eye(face, along)) continue;
    const vector4 quad[4] = {corners[face.corners[0]], corners[face.corners[1]], corners[face.corners[2]],
                             corners[face.corners[3]]};
    if (quad_visible_against_occluders(quad)) {
      if (box_lego_pick* pick = box_lego_list_push()) {
        pick->offset = offset;
        pick->reg = visitor.reg;
      }
      return;
    }
  }
}

box_lego_pick* box_lego_list_push() {
  if (g_frame_render_data == nullptr) return nullptr;
  return g_frame_render_data->box_legos.push_back(box_lego_pick{});
}

void build_render_data_legos(render_data_descriptor& descriptor) {
  occlusion_marker_span marker("build_render_data_legos");
  lego_fade_scale = 1.0f / (lego_fade_start - lego_fade_end);
  ground_polygon polygon;
  polygon.count = 0;
  view_polygon_build_for_view(lego_view_of(descriptor), polygon, descriptor.lego_reach);
  descriptor.sphere_legos.count = 0;
  descriptor.box_legos.count = 0;
  frame_render_data* lists = g_frame_render_data;
  if (lists != nullptr) {
    lists->sphere_legos.count = 0;
    lists->box_legos.count = 0;
    const auto* visible = static_cast<const visible_region_record*>(descriptor.visible_regions.data);
    for (uint32_t i = 0; i < descriptor.visible_regions.count; ++i) {
      const auto* map = static_cast<const lego_map_root_node*>(visible[i].render_data);
      // A map the district binding did not fix up is not walked.
      const proximity_map* cells = map != nullptr ? lego_map_proximity_map(map) : nullptr;
      if (cells == nullptr) continue;
      const uint32_t slot = subdivision_visit_begin(true);
      lego_table_set(map->small_count + map->large_count, map->small_count, lego_block(map));
      rd_build_render_legos_visitor visitor(visible[i].reg, &descriptor, map);
      subdivision_visit_polygon(cells, polygon, visitor);
      lego_table_release();
      subdivision_visit_end(slot, true);
    }
    // The picks went to the frame's lists; the job's copy carries them back.
    descriptor.sphere_legos = {lists->sphere_legos.data, lists->sphere_legos.count, lists->sphere_legos.capacity};
    descriptor.box_legos = {lists->box_legos.data, lists->box_legos.count, lists->box_legos.capacity};
  }
}

void render_legos_setup() { render_data_lego_step = build_render_data_legos; }

void lego_render() {
  uint32_t drawn = 0;
  const frame_render_data* lists = g_frame_render_data;
  if (lists != nullptr) {
    for (uint32_t i = 0; i < lists->sphere_legos.count; ++i) {
      const sphere_lego_pick& pick = lists->sphere_legos.data[i];
      if (!region_records().is_loaded(pick.reg)) continue;
      if (const uint8_t* record = picked_record(pick.reg, pick.offset)) {
        render_lego_draw(record, pick.fade, 0, pick.reg);
        ++drawn;
      }
    }
    for (uint32_t i = 0; i < lists->box_legos.count; ++i) {
      const box_lego_pick& pick = lists->box_legos.data[i];
      if (!region_records().is_loaded(pick.reg)) continue;
      if (const uint8_t* record = picked_record(pick.reg, pick.offset)) {
        lod_node_render(record, pick.reg);
        ++drawn;
      }
    }
  }
  drawn_last = drawn;
}

uint32_t lego_render_drawn_count() { return drawn_last; }
