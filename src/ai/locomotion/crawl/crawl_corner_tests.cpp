// The crawl layer's corner tests: whether the surface a crawler moves on
// turns up in front of it (an inner corner) or drops away ahead of it (an
// outer edge), and if so the transition onto the next surface is prepared.
// Each test is a chain of line probes that stops at the first that fails;
// the cheap rejections come first.
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_hit_tests.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "resources/classes/mash_name_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"

namespace {

static_assert(als_var::CRAWL_TYPE == 6 && als_var::CRAWL_TRANSITION_TYPE == 7 &&
              als_var::CRAWL_APPROACH_ANGLE == 8 && als_var::CRAWL_CORNER_ANGLE == 10 &&
              als_var::DESIRED_DISTANCE == 95 && als_var::ATTACH_NORMAL == 141 && als_var::ATTACH_POINT == 146);

constexpr uint32_t als_module_kind = 10;
// Set while a scene animation holds the actor: it never turns a corner.
constexpr uint32_t flags2_scene_held = 0x40000;
// The hero's crawl state marks his standing interface with this while it
// runs: he takes only square corners, and is pushed back out of a surface
// that refuses him less often.
constexpr uint32_t player_crawl_flag = standing_interface::flag_adv_stand_test;

constexpr float floor_like_y = 0.7f;
constexpr float cos_30 = 0.8660254f;
constexpr float cos_67_5 = 0.3826834f;
constexpr float cos_10 = 0.9848078f;
constexpr float cos_100 = -0.1736482f;
constexpr float same_surface_dot = 0.9f;
constexpr float oblique_right_dot = 0.5f;
constexpr float oblique_turn = 0.0872665f;  // 5 degrees
constexpr float min_room_squared = 0.64f;   // 0.8 of room
constexpr float min_displacement_squared = 0.0001f;
constexpr float long_reach_lookahead = 5.25f;
constexpr float long_reach_finish = 5.5f;

const vector3d world_up(0.0f, 1.0f, 0.0f);

bool floor_like(const vector3d& n) { return n.y > floor_like_y; }

vector3d along(const vector3d& from, const vector3d& direction, float distance) {
  return vector3d_add_scaled(from, direction, distance);
}

// The tunables' names are hashed once, when compiled: the tests read them
// every frame.
consteval uint32_t param(const char* name) { return mash_name_hash(name); }

float layer_float(const crawl_layer_inode& layer, uint32_t name, float fallback) {
  return layer.params().get_float(name, fallback, nullptr);
}

// The check sets every result of the line itself.
bool probe(line_info& line, const vector3d& from, const vector3d& to) {
  line.start = from;
  line.end = to;
  return crawl_line_check(line) && line.collided != 0;
}

bool hits_crawlably(const line_info& line) { return line.collided != 0 && !is_uncrawlable_hit(line); }

// What both tests read of the actor.
struct crawler {
  actor* a = nullptr;
  vector3d right, up, forward, at;
  float scale = 1.0f;
  bool player_crawl = false;
  standing_interface* standing = nullptr;
};

bool read_crawler(const crawl_layer_inode& layer, crawler& c) {
  c.a = layer.get_actor();
  if (c.a == nullptr || c.a->world_po == nullptr) return false;
  const matrix4x4& m = *c.a->world_po;
  c.right = po_axis(m, 0);
  c.up = po_axis(m, 1);
  c.forward = po_axis(m, 2);
  c.at = po_axis(m, 3);
  c.scale = render_scale_of(c.a).z;
  c.standing = find_standing_interface(c.a);
  c.player_crawl = c.standing != nullptr && (c.standing->flags & player_crawl_flag) != 0;
  return true;
}

// The preconditions both tests share, after the corner probe is cleared.
bool may_turn_a_corner(crawl_layer_inode& layer, const crawler& c, bool forced) {
  if (!forced) {
    if (!c.a->is_motion_active()) return false;
    if (po_position(c.a->get_motion_record()->delta).length_squared() < min_displacement_squared) return false;
  }
  if (c.a->flags2 & flags2_scene_held) return false;
  return layer.allow_crawling();
}

void clip_against(const crawler& c, const vector3d& direction) { c.a->constrain_motion_to_surface(direction, 0.0f); }

// The shared acceptance of a candidate surface: false refuses it quietly.
struct corner_angles {
  float corner = 90.0f;
  float approach = 0.0f;
};
bool accept_surface(const crawler& c, const vector3d& n, bool clip, bool outer, corner_angles& out) {
  const float a = vector3d_dot(c.up, n);
  if (a >= cos_30) return false;
  if (c.player_crawl && a >= cos_67_5) return false;
  out.corner = a < cos_67_5 ? 90.0f : 135.0f;
  out.approach = 0.0f;
  if (clip) {
    const float b = vector3d_dot(c.right, n);
    if (b <= -oblique_right_dot) out.approach = outer ? -45.0f : 45.0f;
    if (b >= oblique_right_dot) out.approach = outer ? 45.0f : -45.0f;
  }
  return true;
}

// The provisional frame of the actor on the new surface (only its forward
// row is used, to place probes): facing as close to `facing` as the surface
// allows, turned 5 degrees about the normal when the actor meets the surface
// obliquely. unturned is the forward before that turn.
vector3d target_forward(const crawler& c, const vector3d& facing, const vector3d& n, bool outer, bool turn,
                        vector3d& unturned) {
  matrix4x4 o;
  o.set_from_facing_up(facing, n, c.at);
  unturned = po_axis(o, 2);
  const float b = vector3d_dot(c.right, n);
  if (turn && std::fabs(b) >= oblique_right_dot) {
    const float angle = outer ? (b >= 0.0f ? oblique_turn : -oblique_turn) : (b > 0.0f ? -oblique_turn : oblique_turn);
    matrix4x4 rotation;
    rotation.set_rotation_about_axis(n, angle);
    matrix4x4_multiply_rotation(o, o, rotation);
  }
  return po_axis(o, 2);
}

struct transition_values {
  bool tight;
  float transition_type;
  float corner;
  float approach;
  vector3d attach_normal;
  vector3d attach_point;
  float desired_distance;
};

void write_transition(const crawl_layer_inode& layer, const transition_values& v) {
  ai_core* core = layer.get_owner();
  info_node* module = core != nullptr ? core->get_inode(als_module_kind) : nullptr;
  if (module == nullptr || !module->is_a(als_inode::mash_class_hash)) return;
  als_inode* als = static_cast<als_inode*>(module);
  als->set_float_param(als_var::CRAWL_TYPE, v.tight ? 1.0f : 0.0f, 0);
  als->set_float_param(als_var::CRAWL_TRANSITION_TYPE, v.transition_type, 0);
  als->set_float_param(als_var::CRAWL_CORNER_ANGLE, v.corner, 0);
  als->set_float_param(als_var::CRAWL_APPROACH_ANGLE, v.approach, 0);
  als->set_vector_param(als_var::ATTACH_NORMAL, v.attach_normal, 0);
  als->set_vector_param(als_var::ATTACH_POINT, v.attach_point, 0);
  als->set_float_param(als_var::DESIRED_DISTANCE, v.desired_distance, 0);
}

// Turns the actor on its current surface to face along `facing`.
void face_on_surface(const crawler& c, const vector3d& facing) {
  matrix4x4 m;
  m.set_from_facing_up(facing, c.up, c.at);
  c.a->set_abs_po(m);
}

}  // namespace

