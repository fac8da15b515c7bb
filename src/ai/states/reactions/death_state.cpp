#include "ai/states/reactions/death_state.h"

#include <algorithm>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/states/reactions/stun_state.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/game_state.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/tentacle_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// A ragdolled body is declared done after this long at the latest.
constexpr float dying_time_limit = 10.0f;
// Resting time of a ragdoll that ends the dying: on a floor, in the air.
constexpr float rest_on_floor = 0.5f;
constexpr float rest_in_air = 1.0f;

constexpr uint32_t death_fade_delay = mash_name_hash("death_fade_delay");
constexpr uint32_t death_fade_time = mash_name_hash("death_fade_time");
constexpr uint32_t death_allow_collisions = mash_name_hash("death_allow_collisions");
constexpr uint32_t death_allow_collisions_pre_fade = mash_name_hash("death_allow_collisions_pre_fade");
constexpr uint32_t death_effect = mash_name_hash("death_effect");
constexpr uint32_t death_effect_bone = mash_name_hash("BIP01 SPINE2");

float core_float(const ai_core* core, uint32_t name, float fallback) {
  return core != nullptr ? core->params.get_float(name, fallback, nullptr) : fallback;
}
int32_t core_int(const ai_core* core, uint32_t name, int32_t fallback) {
  return core != nullptr ? core->params.get_int(name, fallback, nullptr) : fallback;
}

// The quick-death flag of the damage interface: with the hit points and the
// overkill points used up it ends the dying at once. Nothing in the game
// sets it (no named value or native writes it), so no death is quick.
bool quick_death(const damage_interface*) { return false; }

void set_collisions(actor* a, bool on) {
  if (a != nullptr) a->enable_collisions(on ? 1u : 0u, 1u);
}

uint32_t with_alpha(uint32_t colour, uint8_t alpha) {
  return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

}  // namespace

uint8_t death_fade_alpha(float a) {
  if (a < 0.0f) return 0;
  if (a > 1.0f) return 255;
  return static_cast<uint8_t>(a * 255.0f);
}

void death_state::post_unmash() {
  biped_idle_state::post_unmash();
  countdown.reset();
}

float death_state::fade_delay() const { return core_float(get_ai_core(), death_fade_delay, 0.0f); }
float death_state::fade_time() const { return core_float(get_ai_core(), death_fade_time, 0.75f); }

bool death_state::uses_fade() { return fade_time() >= 0.0f; }

string_hash* death_state::get_als_category(string_hash* out) const {
  return als_category_or(out, mash_name_hash("Death"));
}

void death_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                           uint32_t arg) {
  reaction_drop_rope(m != nullptr ? m->get_ai_core() : nullptr);
  biped_idle_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  // An actor dying in a car is taken out of it at once, unanimated.
  ai_force_out_of_car(core);
  actor* a = get_actor();
  phase = death_phase::dying;
  countdown.remaining = dying_time_limit;
  collisions_were_on = a != nullptr && (a->flags & entity_base::flag_collisions) != 0 ? 1 : 0;
  saved_colour = a != nullptr ? a->get_render_color() : 0xFFFFFFFFu;
  if (a != nullptr && core_int(core, death_allow_collisions, 0) == 0 &&
      core_int(core, death_allow_collisions_pre_fade, 0) == 0)
    a->set_character_collisions(false);
}

void death_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  if (a != nullptr) {
    set_collisions(a, collisions_were_on != 0);
    // TODO(entity): the list the actor's animation holder keeps is emptied;
    // which list of the holder that is, is not known.
    a->set_character_collisions(true);
    a->set_render_color(saved_colour);
    // The hide the fade ended with goes with the state.
    if (a->is_request_suspended()) a->set_request_suspended(false);
    a->set_visible(true, false);
  }
  biped_idle_state::deactivate(next);
}

