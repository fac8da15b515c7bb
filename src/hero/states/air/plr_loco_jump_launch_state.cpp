/*
 * Prepares a jump on entry and holds the hero in the "jump" animation until the velocity left in
 * the jump layer can be handed on. activate works in a fixed order, because later steps use what
 * earlier ones read or reset. For the zip kinds, frame_advance watches two event counters, lets
 * wind_up steer the facing in the frames between, and calls launch_frame with its flag set; other
 * kinds leave the timing to launch_frame. deactivate takes back the web, drag and gravity settings
 * and unregisters the counters.
 */
#include "hero/states/air/plr_loco_jump_launch_state.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/queries/line_info.h"
#include "resources/mash/mash_object.h"

using namespace hero_state;

namespace {

constexpr float web_line_length = 100.0f;
constexpr float launch_animation_update = 0.0001f;
constexpr float small_length = 0.0001f;
constexpr float wall_sprint_fall_damping = 0.5f;
// The up axis counts as upside down once it leans more than about 134 degrees from world up, since
// cos(134.4) is about -0.7.
constexpr float upside_down_up_y = -0.7f;
// How long the take-off waits before it says that it is stuck.
constexpr float stuck_warning_time = 2.0f;

// Kinds listed here take the event-driven branch of frame_advance; a kind left out is timed by
// launch_frame alone, and its webs are never fired.
bool is_zip_kind(int32_t k) {
  return k == jump_kind_zip || k == jump_kind_ground_zip_up || k == jump_kind_ground_zip_move ||
         k == jump_kind_air_zip_up || k == jump_kind_air_zip_move || k == jump_kind_splat_save ||
         k == jump_kind_wall_zip;
}

uint32_t name(hero_anim a) { return hero_anim_hash(a).value; }

}  // namespace

plr_loco_jump_launch_state::~plr_loco_jump_launch_state() { drop_override(); }

// Clearing the pointer after the delete lets release_members and the destructor both call this
// without a double delete. Deleting null does nothing, so no check is needed.
void plr_loco_jump_launch_state::drop_override() {
  delete override_jump_info;
  override_jump_info = nullptr;
}

void plr_loco_jump_launch_state::unmash(mash_info& info, void* owner, uint32_t section) {
  jump_launch_state::unmash(info, owner, section);
  // The block is taken as a jump description only once its size is known
  // to hold one: a class that calls itself one but is smaller would have its
  // fields read past its end.
  mash_virtual_base* loaded =
      info.read_presence() ? mash_read_object(info, player_jump_info::mash_class_hash, this, section) : nullptr;
  if (loaded != nullptr && loaded->get_size() < sizeof(player_jump_info)) {
    debug_printf("jump launch image: override block of class %08x has %u bytes, under %u\n",
                 loaded->get_class_hash(), loaded->get_size(), static_cast<uint32_t>(sizeof(player_jump_info)));
    // Failing the load also makes info.ok() false, so the assignment below stores null instead of
    // the undersized block.
    info.fail(mash_fault_wrong_class);
  }
  // The stored pointer word is the saving program's and is never kept. A
  // block is kept only when its whole load went through (its own members
  // included): an image given up half-way leaves nothing to delete here.
  override_jump_info = info.ok() && loaded != nullptr ? static_cast<player_jump_info*>(loaded) : nullptr;
}

void plr_loco_jump_launch_state::post_unmash() {
  jump_launch_state::post_unmash();
  // Fresh counters replace whatever the loaded image held in these fields, so no registration or
  // count is carried over from it.
  web_shoot_events = event_callback_ref();
  anim_action_events = event_callback_ref();
  if (override_jump_info != nullptr) {
    mash_construct_loaded(override_jump_info);
    override_jump_info = nullptr;
  }
}

// Registers or unregisters both counters on the hero's handle. Without an actor nothing happens in
// either direction.
void plr_loco_jump_launch_state::count_events(bool on) {
  actor* a = get_actor();
  if (a == nullptr) return;
  if (on) {
    web_shoot_events.add(a->handle, event_id::WEB_SHOOT, event_count_callback, 0);
    anim_action_events.add(a->handle, event_id::ANIM_ACTION, event_count_callback, 0);
    // Zeroed after registering, so that an event counted in an earlier launch cannot fire the webs
    // or the launch in the first frame of this one.
    web_shoot_events.count = 0;
    anim_action_events.count = 0;
  } else {
    web_shoot_events.remove(a->handle, event_id::WEB_SHOOT);
    anim_action_events.remove(a->handle, event_id::ANIM_ACTION);
  }
}

