// card_interface (interface type 15): up to three textured cards (flat
// quads) that stand for an entity when it is drawn as a card impostor. The
// drawing reads the leading fields (card_draw_fields); every live card
// interface stands in one process-wide registry, and cards that need their
// textures wait in a queue of at most 377 that the renderer's frame empties.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "interfaces/base/entity_interface.h"
#include "render/entity_draw/props/card_impostor.h"

class mString;

class card_interface : public entity_interface {
  MASH_CLASS_GLUE(card_interface, "card_interface", entity_interface)

 public:

  static constexpr uint32_t queue_capacity = 377;

  // Set up (scale 1, no offset, empty names, no texture sizes), then started.
  card_interface();
  explicit card_interface(mash_in_place_t t) : entity_interface(t) {}
  // Out of the registry and the queue; the cards freed, and the names when
  // this interface made them.
  ~card_interface() override;

  const char* get_name() const override { return "card"; }
  uint32_t get_type_id() const override { return interface_type_card; }
  // Loaded in place: no owner, then started.
  void post_unmash() override;
  // The three cards' render data freed (each owned texture released).
  void release_members() override;
  // The names: three 12-byte strings in the loaded data.
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;

  entity_base* get_owner_entity() const { return owner; }
  // The owner's world transform (null without an owner or one).
  const matrix4x4* get_owner_po() const;

  // Releases each card's render data and makes all three again: a render
  // target of the card's size for a card rendered from the model, else a
  // material of its image.
  void create_render_data();
  bool has_render_data() const;
  void release_cards();

  card_draw_fields fields;  // flags, scale, offset, cards, texture sizes, names
  uint32_t start_words[3];  // cleared on every start

 private:
  void start();
};
static_assert(offsetof(card_interface, fields) == 12);
static_assert(sizeof(card_interface) == 92);

card_interface* entity_card_interface(const entity_base* e);
// The entity's card interface, made (empty: no cards, no names) when it has
// none; null for a null entity.
card_interface* create_card_interface_on_demand(entity_base* e);

// Appends the card interface to this frame's queue of cards to render; past
// 377 the frame's further cards are refused (one debug line per frame).
// False when refused.
bool card_interface_queue(card_interface* card);
// Once per rendered frame: each queued card gets its render data when it has
// none, and each card that owns its texture renders it again from the owner;
// then the queue empties.
void card_interface_render_queued();
uint32_t card_interface_queued_count();

uint32_t card_interface_registry_count();
