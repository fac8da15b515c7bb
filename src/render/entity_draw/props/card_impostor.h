#pragma once
// Card impostors: a conglomerate with a card interface is drawn as up to
// three textured planes crossing at its centre, aligned with its axes. A
// plane's texture is a loaded image or is rendered once from the
// conglomerate's own mesh through an orthographic view along an axis.
//
// The card interface keeps these fields; the drawing reads them through
// render_game().card_fields.

#include <cstdint>

class conglomerate;
class entity_base;
class mString;
struct pcuv_material;

struct card_draw_fields {
  uint32_t flags;  // bit 0 enabled; bits 1-3 plane drawn; bits 4-6 plane rendered from the model
  float size[3];
  float offset[3];
  pcuv_material* planes[3];
  uint32_t widths[3];
  uint32_t heights[3];
  mString* image_names;  // three
};

inline constexpr uint32_t card_pending_capacity = 256;

// True when the card was drawn (the conglomerate then draws nothing else).
bool card_interface_draw(conglomerate* owner, card_draw_fields* card, float fade);
// Renders one plane texture from the owner's mesh.
void card_interface_render_entity(entity_base* owner, pcuv_material* material, uint32_t plane, uint32_t width,
                                  uint32_t height);

// The cards waiting for their textures this frame.
uint32_t card_pending_count();
// The texture pass: each waiting card's materials are made and its planes
// rendered from the model are drawn into their textures; the queue empties.
void card_texture_pass();
// Empties the queue (tests, session end).
void card_pending_clear();
