/*
 * Turns the hero's swing angles, anchors and velocity into smoothed animation input. frame_advance
 * refreshes only the two blends; the body axes move when a derived state calls update_orientation,
 * which takes desired_up, then swing_facing, and passes each through filter_swing_axis. The axis
 * filters belong to the hero and not to the state, so activate resets them before the first
 * update. Without a hero interface the blends stay where they are.
 */
#include "hero/states/swing/plr_loco_swing_base_state.h"

#include <cmath>

#include "ai/aiming/aim_util_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/frame/als_frame_registry.h"
#include "entity/actor/actor.h"
#include "hero/interface/axis_filter.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

using namespace hero_state;

namespace {

// Share of the new value taken on each frame, whatever dt is: from 0 toward 1 a blend goes 0.5,
// 0.75, 0.875.
constexpr float start_weight = 0.5f;
// Both filters average their last 0.3 s.
constexpr float axis_window = 0.3f;
// A target further than 120 degrees from the filtered axis.
constexpr float reversal_cos = -0.5f;
// Beyond this the limit stands in for the target.
constexpr float limit_cos = -0.3f;
// The blended angle jumps instead of blending when it wrapped around.
constexpr float wrap_jump = 300.0f;
// Up and forward this close together leave the animation's axes alone.
constexpr float parallel_axes = 0.95f;
constexpr float on_the_anchor = 0.01f;

}  // namespace

// Takes the first source that is neither zero nor within about 18 degrees of the up line. The last
// one, the actor's own forward row, is returned untested, so update_orientation has to check the
// pair again.
vector3d swing_facing(quellan_dvx_player_interface& pi, const vector3d& up) {
  actor* a = static_cast<actor*>(pi.owner);
  vector3d g = vector3d_unit(*pi.get_average_velocity());
  // A zero vector has a dot product of 0 and would pass the parallel test, so the length is
  // checked too.
  if (std::fabs(vector3d_dot(g, up)) < parallel_axes && g.length_squared() > 0.0f) return g;
  if (const hero_hand_record* r = pi.get_current_anchor()) {
    const vector3d to = vector3d_unit(vector3d_flat(vector3d_sub(r->hook_point, position(a))));
    if (to.length_squared() > 0.0f && std::fabs(vector3d_dot(to, up)) < parallel_axes) return to;
  }
  return row(a, 2);
}

void swing_aim_web_hands(ai_core* core, const vector3d& first, const vector3d& second) {
  aim_util_inode* aim = aim_util_module(core);
  if (aim == nullptr) return;
  aim->target_b = first;
  aim->target_c = second;
  aim->flags |= aim_util_flag::left_arm | aim_util_flag::right_arm;
}

void swing_stop_aim_web_hands(ai_core* core) {
  if (aim_util_inode* aim = aim_util_module(core))
    aim->flags &= ~(aim_util_flag::left_arm | aim_util_flag::right_arm);
}

uint32_t aim_util_inode_hash() { return mash_name_hash("aim_util_inode"); }

plr_loco_swing_base_state::plr_loco_swing_base_state() : hero(nullptr), physics(nullptr), anim(nullptr) {
  reset_blends();
}

void plr_loco_swing_base_state::reset_blends() {
  swing_blend = 0.0f;
  swing_blend_weight = start_weight;
  side_blend = 0.0f;
  side_blend_weight = start_weight;
}

void plr_loco_swing_base_state::post_unmash() {
  enhanced_state::post_unmash();
  hero = nullptr;
  physics = nullptr;
  anim = nullptr;
  reset_blends();
}

void plr_loco_swing_base_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, aim_util_inode_hash());
}

void plr_loco_swing_base_state::set_player_state(actor* a) { announce_hero_state_id(a, hero_state_swing, false); }

void plr_loco_swing_base_state::activate(state_machine* m, const state_graph_node* n,
                                         const state_graph_node* previous, uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  hero = player_of(a);
  physics = physical_of(a);
  anim = als_of(*this);
  set_player_state(a);
  if (hero != nullptr && a != nullptr) {
    hero->get_facing_filter()->reset(row(a, 2));
    hero->get_up_filter()->reset(row(a, 1));
  }
}

