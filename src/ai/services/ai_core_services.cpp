// The ai_core operations that script services, behaviour commands and
// states call: navigation requests, the slim set-up, the tether, voice and
// effects, the pending sound and the water lists.

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_job_types.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/voice_box_inode.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/machine/als_state_machine.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/kinds/water_box.h"
#include "entity/model/services/game_state.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t tether_active = mash_name_hash("TETHER_ACTIVE");
constexpr uint32_t tether_radius = mash_name_hash("TETHER_RADIUS");
constexpr uint32_t tether_center = mash_name_hash("TETHER_CENTER");
constexpr uint32_t lifetime_effect = mash_name_hash("lifetime_effect");
constexpr uint32_t hit_pause_effect = mash_name_hash("hit_pause_effect");
constexpr uint32_t treat_as_ped = mash_name_hash("treat_as_ped");

constexpr uint32_t kind_als = 10;
constexpr uint32_t kind_flight_layer = 21;
constexpr uint32_t standing_in_water = 0x200;

// Without an actor this gives the origin, so callers that need a real place must check for the
// actor themselves.
vector3d actor_position(const ai_core* core) {
  vector3d p{0.0f, 0.0f, 0.0f};
  if (core->get_actor() != nullptr) core->get_actor()->get_abs_position(p);
  return p;
}

bool actor_alive(const ai_core* core) { return core->get_actor() != nullptr && core->get_actor()->is_alive(); }

