/*
 * Moves an actor's morale within -1 to 1 and turns a low value into a request to flee or cower.
 * Events push the morale up or down under the module's lock, and the frame then compares it with a
 * break value drawn in set_owner. A break zeroes the morale, marks the actor scared and starts a
 * recovery timer, after which repeated rolls end the panic. Scripts can force a panic through the
 * same break by switching parameters for the length of the call. Two global lists, each with its
 * own lock, hold the modules that events spread to and those of fleeing actors.
 */
#include "ai/behaviours/fear_inode.h"

#include <algorithm>

#include "ai/civilian/attraction_points.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/transitions/transition_bindings.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_values.h"

namespace {

// The kind by which find_fear_module asks a core for its module. The 20 tested in propagate is a
// team number and unrelated.
constexpr uint32_t fear_kind = 20;

struct fear_event_default {
  uint32_t name;
  float base;
  float variance;
};

// on_fear_event indexes this table with the event number, so the rows must stay in the order of
// the fear_event constants. A row left out at the end would be zero-filled and move nothing.
// Negative bases frighten and positive ones embolden; the last row's base of 1 passes the event's
// amount through, so there the sign of the amount decides.
constexpr fear_event_default event_defaults[fear_event::count] = {
    {mash_name_hash("FEAR_SELF_DAMAGE"), -0.75f, 0.1f},
    {mash_name_hash("FEAR_SURPRISE"), -0.5f, 0.0f},
    {mash_name_hash("FEAR_FRIEND_DAMAGE"), -0.01f, 0.0f},
    {mash_name_hash("FEAR_FRIEND_COWER"), -0.0f, 0.0f},
    {mash_name_hash("FEAR_FRIEND_FLEE"), -0.5f, 0.1f},
    {mash_name_hash("FEAR_FRIEND_SUBDUED"), -0.25f, 0.1f},
    {mash_name_hash("FEAR_COMMANDER_DAMAGE"), -0.03f, 0.01f},
    {mash_name_hash("FEAR_COMMANDER_COWER"), -0.1f, 0.05f},
    {mash_name_hash("FEAR_COMMANDER_FLEE"), -0.1f, 0.05f},
    {mash_name_hash("FEAR_COMMANDER_SUBDUED"), -0.3f, 0.1f},
    {mash_name_hash("BRAVADO_SEPERATOR"), 0.0f, 0.0f},
    {mash_name_hash("BRAVADO_COMMANDER_MORALE_BOOST"), 0.75f, 0.0f},
    {mash_name_hash("FEAR_SCARE_PEDS"), 0.0f, 0.0f},
    {mash_name_hash("FEAR_COMBAT_MORALE_DAMAGE"), 1.0f, 0.0f},
};

constexpr uint32_t p_fleeing_enabled = mash_name_hash("fleeing_enabled");
constexpr uint32_t p_cowering_enabled = mash_name_hash("cowering_enabled");
constexpr uint32_t p_flee_chance_vs_cower = mash_name_hash("flee_chance_vs_cower");
constexpr uint32_t p_flee_to_location = mash_name_hash("flee_to_location");
constexpr uint32_t p_flee_destination = mash_name_hash("flee_destination");
constexpr uint32_t p_flee_nonpathed = mash_name_hash("flee_nonpathed");
constexpr uint32_t p_flee_check_los = mash_name_hash("flee_check_los");
constexpr uint32_t p_internal_fear_mul = mash_name_hash("internal_fear_mul");
constexpr uint32_t p_internal_bravado_mul = mash_name_hash("internal_bravado_mul");
constexpr uint32_t p_morale_check_interval = mash_name_hash("morale_check_interval");
constexpr uint32_t p_morale_recover_chance = mash_name_hash("morale_recover_chance");
constexpr uint32_t p_fear_decrement_speed = mash_name_hash("fear_decrement_speed");
constexpr uint32_t p_bravado_increment_speed = mash_name_hash("bravado_increment_speed");
constexpr uint32_t p_morale_recover_delay = mash_name_hash("morale_recover_delay");
constexpr uint32_t p_base_morale_break_value = mash_name_hash("base_morale_break_value");
constexpr uint32_t p_base_morale_break_chance = mash_name_hash("base_morale_break_chance");

// Without the parameter its base is itself a draw: the listed base plus a
// uniform value within the variance, with no variance of its own. Either way
// the answer is one random value of what is in force.
float draw_float_variance(const param_list& p, uint32_t name, float base, float variance) {
  bool found = false;
  float_variance value{0.0f, 0.0f};
  p.get_float_variance(&value, name, nullptr, &found);
  if (!found) value = float_variance{float_variance{base, variance}.random_value(), 0.0f};
  return value.random_value();
}

// The length of a panic: a default base drawn first, whether the parameter
// exists or not, then one draw of what is in force. Two draws every time, so
// the sequence of draws does not depend on the tuning.
float draw_panic_length(const param_list& p) {
  const float_variance fallback{float_variance{7.5f, 2.5f}.random_value(), 0.0f};
  float_variance value{0.0f, 0.0f};
  p.get_float_variance(&value, p_morale_recover_delay, &fallback, nullptr);
  return value.random_value();
}

// A null actor counts as not alive, so reset_morale raises no event for a module without one.
bool actor_is_alive(const actor* a) { return a != nullptr && a->is_alive(); }

uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0u; }

