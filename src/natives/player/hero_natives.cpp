#include "natives/player/hero_natives.h"

#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/player_interface/quell_senses_state.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "natives/hero/hero_reach.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

player_interface* hero_player() { return native_hero_player(); }

// (fraction): the hero's upgrades as the story's progress gives them.
class slf__quellan_set_rpg_progress__num__t final : public script_library_function {
 public:
  explicit slf__quellan_set_rpg_progress__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    if (player_interface* pi = hero_player()) pi->set_rpg_progress(script_native_num(at, 0));
    return true;
  }
};

// The game's hero's interface when it is the hero's own kind (the suit and
// lock-on natives act on nothing else).
player_interface* hero_own_player() {
  player_interface* pi = hero_player();
  return pi != nullptr && pi->get_player_kind() == 1 ? pi : nullptr;
}

bool num_is_on(const uint8_t* at, uint32_t offset) { return script_native_num(at, offset) != 0.0f; }

// (lock, black): the script lock of the suit, each number on when not 0.
class slf__quellan_lock_suit__num__num__t final : public script_library_function {
 public:
  explicit slf__quellan_lock_suit__num__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    if (player_interface* pi = hero_own_player()) pi->lock_suit(num_is_on(at, 0), num_is_on(at, n));
    return true;
  }
};

// (on): on takes the suit's mode lock, keeping a press until it ends; 0
// ends it.
class slf__quellan_mode_lock_suit__num__t final : public script_library_function {
 public:
  explicit slf__quellan_mode_lock_suit__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    player_interface* pi = hero_player();
    if (pi == nullptr) return true;
    if (num_is_on(at, 0))
      pi->lock_suit_mode(true, -1.0f);
    else
      pi->unlock_suit_mode();
    return true;
  }
};

// () -> 1 while the suit's mode lock holds; 0 without a hero.
class slf__quellan_is_suit_mode_locked__t final : public script_library_function {
 public:
  explicit slf__quellan_is_suit_mode_locked__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const player_interface* pi = hero_player();
    script_native_push_bool(stack, pi != nullptr && pi->is_suit_mode_locked());
    return true;
  }
};

// () -> 1 while the hero wears the black suit.
class slf__is_in_dvx_black_mode__t final : public script_library_function {
 public:
  explicit slf__is_in_dvx_black_mode__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const player_interface* pi = hero_player();
    script_native_push_bool(stack, pi != nullptr && pi->is_in_black_mode());
    return true;
  }
};

// (entity): the hero's lock-on target.
class slf__set_quellan_zlock_entity__entity__t final : public script_library_function {
 public:
  explicit slf__set_quellan_zlock_entity__entity__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    // A gone entity is no target to lock on to.
    const entity_handle h = script_native_word(at, 0);
    if (entity_base_from_handle(h) == nullptr) return true;
    if (player_interface* pi = hero_own_player()) pi->set_current_target(h);
    return true;
  }
};

class slf__clear_quellan_zlock_entity__t final : public script_library_function {
 public:
  explicit slf__clear_quellan_zlock_entity__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    if (player_interface* pi = hero_own_player()) pi->set_current_target(0);
    return true;
  }
};

// () -> the lock-on target (0 for none).
class slf__get_quellan_zlock_entity__t final : public script_library_function {
 public:
  explicit slf__get_quellan_zlock_entity__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const player_interface* pi = hero_own_player();
    script_stack_push_word(stack, pi != nullptr ? pi->get_current_target() : 0u);
    return true;
  }
};

// (entity) -> 1 when the entity may be locked on to now.
class slf__is_valid_zlock_target__entity__t final : public script_library_function {
 public:
  explicit slf__is_valid_zlock_target__entity__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    player_interface* pi = hero_own_player();
    const entity_handle h = script_native_word(at, 0);
    script_native_push_bool(stack, pi != nullptr && entity_base_from_handle(h) != nullptr &&
                                       pi->is_valid_zlock_target(h));
    return true;
  }
};

// (on): whether the player's lock-on controls are heard.
class slf__set_quellan_zlock_control__num__t final : public script_library_function {
 public:
  explicit slf__set_quellan_zlock_control__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    if (player_interface* pi = hero_own_player()) pi->set_zlock_control(num_is_on(at, 0) ? 1 : 0);
    return true;
  }
};

