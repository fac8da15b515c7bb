#include "ai/combat/moves/move_camera.h"

// A move with its own camera: while the move script answers that the shot
// is engaged, the game's animated camera plays it and the current camera is
// frozen, so that the script's "custom_camera" callback alone moves it. Only
// a fight with the hero in it takes the camera: two AI fighters never do.

#include <array>
#include <cstdint>

#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/moves/move_script.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/ai_job_types.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/time_interface.h"
#include "entity/model/services/game_state.h"

using namespace combat_detail;

namespace {

// The blend of the animated camera switched off at the end of a shot.
constexpr float camera_off_blend = 0.3f;
// The engaged callback's answer from which the shot is on.
constexpr float engaged_threshold = 0.5f;

// The move bits behind the seven attacker hints, in setter order.
struct move_bit {
  uint32_t word;
  uint32_t bit;
};
constexpr move_bit attacker_hint_bits[7] = {{5, 26}, {5, 25}, {5, 24}, {5, 23}, {5, 10}, {6, 0}, {6, 1}};

void set_camera_frozen(const combat_state* requester, bool frozen) {
  combat_hero().set_camera_frozen(requester, frozen);
}

void run_on(entity_base* e, time_interface_step step, const void* context) {
  if (e == nullptr) return;
  if (time_interface* t = time_interface_on_demand(e)) step(t, context);
}

}  // namespace

time_dilation_record hit_dilation_record(int32_t level) {
  static constexpr time_dilation_record levels[6] = {{0.15f, 0.125f, 0.0f, 0.0f, 0.0f}, {0.15f, 0.2f, 0.0f, 0.0f, 0.0f},
                                                     {0.15f, 0.25f, 0.0f, 0.0f, 0.0f},  {0.7f, 0.7f, 0.0f, 0.0f, 0.0f},
                                                     {0.5f, 0.5f, 0.0f, 0.0f, 0.0f},    {1.0f, 0.25f, 0.0f, 0.0f, 0.0f}};
  if (level >= 1 && level <= 6) return levels[level - 1];
  return {1.0f, -1.0f, 0.0f, 0.0f, 0.0f};
}

void combat_state::update_custom_camera(float dt, const combo_move_data* m, als_inode*, info_node*) {
  using namespace combat_anim_event;
  const bool camera_bound = callbacks[combat_callback::custom_camera] != -1;
  const bool engaged_bound = callbacks[combat_callback::custom_camera_engaged] != -1;

  if ((anim_events & (GAME_CAMERA_ON | GAME_CAMERA_OFF)) == 0 && camera_bound && engaged_bound) {
    float engaged = 0.0f;
    if (move_script_call call{this, combat_callback::custom_camera_engaged})
      call.number(dt).targets().values().run_for_number(&engaged);
    else
      engaged = engaged_threshold;  // the script is gone: the shot counts as engaged
    if (engaged < engaged_threshold && custom_camera_active != 0) anim_events |= GAME_CAMERA_OFF;
    if (engaged >= engaged_threshold && custom_camera_active == 0) anim_events |= GAME_CAMERA_ON;
  }

  // Only a shot that starts asks whether the hero takes part: the fighter
  // itself, or one of its targets.
  const auto hero_involved = [this] {
    actor* self = get_actor();
    if (self != nullptr && self->is_hero()) return true;
    for (entity_handle h : own_targets(*this)) {
      const entity_base* e = resolve(h);
      if (e != nullptr && e->is_hero()) return true;
    }
    return false;
  };

  if ((anim_events & GAME_CAMERA_ON) != 0) {
    if (hero_involved()) start_custom_camera(m);
  } else if ((anim_events & GAME_CAMERA_OFF) != 0) {
    // A script with only the camera callback ends its shot itself.
    if (!camera_bound || engaged_bound) stop_custom_camera();
  }

  if (!combat_hero().is_animated_camera_enabled()) custom_camera_active = 0;

  if (custom_camera_active != 0 && camera_bound) {
    if (move_script_instance_of(this) == nullptr) {
      set_camera_frozen(this, false);
      return;
    }
    if (move_flag(m, 3, 1)) {
      // The game camera goes on under the shot by one step of its own.
      set_camera_frozen(this, false);
      combat_hero().advance_camera(dt);
    }
    set_camera_frozen(this, true);
    move_script_call(this, combat_callback::custom_camera)
        .entity(game_current_camera())
        .number(dt)
        .targets()
        .values()
        .run();
    return;
  }
  set_camera_frozen(this, false);
}

