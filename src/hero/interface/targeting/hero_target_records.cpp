// The hero's target records and the small operations beside them: the
// targeting step of the frame, the lock-on and soft targets with the HUD's
// trackers, target lists, webcast results, the hit list and attack timers,
// the timed collision switch, press phases, hand swapping and the lock-on
// searches' candidate filters.
#include "hero/interface/targeting/hero_target_records.h"

#include <algorithm>
#include <cstdint>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/state_machine.h"
#include "ai/puppet/puppet_states.h"
#include "core/locks/recursive_lock.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/interface/targeting/hero_hit_list.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/searches/target_list_search.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "entity/model/services/game_state.h"

namespace {

// The flag of an entity's collision geometry that lets it collide.
constexpr uint32_t colgeom_collides = 0x10;

// How long a soft target is remembered, by kind; any other kind is
// forgotten at the next update.
float soft_target_timeout(entity_handle h, int32_t kind) {
  if (h == 0) return 0.0f;
  switch (kind) {
    case 0: return 3.0f;
    case 1: return 0.5f;
    case 2: return 3.0f;
    case 3: return 5.0f;
    default: return 0.0f;
  }
}

void set_collides(entity_handle h, bool on) {
  entity_base* e = entity_base_from_handle(h);
  collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
  if (g == nullptr) return;
  g->geometry_flags = on ? (g->geometry_flags | colgeom_collides) : (g->geometry_flags & ~colgeom_collides);
}

// The "button_targeted" mark of an actor whose AI has a carry module.
void mark_button_targeted(entity_handle h, int32_t value) {
  entity_base* e = entity_base_from_handle(h);
  if (e == nullptr || !e->is_actor()) return;
  ai_core* core = ai_core_of(e);
  info_node* module = core != nullptr ? core->get_inode(ai_inode_carry) : nullptr;
  if (module == nullptr) return;
  static const uint32_t button_targeted = compute_string_hash("button_targeted");
  module->params().set_int(button_targeted, value);
}

thread_local constinit const hero_target_filter_scope* innermost_filter_scope = nullptr;

const quellan_dvx_player_interface* hero_interface_of(entity_base* hero) {
  return hero != nullptr ? quellan_dvx_cast(player_interface_of(hero)) : nullptr;
}

bool target_passes(const quellan_dvx_player_interface* q, entity_base* candidate, bool reject_lock_target) {
  if (candidate == nullptr) return false;
  const bool is_actor = candidate->is_actor();
  if (is_actor && static_cast<actor*>(candidate)->is_inside_car()) return false;
  if (q == nullptr) return true;
  // The hit list is asked first: most candidates are not in it, and then
  // where they stand does not matter.
  if (is_actor && q->is_in_hit_list(candidate->handle)) {
    const standing_interface* standing = find_standing_interface(candidate);
    const bool on_ground = standing != nullptr && (standing->flags & standing_interface::flag_standing) != 0;
    if (!on_ground) return false;
  }
  if (candidate->handle == q->side_targets[0] || candidate->handle == q->side_targets[1]) return false;
  return !(reject_lock_target && candidate->handle == q->lock_target);
}

}  // namespace


const service_default_declared lock_on_puppet_facing_declared{hero_world, "puppet_facing",
                                                              "the AI's own puppet facing state"};
const service_default_declared lock_on_combat_target_declared{hero_world, "combat_target_test",
                                                              "the combat states' own shared target test"};

hero_target_filter_scope::hero_target_filter_scope(entity_base* hero)
    : hero_(hero), interface_(hero_interface_of(hero)), outer_(innermost_filter_scope) {
  innermost_filter_scope = this;
}

hero_target_filter_scope::~hero_target_filter_scope() { innermost_filter_scope = outer_; }

bool hero_target_filter(entity_base* hero, entity_base* candidate) {
  const hero_target_filter_scope* scope = innermost_filter_scope;
  return target_passes(scope != nullptr && scope->hero_ == hero ? scope->interface_ : hero_interface_of(hero),
                       candidate, false);
}

bool hero_target_filter_not_lock_target(entity_base* hero, entity_base* candidate) {
  const hero_target_filter_scope* scope = innermost_filter_scope;
  return target_passes(scope != nullptr && scope->hero_ == hero ? scope->interface_ : hero_interface_of(hero),
                       candidate, true);
}

// ---- the targeting step ----

void quellan_dvx_player_interface::update_targeting(float dt) {
  {
    // Every search of the step reads one walk of the AI list. The lock is
    // held only while they run: the lock-on between them calls the HUD's
    // trackers and raises events, whose handlers may take locks (the damage
    // lock among them) that must come before the AI list's.
    ai_actor_snapshot_frame one_walk;
    {
      ai_actor_snapshot_scope locked;
      player_interface::update_targeting(dt);
    }
    update_target_timers(dt);
    update_soft_target(dt);
    update_current_target(dt);
    update_grab_target(dt);
    {
      ai_actor_snapshot_scope locked;
      choose_focus_target(0);
      choose_side_targets(dt);
    }
  }
  update_target_anim_params();
  update_attack_timers(dt);
}

