/*
 * Holds a hostage in a synchronised animation and settles what becomes of it. Activation claims
 * the victim and marks both actors; a frame takes the pair's exit and puts it through the stages
 * of the hold, which may count down to an execution, fly off with the hostage or drop it.
 * Deactivation takes the hold marks off and frees the hostage when it was being web-saved or
 * dropped, else kills it. Requests to fly off or drop arrive as parameters of the aggressor
 * module, read afresh during the hold and reset on leaving.
 */
#include "ai/civilian/crimes/hostage_states.h"

#include <limits>

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/civilian/crimes/crime_common.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/targets/ai_simple_target.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t carry_kind = 15;
// The hold checks the hero only once it has run this long.
constexpr float settle_time = 1.0f;

// The aggressor module's parameters of the hold, with their defaults.
struct hold_params {
  float warning_distance;
  float lethal_distance;
  float lethal_range_time;
  bool allow_lethal_reset;
  bool fly_away;
  vector3d escape_location;
  float escape_speed;
  bool drop_hostage;
};

uint32_t h(const char* s) { return string_hash(s).value; }

// Called again in each frame until the hostage is released in flight, so a parameter changed
// during the hold takes effect in the next frame.
hold_params read_params(const info_node& a) {
  static const uint32_t warning = h("warning_distance"), lethal = h("lethal_distance"),
                        lethal_time = h("lethal_range_time"), reset = h("allow_lethal_reset"), fly = h("fly_away"),
                        escape = h("escape_location"), speed = h("escape_speed"), drop = h("drop_hostage");
  const param_list& p = a.params();
  const vector3d origin(0.0f, 0.0f, 0.0f);
  vector3d at = origin;
  p.get_vector3d(&at, escape, &origin, nullptr);
  return hold_params{p.get_float(warning, 12.0f, nullptr), p.get_float(lethal, 5.0f, nullptr),
                     p.get_float(lethal_time, 2.0f, nullptr), p.get_int(reset, 0, nullptr) != 0,
                     p.get_int(fly, 0, nullptr) != 0, at, p.get_float(speed, 0.2f, nullptr),
                     p.get_int(drop, 0, nullptr) != 0};
}

void set_damage_mark(entity_base* e, uint32_t bits, bool on) {
  if (damage_interface* d = e != nullptr ? damage_interface_of(e) : nullptr) d->set_flags(bits, on);
}

void set_gravity(entity_base* e, bool on) {
  if (physical_interface* p = e != nullptr ? find_physical_interface(e) : nullptr) p->set_gravity_enabled(on);
}

info_node* carry_of(ai_core* core) { return core != nullptr ? core->get_inode(carry_kind) : nullptr; }

}  // namespace

entity_base* hold_hostage_state::get_slave_entity() {
  ai_civilian_agressor_inode* a = crime_aggressor_of(get_ai_core());
  return a != nullptr ? a->get_target_entity() : nullptr;
}

void hold_hostage_state::collect_required_inodes(std::vector<uint32_t>& list) {
  sync_anim_state::collect_required_inodes(list);
  for (uint32_t n : {mash_name_hash("ai_civilian_agressor_inode"), mash_name_hash("als_inode"),
                     mash_name_hash("voice_box_inode"), mash_name_hash("std_carry_inode")})
    string_hash_list_add_unique(list, n);
}

void hold_hostage_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                  uint32_t arg) {
  // The base comes first because it binds the state to the machine's core, which get_ai_core is
  // asked for right after.
  sync_anim_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  if (core != nullptr) core->play_voice_line(h("hold_hostage"));
  dropping = executing = flying_away = released = 0;
  // Zero or below means no countdown is running.
  lethal_timer = -1.0f;
  if (ai_civilian_agressor_inode* a = crime_aggressor_of(core)) {
    crime_lock hold(a);
    a->warned = 0;
    if (entity_base* hostage = a->get_target_entity()) {
      // A victim in another state is not claimed. It still gets the marks below, but hold_frame
      // then skips the web-save, facing and range checks for it.
      if (a->victim_is_hostage_approached() || a->victim_is_abducted() || a->victim_is_abduction_approached())
        a->mark_victim_hostage_held();
      // The hostage's animation logic system follows the aggressor's.
      if (als_inode* held = ai_core_als_of(ai_core_of(hostage))) held->set_partner(ai_core_als_of(core));
      set_damage_mark(hostage, damage_flag_held_in_hold, true);
      if (ai_core* held = ai_core_of(hostage)) held->flags |= ai_core_held_hostage;
    }
  }
  set_damage_mark(get_actor(), damage_flag_held_in_hold, true);
}