bool crawl_line_check(line_info& line) {
  const bool hit =
      line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  line.remove_from_check_list();
  return hit;
}

bool crawl_layer_inode::allow_crawling() const {
  return params().get_int(param("allow_crawling"), 1, nullptr) != 0;
}
float crawl_layer_inode::character_height() const { return layer_float(*this, param("character_height"), 2.0f); }
float crawl_layer_inode::int_crawl_lookahead() const { return layer_float(*this, param("int_crawl_lookahead"), 2.0f); }
float crawl_layer_inode::int_crawl_finish() const { return layer_float(*this, param("int_crawl_finish"), 1.7f); }
float crawl_layer_inode::int_tightcrawl_lookahead() const {
  return layer_float(*this, param("int_tightcrawl_lookahead"), 0.95f);
}
float crawl_layer_inode::int_tightcrawl_finish() const {
  return layer_float(*this, param("int_tightcrawl_finish"), 1.25f);
}
float crawl_layer_inode::ext_crawl_lookahead() const { return layer_float(*this, param("ext_crawl_lookahead"), 0.93f); }
float crawl_layer_inode::ext_crawl_finish() const { return layer_float(*this, param("ext_crawl_finish"), 1.7f); }
float crawl_layer_inode::ext_tightcrawl_lookahead() const {
  return layer_float(*this, param("ext_tightcrawl_lookahead"), 0.84f);
}
float crawl_layer_inode::ext_tightcrawl_finish() const {
  return layer_float(*this, param("ext_tightcrawl_finish"), 1.25f);
}
float crawl_layer_inode::hop_fence_lookahead() const { return layer_float(*this, param("hop_fence_lookahead"), 1.25f); }
float crawl_layer_inode::hop_fence_finish() const { return layer_float(*this, param("hop_fence_finish"), 1.5f); }