void plr_loco_jump_launch_state::release_members() {
  // Unregistering needs the actor, which is reached through the state, so it comes before the base
  // lets go of its own members.
  count_events(false);
  drop_override();
  jump_launch_state::release_members();
}

void plr_loco_jump_launch_state::set_player_state(actor* hero) {
  announce_hero_state_id(hero, hero_state_jump, false);
}

void plr_loco_jump_launch_state::request_launch_animation() {
  als_inode* als = als_for(*this);
  if (als == nullptr) return;
  static const string_hash take_off("jump");
  als->request_state(take_off, 0, 1, false, true, 0);
  als_force_update(als->get_system(), launch_animation_update, true);
}

void plr_loco_jump_launch_state::update_wall_angle_params(als_inode* als) {
  actor* a = get_actor();
  const vector3d up(0.0f, 1.0f, 0.0f);
  // The heights of the side axis and of the facing are the sine and cosine parts of the angle.
  // With the side axis straight up they are 1 and 0, which gives 90 degrees.
  const float across = vector3d_dot(up, row(a, 0));
  const float along = vector3d_dot(up, row(a, 2));
  // With both axes level there is no angle to measure. The check also keeps signed zeros away from
  // atan2, which can answer 180 degrees for them.
  float angle = across == 0.0f && along == 0.0f ? 0.0f : std::atan2(across, along) * degrees_per_radian;
  set_float(als, als_param_id::TO_WALL_ANGLE, angle);
  // TO_WALL_ANGLE has already been sent with its sign; only the blend needs a positive turn. -90
  // becomes 270 and so 0.75.
  if (angle < 0.0f) angle += 360.0f;
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, angle / 360.0f);
}

void plr_loco_jump_launch_state::activate(state_machine* m, const state_graph_node* n,
                                          const state_graph_node* previous, uint32_t arg) {
  // The base activation binds the state to its machine (and so to the hero)
  // and records where the jump starts; nothing below moves the hero.
  jump_launch_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_of(a);
  jump_layer_inode* jl = find_jump_layer(get_ai_core());
  // Leaves before the counters are registered and before any drag, gravity or jump layer value is
  // touched.
  if (a == nullptr || pi == nullptr || jl == nullptr) {
    debug_printf("jump launch: the actor lacks the hero interface or the jump layer; no launch is set up\n");
    return;
  }
  count_events(true);
  drop_override();
  const int32_t kind = pi->choose_jump_kind();
  const player_jump_info* info = pi->get_jump_info(kind);
  float height = 0.0f, distance = 0.0f;
  // Without a description the height and distance stay 0 and go on to the launch steps like that.
  if (info != nullptr) launch_height_distance(kind, *info, height, distance);
  jl->set_jump_info(const_cast<player_jump_info*>(info));
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::JUMP_TYPE, static_cast<float>(kind));
  // Read before the charge is released and passed on by value, so the release cannot change the
  // strength of this launch.
  const float charge = pi->get_jump_charge_fraction();
  pi->release_jump_charge(true);
  set_player_state(a);
  pi->set_jump_kind(kind);
  // Taken before orient_for_launch, which turns the hero and could hide how he was hanging when
  // the jump began.
  const bool upside_down = row(a, 1).y < upside_down_up_y;
  // Drag and gravity go back to plain values before the launch is worked out. orient_for_launch
  // may set gravity for its kind, so this reset has to come first or it would wipe that out.
  if (physical_interface* ph = physical_of(a)) {
    ph->drag_coefficient = hero_global_values().default_drag_coefficient;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
    ph->set_gravity_vector(vector3d(0.0f, -1.0f, 0.0f));
    ph->set_gravity_enabled(true);
  }
  orient_for_launch(kind);
  // Height and distance go in by reference; finish_launch then receives the values as the kind
  // left them, not those of the description.
  launch_by_kind(kind, charge, upside_down, height, distance);
  finish_launch(kind, height, distance);
  request_launch_animation();
}

