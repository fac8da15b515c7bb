#include "core/math/scalar/angles.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/player/hero_hit_record.h"
#include "hero/player/quellan_dvx_player_interface.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/name_hash_index.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/interface/hero_move_start.h"
#include "hero/interface/targeting/hero_hit_list.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/progression/health_screen_effect.h"
#include "interfaces/player/master_script_watch.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_info.h"

// The web lines and dangles are used where their stored records lie.
static_assert(sizeof(web_line) == hero_web_line_bytes && alignof(web_line) <= 4);
static_assert(sizeof(web_dangle) == hero_web_dangle_bytes && alignof(web_dangle) <= 4);
static_assert(sizeof(line_info) == hero_line_block_bytes && alignof(line_info) <= 4);

namespace {

// The five registrations beside the two trick ones, in registration order.
enum owner_callback : uint32_t {
  callback_strength_test,
  callback_slingshot_point,
  callback_agility_test,
  callback_als_state_change,
  callback_remove_scene_entity,
  owner_callback_count
};

// The owner binding's registrations that the image has no words for: the
// interface, the owner's handle and the five ids. The hero is one entity,
// so the list stays short.
struct owner_binding {
  const quellan_dvx_player_interface* pi;
  entity_handle owner;
  uint32_t ids[owner_callback_count];
};
std::vector<owner_binding>& owner_bindings() {
  static std::vector<owner_binding> list;
  return list;
}

uint32_t interface_word(quellan_dvx_player_interface* pi) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pi));
}
quellan_dvx_player_interface* interface_of(uint32_t word) {
  return reinterpret_cast<quellan_dvx_player_interface*>(static_cast<uintptr_t>(word));
}

void on_strength_test_request(event* e, uint32_t, uint32_t data) {
  store_strength_test_request(*interface_of(data), e);
}
void on_slingshot_point_request(event* e, uint32_t, uint32_t data) {
  store_slingshot_point_request(*interface_of(data), e);
}
void on_agility_test_request(event* e, uint32_t, uint32_t data) {
  store_agility_test_request(*interface_of(data), e);
}
void ignore_event(event*, uint32_t, uint32_t) {}

// An optional object behind its presence byte: 4-aligned in the data
// stream, of its stored size; null when absent or when the stream ends.
uint8_t* read_tail_object(mash_info& info, uint32_t stored_bytes) {
  if (!info.read_presence()) return nullptr;
  return info.take(0, 4, stored_bytes);
}

template <class T>
void clear_flag_bytes(T& record) {
  record.active = 0;
}

}  // namespace

// ---- construction ----

quellan_dvx_player_interface::quellan_dvx_player_interface() : player_interface() {
  // Every byte of the hero's own part starts as zero: the marked words and
  // flags, and the pointers a destructor of the prototype must not follow.
  uint8_t* self = reinterpret_cast<uint8_t*>(this);
  std::memset(self + sizeof(player_interface), 0, sizeof(*this) - sizeof(player_interface));
  ::new (&web_shooter)::web_shooter();
  for (uint8_t* block : {line_block_a, line_block_b, line_block_c}) ::new (block) line_info();
  ::new (wall_sprint_record_block()) line_info();  // in the base's bytes
}

quellan_dvx_player_interface::~quellan_dvx_player_interface() {
  release_hero_members(false);
  // The hand records lie in pack memory with the image.
  hand_records = nullptr;
  // The members in reverse order: the line records leave the line-check
  // queue, the web shooter ends its script instance last.
  line_block(wall_sprint_record_block())->~line_info();
  for (uint8_t* block : {line_block_c, line_block_b, line_block_a}) line_block(block)->~line_info();
  web_shooter.shut_down(0);
}

line_info* quellan_dvx_player_interface::line_block(uint8_t* block) {
  return std::launder(reinterpret_cast<line_info*>(block));
}
const line_info* quellan_dvx_player_interface::line_block(const uint8_t* block) {
  return std::launder(reinterpret_cast<const line_info*>(block));
}

// ---- mash life cycle ----