// The list is built on first use, so a module constructed during static initialisation already
// finds it. Hold fear_list_lock while touching it.
std::vector<std_fear_inode*>& all_fear_modules() {
  static std::vector<std_fear_inode*> list;
  return list;
}
std::vector<std_fear_inode*>& fleeing_fear_modules() {
  static std::vector<std_fear_inode*> list;
  return list;
}
// Guards the list of fleeing actors' modules; like the list of all fear
// modules it is taken before any module's lock, never inside one.
recursive_lock fleeing_list_lock{};

// A module that is not listed is no error, which lets leave_lists run from release_members and
// again from the destructor.
void list_remove(std::vector<std_fear_inode*>& list, std_fear_inode* m) {
  auto at = std::find(list.begin(), list.end(), m);
  if (at != list.end()) list.erase(at);
}

// The nearest lane runs along its road segment; which way does not matter,
// as the flight turns it away from the threat.
bool road_direction_near(vector3d* out, const vector3d& position) {
  // A zero vector means there is no lane; out is then left untouched.
  const vector3d d = nearest_lane_direction(position);
  if (d.length_squared() == 0.0f) return false;
  *out = d;
  return true;
}
// The time is the point's tag, the value its shrink per second.
void point_of_interest(const vector3d& at, uint32_t owner, int32_t kind, float radius, float time, float value) {
  // The owner goes between the time and the value here, unlike in the wrapper's own parameter
  // order.
  spectacle_add_point_of_interest(at.x, at.y, at.z, static_cast<uint32_t>(kind), radius, time, owner, value);
}

}  // namespace

recursive_lock fear_list_lock{};

// ---- construction and lists ----

std_fear_inode::std_fear_inode()
    : lock{},
      fear_source(0),
      morale(0.0f),
      event_hold(0.0f),
      check_timer(0.0f),
      break_chance(0.0f),
      break_value(0.0f),
      recover_timer(0.0f),
      in_second_list(0),
      in_fleeing_list(0),
      voice_played(0),
      cower_requested(0),
      flee_requested(0),
      scared(0),
      pad_{} {
  // The module is listed before any core has taken it, which is why propagate skips entries with a
  // null owner.
  join_all_list();
}

std_fear_inode::~std_fear_inode() { leave_lists(); }

// The in-place constructor sets none of the module's own fields, so they get their values here.
// The break chance and value are left to set_owner. Clearing scared before reset_morale matters: a
// set flag from the loaded data would otherwise raise a recovery event.
void std_fear_inode::post_unmash() {
  lock = recursive_lock{};
  in_second_list = 0;
  in_fleeing_list = 0;
  cower_requested = 0;
  flee_requested = 0;
  scared = 0;
  voice_played = 0;
  check_timer = 0.0f;
  recover_timer = 0.0f;
  event_hold = 0.0f;
  info_node::post_unmash();
  // A module starts without a fixed point to run to; force_flee_to switches this on.
  params().set_int(p_flee_to_location, 0);
  fear_source = 0;
  reset_morale();
  // Joined last, because other threads can deliver events as soon as the module is in the list.
  join_all_list();
}

