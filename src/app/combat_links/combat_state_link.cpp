#include "app/combat_links/combat_state_link.h"

#include "ai/aiming/aim_util_inode.h"
#include "ai/combat/hits/attack_hit.h"
#include "ai/combat/moves/move_camera.h"
#include "ai/combat/moves/move_start.h"
#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_switch.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/challenges/pad_control_ids.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/interface/hero_move_start.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/combat/hero_combat_services.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "world/missions/quests/quest_manager.h"

namespace {

bool probe_floor_below(entity_base*, const vector3d& from, float depth, vector3d* hit) {
  // Static geometry only: no entity, the fighter's own body included, can be
  // the floor the ground test looks for.
  line_info line(from, vector3d(from.x, from.y - depth, from.z));
  if (!line.check_collision(local_collision::entfilter_reject_all(), local_collision::static_filter_accept_all()))
    return false;
  *hit = line.hit_position;
  return true;
}

strength_test_record* record_of(void* test) { return static_cast<strength_test_record*>(test); }

// A move's strength test is one of the hero's challenge records.
void strength_test_answers(combat_hero_services& s) {
  s.kind_index = [](uint32_t name) { return static_cast<int32_t>(strength_test_kind_from_hash(name)); };
  s.button_index = [](uint32_t name) { return static_cast<int32_t>(gamepad_button_from_hash(name)); };
  s.create = []() -> void* { return new strength_test_record(); };
  s.setup = [](void* test, player_interface* player, const strength_test_setup_args* a) {
    record_of(test)->configure(player, a->kind, a->max_amount, a->no_press_time_out, a->decrease_modifier,
                               a->increase_delta, a->decrease_delta, a->use_left_stick, a->left_stick_clockwise,
                               a->right_stick_clockwise, a->precision, a->left_button, a->right_button,
                               a->allow_succeed, a->allow_failure);
    record_of(test)->create_prompts();
  };
  s.set_finisher_range = [](void* test, float maximum, float minimum, int32_t button) {
    record_of(test)->set_finisher_window(maximum, minimum, button);
  };
  s.set_random_button = [](void* test, bool on, float interval) { record_of(test)->set_masher_extras(on, interval); };
  // configure has already started the detector on its owner.
  s.start = [](void*) {};
  s.set_oscillator = [](void* test, float amplitude, float rate) {
    strength_test_record* r = record_of(test);
    r->wobble_centre = 0.0f;
    r->wobble_offset = 0.0f;
    r->wobble_half_range = amplitude;
    r->wobble_rate = rate;
  };
  s.set_value = [](void* test, float value, bool mark) { record_of(test)->set_progress(value, mark); };
  s.destroy = [](void* test) {
    record_of(test)->release();
    delete record_of(test);
  };
  s.advance = [](void* test, float dt) { record_of(test)->update(dt); };
  s.progress = [](void* test) { return record_of(test)->get_progress_ratio(); };
  s.succeeded = [](void* test) { return record_of(test)->is_success(); };
  s.failed = [](void* test) { return record_of(test)->is_failure(); };
  s.has_finisher_range = [](void* test) { return record_of(test)->has_finisher_window(); };
  s.in_finisher_range = [](void* test) { return record_of(test)->is_in_finisher_window(); };
  // TODO(hero): the detectors keep no second-input flag yet.
  s.set_second_input = [](void*, bool) {};
  s.rising = [](void* test) { return record_of(test)->progressed_this_frame(); };
  s.response_time = [](void* test) { return record_of(test)->get_last_increase(); };
  s.strength_test_active = [] { return strength_test_in_progress.load() != 0; };
  s.set_strength_test_active = &set_strength_test_in_progress;
}

// The hero's interface, when the entity is the hero.
quellan_dvx_player_interface* hero_of(entity_base* e) {
  return e != nullptr ? quellan_dvx_cast(player_interface_of(e)) : nullptr;
}

// The combat moves' camera requests come from the fighters' AI jobs: they
// wait in the camera switch's queue for the main thread.
void queue_animated_camera(bool on, entity_handle focus, float blend_time, entity_handle source, uint32_t member,
                           bool collide) {
  queue_camera_request({camera_request::animated, nullptr, on, 0.0f, focus, source, member, blend_time, collide});
}

void queue_camera_frozen(const void* requester, bool frozen) {
  queue_camera_request({camera_request::freeze, requester, frozen, 0.0f, 0, 0, 0, 0.0f, false});
}

void queue_camera_advance(float dt) {
  queue_camera_request({camera_request::advance, nullptr, false, dt, 0, 0, 0, 0.0f, false});
}

time_interface* world_time_interface() {
  generic_interface* t = g_world != nullptr ? world_clock_time_interface(&g_world->clock) : nullptr;
  return t != nullptr && t->get_type_id() == interface_type_time ? static_cast<time_interface*>(t) : nullptr;
}

void set_attacker_move_hints(entity_base* hero, const bool* h) {
  quellan_dvx_player_interface* pi = hero_of(hero);
  if (pi == nullptr) return;
  pi->set_cam_focus_on_next_webcast_target(h[0]);
  pi->set_cam_ignore_sync(h[1]);
  pi->set_cam_use_hero_only(h[2]);
  pi->set_cam_use_anchor(h[3]);
  pi->set_cam_use_midpoint(h[4]);
  pi->set_cam_hint_6(h[5]);
  pi->set_cam_hint_7(h[6]);
}

void set_hero_move_start(entity_base* hero, bool class_a, bool class_b, bool class_c, entity_handle first_target) {
  quellan_dvx_player_interface* pi = hero_of(hero);
  if (pi == nullptr) return;
  hero_move_start_record& r = hero_move_start(*pi);
  r.move_class[0] = class_a ? 1 : 0;
  r.move_class[1] = class_b ? 1 : 0;
  r.move_class[2] = class_c ? 1 : 0;
  pi->combat_target = first_target;
}

// The hero answers from his own guard: while he blocks, the attack is
// recorded as blocked (what the counter strikes back at); otherwise it
// lands. A move of the combat states names no weapon record, source or
// source owner.
bool hero_try_block(entity_base* hero, entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                    const quat3_record*, int32_t, int32_t, int32_t) {
  quellan_dvx_player_interface* pi = hero_of(hero);
  if (pi == nullptr) return false;
  return pi->register_blocked_attack(attacker, static_cast<uint32_t>(chain_size), move, nullptr, nullptr, nullptr, 0);
}

}  // namespace

