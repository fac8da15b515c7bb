/*
 * Runs a wandering pedestrian's behaviour states frame by frame. The states share the ped's wander
 * module, looked up through the core in each call and tested for null before use. They steer one
 * another through its flag bits, its stored watch destination, reaction and manual category, and
 * through the exit code that frame_advance returns. Wandering renews targets and navigation until
 * a flag or a failed walk yields a code; the state entered next uses up the request that caused
 * it, so that wandering does not send the ped straight back.
 */
#include "ai/civilian/ped_states.h"

#include <cstdlib>
#include <initializer_list>

#include "ai/aiming/aim_util_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr float turn_rate = 5.0f;
constexpr float watch_check_interval = 0.25f;

constexpr uint32_t wander_inode_name = mash_name_hash("ai_wander_inode");
constexpr uint32_t civilian_inode_name = mash_name_hash("ai_civilian_inode");
constexpr uint32_t car_inode_name = mash_name_hash("ai_car_inode");
constexpr uint32_t als_inode_name = mash_name_hash("als_inode");

ai_wander_inode* wander_of(const enhanced_state& s) { return find_wander_module(s.get_ai_core()); }

// A null entity gives the world origin, so without a hero the watch destinations below become (0,
// 0, 0).
vector3d position_of(const entity_base* e) {
  vector3d p(0, 0, 0);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

// The hero lies farther than `range` from the actor (no hero: far away).
bool hero_farther_than(const actor* a, float range) {
  const entity_base* hero = wander_hero();
  return hero == nullptr || vector3d_distance(position_of(a), position_of(hero)) > range;
}

// Adding uniquely keeps a name that the base class has already listed from appearing twice.
void require(std::vector<uint32_t>& list, std::initializer_list<uint32_t> names) {
  for (uint32_t n : names) string_hash_list_add_unique(list, n);
}

void raise_on(actor* a, const char* name) {
  if (a != nullptr) a->raise_event(string_hash(name).value);
}

}  // namespace

// ---- wander_state ----

void wander_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                            uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  if (ai_core* core = get_ai_core())
    if (ai_civilian_inode* civilian = as_civilian_module(core->get_inode(17))) civilian->set_wandering();
  // TODO(weapons): the card interfaces' deferred release (interface 15):
  // what the card interface keeps to release is not known.
  ai_wander_inode* w = wander_of(*this);
  if (w == nullptr) return;
  // dodge_car_state and manual_state set SKIP_STEP on entry, so a ped coming back from either goes
  // on without the restart while the bit holds.
  if (!w->has(wander_flag::SKIP_STEP)) w->restart();
  w->next_target();
  w->start_navigation();
  w->set_bits(wander_flag::IN_WANDER_STATE);
}

void wander_state::deactivate(const state_graph_node* next) {
  enhanced_state::deactivate(next);
  if (ai_wander_inode* w = wander_of(*this)) w->clear_bits(wander_flag::IN_WANDER_STATE);
}

// The order of the tests is the priority: a hidden ped fails first, then forced watching, then a
// noticed hero, and only then does the movement wait's own code count. A noticed hero therefore
// outranks even a failed walk.
uint32_t wander_state::frame_advance(float dt) {
  using namespace wander_flag;
  ai_wander_inode* w = wander_of(*this);
  if (w == nullptr) return generic_wait_for_movement_state::frame_advance(dt);
  ai_core* core = get_ai_core();
  actor* a = get_actor();

  // Done ahead of the base wait, so the wait below already runs against the new navigation.
  if (w->has(RETARGET_PENDING)) {
    w->next_target();
    w->start_navigation();
  }
  // The draw is made per frame and not scaled by dt: one chance in 3600 means about one change of
  // pace a minute at 60 frames a second. ROUTE holds off both reasons for a change.
  if (!w->on_crossing()) {
    // A running ped slows down; a walking one changes its pace now and then.
    if (!w->has(ROUTE) && (w->speed > 0.9f || std::rand() % 3600 == 0)) {
      w->choose_walk_speed();
      w->start_navigation();
    }
  } else if (w->has(WAITING_AT_CROSSING)) {
    if (core != nullptr) core->face_point(w->target, turn_rate);
  } else if (w->get_location().segment_query() == 1 && w->speed < 0.75f && ai_world().ped_detail_rank(a) < 16) {
    // Reached on a crossing only with a segment query of 1, a speed under 0.75 and a detail rank
    // below 16.
    w->choose_random_speed(true);
    w->start_navigation();
  }

  // The wait is advanced even on frames where a test below discards its code.
  const uint32_t code = generic_wait_for_movement_state::frame_advance(dt);
  if (w->has(FACE_BY_ANIMATION)) w->face_toward(w->target);
  // This failure leaves TIME_RUNNING as it is; only a failure of the wait itself clears it, at the
  // end.
  if (a == nullptr || !a->is_visible_now()) return EXIT_WITH_FAILURE;
  if (!w->is_watching_disabled() && w->is_watching_forced()) {
    const std_fear_inode* fear = find_fear_module(core);
    // For a scared ped the wait's code goes out unchanged, so neither HERO_NOTICED nor the
    // retargeting on success is reached.
    return fear != nullptr && fear->scared != 0 ? code : uint32_t{EXIT_WITH_WATCH};
  }
  if (w->has(HERO_NOTICED)) return EXIT_WITH_BACKUP;
  if (code == NO_EXIT) {
    // Damage is handled before a manual request. With UNDAMAGED clear and a category set, this
    // frame gives NO_EXIT and the next quiet one EXIT_WITH_MANUAL.
    if (!w->has(UNDAMAGED)) {
      w->set_bits(UNDAMAGED | REACQUIRE);
      return NO_EXIT;
    }
    return w->get_manual_cat().value != 0 ? uint32_t{EXIT_WITH_MANUAL} : uint32_t{NO_EXIT};
  }
  // Arriving is not an exit: the ped gets its next target and stays in this state.
  if (code == EXIT_WITH_SUCCESS) {
    w->next_target();
    w->start_navigation();
    return NO_EXIT;
  }
  if (code == EXIT_WITH_FAILURE) w->clear_bits(TIME_RUNNING);
  return code;
}