// (player entity, anchor entity, margin): the zip's override anchor and the
// height margin above it.
class slf__player_entity__set_zip_override_anchor__entity__num__t final : public script_library_function {
 public:
  explicit slf__player_entity__set_zip_override_anchor__entity__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    entity_base* e = entity_base_from_handle(script_native_word(at, 0));
    generic_interface* gi =
        e != nullptr && interface_table_has_player(e) ? entity_get_interface(e, interface_type_player) : nullptr;
    player_interface* pi = player_interface_cast(gi);
    if (pi == nullptr) return true;
    pi->set_zip_override_anchor(script_native_word(at, n));
    pi->set_target_score(script_native_num(at, 2 * n));
    return true;
  }
};

// () -> 1 when the hero's webcast result (or branch) is the one named; a
// hit counts only from the approach range it belongs to, when one is named.
// The Y branch is every branch that is neither X nor B, and an unresolved
// result any that is not above 0.
template <int32_t Code, bool Branch, bool (player_interface::*Range)() const = nullptr>
class webcast_is final : public script_library_function {
 public:
  explicit webcast_is(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const player_interface* pi = hero_own_player();
    bool is = false;
    if (pi != nullptr) {
      const int32_t got = Branch ? pi->get_webcast_branch() : pi->get_webcast_result();
      is = Code == 0 ? got <= 0 : got == Code;
      if constexpr (Range != nullptr) is = is && (pi->*Range)();
    }
    script_native_push_bool(stack, is);
    return true;
  }
};

// () -> 1 in the range the query names.
template <bool (player_interface::*Query)() const>
class webcast_range_is final : public script_library_function {
 public:
  explicit webcast_range_is(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const player_interface* pi = hero_own_player();
    script_native_push_bool(stack, pi != nullptr && (pi->*Query)());
    return true;
  }
};

// (entity) -> 1 while the hero's webcast is on that entity.
class slf__quellan_is_webcasting_entity__entity__t final : public script_library_function {
 public:
  explicit slf__quellan_is_webcasting_entity__entity__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const player_interface* pi = hero_own_player();
    const entity_handle h = script_native_word(at, 0);
    script_native_push_bool(stack, pi != nullptr && entity_base_from_handle(h) != nullptr &&
                                       pi->is_webcasting_entity(h));
    return true;
  }
};

// The webcast approach's results and branches.
enum : int32_t {
  webcast_unresolved = 0,
  webcast_at_junction = 1,
  webcast_normal_hit = 2,
  webcast_critical_hit = 3,
  webcast_blocked = 4,
  webcast_countered = 5,
  webcast_branch_y = 0,
  webcast_branch_x = 1,
  webcast_branch_b = 2,
};

// ---- the reflexes and the quell sense ----

template <void (*act)(player_interface&, const uint8_t*)>
void on_hero(script_stack*, const uint8_t* at) {
  if (player_interface* pi = hero_player()) act(*pi, at);
}

void lock_reflexes_on(player_interface& pi, const uint8_t*) {
  quell_reflexes& r = player_reflexes(pi);
  quell_reflexes_begin(r);
  r.lock = reflexes_lock_on;
}

// Off and unlock end the mode first: a lock on still holds it then, and the
// new lock takes over from the next frame.
template <uint32_t lock>
void relock_reflexes(player_interface& pi, const uint8_t*) {
  quell_reflexes& r = player_reflexes(pi);
  quell_reflexes_end(r, false);
  r.lock = lock;
}

bool with_sound(const uint8_t* at) { return script_native_num(at, 0) > 0.5f; }

void lock_senses_on(player_interface& pi, const uint8_t* at) {
  quell_senses_state& s = player_senses(pi);
  s.start(with_sound(at));
  s.lock = senses_lock_on;
}

template <uint32_t lock>
void relock_senses(player_interface& pi, const uint8_t* at) {
  quell_senses_state& s = player_senses(pi);
  if (s.active != 0 && s.lock != senses_lock_on) s.end(with_sound(at));
  s.lock = lock;
}

template <float quell_reflexes::*field>
void set_reflexes_value(player_interface& pi, const uint8_t* at) {
  player_reflexes(pi).*field = script_native_num(at, 0);
}

template <float quell_reflexes::*field>
void get_reflexes_value(script_stack* stack, const uint8_t*) {
  const player_interface* pi = hero_player();
  script_stack_push_num(stack, pi != nullptr ? player_reflexes(*pi).*field : 0.0f);
}

void reflexes_on(script_stack* stack, const uint8_t*) {
  const player_interface* pi = hero_player();
  script_native_push_bool(stack, pi != nullptr && player_reflexes(*pi).active != 0);
}

// While the user interface's quellsense flag is set the sense counts as on
// whatever the hero's own record says.
void senses_on(script_stack* stack, const uint8_t*) {
  const player_interface* pi = hero_player();
  script_native_push_bool(stack, natives_game().quellsense_flag() ||
                                     (pi != nullptr && player_senses(*pi).active != 0));
}