void combat_state_world_answers(ai_world_services& s) {
  // A slow-time move holds the stun timers for its length.
  s.set_global_slowdown = [](bool on) { on ? stun_pause_push() : stun_pause_pop(); };
  s.probe_floor_below = &probe_floor_below;
  s.note_combat_move = [](entity_base*) {
    if (g_quest_manager != nullptr) g_quest_manager->note_combat_move();
  };
  s.world_time_interface = &world_time_interface;
}

void install_combat_state_services() {
  // The hero answers from his player interface, his meter manager and his
  // camera's combat target records.
  combat_hero_services hero{};
  strength_test_answers(hero);
  hero.trigger_threat_ping = [](entity_base* e, int32_t kind) {
    if (e != nullptr) trigger_threat_ping(e->handle, kind);
  };
  hero.hero_wants_swing = [](entity_base* e) {
    quellan_dvx_player_interface* pi = hero_of(e);
    return pi != nullptr && pi->try_swing();
  };
  hero.hero_wants_jump = [](entity_base* e, float dt) {
    quellan_dvx_player_interface* pi = hero_of(e);
    return pi != nullptr && pi->frame_input_query(dt);
  };
  // A shot's animated camera waits in the hero camera switch's queue.
  hero.is_animated_camera_enabled = [] { return animated_camera_requested(g_game); };
  hero.set_animated_camera_enabled = &queue_animated_camera;
  hero.set_camera_frozen = &queue_camera_frozen;
  hero.advance_camera = &queue_camera_advance;
  hero.set_attacker_move_hints = &set_attacker_move_hints;

  // A move start leaves its classes and first target in the hero's
  // interface, and the longest recovery time asked since his reset.
  hero.set_move_start = &set_hero_move_start;
  hero.get_recovery_time = [](entity_base* e) {
    quellan_dvx_player_interface* pi = hero_of(e);
    return pi != nullptr ? hero_move_start(*pi).recovery_time : 0.0f;
  };
  hero.set_recovery_time = [](entity_base* e, float seconds) {
    if (quellan_dvx_player_interface* pi = hero_of(e)) hero_move_start(*pi).recovery_time = seconds;
  };
  hero.set_combat_target = [](entity_base* e, entity_handle target) {
    if (quellan_dvx_player_interface* pi = hero_of(e)) pi->combat_target = target;
  };

  // The hits of the attack-enabled states feed the hero's meters through his
  // meter manager (queued off the main thread), and the damage path's dodge
  // and block questions are the AI's.
  hero.add_to_hero_meter = [](uint32_t type, float amount) { hero_add_to_meter(type, amount); };
  hero.hero_try_block = &hero_try_block;
  combat_hero.install(hero);
}

void remove_combat_state_services() {
  combat_hero.reset();
  clear_camera_requests();
}