void std_fear_inode::release_members() {
  // Leaving first waits out a propagate in progress and keeps later ones from finding a module
  // whose base is being released.
  leave_lists();
  info_node::release_members();
}

void std_fear_inode::join_all_list() {
  recursive_lock_guard hold(&fear_list_lock);
  auto& list = all_fear_modules();
  // The constructor and post_unmash both join; a second entry would deliver each spread event
  // twice.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void std_fear_inode::leave_lists() {
  {
    recursive_lock_guard hold(&fear_list_lock);
    list_remove(all_fear_modules(), this);
  }
  // The first lock is already released by the inner scope, so the two list locks are not held
  // together here.
  recursive_lock_guard hold(&fleeing_list_lock);
  list_remove(fleeing_fear_modules(), this);
  in_fleeing_list = 0;
}

uint32_t fear_module_count() {
  recursive_lock_guard hold(&fear_list_lock);
  return static_cast<uint32_t>(all_fear_modules().size());
}

std_fear_inode* as_fear_module(info_node* m) {
  const bool fear = m != nullptr && (m->get_class_hash() == std_fear_inode::mash_class_hash ||
                                     m->derives_from(std_fear_inode::mash_class_hash));
  return fear ? static_cast<std_fear_inode*>(m) : nullptr;
}

std_fear_inode* find_fear_module(ai_core* core) {
  return as_fear_module(core != nullptr ? core->get_inode(fear_kind) : nullptr);
}

void bind_fear_inode_mash_class() { mash_bind_class<std_fear_inode>(); }

// ---- parameters ----

bool std_fear_inode::cowering_enabled() const { return params().get_int(p_cowering_enabled, 1, nullptr) != 0; }
bool std_fear_inode::fleeing_enabled() const { return params().get_int(p_fleeing_enabled, 1, nullptr) != 0; }
bool std_fear_inode::flee_to_location() const { return params().get_int(p_flee_to_location, 0, nullptr) != 0; }
float std_fear_inode::morale_recover_chance() const {
  return params().get_float(p_morale_recover_chance, 0.5f, nullptr);
}
float std_fear_inode::fear_decrement_speed() const {
  return params().get_float(p_fear_decrement_speed, 0.05f, nullptr);
}
float std_fear_inode::bravado_increment_speed() const {
  return params().get_float(p_bravado_increment_speed, 0.0f, nullptr);
}
// With both reactions allowed, the default makes a break end in flight about four times in five.
float std_fear_inode::flee_chance_vs_cower() const {
  return params().get_float(p_flee_chance_vs_cower, 0.8f, nullptr);
}
void std_fear_inode::set_flee_nonpathed(bool on) { params().set_int(p_flee_nonpathed, on ? 1 : 0); }
void std_fear_inode::set_flee_check_los(bool on) { params().set_int(p_flee_check_los, on ? 1 : 0); }

// ---- the module's operations ----

void std_fear_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  // Both are drawn once per owner, so an actor keeps the same nerve from check to check; a new
  // core means a new draw.
  break_chance = draw_float_variance(params(), p_base_morale_break_chance, 0.4f, 0.15f);
  break_value = draw_float_variance(params(), p_base_morale_break_value, -0.75f, 0.1f);
  scared = 0;
}

bool std_fear_inode::wants_frame(uint32_t frame_byte) const {
  if (frame_byte != 0) return false;
  // A calm module asks for no frames. The list marks count as well, so a module that has stopped
  // fleeing still gets the frame that takes it off the list.
  return in_second_list != 0 || in_fleeing_list != 0 || morale != 0.0f || event_hold > 0.0f || scared != 0;
}

bool std_fear_inode::is_in_flee_layer() const {
  return owner != nullptr && (owner->flags & ai_core_flags::fleeing) != 0;
}

void std_fear_inode::set_fear_source(entity_base* source) { fear_source = handle_of(source); }

