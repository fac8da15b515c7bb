/*
 * Runs tubes drawn through a list of control points held in the entity's own space. Edits to the
 * points, radius or mode mark the geometry dirty, and the bounds are rebuilt when next asked for
 * or in the frame pass. update_list files a polytube as active or passive by whether something may
 * change it; polytube_list_frame_advance then animates the active ones and only refreshes bounds
 * and regions for the passive. fit_strands_to_points matches the strand records to the point
 * count, while drawing and tentacle simulation are handed to the actor services.
 */
#include "entity/polytube/polytube.h"

#include <cmath>
#include <cstdlib>

#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "crt/crt.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"

namespace {

constexpr float default_tube_radius = 0.025f;
// One over 32767, so a draw from 0 to 32767 maps onto 0 to 1.
constexpr float inverse_rand_max = 3.0518509447574615e-5f;

// The first flag word's "filed in the shown list when visible" bit, and the
// second flag word's bits that survive the polytube's set-up.
constexpr uint32_t flags2_kept_by_polytube = 0x8000041Fu;
constexpr uint32_t polytube_clip_class = 15;
// The mesh chosen at set-up: 16 sides, 16 segments.
constexpr int32_t initial_side_index = 4;
constexpr int32_t initial_segment_index = 4;
// The strand count ensure_strand asks for.
constexpr int32_t default_strand_count = 1;

vector3d v3_mul_add(const vector3d& a, const vector3d& d, float s) {
  return vector3d(a.x + d.x * s, a.y + d.y * s, a.z + d.z * s);
}

// Heads of two doubly linked lists threaded through list_next and list_prev. A head has a null
// list_prev, which is how unlink knows to compare against these.
polytube* active_head = nullptr;
polytube* passive_head = nullptr;
// Must be recursive: update_list and the destructor hold it while they call unlink, which takes it
// again.
recursive_lock list_lock = {};

}  // namespace

polytube* polytube_active_list_head() { return active_head; }
polytube* polytube_passive_list_head() { return passive_head; }
recursive_lock& polytube_list_lock() { return list_lock; }

// ---- geometry ----

void polytube_geometry::set_point(int32_t i, const vector3d& point) {
  // An index outside the list is ignored; the list never grows here.
  if (i < 0 || static_cast<uint32_t>(i) >= count()) return;
  points[static_cast<uint32_t>(i)] = point;
  bounds_dirty = 1;
  shape_changed = 1;
}

void polytube_geometry::set_segments(uint32_t new_segments, uint32_t new_mode) {
  segments = new_segments;
  if (new_mode != 0) mode = new_mode;
  // In mode 4 neighbouring segments share an end point, so each takes three further points: 4
  // points give 1 segment, 7 give 2, and 8 still give 2. The count is taken from the points
  // present now, so place them before calling this.
  segment_count = mode == 4 ? (count() > 0 ? (count() - 1) / 3 : 0) : 1;
  bounds_dirty = 1;
  update_bounds();
}

