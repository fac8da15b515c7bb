/*
 * Takes an actor from one surface to another, and through the fall that may follow, by passing
 * data between the swift surface layer, the animation, standing and physics. The transition state
 * reads the recorded kind and normals from the layer on entry, waits in frame_advance for the
 * animation, turns the actor, picks an exit, and settles standing and gravity in deactivate. The
 * point kind is read afresh in each of those steps, so it has to keep its value until deactivate
 * is done. The fall state keeps only a landed flag of its own; its gravity multiplier and the
 * layer's upright_landing are set on entry and cleared on leaving.
 */
#include "ai/locomotion/swift/swift_transition_states.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/crawl_transition_state.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/swift/swift_locomotion_state.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/debug/debug.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t swift_surface_layer_kind = 37;
constexpr int32_t base_layer = 0;
// The animation is stepped by this much at once so that a request shows in
// the frame it is made.
constexpr float immediate_step = 0.0001f;
// Compared with the y of a unit normal or up axis: 0.7 is a tilt of about 45.6 degrees from level.
// Exactly 0.7 counts as a wall throughout, so the tests must keep their pairing of <= for wall and
// > for floor.
constexpr float floor_like_y = 0.7f;
// The fall off a surface pulls harder than a leap.
constexpr float fall_gravity_scale = 3.75f;
constexpr uint32_t standing_wall = standing_interface::flag_adv_standing;
constexpr uint32_t standing_managed = standing_interface::flag_allow_manage;

consteval uint32_t param(const char* name) { return mash_name_hash(name); }
constexpr uint32_t p_has_transitioned = param("has_crawl_transitioned");
constexpr uint32_t p_horizontal_direction = param("horizontal_trans_direction");
constexpr uint32_t p_time_since = param("time_since_last_transition");
constexpr uint32_t p_set_speed = param("post_crawl_transition_set_speed");
constexpr uint32_t p_set_blend = param("post_crawl_transition_set_blend");
constexpr uint32_t p_blend_up = param("post_crawl_transition_blend_val_up");
constexpr uint32_t p_blend_down = param("post_crawl_transition_blend_val_down");
constexpr uint32_t p_last_blend = param("last_crawl_blend_value");
constexpr uint32_t p_set_facing = param("post_crawl_transition_set_facing");
constexpr uint32_t p_set_up = param("post_crawl_transition_set_up_vector");

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d world_down(0.0f, -1.0f, 0.0f);

const string_hash& transition_anim() {
  static const string_hash name("Crawl_Transition");
  return name;
}
const string_hash& falling_anim() {
  static const string_hash name("falling");
  return name;
}
const string_hash& fall_land_anim() {
  static const string_hash name("fall_land");
  return name;
}

// Row 0 is the actor's side, 1 its up and 2 its forward. Without an actor or a matrix, rows 1 and
// 2 fall back to the world's y and z, while row 0 gives a zero vector, so a dot product with it is
// 0.
vector3d axis(const actor* a, int row) {
  if (a == nullptr || a->world_po == nullptr) return row == 1 ? world_up : vector3d(0.0f, 0.0f, row == 2 ? 1.0f : 0.0f);
  return po_axis(*a->world_po, row);
}

physical_interface* physics_of(const enhanced_state& s) {
  actor* a = s.get_actor();
  return a != nullptr ? find_physical_interface(a) : nullptr;
}

standing_interface* standing_of(const enhanced_state& s) {
  actor* a = s.get_actor();
  return a != nullptr ? find_standing_interface(a) : nullptr;
}

// The request on the base layer, shown at once.
void request_now(als_inode* als, const string_hash& name) {
  if (als == nullptr) return;
  als->request_state(name, base_layer, 0, false, false, 0);
  // The step has to follow the request; run before it, it would only advance the state being left.
  als_force_update(als->get_system(), immediate_step, true);
}

}  // namespace

// `up` is the normal of the surface being left. With an old up of (-1, 0, 0), kind 2 faces (-1, 0,
// 0) and kind 3 faces (1, 0, 0). Kinds outside the table, 0 and 10 among them, keep the actor's
// own forward.
vector3d transition_facing(uint32_t kind, const vector3d& forward, const vector3d& up) {
  switch (kind) {
    case 1:
    case 9:
    case 13:
      return world_up;
    case 2:
    case 5:
    case 7:
    case 14:
      return up;
    case 3:
    case 6:
    case 11:
    case 12:
      return vector3d_scale(up, -1.0f);
    case 4:
    case 8:
      return world_down;
    default:
      return forward;
  }
}

bool transition_ends_on_ground(uint32_t kind) { return kind == 2 || kind == 3 || kind == 14; }