void std_fear_inode::on_fear_event(uint32_t event, entity_base* source, float amount) {
  // Guards the table lookup below against an event number past its end.
  if (event >= fear_event::count) return;
  {
    recursive_lock_guard hold(&lock);
    const fear_event_default& d = event_defaults[event];
    const float delta = draw_float_variance(params(), d.name, d.base, d.variance) * amount;
    // Combat morale damage goes either way: with the default base of 1, an amount of 0.2 raises
    // the morale by 0.2 and one of -0.2 lowers it by as much.
    const bool bravado = event == fear_event::bravado_separator || event == fear_event::bravado_commander_boost ||
                         (event == fear_event::combat_morale_damage && amount >= 0.0f);
    if (bravado) {
      // Bravado ends a panic at once, whatever time the recovery timer still had, and without the
      // event that reset_morale raises.
      scared = 0;
      voice_played = 0;
      // Capped at 1: a default commander boost of 0.75 on a morale of 0.5 gives 1.25 and is stored
      // as 1.
      morale = std::min(1.0f, morale + delta * params().get_float(p_internal_bravado_mul, 1.0f, nullptr));
      check_timer = 0.5f;
      event_hold = 0.1f;
      recover_timer = 0.0f;
    } else if (event != fear_event::scare_peds) {
      // An event without a source keeps the last known one, so the actor still has something to
      // flee from.
      if (source != nullptr) fear_source = source->handle;
      // A panic is not deepened by more fear. Otherwise two default surprises of amount 1 in quick
      // succession take a calm actor to -0.5 and then -1; with a break value of -0.75 only the
      // second can break him.
      if (scared == 0)
        morale = std::max(-1.0f, morale + delta * params().get_float(p_internal_fear_mul, 1.0f, nullptr));
      // Makes the next frame check the morale instead of waiting out the interval, while the hold
      // below keeps drift from undoing the fear for half a second.
      check_timer = 0.0f;
      event_hold = 0.5f;
    }
  }
  // Outside the module's lock: the friends' modules are reached through the
  // list lock, which is never taken under a module's.
  if (event == fear_event::self_damage) {
    // Friends receive a different event, and that one is not passed on, so damage spreads one step
    // from the victim.
    propagate(this, fear_event::friend_damage, source, amount, true, false, false);
  } else if (event == fear_event::scare_peds) {
    actor* a = get_actor();
    if (a != nullptr) {
      vector3d at(0.0f, 0.0f, 0.0f);
      a->get_abs_position(at);
      point_of_interest(at, a->handle, 1, 15.0f, 1.0f, 0.5f);
      point_of_interest(at, a->handle, 4, 25.0f, 1.0f, 0.5555556f);
      point_of_interest(at, a->handle, 6, 15.0f, 1.0f, 0.25f);
    }
  }
}

void std_fear_inode::propagate(std_fear_inode* sender, uint32_t event, entity_base* source, float amount, bool liked,
                               bool hated, bool neutral) {
  if (sender == nullptr || !(liked || hated || neutral)) return;
  const uint32_t team = ai_core_get_team(sender->owner);
  if (team == 20) return;
  recursive_lock_guard hold(&fear_list_lock);
  // A module going away waits on the list lock, so every entry lives while
  // its event is handled.
  for (std_fear_inode* other : all_fear_modules()) {
    // A module no core took has no actor to frighten.
    if (other == sender || other->owner == nullptr) continue;
    const uint32_t their = ai_core_get_team(other->owner);
    // The relation is asked from the sender's team towards the other's. The tests are joined, so a
    // module gets the event once even if several of them hold.
    const bool send = (liked && ai_team_likes(team, their)) || (hated && ai_team_hates(team, their)) ||
                      (neutral && ai_team_is_neutral(team, their));
    if (send) other->on_fear_event(event, source, amount);
  }
}

void std_fear_inode::alert_allies(uint32_t event, entity_base* source, float amount) {
  propagate(this, event, source, amount, true, false, false);
}

// Call with the module's lock held. With both reactions enabled a roll decides: at the default
// 0.8, a roll of 0.9 cowers and one of 0.3 flees. With one enabled that one is taken without a
// roll, and with neither no flag is touched. Flags are only raised here, so a caller that wants a
// single request must clear the old ones first.
void std_fear_inode::choose_flee_or_cower() {
  bool cower = false;
  if (fleeing_enabled()) {
    if (cowering_enabled() && random_unit_float() > flee_chance_vs_cower()) {
      cower = true;
    } else {
      scared = 1;
      flee_requested = 1;
    }
  } else {
    cower = cowering_enabled();
  }
  if (cower) {
    scared = 1;
    cower_requested = 1;
  }
}