uint32_t hold_hostage_state::frame_advance(float dt) { return hold_frame(dt, sync_anim_state::frame_advance(dt)); }

uint32_t hold_hostage_state::hold_frame(float dt, uint32_t r) {
  ai_core* core = get_ai_core();
  ai_civilian_agressor_inode* a = crime_aggressor_of(core);
  if (a == nullptr) return r;
  crime_lock hold(a);
  entity_base* hostage = a->get_target_entity();

  // Once dropped in flight the hold looks at nothing else: success comes when either actor's layer
  // is leaving its side of the pair, and until then the pair's own exit passes through.
  if (released != 0) {
    // The drop during the escape ends with the pair's animation.
    const als_inode* own = ai_core_als_of(core);
    const als_inode* theirs = ai_core_als_of(ai_core_of(hostage));
    if ((own != nullptr && is_layer_leaving(own, get_master_category(), sync_layer)) ||
        (theirs != nullptr && is_layer_leaving(theirs, get_slave_category(), sync_layer)))
      r = EXIT_WITH_SUCCESS;
    return r;
  }

  const hold_params p = read_params(*a);
  const entity_base* hero = get_hero_target()->get_entity();
  const vector3d here = entity_abs_position(get_actor());
  // No hero counts as far away.
  const float hero_distance =
      hero != nullptr ? vector3d_distance(here, entity_abs_position(hero)) : std::numeric_limits<float>::infinity();

  // A running countdown takes over the frame: escape, drop and web-save are not looked at. From 2
  // seconds, frames of 0.5 leave 1.5, 1, 0.5 and 0, and the last one starts the execution.
  if (lethal_timer > 0.0f) {
    lethal_timer -= dt;
    // A missing hero has an infinite distance, so losing the hero cancels a resettable countdown
    // as well.
    if (p.allow_lethal_reset && hero_distance > p.lethal_distance) {
      lethal_timer = -1.0f;
      if (actor* self = get_actor()) self->raise_event(event_id::HERO_EXITED_LETHAL_RANGE);
      return r;
    }
    if (lethal_timer <= 0.0f) {
      set_sync_float_param(hostage_anim_variable, 1.0f, true, true);
      dropping = 0;
      // Lets the pair's next success through the loop filter below, which otherwise turns it into
      // NO_EXIT.
      executing = 1;
    }
    return r;
  }

  // The escape starts once, however long fly_away stays set. It stands before the drop, so when
  // both are set in the same frame the hostage is dropped in flight.
  if (flying_away == 0 && p.fly_away) {
    flying_away = 1;
    if (core != nullptr) core->navigate_to(p.escape_location, p.escape_speed, -1.0f, false, true, false, false);
    if (hostage != nullptr) {
      set_gravity(hostage, false);
      set_damage_mark(hostage, damage_flag_flown_off, true);
    }
    set_sync_float_param(hostage_anim_variable, 3.0f, true, true);
  }
  if (p.drop_hostage) {
    if (flying_away != 0) {
      set_sync_float_param(hostage_anim_variable, 4.0f, true, true);
      released = 1;
    } else {
      // On the ground the hold ends in this frame; dropping has to be set or the check below would
      // turn this success back into NO_EXIT.
      r = EXIT_WITH_SUCCESS;
      dropping = 1;
    }
  }
  if (r != NO_EXIT && r != EXIT_WITH_SUCCESS) return r;
  if (r == EXIT_WITH_SUCCESS) {
    if (dropping != 0 || executing != 0) return r;
    // The end of one loop of the hold's animation does not end the hold.
    r = NO_EXIT;
  }
  // The exit is NO_EXIT by now. A hostage that is gone or no longer held does not end the hold;
  // the frame just stops here.
  if (hostage == nullptr || !a->victim_is_hostage_held()) return r;
  if (carry_is_being_web_saved(carry_of(ai_core_of(hostage)))) return EXIT_WITH_SUCCESS;
  if (r != NO_EXIT) return r;

  if (hero != nullptr && core != nullptr) core->face_point(entity_abs_position(hero), 0.0f);
  if (get_time_in_state() > settle_time) {
    actor* self = get_actor();
    // With the default distances the hero at 4 starts the countdown, at 8 is warned and at 12
    // clears the warning. The lethal branch leaves warned as it is, so going from 8 to 4 and back
    // to 8 raises no second warning.
    if (hero_distance < p.lethal_distance) {
      lethal_timer = p.lethal_range_time;
      if (self != nullptr) self->raise_event(event_id::HERO_IN_LETHAL_RANGE);
    } else if (hero_distance < p.warning_distance) {
      if (a->warned == 0 && self != nullptr) self->raise_event(event_id::HERO_IN_WARNING_RANGE);
      a->warned = 1;
    } else {
      a->warned = 0;
    }
  }
  return r;
}