void combat_state::stop_custom_camera() {
  if (custom_camera_active == 0) return;
  set_camera_frozen(this, false);
  combat_hero().set_animated_camera_enabled(false, 0, camera_off_blend, 0, 0, false);
  custom_camera_active = 0;
}

void combat_state::on_hit_dilation(event* e, uint32_t, uint32_t data) {
  combat_state* s = reinterpret_cast<combat_state*>(static_cast<uintptr_t>(data));
  if (e == nullptr || s == nullptr || s->hit_dilation_allowed == 0) return;
  // One event per hit that allowed it; this one still applies.
  if (s->single_hit_dilation != 0) s->hit_dilation_allowed = 0;
  int32_t level = 1;
  if (e->is_a(anim_event::mash_class_hash)) {
    const anim_event* a = static_cast<const anim_event*>(e);
    if (a->records != nullptr && a->record_count > 0) level = static_cast<int32_t>(a->records[0].value);
  }
  if (e->name == event_id::HIT_DILATION)
    s->apply_hit_dilation(level, hit_dilation_scope::fighter);
  else if (e->name == event_id::HIT_DILATION_WORLD)
    s->apply_hit_dilation(level, hit_dilation_scope::world);
  else if (e->name == event_id::HIT_DILATION_TARGET)
    s->apply_hit_dilation(level, hit_dilation_scope::targets);
}

void for_each_scope_time_interface(combat_state& state, int32_t scope, time_interface_step step, const void* context) {
  switch (scope) {
    case hit_dilation_scope::world:
      if (time_interface* t = ai_world().world_time_interface()) step(t, context);
      break;
    case hit_dilation_scope::fighter:
      run_on(state.get_actor(), step, context);
      break;
    case hit_dilation_scope::targets:
      for (entity_handle h : own_targets(state)) run_on(resolve(h), step, context);
      break;
    default:
      break;
  }
}

void set_scope_time_dilation(combat_state& state, int32_t scope, const time_dilation_record& record) {
  for_each_scope_time_interface(
      state, scope,
      [](time_interface* t, const void* r) { t->set_dilation(*static_cast<const time_dilation_record*>(r)); },
      &record);
}

void combat_state::apply_hit_dilation(int32_t level, int32_t scope) {
  set_scope_time_dilation(*this, scope, hit_dilation_record(level));
}

void combat_state::publish_attacker_move_flags(float, const combo_move_data* m, als_inode*, info_node*) {
  actor* self = get_actor();
  if (m == nullptr || self == nullptr) return;
  // Whether the hero is the first target comes before the interface lookup:
  // a fighter without a target, the commonest case, asks for no interface.
  const entity_handle first = own_first_target(*this);
  entity_base* hero = first != 0 ? game_hero() : nullptr;
  if (hero == nullptr || hero->handle != first || player_interface_of(self) != nullptr) return;
  std::array<bool, 7> hints;
  for (int i = 0; i < 7; ++i) hints[i] = m->flag(attacker_hint_bits[i].word, attacker_hint_bits[i].bit);
  // Every fighter attacking the hero sets all seven: they land in the
  // frame's order of fighters, so a run replays whichever worker ran whom.
  ai_write_in_core_order([handle = hero->handle, hints] {
    if (entity_base* e = resolve(handle)) combat_hero().set_attacker_move_hints(e, hints.data());
  });
}