void std_fear_inode::break_morale(entity_base* source, float duration) {
  recursive_lock_guard hold(&lock);
  // A null source clears the old one, so a forced cower forgets whom the actor feared.
  fear_source = handle_of(source);
  choose_flee_or_cower();
  morale = 0.0f;
  // A duration of 0 is taken as given: the panic may then end at the next check.
  recover_timer = duration >= 0.0f ? duration : draw_panic_length(params());
}

void std_fear_inode::reset_morale() {
  recursive_lock_guard hold(&lock);
  actor* a = get_actor();
  // Tested before scared is cleared, so the event marks the end of a real panic and a dead actor
  // is reset silently. It is raised with the lock held; a handler on the same thread can still
  // call back, as the lock is recursive.
  if (scared != 0 && actor_is_alive(a)) a->raise_event(string_hash("AI_MORALE_RECOVER").value);
  scared = 0;
  voice_played = 0;
  morale = 0.0f;
  check_timer = params().get_float(p_morale_check_interval, 0.25f, nullptr);
  event_hold = 0.0f;
  flee_requested = 0;
  cower_requested = 0;
}

// True when flight is ruled out: the actor is dead, fleeing is switched off, or he is not scared
// and the caller does not force it. After that he needs something to steer by, either a source
// that still exists or a fixed point.
bool std_fear_inode::cannot_flee(bool forced) {
  recursive_lock_guard hold(&lock);
  actor* a = get_actor();
  if (a != nullptr && !a->is_alive()) return true;
  if (!fleeing_enabled() || (!forced && scared == 0)) return true;
  if (fear_source != 0 && entity_base_from_handle(fear_source) != nullptr) return false;
  return !flee_to_location();
}

// ---- script forcing ----

void std_fear_inode::force_cower(float duration) {
  recursive_lock_guard hold(&lock);
  // Saved because fleeing is switched off to make choose_flee_or_cower take cowering without a
  // roll. The lock held across the whole call keeps the module's own events and checks from acting
  // on the temporary setting.
  const int32_t fleeing = params().get_int(p_fleeing_enabled, 1, nullptr);
  params().set_int(p_cowering_enabled, 1);
  params().set_int(p_fleeing_enabled, 0);
  flee_requested = 0;
  cower_requested = 0;
  params().set_int(p_flee_to_location, 0);
  break_morale(nullptr, duration);
  // Cowering stays enabled after the call; the fleeing switch goes back to its saved value.
  params().set_int(p_cowering_enabled, 1);
  params().set_int(p_fleeing_enabled, fleeing);
}

void std_fear_inode::force_flee(entity_base* source, const vector3d* point, float duration) {
  recursive_lock_guard hold(&lock);
  const int32_t cowering = params().get_int(p_cowering_enabled, 1, nullptr);
  params().set_int(p_cowering_enabled, 0);
  params().set_int(p_fleeing_enabled, 1);
  // Drops a request still waiting from before, so that the forced flight is the only one pending.
  flee_requested = 0;
  cower_requested = 0;
  // Fleeing from an entity never runs to a point a previous script gave.
  params().set_int(p_flee_to_location, point != nullptr ? 1 : 0);
  if (point != nullptr) params().set_vector3d(p_flee_destination, *point);
  break_morale(source, duration);
  // The mirror of force_cower: here the cowering switch is restored and fleeing stays enabled.
  params().set_int(p_cowering_enabled, cowering);
  params().set_int(p_fleeing_enabled, 1);
}

void std_fear_inode::force_flee_from(entity_base* source, float duration) { force_flee(source, nullptr, duration); }

// No source is given, so cannot_flee lets this flight through on the strength of the fixed point
// alone.
void std_fear_inode::force_flee_to(const vector3d& point, float duration) { force_flee(nullptr, &point, duration); }

// ---- the frame ----

