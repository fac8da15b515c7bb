// The webcast approach's frame. It runs first in the attack-timer step, so
// the attack timer B it reads is the one the webcast move set this frame,
// before the step counts it down.
#include "hero/interface/moves/hero_webcast.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "core/base/stub_log.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/model/measures/entity_position.h"
#include "hero/interface/hero_als.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"

namespace {

// The three presses, in the order of the phase words and the branch codes:
// light melee, heavy melee, grapple.
constexpr int32_t press_commands[3] = {28, 29, 39};
// No approach runs: a phase that step_button_phase never moves.
constexpr int32_t phase_idle = 4;

// Closer than this without a press, the approach reaches its junction (or
// the countering target strikes first).
constexpr float near_distance = 1.5f;
// Within this the strike lands before any junction.
constexpr float contact_distance = 1.0f;
// The outer edge of the counter approach's window.
constexpr float counter_far = 7.0f;
// The windows are counted in frames of a 30 Hz game.
constexpr float frames_per_second = 30.0f;

// The module of an actor's AI whose "blocked_attack_types" word lists the
// strikes it shrugs off: 0x100 the normal hit, 0x200 the critical one.
constexpr uint32_t ai_inode_basic_kind = 36;
constexpr uint32_t blocks_normal_hit = 0x100;
constexpr uint32_t blocks_critical_hit = 0x200;

// The result codes, which are also the offsets of their animation values
// from WEBCAST_APPROACH_UNRESOLVED.
enum : int32_t {
  result_unresolved = 0,
  result_junction = 1,
  result_normal_hit = 2,
  result_critical_hit = 3,
  result_blocked = 4,
  result_countered = 5,
};
enum : int32_t {
  approach_none = 0,
  approach_closing = 1,
  approach_missed = 2,
  approach_struck = 3,
  approach_after_junction = 4,
};
enum : int32_t { style_ordinary = 0, style_far_press_countered = 1, style_counter = 2 };

static_assert(als_param_id::WEBCAST_APPROACH_UNRESOLVED == 64);
static_assert(als_param_id::WEBCAST_APPROACH_FAIL_COUNTER == 64 + result_countered);
static_assert(als_param_id::WEBCAST_APPROACH_INPUT_BRANCH == 70);
static_assert(als_param_id::WEBCAST_APPROACH_DISABLE_SYNC == 73);

// A named integer of the hero's animation logic (layer 0); 0 without it.
bool als_flag(const als_inode* als, const char* text, uint32_t& hash) {
  if (hash == 0) hash = compute_string_hash(text);
  return als != nullptr && als->get_int_param(hash, 0, 0, nullptr) != 0;
}

damage_interface* damage_of_conglomerate(entity_base* e) {
  return e != nullptr && e->is_conglomerate() ? damage_interface_of(e) : nullptr;
}

// The strikes the target's AI blocks: A is the normal hit, B the critical.
void blocked_strikes(entity_base* target, bool& a, bool& b) {
  a = b = true;
  if (target == nullptr || !target->is_actor()) return;
  ai_core* core = ai_core_of(target);
  const info_node* module = core != nullptr ? core->get_inode(ai_inode_basic_kind) : nullptr;
  if (module == nullptr) return;
  static const uint32_t blocked_attack_types = compute_string_hash("blocked_attack_types");
  const uint32_t bits = static_cast<uint32_t>(module->params().get_int(blocked_attack_types, 0, nullptr));
  if ((bits & blocks_normal_hit) != 0) a = false;
  if ((bits & blocks_critical_hit) != 0) b = false;
}

void start_effect_on(entity_base* target, const char* name) {
  if (target == nullptr) return;
  target->add_ise_effect_on(string_hash(name), string_hash());
}

// Raises the abort events, ends an approach the hero left, and writes the
// approach's animation values.
void feed_animation(quellan_dvx_player_interface& q, entity_base* hero, als_inode* als) {
  static uint32_t bailout = 0;
  const bool bail = als_flag(als, "webcast_bailout", bailout);
  if (bail && hero != nullptr) {
    hero->raise_event(event_id::WEBCAST_ABORTED);
    if (q.webcast_approach != approach_none && q.approach_counter == style_counter)
      hero->raise_event(event_id::WEBCAST_COUNTER_ABORTED);
  }
  const bool in_combat = q.state_id == hero_state_combat;
  if (!in_combat || bail) {
    q.webcast_approach = approach_none;
    for (int32_t& phase : q.webcast_button_phases) phase = phase_idle;
  }

  const uint32_t first = als_param_id::WEBCAST_APPROACH_UNRESOLVED;
  if (q.attack_timer_b > 0.0f) {
    for (int32_t i = result_unresolved; i <= result_countered; ++i) als->set_float_param(first + i, 0.0f, 0);
    als->set_float_param(als_param_id::WEBCAST_APPROACH_DISABLE_SYNC, 0.0f, 0);
    als->set_float_param(als_param_id::WEBCAST_APPROACH_INPUT_BRANCH, static_cast<float>(q.webcast_branch), 0);
    // A result outside the codes lights nothing rather than a neighbour.
    if (q.webcast_result >= result_unresolved && q.webcast_result <= result_countered)
      als->set_float_param(first + static_cast<uint32_t>(q.webcast_result), 1.0f, 0);
  } else {
    for (int32_t i = result_junction; i <= result_countered; ++i) als->set_float_param(first + i, 0.0f, 0);
    als->set_float_param(first, 1.0f, 0);
  }

  if (!in_combat || q.webcast_approach == approach_none) {
    entity_base* engaged = entity_base_from_handle(q.get_lock_target());
    if (engaged == nullptr) engaged = entity_base_from_handle(q.get_webcast_target());
    if (engaged != nullptr && hero != nullptr) {
      if (damage_interface* d = damage_interface_of(engaged)) {
        q.webcast_counter_chance = d->get_webcast_counter_chance();
        q.webcast_sync_enabled = d->is_webcast_sync_enabled() ? 1 : 0;
      } else {
        q.webcast_counter_chance = 0.0f;
        q.webcast_sync_enabled = 0;
      }
      vector3d n = vector3d_sub(entity_abs_position(engaged), entity_abs_position(hero));
      const float len = std::sqrt(vector3d_dot(n, n));
      // On top of the hero there is no direction to speak of.
      n = len > 0.0f ? vector3d{n.x / len, n.y / len, n.z / len} : vector3d{0.0f, 0.0f, 0.0f};
      const matrix4x4& po = *hero->world_po;
      const vector3d x_axis{po.m[0][0], po.m[0][1], po.m[0][2]};
      const vector3d y_axis{po.m[1][0], po.m[1][1], po.m[1][2]};
      const float up = vector3d_dot(n, y_axis);
      const float side = vector3d_dot(n, x_axis);
      // 0.5: within 60 degrees of the axis.
      q.webcast_direction = up > 0.5f ? 3 : up < -0.5f ? 4 : side > 0.5f ? 2 : side < -0.5f ? 1 : 0;
    } else {
      q.webcast_direction = 0;
    }
  }

  als->set_float_param(als_param_id::WEBCAST_APPROACH_DISABLE_SYNC, q.webcast_sync_enabled == 0 ? 1.0f : 0.0f, 0);
  als->set_float_param(als_param_id::WEBCAST_APPROACH_COUNTER_PCT, q.webcast_counter_chance, 0);
  als->set_float_param(als_param_id::WEBCAST_APPROACH_DIR, static_cast<float>(q.webcast_direction), 0);
}

// After a strike the step counts fade: each side's weight runs down and the
// counts go when it is spent. A missed approach clears them at once; they
// stay while the hero is closing in or an attack's hit list runs.
void decay_steps(quellan_dvx_player_interface& q, float dt) {
  int32_t* steps = q.combat_counters;
  float* weights = q.step_weights;
  auto clear = [&] {
    steps[0] = steps[1] = 0;
    weights[0] = weights[1] = 0.0f;
  };
  if (q.webcast_approach == approach_missed) {
    clear();
    return;
  }
  if (q.webcast_approach == approach_closing || q.webcast_approach == approach_after_junction ||
      q.hit_list_timer > 0.0f)
    return;
  for (int32_t side = 0; side < 2; ++side) {
    if (steps[side] == 0) continue;
    weights[side] -= dt;
    if (weights[side] < 0.0f) clear();
  }
}

}  // namespace

