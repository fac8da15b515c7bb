/*
 * Switches the sense view on and off and works out the glow colour of an entity in it. A colour
 * comes either from a record that the setters made for the entity's handle or, without a record,
 * from its AI state and its team's relation to the hero's. quell_sense_glow picks between the two
 * and then scales the result by whom the hero is targeting. The records are owned by one list,
 * which is guarded by the front end's widget list lock; the clear functions delete them.
 */
#include "ui/hud/hud_senses.h"

#include <algorithm>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "audio/game_sound.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/player/player_interface.h"
#include "ui/root/ui_game_links.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/sound/sound_interface.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "entity/model/services/game_state.h"

bool g_ui_senses_hud_force = false;

namespace {

// The hero's own voice places the sound on him; without one the sound
// still plays, on the global sound object.
void post_sense_sound(entity_base* hero, const char* name) {
  if (hero != nullptr && interface_table_has(hero, interface_type_sound)) {
    if (auto* sound = static_cast<sound_interface*>(entity_get_interface(hero, interface_type_sound))) {
      // The return that follows keeps the event from being posted a second time on the global
      // sound object.
      sound->post_event(string_hash(name).value, false);
      return;
    }
  }
  sound_post_event(name);
}

void switch_senses(entity_base* hero, bool on, bool with_sound) {
  // Set before the event is raised, so whatever handles the event already reads the new state.
  g_ui_senses_hud_force = on;
  if (hero != nullptr) hero->raise_event(on ? event_id::SENSES_ENTERED : event_id::SENSES_EXITED);
  if (with_sound) post_sense_sound(hero, on ? "start_quellsense" : "exit_quellsense");
  // The silent forms move the screen state themselves: straight into the
  // HUD view, or back to rest.
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && !with_sound) {
    root->ui_state = on ? ui_state_hud : ui_state_rest;
    root->StepScreenState(0.0f);
  }
}

}  // namespace

void hud_senses_start(entity_base* hero, bool with_sound) { switch_senses(hero, true, with_sound); }
void hud_senses_end(entity_base* hero, bool with_sound) { switch_senses(hero, false, with_sound); }

// ---- the glow ----

namespace {

std::vector<QuellySenseColorInfo*> g_glow_infos;

entity_base* resolve(uint32_t h) { return static_cast<entity_base*>(entity_from_handle(h)); }

// The is_actor test must come before the cast, which checks nothing itself. Null, for an entity
// that is gone or is no actor, passes through to the callers.
ai_core* core_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
}

uint32_t team_of(entity_base* e) {
  ai_core* c = core_of(e);
  // 20 stands in for an entity without an AI core; quell_sense_glow gives no team colour when
  // either side has it.
  return c != nullptr ? ai_core_get_team(c) : 20u;
}

// The record of the entity, made for an actor; null otherwise.
QuellySenseColorInfo* record_for(uint32_t h) {
  // An existing record is returned even when its handle no longer resolves; only making a new one
  // needs a living actor.
  if (QuellySenseColorInfo* r = quell_sense_find(h)) return r;
  entity_base* e = resolve(h);
  if (e == nullptr || !e->is_actor()) return nullptr;
  auto* r = new QuellySenseColorInfo();
  r->entity = h;
  recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
  g_glow_infos.push_back(r);
  return r;
}

// Applies `set` to the entity's record and, with recurse, to those of the actors inside it, at any
// depth. A conglomerate that is no actor gets no record itself, but its members are still visited.
// Empty member slots and members that are not actors are passed over, along with anything below
// them.
template <class F>
void for_entity(uint32_t h, bool recurse, F&& set) {
  if (QuellySenseColorInfo* r = record_for(h)) set(*r);
  entity_base* e = resolve(h);
  if (!recurse || e == nullptr || !e->is_conglomerate()) return;
  auto* c = static_cast<conglomerate*>(e);
  for (uint32_t i = 0; i < c->member_count(); ++i) {
    entity_base* m = c->members.data[i];
    if (m != nullptr && m->is_actor()) for_entity(m->handle, true, set);
  }
}

void set4(float* out, float r, float g, float b, float a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

}  // namespace

// Takes the lock itself, so callers may hold it already only because it is recursive. The returned
// pointer is good until the record is cleared.
QuellySenseColorInfo* quell_sense_find(uint32_t entity) {
  recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
  for (QuellySenseColorInfo* r : g_glow_infos)
    if (r->entity == entity) return r;
  return nullptr;
}

void quell_sense_set_level(uint32_t entity, int32_t level, bool recurse) {
  for_entity(entity, recurse, [level](QuellySenseColorInfo& r) { r.level = level; });
}

void quell_sense_set_glow_colour(uint32_t entity, float r, float g, float b, bool recurse) {
  // Clamps to 0..1: 1.5 becomes 1, -0.2 becomes 0, and NaN becomes 0 because it fails v > 0. The
  // colour has an effect only while the record's level is 4.
  auto unit = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
  const float c[4] = {unit(r), unit(g), unit(b), 1.0f};
  for_entity(entity, recurse, [&c](QuellySenseColorInfo& info) { std::copy(c, c + 4, info.colour); });
}

