#include "hero/player_interface/webs/web_line.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "anim/mocomp/movement/move_and_face/hand_to_point.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/player_interface/player_interface_queries.h"
#include "hero/states/swing/pendulum_fixed_anchor.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

constexpr float world_gravity = 9.8f;
// How fast a rope longer than the way to its anchor takes in the excess.
constexpr float rope_take_in_rate = 20.0f;

// How far past the hero's own body the swing's line check starts again.
constexpr float past_own_body = 0.01f;

// The swing's line check from `from` to `to` with the two standard line
// filters; on a hit, true with its point and normal. The line starts at the
// hero's origin, inside his own standing capsule, whose surface it meets on
// the way out: a hit on the entity `own` (the hero himself) is no
// obstruction, and the check goes on from just past it.
bool standard_line_check(const vector3d& from, const vector3d& to, uint32_t own, vector3d* hit, vector3d* normal) {
  vector3d start = from;
  // Once out of his own body a straight line does not enter it again.
  for (int pass = 0; pass < 2; ++pass) {
    // The line leaves the pending list with its destructor.
    line_info line(start, to);
    if (!line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_lineseg),
                              local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
      return false;
    if (own == 0 || line.hit_entity != own) {
      *hit = line.hit_position;
      *normal = line.hit_normal;
      return true;
    }
    if (pass == 1) return false;
    vector3d along = vector3d_sub(to, line.hit_position);
    if (along.length() <= past_own_body) return false;
    along.normalize();
    start = vector3d_add_scaled(line.hit_position, along, past_own_body);
  }
  return false;
}

// The ground height below the point within `depth`, in the owner's
// primary region.
float ground_below(const vector3d& point, float depth, entity_base* owner) {
  const region* r = nullptr;
  if (owner != nullptr && owner->is_entity()) {
    const entity* e = static_cast<const entity*>(owner);
    if (e->region_count > 0) r = e->regions[0];
  }
  return probe_ground_height(point, depth, r);
}

vector3d owner_position(const player_interface* p) {
  vector3d x(0.0f, 0.0f, 0.0f);
  if (entity_base* owner = p->get_owner()) owner->get_abs_position(x);
  return x;
}

vector3d hand_point(const player_interface* p, bool left_hand) {
  entity_base* owner = p->get_owner();
  vector3d out(0.0f, 0.0f, 0.0f);
  if (owner == nullptr) return out;
  // A hero without the prop-hand bone shoots from his position.
  if (owner->is_actor() && als::prop_hand_position(static_cast<actor*>(owner), !left_hand, out)) return out;
  owner->get_abs_position(out);
  return out;
}

web_reel_tally g_reel_tally{};

}  // namespace

void web_reel_note(float change) {
  ++g_reel_tally.steps;
  if (change < 0.0f)
    g_reel_tally.taken_in -= change;
  else
    g_reel_tally.let_out += change;
}

const web_reel_tally& web_reel_tally_get() { return g_reel_tally; }

void web_reel_tally_reset() { g_reel_tally = web_reel_tally{}; }

void pendulum_set_anchor(pendulum* p, entity_base* e, const vector3d& point) {
  if (e == nullptr) {
    pendulum_set_fixed_anchor(p, point);
    return;
  }
  p->anchor_handle = e->handle;
  p->anchor_position = point;
  // An entity not yet placed has no frame: the point stands as given.
  p->anchor_offset = point;
  if (e->world_po != nullptr) {
    matrix4x4 to_local;
    matrix4x4_orthonormal_inverse(to_local, *e->world_po);
    p->anchor_offset = po_transform_point(to_local, point);
  }
}

web_line::web_line()
    : state(idle),
      target(0.0f, 0.0f, 0.0f),
      // No limit until the hero sets one.
      length_limit(FLT_MAX),
      shot_value(0.0f),
      obstruction_time(0.0f),
      strike_engine_id(0),
      curly_engine(nullptr),
      slack_engine(nullptr),
      instant(0) {
  pendulum_mark_embedded(&anchor, true);
}

web_line::web_line(tentacle_state::in_place_t)
    : state(idle),
      target(0.0f, 0.0f, 0.0f),
      length_limit(FLT_MAX),
      shot_value(0.0f),
      obstruction_time(0.0f),
      strand(tentacle_state::in_place_t{}),
      curl(tentacle_state::in_place_t{}),
      strike_engine_id(0),
      curly_engine(nullptr),
      slack_engine(nullptr),
      instant(0) {}

void web_line::unmash(mash_info& info, void*, uint32_t section) {
  strand.unmash(info, this, section);
  curl.unmash(info, this, section);
}

void web_line::post_unmash() {
  anchor.reset();
  // A loaded line lives in its section and lends its pendulum to the
  // hero's physics while it swings.
  pendulum_mark_embedded(&anchor, true);
  strand.post_unmash();
  curl.post_unmash();
  // The strands' engines went with them; attach makes new ones.
  curly_engine = nullptr;
  slack_engine = nullptr;
  strike_engine_id = 0;
  instant = 0;
  state = idle;
  target = vector3d(0.0f, 0.0f, 0.0f);
  obstruction_time = 0.0f;
}

void web_line::release_members() {
  pendulum_mark_embedded(&anchor, false);
  strand.release_all();
  curl.release_all();
  curly_engine = nullptr;
  slack_engine = nullptr;
  strike_engine_id = 0;
}

