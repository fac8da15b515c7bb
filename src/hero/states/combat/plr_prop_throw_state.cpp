/*
 * Lets the hero grab a prop, hold it and throw it, from beside it or, in the extended state, by
 * pulling it to his hand. activate picks the prop and the grab point; from then on the animation
 * leads. frame_advance reads its grab, hold and throw parameters, and ANIM_ACTION events counted
 * since the last frame set off attach_prop during the grab and throw_prop during the throw. The
 * prop is kept as a handle and looked up again, since it can vanish or be exchanged for another
 * entity. released, attached and thrown record how far things got, and deactivate cleans up from
 * wherever they stopped.
 */
#include "hero/states/combat/plr_prop_throw_state.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/traffic/traffic_vehicle_table.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/locks/recursive_lock.h"
#include "core/debug/debug.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event_callback.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/searches/target_list_search.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_obj_interface.h"

using namespace hero_state;

namespace {

// Time step of the forced animation update in activate: enough to run the requested change of
// state, too short to move the animation noticeably.
constexpr float als_immediate_step = 0.0001f;
// Serves twice: as the length of an aim without a target and as the launch speed handed to the
// prop.
constexpr float throw_speed_at_start = 40.0f;
constexpr float timed_action_seconds = 1.0f / 3.0f;
// How far along each of the prop's four level axes choose_grab_point looks, counted from the
// prop's position.
constexpr float grab_probe_distance = 5.0f;
// How far from the grab point the hero stands when the prop names no offset
// of its own.
constexpr float grab_stand_off = 0.62f;
constexpr float drop_speed = 7.5f;
// 180 / pi cut to six figures: five float steps above degrees_per_radian.
// The angles here are worked with this value, so it stays as it is.
constexpr float radians_to_degrees = 57.2958f;
// Compared with time_left(), which is -1 without an animation layer, so a missing layer counts as
// an animation that has ended.
constexpr float no_time_left = 0.0001f;
// A throw without a target that leaves within this angle of the hero's
// forward axis is levelled and lifted by this tilt.
constexpr float flat_throw_angle = 0.2617994f;  // 15 degrees
constexpr float flat_throw_tilt = 0.2617994f;
constexpr float throw_at_gravity = 1.2f;
constexpr float throw_at_max_distance = 75.0f;
// The prop's second flag word: moved by the throw this frame; suspended.
constexpr uint32_t prop_flags2_carried = 1u << 29;
constexpr uint32_t prop_flags2_suspended = 1u << 12;
constexpr uint32_t prop_flags_collides = 1u << 9;
// Either bit makes frame_advance ignore the button's release event; a button that is simply not
// down still lets go.
constexpr uint16_t command_disabled = game_control::flag_disabled | game_control::flag_disabled_2;

// Searched in this order, so with several present the lowest one wins.
const char* const sync_member_names[] = {"SYNC",  "SYNC1", "SYNC2", "SYNC3", "SYNC4",
                                         "SYNC5", "SYNC6", "SYNC7", "SYNC8", "SYNC9"};

uint32_t name(hero_anim a) { return hero_anim_hash(a).value; }

// The best target around the direction (the AI's cone search over its
// active list), or null.
entity_base* cone_target(actor* hero, const vector3d& origin, const vector3d& up, const vector3d& direction) {
  (void)up;  // the search measures its band about the direction with the world's up
  target_list_search_args a;
  a.min_distance = 1.0f;
  a.max_distance = 45.0f;
  a.min_height = -1.0f;
  a.max_height = 45.0f;
  // The limits go in as cosines: 25 degrees is about 0.906, and a wider cone means a smaller
  // number.
  a.cone_cosine = std::cos(25.0f * radians_per_degree);
  a.elevation_limit = std::cos(45.0f * radians_per_degree);
  a.flags = 0x10011;
  constexpr uint32_t any_team = 20;
  ai_core* core = find_best_target(hero, a, nullptr, origin, direction, any_team);
  return core != nullptr ? core->get_actor() : nullptr;
}

// The point of the entity's bounds towards the point. TODO(pathfinding):
// the bounds search; until then the point itself.
vector3d bounds_point(entity_base*, const vector3d& toward) { return toward; }

// Moves the two sync frames onto each other over the frame time.
// TODO(anim): hand the frames to als_sync_move_to_member (weights 1 and 1,
// neither side locked); not wired yet because which side moves, the hero
// or the prop, is not settled, so nothing moves.
void sync_move_and_face(float, actor*, const matrix4x4&, const matrix4x4&, entity_base*) {}

// Null for no entity and for one without the interface. The table is asked first, so the fetched
// pointer can be cast without a further check.
manip_obj_interface* manip_of(entity_base* e) {
  if (e == nullptr || !interface_table_has_manip_obj(e)) return nullptr;
  return static_cast<manip_obj_interface*>(entity_get_interface(e, interface_type_manip_obj));
}

// Row r of the world matrix: 0 is the entity's x axis, 1 its up and 2 its forward. Without an
// entity or a matrix it gives the world's own axis, so callers get a unit vector to calculate with
// in that case too.
vector3d axis(const entity_base* e, int r) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f);
  const float* m = e->world_po->m[r];
  return vector3d(m[0], m[1], m[2]);
}