// The entity's own player interface, for the entity class's questions.
const player_interface* player_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !interface_table_has_player(e)) return nullptr;
  return static_cast<const player_interface*>(entity_get_interface(e, interface_type_player));
}

void entity_in_reflexes(script_stack* stack, const uint8_t* at) {
  const player_interface* pi = player_of(at);
  script_native_push_bool(stack, pi != nullptr && player_reflexes(*pi).active != 0);
}

void entity_in_senses(script_stack* stack, const uint8_t* at) {
  const player_interface* pi = player_of(at);
  script_native_push_bool(stack, pi != nullptr && player_senses(*pi).active != 0);
}

// ---- the strength tests ----

// The request goes to the hero's player interface, which listens on its own
// entity and copies it: the event comes from its pool and goes back after
// the raise. False when the pool could not give one (it reports itself).
template <class Fill>
bool raise_strength_test(entity_base& e, Fill fill) {
  strength_test_event* request = new strength_test_event();
  if (request == nullptr) return false;
  fill(*request);
  e.raise_event_object(request);
  delete request;
  return true;
}

// (entity, target, unused, unused) and (entity, target): a test against the
// target, whatever the entity is doing. 0 for a gone entity or no target.
template <bool Trigger>
void force_strength_test(script_stack* stack, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  const entity_handle target = script_native_word(at, n);
  if (e == nullptr || target == 0) {
    script_native_push_bool(stack, false);
    return;
  }
  script_native_push_bool(stack, raise_strength_test(*e, [target](strength_test_event& request) {
    request.init_with_opponent(target, Trigger);
  }));
}

// The switch hit lets a strength test in only for the way it was asked: the
// first number lets a test in while the mode word is 1, the second while it
// is 2. A NaN counts as set.
bool may_begin_strength_test(const player_interface* pi, const uint8_t* at) {
  if (pi == nullptr || pi->get_state_id() != hero_state_hit_switch) return false;
  const int32_t mode = pi->get_scripted_move_state();
  return (script_native_num(at, 2 * n) != 0.0f && mode == 1) || (script_native_num(at, 3 * n) != 0.0f && mode == 2);
}

// (entity, target, first, second): as the forced test, only while the
// entity's player interface lets one begin.
void begin_strength_test(script_stack* stack, const uint8_t* at) {
  if (!may_begin_strength_test(player_of(at), at)) {
    script_native_push_bool(stack, false);
    return;
  }
  force_strength_test<false>(stack, at);
}

// (entity, target, first, second, further targets): the same test against
// the target with the array's entities as its other actors, in array order.
void begin_strength_test_with(script_stack* stack, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  const entity_handle target = script_native_word(at, n);
  if (e == nullptr || target == 0 || !may_begin_strength_test(player_of(at), at)) {
    script_native_push_bool(stack, false);
    return;
  }
  std::vector<entity_handle> handles{target};
  const auto* others = script_native_array(stack, at, 4 * n);
  if (others != nullptr && others->elements != nullptr)
    for (uint32_t i = 0; i < others->count; ++i) {
      entity_handle h;
      std::memcpy(&h, others->elements[i].bytes, sizeof h);
      handles.push_back(h);
    }
  script_native_push_bool(stack, raise_strength_test(*e, [&handles](strength_test_event& request) {
    request.init_targets(handles.data(), static_cast<uint32_t>(handles.size()), false);
  }));
}

// (entity, name): the named test, without a target.
void run_strength_test(script_stack* stack, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  const char* name = script_native_str(stack, at, n);
  if (e == nullptr) {
    script_native_push_bool(stack, false);
    return;
  }
  if (name == nullptr) {
    debug_printf("run_strength_test: no test name; no test is run\n");
    script_native_push_bool(stack, false);
    return;
  }
  const uint32_t name_hash = compute_string_hash(name);
  script_native_push_bool(stack, raise_strength_test(*e, [name_hash](strength_test_event& request) {
    request.init_with_name(name_hash);
  }));
}

// ---- the slingshot point ----

