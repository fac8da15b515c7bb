/*
 * Builds a web wall between surfaces found by probing outward from a centre. Firing needs a hit in
 * every probe direction; it then strings the spokes and builds the collision hull at once, while
 * the per-frame step adds the spiral one strand at a time. Changing visibility also moves a wall
 * between a visible and a hidden list, and only visible walls are stepped. Clearing takes down
 * strands and hull, and comes before each new shot and on destruction.
 */
#include "world/objects/web_wall.h"

#include <cmath>
#include <cstring>

#include "common/call_log.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "entity/polytube/polytube.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/static_world/web_wall_mesh.h"

namespace {

using namespace local_collision;
constinit const entfilter<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_AND<entfilter_LINESEG_TEST, entfilter_NO_CAPSULES>>>
    probe_entity_filter;
constinit const static_colgeom_filter<static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST> probe_static_filter;

// Walls are relinked under the lists' lock; the per-frame job, on the main
// thread, walks the visible list without it.
recursive_lock g_wall_list_lock{};
web_wall* g_visible_head = nullptr;
web_wall* g_hidden_head = nullptr;

vector3d lerp(const vector3d& a, const vector3d& b, float t) {
  return vector3d(a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t, a.z * (1.0f - t) + b.z * t);
}

float distance(const vector3d& a, const vector3d& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// Writes hit only when something was struck, so the caller must check the result before reading
// it.
bool web_wall_probe_world(const vector3d& from, const vector3d& to, vector3d* hit) {
  line_info line(from, to);
  line.check_collision(&probe_entity_filter, &probe_static_filter);
  const bool collided = line.collided != 0;
  if (collided) *hit = line.hit_position;
  // The line is a local, so it has to leave the check list before this function returns.
  line.remove_from_check_list();
  return collided;
}

// Both ways of firing probe through this pointer, so replacing it changes what they can hit.
web_wall_probe_fn g_web_wall_probe = web_wall_probe_world;

web_wall* web_walls_visible_head() { return g_visible_head; }
web_wall* web_walls_hidden_head() { return g_hidden_head; }

web_wall::web_wall(string_hash id, uint32_t initial_flags) : actor(id, initial_flags) {
  create_physical_interface_on_demand(this);
  // The wall takes no action on a touch; registering marks the entity as one
  // that hears its collisions.
  collide_callback_id = add_callback(event_id::COLLIDE_ENTITY, [](event*, uint32_t, uint32_t) {}, 0, false);
}

web_wall::~web_wall() {
  remove_event_callbacks(collide_callback_id, event_id::COLLIDE_ENTITY, handle);
  // Clearing hides the wall, which links it into the hidden list again, so the unlinking has to
  // come after it.
  clear();
  recursive_lock_guard guard(&g_wall_list_lock);
  unlink_wall();
}

// Call with the list lock held. A wall without a predecessor that heads neither list leaves both
// heads alone, so a wall not yet linked can pass through here.
void web_wall::unlink_wall() {
  if (prev_wall != nullptr) prev_wall->next_wall = next_wall;
  else if (g_visible_head == this) g_visible_head = next_wall;
  else if (g_hidden_head == this) g_hidden_head = next_wall;
  if (next_wall != nullptr) next_wall->prev_wall = prev_wall;
  next_wall = nullptr;
  prev_wall = nullptr;
}

void web_wall::set_visible(bool on, bool keep) {
  actor::set_visible(on, keep);
  recursive_lock_guard guard(&g_wall_list_lock);
  unlink_wall();
  // The list is chosen from the flags after the actor's call, not from the argument: a suspended
  // wall goes to the hidden list even when asked to show.
  const bool shown = (flags & 0x200u) != 0 && (flags2 & flags2_suspended) == 0;
  web_wall*& head = shown ? g_visible_head : g_hidden_head;
  next_wall = head;
  if (head != nullptr) head->prev_wall = this;
  head = this;
}

// Null counts as an empty name, which makes new strands skip setting a material. A longer name is
// cut to fit, and the last byte is written by hand because strncpy adds no terminator when it
// truncates.
void web_wall::set_material(const char* name) {
  if (name == nullptr) name = "";
  std::strncpy(material_name, name, sizeof material_name - 1);
  material_name[sizeof material_name - 1] = '\0';
}

// Pointers are nulled as the strands are deleted, so a second call finds nothing to free. The
// build step is left as it was; a successful shot resets it.
void web_wall::clear() {
  active = 0;
  set_visible(false, false);
  enable_collisions(0, 1);
  web_wall_mesh_release(&hull);
  for (polytube*& strand : spokes) {
    delete strand;
    strand = nullptr;
  }
  for (polytube*& strand : spiral) {
    delete strand;
    strand = nullptr;
  }
}

bool web_wall::fire(const vector3d& at, const vector3d& a, const vector3d& b, const vector3d& depth, float,
                    float probe_length) {
  // A wall still spinning its web refuses a new shot and keeps what it has; a finished one is
  // cleared and reused.
  if (active != 0 && build_step < web_wall_finished_step) return false;
  clear();
  active = 1;
  centre = at;
  depth_axis = depth;
  for (uint32_t i = 0; i < web_wall_probe_count && active != 0; ++i) {
    const web_wall_probe_dir d = web_wall_probe_dirs[i];
    // The direction pair weighs the two axes: with s 1, t 0 and a probe length of 5, the end lies
    // five times a away from the centre.
    const vector3d end(at.x + probe_length * (d.s * a.x + d.t * b.x), at.y + probe_length * (d.s * a.y + d.t * b.y),
                       at.z + probe_length * (d.s * a.z + d.t * b.z));
    vector3d hit;
    if (g_web_wall_probe(at, end, &hit)) anchors[i] = hit;
    else active = 0;
  }
  if (active != 0) {
    for (uint32_t i = 0; i < web_wall_probe_count; ++i) spokes[i] = create_strand(centre, anchors[i], web_wall_spoke_slack);
    build_step = 0;
    build_timer = web_wall_spiral_interval;
    // The hull is computed from the centre, anchors and depth axis, so all three must be set by
    // now.
    build_hull();
    set_abs_position(centre);
    try_mark_queued();
    build_point = centre;
  }
  set_visible(active != 0, false);
  return active != 0;
}

bool web_wall::fire_at_entity(uint32_t entity_handle, float distance, float probe_length) {
  entity_base* from = entity_base_from_handle(entity_handle);
  if (from == nullptr) return false;
  if (active != 0 && build_step < web_wall_finished_step) return false;
  // From here the old web is gone, even if the probe below then refuses the shot.
  clear();
  target = entity_handle;
  vector3d at;
  from->get_abs_position(at);
  const matrix4x4* po = from->world_po;
  const vector3d right = po != nullptr ? vector3d(po->m[0][0], po->m[0][1], po->m[0][2]) : vector3d(1.0f, 0.0f, 0.0f);
  const vector3d up = po != nullptr ? vector3d(po->m[1][0], po->m[1][1], po->m[1][2]) : vector3d(0.0f, 1.0f, 0.0f);
  const vector3d facing = po != nullptr ? vector3d(po->m[2][0], po->m[2][1], po->m[2][2]) : vector3d(0.0f, 0.0f, 1.0f);
  // The centre lies ahead of the entity and one up vector higher. At the origin with the fallback
  // axes, a distance of 5 gives (0, 1, 5).
  const vector3d c(at.x + facing.x * distance + up.x, at.y + facing.y * distance + up.y,
                   at.z + facing.z * distance + up.z);
  vector3d hit;
  // A hit on the way to the centre means something stands between, so no wall is fired.
  if (g_web_wall_probe(at, c, &hit)) return false;
  return fire(c, right, up, facing, distance, probe_length);
}

// Adds at most one strand per call, however large dt is, since the timer restarts at the full
// interval. After the last strand one more interval passes, and the step then moves beyond the
// spiral count, where further calls return at once.
void web_wall::frame_update(float dt) {
  if (build_step > web_wall_spiral_count) return;
  build_timer -= dt;
  if (build_timer > 0.0f) return;
  if (build_step < web_wall_spiral_count) {
    const int32_t s = build_step;
    // Each strand starts where the previous one ended, one spoke on and 1/64 further out. Step 0
    // runs from the centre to 1/64 along anchor 1; step 9 runs from 9/64 along anchor 1 to 10/64
    // along anchor 2.
    const float t1 = static_cast<float>(s) / 64.0f;
    const float t2 = static_cast<float>(s + 1) / 64.0f;
    const vector3d p = lerp(centre, anchors[s % 8], t1);
    const vector3d q = lerp(centre, anchors[(s + 1) % 8], t2);
    spiral[s] = create_strand(p, q, web_wall_spiral_slack);
    build_point = q;
    build_timer = web_wall_spiral_interval;
  }
  ++build_step;
}

// The caller owns the strand and stores it in the spoke or spiral array, where clearing deletes
// it. Each strand takes a fresh id from the family.
polytube* web_wall::create_strand(const vector3d& p, const vector3d& q, float slack) {
  uint32_t id = 0;
  entity_id_family_next_id(&id, entity_id_family_find_or_add(mString("web_wall")), "");
  polytube* strand = new polytube(string_hash(id), 0u);
  strand->set_abs_position(p);
  if (material_name[0] != '\0') strand->set_material(material_name);
  strand->set_tube_radius(web_wall_strand_radius);
  strand->num_sides = web_wall_strand_sides;
  strand->tiles_per_meter = web_wall_strand_tiles_per_metre;
  strand->reserve_control_points(2);
  strand->add_control_pt(p);
  strand->add_control_pt(q);
  strand->set_visible(true, false);
  // Slack is a fraction of the straight length: points 4 apart with a slack of 0.05 get a tube of
  // length 4.2.
  if (slack > 0.0f) strand->simulate_slack(p, q, distance(p, q) * (1.0f + slack));
  return strand;
}

// Gives a slab relative to the centre, built from four of the anchors. Each is moved a quarter of
// the depth axis either way, so a depth of length 1 makes it 0.5 thick. The near four come first
// and the far four follow in the same corner order, which the triangle indices depend on.
void web_wall::hull_vertices(vector3d out[8]) const {
  const vector3d d(depth_axis.x * 0.25f, depth_axis.y * 0.25f, depth_axis.z * 0.25f);
  constexpr uint32_t corner[4] = {0, 3, 4, 7};
  for (uint32_t k = 0; k < 4; ++k) {
    const vector3d r(anchors[corner[k]].x - centre.x, anchors[corner[k]].y - centre.y, anchors[corner[k]].z - centre.z);
    out[k] = vector3d(r.x - d.x, r.y - d.y, r.z - d.z);
    out[k + 4] = vector3d(r.x + d.x, r.y + d.y, r.z + d.z);
  }
}

void web_wall::build_hull() {
  // Collisions go off before the old mesh is released and come back only once the new one is
  // built, so they are never on while the hull is being replaced.
  enable_collisions(0, 1);
  web_wall_mesh_release(&hull);
  vector3d v[8];
  hull_vertices(v);
  web_wall_mesh_build(&hull, v, 8, web_wall_hull_triangles, 12);
  enable_collisions(1, 1);
  flags2 &= ~flags2_15;
  flags |= flag_mesh_collider;  // walkable: the finished web can be walked on
  set_flags(8, true);
  set_visible(true, false);
  if (physical_interface* pi = find_physical_interface(this)) pi->set_bit(physical_interface::flag_immobile, true);
  // Through the actor's own operation, so the centre follows the new hull
  // as any actor's does after its geometry moves.
  mark_visual_centre_stale(0);
}

// The factor scales time for each wall: a dt of 0.1 with a factor of 0.5 steps that wall by 0.05.
// Without a factor function dt is used as it is.
void web_walls_frame_update(float dt, web_wall_time_factor_fn factor, const void* context) {
  for (web_wall* wall = g_visible_head; wall != nullptr;) {
    web_wall* next = wall->next_wall;  // a step may hide or destroy the wall
    wall->frame_update(factor != nullptr ? dt * factor(wall, context) : dt);
    wall = next;
  }
}

// A script's tube starts empty and hidden, then is shown: it draws nothing
// until the script gives it points.
void world_objects_setup_polytube(polytube* tube) {
  // Recorded before the null check, so the log shows the call even when there is no tube.
  platform::call_log_record("world_objects", "polytube setup");
  if (tube == nullptr) return;
  tube->clear();
  tube->set_visible(false, false);
}
void world_objects_switch_on_polytube(polytube* tube) {
  platform::call_log_record("world_objects", "polytube on");
  if (tube != nullptr) tube->set_visible(true, false);
}
void world_objects_setup_web_wall(web_wall* wall) {
  platform::call_log_record("world_objects", "web_wall setup");
  // Leaves the wall empty and hidden until it is fired.
  if (wall != nullptr) wall->clear();
}