float distance(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The water lists grow by whole blocks of eight handles.
void append_handle(std::vector<uint32_t>& list, uint32_t handle) {
  // Rounds up to the next block: an empty list reserves 8, and a full list of 8 reserves (8 / 8 +
  // 1) * 8 = 16.
  if (list.size() == list.capacity()) list.reserve((list.size() / 8 + 1) * 8);
  list.push_back(handle);
}

// Removes the first match only, so a handle appended twice has to be erased twice.
bool erase_handle(std::vector<uint32_t>& list, uint32_t handle) {
  auto it = std::find(list.begin(), list.end(), handle);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

void set_in_water_bit(ai_core* core, bool on) {
  actor* a = core->get_actor();
  // The hero's standing bit is left alone here.
  if (a == nullptr || a->is_hero()) return;
  if (standing_interface* s = find_standing_interface(a)) s->set_bit(standing_in_water, on);
}

sound_interface* sound_of(const ai_core* core) {
  actor* a = core->get_actor();
  if (a == nullptr || !interface_table_has(a, interface_type_sound)) return nullptr;
  return static_cast<sound_interface*>(entity_get_interface(a, interface_type_sound));
}

// Gives 0 when the core has no animation module, so two such answers compare as the same state.
uint32_t layer0_state(const ai_core* core) {
  const als_inode* als = static_cast<const als_inode*>(core->get_inode(kind_als));
  if (als == nullptr) return 0;
  string_hash name;
  als->get_state_name(&name, 0);
  return name.value;
}

}  // namespace

// ---- navigation ------------------------------------------------------------------------------

bool ai_core::navigate_to(const vector3d& target, float speed, float radius, bool strafe, bool allow_fallback,
                          bool direct, bool no_avoidance) {
  return request_navigation(&target, 1, speed, radius, strafe, allow_fallback, direct, no_avoidance);
}

bool ai_core::request_navigation(const vector3d* points, uint32_t count, float speed, float radius, bool strafe,
                                 bool allow_fallback, bool direct, bool no_avoidance) {
  // The owner's frame holds this lock while its machines tick, so a
  // request from another actor's job never replaces the route under a
  // running goto.
  recursive_lock_guard hold(machine_lock);
  // Every request says whether its walk avoids obstacles.
  if (avoidance_inode* avoidance = find_avoidance_module(this)) avoidance->set_avoidance_off(no_avoidance);
  // Civilians treated as pedestrians (or without a basic module) and
  // fliers take the full way; every other actor the short one.
  const ai_basic_inode* basic = ai_get_basic_inode(this);
  const bool full = (is_civilian() && (basic == nullptr || ai_get_ai_flag(get_actor(), treat_as_ped))) ||
                    has_inode(kind_flight_layer);
  loco_inode* layer = locomotion_layer;
  // The layer must exist, be interruptible and belong to a living actor before its route may
  // change.
  const bool usable = layer != nullptr && !layer->is_uninterruptible() && actor_alive(this);
  if (!full) {
    // The short way reports success even when the request is dropped; only the full way tells its
    // caller of a refusal.
    if (!usable) return true;
    layer->set_route(points, count);
    // A start is requested only when no machine exists. One already running keeps going and finds
    // the new route in the layer.
    if (locomotion_machine == nullptr) locomotion_request = 2;
    locomotion_result = ai_no_exit_code;
  } else {
    if (!usable) return false;
    // A layer that names no machine cannot walk, so the request ends at once with a result instead
    // of staying open.
    if (layer->get_machine_id().name == 0) {
      locomotion_result = 2;
      return false;
    }
    // A stored exit code means the last walk has ended, so the layer is reset before it takes the
    // route. While a walk is still running, the else branch swaps the route without a reset.
    if (locomotion_result != ai_no_exit_code) {
      layer->reset_state();
      layer->set_route(points, count);
      const vector3d here = actor_position(this);
      const vector3d goal = layer->get_final_destination();
      // Compares squared lengths. With radius 2 and the goal 1.5 away, 2.25 is not above 4, so a
      // route with one goal point counts as reached; a route with more goal points is walked
      // anyway, since its end may lie near its start.
      const float dx = here.x - goal.x, dy = here.y - goal.y, dz = here.z - goal.z;
      // The radius as given, squared, so a negative one counts by its size.
      if (dx * dx + dy * dy + dz * dz > radius * radius || layer->goal_points.size() > 1) {
        if (locomotion_machine == nullptr) locomotion_request = 2;
        locomotion_result = ai_no_exit_code;
      } else {
        locomotion_result = 1;  // already there
      }
    } else {
      layer->set_route(points, count);
    }
  }
  // These settings are written after set_route on each path that gets this far, including the one
  // that found the actor already there.
  layer->set_goto_speed(speed);
  layer->set_strafe(strafe);
  layer->set_goto_radius(radius);
  // A direct walk also permits the non-path fallback, whatever the caller passed for it.
  layer->set_allow_nonpath_fallback(allow_fallback || direct);
  layer->set_direct_goto(direct);
  layer->set_goto_requested(true);
  return true;
}

// True does not prove that a walk is under way: a missing layer, a dead actor, a layer without a
// machine id or a missing machine also answer true. False needs a finished result, an existing
// machine and no request of 1 or 2 waiting.
bool ai_core::is_navigation_pending() const {
  const loco_inode* layer = locomotion_layer;
  if (layer == nullptr || !actor_alive(this)) return true;
  if (layer->get_machine_id().name == 0) return true;
  if (locomotion_result == ai_no_exit_code || locomotion_machine == nullptr) return true;
  return locomotion_request == 1 || locomotion_request == 2;
}

vector3d& ai_core::get_move_destination(vector3d& out) const {
  // The actor's own position is the answer when no walk is running, so the caller sees no distance
  // left to cover.
  out = actor_position(this);
  if (locomotion_result == ai_no_exit_code && locomotion_layer != nullptr)
    out = locomotion_layer->get_final_destination();
  return out;
}

bool ai_core::is_locomotion_state(const enhanced_state* state) const {
  if (state == nullptr || locomotion_machine == nullptr) return false;
  // Climbs the parent chain, so a state in a machine nested below the locomotion machine counts
  // too.
  for (const state_machine* m = state->get_machine(); m != nullptr; m = m->get_parent())
    if (m == locomotion_machine) return true;
  return false;
}

// ---- the slim set-up -------------------------------------------------------------------------

void ai_core::slim_setup() {
  ai_basic_inode* basic = ai_get_basic_inode(this);
  if (basic == nullptr || !ai_is_slim_actor(get_actor())) return;
  // Drops controllers from an earlier set-up first; the assignments below would otherwise
  // overwrite the only pointers to them.
  clear_slim_setup();
  main_controller = new slim::slim_actor_controller("", get_actor(), 0, nullptr);
  strategy_controller = new slim::slim_actor_controller("*STRATEGY*", get_actor(), 0, nullptr);
  tactics_controller = new slim::slim_actor_controller("*TACTICS*", get_actor(), 0, nullptr);
  strategy_controller->set_machine(slim::find_machine_by_name("standard_strategy_machine"));
  tactics_controller->set_machine(slim::find_machine_by_name("standard_tactics_machine"));
  strategy_controller->role_flags |= slim::slim_role_strategy;
  tactics_controller->role_flags |= slim::slim_role_tactics;
  for (slim::slim_actor_controller* c : {main_controller, strategy_controller, tactics_controller})
    c->als_node = get_inode(kind_als);
  // Only the main controller passes true here; all three share the same basic module as owner
  // node.
  main_controller->set_owner_node(basic, true);
  strategy_controller->set_owner_node(basic, false);
  tactics_controller->set_owner_node(basic, false);
}

void ai_core::clear_slim_setup() {
  {
    // Held in its own block, so the lock is released before the controllers are torn down.
    recursive_lock_guard hold(&timer_lock);
    for (ai_flag_timer* t : active_timers) {
      t->stop();
      // The slot number must be read before it becomes -1: a timer in slot 3 clears bit 3 of the
      // mask, and a shift by -1 would be undefined.
      timer_slots_in_use &= ~(1u << t->slot);
      t->slot = -1;
    }
    active_timers.clear();
  }
  // Goes through the addresses of the members so that each can be set to null after its delete,
  // which makes a second call harmless.
  for (slim::slim_actor_controller** c : {&main_controller, &strategy_controller, &tactics_controller}) {
    if (*c == nullptr) continue;
    (*c)->reset_and_clear_machine();
    delete *c;
    *c = nullptr;
  }
}

// ---- tether ----------------------------------------------------------------------------------

vector3d& ai_core::get_tether_center(vector3d& out) const {
  // The actor's position is the default, so a tether without a stored centre is centred on
  // wherever the actor stands now.
  const vector3d here = actor_position(this);
  params.get_vector3d(&out, tether_center, &here, nullptr);
  return out;
}

vector3d& ai_core::clamp_to_tether(const vector3d& point, vector3d& out, bool* clamped) const {
  if (clamped != nullptr) *clamped = false;
  out = point;
  const float r = params.get_float(tether_radius, 1000.0f, nullptr);
  // An inactive tether or a negative radius leaves the point as it came, with clamped already set
  // to false.
  if (params.get_int(tether_active, 0, nullptr) <= 0 || r < 0.0f) return out;
  vector3d c;
  get_tether_center(c);
  const float d = distance(point, c);
  if (d > r) {
    // Just inside the circle, unless the circle is too small to step in.
    const float inside = r > 0.01f ? r - 0.01f : r;
    // Scales the offset from the centre. With radius 10 and a point 20 away along x, inside is
    // 9.99 and s is 0.4995, so the result lies 9.99 from the centre. Here d is above r, which is
    // not negative, so the division never meets zero.
    const float s = inside / d;
    out = vector3d{c.x + (point.x - c.x) * s, c.y + (point.y - c.y) * s, c.z + (point.z - c.z) * s};
    if (clamped != nullptr) *clamped = true;
  }
  return out;
}

bool ai_core::is_within_tether(const vector3d& point, float margin) const {
  const float r = params.get_float(tether_radius, 1000.0f, nullptr);
  if (params.get_int(tether_active, 0, nullptr) <= 0 || r < 0.0f) return true;
  vector3d c;
  get_tether_center(c);
  // The margin is added to the distance: at radius 10, a point 8 away passes with margin 2 but
  // fails with margin 3.
  return r >= distance(point, c) + margin;
}

// Overwrites any earlier tether. The active flag goes last, after the centre and radius it depends
// on.
void ai_core::enable_tether(const vector3d& centre, float radius) {
  params.set_vector3d(tether_center, centre);
  params.set_float(tether_radius, radius);
  params.set_int(tether_active, 1);
}

void ai_core::disable_tether() {
  // Centre and radius return to neutral values only if a tether was active; otherwise just the
  // flag is written.
  if (params.get_int(tether_active, 0, nullptr) > 0) {
    params.set_vector3d(tether_center, actor_position(this));
    params.set_float(tether_radius, 1000.0f);
  }
  params.set_int(tether_active, 0);
}

// ---- voice, effects, the pending sound -------------------------------------------------------

bool ai_core::play_voice_line(uint32_t name) {
  if (name == 0) return false;
  if (voice_box_inode* voice = find_voice_box(this)) voice->queue_line(name, voice_mode_interrupt_above, 0, nullptr);
  return false;
}

void ai_core::stop_voice() {
  if (voice_box_inode* voice = find_voice_box(this)) voice->stop_current_line();
}

void ai_core::play_hit_pause_effect() {
  // The effect's name comes from the animation module's parameters, not from the core's own.
  const info_node* als = get_inode(kind_als);
  if (als == nullptr || get_actor() == nullptr) return;
  uint32_t effect = 0;
  als->params().get_hash(&effect, hit_pause_effect, 0, nullptr);
  if (effect != 0) get_actor()->add_ise_effect_on(string_hash(effect), string_hash());
}

void ai_core::set_lifetime_effect(uint32_t name) {
  // Stops the effect that is playing, then only stores the new name: no effect is started here,
  // and the handle stays 0.
  if (lifetime_effect_handle != 0 && get_actor() != nullptr) get_actor()->stop_ise_effect(lifetime_effect_handle);
  lifetime_effect_handle = 0;
  params.set_hash(lifetime_effect, name);
}

void ai_core::stop_looping_effects() {
  if (get_actor() != nullptr) {
    if (lifetime_effect_handle != 0) get_actor()->stop_ise_effect(lifetime_effect_handle);
    if (infected_effect_handle != 0) get_actor()->stop_ise_effect(infected_effect_handle);
  }
  // The handles are cleared even without an actor, so a stale one is never stopped later.
  lifetime_effect_handle = 0;
  infected_effect_handle = 0;
}

void ai_core::set_pending_sound(uint32_t name) {
  // A sound still waiting is posted now rather than lost, because there is room for only one.
  if (pending_sound != 0)
    if (sound_interface* s = sound_of(this)) s->post_event(pending_sound, false);
  pending_sound = name;
  // While this is nonzero, post_pending_sound_when_moved_on returns early, which keeps the sound
  // from going out in the frame that asked for it.
  sound_blocking = 1;
  // Remembered so that the later check can tell a real move to another state from staying in this
  // one.
  pending_sound_anim_state = layer0_state(this);
}

void ai_core::post_pending_sound_when_moved_on() {
  if (pending_sound == 0 || sound_blocking != 0) return;
  const als_inode* als = static_cast<const als_inode*>(get_inode(kind_als));
  if (als == nullptr) return;
  const als::state_machine* first = als->get_layer_machine(0);
  const als::animation_logic_system* system = als->get_system();
  // Either sign of change will do: layer 0's machine changed state, or the system has its updated
  // mark set.
  const bool moved = (first != nullptr && first->is_state_changed()) || (system != nullptr && system->updated != 0);
  // A cut scene only delays the sound. It stays pending, and a later call must see a change again
  // before it can be posted.
  if (!moved || g_game_state.cut_scene_playing) return;
  // A change that ends in the state the sound was asked in does not count as moving on.
  if (layer0_state(this) == pending_sound_anim_state) return;
  // The sound layer is shared by every core: the post waits for the
  // frame's order of cores, whichever thread ran this one.
  ai_write_in_core_order([this] { flush_pending_sound(); });
}

void ai_core::flush_pending_sound() {
  // Checked again because the post may run later than the call that queued it. Without a sound
  // interface the sound is dropped, and the fields are cleared all the same.
  if (pending_sound != 0)
    if (sound_interface* s = sound_of(this)) s->post_event(pending_sound, false);
  pending_sound = 0;
  pending_sound_anim_state = 0;
  sound_blocking = 0;
}

// ---- water lists -----------------------------------------------------------------------------

void ai_core::enter_water_box(uint32_t handle) {
  append_handle(water_boxes, handle);
  set_in_water_bit(this, true);
}

void ai_core::leave_water_box(uint32_t handle) {
  erase_handle(water_boxes, handle);
  // Boxes may overlap: after entering two, leaving one keeps the bit, and only an empty list
  // clears it.
  if (water_boxes.empty()) set_in_water_bit(this, false);
}

// Surfaces never touch the standing bit; they only serve get_water_height.
void ai_core::enter_water_surface(uint32_t handle) { append_handle(water_surfaces, handle); }

void ai_core::leave_water_surface(uint32_t handle) { erase_handle(water_surfaces, handle); }

// Swapping with an empty temporary also gives the storage back, which clear() need not do. The
// standing bit is not changed.
void ai_core::clear_water_boxes() { std::vector<uint32_t>().swap(water_boxes); }

float ai_core::get_water_height() const {
  const vector3d here = actor_position(this);
  // Boxes take precedence, and surfaces are asked only when there are none. Within a list the
  // oldest remaining entry answers, since new handles go to the back.
  const std::vector<uint32_t>& list = !water_boxes.empty() ? water_boxes : water_surfaces;
  if (list.empty()) return here.y;
  keld_base* k = entity_from_handle(list.front());
  // A handle may no longer resolve, or may name another kind of entity; the actor's own height
  // then stands in, as it does for empty lists.
  if (k == nullptr || !k->is_water_box()) return here.y;
  return static_cast<water_box*>(k)->get_water_height(here);
}
