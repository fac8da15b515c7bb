/*
 * Hangs the hero from the web of hand 1 and lets the stick reel him up or down it, turn him and
 * pull him off into other states. Activation fastens that web to the player's jump line block and
 * hands its anchor to the physics as a pendulum; each frame then changes the web's length, and
 * deactivation undoes both. A frame first settles the entry, then takes exits in order: the base
 * state's, jump or fall, a missing web, then landing or crawling found while climbing or hanging.
 * Only a frame that yields no exit reaches the later steps that update the pendulum's length, the
 * boost and the facing.
 */
#include "hero/states/swing/plr_loco_yoyo_state.h"

#include <algorithm>
#include <cmath>

#include "ai/actions/ai_action_processor.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "hero/cameras/game_axis.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/searches/interaction_searches.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/combat/plr_hit_switch_state.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/entity_sound_event.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

constexpr float climb_factor = 10.0f;
// The margins equal the offsets below: a climb step looks just as far ahead as the hero must stay
// from the surface, 0.65 below a ceiling and 1.5 above a floor.
constexpr float probe_margin_up = 0.65f;
constexpr float probe_margin_down = 1.5f;
constexpr float floor_offset = 1.5f;
constexpr float ceiling_offset = 0.65f;
constexpr float min_web_length = 0.25f;
constexpr float stretch_pull = 20.0f;
constexpr float turn_rate = 1.5707963f;  // per unit of stick
constexpr float hanging_drag = 0.0035f;
constexpr float crawl_probe = 1.5f;
// Serves as a threshold for lengths, climb rates, turn angles and a squared speed alike; as a
// squared speed it means 0.01 units per second.
constexpr float small = 0.0001f;
// A normal with y above 0.7 leans less than about 45 degrees from vertical and counts as floor,
// below -0.7 as ceiling. Anything between is a wall.
constexpr float floor_y = 0.7f;
// The pendulum slots of the two hands' webs.
constexpr int32_t pendulum_slot_a = 2;
constexpr int32_t pendulum_slot_b = 3;
constexpr uint32_t web_hand = 1;

const vector3d world_up(0.0f, 1.0f, 0.0f);

// The hero attaches to a crawlable surface along the probe line: the
// interface's crawl attach on that line.
bool wants_crawl_attach(quellan_dvx_player_interface& pi, const line_info& probe) {
  return pi.try_attach_crawl(0, &probe, false, false, false);
}

bool handles(enhanced_state& s, uint32_t code) { return s.handles_exit_code(code, false); }

// Null without a player; the frame then reads both stick directions as 0.
const player_axis_control* movement_axis(const quellan_dvx_player_interface* pi) {
  return pi != nullptr ? pi->axis_controls[0] : nullptr;
}

}  // namespace

// Squares the stick but keeps its sign, so small tilts climb finely: 0.5 gives 2.5, -1 gives -10.
// A negative rate shortens the web, a positive one pays it out.
float plr_loco_yoyo_state::climb_rate(float stick) { return std::fabs(stick) * stick * climb_factor; }

float plr_loco_yoyo_state::climb_anim_rate(float k) {
  return k < 0.0f ? 0.4f + (1.0f - 0.4f) * std::fabs(k / climb_factor) : 1.0f;
}

void plr_loco_yoyo_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void plr_loco_yoyo_state::register_state_id() { announce_hero_state_id(get_actor(), hero_state_yoyo, false); }

// Asked once per activation and kept for the frame's dodge and crawl tests; the jump, fall, land
// and stand exits are asked anew when they come up.
void plr_loco_yoyo_state::cache_exit_capabilities() {
  can_attack = handles_exit_code(EXIT_WITH_ATTACK, false) ? 1 : 0;
  can_crawl = handles_exit_code(EXIT_WITH_CRAWL, false) ? 1 : 0;
  can_dodge = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
}

// Null unless the web is attached, so a caller with a result may use its anchor without checking
// the state again.
web_line* plr_loco_yoyo_state::hanging_web() const {
  quellan_dvx_player_interface* pi = player_for(*this);
  web_line* w = pi != nullptr ? pi->get_web(web_hand) : nullptr;
  return w != nullptr && w->state == web_line::attached ? w : nullptr;
}