bool crawl_layer_inode::try_internal_corner(bool clip, bool tight, bool forced) {
  transition_line.clear_collision();
  transition_started = 0;
  crawler c;
  if (!read_crawler(*this, c) || !may_turn_a_corner(*this, c, forced)) return false;

  // A refusal after a probe met something: the probe line is cleared and,
  // when asked (and not for the hero), the actor is pushed back out.
  auto fail = [&](const vector3d& clip_direction) {
    transition_line.clear_collision();
    if (clip && !c.player_crawl) clip_against(c, clip_direction);
    return false;
  };
  auto quiet = [&]() {
    transition_line.clear_collision();
    return false;
  };

  float lookahead = tight ? int_tightcrawl_lookahead() : int_crawl_lookahead();
  float finish = tight ? int_tightcrawl_finish() : int_crawl_finish();
  line_info& a = transition_line;
  const vector3d ahead = vector3d_scale(c.forward, c.scale * lookahead);
  if (!probe(a, c.at, vector3d_add(c.at, ahead))) return quiet();

  // Head first down a wall onto the ground: the floor in front is met
  // first; the corner is the ground below, if there is room to land.
  const bool step_case = floor_like(a.hit_normal);
  bool step = false;
  if (step_case) {
    const vector3d n1 = a.hit_normal;
    const vector3d back = vector3d_scale(n1, -1.0f);
    if (!probe(a, c.at, vector3d_sub(c.at, vector3d_scale(world_up, c.scale * lookahead)))) return fail(back);
    line_info room;
    const vector3d from = along(a.hit_position, a.hit_normal, 0.025f);
    if (probe(room, from, along(from, world_up, character_height()))) {
      if (vector3d_sub(room.hit_position, from).length_squared() < min_room_squared) return fail(back);
    } else {
      line_info clear;
      if (probe(clear, c.at, along(c.at, c.up, 0.6f))) return fail(back);
      const vector3d raised = along(c.at, c.up, 0.6f);
      if (!probe(clear, raised, vector3d_add(raised, vector3d_sub(a.end, a.start)))) return fail(back);
      step = true;
    }
  }

  const vector3d n = a.hit_normal;
  const vector3d e = a.hit_position;
  const bool lands_on_floor = step_case && floor_like(n);
  if (is_uncrawlable_hit(a) && !(floor_like(n) && step)) return quiet();
  const float up_dot = vector3d_dot(c.up, n);
  if (up_dot > cos_10 || vector3d_nearly_parallel(c.up, n, 0.01f) || a.collided == 0) return quiet();
  if (!tight) tight = is_tight_crawl_hit(a);

  // The actor's old up becomes its new forward: it climbs straight on.
  vector3d unturned;
  const vector3d new_forward = target_forward(c, c.up, n, false, true, unturned);

  // The new surface must go on where the actor will be.
  line_info goes_on;
  float reach = step && floor_like(n) ? 0.5f : finish;
  auto continues = [&]() {
    const vector3d from = along(c.at, new_forward, reach);
    return probe(goes_on, from, along(from, n, -lookahead)) && hits_crawlably(goes_on) &&
           vector3d_dot(goes_on.hit_normal, n) > same_surface_dot;
  };
  if (!continues()) {
    if (tight) return fail(n);
    tight = true;
    reach = int_tightcrawl_finish();
    lookahead = int_tightcrawl_lookahead();
    finish = reach;
    if (!continues()) return fail(n);
  }

  // Room off the new surface, and along it.
  line_info room;
  const float off = lands_on_floor ? 2.0f : 1.0f;
  const vector3d off_from = along(goes_on.hit_position, goes_on.hit_normal, 0.1f);
  if (probe(room, off_from, along(off_from, goes_on.hit_normal, off - 0.1f))) return fail(n);
  const vector3d q = along(e, n, lands_on_floor ? 1.0f : 0.5f);
  if (probe(room, q, along(q, unturned, finish + 0.1f))) return fail(n);
  if (up_dot <= cos_100) return fail(n);

  transition_values v{};
  v.tight = tight;
  v.transition_type = 0.0f;
  v.attach_point = e;
  v.desired_distance = c.scale * lookahead;
  if (lands_on_floor) {
    // Down the wall head first onto the floor, standing up at the end.
    if (c.up.y > floor_like_y) return quiet();
    face_on_surface(c, vector3d(0.0f, -1.0f, 0.0f));
    v.corner = 90.0f;
    v.approach = 0.0f;
    v.attach_normal = world_up;
    upright_landing = 1;
  } else {
    corner_angles angles;
    if (!accept_surface(c, n, clip, false, angles)) return quiet();
    v.corner = angles.corner;
    v.approach = angles.approach;
    v.attach_normal = n;
    upright_landing = 0;
  }
  transition_outer_edge = 0;
  transition_second_surface = 0;
  transition_started = 1;
  write_transition(*this, v);
  return true;
}