vector3d scaled(const vector3d& v, float s) { return vector3d(v.x * s, v.y * s, v.z * s); }
vector3d plus(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d minus(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
// An exact comparison. It suits vectors that vector3d_unit_or_zero has set to zero and grab
// offsets left at zero; a very short vector does not count.
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The hero's damage immunity while he grabs and throws.
void set_immune(actor* hero, bool on) {
  // Does nothing for a null hero or one without a damage interface, so deactivate can call it in
  // any state of things.
  damage_interface* d = hero != nullptr ? damage_interface_of(hero) : nullptr;
  if (d != nullptr) d->set_flags(damage_interface::flag_invulnerable, on);
}

// The prop collides again once it is its own thing.
void restore_collisions(entity_base* p) {
  // Both conditions count: a prop that is not meant to collide stays that way, and a suspended one
  // is left alone.
  if ((p->flags & prop_flags_collides) != 0 && (p->flags2 & prop_flags2_suspended) == 0) p->enable_collisions(1, 1);
}

// The first of "SYNC" .. "SYNC9" among the conglomerate's members (-1: none).
int16_t find_sync_member(conglomerate* c) {
  for (const char* n : sync_member_names) {
    const int16_t i = c->find_member_index(compute_string_hash(n));
    // The index is checked against the member count as well, because callers go on to use it as a
    // member index.
    if (i >= 0 && static_cast<uint32_t>(i) < c->member_count()) return i;
  }
  return -1;
}

float time_left(const enhanced_state& s) {
  als::state_machine* layer = als_layer0_for(s);
  return layer != nullptr ? layer->get_time_remaining(false, true) : -1.0f;
}

// The frame of the member with its rotation made orthonormal.
matrix4x4 member_frame(conglomerate* c, int16_t index) {
  matrix4x4 m;
  m.set_identity();
  c->get_member_abs_po(index, m);
  // The position is set aside and zeroed while the rotation is made orthonormal, then put back, so
  // the correction cannot touch it.
  const float px = m.m[3][0], py = m.m[3][1], pz = m.m[3][2];
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  m.m[3][3] = 1.0f;
  matrix4x4_orthonormalize(m);
  m.m[3][0] = px;
  m.m[3][1] = py;
  m.m[3][2] = pz;
  return m;
}

}  // namespace

float prop_throw_aim_blend_target(float degrees) {
  // Turns 0 to 360 degrees into a blend amount with straight ahead in the middle: 0 gives 0.5, 90
  // gives 0.75, 180 gives 1 and 270 gives 0.25. Just past 180 it starts again near 0.
  return degrees > 180.0f ? (degrees - 180.0f) / 360.0f : (degrees + 180.0f) / 360.0f;
}

// Direction of a throw that has no target. An aim near the hero's forward axis is levelled and
// raised a little; a wider one is only brought to unit length. A zero aim is not near the axis, as
// its angle comes out at 90 degrees.
vector3d prop_throw_untargeted_direction(const vector3d& aim, const vector3d& forward, const vector3d& up) {
  vector3d d = vector3d_unit_or_zero(aim, 0.0f);
  // A unit aim straight along the forward axis gives a dot product a hair
  // above 1: the clamped arc sine keeps it at 0 degrees instead of failing.
  const float angle = std::fabs(half_pi - fast_asin(vector3d_dot(d, forward)));
  float tilt = 0.0f;
  if (angle < flat_throw_angle) {
    // Takes out the part of the aim along up, which leaves it level with the hero's own up axis
    // rather than the world's.
    d = vector3d_add_scaled(d, up, -vector3d_dot(d, up));
    tilt = flat_throw_tilt;
  }
  d = vector3d_unit_or_zero(d, 0.0f);
  // Without tilt f is 0 and the aim passes unchanged. With 15 degrees f is 1 - 0.966 = 0.034, so
  // the level aim gets a small share of up and leaves about 2 degrees above level.
  const float f = 1.0f - std::cos(tilt);
  return vector3d_unit_or_zero(plus(scaled(d, 1.0f - f), scaled(up, f)), 0.0f);
}

plr_prop_throw_state::plr_prop_throw_state()
    : prop(0),
      prop_sync_member(0),
      prop_sync_member_index(0),
      pad_prop_sync_(0),
      hero_sync_member(0),
      hero_sync_member_index(0),
      pad_hero_sync_(0),
      aim(0.0f, 0.0f, 0.0f),
      grab_point(0.0f, 0.0f, 0.0f),
      grab_offset(0.0f, 0.0f, 0.0f),
      custom_grab_offset(0),
      pad_grab_{},
      grab_side(0),
      released(0),
      sync_attach(0),
      thrown(0),
      attached(0),
      aim_angle(0.0f),
      throw_speed(0.0f),
      anim_action_events(),
      aim_blend() {}

// The listener and the blend spring hold values of a running state, so whatever the loaded data
// had in their place is replaced by fresh ones.
void plr_prop_throw_state::post_unmash() {
  enhanced_state::post_unmash();
  anim_action_events = event_callback_ref();
  aim_blend.reset();
}

void plr_prop_throw_state::release_members() {
  // A state dropped without its deactivation must not leave the hero's
  // event calling into its counter.
  if (actor* a = get_actor()) anim_action_events.remove(a->handle, event_id::ANIM_ACTION);
  enhanced_state::release_members();
}

// The throw is paced by animation parameters, so the state asks for the animation node to be
// there.
void plr_prop_throw_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

uint32_t plr_prop_throw_state::get_als_state_name() const { return name(hero_anim::Prop_Throw); }
uint32_t plr_extended_prop_throw_state::get_als_state_name() const { return name(hero_anim::Extended_Prop_Throw); }

// Resolves the handle on each call and gives null once the prop is gone. A pointer taken earlier
// has to be fetched again after prop is written, as attach_prop and activate do.
entity_base* plr_prop_throw_state::prop_entity() const { return entity_base_from_handle(prop); }

// Picks the prop, brings up its animation state and chooses the grab point. Where there is no hero
// or no prop it returns early, and the next frame_advance then finds one of them null and ends
// with success.
void plr_prop_throw_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* hero = get_actor();
  if (hero == nullptr) {
    debug_printf("prop throw: the state has no actor; it ends at once\n");
    released = 1;
    return;
  }
  anim_action_events.add(hero->handle, event_id::ANIM_ACTION, event_count_callback, 0);
  // Starts from zero, so animation moments from before this run cannot set off an attach or a
  // throw.
  anim_action_events.count = 0;
  announce_hero_state(this, hero);
  custom_grab_offset = 0;
  // The immunity covers the grab, is lifted by frame_advance while he holds the prop, returns in
  // throw_prop and ends in deactivate.
  set_immune(hero, true);

  // Cleared first, so that without a valid choice the prop of an earlier run is not taken up
  // again.
  prop = 0;
  quellan_dvx_player_interface* pi = player_of(hero);
  if (pi != nullptr) {
    // Has its counterpart in deactivate, which unlocks the suit mode whichever way the state ends.
    pi->lock_suit_mode(true, timed_action_seconds);
    entity_handle chosen = 0;
    pi->get_prop_to_throw(&chosen);
    if (entity_base_from_handle(chosen) != nullptr) {
      prop = pi->resolve_vehicle_target(chosen);
      // A script may name the hero himself: he cannot be parented to his
      // own hand.
      if (prop == hero->handle) {
        debug_printf("prop throw: the prop to throw is the hero himself; the throw ends at once\n");
        prop = 0;
      }
      entity_base* p = prop_entity();
      if (p != nullptr && p->is_actor()) static_cast<actor*>(p)->add_collision_ignorance(hero->handle);
    }
  }

  // The class names the animation state, and a prop whose interface names one of its own overrides
  // it. The same interface decides whether the prop is joined by sync members or set against the
  // hand.
  uint32_t state_name = get_als_state_name();
  sync_attach = 0;
  if (manip_obj_interface* manip = manip_of(prop_entity())) {
    if (manip->get_state_name() != 0) state_name = manip->get_state_name();
    sync_attach = (manip->manip_flags & manip_obj_interface::flag_sync_attach) != 0 ? 1 : 0;
  }

  als_inode* als = als_of(*this);
  // Has to be 0 on entry: frame_advance sets it to 1 when the hero holds the prop and the button
  // has been let go.
  set_float(als, als_param_id::PLAYER_IS_THROWING, 0.0f);
  if (als != nullptr) {
    string_hash current;
    als->get_state_name(&current, 0);
    // A state that already plays is not requested again. After a request the forced update makes
    // the new state current now, so the first frame does not read the old one's grab, hold and
    // throw parameters.
    if (current.value != state_name) {
      als->request_state(string_hash(state_name), 0, 1, false, false, 0);
      als_force_update(als->get_system(), als_immediate_step, true);
    }
  }

  throw_speed = throw_speed_at_start;
  thrown = 0;
  attached = 0;
  aim = scaled(camera_forward(hero), throw_speed);

  entity_base* p = prop_entity();
  if (p == nullptr) {
    released = 1;
    return;
  }
  // A vehicle in the traffic table is marked as held and then claimed. If the claim yields a live
  // entity, that one becomes the prop and p has to be fetched again before the vehicle steps
  // below; otherwise the prop stays as it was.
  if (p->is_actor() && manip_of(p) != nullptr && traffic_vehicle_table::contains(p->handle)) {
    traffic_vehicle_table::set_held(p->handle, true);
    if (const uint32_t live = traffic_vehicle_table::claim(p->handle); entity_base_from_handle(live) != nullptr) {
      prop = live;
      traffic_vehicle_table::set_purpose(live, 0);
      p = prop_entity();
      if (p->is_vehicle()) static_cast<vehicle*>(p)->hide_driver();
    }
  }
  if (p->is_vehicle()) {
    // Its own physics are switched off before the hero starts to handle it.
    static_cast<vehicle*>(p)->enable_physics(false);
    p->raise_event(event_id::VEHICLE_BEING_GRABBED);
  }
  choose_grab_point();
  released = 0;
}