// ---- the surface change ----

void swift_crawl_transition_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  als_inactive = 0;
  ai_core* core = get_ai_core();
  swift_surface_layer_inode* layer = find_swift_surface_layer(core);
  als_inode* als = ai_core_als_of(core);
  if (layer == nullptr) {
    // Nothing says where the new surface is: the state ends in its first
    // frame rather than turning the actor toward a made-up one.
    debug_printf("swift_crawl_transition_state: the actor has no swift surface layer\n");
    // Returning here leaves gravity and standing untouched. Deactivate skips them too when there
    // is no layer, so nothing is given back that was never taken.
    als_inactive = 1;
    return;
  }
  actor* who = get_actor();
  const uint32_t kind = static_cast<uint32_t>(layer->current_point_kind);
  const vector3d normal = layer->point_surface_normal;
  layer->set_surface_normal(normal, true);
  layer->params().set_int(p_has_transitioned, 1);
  const vector3d facing = transition_facing(kind, axis(who, 2), layer->point_up_vector);

  // The angle at which the actor's side meets the new surface (the arc sine
  // clamps a dot a hair outside [-1, 1]).
  const float approach = fast_asin(vector3d_dot(axis(who, 0), vector3d_scale(normal, -1.0f))) * degrees_per_radian;
  physical_interface* ph = physics_of(*this);
  // Stays zero without a physical interface, and the animation then gets a vertical velocity of 0.
  vector3d velocity(0.0f, 0.0f, 0.0f);
  if (ph != nullptr) ph->get_velocity(velocity);

  if (als != nullptr) {
    als->set_vector_param(als_var::ATTACH_POINT, layer->transition_attach_point, base_layer);
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, facing, base_layer);
    als->set_vector_param(als_var::ATTACH_NORMAL, normal, base_layer);
    // In signed degrees: a side axis of (0.8, 0, -0.6) against a normal of (0, 0, -1) gives a dot
    // of -0.6 and an angle of about -36.9.
    als->set_float_param(als_var::CRAWL_APPROACH_ANGLE, approach, base_layer);
    als->set_float_param(als_var::CRAWL_APPROACH_VERT_VELOCITY, velocity.y, base_layer);
    als->set_float_param(als_var::SURFACE_TRANSITION_TYPE, static_cast<float>(kind), base_layer);
    als->set_float_param(als_var::WALL_TRANSITION_DIRECTION,
                         static_cast<float>(layer->params().get_int(p_horizontal_direction, 0, nullptr)), base_layer);
  }
  // Kept in the layer because the actor's axes have changed by the time
  // apply_post_transition_settings may want this facing.
  layer->transition_facing = facing;

  if (standing_interface* si = standing_of(*this)) {
    // The wall bit goes by the new normal here, but by the kind in deactivate. The manage_standing
    // call sits between the two bits on purpose of order: it sees the new wall bit, and it runs
    // before managing is disallowed for the length of the transition.
    si->set_bit(standing_wall, normal.y <= floor_like_y);
    si->manage_standing(0.01f, false, -1.0f);
    si->set_bit(standing_managed, false);
  }
  if (ph != nullptr) ph->set_gravity_enabled(false);
  layer->in_transition = 1;

  // The parameters above must be written first, since this call already steps the animation and
  // the transition would otherwise start from old geometry.
  request_now(als, transition_anim());
  // Written after the forced step, so that step still ran with the previous crawl type.
  if (als != nullptr) als->set_float_param(als_var::CRAWL_TYPE, 0.0f, base_layer);
  const als::state_machine* base = als != nullptr ? als->get_layer_machine(base_layer) : nullptr;
  // Read after the forced step. No animation, no base machine and a stopped machine all give 1,
  // which makes the next frame_advance end the state.
  als_inactive = base == nullptr || !base->is_active() ? 1 : 0;
}