void quellan_dvx_player_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  player_interface::unmash(info, owner_object, section);
  // The image's pointers and registrations are another run's.
  swing_params = nullptr;
  for (web_line*& w : webs) w = nullptr;
  for (web_dangle*& d : web_dangles) d = nullptr;
  hand_records = nullptr;
  hit_list = nullptr;
  for (axis_filter* f : {&facing_filter, &up_filter})
    for (averaging_channel& c : f->channels) c.ring = nullptr;
  trick_begin_callback = trick_end_callback = 0;
  web_shooter.instance = nullptr;
  // Until the agility record's own part is read, its words are another
  // run's: a tear-down after a failed load must find nothing to free.
  std::memset(static_cast<void*>(&agility_test), 0, sizeof(agility_test));
  if (!info.ok()) return;

  // In the order the image was written: the filters' six rings, the hand
  // records, the challenge records' own parts, then the optional objects
  // behind their presence bytes. Every placement is checked against what
  // the data stream has left; nothing is attached before all are in.
  uint8_t* rings[2][3];
  for (auto& filter : rings)
    for (uint8_t*& at : filter) at = info.take(0, 4, averaging_channel::ring_bytes);
  uint8_t* records = info.take_array(0, 4, 2, sizeof(hero_hand_record));
  // TODO(hero): the layout of the strength-test event record's and the
  // strength-test record's own parts of the image is not known; their
  // records keep nothing out of line, so nothing is read for them here.
  // The agility record's lists and its 25 controls, used where they lie.
  agility_test.unmash(info, this, 0);
  uint8_t* swing = read_tail_object(info, hero_swing_params_bytes);
  // Each web line and dangle is built over its stored bytes and reads its
  // strands' streams, which follow it, before the next is placed (their
  // loaded constructors and unmash take nothing from the heap, so an
  // abandoned load leaves nothing to free).
  web_line* lines[hero_web_count] = {};
  for (web_line*& line : lines)
    if (uint8_t* at = read_tail_object(info, hero_web_line_bytes)) {
      line = ::new (at) web_line(tentacle_state::in_place_t{});
      line->unmash(info, this, 0);
    }
  web_dangle* dangles[hero_dangle_count] = {};
  for (web_dangle*& dangle : dangles)
    if (uint8_t* at = read_tail_object(info, hero_web_dangle_bytes)) {
      dangle = ::new (at) web_dangle(tentacle_state::in_place_t{});
      dangle->unmash(info, this, 0);
    }
  if (!info.ok()) {
    debug_printf("quellan_dvx_player_interface: its image cannot be read (fault %u)\n", info.fault);
    std::memset(static_cast<void*>(&agility_test), 0, sizeof(agility_test));
    return;
  }
  axis_filter* filters[2] = {&facing_filter, &up_filter};
  for (uint32_t f = 0; f < 2; ++f)
    for (uint32_t c = 0; c < 3; ++c)
      if (!filters[f]->channels[c].place(rings[f][c]))
        // post_unmash starts both filters over in any case.
        debug_printf("quellan_dvx_player_interface: the %s filter's channel %u was damaged and is reset\n",
                     f == 0 ? "facing" : "up", c);
  hand_records = reinterpret_cast<hero_hand_record*>(records);
  // The swing parameter object is read where it lies.
  swing_params = reinterpret_cast<swing_param_block*>(swing);
  for (uint32_t i = 0; i < hero_web_count; ++i) webs[i] = lines[i];
  for (uint32_t i = 0; i < hero_dangle_count; ++i) web_dangles[i] = dangles[i];
}

namespace {

// The wall sprint divides by these three: a record that holds none of them
// (0 or less) is refused and 1 taken in its place.
void check_wall_sprint_tuning(hero_wall_sprint_block& b) {
  struct divisor {
    float* value;
    const char* name;
  };
  const divisor divisors[] = {{&b.animation_speed, "animation speed"},
                              {&b.turn_rate_at_rest, "rest turn rate"},
                              {&b.velocity_cap, "PLR_WALLSPRINT_VELOCITY_CAP"}};
  for (const divisor& d : divisors) {
    if (*d.value > 0.0f) continue;
    debug_printf("wall sprint tuning: %s %g is not above 0; using 1\n", d.name, static_cast<double>(*d.value));
    *d.value = 1.0f;
  }
}

}  // namespace