// Tries the prop's four level sides and keeps the one nearest to the hero. grab_point is the spot
// in the world and grab_offset the same spot along the prop's own axes; a prop that names an
// offset for that side overrides the spot found.
void plr_prop_throw_state::choose_grab_point() {
  entity_base* p = prop_entity();
  actor* hero = get_actor();
  if (p == nullptr || hero == nullptr) return;
  vector3d at;
  p->get_abs_position(at);
  const vector3d from = position(hero);
  // The index is the grab_side used by the switches further down: 0 is the prop's front, 1 its
  // back, 2 its positive x side and 3 its negative x side.
  const vector3d axes[4] = {axis(p, 2), scaled(axis(p, 2), -1.0f), axis(p, 0), scaled(axis(p, 0), -1.0f)};
  float best = 0.0f;
  for (int side = 0; side < 4; ++side) {
    const vector3d candidate = bounds_point(p, plus(at, scaled(axes[side], grab_probe_distance)));
    const float dx = candidate.x - from.x, dz = candidate.z - from.z;
    // Squared and without height, which is enough to compare. For an unturned prop at the origin
    // and the hero at z = -8, the points 5 units out give 169, 9, 89 and 89, so side 1 wins. On a
    // tie the earlier side stays.
    const float d = dx * dx + dz * dz;
    if (side == 0 || d < best) {
      best = d;
      grab_point = candidate;
      grab_side = side;
    }
  }
  vector3d offset(0.0f, 0.0f, 0.0f);
  if (manip_obj_interface* manip = manip_of(p)) offset = manip->get_grab_offset(grab_side);
  const vector3d x = axis(p, 0), y = axis(p, 1), z = axis(p, 2);
  if (is_zero(offset)) {
    const vector3d local = minus(grab_point, at);
    // Dot products with the prop's axes turn the world difference into the prop's own frame, so
    // the offset still fits after attach_prop has turned the prop.
    grab_offset = vector3d(vector3d_dot(x, local), vector3d_dot(y, local), vector3d_dot(z, local));
    custom_grab_offset = 0;
  } else {
    custom_grab_offset = 1;
    grab_offset = offset;
    // The reverse way: the offset is laid out along the prop's axes from its position to give the
    // point in the world.
    grab_point = plus(plus(plus(at, scaled(x, offset.x)), scaled(y, offset.y)), scaled(z, offset.z));
  }
  if (quellan_dvx_player_interface* pi = player_of(hero))
    pi->set_prop_attach_point(grab_point.x, grab_point.y, grab_point.z);
}