void plr_loco_yoyo_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                   uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  register_state_id();
  cache_exit_capabilities();
  if (als_inode* als = als_for(*this)) {
    als->request_state(hero_anim_hash(hero_anim::YoYo), 0, 1, false, false, 0);
    als_force_update(als->get_system(), 0.0001f, true);
  }
  if (a != nullptr) entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), world_up, false);

  quellan_dvx_player_interface* pi = player_for(*this);
  web_line* w = pi != nullptr ? pi->get_web(web_hand) : nullptr;
  const line_info* target = pi != nullptr ? pi->get_jump_line_block() : nullptr;
  // Only a target the upward probe actually hit can hold a web: without
  // one the hero hangs from nothing, and the frame lets him fall.
  if (w != nullptr && target != nullptr && target->collided != 0) {
    // Attached as a web that holds him: its pendulum is live, for once the
    // hang begins nothing else keeps him up.
    pi->attach_web_line(w, target, true);
    if (physical_interface* ph = physical_for(*this)) {
      ph->set_pendulum(pendulum_slot_b, &w->anchor);
      ph->drag_coefficient = hanging_drag;
    }
  } else if (w != nullptr) {
    w->release();
  }
  // Stays set until the yoyo animation is seen playing, when the frame clears it; deactivation
  // sets it again.
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_interface::flag_allow_manage, true);
  entering = 1;
}

void plr_loco_yoyo_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (physical_interface* ph = physical_for(*this)) {
    // The anchor is read here, before the webs are released below, because the direction to it is
    // what the velocity is cancelled along.
    if (web_line* w = pi != nullptr ? pi->get_web(web_hand) : nullptr)
      ph->cancel_velocity(vector3d_sub(w->anchor.get_anchor_position(), position(a)), false);
    ph->set_pendulum(pendulum_slot_a, nullptr);
    ph->set_pendulum(pendulum_slot_b, nullptr);
    ph->drag_coefficient = 0.0f;
  }
  if (pi != nullptr) {
    pi->release_web(0, 0, true);
    pi->release_web(1, 0, true);
  }
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_interface::flag_allow_manage, true);
  enhanced_state::deactivate(next);
}