void quellan_dvx_player_interface::post_unmash() {
  player_interface::post_unmash();
  check_wall_sprint_tuning(wall_sprint_block);
  web_shooter.post_unmash();
  facing_filter.clear();
  up_filter.clear();
  clear_flag_bytes(strength_test);
  clear_flag_bytes(slingshot_test);
  clear_flag_bytes(agility_test);
  hero_agility_controls(*this);
  for (uint8_t* block : {line_block_a, line_block_b, line_block_c}) ::new (block) line_info();
  ::new (wall_sprint_record_block()) line_info();  // in the base's bytes
  block_handles[0] = block_handles[1] = 0;
  for (uint8_t* block : spring_blocks) ::new (block) float_spring();
  // Both hands may hold a web again.
  if (swing_params != nullptr) swing_params->clear_hand_blocks();
  for (web_line* w : webs)
    if (w != nullptr) w->post_unmash();
  for (web_dangle* d : web_dangles)
    if (d != nullptr) d->post_unmash();
  // A hand outside its range would index past the arrays.
  swing_hand &= 1;
  hero_reset();
}

void quellan_dvx_player_interface::hero_reset() {
  // The suit stays as loaded; its locks and a kept press go.
  suit_locked = 0;
  suit_mode_locked = 0;
  suit_change_state.mode_lock_state = 0;
  suit_change_state.mode_lock_buffers = 0;
  suit_change_state.press_this_frame = 0;
  suit_change_state.buffer_time = 0.0f;
  suit_change_state.buffer_timer = 0.0f;
  suit_change_time_left = 0.0f;
  suit_change_time = 0.333f;
  // The hero reaches the sense's hidden stage from the start; the reflexes
  // and the sense start idle.
  hidden_sense_allowed = 1;
  quell_abilities_reset(*this);
  jump_charge = 0.0f;
  released_jump_charge = 0.0f;
  jump_press_taken_a = jump_press_taken_b = 0;
  loco_request_id = loco_request_id_copy = 42;
  facing_filter.clear();
  up_filter.clear();
  swing_state_value = 0.0f;
  // After a reset no strand has been released yet: the first release takes
  // ring slot 0.
  next_dangle = -1;
  web_state_time = 0.0f;
  web_value_b = 0.0f;
  no_anchor_this_frame = 0;
  no_anchor_time = 0.0f;
  position_snapshot = vector3d{0.0f, 0.0f, 0.0f};
  off_ground = 0;
  off_ground_time = 0.0f;
  travel_speed = 0.0f;
  travel_heading = vector3d{0.0f, 0.0f, 1.0f};
  travel_velocity = vector3d{0.0f, 0.0f, 0.0f};
  hero_hit_list_destroy(hit_list);
  hit_list = hero_hit_list_create();
  cooldowns = hero_cooldown_bank{};
  jump_timer = 0.0f;
  ability_mask = 3;
  pending_exit_code = 106;
  timed_flags.timer_a = timed_flags.timer_b = 0.0f;
  timed_flags.flag_a = timed_flags.flag_b = 0;
  mode_bits = 0;
  collision_restore_entity = 0;
  collision_restore_timer = 0.0f;
  noone_attack_me_time = 0.0f;
  below_world_timer = 0.0f;
  clear_forced_evade();

  // The targets: all gone, the lock-on controls on, the zip margin 5.
  for (hero_target_slot* slot : {&target_slot_1, &target_slot_2, &target_slot_3}) {
    slot->kind = 0;
    slot->entity = 0;
  }
  combat_target = 0;
  combat_target_kind = 0;
  combat_target_value = 0.0f;
  hero_move_start_clear(*this);
  focus_target = 0;
  current_target = 0;
  zlock_time = 0.0f;
  zlock_control = 1;
  frame_timer = 0.0f;
  lock_target = 0;
  side_targets[0] = side_targets[1] = 0;
  webcast_target = 0;
  secondary_target = 0;
  secondary_timer = 0.0f;
  secondary_words[0] = secondary_words[1] = 0;
  grab_target = 0;
  grab_time = 0.0f;
  buffered_branch = -1;
  buffered_branch_timer = 0.0f;
  focus_hold_time = 0.0f;
  target_flick_timer = 0.0f;
  focus_press_had_target = focus_button_held = target_flick_repeat = 0;
  target_score = 5.0f;
  // The attack bookkeeping and the webcast approach: none running, the last
  // result a normal hit, every press phase at rest, sync allowed.
  hit_list_timer = attack_timer_b = attack_timer_c = 0.0f;
  combat_pulse = 0.0f;
  combat_counters[0] = combat_counters[1] = 0;
  step_weights[0] = step_weights[1] = 0.0f;
  webcast_range = 0;
  approach_counter = 0;
  webcast_approach = 0;
  webcast_result = 2;
  webcast_branch = 0;
  approach_norm_to_crit_percent = 0.0f;
  webcast_level = webcast_window_a = webcast_window_b = webcast_counter_chance = 0.0f;
  webcast_direction = 0;
  webcast_blend = 0.0f;
  for (int32_t& phase : webcast_button_phases) phase = 4;
  webcast_sync_enabled = 1;
  // Blocking armed, no evade running; the air thrust back at its base
  // values; the swing thrust scale.
  block_armed = 1;
  evading = evade_render = 0;
  wall_plant_flag = wall_jump_flag = zip_flag = zip_wall_flag = 0;
  air_thrust_base_force = 35.0f;
  air_thrust_base_speed = 8.0f;
  swing_thrust_scale = 10.0f;
  // The look and turn springs at rest in the middle, snapping to their
  // first target.
  for (float_spring* spring : {&turn_spring(), &look_spring()}) {
    spring->value = spring->target = 0.5f;
    spring->reset_pending = 1;
  }
  // No camera hint, no run speed kept from a setter, no crawl transition
  // and no obstacle pushed against yet.
  clear_cam_hints();
  run_speed_pct_set = 0;
  for (uint8_t& f : crawl_transition_flags) f = 0;
  obstacle_hop_time = 0.0f;
  carried_velocity = vector3d{0.0f, 0.0f, 0.0f};
  crawl_entry_flag = 0;
  dash_active = 0;
  // The three axis controls are new already: the base's run-time set-up made
  // them just before, in post_unmash (the hero's own kind of axis control
  // is the cameras' to come).
  // The health step applies itself (and fills the hero up) on the first
  // frame, which also takes the hit points over; the low-health screen
  // effect lets its channels go.
  health_level = -1.0f;
  health_value = 0.0f;
  time_since_hit = 0.0f;
  health_screen_effect::get().reset();
}