uint32_t swift_crawl_transition_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  ai_core* core = get_ai_core();
  swift_surface_layer_inode* layer = find_swift_surface_layer(core);
  // Tested before the base class's code is looked at, so an inactive animation ends in success
  // whatever the base answered.
  if (als_inactive != 0) {
    if (layer != nullptr) layer->request_repath(true, true);
    return EXIT_WITH_SUCCESS;
  }
  if (code != NO_EXIT) return code;
  // Swift actors are driven by their AI alone: the hero's early exit on the
  // stick and his controller update have no part here.
  als_inode* als = ai_core_als_of(core);
  // Without an animation there is nothing to wait for, and the actor is re-seated in the first
  // frame.
  if (als != nullptr && !als->layer_leaving_state(transition_anim(), base_layer, true, false)) return NO_EXIT;

  // Must come before the axis reads below: the vectors sent to the animation, the upright test and
  // the swim test all use the turned matrix.
  reseat_on_surface();
  actor* who = get_actor();
  if (als != nullptr) {
    als->set_vector_param(als_var::DESIRED_MOVEMENT_DIR, axis(who, 2), base_layer);
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, axis(who, 2), base_layer);
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, axis(who, 1), base_layer);
    als_force_update(als->get_system(), immediate_step, true);
  }

  const bool upright = axis(who, 1).y > floor_like_y;
  standing_interface* si = standing_of(*this);
  // A standing interface is only found through an actor, so `who` is not null once `si` is set.
  if (si != nullptr && !who->is_hero()) surface_change_settle(si, upright);

  const uint32_t kind = layer != nullptr ? static_cast<uint32_t>(layer->current_point_kind) : 0;
  const bool in_water = core != nullptr && !core->water_boxes.empty();
  // The order decides where several exits fit. A kind 2 change onto level ground leaves the actor
  // upright as well, so the jump is asked before the stand; kind 14 passes the jump by and stands.
  // An exit the graph does not handle falls through to the next, down to plain success.
  if (in_water && axis(who, 2).y <= 0.0f && handles_exit_code(EXIT_WITH_SWIM, false)) return EXIT_WITH_SWIM;
  if ((kind == 3 || kind == 2) && handles_exit_code(EXIT_WITH_JUMP, false)) return EXIT_WITH_JUMP;
  if (upright && handles_exit_code(EXIT_WITH_STAND, false)) return EXIT_WITH_STAND;
  return EXIT_WITH_SUCCESS;
}

void swift_crawl_transition_state::reseat_on_surface() {
  actor* who = get_actor();
  swift_surface_layer_inode* layer = find_swift_surface_layer(get_ai_core());
  if (who == nullptr || who->world_po == nullptr || layer == nullptr) return;
  // Over an outer wall-to-wall edge the old up leads reversed.
  vector3d facing, up;
  // The new up is the surface normal; the heading needs a choice. A forward of (0, 0, 1) run
  // straight into a wall with normal (0, 0, -1) has no part along that wall, so the old up (0, 1,
  // 0) becomes the facing, or (0, -1, 0) for kind 6.
  surface_change_frame(axis(who, 2), axis(who, 1), layer->point_surface_normal, layer->current_point_kind == 6,
                       false, facing, up);
  matrix4x4 po;
  po.set_from_facing_up(facing, up, surface_change_pivot(who));
  who->set_abs_po(po);
}

void swift_crawl_transition_state::deactivate(const state_graph_node* next) {
  swift_surface_layer_inode* layer = find_swift_surface_layer(get_ai_core());
  // Runs however the state ends, so the gravity switched off in activate is settled here even
  // after an early exit. Kind 2 turns it on and clears the wall bit; kind 5 leaves it off and the
  // wall bit set for the state that follows.
  if (layer != nullptr) {
    const bool ground = transition_ends_on_ground(static_cast<uint32_t>(layer->current_point_kind));
    if (standing_interface* si = standing_of(*this)) {
      si->set_bit(standing_wall, !ground);
      si->set_bit(standing_managed, true);
    }
    if (physical_interface* ph = physics_of(*this)) ph->set_gravity_enabled(ground);
    apply_post_transition_settings();
    layer->in_transition = 0;
    layer->params().set_float(p_time_since, 0.0f);
  }
  enhanced_state::deactivate(next);
}

void swift_crawl_transition_state::apply_post_transition_settings() {
  ai_core* core = get_ai_core();
  swift_surface_layer_inode* layer = find_swift_surface_layer(core);
  als_inode* als = ai_core_als_of(core);
  if (layer == nullptr || als == nullptr) return;
  const uint32_t kind = static_cast<uint32_t>(layer->current_point_kind);
  // On ground none of the settings below apply, even when the layer's parameters ask for them.
  if (transition_ends_on_ground(kind)) return;
  const param_list& p = layer->params();
  if (p.get_int(p_set_speed, 0, nullptr) != 0) als->set_float_param(als_var::DESIRED_SPEED, 1.0f, base_layer);
  if (p.get_int(p_set_blend, 0, nullptr) != 0) {
    float blend;
    // With 0.25 stored as the up value and 0.75 as the last blend, kind 13 gets 0.25 and kind 5
    // gets 0.75. A value that is not stored counts as 0, except for kind 4, where it counts as
    // 0.5.
    if (kind == 1 || kind == 13)
      blend = p.get_float(p_blend_up, 0.0f, nullptr);
    else if (kind == 4)
      blend = p.get_float(p_blend_down, 0.5f, nullptr);
    else
      blend = p.get_float(p_last_blend, 0.0f, nullptr);
    // A negative value is the data's way of keeping the blend as it is.
    if (blend >= 0.0f) als->set_float_param(als_var::META_LINEAR_BLEND_AMOUNT_2, blend, base_layer);
  }
  // These two replace the forward and up that frame_advance wrote from the re-seated axes: the
  // forward by the facing chosen in activate, the up by the exact surface normal.
  if (p.get_int(p_set_facing, 0, nullptr) != 0)
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, layer->transition_facing, base_layer);
  if (p.get_int(p_set_up, 0, nullptr) != 0)
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, layer->point_surface_normal, base_layer);
}

