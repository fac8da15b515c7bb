// Where the hero may cling: the nearest crawlable surface, the crawl attach
// check the other states ask every frame, and the surface zip search.
#include "hero/interface/moves/hero_crawl_search.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_hit_tests.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"

// Asks the hero's crawl layer for an inner or outer corner and copies its answer out. With no
// hero, no layer or no corner found it returns false and leaves transition and flags as the caller
// set them, so read them only after true.
bool hero_crawl_corner_probe(entity_base* hero, bool inner, const uint8_t options[3], line_info& transition,
                             uint8_t flags[3]) {
  crawl_layer_inode* layer = hero != nullptr ? find_crawl_layer(ai_core_of(hero)) : nullptr;
  if (layer == nullptr) return false;
  const bool found = inner ? layer->try_internal_corner(options[0] != 0, options[1] != 0, options[2] != 0)
                           : layer->try_external_corner(options[0] != 0, options[1] != 0, options[2] != 0);
  if (!found) return false;
  // The corner tests leave their result in the layer's own fields, so line and flags are copied
  // together here, before another corner test can replace them.
  transition = layer->transition_line;
  flags[0] = layer->transition_outer_edge;
  flags[1] = layer->transition_second_surface;
  flags[2] = layer->transition_started;
  return true;
}

namespace {

// The sphere probes: entities that are not capsules, the static sphere test.
bool crawl_sphere_check(const vector3d& centre, float radius, vector3d& point, vector3d& normal) {
  return sphere_collision_check(
      centre, radius, local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
      local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test), point, normal);
}

// A control that does not exist counts as not held.
bool command_down(const quellan_dvx_player_interface& q, uint32_t command) {
  const game_control* c = q.get_logical_control(static_cast<int32_t>(command));
  return c != nullptr && c->is_down(false);
}

// The module's class is checked before the cast, so an inode of another class in slot 10 gives
// null just as an absent one does.
als_inode* hero_als(entity_base* owner) {
  ai_core* core = owner != nullptr ? ai_core_of(owner) : nullptr;
  info_node* module = core != nullptr ? core->get_inode(10) : nullptr;
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

}  // namespace

bool hero_hit_is_crawlable(const line_info& line) { return !line_hit_is_not_crawlable(line); }

// Only the upper limit of the normal is tested: walls and ceilings pass, and so does a slope
// exactly at hero_floor_normal_y; anything flatter counts as floor.
bool hero_hit_is_crawl_surface(const line_info& line) {
  return hero_hit_is_crawlable(line) && !(line.hit_normal.y > hero_floor_normal_y);
}

bool hero_crawl_line_check(line_info& line) {
  const bool hit =
      line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  // Taken off the list on a hit and on a miss alike, because callers pass local records that die
  // soon after this returns.
  line.remove_from_check_list();
  return hit;
}

// The stored flag counts only while the hero crawls or wall sprints with the mode flag set, so a
// flag left over from an earlier attach reads false in other states.
bool quellan_dvx_player_interface::is_crawl_transition_1() const {
  return crawl_transition_flags[0] != 0 && (is_crawling() || state_id == hero_state_wall_sprint) && get_mode_flag();
}
bool quellan_dvx_player_interface::is_crawl_transition_2() const {
  return crawl_transition_flags[1] != 0 && (is_crawling() || state_id == hero_state_wall_sprint) && get_mode_flag();
}
// Unlike the other two, this one does not ask for the crawl or wall sprint state.
bool quellan_dvx_player_interface::is_crawl_transition_3() const {
  return crawl_transition_flags[2] != 0 && get_mode_flag();
}