void quellan_dvx_player_interface::release_members() {
  release_hero_members(true);
  cancel_collision_restore();
  for (axis_filter* f : {&facing_filter, &up_filter})
    for (averaging_channel& c : f->channels) c.ring = nullptr;
  line_block(wall_sprint_record_block())->~line_info();
  for (uint8_t* block : {line_block_c, line_block_b, line_block_a}) line_block(block)->~line_info();
  swing_params = nullptr;
  for (web_line*& w : webs) {
    if (w != nullptr) w->release_members();
    w = nullptr;
  }
  for (web_dangle*& d : web_dangles) {
    if (d != nullptr) d->release_members();
    d = nullptr;
  }
  hand_records = nullptr;
  web_shooter.shut_down(0);
  player_interface::release_members();
}

void quellan_dvx_player_interface::release_hero_members(bool keep_owned) {
  // The slowed world and the sense display must not outlive the hero.
  quell_abilities_release(*this);
  if (!keep_owned) {
    // The objects lie in the image's memory: ending them gives back what
    // they took since loading, and the pointers go.
    swing_params = nullptr;
    for (web_line*& w : webs) {
      if (w != nullptr) w->~web_line();
      w = nullptr;
    }
    for (web_dangle*& d : web_dangles) {
      if (d != nullptr) d->~web_dangle();
      d = nullptr;
    }
  }
  // The request records' arrays and the strength test's extra actors.
  hero_challenge_requests_release(*this);
  // The record of the last hit, kept beside the interface.
  hero_hit_record_release(*this);
  // The axis controls, attacks and trick moves of the run-time set-up.
  player_interface_setup().release_runtime_objects(*this);
  hero_hit_list_destroy(hit_list);
  hit_list = nullptr;
  remove_owner_callbacks();
}

