#pragma once
// The front end's side of the hero's sense mode (UIFrontEnd::EnterSenses
// and ExitSenses): the sense view's HUD flag, the hero's events and the
// sense's sounds.

#include <cstdint>

class entity_base;

// The sense HUD-force flag: set while the sense view is on, for whatever
// asks whether the HUD must show.
extern bool g_ui_senses_hud_force;

// Shows the sense view: the flag is set, the hero (when there is one) hears
// SENSES_ENTERED and, with the sound, "start_quellsense" goes through the
// hero's sound interface, or through the global sound object when he has
// none. The silent form puts the UI root's screen state in the HUD view (4).
void hud_senses_start(entity_base* hero, bool with_sound);
// Hides it again: the flag cleared, SENSES_EXITED and "exit_quellsense" the
// same way; the silent form puts the screen state back to rest (0).
void hud_senses_end(entity_base* hero, bool with_sound);

// ---- the sense view's glow ----
// What scripts set for one entity's glow. Level 4 uses the record's own
// colour; any other level glows black with alpha 1.
class QuellySenseColorInfo {
 public:
  virtual ~QuellySenseColorInfo() = default;
  int32_t level = 0;
  uint32_t entity = 0;
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The distance beyond which a hostile glows in its far colour.
inline constexpr float quell_sense_near_distance = 35.0f;

// The records live under the UI's global lock (UIFrontEnd::
// widget_list_lock), since the entity renderer asks for glow colours from
// the per-frame entity update.
QuellySenseColorInfo* quell_sense_find(uint32_t entity);
// Sets the record's level, or makes a record for an actor. With recurse and
// a conglomerate, the same for each actor member (recursively).
void quell_sense_set_level(uint32_t entity, int32_t level, bool recurse);
// r, g and b clamped to [0, 1], alpha 1; stored like the level (a new
// record keeps level 0).
void quell_sense_set_glow_colour(uint32_t entity, float r, float g, float b, bool recurse);
// Every record of the entity removed and deleted.
void quell_sense_clear(uint32_t entity);
// Every record: the UI root's end.
void quell_sense_clear_all();
// A record, or an actor with AI.
bool quell_sense_has_glow(uint32_t entity);
// The scaled glow colour (r, g, b, a) of an entity: the renderer's
// highlight colour. The answer is the same whether the view is on or not.
void quell_sense_glow(float* rgba, uint32_t entity);
// The entity renderer's question: the glow, always answered.
bool quell_sense_highlight_color(uint32_t entity, float* rgba);
