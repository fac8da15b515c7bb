// The attack's press detection inside the animation's input window, the
// target search and scoring, and the forced start.

#include "hero/player_interface/attacks/plr_combat_attack.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/measures/entity_position.h"
#include "hero/cameras/game_axis.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/player/player_interface.h"

namespace {

// A press this frame, or a release before the press delay ran out.
constexpr uint16_t press_bits = game_control::flag_pressed | game_control::flag_let_go_early;
constexpr uint16_t disable_bits = game_control::flag_disabled | game_control::flag_disabled_2;

constexpr float threshold = 0.0001f;
constexpr uint32_t search_last_argument = 20;
constexpr uint32_t mask_changes_search = 0x8000;

bool shows_press(const game_control* c) {
  return c != nullptr && (c->flags & disable_bits) == 0 && (c->flags & press_bits) != 0;
}

entity_base* resolve(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

entity_base* hero_of(const player_interface* pi) { return pi != nullptr ? pi->owner : nullptr; }

vector3d world_row(const entity_base* e, int row) {
  if (e == nullptr || e->world_po == nullptr) return row == 1 ? vector3d{0, 1, 0} : vector3d{0, 0, 1};
  const float* r = e->world_po->m[row];
  return vector3d{r[0], r[1], r[2]};
}

float stick(const player_interface* pi, vector3d* direction) { return plr_combat_attack_movement_axis(pi, direction); }

// The AI core's lists are guarded by the global AI lock, the second of the
// process-wide recursive locks.
recursive_lock* ai_lists_lock() { return &global_recursive_locks[1]; }

float anim_time(als_inode* anim) { return anim != nullptr ? anim->get_layer_anim_cycle_time(0) : 0.0f; }

// Ranks such candidates far below full scores: under the threshold unless
// the full score exceeds 19.
float reduced_score(float s) { return static_cast<float>((static_cast<double>(s) + 1.0) * 0.05 - 0.9999); }

// What the radius query's walk met in the current search, for the AI walk:
// an actor it listed is taken without repeating the test the query has just
// passed it on (same centre, radius and flags, under the same hold of the
// damage lock), one it refused is skipped for the same reason, and only one
// it did not meet is tested. One word per handle slot holds the search's
// serial and the query's answer, so nothing is cleared between searches: a
// new serial makes every older word stale. Only an entity that its own
// handle resolves to is marked or read, so no two share a word.
class query_marks {
 public:
  enum answer : uint32_t { unmet = 0, listed = 1, refused = 2 };

  void begin() {
    if (words_.empty()) words_.assign(entity_handle_index_mask + 1, 0);
    if (++serial_ == serial_limit) {
      std::fill(words_.begin(), words_.end(), 0);
      serial_ = 1;
    }
  }
  void mark(const entity_base* e, answer how) {
    if (owns_handle(e)) words_[e->handle & entity_handle_index_mask] = serial_ << 2 | how;
  }
  answer of(const entity_base* e) const {
    if (!owns_handle(e)) return unmet;
    const uint32_t w = words_[e->handle & entity_handle_index_mask];
    return w >> 2 == serial_ ? static_cast<answer>(w & 3) : unmet;
  }

 private:
  static constexpr uint32_t serial_limit = 1u << 30;
  static bool owns_handle(const entity_base* e) {
    return e->handle != 0 && entity_from_handle(e->handle) == static_cast<const keld_base*>(e);
  }
  std::vector<uint32_t> words_;
  uint32_t serial_ = 0;
};

}  // namespace

bool player_has_target(plr_combat_attack* attack, player_interface* pi, bool check_allowed) {
  return attack->has_target(pi, check_allowed);
}

namespace {

}  // namespace

float plr_combat_attack_movement_axis(const player_interface* pi, vector3d* world_direction) {
  const player_axis_control* control = pi != nullptr ? pi->axis_controls[0] : nullptr;
  if (control == nullptr) return 0.0f;
  if (world_direction != nullptr) *world_direction = control->ground_direction;
  return control->magnitude;
}

als_inode* plr_hero_anim_node(player_interface* pi) {
  ai_core* core = ai_core_of(hero_of(pi));
  info_node* module = core != nullptr ? core->get_inode(10) : nullptr;
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

plr_combat_attack::plr_combat_attack() : tag(0) {
  allow_without_target = held = close_in_when_still = ties_win = 0;
  up = vector3d{0, 1, 0};
  targets = nullptr;
  init();
}

plr_combat_attack::~plr_combat_attack() { release_targets(); }

void plr_combat_attack::post_unmash() {
  // A loaded image holds no list: the word is whatever the data gave.
  targets = nullptr;
  init();
}

void plr_combat_attack::release_members() { release_targets(); }

void plr_combat_attack::init() {
  release_targets();
  targets = new target_list();
  control = nullptr;
  press_time = -1.0f;
  facing.set_zero();
  target_mask = 0;
  cone_cosine = 0.5f;
  elevation_limit = -1.1f;
  min_distance = 0.0f;
  max_distance = 6.0f;
  min_height = -5.0f;
  max_height = 5.0f;
  allow_without_target = 0;
  held = 0;
  close_in_when_still = 1;
  ties_win = 0;
}

void plr_combat_attack::configure(game_control* button, bool allow_without, uint32_t mask, float min_dist,
                                  float max_dist, float cone, float min_h, float max_h, float elevation,
                                  bool close_in, bool ties) {
  control = button;
  allow_without_target = allow_without ? 1 : 0;
  target_mask = mask;
  min_distance = min_dist;
  max_distance = max_dist;
  cone_cosine = cone;
  min_height = min_h;
  max_height = max_h;
  elevation_limit = elevation;
  close_in_when_still = close_in ? 1 : 0;
  ties_win = ties ? 1 : 0;
  reset();
}

void plr_combat_attack::release_targets() {
  delete targets;
  targets = nullptr;
}

void plr_combat_attack::reset() {
  press_time = -1.0f;
  facing.set_zero();
  if (targets != nullptr) targets->clear();
  held = 0;
}

bool plr_combat_attack::evaluate(int32_t roster_index, player_interface* pi, als_inode* anim, float dt,
                                 float* best_press_time, int32_t current_index, plr_combat_attack* current) {
  static_cast<void>(dt);
  static_cast<void>(current_index);
  bool r = false;
  if ((control == nullptr && roster_index != plr_attack_forced_index) || !is_allowed(pi)) {
    reset();
  } else if (control != nullptr && shows_press(control)) {
    press_time = -1.0f;
    const float t = anim_time(anim);
    if (t >= get_window_begin(roster_index, pi, anim) && t <= get_window_end(roster_index, pi, anim)) {
      r = find_targets(pi, nullptr, true, true);
      held = control->is_down(false) ? 1 : 0;
      press_time = t;
    }
  } else if (press_time >= 0.0f) {
    if (control == nullptr || !control->is_down(false)) held = 0;
    if (roster_index == plr_attack_forced_index) {
      r = refresh_targets(pi);
      if (!r) reset();
    } else if (!has_targets()) {
      r = find_targets(pi, nullptr, true, true);
    } else {
      vector3d f, u;
      const bool turned = stick(pi, nullptr) > 0.5f && vector3d_dot(*get_facing(&f, pi, nullptr), facing) < 0.85f;
      const bool tilted = vector3d_dot(*get_up(&u, pi, nullptr), up) < 0.85f;
      r = turned || tilted ? find_targets(pi, nullptr, true, true) : refresh_targets(pi);
    }
  }
  if (!r && allow_without_target == 0) return false;

  const float x = press_time;
  const float b = *best_press_time;
  if (x < 0.0f) return false;
  bool lead;
  if (ties_win != 0)
    lead = x >= b || (r && current != nullptr && x >= b - 0.01f);
  else
    lead = x > b || (r && current != nullptr && x > b - 0.01f && !current->has_targets());
  if (!lead) return false;
  *best_press_time = x;
  return true;
}

bool plr_combat_attack::has_target(player_interface* pi, bool check_allowed) {
  return find_targets(pi, nullptr, false, check_allowed);
}

bool plr_combat_attack::find_targets(player_interface* pi, const vector3d* direction, bool collect,
                                     bool check_allowed) {
  if (collect && targets != nullptr) targets->clear();
  if (check_allowed && !is_allowed(pi)) return false;

  const bool moving =
      direction != nullptr ? direction->length_squared() > threshold : stick(pi, nullptr) > threshold;
  const float saved_min = min_distance;
  if (close_in_when_still != 0 && !moving && pi->get_state_id() != hero_state_combat) min_distance = -2.0f;

  get_facing(&facing, pi, direction);
  get_up(&up, pi, direction);

  bool found = false;
  target_list hits;
  entity_base* hero = hero_of(pi);

  entity_handle preferred = pi->get_preferred_attack_target(this);
  target_hit_info first = target_hit_info_for(preferred);
  float s;
  if (resolve(preferred) != nullptr && (s = score_target(&first, pi, 0)) > threshold) {
    found = true;
    first.value = s;
    if (collect) hits.push_back(first);
  } else {
    // Damage lock first: the damage path tells the AI of hits under it, so
    // a search that took the list lock first could deadlock with it. A
    // caller that already holds the list lock finds nothing rather than
    // risk that.
    if (!damage_lock_order_allows_entry()) {
      debug_printf("plr_combat_attack: target search under the AI actor-list lock refused\n");
      min_distance = saved_min;
      return false;
    }
    damage_lock_enter();
    recursive_lock_enter(ai_lists_lock());
    const vector3d at = entity_abs_position(hero);
    const float h = std::max(std::fabs(min_height), std::fabs(max_height));
    const float radius = std::sqrt(h * h + max_distance * max_distance);
    const uint32_t query = ((target_mask & mask_changes_search) | 0x81800u) >> 11;
    // Used only under the damage lock; kept to spare the allocations of
    // each search.
    static std::vector<entity_base*> refused;
    static std::vector<entity_base*> plain;
    static query_marks met;
    plain.clear();
    met.begin();
    // The victims are split before any score is asked: scoring may run
    // queries of its own, which refill the victim list.
    if (damage_radius_query(at, radius, query, &refused) > 0)
      for (damage_interface* d : damage_victim_list()) {
        entity_base* e = d != nullptr ? d->owner : nullptr;
        if (e == nullptr) continue;
        if (ai_core_of(e) == nullptr)
          plain.push_back(e);
        else
          met.mark(e, query_marks::listed);
      }
    for (entity_base* e : refused) met.mark(e, query_marks::refused);

    // One walk: with collect off it stops at its first hit.
    auto consider = [&](entity_base* e) {
      target_hit_info hit = target_hit_info_for(e->handle);
      const float score = score_target(&hit, pi, 0);
      if (score <= threshold) return false;
      found = true;
      hit.value = score;
      if (collect) hits.push_back(hit);
      return !collect;
    };
    for (ai_core_list* list : {&ai_active_list, &ai_light_list}) {
      for (ai_core_link* l = list->head; l != nullptr; l = l->next) {
        actor* a = l->core != nullptr ? l->core->get_actor() : nullptr;
        if (a == nullptr) continue;
        const query_marks::answer said = met.of(a);
        if (said == query_marks::refused) continue;
        if (said == query_marks::unmet) {
          // Not filed where the query looked: only the test itself tells.
          const damage_interface* d = damage_interface_of(a);
          if (d == nullptr || !d->matches_query(at, radius, query)) continue;
        }
        if (consider(a)) break;
      }
    }
    for (entity_base* e : plain)
      if (consider(e)) break;
    damage_lock_leave();
    recursive_lock_release(ai_lists_lock());
  }

  if (collect && !hits.empty() && targets != nullptr) {
    // Stable: equal scores keep the walk's order, so runs repeat.
    if (hits.size() > 1)
      std::stable_sort(hits.begin(), hits.end(), target_hit_info_ranks_before);
    targets->insert(targets->end(), hits.begin(), hits.end());
  }
  min_distance = saved_min;
  return found;
}

bool plr_combat_attack::refresh_targets(player_interface* pi) {
  if (targets == nullptr) return false;
  if (!is_allowed(pi) && pi->get_state_id() != hero_state_combat) {
    targets->clear();
  } else {
    targets->erase(std::remove_if(targets->begin(), targets->end(),
                                  [&](const target_hit_info& t) { return !keeps_target(&t, pi); }),
                   targets->end());
  }
  return !targets->empty();
}

bool plr_combat_attack::is_fresh_press(player_interface* pi, float dt) {
  if (press_time < 0.0f) return false;
  if (held != 0) return true;
  if (shows_press(control)) return true;
  if (dt <= threshold) return false;
  als_inode* anim = plr_hero_anim_node(pi);
  return anim != nullptr && anim_time(anim) - press_time <= dt;
}

void plr_combat_attack::start_with_targets(player_interface* pi, const target_list& list, uint32_t tag_value) {
  reset();
  als_inode* anim = plr_hero_anim_node(pi);
  if (anim == nullptr) {
    // The press time is an animation time: without the node there is none
    // to give, and a pending attack with a made-up time would win the roster.
    debug_printf("plr_combat_attack: forced start without an animation node\n");
    return;
  }
  press_time = anim_time(anim);
  held = 0;
  tag = tag_value;
  get_facing(&facing, pi, nullptr);
  get_up(&up, pi, nullptr);
  if (targets != nullptr) targets->insert(targets->end(), list.begin(), list.end());
}

void plr_combat_attack::start_with_target(player_interface* pi, const target_hit_info& hit, uint32_t tag_value) {
  target_list one;
  if (hit.handle != 0) one.push_back(hit);
  start_with_targets(pi, one, tag_value);
}

vector3d* plr_combat_attack::get_facing(vector3d* out, player_interface* pi, const vector3d* direction) {
  entity_base* hero = hero_of(pi);
  const vector3d u = vector3d_unit(world_row(hero, 1));
  vector3d f;
  vector3d axis{0, 0, 0};
  if (direction != nullptr)
    f = *direction;
  else if (stick(pi, &axis) > threshold)
    f = axis;
  else
    f = world_row(hero, 2);
  f = vector3d_unit(f);
  if (std::fabs(vector3d_dot(f, u)) >= 0.9999f) {
    f = vector3d_unit(world_row(hero, 2));
    if (std::fabs(vector3d_dot(f, u)) >= 0.9999f) f = vector3d_unit(world_row(hero, 1));
  }
  matrix4x4 frame;
  frame.set_from_facing_up(f, u, vector3d{0, 0, 0});
  *out = vector3d{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
  return out;
}

vector3d* plr_combat_attack::get_up(vector3d* out, player_interface* pi, const vector3d* direction) {
  static_cast<void>(direction);
  *out = vector3d_unit(world_row(hero_of(pi), 1));
  return out;
}

float plr_combat_attack::score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) {
  static const uint32_t maintain = hero_startup_hash(hero_startup_name::maintain_current_target).value;
  entity_base* e = resolve(hit->handle);
  if (e == nullptr) return -1.0f;
  if (pi->get_state_id() == hero_state_combat) {
    als_inode* anim = plr_hero_anim_node(pi);
    if (anim != nullptr && anim->get_int_param(maintain, 0, 0, nullptr) != 0)
      return pi->is_combat_target(hit->handle) ? 1.0f : -1.0f;
  }
  entity_base* hero = hero_of(pi);
  const uint32_t mask = mask_override != 0 ? mask_override : target_mask;
  // The sight test waits for the ranked candidates (hero_attack_rating_mask).
  const float s = target_search_results::collect(hit, hero, entity_abs_position(hero), facing, up, min_distance,
                                                 max_distance, min_height, max_height, cone_cosine,
                                                 elevation_limit, hero_attack_rating_mask(mask), nullptr, nullptr, 0,
                                                 search_last_argument);
  if (s == -1.0f) return s;
  const bool has_ai = ai_core_of(e) != nullptr;
  if ((mask & mask_changes_search) != 0 && e->is_actor() && !e->is_alive() && !pi->is_combat_target(hit->handle))
    return has_ai ? reduced_score(s) : -1.0f;
  if (has_ai || (e->flags & entity_base::flag_special_target) != 0) return s;
  return reduced_score(s);
}

bool plr_combat_attack::keeps_target(const target_hit_info* hit, player_interface* pi) {
  entity_base* hero = hero_of(pi);
  entity_base* e = resolve(hit->handle);
  return e != nullptr && e != hero &&
         is_valid_target(hero, hit, target_mask, 0, search_last_argument);
}

float plr_combat_attack::get_window_begin(int32_t roster_index, player_interface* pi, als_inode* anim) {
  static const uint32_t begin = hero_startup_hash(hero_startup_name::combat_button_begin_time).value;
  if (anim == nullptr) return 0.0f;
  return anim->get_float_param_or_default(begin, 0, 0.0f, nullptr);
}

float plr_combat_attack::get_window_end(int32_t roster_index, player_interface* pi, als_inode* anim) {
  static const uint32_t end = hero_startup_hash(hero_startup_name::combat_button_end_time).value;
  if (anim == nullptr) return 0.0f;
  return anim->get_float_param_or_default(end, 0, anim->get_layer_anim_duration(0), nullptr);
}

void bind_plr_combat_attack_mash_class() { mash_bind_class<plr_combat_attack>(); }