void quellan_dvx_player_interface::remove_owner_callbacks() {
  auto& list = owner_bindings();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->pi != this) continue;
    if (entity_base* e = entity_base_from_handle(it->owner)) {
      static constexpr uint32_t events[owner_callback_count] = {
          event_id::STRENGTH_TEST_REQUEST, event_id::SLINGSHOT_POINT_REQUEST, event_id::AGILITY_TEST_REQUEST,
          event_id::ALS_STATE_CHANGE, event_id::REMOVE_SCENE_ENTITY};
      for (uint32_t i = 0; i < owner_callback_count; ++i)
        if (it->ids[i] != 0) e->remove_callback(it->ids[i], events[i]);
      if (trick_begin_callback != 0) e->remove_callback(trick_begin_callback, event_id::TRICK_BEGIN);
      if (trick_end_callback != 0) e->remove_callback(trick_end_callback, event_id::TRICK_END);
    }
    list.erase(it);
    break;
  }
  trick_begin_callback = trick_end_callback = 0;
}

// ---- owner binding ----

entity_base* quellan_dvx_player_interface::set_owner(entity_base* e) {
  // A second binding takes the first one's callbacks off the earlier owner.
  remove_owner_callbacks();
  player_interface::set_owner(e);
  for (web_line* w : webs)
    if (w != nullptr) w->attach(owner);
  for (web_dangle* d : web_dangles)
    if (d != nullptr) d->attach(owner);
  web_shooter.set_up(owner, "QN_web_shooter", "Quellan_dvx");
  if (owner == nullptr) return e;

  const uint32_t self = interface_word(this);
  owner_binding binding{this, owner->handle, {}};
  binding.ids[callback_strength_test] =
      owner->add_callback(event_id::STRENGTH_TEST_REQUEST, on_strength_test_request, self, false);
  binding.ids[callback_slingshot_point] =
      owner->add_callback(event_id::SLINGSHOT_POINT_REQUEST, on_slingshot_point_request, self, false);
  binding.ids[callback_agility_test] =
      owner->add_callback(event_id::AGILITY_TEST_REQUEST, on_agility_test_request, self, false);
  binding.ids[callback_als_state_change] = owner->add_callback(event_id::ALS_STATE_CHANGE, ignore_event, self, false);
  binding.ids[callback_remove_scene_entity] =
      owner->add_callback(event_id::REMOVE_SCENE_ENTITY, on_remove_scene_entity, self, false);
  owner_bindings().push_back(binding);
  trick_begin_callback = owner->add_callback(event_id::TRICK_BEGIN, ignore_event, self, false);
  trick_end_callback = owner->add_callback(event_id::TRICK_END, ignore_event, self, false);
  return e;
}

void quellan_dvx_player_interface::start_owner_script(entity_base* e) {
  // A second binding gives the earlier owner's object up first.
  master_script_watch_destroy(static_cast<master_script_watch*>(script_watch));
  script_watch = master_script_watch_create(e);
}

void quellan_dvx_player_interface::on_remove_scene_entity(event* e, uint32_t, uint32_t) {
  // The parameters follow the event part: a kind word and a name hash. An
  // event without them is not one of ours.
  if (e == nullptr || e->get_size() < sizeof(event) + sizeof(hero_remove_scene_entity_parameters)) return;
  hero_remove_scene_entity_parameters p;
  std::memcpy(&p, reinterpret_cast<const uint8_t*>(e) + sizeof(event), sizeof(p));
  if (p.kind != 1) return;
  if (entity_base* found = find_entity_any_flavor(&p.name_hash)) scene_entity_world().destroy_entity(found);
}