bool death_state::is_dying_done() {
  actor* a = get_actor();
  damage_interface* d = a != nullptr ? damage_interface_of(a) : nullptr;
  if (d != nullptr && d->hit_points.current <= 0 && d->overkill.current <= 0) {
    set_collisions(a, false);
    if (quick_death(d)) return true;
  }
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  if (ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0) {
    const standing_interface* si = find_standing_interface(a);
    if (si != nullptr && si->is_standing() && (ph->rest_timer > rest_on_floor || ph->is_biped_physics_settled(false)))
      return true;
    if (ph->rest_timer > rest_in_air || ph->is_biped_physics_settled(false)) return true;
    return countdown.remaining <= 0.0f;
  }
  const als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return false;
  string_hash category;
  get_als_category(&category);
  return als->layer_leaving_state(category, 0, true, false);
}

uint32_t death_state::frame_advance(float dt) {
  uint32_t code = biped_idle_state::frame_advance(dt);
  // A body does not fall out of its death; from the fade on nothing but a
  // revival ends it.
  if (code == EXIT_WITH_FALL || (code != NO_EXIT && phase >= death_phase::fading)) code = NO_EXIT;
  if (code != NO_EXIT) return code;

  actor* a = get_actor();
  ai_core* core = get_ai_core();
  damage_interface* d = a != nullptr ? damage_interface_of(a) : nullptr;
  if (d == nullptr || d->hit_points.current > 0) return EXIT_WITH_SUCCESS;

  countdown.remaining = std::max(0.0f, countdown.remaining - dt);
  switch (phase) {
    case death_phase::dying:
      if (is_dying_done()) {
        phase = death_phase::waiting;
        countdown.remaining = fade_delay();
        a->raise_event(event_id::FADING_OUT);
      }
      break;
    case death_phase::waiting:
      if (countdown.remaining <= 0.0f) {
        if (core_int(core, death_allow_collisions, 0) == 0) set_collisions(a, false);
        phase = death_phase::fading;
        countdown.remaining = uses_fade() ? fade_time() : 0.0f;
        if (auto* ise = static_cast<ise_interface*>(entity_get_interface(a, interface_type_ise))) {
          ise->stop_all_effects();
          // The effect stays in the world where the body fades.
          vector3d at;
          const conglomerate* body = as_conglomerate(a);
          if (body == nullptr || !body->get_member_abs_position_by_name(death_effect_bone, at)) a->get_abs_position(at);
          a->add_world_ise_effect_at(string_hash(death_effect), vector4(at), string_hash());
        }
        if (auto* sound = static_cast<sound_interface*>(entity_get_interface(a, interface_type_sound)))
          sound->post_event(death_effect, false);
        // The tentacles withdraw while the body fades.
        if (auto* tentacles = static_cast<tentacle_interface*>(entity_get_interface(a, interface_type_tentacle)))
          tentacles->retract = 1;
        if (core != nullptr) core->dead_effects = 1;
        if (d->overkill.current <= 0) a->raise_event(event_id::OVERKILLED);
        d->drain_overkill();
        // The death's bookkeeping: what the victim's tallies hold of the
        // hero's blows is paid into the hero's experience, once, as the body
        // starts to fade.
        entity_base* hero = game_hero();
        award_experience_for_kill(d, a, hero != nullptr ? rpg_interface_of(hero) : nullptr);
      }
      break;
    case death_phase::fading:
      if (countdown.remaining <= 0.0f) {
        if (uses_fade()) a->set_visible(false, false);
        if (core != nullptr) core->stop_locomotion();
        phase = death_phase::faded;
      } else if (uses_fade()) {
        // A fade time of 0 or less has no fraction to take: the actor is
        // faded out (alpha 0) instead of dividing by it.
        const float time = fade_time();
        const float fraction = time > 0.0f ? countdown.remaining / time : 0.0f;
        a->set_render_color(with_alpha(saved_colour, death_fade_alpha(fraction)));
      }
      break;
    case death_phase::faded:
      if (core != nullptr) core->stop_locomotion();
      a->raise_event(event_id::FADED_OUT);
      phase = death_phase::hidden;
      break;
    default:
      // Faded out: the body stays hidden (asked again every frame).
      a->set_request_suspended(true);
      break;
  }
  if (core != nullptr) core->stop_locomotion();
  return NO_EXIT;
}