bool crawl_layer_inode::try_external_corner(bool clip, bool tight, bool long_reach) {
  transition_line.clear_collision();
  transition_started = 0;
  crawler c;
  if (!read_crawler(*this, c) || !may_turn_a_corner(*this, c, false)) return false;

  // Over an edge the actor is pushed back whether the hero crawls or not.
  auto fail = [&](const vector3d& clip_direction, bool spare_the_hero = false) {
    transition_line.clear_collision();
    if (clip && !(spare_the_hero && c.player_crawl)) clip_against(c, clip_direction);
    return false;
  };
  auto quiet = [&]() {
    transition_line.clear_collision();
    return false;
  };

  const float normal_lookahead = long_reach ? long_reach_lookahead : ext_crawl_lookahead();
  const float normal_finish = long_reach ? long_reach_finish : ext_crawl_finish();
  const float lookahead = tight ? ext_tightcrawl_lookahead() : normal_lookahead;
  float finish = tight ? ext_tightcrawl_finish() : normal_finish;
  bool over_thin_top = true;

  // The edge: a probe under the surface and back toward the actor meets the
  // face below the edge from outside; nothing stands in the way at body
  // level, and the surface does not go on under the far point.
  const float floor_offset = c.standing != nullptr ? c.standing->get_floor_offset() : 0.0f;
  const float under = floor_offset + 0.1f;
  const vector3d below = along(c.at, c.up, -under);
  line_info& a = transition_line;
  if (!probe(a, along(below, c.forward, c.scale * lookahead), along(below, c.forward, -c.scale))) return quiet();
  line_info body;
  if (probe(body, c.at, along(c.at, c.forward, lookahead + 1.5f))) return quiet();
  line_info far_point;
  if (probe(far_point, along(a.start, c.up, under), along(a.start, c.up, -0.1f))) return quiet();

  const vector3d e = a.hit_position;
  const vector3d n = a.hit_normal;
  const vector3d back = vector3d_scale(n, -1.0f);
  const bool upright = c.up.y > floor_like_y;
  // A step down onto a lower floor needs headroom above it; from a wall
  // onto a floor (a ledge) the actor climbs up, needing none.
  bool ledge = false;
  if (floor_like(n)) {
    line_info room;
    const vector3d from = along(e, n, 0.025f);
    const vector3d to = along(from, world_up, character_height());
    const bool roofed = probe(room, from, to);
    if (!roofed && !upright) {
      ledge = true;
    } else if (vector3d_sub(room.hit_position, from).length_squared() < min_room_squared) {
      return fail(back);
    }
  }
  if (a.collided == 0) return quiet();
  if (!tight) tight = is_tight_crawl_hit(a);
  const bool tight_at_edge = tight;

  // Head first down the face (or on along the forward axis when the face
  // lies square to the actor's up).
  vector3d facing = vector3d_scale(c.up, -1.0f);
  if (vector3d_nearly_parallel(facing, n, 0.01f)) facing = c.forward;
  vector3d unturned;
  const vector3d down_face = target_forward(c, facing, n, true, !(ledge && floor_like(n)), unturned);

  // The face must be free along the way.
  line_info free_face;
  const vector3d off_face = along(e, n, 0.2f);
  auto face_blocked = [&]() {
    return probe(free_face, along(off_face, down_face, -0.5f), along(off_face, down_face, finish));
  };
  if (face_blocked()) {
    if (tight) return fail(back);
    tight = true;
    finish = ext_tightcrawl_finish();
    if (face_blocked()) return fail(back, true);
  }

  // The face must go on: the accepted hit is the probe that shows it does.
  line_info accepted;
  auto face_goes_on = [&]() {
    const vector3d from = along(off_face, down_face, finish);
    return probe(accepted, from, along(from, n, -0.3f)) && hits_crawlably(accepted) &&
           vector3d_dot(accepted.hit_normal, n) > same_surface_dot;
  };
  bool continues = face_goes_on();
  if (!continues && !tight) {
    tight = true;
    finish = ext_tightcrawl_finish();
    continues = face_goes_on();
  }

  // A top too narrow to crawl down from: hopped across when the floor
  // goes on at the same height just beyond it (or nothing is below).
  bool hop = false;
  line_info hop_probe;
  if (!continues && floor_like(n)) {
    tight = tight_at_edge;
    const vector3d from = along(along(e, n, 0.1f), down_face, 0.5f);
    const bool found = probe(hop_probe, from, along(from, n, -0.9f));
    hop = !found;
    continues = !found || std::fabs(hop_probe.hit_position.y - e.y) <= 0.1f;
    if (found && continues) accepted = hop_probe;
  }
  over_thin_top = false;

  // A thin top (a fence): its far face goes on down behind it, with
  // nothing beside or below the actor's way round it; that far face is the
  // surface the actor ends on.
  line_info far_side;
  if (!continues) {
    line_info top, clear;
    const vector3d top_from = along(along(e, n, 0.1f), down_face, 0.35f);
    const vector3d inside = along(e, n, -0.6f);
    if (probe(top, top_from, along(top_from, n, -0.9f)) &&
        probe(far_side, along(inside, down_face, 0.7f), along(inside, down_face, 0.2f))) {
      const vector3d out = along(far_side.hit_position, far_side.hit_normal, 0.2f);
      const vector3d edge = vector3d_cross(far_side.hit_normal, n);
      const vector3d under_way = along(out, n, -0.5f);
      const vector3d one_side = along(out, edge, -0.1f);
      const vector3d other_side = along(out, edge, 0.1f);
      if (!probe(clear, under_way, along(under_way, n, 1.1f)) &&
          !probe(clear, one_side, along(one_side, edge, 0.45f)) &&
          !probe(clear, other_side, along(other_side, edge, -0.45f))) {
        continues = true;
        over_thin_top = true;
        ledge = false;
        accepted = far_side;
      }
    }
  }
  const bool lands_upright = ledge && floor_like(n);

  // The tight variant's continuation, once: after a failed fence test or
  // when the new surface has no room off it.
  bool retried = false;
  auto tight_retry = [&]() {
    if (hop || tight) return false;
    tight = true;
    retried = true;
    const vector3d from = along(along(e, n, 0.1f), down_face, ext_tightcrawl_finish());
    return probe(accepted, from, along(from, n, -0.3f)) && hits_crawlably(accepted);
  };
  if (!continues && !tight_retry()) return fail(back);

  // Room off the new surface.
  line_info room;
  for (;;) {
    bool blocked;
    if (hop) {
      blocked = probe(room, hop_probe.end, along(hop_probe.end, unturned, 0.7f));
    } else {
      const float off = lands_upright ? 2.0f : 1.0f;
      const vector3d from = along(accepted.hit_position, accepted.hit_normal, 0.1f);
      blocked = probe(room, from, along(from, accepted.hit_normal, off - 0.1f));
    }
    if (!blocked) break;
    if (retried || !tight_retry()) return fail(back);
  }
  // Room along it.
  const vector3d q = along(e, n, hop ? 0.1f : (lands_upright ? 1.0f : 0.5f));
  finish = tight ? ext_tightcrawl_finish() : normal_finish;
  if (probe(room, q, along(q, unturned, hop ? 0.7f : finish + 0.1f))) {
    if (tight) return fail(back);
    tight = true;
    if (probe(room, q, along(q, unturned, hop ? hop_fence_finish() : ext_tightcrawl_finish() + 0.1f)))
      return fail(back);
  }

  transition_values v{};
  v.attach_point = e;
  v.desired_distance =
      c.scale * (hop ? hop_fence_lookahead() : (tight ? ext_tightcrawl_lookahead() : normal_lookahead));
  if (lands_upright) {
    // Over a wall's top edge onto the floor above: turned to face straight
    // up the wall first, standing up at the end.
    face_on_surface(c, world_up);
    v.transition_type = hop ? 2.0f : 1.0f;
    v.corner = 90.0f;
    v.approach = 0.0f;
    v.attach_normal = world_up;
    upright_landing = 1;
  } else {
    corner_angles angles;
    if (!accept_surface(c, n, clip, true, angles)) return quiet();
    v.transition_type = over_thin_top ? 3.0f : 1.0f;
    v.corner = over_thin_top ? 90.0f : angles.corner;
    v.approach = angles.approach;
    v.attach_normal = n;
    upright_landing = 0;
  }
  v.tight = tight;
  write_transition(*this, v);
  // Over a thin top the transition works with the far face.
  if (over_thin_top) transition_line = far_side;
  transition_outer_edge = 1;
  transition_second_surface = over_thin_top ? 1 : 0;
  transition_started = 1;
  return true;
}