float webcast_blend3(float t, float a, float b, float c) {
  if (t <= 0.5f) return a + (b - a) * (2.0f * t);
  return b + (c - b) * (2.0f * t - 1.0f);
}

void quellan_dvx_player_interface::update_webcast(float dt) {
  entity_base* hero = owner;
  als_inode* als = hero_als_of(hero);
  const int32_t previous_range = webcast_range;
  webcast_range = 0;
  approach_norm_to_crit_percent = 0.0f;
  int32_t& style = approach_counter;

  bool decided = false;  // the frame's approach step is done: on to the animation
  if (webcast_approach == approach_none && attack_timer_b > 0.0f) {
    webcast_result = result_unresolved;
    webcast_approach = approach_closing;
    webcast_branch = 1;
    style = style_ordinary;
    float level = 0.0f;
    entity_base* target = entity_base_from_handle(get_webcast_target());
    if (damage_interface* d = damage_of_conglomerate(target)) {
      level = d->get_webcast_level();
      style = static_cast<int32_t>(d->get_webcast_style());
      static uint32_t counter_attack = 0;
      if (als_flag(als, "approach_counter_attack", counter_attack)) {
        style = style_counter;
        create_ise_interface_on_demand(target);
        start_effect_on(target, "ise_webcast_approach_counter");
        hero_hud().note_target(get_webcast_target(), 1);
      }
    }
    const float scale = reaction_scale_for_level_gap(5.0f, level);
    webcast_level = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
    if (style == style_counter) {
      webcast_window_a = webcast_window_b = 0.0f;
    } else {
      webcast_window_a = webcast_blend3(webcast_level, 8.0f, 6.0f, 3.0f) / frames_per_second;
      webcast_window_b = webcast_blend3(webcast_level, 3.0f, 2.0f, 1.0f) / frames_per_second;
    }
    // A press already held when the approach starts must be let go and
    // made again.
    for (int32_t i = 0; i < 3; ++i) {
      const game_control* c = get_logical_control(press_commands[i]);
      webcast_button_phases[i] = c != nullptr && c->is_down(false) ? 0 : 1;
    }
    decided = true;
  }

  if (!decided && (webcast_approach == approach_closing || webcast_approach == approach_after_junction)) {
    set_grab_target(get_webcast_target());
    if (webcast_approach == approach_after_junction) {
      webcast_window_a -= dt;
      webcast_window_b -= dt;
    } else {
      static uint32_t force_junction = 0;
      if (als_flag(als, "force_junction", force_junction)) {
        webcast_approach = approach_after_junction;
        webcast_result = result_junction;
      }
    }
    entity_base* target = entity_base_from_handle(get_webcast_target());
    if (webcast_window_a < 0.0f) {
      // The time after the junction ran out.
      webcast_approach = approach_missed;
      webcast_result = style == style_counter ? result_countered : result_blocked;
      decided = true;
    } else if (attack_timer_b > 0.0f && target != nullptr) {
      // Without a distance there is nothing to range or strike at: the
      // presses wait for a frame that has one.
      const float d = get_target_distance(get_webcast_target());
      const float level = webcast_level;
      const float b = webcast_blend3(level, 5.0f, 4.0f, 3.0f);
      const float c = webcast_blend3(level, 12.0f, 15.0f, 25.0f);
      const float c2 = webcast_blend3(level, 3.5f, 3.5f, 1.5f);
      const bool critical_open = webcast_window_b > 0.0f;
      if (style == style_far_press_countered) {
        if (d <= contact_distance)
          webcast_range = 1;
        else if (d <= b)
          webcast_range = critical_open ? 2 : 1;
      } else if (style == style_counter) {
        if (c2 <= d && d <= counter_far) {
          if (previous_range != 2 && interface_table_has_ise(target))
            start_effect_on(target, "ise_webcast_counter_reversal");
          webcast_range = 2;
        }
      } else if (d <= contact_distance) {
        webcast_range = critical_open ? 2 : 1;
      } else if (d <= b) {
        webcast_range = 1;
        approach_norm_to_crit_percent = (b - d) / (b - contact_distance);
      }

      int32_t r[3];
      for (int32_t i = 0; i < 3; ++i)
        r[i] = step_button_phase(get_logical_control(press_commands[i]), webcast_button_phases[i]);
      const int32_t m = std::max(r[0], std::max(r[1], r[2]));

      if (m <= 0) {
        if (d < near_distance) {
          if (style == style_counter) {
            webcast_approach = approach_missed;
            webcast_result = result_countered;
          } else {
            webcast_result = result_junction;
            webcast_approach = approach_after_junction;
          }
        }
      } else if (m == 2) {
        webcast_branch = r[0] == 2 ? 0 : (r[1] == 2 ? 1 : 2);
        bool a = true, bb = true;
        blocked_strikes(target, a, bb);
        const int32_t critical_or_normal = critical_open ? result_critical_hit : result_normal_hit;
        auto settle = [&](int32_t result, int32_t approach) {
          webcast_result = result;
          webcast_approach = approach;
        };
        if (style == style_ordinary) {
          if (d < contact_distance && bb)
            settle(critical_or_normal, approach_struck);
          else if (d < b && a)
            settle(result_normal_hit, approach_struck);
          else if (d < c)
            settle(result_blocked, approach_missed);
        } else if (style == style_far_press_countered) {
          if (d < contact_distance && a)
            settle(result_normal_hit, approach_struck);
          else if (d < b && bb)
            settle(critical_or_normal, approach_struck);
          else if (d < c)
            settle(result_countered, approach_missed);
        } else if (style == style_counter) {
          if (c2 <= d && d <= counter_far) {
            settle(result_critical_hit, approach_struck);
            if (hero != nullptr) hero->raise_event(event_id::WEBCAST_COUNTER_COUNTERED);
          } else if (d < c2) {
            settle(result_countered, approach_missed);
          }
        }
      }
    }
  }

  if (!decided && (webcast_approach == approach_missed || webcast_approach == approach_struck) &&
      attack_timer_b <= 0.0f) {
    webcast_approach = approach_none;
    for (int32_t& phase : webcast_button_phases) phase = phase_idle;
    webcast_sync_enabled = 1;
  }

  // Without the hero's animation logic there is nothing to feed, and
  // nothing to end the approach on leaving combat either.
  if (als != nullptr) feed_animation(*this, hero, als);
  decay_steps(*this, dt);
}