// ---- frame ----

// The frame and the late frame: hero/interface/hero_frame.cpp.

void quellan_dvx_player_interface::detach_web(web_line* w, uint32_t) {
  // The line is no longer out: nothing hangs from the hand any more.
  if (w != nullptr) w->retract();
}

bool quellan_dvx_player_interface::release_web_with_mode(int32_t hand, uint32_t mode, bool keep) {
  // TODO(hero): what the mode word changes in the hero's web logic is not
  // known; the hand's web is let go as by release_web, leaving a dangle
  // when kept.
  return release_web(hand, mode, keep);
}

void quellan_dvx_player_interface::swap_hands(bool refresh) {
  web_line* w = webs[0];
  webs[0] = webs[1];
  webs[1] = w;
  if (hand_records != nullptr) {
    const hero_hand_record r = hand_records[0];
    hand_records[0] = hand_records[1];
    hand_records[1] = r;
  }
  swing_hand = swing_hand == 1 ? 0 : 1;
  if (refresh && webs[swing_hand] != nullptr) {
    web_line* w = webs[swing_hand];
    const float length = w->length_limit;
    detach_web(w, 0);
    reattach_web(w, length, 10.0f, 3.0f);
  }
}

// ---- controls and roster ----

bool quellan_dvx_player_interface::set_control_config(int32_t config, bool force) {
  auto attacks = [](player_interface& pi) { static_cast<quellan_dvx_player_interface&>(pi).create_attacks(); };
  auto tricks = [](player_interface& pi) { static_cast<quellan_dvx_player_interface&>(pi).create_tricks(); };
  if (!player_interface_apply_config(*this, config, force, attacks, tricks)) return false;
  hero_bind_controls(*this);
  return true;
}

void quellan_dvx_player_interface::create_attacks() { hero_create_attacks(*this); }

void quellan_dvx_player_interface::create_tricks() { player_interface_create_hero_tricks(*this); }

// ---- tunables by name ----