namespace {

// A hold torn down with its taker's core runs under the AI's actor-list
// lock, which the damage lock is never taken under (a damage path holding it
// may be waiting for the actor lists): the hostage's death then waits for
// the main thread's queue after the next AI frame, by handles.
void kill_hostage(ai_civilian_agressor_inode* a, entity_base* hostage) {
  if (damage_lock_order_allows_entry()) {
    a->kill_victim();
    return;
  }
  // The handles are copied because both actors may be gone when the queue runs. The hostage is
  // looked up again there and skipped if it no longer exists.
  const uint32_t victim = hostage->handle;
  const actor* taker = a->get_actor();
  const uint32_t attacker = taker != nullptr ? taker->handle : 0;
  carry_main_thread_queue(nullptr, [victim, attacker] {
    entity_base* v = entity_base_from_handle(victim);
    if (damage_interface* d = v != nullptr ? damage_interface_of(v) : nullptr)
      d->set_hit_points(0, true, entity_base_from_handle(attacker), nullptr);
  });
}

}  // namespace

void hold_hostage_state::deactivate(const state_graph_node* next) {
  static const uint32_t web_saved = h("being_web_saved"), fly = h("fly_away"), drop = h("drop_hostage");
  ai_civilian_agressor_inode* a = crime_aggressor_of(get_ai_core());
  if (a != nullptr) {
    crime_lock hold(a);
    if (entity_base* hostage = a->get_target_entity()) {
      set_damage_mark(hostage, damage_flag_held_in_hold, false);
      if (ai_core* held = ai_core_of(hostage)) {
        held->flags &= ~ai_core_held_hostage;
        set_gravity(hostage, true);
        info_node* carry = carry_of(held);
        // The drop parameter has to be read here, before it is reset below. With neither mark set
        // the hostage dies, as after a countdown that ran out.
        if (carry_is_being_web_saved(carry) || a->params().get_int(drop, 0, nullptr) != 0) {
          if (carry != nullptr) carry->params().set_int(web_saved, 0);
          hostage->raise_event(event_id::HOSTAGE_FREED);
        } else {
          kill_hostage(a, hostage);
          hostage->raise_event(event_id::HOSTAGE_KILLED);
        }
      }
    }
    // The parameters live in the aggressor module and outlast this state; left set, they would
    // start an escape or a drop early in its next hold.
    a->params().set_int(fly, 0);
    a->params().set_int(drop, 0);
  }
  set_sync_float_param(hostage_anim_variable, 0.0f, true, true);
  set_damage_mark(get_actor(), damage_flag_held_in_hold, false);
  if (a != nullptr) {
    // Comes after the block above, which still needs the target. A following hold_abductee_state
    // keeps the victim bound; another state, or none, lets it go.
    if (!crime_next_is(next, {mash_name_hash("hold_abductee_state")})) a->clear_target();
    recursive_lock_guard hold(&a->lock);
    a->warned = 0;
  }
  sync_anim_state::deactivate(next);
}

void bind_hold_hostage_state_class() { bind_state_class<hold_hostage_state>(); }
