/*
 * Drives the hero's switch hit in two forms: a plain action, and a ranged one that shoots a web
 * line at the switch. On activation a state takes the switch from the player's interaction target,
 * queues its action and prepares the body for a hit made from a wall; deactivation undoes that
 * preparation. While a state runs, each frame combines the action's result with dodge, strength
 * test and slingshot requests into one exit code. The ranged action listens for web events on the
 * hero between start and stop, and its update turns the counted events into shooting or releasing
 * the line held in web_line.
 */
#include "hero/states/combat/plr_hit_switch_state.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "entity/model/measures/entity_position.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_shooter.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/switch_obj_interface.h"

using namespace hero_state;

namespace {

// The line flies the distance to the switch plus this margin.
constexpr float web_line_margin = 5.0f;
// The shortest flight of a line, in seconds (also without an animation value).
constexpr float shortest_line_time = 0.01f;
// Lines are let go at once.
constexpr float release_at_once = -1.0f;
// The web shooter's hand and the line's last two settings.
constexpr bool line_hand = true;
constexpr float line_pull = 0.75f;
// Standing flag 0x8: clinging to a surface.
constexpr uint32_t standing_clinging = standing_interface::flag_adv_standing;

// Decides both the timed flag and the gravity and clinging setup in activate(), so a state added
// here gets both.
bool from_wall(int32_t previous) { return previous == hero_state_crawl || previous == hero_state_wall_sprint; }

bool has_shooter(quellan_dvx_player_interface& pi) { return pi.get_web_shooter() != nullptr; }

// The line's id (0: none shot) for a line at the target at that speed, from
// the hero's web shooter.
uint32_t shoot_web_line(quellan_dvx_player_interface& pi, entity_handle target, float speed) {
  web_shooter* s = pi.get_web_shooter();
  if (s == nullptr) return 0;
  const vector3d point(0.0f, 0.0f, 0.0f);
  return s->run_fire_web(line_hand, target, &point, 0.0f, speed, 0.0f, line_pull, true);
}

void release_web_line(quellan_dvx_player_interface& pi, uint32_t line) {
  if (web_shooter* s = pi.get_web_shooter()) s->run_kill_web(line, release_at_once);
}

}  // namespace

// ---- plr_ranged_hit_switch_action ---------------------------------------------------------------

plr_ranged_hit_switch_action::plr_ranged_hit_switch_action(ai_core* owner, string_hash id)
    : plr_hit_switch_action(owner, id) {}

// Covers destruction without a stop(): the listeners are registered through members that die with
// this object.
plr_ranged_hit_switch_action::~plr_ranged_hit_switch_action() { detach_listeners(); }

string_hash plr_ranged_hit_switch_action::get_anim_name() {
  static const string_hash name = hero_anim_hash(hero_anim::Ranged_Hit_Switch);
  return name;
}

// Removes by the handle saved in start(), not by the current actor, so it still matches if the
// actor has gone.
void plr_ranged_hit_switch_action::detach_listeners() {
  web_shoot_events.remove(listened_to, event_id::WEB_SHOOT);
  web_release_events.remove(listened_to, event_id::WEB_RELEASE);
}

// The id is cleared even when the player or shooter is gone, so a second call does nothing.
void plr_ranged_hit_switch_action::release_line(quellan_dvx_player_interface* pi) {
  if (web_line == 0) return;
  if (pi != nullptr && has_shooter(*pi)) release_web_line(*pi, web_line);
  web_line = 0;
}

void plr_ranged_hit_switch_action::start() {
  on_anim_signal_ai_action::start();
  hit = 0;
  web_line = 0;
  // Must come before listened_to is overwritten, or listeners left from an earlier run could no
  // longer be found under their old handle.
  detach_listeners();
  const actor* a = get_actor();
  listened_to = a != nullptr ? a->handle : 0;
  web_shoot_events.add(listened_to, event_id::WEB_SHOOT, event_count_callback, 0);
  web_release_events.add(listened_to, event_id::WEB_RELEASE, event_count_callback, 0);
}

void plr_ranged_hit_switch_action::stop(bool interrupted) {
  detach_listeners();
  // Lets go of a line still held when the action ends or is interrupted before a release event was
  // handled.
  release_line(player_of(get_actor()));
  on_anim_signal_ai_action::stop(interrupted);
}