void plr_loco_jump_launch_state::shoot_zip_webs() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return;
  const int32_t previous_hand = pi->get_swing_hand();
  // The running animation names the hand: 2 means both, another value is the single hand to use,
  // and 0 stands in when the parameter is absent.
  const int32_t hand = als_int_param(*this, name(hero_anim::swing_hand), 0);
  const line_info* zip = pi->get_jump_line_block();
  const vector3d at = position(a);
  if (hand == 2) {
    const vector3d x = row(a, 0), y = row(a, 1), z = row(a, 2);
    vector3d da, db;
    if (als_int_param(*this, name(hero_anim::fire_webs_to_side), 0) != 0) {
      da = vector3d_unit(vector3d_add(y, x));
      db = vector3d_unit(vector3d_sub(y, x));
    } else if (als_int_param(*this, name(hero_anim::fire_webs_crossed_to_side), 0) != 0) {
      // The same two diagonals with the webs exchanged: web 0 goes to the side of the negative x
      // axis and web 1 to the other.
      da = vector3d_unit(vector3d_sub(y, x));
      db = vector3d_unit(vector3d_add(y, x));
    } else if (als_int_param(*this, name(hero_anim::fire_webs_forward), 0) != 0) {
      da = db = vector3d_unit(vector3d_add(z, y));
    } else {
      // Without a zip line the aim point is one unit ahead of the hero, so both webs go along his
      // facing.
      da = db = vector3d_unit(vector3d_sub(zip != nullptr ? zip->end : vector3d_add(at, z), at));
    }
    // Each web gets a line of its own from the hero's position, because the two directions can
    // meet different surfaces.
    line_info check_a(at, vector3d_add_scaled(at, da, web_line_length));
    line_info check_b(at, vector3d_add_scaled(at, db, web_line_length));
    probe(at, vector3d_add_scaled(at, da, web_line_length), &check_a);
    probe(at, vector3d_add_scaled(at, db, web_line_length), &check_b);
    pi->attach_web_pair(pi->get_web(0), pi->get_web(1), &check_a, &check_b);
  } else {
    // Trading hands first makes get_swing_hand name the web that should carry the line.
    if (hand != previous_hand) pi->swap_hands(false);
    pi->attach_web_line(pi->get_web(pi->get_swing_hand()), zip, false);
  }
  // Emptied after use, so one event, or several in a frame, gives one shot and not another in each
  // later frame.
  web_shoot_events.count = 0;
}

// Runs in each zip frame before the launch moment and keeps the animation's desired facing up to
// date. The stick can also turn a moving ground zip here.
void plr_loco_jump_launch_state::wind_up(int32_t kind) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  jump_layer_inode* jl = find_jump_layer(get_ai_core());
  if (a == nullptr || pi == nullptr) return;
  const line_info* zip = pi->get_jump_line_block();
  vector3d d = zip != nullptr ? vector3d_sub(zip->hit_position, position(a)) : vector3d(0.0f, 0.0f, 0.0f);
  const int32_t previous_id = pi->previous_state_id;
  // Only a hero coming from a crawl or a wall sprint may face up or down the line to the zip
  // point; from elsewhere he stays level.
  if (previous_id != hero_state_crawl && previous_id != hero_state_wall_sprint) d.y = 0.0f;
  const float stick = move_magnitude(pi);
  if (kind == jump_kind_ground_zip_move && stick > small_length && jl != nullptr) {
    vector3d s = move_direction(pi);
    s.y = 0.0f;
    s = vector3d_unit(s);
    vector3d l = jl->get_launch_velocity();
    // The stick changes the heading but not the speed. A launch of (3, y, 4) has a level speed of
    // 5, so a stick along +x makes it (5, y, 0).
    const float across = std::sqrt(l.x * l.x + l.z * l.z);
    l = vector3d(s.x * across, l.y, s.z * across);
    jl->set_launch_velocity(l);
    d = l;
  } else if (kind == jump_kind_ground_zip_move || kind == jump_kind_ground_zip_up || kind == jump_kind_air_zip_up ||
             kind == jump_kind_air_zip_move || kind == jump_kind_splat_save) {
    d = row(a, 2);
  } else if (d.length_squared() < small_length) {
    // The zip point is too close to give a direction, and normalising a vector near zero would be
    // meaningless, so the facing is used.
    d = row(a, 2);
  }
  d = vector3d_unit(d);
  // A wall zip takes its facing from the auxiliary matrix at the end of frame_advance instead.
  if (kind != jump_kind_wall_zip) {
    als_inode* als = als_for(*this);
    set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, d);
    set_vector(als, als_param_id::DESIRED_UP_VECTOR, vector3d(0.0f, 1.0f, 0.0f));
    set_float(als, als_param_id::DISABLE_MOCOMP_FACING, 1.0f);
  }
}