uint32_t plr_prop_throw_state::frame_advance(float dt) {
  // The base goes first, and its exit stands unless the throw itself ends below, which overwrites
  // it with success.
  uint32_t result = enhanced_state::frame_advance(dt);
  frame_refs_scope scope(*this);
  actor* hero = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  als_inode* als = als_for(*this);
  // The phase is read once, before anything acts on it, so the whole frame works with the same
  // answer.
  const bool grabbing = als_int_param(*this, name(hero_anim::grab_anim), 0) != 0;
  const bool holding = als_int_param(*this, name(hero_anim::hold_anim), 0) != 0;
  const bool throwing = als_int_param(*this, name(hero_anim::throw_anim), 0) != 0;

  // However many action moments came in since the last frame, each part of
  // the throw acts once.
  if (anim_action_events.count > 0) {
    if (grabbing) attach_prop();
    if (throwing) throw_prop();
    // Cleared whichever phase it is, so moments that arrive during the hold are dropped and cannot
    // set off the throw later.
    anim_action_events.count = 0;
  }

  // Looked up after the actions above, because attach_prop can put another entity in the prop's
  // place.
  entity_base* p = prop_entity();
  if (p == nullptr || hero == nullptr) {
    result = EXIT_WITH_SUCCESS;
  } else {
    entity_mark_moved(p->handle);
    p->flags2 |= prop_flags2_carried;
    if (grabbing) approach_grab_point();
    // Once the prop is launched the aim stays at what it was thrown with.
    if (!thrown) update_aim();
    if (const game_control* c = command(pi, player_command_prop_throw)) {
      // Letting go counts as the button's release event or as the button just not being down.
      // released is not cleared again before the next activation, so letting go during the grab is
      // remembered and the throw follows as soon as the hold begins.
      const bool let_go = (c->flags & command_disabled) == 0 && (c->flags & game_control::flag_released) != 0;
      if (let_go || !c->is_down(false)) released = 1;
    }
    if (throwing && !thrown)
      p->enable_collisions(0, 1);
    else
      restore_collisions(p);
    if (grabbing && time_left(*this) < no_time_left && p->is_vehicle()) p->raise_event(event_id::VEHICLE_PICKED_UP);
    set_float(als, als_param_id::ENTITY_ATTACHMENT_SIDE, static_cast<float>(grab_side));
    // Tells the animation to go over to the throw, with the direction and the angle in degrees. It
    // repeats each frame until the hold parameter drops.
    if (holding && released) {
      p->enable_collisions(0, 1);
      set_float(als, als_param_id::PLAYER_IS_THROWING, 1.0f);
      set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, aim);
      set_float(als, als_param_id::COMBAT_TARGET_ANGLE, aim_angle * radians_to_degrees);
    }
    if (throwing) set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, aim);
    // The span between taking the prop and launching it, in which the hero can be hurt.
    if (attached && !thrown) {
      set_immune(hero, false);
      align_sync_members();
    }
    if (pi != nullptr) pi->set_held_prop(prop, 1.0f);
  }
  update_aim_blend(dt);
  // While the throw animation plays the state waits for its end, even though the prop has left
  // already. If the animation has moved on and the prop was launched, it ends at once.
  if (throwing) {
    if (time_left(*this) < no_time_left) result = EXIT_WITH_SUCCESS;
  } else if (thrown) {
    result = EXIT_WITH_SUCCESS;
  }
  if (pi != nullptr) pi->set_throw_vector(&aim);
  return result;
}