void std_fear_inode::post_frame_advance(float dt) {
  // The list upkeep first, outside the module's lock.
  const bool fleeing = is_in_flee_layer();
  // The core's flag is compared with the module's own mark, so the list changes only when fleeing
  // starts or stops, not on each frame.
  if (fleeing != (in_fleeing_list != 0)) {
    recursive_lock_guard hold(&fleeing_list_lock);
    if (fleeing)
      fleeing_fear_modules().push_back(this);
    else
      list_remove(fleeing_fear_modules(), this);
    in_fleeing_list = fleeing ? 1 : 0;
  }
  // TODO(ai): what puts fear modules in the second list is not known; the
  // frame only takes its mark down.
  in_second_list = 0;

  // Drops a source that no longer exists. The panic itself goes on until its timer and roll end
  // it.
  if (fear_source != 0 && entity_base_from_handle(fear_source) == nullptr) fear_source = 0;
  actor* a = get_actor();
  if (a != nullptr && !a->is_alive()) {
    reset_morale();
    fear_source = 0;
    return;
  }
  recursive_lock_guard hold(&lock);
  recover_timer = std::max(0.0f, recover_timer - dt);
  check_timer = std::max(0.0f, check_timer - dt);
  if (check_timer <= 0.0f) {
    // Refilled before the check, as the check may call reset_morale, which sets this timer too.
    check_timer = params().get_float(p_morale_check_interval, 0.25f, nullptr);
    morale_check();
  }
  drift(dt);
}

void std_fear_inode::morale_check() {
  bool afraid = scared != 0;
  // The roll is made only once the timer has run out. A failed roll waits for the next check, so
  // with the defaults there is an even chance every quarter of a second.
  if (afraid && recover_timer <= 0.0f && random_unit_float() <= morale_recover_chance()) {
    reset_morale();
    afraid = false;
  }
  // The small margin keeps a morale resting exactly at the break value calm.
  if (!afraid && morale >= break_value - 0.0001f) return;
  // A request not yet taken up, or a flight under way, must not be doubled or have its timer drawn
  // anew.
  if (flee_requested != 0 || cower_requested != 0 || is_in_flee_layer()) return;
  // An actor still afraid skips this roll and gets a fresh request. For a calm one with a break
  // chance of 0.4, a roll of 0.3 breaks him, while 0.7 means he holds his nerve and the gathered
  // fear is wiped.
  if (!afraid && break_chance < random_unit_float()) {
    reset_morale();
    return;
  }
  choose_flee_or_cower();
  morale = 0.0f;
  recover_timer = draw_panic_length(params());
}

// Back toward calm once the hold after the last event ran out; a panic keeps
// the morale where the break left it.
void std_fear_inode::drift(float dt) {
  event_hold = std::max(0.0f, event_hold - dt);
  if (event_hold > 0.0f || scared != 0) return;
  if (morale < 0.0f) {
    // Stops at 0, so recovery from fear does not run on into bravado. At the default 0.05 per
    // second a morale of -0.5 needs ten seconds.
    morale = std::min(0.0f, morale + fear_decrement_speed() * dt);
    return;
  }
  const float speed = bravado_increment_speed();
  // A morale of 0 comes here as well. With a positive speed it climbs towards 1; with the default
  // speed of 0, bravado drops to 0 as soon as the hold ends.
  morale = speed > 0.0001f ? std::min(1.0f, morale + speed * dt) : 0.0f;
}

// ---- fleeing ----

vector3d compute_flee_point(const vector3d& position, const vector3d& threat, float distance) {
  vector3d road(1.0f, 0.0f, 0.0f);
  if (!road_direction_near(&road, position)) road = vector3d(1.0f, 0.0f, 0.0f);
  road.normalize();
  // A positive dot product means the road leads towards the threat, so it is turned round. With
  // the actor at the origin, the threat at x 5 and the road along +x, the product is 5; the road
  // becomes -x and a distance of 10 gives the point x -10.
  if (vector3d_dot(road, vector3d_sub(threat, position)) > 0.0f) road = vector3d_add_scaled(vector3d(0, 0, 0), road, -1.0f);
  vector3d point = vector3d_add_scaled(position, road, distance);
  line_info line;
  // A hit moves the point two units back from the obstacle towards the actor: with a wall 6 units
  // along the road he runs 4.
  if (line_check_hits(point, position, &line)) point = vector3d_add_scaled(line.hit_position, road, -2.0f);
  return point;
}
