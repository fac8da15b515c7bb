/*
 * Chooses the object to offer for manipulation and keeps its pick-up glyph on screen in step with
 * the game. The chooser builds a search frame, asks the search service about two lists and keeps
 * the better hit; the sets' own search is the default answer to that service. The prompt update
 * first decides whether a glyph should exist, then projects a point on the owner to the screen and
 * places the glyph there. Between calls the state is the glyph id in the prompt object, where a
 * negative id means no glyph.
 */
#include "interfaces/manip/manip_search.h"

#include <cfloat>

#include "core/strings/string_hash.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "render/entity_draw/camera_render_globals.h"
#include "entity/model/services/game_state.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/player/player_interface.h"

// The search over one set: the best object of the set by the combat code's
// evaluation, from the frame's position along its forward axis.
// TODO(hero): the filter is not read: every caller hands in none, and the
// default filter the search would take instead is not described.
bool manip_sets_search(uint32_t list, entity_base* searcher, const manip_search_frame& frame, float distance, float range,
                       float min_height, float max_height, float cone_1, float cone_2, uint32_t flag_word,
                       const void*, target_hit_info* out) {
  // The number is cast to a set id below, so one out of range is turned away first.
  if (list >= manip_set_count) return false;
  // The args carry a pointer to this record, so the evaluation writes its result here. It reaches
  // the caller's output only on success.
  target_hit_info hit{0, -1.0f, -10000.0f, 0};
  target_list_search_args args{distance, range, min_height, max_height, cone_1, cone_2, flag_word, nullptr, &hit,
                               &frame.position, &frame.forward, nullptr, nullptr, 20.0f};
  manip_obj_interface* best = manip_set_find_best(static_cast<manip_set_id>(list), searcher, args);
  if (best == nullptr || best->get_owner() == nullptr) return false;
  // A best object whose handle was not filled in still yields a usable hit, named by its owner.
  if (hit.handle == 0) hit.handle = best->get_owner()->handle;
  if (out != nullptr) *out = hit;
  return true;
}

// The default of the hero's grab test: his own interface's state query.
uint32_t manip_hero_state_query() {
  // No hero, no player interface and a null lookup all give 0. The prompt asks for exactly 1, so
  // each of them means no.
  entity_base* hero = game_hero();
  if (hero == nullptr || !interface_table_has(hero, interface_type_player)) return 0u;
  auto* player = static_cast<const player_interface*>(entity_get_interface(hero, interface_type_player));
  return player != nullptr ? player->state_query() : 0u;
}

// The sets' own search answers; it reads no filter, so none is handed in.
const service_default_declared manip_search_declared{interfaces_game, "search", "the sets' own search"};
const service_default_declared manip_filter_declared{interfaces_game, "default_filter", "the sets' search reads no filter"};
// The object's carrier record is the carry module that holds it; what its
// availability test asks of that module is not known, so the default
// answers no and the prompt stays hidden.
const service_default_declared manip_can_be_taken_declared{
    interfaces_game, "can_be_taken", "what the carrier record's availability test asks is not known"};
// The default asks the hero's own interface.
const service_default_declared manip_hero_may_grab_declared{
    interfaces_game, "hero_may_grab", "the hero's interface's own state query"};

namespace {

constexpr uint32_t search_flag_word = 0x20C0;
constexpr uint32_t ai_flag_no_prompt = 0x20000;
constexpr uint32_t flag_offered = 1u << 10;
constexpr uint32_t flag_forced_held = 1u << 11;

void remove_glyph(manip_prompt_object* o) {
  // Makes a repeated call harmless, so the prompt's branches can call this without checking for a
  // glyph.
  if (o->glyph < 0) return;
  interfaces_ui().remove_game_button(o->glyph);
  o->glyph = -1;
}

// Call this only while no glyph is held, because the stored id is overwritten. The request may be
// refused with a negative id, and then there is nothing to set up.
void show_glyph(manip_prompt_object* o) {
  o->glyph = interfaces_ui().show_timed_glyph(manip_glyph_pick_up, -1.0f);
  if (o->glyph < 0) return;
  interfaces_ui().set_game_button_alpha(o->glyph, 1.0f);
  interfaces_ui().set_game_button_scale(o->glyph, 1.0f);
}

// A conglomerate with the named head member is marked 0.5 above that member. Without the member,
// or when its position cannot be had, the owner's own position is used, so the owner must have a
// world position.
vector3d anchor_of(entity_base* owner) {
  if (conglomerate* c = as_conglomerate(owner)) {
    static const uint32_t head = string_hash("BIP01 HEAD").value;
    vector3d p;
    int16_t index = c->find_member_index(head);
    if (index >= 0 && c->get_member_abs_position(index, p)) return vector3d(p.x, p.y + 0.5f, p.z);
  }
  return po_position(*owner->world_po);
}

}  // namespace