void plr_prop_throw_state::update_aim() {
  actor* hero = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (hero == nullptr) return;
  if (pi != nullptr) pi->set_throw_target_entity(0);
  const vector3d from = position(hero), up = row(hero, 1);
  const vector3d camera = camera_forward(hero);
  // The player's focus target goes first; the cone search around the camera direction is used when
  // there is none.
  entity_base* target = pi != nullptr ? entity_base_from_handle(pi->get_focus_target()) : nullptr;
  if (target == nullptr) target = cone_target(hero, from, up, camera);
  if (target != nullptr) {
    vector3d at;
    target->get_abs_position(at);
    // Here the length is the distance to the target and not the throw speed, which throw_at_target
    // is given separately.
    aim = minus(at, from);
  } else {
    aim = scaled(camera, throw_speed);
  }
  if (pi != nullptr) pi->set_throw_target_entity(target != nullptr ? target->handle : 0);
  // A target standing where the hero stands gives no direction: the angle
  // stays as it was.
  const vector3d unit_aim = vector3d_unit_or_zero(aim, 0.0f);
  if (is_zero(unit_aim)) return;
  float a = -signed_angle_about_axis(row(hero, 2), unit_aim, up);
  // Brings the signed angle into 0 to two_pi, as the blend expects: -90 degrees becomes 270.
  if (a < 0.0f) a += two_pi;
  aim_angle = a;
}

// A spring carries the blend towards the aim's value instead of jumping there. It runs in frames
// without a prop too.
void plr_prop_throw_state::update_aim_blend(float dt) {
  const float t = prop_throw_aim_blend_target(aim_angle * radians_to_degrees);
  aim_blend.stiffness = 70.0f;
  aim_blend.damping = 10.0f;
  aim_blend.friction = 10.0f;
  aim_blend.update(dt, t);
  set_float(als_for(*this), als_param_id::META_LINEAR_BLEND_AMOUNT_2, aim_blend.value);
}