// (entity, slingshot point, landing point, target, number): the hero flies
// off the point's two web attach members to the landing point, or to the
// target when there is one. A number above 0 forces the test; with 0 it is
// let in only while the hero has just come into the switch hit from
// standing. A missing hero, a point that is no conglomerate or one without
// both attach members raises nothing; nothing is pushed either way.
void begin_slingshot_point_test(script_stack*, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  entity_base* point = entity_base_from_handle(script_native_word(at, n));
  if (e == nullptr || point == nullptr || !point->is_conglomerate()) return;
  const float number = script_native_num(at, 6 * n);
  if (number == 0.0f) {
    const player_interface* pi = player_of(at);
    if (pi == nullptr || pi->get_state_id() != hero_state_hit_switch ||
        pi->get_previous_state_id() != hero_state_standing)
      return;
  }
  auto* slingshot = static_cast<conglomerate*>(point);
  auto attach_point = [slingshot](const char* member) -> entity_handle {
    entity_base* m = slingshot->get_member_entity_by_name(compute_string_hash(member));
    return m != nullptr ? m->handle : 0;
  };
  // The hero's web needs both attach members to fly off.
  const entity_handle first = attach_point("WEB_ATTACH_POINT1"), second = attach_point("WEB_ATTACH_POINT2");
  if (first == 0 || second == 0) return;
  slingshot_point_event* request = new slingshot_point_event();
  if (request == nullptr) return;  // the pool reported itself
  request->init(point->handle, first, second, script_native_vector(at, 2 * n), script_native_word(at, 5 * n),
                number > 0.0f);
  e->raise_event_object(request);
  delete request;
}