// Probes the hero's own down, then world up and the four level directions, then wherever a sphere
// touches. The record is cleared first, so even an early false leaves no old hit in it; a null out
// just asks whether there is a surface.
bool quellan_dvx_player_interface::find_crawl_surface(line_info* out, float range) {
  if (out != nullptr) out->clear_collision();
  if (owner == nullptr || owner->world_po == nullptr) return false;
  const matrix4x4& m = *owner->world_po;
  const vector3d at = po_axis(m, 3);
  const vector3d up = po_axis(m, 1);
  float best = range;
  bool found = false;
  // Each probe reaches only as far as the nearest surface so far, so a
  // later probe can only find a nearer one.
  auto probe = [&](const vector3d& direction, const vector3d* contact_normal) {
    line_info line(at, vector3d_add(at, vector3d_scale(direction, best)));
    if (hero_crawl_line_check(line) && hero_hit_is_crawl_surface(line) &&
        (contact_normal == nullptr || vector3d_dot(line.hit_normal, *contact_normal) > 0.9f)) {
      // Shortens the probes that follow: with a range of 10, a wall hit at 4 leaves them 4 long.
      best = vector3d_sub(line.hit_position, at).length();
      found = true;
      if (out != nullptr) *out = line;
    }
  };
  // For an upright hero, down is the floor he stands on, so this probe runs only when he is
  // tilted, as on a wall or ceiling.
  if (!(up.y > hero_floor_normal_y)) probe(vector3d_scale(up, -1.0f), nullptr);
  probe(vector3d{0.0f, 1.0f, 0.0f}, nullptr);
  probe(vector3d{1.0f, 0.0f, 0.0f}, nullptr);
  probe(vector3d{-1.0f, 0.0f, 0.0f}, nullptr);
  probe(vector3d{0.0f, 0.0f, 1.0f}, nullptr);
  probe(vector3d{0.0f, 0.0f, -1.0f}, nullptr);
  // The sphere stays 0.15 short of the best distance, so the line sent after it, still best long,
  // can pass through the point touched: best 4 gives radius 3.85. The lower bound of 0.25 keeps
  // the radius at 0.1 or more.
  if (best >= 0.25f) {
    vector3d point, normal;
    const float radius = std::min(best - 0.15f, local_collision_gather_radius_cap);
    // The sphere's contact is confirmed by a line whose normal must lie within about 26 degrees of
    // it (dot above 0.9), which turns down a line that strikes some other face.
    if (crawl_sphere_check(at, radius, point, normal)) probe(vector3d_unit_or_self(vector3d_sub(point, at)), &normal);
  }
  return found;
}

// Tries in order the surface already held, a line, a sphere and last the edge of a roof. The first
// three go through begin_surface_attach; the edge attach instead stores the line record and the
// three transition flags itself. The first argument is ignored.
bool quellan_dvx_player_interface::try_attach_crawl(uint32_t, const line_info* probe, bool force, bool allow_sphere,
                                                    bool large_range) {
  if (player_interface_is_carrying(*this)) return false;
  if (owner == nullptr || owner->world_po == nullptr) return false;
  const matrix4x4& m = *owner->world_po;
  const vector3d at = po_axis(m, 3);
  const float stick = axis_magnitude(axis_controls[0]);
  const vector3d input = axis_controls[0] != nullptr ? axis_controls[0]->ground_direction : po_axis(m, 2);

  // The edge attach: crawling over the edge of a roof or ledge from standing.
  auto edge_attach = [&]() {
    if (state_id != hero_state_standing || !(stick > 0.1f) || !command_down(*this, player_command_crawl_attach))
      return false;
    line_info transition;
    uint8_t flags[3] = {0, 0, 0};
    static constexpr uint8_t edge_options[3] = {0, 0, 0};
    if (!hero_crawl_corner_probe(owner, false, edge_options, transition, flags) || !transition.collided)
      return false;
    if (transition.hit_normal.y > hero_floor_normal_y) return false;
    // Unless the second surface flag is set, the wall must face the way the stick points: pushing
    // along +x over an edge accepts a normal of (1, 0, 0) and refuses (-1, 0, 0).
    if (flags[1] == 0 && !(vector3d_dot(transition.hit_normal, input) > 0.0f)) return false;
    *get_line_record() = transition;
    // Record and flags are written only once every test has passed, so a refused edge leaves the
    // previous ones in place.
    set_crawl_transition_outer_edge(flags[0] != 0);
    set_crawl_transition_second_surface(flags[1] != 0);
    set_crawl_transition_started(flags[2] != 0);
    return true;
  };

  // The timed flag or force skips the command and idle stick checks below and also allows the
  // sphere.
  const bool enabled = is_timed_flag_a() || force;
  if (enabled) {
    allow_sphere = true;
  } else if (state_id == hero_state_wall_sprint || !command_down(*this, player_command_crawl_attach) ||
             command_down(*this, player_command_wall_sprint_attach)) {
    // The edge attach itself needs standing and the attach command held, so of the cases that lead
    // here only standing with both commands held can succeed.
    return edge_attach();
  }
  // The wall states hold their surface already.
  if (state_id == hero_state_wall_grind || state_id == hero_state_running_grind ||
      state_id == hero_state_wall_plant) {
    begin_surface_attach(*get_line_record(), false);
    return true;
  }
  if (!enabled && state_id == hero_state_standing && stick < 0.1f) return false;

  line_info line;
  if (probe != nullptr) {
    // Only the end points of the caller's probe are used; the check is run afresh.
    line = line_info(probe->start, probe->end);
  } else if (state_id == hero_state_wall_sprint) {
    const standing_interface* standing = find_standing_interface(owner);
    const vector3d scale = render_scale_of(owner);
    const float offset = standing != nullptr ? const_cast<standing_interface*>(standing)->get_floor_offset() : 0.0f;
    line = line_info(at, vector3d_sub(at, vector3d_scale(vector3d_unit_or_self(po_axis(m, 1)), (offset + 0.5f) * scale.y)));
  } else if (physical_interface* physical = find_physical_interface(owner)) {
    // Bent toward the way the hero moves, and longer the faster he goes.
    vector3d velocity;
    physical->get_velocity(velocity);
    const float speed = velocity.length();
    const float w = std::clamp(speed / 4.0f, 1.0f, 5.0f);
    const vector3d direction =
        vector3d_unit_or_self(vector3d_add(input, vector3d_scale(vector3d_unit_or_self(velocity), w)));
    line = line_info(at, vector3d_add(at, vector3d_scale(direction, std::clamp(speed / 4.0f, 2.0f, 5.0f))));
  } else {
    line = line_info(at, vector3d_add(at, vector3d_scale(input, 2.0f)));
  }
  const bool line_hit = hero_crawl_line_check(line);
  if (line_hit && hero_hit_is_crawl_surface(line)) {
    begin_surface_attach(line, false);
    return true;
  }

  static const uint32_t large_check = compute_string_hash("use_large_crawl_check_range");
  const als_inode* als = hero_als(owner);
  // A nonzero animation parameter is enough to run the sphere, at radius 6, even if the caller did
  // not allow it.
  const bool large_anim = als != nullptr && als->get_int_param(large_check, 0, 0, nullptr) != 0;
  if (allow_sphere || large_anim) {
    const float radius = large_range || large_anim ? 6.0f : 3.0f;
    vector3d point, normal;
    // A crawlable line hit has already returned, so a hit here is an uncrawlable one and bars the
    // sphere.
    if (crawl_sphere_check(at, radius, point, normal) && (!line_hit || hero_hit_is_crawl_surface(line))) {
      line_info toward(at, vector3d_add(at, vector3d_scale(vector3d_sub(point, at), 1.25f)));
      if (hero_crawl_line_check(toward) && hero_hit_is_crawl_surface(toward)) {
        begin_surface_attach(toward, true);
        return true;
      }
    }
  }
  return edge_attach();
}