// Sends the hero to the spot from which he grabs, facing against the axis of the chosen side. With
// grab_point at (0, 0, -5) on side 1 of an unturned prop he faces +z and is sent to z = -5.62.
void plr_prop_throw_state::approach_grab_point() {
  actor* hero = get_actor();
  if (hero == nullptr) return;
  const vector3d own = row(hero, 2);
  vector3d f = own;
  if (entity_base* p = prop_entity()) {
    switch (grab_side) {
      case 0: f = scaled(axis(p, 2), -1.0f); break;
      case 1: f = axis(p, 2); break;
      case 2: f = scaled(axis(p, 0), -1.0f); break;
      default: f = axis(p, 0); break;
    }
  }
  f.y = 0.0f;
  f = vector3d_unit_or_zero(f, 0.0f);
  // A prop standing on its end gives no level facing: keep the hero's.
  if (is_zero(f)) f = vector3d_unit_or_zero(vector3d(own.x, 0.0f, own.z), 0.0f);
  vector3d destination = grab_point;
  // The hero's own height is kept, so a grab point high on the prop does not lift his destination.
  destination.y = position(hero).y;
  // An offset named by the prop already says where he stands, so no distance is added to it.
  if (!custom_grab_offset) destination = minus(destination, scaled(f, grab_stand_off));
  als_inode* als = als_for(*this);
  set_vector(als, als_param_id::DESIRED_DESTINATION, destination);
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, f);
}

void plr_prop_throw_state::attach_prop() {
  actor* hero = get_actor();
  entity_base* p = prop_entity();
  if (hero == nullptr || p == nullptr) return;
  if (manip_obj_interface* manip = manip_of(p)) {
    // The entity to hold may differ from the one grabbed, so the handle is replaced and p fetched
    // again; all that follows works on the new one.
    prop = manip->get_hold_entity(hero);
    p = prop_entity();
    if (p == nullptr) return;
  }
  if (p->is_vehicle()) p->raise_event(event_id::VEHICLE_GRABBED);

  // The hero himself is the parent unless the hand bone is found and has an entity of its own.
  entity_base* parent = hero;
  hero_sync_member = 0;
  if (hero->is_conglomerate()) {
    conglomerate* body = static_cast<conglomerate*>(hero);
    if (sync_attach) {
      const int16_t i = find_sync_member(body);
      if (i >= 0) {
        // Keeps the hero's own handle with the member's index beside it, whereas prop_sync_member
        // below takes the handle of the member itself.
        hero_sync_member = hero->handle;
        hero_sync_member_index = static_cast<uint16_t>(i);
      }
    }
    static const char* const default_bone = "BIP01 PROP R HAND";
    const char* bone = default_bone;
    if (als_inode* als = als_for(*this)) bone = als->get_string_param(name(hero_anim::prop_attach_bone), 0, default_bone, nullptr);
    const int16_t b = body->find_member_index(compute_string_hash(bone != nullptr ? bone : default_bone));
    if (b >= 0 && static_cast<uint32_t>(b) < body->member_count()) {
      if (entity_base* member = body->get_member_entity(b)) parent = member;
    }
  }
  // A hero parented to the prop is taken off first; otherwise each would become the other's
  // parent.
  if (hero->parent == p) hero->set_parent_rel(nullptr);

  prop_sync_member = 0;
  if (p->is_conglomerate() && sync_attach) {
    conglomerate* c = static_cast<conglomerate*>(p);
    const int16_t i = find_sync_member(c);
    if (i >= 0) {
      if (entity_base* member = c->get_member_entity(i)) {
        prop_sync_member = member->handle;
        prop_sync_member_index = static_cast<uint16_t>(i);
      }
    }
  }

  if (!sync_attach) {
    // A prop lying upside down against the hero is taken from the other
    // side, its offset mirrored with it.
    if (vector3d_dot(axis(p, 1), row(hero, 1)) < 0.0f) {
      switch (grab_side) {
        case 0: grab_side = 1; grab_offset.z = -grab_offset.z; break;
        case 1: grab_side = 0; grab_offset.z = -grab_offset.z; break;
        case 2: grab_side = 3; grab_offset.x = -grab_offset.x; break;
        default: grab_side = 2; grab_offset.x = -grab_offset.x; break;
      }
    }
    vector3d facing;
    switch (grab_side) {
      case 0: facing = axis(parent, 2); break;
      case 1: facing = scaled(axis(parent, 2), -1.0f); break;
      case 2: facing = scaled(axis(parent, 0), -1.0f); break;
      default: facing = axis(parent, 0); break;
    }
    vector3d at;
    p->get_abs_position(at);
    matrix4x4 pose;
    pose.set_from_facing_up(facing, row(hero, 1), at);
    const vector3d mx(pose.m[0][0], pose.m[0][1], pose.m[0][2]);
    const vector3d my(pose.m[1][0], pose.m[1][1], pose.m[1][2]);
    const vector3d mz(pose.m[2][0], pose.m[2][1], pose.m[2][2]);
    // Puts the prop where its grab point falls on the hero's position. With the pose's axes along
    // the world's, the hero at the origin and an offset of z = -5, it lands at z = 5, and at 5.62
    // after the step below if he faces +z.
    vector3d put = minus(minus(minus(position(hero), scaled(mx, grab_offset.x)), scaled(my, grab_offset.y)),
                         scaled(mz, grab_offset.z));
    if (!custom_grab_offset) {
      const vector3d forward = row(hero, 2);
      put.x += grab_stand_off * forward.x;
      put.z += grab_stand_off * forward.z;
      // Without an offset of its own the prop keeps the height at which it stood.
      put.y = at.y;
    }
    pose.m[3][0] = put.x;
    pose.m[3][1] = put.y;
    pose.m[3][2] = put.z;
    p->set_rel_po(pose);
  }
  // The prop stays without a parent only if both sync members resolve; one alone is not enough.
  if (entity_base_from_handle(prop_sync_member) == nullptr || entity_base_from_handle(hero_sync_member) == nullptr)
    p->set_parent_rel(parent);
  // Set last, once the prop is in place. It opens the span without immunity in frame_advance and
  // allows drop_prop to act.
  attached = 1;
}