uint32_t plr_loco_swing_base_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  const swing_param_block* block = hero != nullptr ? hero->swing_params : nullptr;
  if (block == nullptr) return code;
  const float a = block->swing_angle;
  // Compared in degrees. At a blend of 0.9 (324 degrees) a new angle of 10 differs by 314 and the
  // blend jumps to 0.028; averaging would give 0.46, nearly the opposite side of the circle.
  if (std::fabs(a - 360.0f * swing_blend) > wrap_jump) {
    swing_blend_weight = start_weight;
    swing_blend = a / 360.0f;
  } else {
    swing_blend = (a / 360.0f) * swing_blend_weight + (1.0f - swing_blend_weight) * swing_blend;
  }
  float b = block->swing_side_angle;
  // Angles under 90 count as past 360: 45 becomes 405 and is held at 360 (target 1), while 100 is
  // raised to 180 (target 0).
  if (b < 90.0f) b += 360.0f;
  b = std::fmin(std::fmax(b, 180.0f), 360.0f);
  side_blend = ((b - 180.0f) / 180.0f) * side_blend_weight + (1.0f - side_blend_weight) * side_blend;
  return code;
}

vector3d plr_loco_swing_base_state::desired_up() const {
  const vector3d up(0.0f, 1.0f, 0.0f);
  if (hero == nullptr) return up;
  web_line* w0 = hero->get_web(0);
  web_line* w1 = hero->get_web(1);
  vector3d target;
  if (w0 != nullptr && w1 != nullptr && w0->swing_active() && w1->swing_active() && hero->hand_records != nullptr) {
    target = vector3d_scale(vector3d_add(hero->hand_records[0].hook_point, hero->hand_records[1].hook_point), 0.5f);
  } else if (const hero_hand_record* r = hero->get_current_anchor()) {
    target = r->hook_point;
  } else {
    return up;
  }
  const vector3d d = vector3d_sub(target, position(get_actor()));
  // The constant is compared with a squared length. The test also keeps a near-zero difference
  // from being normalised.
  if (d.length_squared() < on_the_anchor) return up;
  return vector3d_unit(d);
}

vector3d plr_loco_swing_base_state::filter_swing_axis(float dt, const vector3d& target, const vector3d& limit,
                                                      axis_filter& filter) {
  vector3d out = vector3d_unit(target);
  const vector3d cur = vector3d_unit(filter.average(axis_window));
  // With a filtered axis of (0, 1, 0) and a target of (0, -1, 0) the dot product is -1, and the
  // cross product with world Z makes (1, 0, 0) the sample. World Z replaces world Y for a nearly
  // vertical axis, where crossing with Y would give almost zero.
  if (vector3d_dot(out, cur) < reversal_cos) {
    const vector3d axis = std::fabs(cur.y) > 0.99f ? vector3d(0.0f, 0.0f, 1.0f) : vector3d(0.0f, 1.0f, 0.0f);
    out = vector3d_cross(cur, axis);
  }
  // Tested last so that it also bounds the sideways replacement above.
  if (vector3d_dot(out, limit) < limit_cos) out = limit;
  filter.add_sample(dt, out);
  return vector3d_unit(filter.average(axis_window));
}

void plr_loco_swing_base_state::update_orientation(float dt, vector3d& forward, vector3d& up, const vector3d* steer) {
  actor* a = get_actor();
  if (hero == nullptr || a == nullptr) {
    forward = row(a, 2);
    up = row(a, 1);
    return;
  }
  // Up is filtered first because swing_facing rejects directions too close to it. Each call adds a
  // sample to both filters, so a second call in one frame would count dt twice.
  const vector3d u = filter_swing_axis(dt, desired_up(), row(a, 1), *hero->get_up_filter());
  const vector3d g = swing_facing(*hero, u);
  const vector3d f = filter_swing_axis(dt, g, row(a, 2), *hero->get_facing_filter());
  if (steer != nullptr) set_vector(anim, als_param_id::DESIRED_MOVEMENT_DIR, *steer);
  // The axes are filtered separately and can come close together. This function then sends the
  // animation neither of them, while the caller still receives the new pair.
  if (std::fabs(vector3d_dot(u, f)) < parallel_axes) {
    set_vector(anim, als_param_id::DESIRED_FORWARD_VECTOR, f);
    set_vector(anim, als_param_id::DESIRED_UP_VECTOR, u);
  }
  forward = f;
  up = u;
}
