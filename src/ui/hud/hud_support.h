#pragma once
// Small routines the HUD and the front end share with the game: effects at
// points of the screen, the marker colour emphasis, the animated waiting
// text, giving back the hero freezes an owner asked for and dropping an
// owner's watch of an entity event.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"

class entity_base;

// The world point the main scene shows at (x, y) of the 640 x 480 virtual
// screen, depth units along the view.
void ui_screen_to_world(vector3d* out, float x, float y, float depth);
// The named effect at that screen point. With a game camera it is played
// on the camera at the point in the camera's own frame, so it stays where
// it is on the screen as the camera moves; without one, on the world's
// effect owner at the world point (nothing outside a world).
void play_effect_at_screen_point(uint32_t effect_name_hash, float x, float y, float depth);

// Highlighted: the colour x 2 and the fourth value x 7; else dimmed: x 0.5
// and x 3; else only the fourth x 5. Highlighted wins over dimmed.
void emphasis_scale(float out[4], const float in[4], uint8_t highlighted, uint8_t dimmed);

// Empty up to 15 s; then global text 3519 with its "..." as 0 to 3 dots,
// one more each half second past 15 s, modulo 4. A text without "..." is
// shown as it is.
mString waiting_dots_text(float seconds);

// Every freeze the count holds is given back, one set_hero_frozen(false)
// each; the count ends at 0.
void release_hero_freezes(int32_t& freeze_count);


// An owner's watch of an entity's DAMAGED event: whether it is registered
// and the callback id the registry handed out.
struct entity_event_watch {
  uint8_t registered = 0;
  uint32_t callback_id = 0;
};
// The watch is given up: not registered any more and, when the entity is
// given, its callback removed from that entity (the hero's costume swap
// drops the old hero's).
void unregister_entity_event(entity_event_watch& owner, entity_base* entity);

// The clean-up of an owner that keeps an entity by handle in its first
// word (a tracker's ring, a fog column): the entity, when the handle still
// resolves, is destroyed through the world. The handle itself is left as
// it is; the owner is about to go.
void release_held_entity(const entity_handle* holder);