void plr_prop_throw_state::align_sync_members() {
  actor* hero = get_actor();
  entity_base* p = prop_entity();
  entity_base* hero_member = entity_base_from_handle(hero_sync_member);
  entity_base* prop_member = entity_base_from_handle(prop_sync_member);
  if (hero == nullptr || p == nullptr || hero_member == nullptr || prop_member == nullptr) return;
  if (!hero_member->is_conglomerate() || !p->is_conglomerate()) return;
  const matrix4x4 prop_frame = member_frame(static_cast<conglomerate*>(p), static_cast<int16_t>(prop_sync_member_index));
  const matrix4x4 hero_frame =
      member_frame(static_cast<conglomerate*>(hero_member), static_cast<int16_t>(hero_sync_member_index));
  sync_move_and_face(hero_world().clock_frame_time(), hero, hero_frame, prop_frame, p);
}

void plr_prop_throw_state::throw_prop() {
  actor* hero = get_actor();
  entity_base* p = prop_entity();
  if (hero == nullptr || p == nullptr) return;
  set_immune(hero, true);
  // The aim is zero when the target stands exactly where the hero does; his forward axis is used
  // instead.
  const vector3d d = is_zero(aim) ? scaled(row(hero, 2), throw_speed) : aim;
  const vector3d up = row(hero, 1);
  // An aim along the hero's up axis gives no facing: he stays as he is.
  if (!is_zero(vector3d_unit_or_zero(vector3d_add_scaled(d, up, -vector3d_dot(d, up)), 1e-6f))) {
    matrix4x4 turned;
    turned.set_from_facing_up(d, up, position(hero));
    // He is turned before the axes are read for the spin and for a throw without a target, so both
    // follow the new facing.
    hero->set_abs_po(turned);
  }
  quellan_dvx_player_interface* pi = player_for(*this);
  entity_handle target_handle = 0;
  if (pi != nullptr) pi->get_throw_target_entity(&target_handle);
  entity_base* target = entity_base_from_handle(target_handle);
  // Off the hand before the launch, so the prop no longer follows the hero's animation.
  if (p->parent != nullptr) p->set_parent_rel(nullptr);
  if (p->is_vehicle()) {
    static_cast<vehicle*>(p)->set_mode(2);
    p->raise_event(event_id::VEHICLE_THROWN);
  }
  if (manip_obj_interface* manip = manip_of(p)) {
    // Set only where there is an interface to launch with. Any other prop is taken off the hand
    // here, and the state then ends with the throw animation.
    thrown = 1;
    vector3d r(0.0f, 0.0f, 0.0f);
    if (als_inode* als = als_for(*this))
      als->get_vector_param(&r, name(hero_anim::throw_rotation_vector), 0, vector3d(0.0f, 0.0f, 0.0f), nullptr);
    const vector3d hx = row(hero, 0), hy = row(hero, 1), hz = row(hero, 2);
    // The animation gives the spin along the hero's axes; this turns it into world space.
    const vector3d spin = plus(plus(scaled(hx, r.x), scaled(hy, r.y)), scaled(hz, r.z));
    if (target == nullptr) {
      const vector3d dir = prop_throw_untargeted_direction(d, hz, hy);
      manip->throw_with_velocity(hero, scaled(dir, throw_speed), spin, 1);
    } else {
      manip->throw_at_target(hero, throw_speed, target, spin, throw_at_gravity, throw_at_max_distance);
    }
  }
  // Comes after the launch and undoes the switched-off collisions of the hold and the throw.
  p->enable_collisions(1, 1);
}

// For a state that is left with the prop in hand: a push along the hero's x axis without spin. A
// prop that was not yet attached or was already thrown is left as it is.
void plr_prop_throw_state::drop_prop() {
  actor* hero = get_actor();
  entity_base* p = prop_entity();
  if (hero == nullptr || p == nullptr || thrown || !attached) return;
  if (manip_obj_interface* manip = manip_of(p))
    manip->throw_with_velocity(hero, scaled(row(hero, 0), drop_speed), vector3d(0.0f, 0.0f, 0.0f), 1);
}