void wander_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_wait_for_movement_state::collect_required_inodes(list);
  require(list, {wander_inode_name, civilian_inode_name, car_inode_name});
}

// ---- ped_watch_state ----

void ped_watch_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  // Starting from zero makes the first frame with a positive dt a check, since the timer is then
  // already below zero.
  check_timer = 0.0f;
  enhanced_state::activate(m, n, previous, arg);
  ai_wander_inode* w = wander_of(*this);
  if (w != nullptr) w->clear_bits(wander_flag::TIME_RUNNING);
  ai_core* core = get_ai_core();
  if (core != nullptr) core->stop_locomotion();
  if (w == nullptr) return;
  // Disabled watching outranks cheering. The choice is made once, on entry, so a later change of
  // either setting does not switch the animation requested here.
  const char* anim = w->is_watching_disabled() ? "Idle" : w->is_watch_cheering() ? "Cheer" : "Watch";
  if (als_inode* als = ai_core_als_of(core)) als->request_state(string_hash(anim), 0, 0, false, false, 0);
}

void ped_watch_state::deactivate(const state_graph_node* next) {
  if (ai_wander_inode* w = wander_of(*this)) w->choose_walk_speed();
  enhanced_state::deactivate(next);
}

// Checks run when the timer reaches zero. At a dt of 0.1 it goes 0.25, 0.15, 0.05, -0.05, so every
// third frame is a check. The base wait advances only on check frames that found no exit, and it
// gets that one frame's dt.
uint32_t ped_watch_state::frame_advance(float dt) {
  ai_wander_inode* w = wander_of(*this);
  actor* a = get_actor();
  uint32_t code = NO_EXIT;
  check_timer -= dt;
  if (check_timer <= 0.0f) {
    const vector3d p = position_of(a);
    // Tested ahead of HERO_NOTICED, so flight wins when both hold.
    if (spectacle_find_watchable(p, 1.0f, nullptr, nullptr)) {
      code = EXIT_WITH_FLEE;
    } else if (w != nullptr && w->has(wander_flag::HERO_NOTICED)) {
      code = EXIT_WITH_BACKUP;
    } else {
      vector3d destination(0, 0, 0);
      uint32_t kind = 0;
      // With no spectacle of these kinds the hero himself is watched. At a threat scale of 1 he
      // holds the ped here up to 10 units away; farther off, or with no hero, the state ends in
      // success.
      if (!spectacle_find_kind_4_5(p, 1.2f, &destination, &kind)) {
        destination = position_of(wander_hero());
        if (hero_farther_than(a, 10.0f * hero_threat_scale())) code = EXIT_WITH_SUCCESS;
      }
      if (w != nullptr) w->set_watch_destination(destination);
    }
    if (code == NO_EXIT) code = generic_wait_for_movement_state::frame_advance(dt);
    check_timer = watch_check_interval;
  }
  // Turning happens on each frame and uses the stored destination between checks.
  if (w != nullptr) w->face_toward(w->get_watch_destination());
  // A failed wait and the transitions' own call to watch keep the ped here.
  return code == EXIT_WITH_WATCH || code == EXIT_WITH_FAILURE ? uint32_t{NO_EXIT} : code;
}

void ped_watch_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_wait_for_movement_state::collect_required_inodes(list);
  require(list, {wander_inode_name, civilian_inode_name});
}

// ---- backup_state ----

string_hash* backup_state::get_als_category(string_hash* out) const {
  *out = string_hash(hero_in_black_suit() ? "Backup_Black" : "Backup_Red");
  return out;
}

