// The hero's web attachment operations: a swing web onto the anchor the
// anchor choice left in a hand record, and rope webs onto line-check hits
// and entity points. A null line is no line; an empty target lets the line
// go.
#include "hero/interface/anchors/hero_web_attach.h"

#include "audio/sounds/hero_sounds.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_line.h"
#include "physics/collision/queries/line_info.h"

namespace {

vector3d hero_position(const quellan_dvx_player_interface& q) {
  vector3d x(0.0f, 0.0f, 0.0f);
  if (entity_base* owner = q.get_owner()) owner->get_abs_position(x);
  return x;
}

actor* hero_actor(const quellan_dvx_player_interface& q) {
  entity_base* owner = q.get_owner();
  return owner != nullptr && owner->is_actor() ? static_cast<actor*>(owner) : nullptr;
}

// A rope web from the hero to the point: the rope as long as the way there
// now, and pulled the harder the longer it is.
void fasten(quellan_dvx_player_interface& q, web_line* line, entity_base* e, const vector3d& point, bool rope,
            bool swing) {
  pendulum_set_anchor(&line->anchor, e, point);
  const float d = vector3d_distance(hero_position(q), line->anchor.get_anchor_position());
  line->length_limit = d;
  line->anchor.length = d;
  line->target = point;
  line->begin_attach();
  line->tension(hero_rope_web_tension_per_length * d, hero_rope_web_tension[0], hero_rope_web_tension[1], rope);
  line->set_swing_active(swing);
  line->state = web_line::attached;
}

// The hit a line check left (its cleared defaults when it hit nothing).
void fasten_to_hit(quellan_dvx_player_interface& q, web_line* line, const line_info& check, bool swing) {
  fasten(q, line, entity_base_from_handle(check.hit_entity), check.hit_position, true, swing);
}

}  // namespace

const service_default_declared hero_web_shot_sides{hero_world, "show_side",
                                                 "the shot presents only its sound"};

void show_web_shot(actor* hero, int32_t hand, const vector3d& point) {
  if (hand == 0 || hand == 2) hero_world().show_side(hero, 1, point);
  if (hand == 1 || hand == 2) hero_world().show_side(hero, 0, point);
  // The shot's sound travels from the hero to the point on the web objects.
  vector3d from(0.0f, 0.0f, 0.0f);
  if (hero != nullptr) hero->get_abs_position(from);
  hero_web_shot_sound(from, hand, point);
}

void quellan_dvx_player_interface::attach_swing_web(web_line* line, const hero_hand_record* record) {
  if (line == nullptr) return;
  if (record == nullptr) {
    line->release();
    return;
  }
  swing_hand = line == webs[1] ? 1 : 0;
  if (line->swing_active()) {
    // The old web stays behind as a released strand where it hung.
    release_web(swing_hand, 0, true);
    line->state = web_line::primed;
  }
  pendulum_set_anchor(&line->anchor, entity_base_from_handle(record->entity), record->anchor_point);
  const vector3d a = line->anchor.get_anchor_position();
  const float length = vector3d_distance(hero_position(*this), a);
  line->anchor.length = length;
  line->target = record->hook_point;
  // The rope never starts out longer than the way to the anchor, and
  // never shorter than a swing can use.
  float target_length = record->web_length;
  if (target_length > length) target_length = length;
  if (target_length < hero_min_swing_web_length) target_length = hero_min_swing_web_length;
  line->length_limit = target_length;
  line->tension(hero_swing_web_tension[0], hero_swing_web_tension[1], hero_swing_web_tension[2], false);
  web_state_time = 0.0f;

  // A hero loaded without his swing block keeps no statistics and shows no
  // shot.
  swing_param_block* block = swing_params;
  if (block == nullptr) return;
  // A count below 0 can only come from damaged data: it starts again.
  const int32_t n = block->web_length_count > 0 ? block->web_length_count : 0;
  const float count = static_cast<float>(n);
  block->mean_web_length = (count * block->mean_web_length + length) / (count + 1.0f);
  const float off = block->mean_web_length > length ? block->mean_web_length - length : length - block->mean_web_length;
  block->web_length_deviation = (off + count * block->web_length_deviation) / (count + 1.0f);
  block->web_length_count = n + 1;
  show_web_shot(hero_actor(*this), swing_hand, a);
}

void quellan_dvx_player_interface::attach_web_line(web_line* line, const line_info* check, bool swing) {
  if (line == nullptr) return;
  if (check == nullptr) {
    line->release();
    return;
  }
  break_web(0, true);
  fasten_to_hit(*this, line, *check, swing);
}

void quellan_dvx_player_interface::attach_web_pair(web_line* a, web_line* b, const line_info* check_a,
                                                    const line_info* check_b) {
  if (check_a != nullptr || check_b != nullptr) break_web(0, true);
  const struct {
    web_line* line;
    const line_info* check;
  } pairs[] = {{a, check_a}, {b, check_b}};
  for (const auto& p : pairs) {
    if (p.line == nullptr) continue;
    if (p.check == nullptr) {
      p.line->release();
      continue;
    }
    fasten_to_hit(*this, p.line, *p.check, false);
  }
}

void quellan_dvx_player_interface::attach_web_to_entity(web_line* line, entity_base* e, float x, float y, float z,
                                                         bool swing) {
  if (line == nullptr) return;
  break_web(0, true);
  fasten(*this, line, e, vector3d(x, y, z), false, swing);
}
