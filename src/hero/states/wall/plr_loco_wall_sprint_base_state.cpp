/*
 * Supplies what wall-sprint states have in common: entering and leaving the state, measuring the
 * hero's angle on the wall, and turning a lost wall or a jump into an exit code for the state
 * graph. Each frame the angle is worked out first and stored in the wall-sprint module, which
 * jump_off_wall asks for it to choose the kind of jump. With a player interface, both ways off the
 * wall do nothing under the mode lock and otherwise start the surface lockout.
 */
#include "hero/states/wall/plr_loco_wall_sprint_base_state.h"

#include <cmath>

#include "ai/actions/ai_action_processor.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/wall/hero_wall_sprint_services.h"
#include "hero/states/wall/plr_loco_wall_sprint_state.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/physical/physical_interface.h"

using namespace hero_state;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// Wall-sprint jump types: up, down and the two sides of running across;
// each one more when the jump goes away from the wall; 8 off a ceiling.
constexpr int32_t jump_up = 0;
constexpr int32_t jump_down = 2;
constexpr int32_t jump_across_positive = 4;
constexpr int32_t jump_across_negative = 6;
constexpr int32_t jump_ceiling = 8;

// The surface lockout (cooldown 6, no new wall sprint while it runs): the
// grind's is the full second; other jumps take the interface's default (a
// negative time).
constexpr float grind_lockout = 1.0f;
constexpr float default_lockout = -1.0f;

}  // namespace

// The four exits stay shut until read_exit_availability has asked the state graph, which the
// sprint does in its activate.
plr_loco_wall_sprint_base_state::plr_loco_wall_sprint_base_state()
    : can_attack(0), can_dodge(0), can_crawl(0), can_jump(0) {}

void plr_loco_wall_sprint_base_state::activate(state_machine* m, const state_graph_node* n,
                                               const state_graph_node* previous, uint32_t argument) {
  enhanced_state::activate(m, n, previous, argument);
  // A derived activate that calls this one first can then learn from get_previous_state_id where
  // the hero came from.
  register_state_id(get_actor());
}

void plr_loco_wall_sprint_base_state::deactivate(const state_graph_node* next) { enhanced_state::deactivate(next); }

uint32_t plr_loco_wall_sprint_base_state::frame_advance(float dt) {
  // Done before the rest of the frame, so that a jump decided later in it is sorted by the current
  // angle.
  update_wall_angle(als_for(*this));
  return enhanced_state::frame_advance(dt);
}

void plr_loco_wall_sprint_base_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, crawl_layer_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_action_processor_inode::mash_class_hash);
  string_hash_list_add_unique(list, wall_sprint_inode::mash_class_hash);
}

void plr_loco_wall_sprint_base_state::read_exit_availability() {
  can_attack = handles_exit_code(EXIT_WITH_ATTACK, false) ? 1 : 0;
  can_dodge = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
  can_crawl = handles_exit_code(EXIT_WITH_CRAWL, false) ? 1 : 0;
  can_jump = handles_exit_code(EXIT_WITH_JUMP, false) ? 1 : 0;
}

void plr_loco_wall_sprint_base_state::register_state_id(actor* hero) { announce_hero_state(this, hero); }

wall_sprint_inode* plr_loco_wall_sprint_base_state::inode() const { return find_wall_sprint_inode(get_actor()); }

// Under the mode lock neither cooldown nor velocity is touched. Otherwise the lockout starts even
// if the crawl then succeeds. The crawl needs the caller's wish and a follow-up in the graph;
// without it he falls.
uint32_t plr_loco_wall_sprint_base_state::leave_wall(float /*dt*/, bool try_crawl) {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return EXIT_WITH_FALL;
  if (pi->is_mode_locked()) return NO_EXIT;
  pi->start_cooldown_6(default_lockout, false);  // no new wall sprint for a while
  if (physical_interface* ph = physical_for(*this)) {
    // Cleared first, so that the velocity put back from the player interface does not add to what
    // the body still had.
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    ph->apply_force(pi->get_velocity(), false);
  }
  if (try_crawl && can_crawl != 0 && pi->try_attach_crawl(0, nullptr, true, false, false)) return EXIT_WITH_CRAWL;
  return EXIT_WITH_FALL;
}

uint32_t plr_loco_wall_sprint_base_state::jump_off_wall() {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return EXIT_WITH_JUMP;
  if (pi->is_mode_locked()) return NO_EXIT;
  actor* a = get_actor();
  wall_sprint_inode* w = inode();
  const vector3d y = row(a, 1);
  const vector3d z = row(a, 2);
  int32_t type;
  if (y.y < -0.7f) {
    type = jump_ceiling;
  } else {
    // Without the module the angle counts as 0, a jump up. The limits belong to the across jumps:
    // 45 gives 4, -135 gives 6, but 136 gives 2.
    const float angle = w != nullptr ? w->get_wall_angle() : 0.0f;
    if (std::fabs(angle) < 45.0f)
      type = jump_up;
    else if (angle >= 45.0f && angle <= 135.0f)
      type = jump_across_positive;
    else if (angle >= -135.0f && angle <= -45.0f)
      type = jump_across_negative;
    else
      type = jump_down;
  }
  als_inode* als = als_for(*this);
  // A stick against his facing, or almost at rest, means away. The added 1 makes the type odd, so
  // an away jump cannot match the grind test below: 0 becomes 1 and leaves with EXIT_WITH_JUMP.
  const bool away = vector3d_dot(move_direction(pi), z) < 0.0f || move_magnitude(pi) < 0.1f;
  if (away) {
    if (type != jump_ceiling) type += 1;
    // He turns upright, his back to the wall.
    set_vector(als, als_param_id::DESIRED_UP_VECTOR, world_up);
    set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, y);
  }
  set_float(als, als_param_id::WALL_SPRINT_JUMP_TYPE, static_cast<float>(type));
  if (w != nullptr) w->set_jump_type(type);
  if (type == jump_up || type == jump_down) {
    pi->start_cooldown_6(grind_lockout, false);
    // The grind starts from the surface he leaves.
    const line_info* attach = pi->get_wall_sprint_record();
    line_info* current = pi->get_line_record();
    if (attach != nullptr && current != nullptr) copy_line_head(*current, *attach);
    return EXIT_WITH_WALL_GRIND;
  }
  pi->start_cooldown_6(default_lockout, false);
  return EXIT_WITH_JUMP;
}

void plr_loco_wall_sprint_base_state::update_wall_angle(als_inode* als) {
  const actor* a = get_actor();
  const vector3d x = row(a, 0);
  const vector3d z = row(a, 2);
  // From world up to the facing, in the hero's side/forward plane.
  const float angle = (x.y == 0.0f && z.y == 0.0f) ? 0.0f : fast_atan2(x.y, z.y) * degrees_per_float_pi_radian;
  if (wall_sprint_inode* w = inode()) w->wall_angle = angle;
  set_float(als, als_param_id::TO_WALL_ANGLE, angle);
  // The blend amount takes a whole turn as 0 to 1: -90 becomes 270 and gives 0.75, while 90 gives
  // 0.25.
  const float a360 = angle < 0.0f ? angle + 360.0f : angle;
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, a360 / 360.0f);
}

void bind_wall_sprint_state_classes() {
  bind_wall_sprint_inode_mash_class();
  bind_state_class<plr_loco_wall_sprint_base_state>();
  bind_state_class<plr_loco_wall_sprint_state>();
}