void web_line::attach(entity_base* e) {
  constexpr uint32_t tied = tentacle_state::flag_no_render_pass | tentacle_state::flag_no_frame_pass;
  strand.attach_to_entity(e);
  strand.flags |= tied;
  curl.attach_to_entity(e);
  curl.flags |= tied;

  strand.set_render_mode(3);
  strand.flags &= ~tentacle_state::flag_collide;
  auto* slack = new ai_tentacle_slack();
  slack->configure(0.0f, 1.0f, vector3d(0.0f, -world_gravity, 0.0f));
  slack_engine = slack;
  strand.add_engine(slack);
  strand.set_code_blend(1.0f, 0.0f);

  curl.set_render_mode(3);
  curl.flags &= ~tentacle_state::flag_collide;
  auto* curly = new ai_tentacle_web_curly();
  curly->bind(e);
  curly_engine = curly;
  curl.add_engine(curly);
  curl.set_code_blend(1.0f, 0.0f);

  strand.set_visible(false);
  curl.set_visible(false);
  anchor.active = 0;
  instant = 0;
  state = idle;
}

bool web_line::shoot(float a, float b, float c, bool instant_shot) {
  // One strike at a time: a shot that follows another replaces its engine.
  if (strike_engine_id != 0) strand.kill_engine(strike_engine_id);
  strike_engine_id = 0;
  instant = instant_shot ? 1 : 0;
  auto* strike = new ai_tentacle_swirl_strike();
  strike->configure(target, a, b, c);
  strike_engine_id = strand.add_engine(strike);
  strand.set_visible(true);
  curl.set_visible(false);
  anchor.active = instant_shot ? 0 : 1;
  shot_value = -1.0f;
  state = shooting;
  return !instant_shot;
}

void web_line::retract() {
  strand.set_visible(false);
  curl.set_visible(false);
  anchor.active = 0;
  instant = 0;
  state = idle;
}

void web_line::update(player_interface* p, float dt, bool left_hand) {
  if (!line_out() && instant == 0) {
    if (state != primed) retract();
    return;
  }
  const vector3d hand = hand_point(p, left_hand);
  strand.set_anchor_point(hand);
  curl.set_anchor_point(hand);

  if (strike_engine_id != 0) {
    ai_tentacle_engine* engine = strand.find_engine(strike_engine_id);
    if (engine != nullptr) {
      if (engine->get_kind() == ai_tentacle_swirl_strike::kind)
        static_cast<ai_tentacle_swirl_strike*>(engine)->set_target(target);
    } else {
      // The strike has arrived: the curl takes over at the hand.
      strike_engine_id = 0;
      if (curly_engine != nullptr) curly_engine->reset();
      if (instant == 0) curl.set_visible(true);
      if (curly_engine != nullptr) curly_engine->set_length(p->get_state_id() == hero_state_yoyo ? 0.1f : 1.0f);
    }
  }
  if (strike_engine_id == 0) {
    state = attached;
    if (slack_engine != nullptr) {
      slack_engine->set_length(vector3d_distance(hand, target));
      slack_engine->second_setting = 1000.0f;
    }
  }
  strand.update_anchor(dt);
  strand.frame_advance();
  curl.update_anchor(dt);
  curl.frame_advance();
}

bool web_line::update_swing(player_interface* p, float dt, int32_t) {
  if (instant != 0) return false;
  if (!line_out()) {
    if (state != primed) retract();
    return false;
  }
  const vector3d a = anchor.get_anchor_position();
  const vector3d x = owner_position(p);
  vector3d u = vector3d_sub(a, x);
  u.normalize();
  const vector3d q = vector3d_add_scaled(a, u, -0.01f);
  const float r2 = p->get_swing_collision_break_length();
  bool re_anchored = false;

  vector3d h, normal;
  const entity_base* owner = p->get_owner();
  if (!standard_line_check(x, q, owner != nullptr ? owner->handle : 0, &h, &normal)) {
    obstruction_time = 0.0f;
  } else {
    const float to_anchor = vector3d_distance(h, a);
    const float to_hero = vector3d_distance(h, x);
    // A hit at the hero himself is no obstruction of the rope (and no
    // ratio is taken of a zero distance).
    if (to_anchor < 5.0f || to_hero < 0.0001f || to_anchor / to_hero < 0.3f) {
      obstruction_time = 0.0f;
    } else {
      obstruction_time += dt;
      if (obstruction_time > p->get_swing_collision_min_time() && p->get_state_id() != hero_state_combat) {
        const float d = to_hero;
        const float r1 = p->get_swing_collision_stick_length();
        if (d < r1) {
          vector3d w = vector3d_sub(x, h);
          if (p->is_quellan() == 1) {
            w.y = 0.0f;
            if (w.length() < 0.0001f) w = vector3d_add_scaled(w, normal, 1.0f);
          }
          w.normalize();
          const vector3d c = vector3d_add_scaled(h, w, 0.01f);
          pendulum_set_fixed_anchor(&anchor, c);
          target = c;
          strand.set_end_position(c);
          const float ground = ground_below(h, d, p->get_owner());
          const float height = (h.y - ground) - p->get_swing_param_value_l();
          length_limit = std::min(std::min(length_limit, d), height);
          if (r2 > length_limit) return true;
          re_anchored = true;
        } else if (d < r2) {
          return true;
        }
      }
    }
  }

  float length = anchor.length;
  // Measured from the anchor in force: the obstruction's once re-anchored.
  const float r = vector3d_distance(re_anchored ? anchor.get_anchor_position() : a, x);
  if (!p->has_target_slot_3() && length - 1.0f > r) {
    if (re_anchored) {
      length = r;
    } else {
      const float k = std::clamp(dt * rope_take_in_rate, 0.0f, 1.0f);
      length += k * (r - length);
    }
    if (length < r2) length = r2 + 0.0001f;
  }
  length = std::max(length, 1.0f);
  if (!anchor.anchor_is_moving_entity()) anchor.length = length;
  const float f = std::clamp(p->get_web_state_time() * 0.5f, 0.0f, 1.0f);
  anchor.stiffness = 0.9f - 0.4f * f;
  return length < 3.0f;
}