namespace {

// How a hero tunable is reached: a float kept as given, in radians (read
// and written in degrees), as the cosine of an angle in degrees, read from
// the loaded data only (a write is taken without storing it), the swing
// hand (read only), or a write handed to one of the hero's swing setters.
enum class tunable_unit : uint8_t {
  plain,
  radians,
  hook_angle,
  start_cosine,
  loaded_only,
  hand,
  sweet_incline,
  sweet_cone,
  max_web_length,
  min_web_length,
};

struct hero_tunable {
  const char* text;
  uint32_t offset;
  tunable_unit how;
  bool readable;  // get_num knows it
  bool writable;  // set_num knows it
};

using hero_class = quellan_dvx_player_interface;

// One table in the order both operations compare: get_num's names with
// set_num's four swing setters among them, each only where the operation
// that knows it looks.
constexpr hero_tunable hero_tunables[] = {
    {"PLR_JUMP_MIN_CHARGE_TIME", offsetof(hero_class, jump_min_charge_time), tunable_unit::plain, true, true},
    {"PLR_JUMP_MAX_CHARGE_TIME", offsetof(hero_class, jump_max_charge_time), tunable_unit::plain, true, true},
    {"PLR_SWEET_MANUAL_DODGE_TIME", offsetof(hero_class, sweet_manual_dodge_time), tunable_unit::plain, true, true},
    // Read through the swing parameter object's own names.
    {"PLR_SWEET_SPOT_INCLINE_ANGLE", 0, tunable_unit::sweet_incline, false, true},
    {"PLR_SWEET_CONE_ANGLE", 0, tunable_unit::sweet_cone, false, true},
    {"PLR_MAX_SWING_WEB_LENGTH", 0, tunable_unit::max_web_length, false, true},
    {"PLR_MIN_SWING_WEB_LENGTH", 0, tunable_unit::min_web_length, false, true},
    {"PLR_VERTICAL_LINE_ANCHOR_HOOK_ANGLE", offsetof(hero_class, hook_angle.angle), tunable_unit::hook_angle, true,
     true},
    {"PLR_ZIPJUMP_GROUND_ANGLE", offsetof(hero_class, zipjump_tunables.ground_angle), tunable_unit::radians, true,
     true},
    {"PLR_ZIPJUMP_AIR_ANGLE", offsetof(hero_class, zipjump_tunables.air_angle), tunable_unit::radians, true, true},
    {"PLR_ZIPJUMP_LENGTH", offsetof(hero_class, zipjump_tunables.length), tunable_unit::plain, true, true},
    {"PLR_ZIPJUMP_BOOST_FORCE", offsetof(hero_class, zipjump_tunables.boost_force), tunable_unit::plain, true, true},
    // Left open whether a write should store: it is accepted and the loaded
    // value stays.
    {"PLR_WALLSPRINT_DETECTION_LENGTH", offsetof(hero_class, wall_sprint_block.detection_length),
     tunable_unit::loaded_only, true, true},
    {"PLR_WALLSPRINT_WALL_JUMP_VELOCITY_FACTOR", offsetof(hero_class, wall_sprint_block.wall_jump_velocity_factor),
     tunable_unit::plain, true, true},
    {"PLR_WALLSPRINT_MIN_HEIGHT", offsetof(hero_class, wall_sprint_block.min_height), tunable_unit::plain, true,
     true},
    {"PLR_WALLSPRINT_COOLOFF_PERIOD", offsetof(hero_class, wall_sprint_block.cooloff_period), tunable_unit::plain,
     true, true},
    {"PLR_WALLSPRINT_VELOCITY", offsetof(hero_class, wall_sprint_block.velocity), tunable_unit::plain, true, true},
    {"PLR_WALLSPRINT_MAX_START_ANGLE", offsetof(hero_class, wall_sprint_block.max_start_cos),
     tunable_unit::start_cosine, true, true},
    {"PLR_WALLSPRINT_MIN_START_DISTANCE", offsetof(hero_class, wall_sprint_block.min_start_distance),
     tunable_unit::plain, true, true},
    {"PLR_WALLSPRINT_VELOCITY_UP", offsetof(hero_class, wall_sprint_block.velocity_up), tunable_unit::plain, true,
     true},
    {"PLR_WALLSPRINT_VELOCITY_DOWN", offsetof(hero_class, wall_sprint_block.velocity_down), tunable_unit::plain,
     true, true},
    {"PLR_WALLSPRINT_VELOCITY_CAP", offsetof(hero_class, wall_sprint_block.velocity_cap), tunable_unit::plain, true,
     true},
    {"PLR_WALLSPRINT_INFINITE_VELOCITY_FACTOR", offsetof(hero_class, wall_sprint_block.infinite_velocity_factor),
     tunable_unit::plain, true, true},
    // Read only: a write goes on to the swing parameter object and the base.
    {"SWING_HAND", offsetof(hero_class, swing_hand), tunable_unit::hand, true, false},
};
constexpr uint32_t hero_tunable_count = sizeof(hero_tunables) / sizeof(hero_tunables[0]);

// Where a name is answered, filed once on first use: the hero's own rows
// at their positions, then the swing parameter object's names at
// hero_tunable_count + their position. A name in both keeps the hero's row
// where the hero's operation knows it (the first match in the order of
// comparison); where it does not (set_num's four swing names are write-only
// rows), the read index files the swing object's position. So one probe
// finds which layer answers, and the swing object needs no lookup of its own.
struct hero_tunable_hashes {
  name_hash_index<128> read;
  name_hash_index<128> write;
  hero_tunable_hashes() {
    for (uint32_t i = 0; i < hero_tunable_count; ++i) {
      const uint32_t h = compute_string_hash(hero_tunables[i].text);
      if (hero_tunables[i].readable) read.add(h, static_cast<int32_t>(i));
      if (hero_tunables[i].writable) write.add(h, static_cast<int32_t>(i));
    }
    for (uint32_t j = 0; j < swing_param_block::swing_param_count; ++j) {
      const uint32_t h = compute_string_hash(swing_param_block::swing_param_name(j));
      read.add(h, static_cast<int32_t>(hero_tunable_count + j));
      write.add(h, static_cast<int32_t>(hero_tunable_count + j));
    }
  }
};

// The position where the operation finds the name (a hero row below
// hero_tunable_count, a swing object name above), or -1. Asked on every
// get_num and set_num, so it stays in line with them.
[[gnu::always_inline]] inline int32_t find_tunable(uint32_t h, bool writing) {
  static const hero_tunable_hashes hashes;
  return writing ? hashes.write.find(h) : hashes.read.find(h);
}

template <class T>
T& tunable_field(quellan_dvx_player_interface& q, const hero_tunable& row) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(&q) + row.offset);
}

}  // namespace

