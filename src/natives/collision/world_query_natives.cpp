/*
 * Script functions that answer questions about the space around a point and move the hero. A body
 * reads its arguments at fixed byte offsets from the pointer it is given, asks the collision, view
 * or region code, and pushes its answer on the script's stack. The bodies hold no state of their
 * own but share the process's: the last collision hit, the world view, the region table and the
 * hero's services. Districts cross to the script as name hashes, with 0 for none, and come back
 * through the region table. The table at the end ties each body to its argument size and script
 * name.
 */
#include "natives/collision/world_query_natives.h"

#include <array>

#include "core/math/geometry/segment_geometry.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "hero/interface/hero_frame.h"
#include "interfaces/physical/launch_arcs.h"
#include "natives/city/search/collision_check_natives.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/view/world_view.h"
#include "render/city/visibility/view_frustum.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"
#include "world/streaming/regions/region.h"

namespace {

// Argument offsets are sums of these two: after (centre, radius) the centre is at 0 and the radius
// at v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

using namespace local_collision;

// ---- segments and spheres ----

// (start, end, centre, radius): the crossing nearest the start becomes the
// last hit's position; without a crossing nothing is written.
void collide_segment_with_hollow_sphere(script_stack* s, const uint8_t* at) {
  vector3d points[2];
  // The points come ordered from the start: a segment from x = 0 to 20 through a sphere of radius
  // 2 at x = 10 crosses at 8, then 12, and 8 is kept. A segment from 9 to 11 never reaches the
  // shell and counts as no crossing.
  const uint32_t crossings = segment_sphere_surface_points(script_native_vector(at, 0), script_native_vector(at, v),
                                                           script_native_vector(at, 2 * v),
                                                           script_native_num(at, 3 * v), points);
  if (crossings > 0) script_set_last_collision_hit_position(points[0]);
  script_native_push_bool(s, crossings > 0);
}

// The static surface within 4 units of the point, entities left out: its
// contact normal, the zero vector when nothing is that near.
void find_attach_normal(script_stack* s, const uint8_t* at) {
  vector3d point, normal;
  const bool touched = sphere_collision_check(script_native_vector(at, 0), 4.0f, entfilter_reject_all(),
                                              shared_static_filter(shared_static_filter_sphere_test), point, normal);
  // The normal is read only after a touch, so its contents after a miss never reach the script.
  script_native_push_vector(s, touched ? normal : vector3d(0, 0, 0));
}

// (centre, radius[, passes]) after the count slot; 10 passes unless the
// script gave all three.
class keep_sphere_in_world_native final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    // Slots per argument: the centre takes three but counts as one, so a count of 2 means centre
    // and radius.
    static constexpr std::array<uint8_t, 3> slots = {3, 1, 1};
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, 0, slots, &count);
    // A failed pop ends the call with nothing pushed.
    if (at == nullptr) return true;
    const vector3d centre = count > 0 ? script_native_vector(at, 0) : vector3d(0, 0, 0);
    const float radius = count > 1 ? script_native_num(at, v) : 0.0f;
    const int32_t passes = count > 2 ? script_number_to_int(script_native_num(at, v + n)) : 10;
    // Starts at the centre, so the script gets its own point back if the call moves nothing.
    vector3d out = centre;
    keep_sphere_in_world(centre, radius, out, passes);
    script_native_push_vector(stack, out);
    return true;
  }
};

// The radius travels as the fourth component. Touching is enough: a sphere of radius 1 whose
// centre is 0.5 behind a plane still counts as on screen.
bool on_screen(const vector3d& centre, float radius) {
  return frustum_contains_sphere(g_world_view.frustum, vector4(centre.x, centre.y, centre.z, radius));
}
void is_sphere_on_screen(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, on_screen(script_native_vector(at, 0), script_native_num(at, v)));
}
// On screen and not hidden behind the frame's occluders.
void is_sphere_visible(script_stack* s, const uint8_t* at) {
  const vector3d centre = script_native_vector(at, 0);
  const float radius = script_native_num(at, v);
  // The occluders are asked only about spheres that passed the view test.
  script_native_push_bool(s, on_screen(centre, radius) && !is_sphere_culled(centre, radius));
}

// ---- districts, by the hash of their names ----

uint32_t district_id(const region* r) { return r != nullptr ? compute_string_hash(r->name.c_str()) : 0; }
// Null for an id that names no district, so callers test the result before using it.
const region* district_of(uint32_t id) { return region_table_find(world_region_table(), id); }

// Pushed as a raw word: a float could not hold every 32-bit hash exactly.
void find_district(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, district_id(find_district_for_point(script_native_vector(at, 0), nullptr)));
}
void find_innermost_district(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, district_id(find_innermost_district_for_point(script_native_vector(at, 0), false)));
}
// Tests the named district's own box instead of looking up the point's district, so a point where
// boxes overlap is in each of them.
void is_in_district(script_stack* s, const uint8_t* at) {
  const region* r = district_of(script_native_word(at, v));
  script_native_push_bool(s, r != nullptr && leaf_node_contains_point(r->box, script_native_vector(at, 0)));
}
void is_interior(script_stack* s, const uint8_t* at) {
  const region* r = district_of(script_native_word(at, 0));
  script_native_push_bool(s, r != nullptr && (r->flags & region_flag_lockable_inner) != 0);
}

// ---- the hero ----

// (position, move camera): the hero goes there, with the districts around
// the destination kept while `locking`; the streamer's viewpoint is then
// recomputed from the new place.
template <bool locking>
void malor(script_stack*, const uint8_t* at) {
  hero_world().teleport_hero(script_native_vector(at, 0), script_native_flag(script_native_num(at, v)), locking);
  // Must follow the teleport, or the viewpoint would be worked out from the old place. There may
  // be no table when no world is loaded.
  if (region_table* t = world_region_table()) t->invalidate_viewpoint();
}

// `bytes` has to cover the offsets the body reads: the hollow sphere's radius is at 3 * v, hence 3
// * v + n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// keep_sphere_in_world has its own kind of entry because its class pops a varying number of
// arguments itself.
const script_core_native all[] = {
    entry<3 * v + n, collide_segment_with_hollow_sphere>(
        {0, 440, "slf__collide_segment_with_hollow_sphere__vector3d__vector3d__vector3d__num__t"}),
    entry<v, find_attach_normal>({0, 873, "slf__find_attach_normal__vector3d__t"}),
    script_native_entry<keep_sphere_in_world_native>({0, 220, "slf__keep_sphere_in_world__vector3d__num__t"}),
    entry<v + n, is_sphere_on_screen>({0, 893, "slf__is_sphere_on_screen__vector3d__num__t"}),
    entry<v + n, is_sphere_visible>({0, 673, "slf__is_sphere_visible__vector3d__num__t"}),
    entry<v, find_district>({0, 885, "slf__find_district_for_point__vector3d__t"}),
    entry<v, find_innermost_district>({0, 205, "slf__find_innermost_district__vector3d__t"}),
    entry<v + n, is_in_district>({0, 447, "slf__is_in_district__vector3d__uint__t"}),
    entry<n, is_interior>({0, 894, "slf__is_interior__uint__t"}),
    entry<v + n, malor<true>>({0, 892, "slf__malor__vector3d__num__t"}),
    entry<v + n, malor<false>>({0, 212, "slf__malor_no_locking__vector3d__num__t"}),
};

}  // namespace

std::span<const script_core_native> world_query_natives() { return all; }