void polytube_geometry::update_bounds() {
  vector3d lo(999999.0f, 999999.0f, 999999.0f);
  vector3d hi(-999999.0f, -999999.0f, -999999.0f);
  for (const vector3d& p : points) {
    lo = vector3d(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
    hi = vector3d(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
  }
  centre = vector3d((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  // The sphere is drawn round the bounding box, so its radius is half the box's diagonal: points
  // (0,0,0) and (2,0,0) give centre (1,0,0) and radius 1.
  radius = v3_sub(hi, centre).length();
  bounds_dirty = 0;
}

// ---- construction ----

polytube::polytube(string_hash entity_id, uint32_t initial_flags)
    : entity(entity_id, initial_flags),
      list_next(nullptr),
      list_prev(nullptr),
      reversed(0),
      strands_animated(0),
      additive(0),
      tentacle_external(0),
      tube_radius(default_tube_radius),
      strand_width_offset(0.0f),
      num_sides(2),
      tiles_per_meter(1.0f),
      max_length(-1.0f),
      v_speed(0.0f),
      v_offset(0.0f),
      follow_a(0),
      follow_b(0),
      follow_slack(1.0f),
      render_color(0xFFFFFFFFu),
      render_alpha(1.0f),
      tentacle(nullptr),
      anchor_entity(0),
      strand_ptrs{},
      strands_allocated(0),
      strands_used(0),
      extra_scene(0),
      mesh_sides_index(-1),
      mesh_segments_index(-1),
      lod_enabled(0),
      mesh(nullptr),
      width_scale(1.0f),
      render_kind_a(0),
      render_kind_b(0),
      collide(0) {
  init_defaults();
}

void polytube::init_defaults() {
  tube_radius = default_tube_radius;
  strand_width_offset = 0.0f;
  num_sides = 2;
  tiles_per_meter = 1.0f;
  max_length = -1.0f;
  v_speed = 0.0f;
  v_offset = 0.0f;
  follow_a = follow_b = 0;
  follow_slack = 1.0f;
  render_color = 0xFFFFFFFFu;
  width_scale = 1.0f;
  flags |= flag_shown;
  // Bits outside the mask are dropped, then the clip class is merged into the low four: 0x430 is
  // masked to 0x410 and becomes 0x41F.
  flags2 = (flags2 & flags2_kept_by_polytube) | polytube_clip_class;
  actor_render().polytube_create_shared_resources();
  // The mesh has to exist before the material is set, because set_material_hash does nothing
  // without one.
  set_mesh(initial_side_index, initial_segment_index);
  set_material("c_alpha");
}

// Order matters: destroy_tentacle can file the polytube again through update_list, so unlinking
// comes after it, or a list would keep a pointer to a dead object. Strand records are owned and
// deleted; linked nodes are only detached.
polytube::~polytube() {
  destroy_tentacle();
  {
    entity_lock_scope guard(list_lock);
    unlink();
  }
  release_mesh();
  for (polytube_strand*& s : strand_ptrs) {
    delete s;
    s = nullptr;
  }
  strands_allocated = 0;
  strands_used = 0;
  while (linked_nodes.head != nullptr) unlink_node(linked_nodes.head);
}

// ---- set-up and points ----

void polytube::set_material(const char* name) { set_material_hash(string_hash(name).value); }

// An unknown material leaves the mesh with the one it has.
void polytube::set_material_hash(uint32_t name_hash) {
  void* material = actor_render().polytube_find_material(name_hash);
  if (material != nullptr && mesh != nullptr) actor_render().polytube_set_mesh_material(mesh, material);
}

bool polytube::set_render_kinds(uint32_t kind_a, uint32_t kind_b) {
  if (kind_a == render_kind_a && kind_b == render_kind_b) return false;
  render_kind_a = kind_a;
  render_kind_b = kind_b;
  // A fresh mesh of the same counts, keeping the material.
  const int32_t sides = mesh_sides_index, segments = mesh_segments_index;
  // Setting both indices to -1 gets set_mesh past its early return for equal counts. The old mesh
  // stays in place until then, since it is what the new one takes its material from.
  mesh_sides_index = mesh_segments_index = -1;
  set_mesh(sides < 0 ? initial_side_index : sides, segments < 0 ? initial_segment_index : segments);
  return true;
}

// Strand widths are not rewritten here; the strands are given the radius when they are resized,
// initialised or animated.
void polytube::set_tube_radius(float radius) {
  if (radius == tube_radius) return;
  tube_radius = radius;
  geometry.bounds_dirty = 1;
  geometry.shape_changed = 1;
}

void polytube::set_geometry_mode(uint32_t mode) {
  if (mode == geometry.mode) return;
  geometry.mode = mode;
  geometry.bounds_dirty = 1;
  geometry.shape_changed = 1;
}

void polytube::set_mesh(int32_t side_index, int32_t segment_index) {
  if (side_index == mesh_sides_index && segment_index == mesh_segments_index) return;
  // The new mesh keeps the material the polytube had chosen.
  nglMesh* made = actor_render().polytube_create_mesh(static_cast<uint32_t>(side_index),
                                                static_cast<uint32_t>(segment_index), mesh);
  // Released only after the new mesh is made, because creation reads the old one for its material.
  release_mesh();
  mesh = made;
  mesh_sides_index = side_index;
  mesh_segments_index = segment_index;
}

// Leaves the mesh indices as they are. A caller that goes on using the polytube must set them too,
// as set_mesh does, or a later set_mesh with equal indices would return early with no mesh.
void polytube::release_mesh() {
  if (mesh == nullptr) return;
  actor_render().polytube_release_mesh(mesh);
  mesh = nullptr;
}

void polytube::add_control_pt(const vector3d& local_point) {
  geometry.points.push_back(local_point);
  geometry.bounds_dirty = 1;
  geometry.shape_changed = 1;
  // Wobble records pair with points by index, so a list in use grows along with the points; an
  // empty one means nothing wobbles and stays empty.
  if (!wobble_points.empty())
    while (wobble_points.size() < geometry.points.size()) wobble_points.push_back(polytube_wobble_point{});
  if (tentacle != nullptr && !tentacle_external) {
    // The tentacle takes its point list when it is made.
    actor_ai().tentacle_destroy(tentacle);
    tentacle = actor_ai().tentacle_create(this);
  }
  fit_strands_to_points();
}

// Drops the present points as well as making room, so call it before add_control_pt and not
// between calls. Strand records keep their old length until the next fit.
void polytube::reserve_control_points(uint32_t n) {
  geometry.points.clear();
  geometry.points.reserve(n);
  geometry.bounds_dirty = 1;
  geometry.shape_changed = 1;
}

void polytube::clear() {
  // Wobbles stop without copying their home positions back, as the points are about to be dropped
  // anyway. The final fit then shrinks the strand records to zero entries.
  stop_wobble(-1, false);
  destroy_tentacle();
  follow_a = follow_b = 0;
  geometry.points.clear();
  geometry.bounds_dirty = 1;
  fit_strands_to_points();
}

// ---- motion ----

vector3d polytube::world_to_local(const vector3d& p) const {
  if (world_po == nullptr) return p;
  // Subtracting the origin and projecting on each axis undoes the transform without a matrix
  // inverse, which relies on axes of unit length at right angles. Without a transform the point is
  // returned unchanged.
  const vector3d d = v3_sub(p, po_position(*world_po));
  return vector3d(vector3d_dot(d, po_axis(*world_po, 0)), vector3d_dot(d, po_axis(*world_po, 1)),
                  vector3d_dot(d, po_axis(*world_po, 2)));
}

bool polytube::has_active_wobble() const {
  for (const polytube_wobble_point& w : wobble_points)
    if (w.flags & wobble_active) return true;
  return false;
}

// A negative index stops every wobble and empties the list; any other only clears that record's
// active flag, so later records keep their index. With copy, the point returns to its home
// position. Refiling at the end lets a tube with nothing else moving go passive.
void polytube::stop_wobble(int32_t index, bool copy) {
  if (index < 0) {
    for (size_t i = 0; i < wobble_points.size() && i < geometry.points.size(); ++i) {
      if (copy) geometry.points[i] = wobble_points[i].home;
      wobble_points[i].flags &= ~wobble_active;
    }
    wobble_points.clear();
  } else if (static_cast<size_t>(index) < wobble_points.size() &&
             static_cast<size_t>(index) < geometry.points.size()) {
    if (copy) geometry.points[static_cast<size_t>(index)] = wobble_points[static_cast<size_t>(index)].home;
    wobble_points[static_cast<size_t>(index)].flags &= ~wobble_active;
  }
  update_list();
}

void polytube::advance_wobble(polytube_wobble_point& w, vector3d& point, float dt) {
  // Only the time left in this leg is travelled, so a long frame cannot overshoot: with 0.1 left
  // and dt 0.5, the point moves for 0.1 and the other 0.4 is not carried into the next leg.
  const float step = std::fmin(dt, w.time_left) * w.speed;
  point = v3_mul_add(point, w.direction, step);
  w.time_left = std::fmax(0.0f, w.time_left - dt);
  if (w.time_left > 0.0f) return;
  if (!(w.flags & (wobble_repeat | wobble_repeat_double))) {
    w.flags &= ~wobble_active;
    return;
  }
  if (w.flags & wobble_random_target) {
    // Drawn for z, then y, then x.
    const float rz = static_cast<float>(rand()) * inverse_rand_max;
    const float ry = static_cast<float>(rand()) * inverse_rand_max;
    const float rx = static_cast<float>(rand()) * inverse_rand_max;
    // Each draw from 0 to 1 becomes -1 to 1, so the target lies in a cube around home, not a
    // sphere: with jitter_radius 2, a draw of 0.75 gives an offset of +1.
    const vector3d target(w.home.x + (2.0f * rx - 1.0f) * w.jitter_radius,
                          w.home.y + (2.0f * ry - 1.0f) * w.jitter_radius,
                          w.home.z + (2.0f * rz - 1.0f) * w.jitter_radius);
    vector3d d = v3_sub(target, point);
    const float length = d.length();
    if (length > 0.0f) d = v3_scale(d, 1.0f / length);
    w.direction = d;
    w.time_left = w.period;
    // The speed is set so that the target is reached just as the period ends: 3 units in a period
    // of 1.5 gives speed 2. The period must be above zero.
    w.speed = length / w.period;
  } else {
    w.direction = vector3d(-w.direction.x, -w.direction.y, -w.direction.z);
    // If the first leg lasted one period, the plain repeat swings between home and the far end,
    // while the doubled leg passes through home to the other side. With speed 2 and period 1 that
    // is 0 to +2, against -2 to +2.
    w.time_left = (w.flags & wobble_repeat_double) ? 2.0f * w.period : w.period;
  }
}

void polytube::frame_advance(float dt) {
  if (strands_used > 0 && strands_animated) {
    // Points may have been added or dropped since the last frame; the records must match their
    // count before animate walks them.
    fit_strands_to_points();
    for (int32_t k = 0; k < strands_used; ++k)
      if (strand_ptrs[k] != nullptr) strand_ptrs[k]->animate(dt, tube_radius, strand_width_offset);
  }
  if (v_speed != 0.0f) {
    // The whole part is removed in either direction and the sign kept, so the offset stays within
    // -1 to 1 and keeps its precision: 2.25 becomes 0.25 and -2.25 becomes -0.25.
    v_offset += v_speed * dt;
    if (v_offset > 1.0f)
      v_offset -= std::trunc(v_offset);
    else if (v_offset < -1.0f)
      v_offset += std::floor(std::fabs(v_offset));
  }
  for (size_t i = 0; i < wobble_points.size() && i < geometry.points.size(); ++i) {
    if (!(wobble_points[i].flags & wobble_active)) continue;
    advance_wobble(wobble_points[i], geometry.points[i], dt);
    geometry.bounds_dirty = 1;
  }
  if (!attached_entities.empty()) {
    // The anchor moves the tube's origin first, because the attached points below are converted
    // with world_to_local and must be measured from the new origin.
    if (entity_base* anchor = entity_base_from_handle(anchor_entity)) {
      vector3d at;
      anchor->get_abs_position(at);
      set_abs_position(at);
      entity_mark_moved(handle);
    }
    for (size_t i = 0; i < attached_entities.size() && i < geometry.points.size(); ++i) {
      entity_base* e = entity_base_from_handle(attached_entities[i]);
      // A handle that no longer resolves leaves its point where it last was; the other pairs of
      // entity and point keep their index.
      if (e == nullptr) continue;
      vector3d at;
      e->get_abs_position(at);
      geometry.points[i] = world_to_local(at);
      geometry.bounds_dirty = 1;
      geometry.shape_changed = 1;
    }
  }
}

// Lays the points from start to end as a straight line or, when slack is more than 0.1 longer than
// the distance, as a hanging one. The tube is moved to start first, so that each world_to_local
// call measures from there.
void polytube::simulate_slack(const vector3d& start, const vector3d& end, float slack) {
  set_abs_position(start);
  const uint32_t n = geometry.count();
  if (n > 0) {
    geometry.points[0] = world_to_local(start);
    geometry.bounds_dirty = 1;
    geometry.shape_changed = 1;
    geometry.set_point(static_cast<int32_t>(n - 1), world_to_local(end));
  }
  const vector3d diff = v3_sub(start, end);
  const float d = diff.length();
  const vector3d dir = d > 0.0001f ? v3_scale(diff, 1.0f / d) : diff;
  // n points leave n - 1 gaps. The inner points are filled from the end backwards: i counts gaps
  // from the end while k runs down from m to 1.
  const float spacing = n > 1 ? d / static_cast<float>(n - 1) : 0.0f;
  const float excess = slack - d;
  const int32_t m = static_cast<int32_t>(n) - 2;
  if (excess > 0.1f && m >= 1) {
    // The sag rises by one increment per point up to the middle and falls again. With 7 points, 5
    // are inner; an excess of 3 gives an increment of 0.5 and a peak of 3, so the points drop by
    // 0.5, 1, 1.5, 1 and 0.5, the deepest by half the excess.
    const float increment = excess * 0.5f / (static_cast<float>(m - 1) * 0.5f + 1.0f);
    const int32_t peak = 1 - static_cast<int32_t>(std::trunc(static_cast<float>(m - 1) * -0.5f));
    float sag = increment;
    int32_t i = 1;
    for (int32_t k = m; k >= 1; --k, ++i) {
      vector3d p = v3_mul_add(end, dir, spacing * static_cast<float>(i));
      p.y -= sag;
      geometry.points[static_cast<uint32_t>(k)] = world_to_local(p);
      if (k > peak)
        sag += increment;
      else
        sag = std::fmax(0.0f, sag - increment);
    }
  } else {
    int32_t i = 1;
    for (int32_t k = m; k >= 1; --k, ++i)
      geometry.points[static_cast<uint32_t>(k)] = world_to_local(v3_mul_add(end, dir, spacing * static_cast<float>(i)));
  }
  if (geometry.bounds_dirty) geometry.update_bounds();
  entity_mark_moved(handle);
}

// Turns the tube end for end: the tentacle's tip becomes the origin, the point order is reversed
// and the rotation stays. Nothing changes without a tentacle, a transform or a tip.
void polytube::reverse_tentacle() {
  if (tentacle == nullptr || world_po == nullptr) return;
  vector3d tip;
  if (!actor_ai().tentacle_tip(tentacle, &tip)) return;
  // A copy, since the points must all be read through the transform they were stored in.
  const matrix4x4 old_po = *world_po;
  matrix4x4 new_po = old_po;
  po_set_position(new_po, tip);
  // Every point keeps its world position, seen from the new origin.
  auto express = [&](const vector3d& local) {
    const vector3d world = po_transform_point(old_po, local);
    const vector3d d = v3_sub(world, tip);
    return vector3d(vector3d_dot(d, po_axis(new_po, 0)), vector3d_dot(d, po_axis(new_po, 1)),
                    vector3d_dot(d, po_axis(new_po, 2)));
  };
  const uint32_t n = geometry.count();
  // Points are swapped in pairs from both ends, each re-expressed as it moves; the middle of an
  // odd count stays in place and is only re-expressed. Without rotation, moving the origin from 0
  // to x = 3 turns a local x of 1 into -2.
  for (uint32_t i = 0; i < n / 2; ++i) {
    const vector3d a = geometry.points[i];
    geometry.points[i] = express(geometry.points[n - 1 - i]);
    geometry.points[n - 1 - i] = express(a);
  }
  if (n % 2 == 1) geometry.points[n / 2] = express(geometry.points[n / 2]);
  if (n > 0) {
    geometry.bounds_dirty = 1;
    geometry.shape_changed = 1;
  }
  if (geometry.bounds_dirty) geometry.update_bounds();
  reversed = reversed ? 0 : 1;
  set_abs_po(new_po);
}

// ---- tentacle ----

void polytube::create_tentacle() {
  // A lent state blocks this, so the polytube never holds its own and a lent one together.
  if (tentacle_external || tentacle != nullptr) return;
  tentacle = actor_ai().tentacle_create(this);
  update_list();
}

void polytube::destroy_tentacle() {
  if (tentacle_external || tentacle == nullptr) return;
  actor_ai().tentacle_destroy(tentacle);
  tentacle = nullptr;
  // A tentacle alone keeps the tube active, so it is filed again once the pointer is null.
  update_list();
}

// Lends the polytube a tentacle state that the caller keeps owning. tentacle_external records this
// and stops destroy_tentacle and add_control_pt from freeing it; passing null clears the flag,
// after which create_tentacle works again.
void polytube::set_tentacle(tentacle_state* state) {
  if (state == nullptr) {
    // A lent state is only forgotten, never freed here.
    tentacle = nullptr;
    tentacle_external = 0;
    return;
  }
  if (tentacle != nullptr && !tentacle_external) {
    actor_ai().tentacle_destroy(tentacle);
    tentacle = nullptr;
    update_list();
  }
  tentacle = state;
  tentacle_external = 1;
}

// ---- strands ----

void polytube::fit_strands_to_points() {
  const uint32_t n = geometry.count();
  // Covers all allocated records, not just the used ones, so a strand brought back by a larger
  // count already has the right length.
  for (int32_t k = 0; k < strands_allocated; ++k) {
    polytube_strand* s = strand_ptrs[k];
    if (s == nullptr) continue;
    if (s->widths.size() != n || s->angles.size() != n || s->offsets.size() != n || s->animated.size() != n)
      s->resize(n, tube_radius);
  }
}

// The count is clamped to 0 through polytube_max_strands. Lowering it frees nothing: after 5 then
// 2, five records remain, and going back to 5 reuses them with their old settings.
void polytube::set_strand_count(int32_t n) {
  if (n < 0) n = 0;
  if (n > static_cast<int32_t>(polytube_max_strands)) n = static_cast<int32_t>(polytube_max_strands);
  strands_used = n;
  // Records are made once; a later, larger count gets the missing ones so
  // that every used strand has a record.
  while (strands_allocated < n) {
    const uint32_t k = static_cast<uint32_t>(strands_allocated);
    strand_ptrs[k] = new polytube_strand();
    ++strands_allocated;
    init_strand(k);
  }
}

void polytube::ensure_strand() {
  // Tests the records made, not those in use, so a count deliberately set to 0 afterwards is
  // respected.
  if (strands_allocated == 0) set_strand_count(default_strand_count);
}

void polytube::init_strand(uint32_t k) {
  if (k >= polytube_max_strands || strand_ptrs[k] == nullptr) return;
  polytube_strand& s = *strand_ptrs[k];
  // Resized first, so that the loop below fills one entry for each control point.
  s.resize(geometry.count(), tube_radius);
  for (size_t i = 0; i < s.widths.size(); ++i) {
    s.widths[i] = polytube_pair{tube_radius, tube_radius};
    s.angles[i] = polytube_pair{half_pi, half_pi};
    s.offsets[i] = polytube_pair{0.0f, 0.0f};
    s.animated[i] = polytube_pair{0.0f, 0.0f};
  }
  s.colour_end = polytube_rgba{1.0f, 1.0f, 1.0f, 1.0f};
  s.colour_start = polytube_rgba{1.0f, 1.0f, 1.0f, 1.0f};
  s.v_window_back = 0;
  s.v_flip = 0;
  s.v_window_alt = 0;
}

void polytube::init_strand_closed(uint32_t k) {
  init_strand(k);
  if (k >= polytube_max_strands || strand_ptrs[k] == nullptr) return;
  polytube_strand& s = *strand_ptrs[k];
  if (s.widths.empty()) return;
  s.widths.front() = polytube_pair{0.0f, 0.0f};
  s.widths.back() = polytube_pair{0.0f, 0.0f};
}

// Animating by zero time applies the new offset at once without moving the animation on.
void polytube::set_strand_width_offset(float x) {
  strand_width_offset = x;
  fit_strands_to_points();
  for (int32_t k = 0; k < strands_used; ++k)
    if (strand_ptrs[k] != nullptr) strand_ptrs[k]->animate(0.0f, tube_radius, x);
}

// Call this after a strand's animated_flag changes: frame_advance and update_list read only the
// summary kept here, which covers the strands in use.
void polytube::refresh_strands_animated() {
  uint8_t any = 0;
  for (int32_t k = 0; k < strands_used; ++k)
    if (strand_ptrs[k] != nullptr && strand_ptrs[k]->animated_flag) any = 1;
  strands_animated = any;
  update_list();
}

// ---- nodes ----

void polytube::link_node(polytube_node* node) {
  // The owner pointer marks membership, so linking twice does nothing. A node in another
  // polytube's list must be unlinked there first, because only this list's neighbours are
  // adjusted.
  if (node == nullptr || node->owner == &linked_nodes) return;
  node->owner = &linked_nodes;
  node->next = nullptr;
  node->prev = linked_nodes.tail;
  if (linked_nodes.tail != nullptr)
    linked_nodes.tail->next = node;
  else
    linked_nodes.head = node;
  linked_nodes.tail = node;
  ++linked_nodes.count;
}

void polytube::unlink_node(polytube_node* node) {
  if (node == nullptr || node->owner != &linked_nodes) return;
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    linked_nodes.head = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    linked_nodes.tail = node->prev;
  // Cleared last, after the neighbours have been joined through these pointers; the null owner
  // makes a second unlink a no-op and lets the node be linked again.
  node->next = node->prev = nullptr;
  node->owner = nullptr;
  --linked_nodes.count;
}

// ---- visibility, drawing, bounds ----

void polytube::set_visible(bool on, bool keep) {
  // The base call comes first because update_list files by the visibility it leaves behind.
  entity::set_visible(on, keep);
  update_list();
}

void polytube::render(float fade) { actor_render().polytube_submit(this, fade, false); }

void polytube::render_scenes(nglScene* scene, nglScene*) { actor_render().polytube_render_into_scene(this, scene); }

void polytube::draw(float distance, float fade, bool into_scene, float alpha) {
  actor_render().polytube_draw(this, distance, fade, into_scene, alpha);
}

float polytube::get_visual_radius() {
  if (geometry.bounds_dirty) geometry.update_bounds();
  vector3d scale;
  get_render_scale(scale);
  // The largest absolute scale keeps the sphere around an unevenly scaled or mirrored tube: radius
  // 2 with scale (1, -3, 2) gives 6.
  const float largest = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
  return geometry.radius * largest;
}

void polytube::get_visual_centre(vector3d& out) {
  if (geometry.bounds_dirty) geometry.update_bounds();
  out = world_po != nullptr ? po_transform_point(*world_po, geometry.centre) : geometry.centre;
}

// ---- the lists ----

void polytube::unlink() {
  entity_lock_scope guard(list_lock);
  if (list_prev != nullptr)
    list_prev->list_next = list_next;
  else if (active_head == this)
    active_head = list_next;
  else if (passive_head == this)
    passive_head = list_next;
  if (list_next != nullptr) list_next->list_prev = list_prev;
  list_next = list_prev = nullptr;
}

// Takes the polytube out of whichever list it is in and puts it at the front of the right one. The
// choice is made only when this runs, so code that changes v_speed, the attached entities or a
// wobble flag has to call it afterwards.
void polytube::update_list() {
  entity_lock_scope guard(list_lock);
  unlink();
  // A NaN rate counts as moving: the comparison is true for it.
  const bool moving = is_visible_now() && (v_speed != 0.0f || has_active_wobble());
  // Scrolling and wobbling count only while visible, but a tentacle, attached entities or animated
  // strands keep even a hidden tube active.
  const bool passive = tentacle == nullptr && !moving && attached_entities.empty() && !strands_animated;
  polytube*& head = passive ? passive_head : active_head;
  list_next = head;
  if (head != nullptr) head->list_prev = this;
  head = this;
}

namespace {

// A polytube in limbo, or whose member root is, is left alone this frame.
bool skipped(polytube* p) {
  if (p->flags & entity_base::flag_in_limbo) return true;
  entity_base* root = p->get_member_root();
  return root != nullptr && (root->flags & entity_base::flag_in_limbo) != 0;
}

void refresh_bounds_and_regions(polytube* p) {
  if (p->geometry.bounds_dirty) {
    // Marked as moved only when the bounds are out of date, whereas the region entries are
    // refreshed on every call.
    entity_mark_moved(p->handle);
    p->geometry.update_bounds();
  }
  p->refresh_region_entries(nullptr);
}

}  // namespace

// Advances noise and frees released meshes once, with the unscaled dt, before either list is
// walked. Active polytubes run on their own time factor; passive ones skip frame_advance
// altogether.
void polytube_list_frame_advance(float dt) {
  polytube_noise_frame_advance(dt);
  actor_render().polytube_free_released_meshes();
  for (polytube* p = active_head; p != nullptr;) {
    // Read before any work on p, since being filed again would overwrite its list_next and send
    // the walk into the other list.
    polytube* next = p->list_next;
    if (!skipped(p)) {
      const float scale = scene_entity_world().time_factor(p);
      p->frame_advance(scale * dt);
      refresh_bounds_and_regions(p);
    }
    p = next;
  }
  for (polytube* p = passive_head; p != nullptr;) {
    polytube* next = p->list_next;
    if (!skipped(p)) refresh_bounds_and_regions(p);
    p = next;
  }
}