uint32_t backup_state::frame_advance(float dt) {
  // The base's exit code is dropped, so the end of the animation does not end this state; only
  // distance or a pending reaction does.
  play_single_anim_state::frame_advance(dt);
  uint32_t code = NO_EXIT;
  ai_wander_inode* w = wander_of(*this);
  if (w == nullptr) return NO_EXIT;
  w->set_watch_destination(position_of(wander_hero()));
  w->face_toward(w->get_watch_destination());
  if (hero_farther_than(get_actor(), hero_threat_scale() * 3.0f * 1.5f)) {
    // Left set, this bit would make wander_state and ped_watch_state answer EXIT_WITH_BACKUP
    // again.
    w->clear_bits(wander_flag::HERO_NOTICED);
    if (hero_in_black_suit()) {
      code = EXIT_WITH_FLEE;
      w->set_watch_cheering(false);
    } else {
      code = EXIT_WITH_WATCH;
    }
  }
  // A pending reaction replaces the code only after the distance test has had its effect, so
  // HERO_NOTICED may already be cleared when the ped dodges.
  return w->has(wander_flag::REACTION_PENDING) ? uint32_t{EXIT_WITH_DODGE_CAR} : code;
}

void backup_state::collect_required_inodes(std::vector<uint32_t>& list) {
  play_single_anim_state::collect_required_inodes(list);
  require(list, {als_inode_name, wander_inode_name});
}

// ---- dodge_car_state ----

void dodge_car_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  // Reset before the early return, so without a wander module no reaction from an earlier entry is
  // left for get_als_category.
  saved_look_at = 0;
  reaction = 0;
  ai_wander_inode* w = wander_of(*this);
  if (w == nullptr) return;
  // Taking the reaction also clears its pending bit, so the code has to be kept here for the
  // choice of animation.
  reaction = w->take_reaction();
  w->set_bits(wander_flag::SKIP_STEP);
  // The bit must be saved before the next line clears it, or deactivate would have nothing to
  // restore.
  saved_look_at = w->has(wander_flag::LOOK_AT_ALLOWED) ? 1 : 0;
  w->clear_bits(wander_flag::LOOK_AT_ALLOWED);
  if (aim_util_inode* aim = wander_aim_module(get_ai_core())) aim->flags &= ~wander_look_at_flag;
  raise_on(get_actor(), "AI_PUPPET_THREAT");
}

void dodge_car_state::deactivate(const state_graph_node* next) {
  if (ai_wander_inode* w = wander_of(*this)) {
    // Discards a reaction that arrived during the dodge, so it does not set off another one
    // straight away.
    w->take_reaction();
    w->set_bits_to(wander_flag::LOOK_AT_ALLOWED, saved_look_at != 0);
  }
  play_single_anim_state::deactivate(next);
}

string_hash* dodge_car_state::get_als_category(string_hash* out) const {
  *out = string_hash(wander_reaction_anim(reaction));
  return out;
}

void dodge_car_state::collect_required_inodes(std::vector<uint32_t>& list) {
  play_single_anim_state::collect_required_inodes(list);
  require(list, {als_inode_name, wander_inode_name});
}

// ---- manual_state ----

void manual_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                            uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  anim_name = string_hash();
  if (ai_wander_inode* w = wander_of(*this)) {
    // Copied, so the animation stays the same even if the module's category changes while this
    // state runs.
    anim_name = w->get_manual_cat();
    w->set_bits(wander_flag::SKIP_STEP);
  }
}

void manual_state::deactivate(const state_graph_node* next) {
  // Emptying the category keeps wander_state from asking for the same animation again; a request
  // made during the animation is dropped with it.
  if (ai_wander_inode* w = wander_of(*this)) w->set_manual_cat(string_hash());
  play_single_anim_state::deactivate(next);
}

string_hash* manual_state::get_als_category(string_hash* out) const {
  // A hash of 0 means no request, and the base class then chooses the category.
  if (anim_name.value != 0 && wander_of(*this) != nullptr) {
    *out = anim_name;
    return out;
  }
  return play_single_anim_state::get_als_category(out);
}

void manual_state::collect_required_inodes(std::vector<uint32_t>& list) {
  play_single_anim_state::collect_required_inodes(list);
  require(list, {als_inode_name, wander_inode_name});
}

// ---- ped_death_state, ped_fall_state ----

void ped_death_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  death_state::activate(m, n, previous, arg);
  if (ai_wander_inode* w = wander_of(*this)) w->set_bits(wander_flag::REACQUIRE);
}

void ped_death_state::collect_required_inodes(std::vector<uint32_t>& list) {
  death_state::collect_required_inodes(list);
  require(list, {als_inode_name, wander_inode_name});
}

void ped_fall_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t arg) {
  fall_state::activate(m, n, previous, arg);
  raise_on(get_actor(), "FALLING");
}

void ped_fall_state::deactivate(const state_graph_node* next) {
  // Raised before the base state ends, as FALLING is raised after it begins, so both events fall
  // within the base's active time.
  raise_on(get_actor(), "FELL");
  fall_state::deactivate(next);
}

// Must run before the state factory is asked for these names. ped_fleeing_state adds no behaviour
// of its own but still needs its binding to be created by name.
void bind_ped_state_classes() {
  bind_state_class<wander_state>();
  bind_state_class<ped_watch_state>();
  bind_state_class<ped_fleeing_state>();
  bind_state_class<backup_state>();
  bind_state_class<dodge_car_state>();
  bind_state_class<manual_state>();
  bind_state_class<ped_death_state>();
  bind_state_class<ped_fall_state>();
}