void swift_crawl_transition_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  swift_required_inodes(list);
}

// ---- the fall off a surface ----

loco_inode* swift_crawl_jump_fly_transition_state::get_loco_inode() {
  return node_layer(*this, swift_surface_layer_kind);
}

void swift_crawl_jump_fly_transition_state::add_swift_required_inodes(std::vector<uint32_t>& list) const {
  swift_required_inodes(list);
}

void swift_crawl_jump_fly_transition_state::activate(state_machine* m, const state_graph_node* n,
                                                     const state_graph_node* previous, uint32_t arg) {
  generic_loco_state::activate(m, n, previous, arg);
  // Cleared before start_animation, which chooses its animation by this flag.
  landed = 0;
  if (swift_surface_layer_inode* layer = find_swift_surface_layer(get_ai_core())) layer->upright_landing = 1;
  start_animation();
  // Assigned, not multiplied in: an earlier multiplier of 1.5 becomes 3.75 here and 1 after
  // deactivate, so it is not restored.
  if (physical_interface* ph = physics_of(*this)) ph->gravity_multiplier = fall_gravity_scale;
}

void swift_crawl_jump_fly_transition_state::start_animation() {
  request_now(ai_core_als_of(get_ai_core()), landed != 0 ? fall_land_anim() : falling_anim());
}

uint32_t swift_crawl_jump_fly_transition_state::frame_advance(float dt) {
  const uint32_t code = generic_loco_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  // Once landed, contacts are no longer examined, so the fall damage is not dealt a second time
  // while the landing plays. Without an animation the state succeeds at once.
  if (landed != 0) {
    const als_inode* als = ai_core_als_of(get_ai_core());
    return als == nullptr || als->layer_leaving_state(fall_land_anim(), base_layer, true, false) ? EXIT_WITH_SUCCESS
                                                                                                  : NO_EXIT;
  }
  physical_interface* ph = physics_of(*this);
  // The impact speed: the velocity of the last physics step, before the
  // contact took its part into the surface away.
  const vector3d contact_velocity = ph != nullptr ? ph->last_velocity : vector3d(0.0f, 0.0f, 0.0f);
  standing_interface* si = standing_of(*this);
  // Asked before the physics contact, so when both report a floor the landing animation is played.
  if (si != nullptr && (si->flags & standing_interface::flag_standing) != 0) {
    // Downward velocity is negative and on_land takes a positive speed: a y of -12 lands at 12.
    // The code passed in is what comes back when no splat takes its place, here NO_EXIT so that
    // the state lives on to play the landing.
    const uint32_t r = on_land(-contact_velocity.y, NO_EXIT);
    // Set before start_animation, or "falling" would be requested again.
    landed = 1;
    start_animation();
    return r;
  }
  if (ph != nullptr && ph->has_surface_contact()) {
    const vector3d normal = ph->held_contact_normal;
    // This floor ends the state without "fall_land", and `landed` stays 0. A normal with a y of
    // 0.71 comes this way; one of 0.7 goes on to on_wall_contact, which returns the NO_EXIT it is
    // given unless a derived class overrides it.
    if (normal.y > floor_like_y) return on_land(-contact_velocity.y, EXIT_WITH_SUCCESS);
    return on_wall_contact(normal, contact_velocity, NO_EXIT);
  }
  return NO_EXIT;
}

uint32_t swift_crawl_jump_fly_transition_state::on_land(float speed, uint32_t code) {
  return jump_fall_landing(*this, speed, code);
}

void swift_crawl_jump_fly_transition_state::deactivate(const state_graph_node* next) {
  if (swift_surface_layer_inode* layer = find_swift_surface_layer(get_ai_core())) layer->upright_landing = 0;
  generic_loco_state::deactivate(next);
  if (physical_interface* ph = physics_of(*this)) ph->gravity_multiplier = 1.0f;
}

void bind_swift_transition_state_classes() {
  bind_state_class<swift_crawl_transition_state>();
  bind_state_class<swift_crawl_jump_fly_transition_state>();
}