uint32_t plr_loco_yoyo_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  uint32_t result = enhanced_state::frame_advance(dt);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  physical_interface* ph = physical_for(*this);
  standing_interface* si = standing_for(*this);
  als_inode* als = als_for(*this);

  // Runs ahead of the base result's return, so the entry can end even on a frame that leaves the
  // state. With no animation layer to ask, it ends at once. Until then the climb branch is shut.
  if (entering != 0) {
    // The hang begins once the animation plays the yoyo: then his fall
    // into the web is taken out.
    const als::state_machine* layer = als_layer0_for(*this);
    string_hash name;
    if (layer == nullptr || layer->get_state_name(&name)->value == hero_anim_hash(hero_anim::YoYo).value) {
      entering = 0;
      if (si != nullptr) si->set_bit(standing_interface::flag_allow_manage, false);
      if (ph != nullptr) ph->cancel_velocity(vector3d(0.0f, -1.0f, 0.0f), true);
    }
  }
  if (result != NO_EXIT) return result;
  if (a == nullptr || pi == nullptr) return NO_EXIT;

  ai_action_processor_inode* processor = ai_action_processor_of(get_ai_core());
  const bool busy = processor != nullptr && processor->is_busy();
  const hero_world_services& g = hero_world();

  // Only noted, not returned: a jump or fall below takes precedence, and a landing or a ceiling
  // crawl found while climbing may still replace it.
  if (can_dodge != 0 && g.is_dodge_requested(*pi, dt)) result = EXIT_WITH_DODGE;
  if (pi->frame_input_query(dt)) {
    if (handles(*this, EXIT_WITH_JUMP)) return EXIT_WITH_JUMP;
    if (handles(*this, EXIT_WITH_FALL)) return EXIT_WITH_FALL;
    pi->release_jump_charge(false);
    return result;
  }
  // Only an idle processor is given the switch action. The frame ends here, so the web's length
  // and the facing stay as they were.
  if (!busy && processor != nullptr && player_interface_find_ranged_switch(*pi)) {
    auto* action = new plr_ranged_hit_switch_action(get_ai_core(), string_hash());
    action->set_switch(pi->interaction_target);
    processor->add_action(nullptr, action);
    return result;
  }

  // Without a web there is nothing to hang from: he drops when the graph
  // lets him, else he stays, with no pendulum.
  web_line* w = hanging_web();
  if (w == nullptr) {
    if (result == NO_EXIT && handles(*this, EXIT_WITH_FALL)) return EXIT_WITH_FALL;
    return result;
  }

  const vector3d p = position(a);
  const vector3d anchor = w->anchor.get_anchor_position();
  const vector3d d = vector3d_sub(anchor, p);
  if (ph != nullptr) ph->cancel_velocity(d, false);
  const vector3d up = vector3d_unit(row(a, 1));
  // Unit direction from hero to anchor. At the anchor itself there is no direction to normalise,
  // so his own up axis stands in.
  const vector3d n = d.length() > small ? vector3d_unit(d) : up;
  vector3d f = row(a, 2);

  const player_axis_control* axis = movement_axis(pi);
  const float k = climb_rate(axis != nullptr ? axis->stick[1] : 0.0f);
  // With the squared stick this asks for a tilt above roughly 0.003.
  if (std::fabs(k) > small && entering == 0) {
    // A negative k gives a step toward the anchor. The step is never added to the position; only
    // its length is used, to change the web's length.
    vector3d step = vector3d_scale(n, -k * dt);
    const vector3d along = vector3d_unit(step);
    const float margin = along.y > 0.0f ? probe_margin_up : probe_margin_down;
    line_info hit;
    if (probe(p, vector3d_add_scaled(vector3d_add(p, step), along, margin), &hit)) {
      // The step is cut to end 1.5 from the floor, measured along the web, and the state leaves by
      // landing, or by standing if the graph has no landing.
      if (hit.hit_normal.y > floor_y) {
        step = vector3d_sub(vector3d_add_scaled(hit.hit_position, n, floor_offset), p);
        if (handles(*this, EXIT_WITH_LAND))
          result = EXIT_WITH_LAND;
        else if (handles(*this, EXIT_WITH_STAND))
          result = EXIT_WITH_STAND;
      } else if (hit.hit_normal.y < -floor_y) {
        // Stops 0.65 short of the ceiling along the web. If the crawl attach is refused he keeps
        // hanging there. A wall hit alters nothing.
        step = vector3d_sub(vector3d_add_scaled(hit.hit_position, n, -ceiling_offset), p);
        if (can_crawl != 0 && wants_crawl_attach(*pi, hit)) result = EXIT_WITH_CRAWL;
      }
    }
    const float moved = step.length();
    // Example: stick -0.5 gives k = -2.5, and a 0.1 second frame takes 0.25 off the limit.
    w->length_limit += k < 0.0f ? -moved : moved;
    set_float(als, als_param_id::DESIRED_SPEED, k);
    if (als != nullptr) als->set_anim_rate(climb_anim_rate(k), 0);
  } else {
    // Without a climb no probe is cast, so a floor under him is known only from the physics
    // contact.
    if (ph != nullptr && ph->has_surface_contact() && ph->held_contact_normal.y > floor_y) {
      if (handles(*this, EXIT_WITH_LAND))
        result = EXIT_WITH_LAND;
      else if (handles(*this, EXIT_WITH_STAND))
        result = EXIT_WITH_STAND;
    }
    if (result == NO_EXIT && can_crawl != 0 && ph != nullptr &&
        is_down(command(pi, player_command_crawl_attach))) {
      vector3d v;
      ph->get_velocity(v);
      // Removes the part of the velocity along the web and leaves the swing: with n = (0, 1, 0)
      // and v = (3, -2, 0) it is (3, 0, 0). The crawl line then reaches 1.5 that way, and a hero
      // hanging still casts none.
      const vector3d across = vector3d_add_scaled(v, n, -vector3d_dot(n, v));
      if (vector3d_length_squared(across) > small) {
        const line_info line(p, vector3d_add_scaled(p, vector3d_unit(across), crawl_probe));
        if (wants_crawl_attach(*pi, line)) result = EXIT_WITH_CRAWL;
      }
    }
  }
  if (result != NO_EXIT) return result;

  // The web stays taut, and follows an anchor that moves.
  if (w->length_limit < min_web_length) w->length_limit = min_web_length;
  // Must follow the clamp above, so the pendulum never gets a length under 0.25; a limit of 0.1
  // arrives as 0.25.
  w->anchor.length = w->length_limit;
  // The handle is resolved every frame, so once its entity is gone the strand keeps its last end
  // point.
  if (w->anchor.anchor_handle != 0 && entity_base_from_handle(w->anchor.anchor_handle) != nullptr) {
    w->strand.set_end_position(anchor);
    w->target = anchor;
  }

  const game_control* boost = command(pi, player_command_swing_boost);
  if (boost != nullptr && (boost->flags & (game_control::flag_disabled | game_control::flag_disabled_2)) == 0 &&
      (boost->flags & game_control::flag_pressed) != 0) {
    static const uint32_t stretch = compute_string_hash("ch_quellan_web_stretch");
    entity_post_sound_event(a, stretch);
    // Along n, the pull is toward the anchor.
    if (ph != nullptr) ph->apply_force(vector3d_scale(n, stretch_pull), false);
  }

  // The two minus signs cancel: stick 0.5 makes turn about -0.785, and the facing is rotated by
  // +0.785, 45 degrees. It starts from the current facing each frame and is not scaled by dt, so
  // it is a lead on that facing and does not add up.
  const float turn = -(axis != nullptr ? axis->stick[0] : 0.0f) * turn_rate;
  if (std::fabs(turn) > small) f = rotate_about(f, up, -turn);

  // While an action is being processed, neither vector is written and the stick does not steer the
  // animation.
  if (!busy) {
    set_vector(als, als_param_id::DESIRED_UP_VECTOR, n);
    set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, f);
  }
  return result;
}