template <uint32_t bytes, auto run>
constexpr script_core_native arg_entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    script_native_entry<slf__quellan_set_rpg_progress__num__t>({0, 854, "slf__quellan_set_rpg_progress__num__t"}),
    script_native_entry<slf__quellan_lock_suit__num__num__t>({0, 853, "slf__quellan_lock_suit__num__num__t"}),
    script_native_entry<slf__quellan_mode_lock_suit__num__t>({0, 408, "slf__quellan_mode_lock_suit__num__t"}),
    script_native_entry<slf__quellan_is_suit_mode_locked__t>({0, 173, "slf__quellan_is_suit_mode_locked__t"}),
    script_native_entry<slf__is_in_dvx_black_mode__t>({0, 648, "slf__is_in_dvx_black_mode__t"}),
    script_native_entry<slf__set_quellan_zlock_entity__entity__t>({0, 180, "slf__set_quellan_zlock_entity__entity__t"}),
    script_native_entry<slf__clear_quellan_zlock_entity__t>({0, 415, "slf__clear_quellan_zlock_entity__t"}),
    script_native_entry<slf__get_quellan_zlock_entity__t>({0, 641, "slf__get_quellan_zlock_entity__t"}),
    script_native_entry<slf__is_valid_zlock_target__entity__t>({0, 862, "slf__is_valid_zlock_target__entity__t"}),
    script_native_entry<slf__set_quellan_zlock_control__num__t>({0, 642, "slf__set_quellan_zlock_control__num__t"}),
    script_native_entry<slf__player_entity__set_zip_override_anchor__entity__num__t>(
        {7, 16, "slf__player_entity__set_zip_override_anchor__entity__num__t"}),
    script_native_entry<webcast_is<webcast_unresolved, false>>({0, 406, "slf__quellan_is_webcast_unresolved__t"}),
    script_native_entry<webcast_is<webcast_at_junction, false>>({0, 632, "slf__quellan_is_webcast_at_junction__t"}),
    script_native_entry<
        webcast_is<webcast_normal_hit, false, &player_interface::is_in_webcast_approach_normal_hit_range>>(
        {0, 405, "slf__quellan_is_webcast_normal_hit__t"}),
    script_native_entry<
        webcast_is<webcast_critical_hit, false, &player_interface::is_in_webcast_approach_critical_hit_range>>(
        {0, 631, "slf__quellan_is_webcast_crit__t"}),
    script_native_entry<webcast_is<webcast_blocked, false>>({0, 170, "slf__quellan_is_webcast_blocked__t"}),
    script_native_entry<webcast_is<webcast_countered, false>>({0, 171, "slf__quellan_is_webcast_countered__t"}),
    script_native_entry<webcast_is<webcast_branch_y, true>>({0, 172, "slf__quellan_is_webcast_Y_branch__t"}),
    script_native_entry<webcast_is<webcast_branch_x, true>>({0, 852, "slf__quellan_is_webcast_X_branch__t"}),
    script_native_entry<webcast_is<webcast_branch_b, true>>({0, 407, "slf__quellan_is_webcast_B_branch__t"}),
    script_native_entry<slf__quellan_is_webcasting_entity__entity__t>(
        {0, 633, "slf__quellan_is_webcasting_entity__entity__t"}),
    script_native_entry<webcast_range_is<&player_interface::is_in_webcast_approach_counter_range>>(
        {0, 850, "slf__quellan_is_in_webcast_approach_counter_range__t"}),
    script_native_entry<webcast_range_is<&player_interface::is_in_webcast_approach_early_range>>(
        {0, 630, "slf__quellan_is_in_webcast_approach_early_range__t"}),
    script_native_entry<webcast_range_is<&player_interface::is_in_webcast_approach_normal_hit_range>>(
        {0, 169, "slf__quellan_is_in_webcast_approach_normal_hit_range__t"}),
    script_native_entry<webcast_range_is<&player_interface::is_in_webcast_approach_critical_hit_range>>(
        {0, 629, "slf__quellan_is_in_webcast_approach_critical_hit_range__t"}),
    arg_entry<0, on_hero<lock_reflexes_on>>({0, 175, "slf__quellan_lock_quell_reflexes_on__t"}),
    arg_entry<0, on_hero<relock_reflexes<reflexes_lock_off>>>({0, 410, "slf__quellan_lock_quell_reflexes_off__t"}),
    arg_entry<0, on_hero<relock_reflexes<reflexes_lock_free>>>({0, 636, "slf__quellan_unlock_quell_reflexes__t"}),
    arg_entry<0, reflexes_on>({0, 856, "slf__quellan_is_quell_reflexes_on__t"}),
    arg_entry<n, on_hero<lock_senses_on>>({0, 176, "slf__quellan_lock_quell_senses_on__num__t"}),
    arg_entry<n, on_hero<relock_senses<senses_lock_off>>>({0, 411, "slf__quellan_lock_quell_senses_off__num__t"}),
    arg_entry<n, on_hero<relock_senses<senses_lock_free>>>({0, 637, "slf__quellan_unlock_quell_senses__num__t"}),
    arg_entry<0, senses_on>({0, 857, "slf__quellan_is_quell_senses_on__t"}),
    arg_entry<n, on_hero<set_reflexes_value<&quell_reflexes::depletion_rate>>>(
        {0, 177, "slf__set_quell_reflexes_depletion_rate__num__t"}),
    arg_entry<n, on_hero<set_reflexes_value<&quell_reflexes::recharge_rate>>>(
        {0, 412, "slf__set_quell_reflexes_recharge_rate__num__t"}),
    arg_entry<n, on_hero<set_reflexes_value<&quell_reflexes::max_recharge_percent>>>(
        {0, 638, "slf__set_quell_reflexes_max_recharge_percent__num__t"}),
    arg_entry<n, on_hero<set_reflexes_value<&quell_reflexes::min_engage_percent>>>(
        {0, 858, "slf__set_quell_reflexes_min_engage_percent__num__t"}),
    arg_entry<n, on_hero<set_reflexes_value<&quell_reflexes::quellan_time_dilation>>>(
        {0, 178, "slf__set_quell_reflexes_quellan_time_dilation__num__t"}),
    arg_entry<n, on_hero<set_reflexes_value<&quell_reflexes::world_time_dilation>>>(
        {0, 639, "slf__set_quell_reflexes_world_time_dilation__num__t"}),
    arg_entry<0, get_reflexes_value<&quell_reflexes::quellan_time_dilation>>(
        {0, 413, "slf__get_quell_reflexes_quellan_time_dilation__t"}),
    arg_entry<0, get_reflexes_value<&quell_reflexes::world_time_dilation>>(
        {0, 859, "slf__get_quell_reflexes_world_time_dilation__t"}),
    arg_entry<n, entity_in_reflexes>({6, 356, "slf__entity__is_in_reflexes__t"}),
    arg_entry<n, entity_in_senses>({6, 502, "slf__entity__is_in_senses__t"}),
    arg_entry<4 * n, force_strength_test<false>>({6, 59, "slf__entity__force_strength_test__entity__num__num__t"}),
    arg_entry<4 * n, begin_strength_test>({6, 208, "slf__entity__begin_strength_test__entity__num__num__t"}),
    arg_entry<5 * n, begin_strength_test_with>(
        {6, 355, "slf__entity__begin_strength_test__entity__num__num__dynamic_array__t"}),
    arg_entry<2 * n, force_strength_test<true>>({6, 501, "slf__entity__begin_strength_test_trigger__entity__t"}),
    arg_entry<2 * n, run_strength_test>({6, 60, "slf__entity__run_strength_test__str__t"}),
    arg_entry<7 * n, begin_slingshot_point_test>(
        {6, 209, "slf__entity__begin_slingshot_point_test__entity__vector3d__entity__num__t"}),
};

}  // namespace

std::span<const script_core_native> hero_natives() { return all; }