uint32_t plr_loco_jump_launch_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  als_inode* als = als_for(*this);
  update_wall_angle_params(als);
  quellan_dvx_player_interface* pi = player_for(*this);
  const int32_t kind = pi != nullptr ? pi->get_jump_kind() : jump_kind_idle;
  uint32_t result = NO_EXIT;
  if (!is_zip_kind(kind)) {
    // The launch step alone: the wait warning below is the hero's own.
    result = launch_frame(dt, false);
  } else {
    static const string_hash take_off("jump");
    // A missing animation node counts as leaving, so a zip without one launches at once instead of
    // waiting for events that cannot come.
    const bool leaving = als == nullptr || als->layer_leaving_state(take_off, 0, false, false);
    // Webs come before the launch, because one frame can hold both moments.
    if (web_shoot_events.count > 0 || leaving) shoot_zip_webs();
    if (anim_action_events.count > 0 || leaving) {
      if (kind == jump_kind_ground_zip_move && pi != nullptr) {
        set_air_turn_boost(*pi, true);
        set_air_turn_direction(*pi, row(get_actor(), 2));
      }
      if (kind != jump_kind_wall_zip) {
        // Motion left from before is cancelled so that it does not add to the launch velocity; a
        // wall zip keeps it.
        if (physical_interface* ph = physical_for(*this)) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
      }
      // The moment is the state's own here: the event, or the end of "jump".
      result = launch_frame(dt, true);
    } else {
      // The base step may end the state, for instance by time-out; the wind-up continues only
      // while it does not.
      result = generic_loco_state::frame_advance(dt);
      if (result == NO_EXIT) wind_up(kind);
    }
  }
  // These kinds face along the auxiliary matrix, with row 2 as forward and row 1 as up. It runs in
  // each frame, the launching one included.
  if ((kind == jump_kind_wall_zip || kind == jump_kind_crawl || kind == jump_kind_crawl_lateral) && pi != nullptr) {
    const matrix4x4& o = *pi->get_aux_matrix();
    set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, vector3d(o.m[2][0], o.m[2][1], o.m[2][2]));
    set_vector(als, als_param_id::DESIRED_UP_VECTOR, vector3d(o.m[1][0], o.m[1][1], o.m[1][2]));
    set_float(als, als_param_id::DISABLE_MOCOMP_FACING, 1.0f);
  }
  // A take-off that never reaches its moment waits for its node's time-out;
  // say so once, when it has waited long.
  if (result != EXIT_WITH_SUCCESS && time_in_state >= stuck_warning_time && time_in_state - dt < stuck_warning_time) {
    // Reached in the one frame where the time crosses the limit: with steps of 0.03 s, 2.01 passes
    // since 1.98 is below 2, and 2.04 does not.
    debug_printf("jump launch: jump kind %d has waited %.1f s for its take-off moment (\"ANIM_ACTION\" of \"jump\")\n",
                 static_cast<int>(kind), static_cast<double>(time_in_state));
  }
  return result;
}

void plr_loco_jump_launch_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_of(a);
  if (pi != nullptr) {
    pi->break_web(0, true);
    pi->restore_air_thrust();
  }
  if (physical_interface* ph = physical_of(a)) {
    ph->set_gravity_vector(vector3d(0.0f, -1.0f, 0.0f));
    // The default drag set by activate belongs to the launch and ends with it.
    ph->drag_coefficient = 0.0f;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
    if (pi != nullptr && pi->previous_state_id == hero_state_wall_sprint) {
      vector3d v;
      ph->get_velocity(v);
      // Only a fall is softened: -10 becomes -5, while a rise of 6 stays 6.
      if (v.y < 0.0f) {
        v.y *= wall_sprint_fall_damping;
        ph->set_velocity(v);
      }
    }
  }
  count_events(false);
  jump_launch_state::deactivate(next);
}