// Leaves its result in the jump line block, which the probes use as their working record; after
// false it holds what the last probe left there.
bool quellan_dvx_player_interface::find_surface_zip_point() {
  line_info* zip = get_jump_line_block();
  const matrix4x4& d = *get_aux_matrix();
  const vector3d up = po_axis(d, 1);
  const vector3d direction = vector3d_unit_or_self(po_axis(d, 2));
  const vector3d at = po_axis(d, 3);
  // A point nearer than this (squared) is where the hero is already.
  constexpr float too_near = 2.0f;
  // A hit closer than about 1.41 (square root of 2) does not end the search; the longer length is
  // still tried.
  for (float length : {45.0f, 90.0f}) {
    if (probe_surface_zip(*zip, up, direction, length, at, false) &&
        !(vector3d_sub(zip->hit_position, at).length_squared() < too_near)) {
      zip->end = zip->hit_position;
      return true;
    }
  }
  return false;
}

// With the origin at zero, up along y, direction along z and length 45, the legs run (0, 2, 0) to
// (0, 2, 45), down to (0, -8, 45), then back to the origin. A hit on either of the first two is
// returned as it stands, with start and end of that leg.
bool quellan_dvx_player_interface::probe_surface_zip(line_info& out, const vector3d& up, const vector3d& direction,
                                                     float length, vector3d origin, bool return_hit_ok) {
  const vector3d a = vector3d_add(origin, vector3d_scale(up, 2.0f));
  const vector3d b = vector3d_add(a, vector3d_scale(direction, length));
  const vector3d c = vector3d_sub(b, vector3d_scale(up, 10.0f));
  out.clear_collision();
  // Ahead, then down from the far end, then back to the hero.
  out.start = a;
  out.end = b;
  if (hero_crawl_line_check(out)) return true;
  out.start = b;
  out.end = c;
  if (hero_crawl_line_check(out)) return true;
  out.start = c;
  out.end = origin;
  if (!hero_crawl_line_check(out)) return false;
  if (return_hit_ok) return true;
  const vector3d h = out.hit_position;
  // Lifts the return hit along up to the height of the first leg: a hit at y -3 with that leg at y
  // 2 puts the centre at y 2. This relies on up having unit length.
  const vector3d centre = vector3d_sub(h, vector3d_scale(up, vector3d_dot(up, vector3d_sub(h, a))));
  // The sphere may reach back to the hero, so his own entity is left out as well as capsules.
  const local_collision::exclude_entfilter_t<
      local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_NO_CAPSULES>>
      not_the_hero(owner);
  vector3d point, normal;
  if (!sphere_collision_check(centre, 10.0f, &not_the_hero,
                              local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test),
                              point, normal))
    return false;
  // Rewrites the record as a line straight from the origin to the sphere's contact, replacing the
  // return leg's end points, hit position and normal.
  out.start = origin;
  out.end = point;
  out.hit_position = point;
  out.hit_normal = normal;
  return true;
}