void quellan_dvx_player_interface::update_soft_target(float dt) {
  if (combat_target == 0) return;
  combat_target_value -= dt;
  if (combat_target_value <= 0.0f) {
    set_soft_target(0, 4);
    return;
  }
  near_opponent = combat_target;
}

void quellan_dvx_player_interface::update_attack_timers(float dt) {
  update_webcast(dt);
  attack_timer_b = dt < attack_timer_b ? attack_timer_b - dt : 0.0f;
  attack_timer_c = dt < attack_timer_c ? attack_timer_c - dt : 0.0f;
  if (hit_list_timer > 0.0f) {
    hit_list_timer -= dt;
    // Landing on 0 ends the attack too: the timer would not run again, and
    // the list would outlive the attack.
    if (hit_list_timer <= 0.0f) {
      hit_list_timer = 0.0f;
      if (hit_list != nullptr) hit_list->clear();
    }
  }
}

// ---- current, soft, secondary and grab targets ----

void quellan_dvx_player_interface::set_current_target(entity_handle h) {
  if (h == current_target) return;
  on_target_changed(current_target, h, combat_target);
  zlock_time = 0.0f;
  current_target = h;
}

void quellan_dvx_player_interface::set_current_target_ex(entity_handle h) {
  if (h == current_target) return;
  const entity_handle old_target = current_target;
  set_current_target(h);
  if (h != 0)
    if (entity_base* hero = game_hero()) hero->raise_event(event_id::FOCUS_TARGET_ACQUIRED);
  mark_button_targeted(old_target, 0);
  mark_button_targeted(h, 1);
}

void quellan_dvx_player_interface::on_target_changed(entity_handle old_target, entity_handle new_target,
                                                     entity_handle other) {
  // The lock and threat entities keep a combat target record while they
  // are the hero's, so the cameras can frame them.
  combat_target_list_hold_record(old_target, new_target, other);
  if (entity_base_from_handle(new_target) == nullptr) return;
  if (hero_hud().find_tracker(new_target) != nullptr) return;
  entity_tracker* t = hero_hud().get_or_create_tracker(new_target, tracker_kind_by_relation);
  if (t != nullptr) hero_hud().set_tracker_targeting(t, true);
}

bool quellan_dvx_player_interface::is_valid_zlock_target(entity_handle h) {
  if (h == 0 || entity_base_from_handle(h) == nullptr) return false;
  entity_tracker* t = hero_hud().find_tracker(h);
  if (t == nullptr || !hero_hud().is_valid_tracker_target(t)) return false;
  if (reinterpret_cast<const line_info*>(line_record)->collided != 0) return true;
  const matrix4x4* camera = hero_world().camera_transform();
  vector3d at;
  if (camera == nullptr || !hero_hud().tracker_position(t, &at)) return false;
  // Only the world's geometry stands between: the target itself (and any
  // body on the way) does not hide it.
  line_info sight(vector3d{camera->m[3][0], camera->m[3][1], camera->m[3][2]}, at);
  return !sight.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_reject_all),
                                local_collision::shared_static_filter(
                                    local_collision::shared_static_filter_line_segment_test));
}

void quellan_dvx_player_interface::set_soft_target(entity_handle h, int32_t kind) {
  if (h != combat_target) {
    on_target_changed(combat_target, h, current_target);
    combat_target = h;
    combat_target_kind = kind;
  }
  // Setting the same target again starts its time afresh.
  combat_target_value = soft_target_timeout(h, kind);
}

void quellan_dvx_player_interface::set_secondary_target(entity_handle h, uint32_t a, uint32_t b) {
  secondary_target = h;
  if (h == 0) return;
  secondary_timer = 1.5f;
  secondary_words[0] = a;
  secondary_words[1] = b;
}

void quellan_dvx_player_interface::get_secondary_extra(uint32_t* a, uint32_t* b) const {
  if (a != nullptr) *a = secondary_words[0];
  if (b != nullptr) *b = secondary_words[1];
}

void quellan_dvx_player_interface::set_grab_target(entity_handle h) {
  grab_target = h;
  grab_time = 0.0f;
}

void quellan_dvx_player_interface::set_target_timer(bool on) {
  if (!on) {
    frame_timer = 0.0f;
    return;
  }
  const int32_t level = hero_hud().combat_level();
  float f = 0.5f;
  if (level > 0) {
    f = static_cast<float>(level - 1) / 10.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  }
  frame_timer = (1.0f - f) * 6.0f + f * 2.0f;
}

entity_handle quellan_dvx_player_interface::get_remembered_target(int32_t i) const {
  if (i == 0) return near_opponent;
  if (i == 1) return close_opponent;
  return 0;
}

// ---- target lists ----

entity_handle* quellan_dvx_player_interface::get_side_target(entity_handle* out, int32_t i) const {
  *out = i == 0 || i == 1 ? side_targets[i] : 0;
  return out;
}