uint32_t manip_find_best(entity_base* searcher, const vector3d& position, const vector3d& direction, float distance,
                         float range, float min_height, float max_height, float cone_1, float cone_2,
                         const void* filter, target_hit_info* out) {
  manip_search_frame frame;
  frame.forward = direction;
  frame.side = v3_cross(direction, vector3d(0, 1, 0));
  // A direction close to vertical is nearly parallel to the up vector and leaves a cross product
  // near zero. Below a length of 0.1 (0.01 squared) the x axis stands in, so the side is never
  // degenerate.
  if (frame.side.length_squared() < 0.01f) frame.side = vector3d(1, 0, 0);
  frame.position = position;
  if (filter == nullptr) filter = interfaces_game().default_filter();
  target_hit_info first{}, second{};
  // A search that reports success with handle 0 counts as having found nothing.
  bool has_first = interfaces_game().search(manip_list_first, searcher, frame, distance, range, min_height, max_height, cone_1,
                                  cone_2, search_flag_word, filter, &first) &&
                   first.handle != 0;
  bool has_second = interfaces_game().search(manip_list_prompted, searcher, frame, distance, range, min_height, max_height,
                                   cone_1, cone_2, search_flag_word, filter, &second) &&
                    second.handle != 0;
  const target_hit_info* best = nullptr;
  // The first list wins only with a strictly greater value: 0.8 against 0.5 picks it, while 0.5
  // against 0.5 goes to the prompted list.
  if (!has_second)
    best = has_first ? &first : nullptr;
  else if (has_first && first.value > second.value)
    best = &first;
  else
    best = &second;
  if (best == nullptr) return 0;
  if (out != nullptr) *out = *best;
  return best->handle;
}

void manip_update_prompt(manip_prompt_object* o, float) {
  if (o->owner == nullptr || o->owner->world_po == nullptr) return;
  entity_base* hero = game_hero();
  // A hero without a world position is treated as no hero, which guards the position reads below.
  if (hero != nullptr && hero->world_po == nullptr) hero = nullptr;
  vector3d position = po_position(*o->owner->world_po);
  if (o->holder == nullptr) {
    // Distances stay squared: 225 is 15 units and 6.25 is 2.5 units. Without a hero FLT_MAX fails
    // every nearness test, so no new glyph appears and an existing one is removed.
    float d2 = hero != nullptr ? v3_sub(po_position(*hero->world_po), position).length_squared() : FLT_MAX;
    if (hero != nullptr && interfaces_game().line_blocked(position, po_position(*hero->world_po))) {
      remove_glyph(o);
    } else if (!interfaces_game().can_be_taken(o)) {
      remove_glyph(o);
    } else if (!(o->flags & flag_offered) || (d2 > 225.0f && o->glyph >= 0)) {
      remove_glyph(o);
    } else if (o->glyph < 0 && o->list != manip_list_prompted) {
      // True when the owner's AI flag is not set; a set flag suppresses the prompt.
      bool quiet_ai = !interfaces_ai().ai_core_flag_set(o->owner, ai_flag_no_prompt);
      // Within 2.5 units a living owner is enough. From there to 15 units the hero must also be
      // able to grab: at 10 units the squared distance is 100, so his state query decides.
      if (quiet_ai && o->owner->is_alive() &&
          (d2 <= 6.25f || (d2 <= 225.0f && interfaces_game().hero_may_grab() == 1)))
        show_glyph(o);
    }
  } else if (!interfaces_game().can_be_taken(o)) {
    remove_glyph(o);
  } else if ((o->flags & flag_forced_held) && o->glyph < 0) {
    show_glyph(o);
  } else if (!(o->flags & flag_forced_held) && o->glyph >= 0) {
    remove_glyph(o);
  }

  if (o->glyph < 0) return;
  // The UI can drop a glyph by itself, which leaves a stale id here, so a new one is requested
  // before anything is placed.
  if (!interfaces_ui().is_game_button_shown(o->glyph)) o->glyph = interfaces_ui().show_timed_glyph(manip_glyph_pick_up, -1.0f);
  if (o->glyph < 0) return;
  vector3d a = anchor_of(o->owner);
  const camera_view_matrices& cam = camera_view();
  float v[4] = {a.x, a.y, a.z, 1.0f};
  float e[4], p[4];
  // The point is a row vector with w = 1, so row 3 of the view matrix adds the translation.
  for (int c = 0; c < 4; ++c) e[c] = v[0] * cam.view.m[0][c] + v[1] * cam.view.m[1][c] + v[2] * cam.view.m[2][c] + v[3] * cam.view.m[3][c];
  for (int c = 0; c < 4; ++c)
    p[c] = e[0] * cam.projection.m[0][c] + e[1] * cam.projection.m[1][c] + e[2] * cam.projection.m[2][c] +
           e[3] * cam.projection.m[3][c];
  // Perspective divide: x = 2 and y = 1 with w = 4 land at (0.5, 0.25). With w = 0 the glyph keeps
  // its last position.
  if (p[3] != 0.0f) interfaces_ui().set_game_button_pos(o->glyph, p[0] / p[3], p[1] / p[3]);
  bool culled = o->owner->is_entity() && static_cast<entity*>(o->owner)->is_culled();
  // Alpha 0 hides the glyph but keeps its id, so a culled owner that comes back into view needs no
  // new request.
  interfaces_ui().set_game_button_alpha(o->glyph, (!(o->flags & flag_offered) || culled) ? 0.0f : 1.0f);
}