void plr_prop_throw_state::deactivate(const state_graph_node* next) {
  actor* hero = get_actor();
  set_immune(hero, false);
  if (quellan_dvx_player_interface* pi = player_of(hero)) {
    pi->unlock_suit_mode();
    pi->set_throw_target_entity(0);
  }
  enhanced_state::deactivate(next);
  if (entity_base* p = prop_entity()) {
    restore_collisions(p);
    // Taken off its parent before drop_prop, in the same order as in throw_prop. After a finished
    // throw drop_prop returns because thrown is set.
    if (p->parent != nullptr) p->set_parent_rel(nullptr);
    drop_prop();
    if (hero != nullptr && p->is_actor()) static_cast<actor*>(p)->remove_collision_ignorance(hero->handle);
  }
  if (hero != nullptr) anim_action_events.remove(hero->handle, event_id::ANIM_ACTION);
}

// ---- the extended throw ----

void plr_extended_prop_throw_state::activate(state_machine* m, const state_graph_node* n,
                                             const state_graph_node* previous, uint32_t arg) {
  plr_prop_throw_state::activate(m, n, previous, arg);
  // The base has just switched the immunity on; in this state the hero can be hurt during the grab
  // as well.
  set_immune(get_actor(), false);
  pull_offset = vector3d(0.0f, 0.0f, 0.0f);
  // At zero approach_grab_point does not divide by it.
  pull_time = 0.0f;
}

// Takes the attach point already held by the player interface instead of searching the sides, or
// the prop's position without a player interface. grab_offset is not needed, because this state's
// attach_prop does not pose the prop by it.
void plr_extended_prop_throw_state::choose_grab_point() {
  grab_side = 0;
  if (quellan_dvx_player_interface* pi = player_of(get_actor())) {
    pi->get_prop_attach_point(&grab_point);
  } else if (entity_base* p = prop_entity()) {
    p->get_abs_position(grab_point);
  }
}

void plr_extended_prop_throw_state::attach_prop() {
  actor* hero = get_actor();
  entity_base* p = prop_entity();
  if (hero == nullptr || p == nullptr) return;
  if (manip_obj_interface* manip = manip_of(p)) {
    prop = manip->get_hold_entity(hero);
    // Keeps the player interface in step when the held entity is not the one that was chosen.
    if (quellan_dvx_player_interface* pi = player_of(hero)) pi->set_prop_to_throw(prop);
    p = prop_entity();
    if (p == nullptr) return;
  }
  if (p->is_vehicle()) p->raise_event(event_id::VEHICLE_GRABBED);
  entity_base* parent = hero;
  if (hero->is_conglomerate()) {
    conglomerate* body = static_cast<conglomerate*>(hero);
    static const char* const default_bone = "BIP01 PROP R HAND";
    const char* bone = default_bone;
    if (als_inode* als = als_for(*this)) bone = als->get_string_param(name(hero_anim::prop_attach_bone), 0, default_bone, nullptr);
    const int16_t b = body->find_member_index(compute_string_hash(bone != nullptr ? bone : default_bone));
    if (b >= 0 && static_cast<uint32_t>(b) < body->member_count()) {
      if (entity_base* member = body->get_member_entity(b)) parent = member;
    }
  }
  if (hero->parent == p) hero->set_parent_rel(nullptr);
  // With both at zero align_sync_members returns at once, and the prop is parented in every case.
  prop_sync_member = 0;
  hero_sync_member = 0;
  p->set_parent_rel(parent);
  attached = 1;
  vector3d hand;
  parent->get_abs_position(hand);
  // Measured at the moment of attaching, together with the animation's time left: the distance to
  // pull the prop over and the time to do it in.
  pull_offset = minus(grab_point, hand);
  const float left = time_left(*this);
  pull_time = left > 0.0f ? left : 0.0f;
}

// Draws the prop from the grab point into the hand in step with the animation. With an offset of 6
// units and 0.5 seconds at the start, 0.25 seconds left put it 3 units from the hand. Before the
// attach it has no parent and nothing moves.
void plr_extended_prop_throw_state::approach_grab_point() {
  entity_base* p = prop_entity();
  if (p == nullptr || p->parent == nullptr) return;
  vector3d hand;
  // Read anew each frame, because the hand itself moves with the animation; at no time left the
  // prop sits exactly on it.
  p->parent->get_abs_position(hand);
  const float left = time_left(*this);
  if (left > 0.0f && pull_time > 0.0f) hand = plus(hand, scaled(pull_offset, left / pull_time));
  p->set_abs_position(hand);
}