bool quellan_dvx_player_interface::get_num(string_hash name, float& out, uint32_t flags) {
  const int32_t at = find_tunable(name.value, false);
  if (at >= 0 && at < static_cast<int32_t>(hero_tunable_count)) {
    const hero_tunable* row = &hero_tunables[at];
    const tunable_unit how = row->how;
    if (how == tunable_unit::hand) {
      out = static_cast<float>(tunable_field<int32_t>(*this, *row));
    } else if (how == tunable_unit::start_cosine) {
      // The full arc cosine: a start angle past 90 degrees has a negative
      // cosine.
      out = static_cast<float>(static_cast<double>(fast_acos(tunable_field<float>(*this, *row))) *
                               degrees_per_float_pi_radian_double);
    } else {
      // Stored values and stored radians alike: a factor of 1 leaves a
      // value exactly as it is.
      const bool angle = how == tunable_unit::radians || how == tunable_unit::hook_angle;
      out = tunable_field<float>(*this, *row) * (angle ? degrees_per_float_pi_radian : 1.0f);
    }
    return true;
  }
  // Then the swing parameter object's names; a hero without one has none.
  if (at >= 0 && swing_params != nullptr && swing_params->get_swing_param_at(at - hero_tunable_count, out))
    return true;
  return player_interface::get_num(name, out, flags);
}

bool quellan_dvx_player_interface::set_num(string_hash name, float value, uint32_t flags) {
  const int32_t at = find_tunable(name.value, true);
  if (at >= 0 && at < static_cast<int32_t>(hero_tunable_count)) {
    const hero_tunable* row = &hero_tunables[at];
    switch (row->how) {
      case tunable_unit::radians: tunable_field<float>(*this, *row) = value * radians_per_degree; break;
      // The hook angle keeps its cosine and sine beside it.
      case tunable_unit::hook_angle: hook_angle.set(value * radians_per_degree); break;
      case tunable_unit::start_cosine:
        tunable_field<float>(*this, *row) =
            static_cast<float>(std::cos(static_cast<double>(value * radians_per_degree)));
        break;
      case tunable_unit::loaded_only: break;
      // The hero's swing setters, which write nothing without a swing
      // parameter object.
      case tunable_unit::sweet_incline: set_sweet_spot_incline_angle(value); break;
      case tunable_unit::sweet_cone: set_sweet_cone_angle(value); break;
      case tunable_unit::max_web_length: set_max_swing_web_length(value); break;
      case tunable_unit::min_web_length: set_min_swing_web_length(value); break;
      default: tunable_field<float>(*this, *row) = value; break;
    }
    return true;
  }
  // Then the swing parameter object's names; a hero without one has none.
  if (at >= 0 && swing_params != nullptr && swing_params->set_swing_param_at(at - hero_tunable_count, value))
    return true;
  return player_interface::set_num(name, value, flags);
}

// ---- class ----

quellan_dvx_player_interface* quellan_dvx_cast(generic_interface* gi) {
  return gi != nullptr && gi->is_a(quellan_dvx_player_interface::mash_class_hash)
             ? static_cast<quellan_dvx_player_interface*>(gi)
             : nullptr;
}

const quellan_dvx_player_interface* quellan_dvx_cast(const generic_interface* gi) {
  return quellan_dvx_cast(const_cast<generic_interface*>(gi));
}

void bind_hero_player_mash_classes() { mash_bind_class<quellan_dvx_player_interface>(); }