// Shoot events are handled before release events, so when both arrive between two updates the new
// line is shot and then released at once. Several shoot events in that time give one line.
int32_t plr_ranged_hit_switch_action::update(float dt) {
  actor* hero = get_actor();
  quellan_dvx_player_interface* pi = player_of(hero);
  if (web_shoot_events.count > 0) {
    // Cleared before the checks, so a shot without a player, shooter or target is dropped, not
    // retried next frame.
    web_shoot_events.count = 0;
    if (pi != nullptr && has_shooter(*pi)) {
      // web_line holds a single id; overwriting it first would leave the older line with nothing
      // to release it by.
      release_line(pi);
      if (entity_base* target = switch_handle != 0 ? entity_base_from_handle(switch_handle) : nullptr) {
        const float d = vector3d_distance(entity_abs_position(target), entity_abs_position(hero)) + web_line_margin;
        static const uint32_t value_name = string_hash("ANIM_ACTION").value;
        const als_inode* als = ai_core_als_of(owner);
        float t = als != nullptr ? als->get_state_float_param(value_name, 0, 0.0f, nullptr, 0) : 0.0f;
        // Also catches a NaN value: the speed stays finite.
        if (!(t >= shortest_line_time)) t = shortest_line_time;
        // With the switch 15 units away, d is 20: a flight time of 0.5 s gives speed 40, while a
        // missing value becomes 0.01 s and gives 2000.
        web_line = shoot_web_line(*pi, switch_handle, d / t);
      }
    }
  }
  if (web_release_events.count > 0) {
    web_release_events.count = 0;
    release_line(pi);
  }
  return hit_switch_action::update(dt);
}

// A nonzero hit, reset in start(), blocks both the event and the base hit. If the switch no longer
// resolves, only the event is skipped.
void plr_ranged_hit_switch_action::hit_switch() {
  if (hit != 0) return;
  if (entity_base* target = switch_handle != 0 ? entity_base_from_handle(switch_handle) : nullptr)
    target->raise_event(event_id::BEING_WEBBED);
  hit_switch_action::hit_switch();
}

// ---- plr_hit_switch_state -----------------------------------------------------------------------

plr_hit_switch_state::plr_hit_switch_state() : dodge_allowed(0), pad_plr_hit_switch_{} {}

uint32_t plr_hit_switch_state::player_switch_target() const {
  const quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr ? pi->interaction_target : 0;
}

void plr_hit_switch_state::create_action() {
  // Stored before the processor check, so the handle is refreshed even when no action can be
  // queued.
  switch_handle = player_switch_target();
  ai_action_processor_inode* p = processor();
  if (p == nullptr || p->is_busy()) return;
  queue_action(p, new plr_hit_switch_action(get_ai_core(), string_hash()));
}

void plr_ranged_hit_switch_state::create_action() {
  switch_handle = player_switch_target();
  ai_action_processor_inode* p = processor();
  if (p == nullptr || p->is_busy()) return;
  queue_action(p, new plr_ranged_hit_switch_action(get_ai_core(), string_hash()));
}

void plr_hit_switch_state::register_state_id() { announce_hero_state(this, get_actor()); }

void plr_hit_switch_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  create_action();
  register_state_id();
  quellan_dvx_player_interface* pi = player_for(*this);
  const int32_t prev = pi != nullptr ? pi->previous_state_id : 0;
  if (pi != nullptr && from_wall(prev)) pi->set_timed_flag_a(true, 0.0f);
  physical_interface* ph = physical_for(*this);
  // Done for every entry, from ground or wall, so earlier motion does not carry the hero along
  // during the hit.
  if (ph != nullptr) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  // Without these two settings a hero coming from a crawl or wall sprint would be pulled off the
  // wall by gravity.
  if (from_wall(prev)) {
    if (ph != nullptr) ph->set_gravity_enabled(false);
    if (standing_interface* si = standing_for(*this)) si->set_bit(standing_clinging, true);
  }
  // Looked up once here; frame_advance() relies on the stored answer.
  dodge_allowed = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
}

void plr_hit_switch_state::deactivate(const state_graph_node* next) {
  // Undone without asking how the state was entered, so clinging ends and gravity returns on every
  // exit.
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_clinging, false);
  if (physical_interface* ph = physical_for(*this)) ph->set_gravity_enabled(true);
  if (quellan_dvx_player_interface* pi = player_for(*this)) pi->clear_strength_test();
  hit_switch_state::deactivate(next);
}

// A strength test outranks a slingshot, and both replace even an exit the action has already
// given. A dodge only fills in for NO_EXIT: if the action finishes on the frame a dodge is
// requested, the action's exit stands.
uint32_t plr_hit_switch_state::frame_advance(float dt) {
  uint32_t exit = action_exit(enhanced_state::frame_advance(dt));
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return exit;
  const hero_world_services& g = hero_world();
  if (exit == NO_EXIT && dodge_allowed != 0 && g.is_dodge_requested(*pi, dt)) exit = EXIT_WITH_DODGE;
  // A named request is passed over here, and an exit code the state does not handle falls through
  // to the next check.
  if (g.has_strength_test_request(*pi) && !g.strength_test_request_is_named(*pi) &&
      handles_exit_code(EXIT_WITH_STRENGTH_TEST, false))
    return EXIT_WITH_STRENGTH_TEST;
  if (pi->is_slingshot_test_active() && handles_exit_code(EXIT_WITH_SLINGSHOT_POINT, false))
    return EXIT_WITH_SLINGSHOT_POINT;
  return exit;
}