void quell_sense_clear(uint32_t entity) {
  recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
  // A partition rather than std::remove_if, which leaves unspecified values in the tail. Here the
  // tail holds exactly the removed pointers, so each can be deleted once.
  auto gone = std::stable_partition(g_glow_infos.begin(), g_glow_infos.end(),
                                    [entity](const QuellySenseColorInfo* r) { return r->entity != entity; });
  for (auto it = gone; it != g_glow_infos.end(); ++it) delete *it;
  g_glow_infos.erase(gone, g_glow_infos.end());
}

void quell_sense_clear_all() {
  // Held across both the deletes and the clear, so a search under the lock does not meet a freed
  // record.
  recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
  for (QuellySenseColorInfo* r : g_glow_infos) delete r;
  g_glow_infos.clear();
}

// Looks at the entity itself, whereas quell_sense_glow judges AI and target by the entity's root.
bool quell_sense_has_glow(uint32_t entity) { return quell_sense_find(entity) != nullptr || core_of(resolve(entity)) != nullptr; }

void quell_sense_glow(float* out, uint32_t entity) {
  entity_base* subject = resolve(entity);
  // A part is judged by its root, so it counts as the target when its root is the target. The
  // record further down is still looked up by the handle passed in.
  if (subject != nullptr)
    if (entity_base* root = subject->get_root(); root != nullptr) subject = root;
  entity_base* hero = game_hero();
  bool has_target = false, is_target = false;
  if (hero != nullptr && interface_table_has(hero, interface_type_player))
    if (auto* pi = static_cast<player_interface*>(entity_get_interface(hero, interface_type_player))) {
      entity_base* target = resolve(pi->get_current_target());
      has_target = target != nullptr;
      is_target = has_target && target == subject;
    }
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool recorded = false;
  {
    // Held over the search and the copy together, so the record cannot be deleted between the two.
    recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
    if (QuellySenseColorInfo* r = quell_sense_find(entity)) {
      recorded = true;
      // Only level 4 shows the stored colour; a record of another level gives black with alpha 1.
      if (r->level == 4)
        std::copy(r->colour, r->colour + 4, c);
      else
        set4(c, 0.0f, 0.0f, 0.0f, 1.0f);
    }
  }
  ai_core* core = core_of(subject);
  // A record of whatever level shuts out the colours below.
  if (!recorded && core != nullptr) {
    const uint32_t hero_team = team_of(hero), team = ai_core_get_team(core);
    static const uint32_t puppet_facing = string_hash("puppet_facing_state").value;
    // The order of the cases matters: this state wins over the teams, and a 20 on either side ends
    // the chain with the colour still all zeros, before the relations are asked for.
    if (core->current_state_name == puppet_facing) {
      set4(c, 0.1f, 1.0f, 0.1f, 1.0f);
    } else if (hero_team == 20 || team == 20) {
    } else if (ai_team_hates(hero_team, team)) {
      vector3d a{0.0f, 0.0f, 0.0f}, b{0.0f, 0.0f, 0.0f};
      if (hero != nullptr) hero->get_abs_position(a);
      subject->get_abs_position(b);
      // A distance equal to the limit still counts as near. A hero exists on this path, since
      // without one hero_team would be 20.
      const bool far = vector3d_distance(a, b) > quell_sense_near_distance;
      if (is_target)
        far ? set4(c, 1.0f, 0.1f, 0.0f, 1.0f) : set4(c, 1.0f, 0.0f, 0.0f, 1.0f);
      else
        far ? set4(c, 0.8f, 0.2f, 0.0f, 1.0f) : set4(c, 1.0f, 0.0f, 0.1f, 1.0f);
    } else if (ai_team_likes(hero_team, team)) {
      // TODO(ui): allies of team 4 glow red (1, 0, 0, 1) while the hero's
      // player interface is in the mode two of its flags signal; which flags
      // those are is not known, so they do not glow.
      if (team != 4) set4(c, 0.1f, 0.1f, 1.0f, 1.0f);
    }
  }
  // Results may exceed 1. A near hostile target goes from (1, 0, 0, 1) to (2, 0, 0, 7). A near
  // hostile that is not the target goes from (1, 0, 0.1, 1) to (0.5, 0, 0.05, 3) while another is
  // targeted, and to (1, 0, 0.1, 5) with no target. All zeros stay zeros.
  if (is_target) {
    for (int i = 0; i < 3; ++i) c[i] *= 2.0f;
    c[3] *= 7.0f;
  } else if (has_target) {
    for (int i = 0; i < 3; ++i) c[i] *= 0.5f;
    c[3] *= 3.0f;
  } else {
    c[3] *= 5.0f;
  }
  std::copy(c, c + 4, out);
}

// Answers true even when nothing gave a colour, in which case rgba is all zeros;
// quell_sense_has_glow is the call that tells whether a record or an AI core exists.
bool quell_sense_highlight_color(uint32_t entity, float* rgba) {
  quell_sense_glow(rgba, entity);
  return true;
}