void quellan_dvx_player_interface::get_target_list(entity_handle* out, int32_t n) const {
  if (out == nullptr) return;
  int32_t i = 0;
  if (lock_target != 0 && i < n) out[i++] = lock_target;
  for (entity_handle side : side_targets)
    if (i < n) out[i++] = side;
  while (i < n) out[i++] = 0;
}

void quellan_dvx_player_interface::get_target_list_b(entity_handle* out, int32_t n) const {
  if (out == nullptr) return;
  int32_t i = 0;
  if (i < n) out[i++] = throw_target;
  while (i < n) out[i++] = 0;
}

entity_handle* quellan_dvx_player_interface::get_target_or_base(entity_handle* out) const {
  // The base keeps no target of its own to fall back on.
  *out = current_target;
  return out;
}

// ---- webcast, hit list, steps ----

bool quellan_dvx_player_interface::is_webcasting_entity(entity_handle h) const {
  return (webcast_approach != 0 || webcast_result != 0) && h == webcast_target;
}

bool quellan_dvx_player_interface::is_in_hit_list(uint32_t v) const {
  return hit_list != nullptr && hit_list->contains(v);
}

void quellan_dvx_player_interface::add_to_hit_list(uint32_t v) {
  if (hit_list != nullptr) hit_list->add(v);
}

void quellan_dvx_player_interface::note_left_step() {
  combat_counters[0] += 1;
  combat_counters[1] = 0;
  step_weights[0] = 1.0f;
  step_weights[1] = 0.0f;
}

void quellan_dvx_player_interface::note_right_step() {
  combat_counters[1] += 1;
  combat_counters[0] = 0;
  step_weights[1] = 1.0f;
  step_weights[0] = 0.0f;
}

// ---- the timed collision switch ----

void quellan_dvx_player_interface::set_collision_restore(entity_handle h, float time) {
  if (entity_base_from_handle(h) == nullptr || !(time > 0.0f)) return;
  // One entity waits at a time: the earlier one collides again now.
  if (collision_restore_entity != 0) set_collides(collision_restore_entity, true);
  collision_restore_entity = h;
  set_collides(h, false);
  collision_restore_timer = time;
}

void quellan_dvx_player_interface::update_collision_restore(float dt) {
  if (!(collision_restore_timer > 0.0f)) return;
  collision_restore_timer -= dt;
  if (collision_restore_timer > 0.0f) return;
  collision_restore_timer = 0.0f;
  set_collides(collision_restore_entity, true);
  collision_restore_entity = 0;
}

void quellan_dvx_player_interface::cancel_collision_restore() {
  set_collides(collision_restore_entity, true);
  collision_restore_entity = 0;
  collision_restore_timer = 0.0f;
}

// ---- press phases, level gaps, travel ----

int32_t quellan_dvx_player_interface::step_button_phase(const game_control* control, int32_t& phase) {
  const bool down = control != nullptr && control->is_down(false);
  if (!down) {
    if (phase == 0) {
      phase = 1;
      return 1;
    }
    if (phase == 2) phase = 3;
    return 0;
  }
  if (phase == 1 || phase == 3) {
    phase = 2;
    return 2;
  }
  return 0;
}

float quellan_dvx_player_interface::reaction_scale_for_level_gap(float a, float b) {
  const float d = a - b;
  if (d < -3.5f) return 1.0f;
  if (d < -2.5f) return 0.7f;
  if (d < -1.5f) return 0.5f;
  if (d < -0.5f) return 0.4f;
  if (d < 0.5f) return 0.3f;
  if (d < 1.5f) return 0.25f;
  if (d < 2.5f) return 0.2f;
  if (d < 3.5f) return 0.1f;
  return 0.0f;
}

vector3d* quellan_dvx_player_interface::get_travel_heading(vector3d* out) const {
  *out = travel_heading;
  return out;
}

vector3d* quellan_dvx_player_interface::get_travel_velocity(vector3d* out) const {
  *out = travel_velocity;
  return out;
}

// ---- hands ----

void quellan_dvx_player_interface::reattach_web(web_line* w, float length, float speed, float rate) {
  if (w == nullptr) return;
  // TODO(hero): how the speed and the rate shape the pull onto the line is
  // not known (the web attachment operations take neither); the line is
  // readied again at its length.
  w->length_limit = length;
  w->begin_attach();
}

void quellan_dvx_player_interface::set_combat_camera(bool on) {
  if (!on) {
    combat_camera_timer = 0.0f;
    return;
  }
  const int32_t n = combat_target_list_count();
  // More enemies engaged, a shorter hold: the view frees up sooner in a
  // crowd where the best target changes often.
  const float w = n <= 0 ? 0.5f : std::clamp(static_cast<float>(n - 1) / 10.0f, 0.0f, 1.0f);
  combat_camera_timer = 6.0f + (2.0f - 6.0f) * w;
}
