#include "app/entity_links/variant_link.h"

#include "anim/mocomp/mocomp_interfaces.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "interfaces/card/card_interface.h"
#include "interfaces/towing/towing_interface.h"
#include "interfaces/variant/variant_interface.h"
#include "render/entity_draw/entity_draw_services.h"

namespace {

bool variant_value(const entity_base* e, uint32_t* value) {
  variant_interface* v = entity_variant_interface(e);
  if (v == nullptr || v->current == nullptr) return false;
  *value = v->texture_choice;
  return true;
}

card_draw_fields* card_fields(entity_base* e) {
  card_interface* c = entity_card_interface(e);
  return c != nullptr ? &c->fields : nullptr;
}

void card_create_materials(entity_base* e, card_draw_fields*) {
  if (card_interface* c = entity_card_interface(e)) c->create_render_data();
}

bool simple_variant(const entity_base* e, uint32_t* first, uint32_t* second) {
  simple_variant_interface* s = entity_simple_variant_interface(e);
  if (s == nullptr) return false;
  *first = static_cast<uint32_t>(s->mode);
  *second = s->word;
  return true;
}

void set_simple_variant(entity_base* e, uint32_t word) {
  if (simple_variant_interface* s = entity_simple_variant_interface(e)) s->word = word;
}

// A variant chosen before the entity came into the world (by population or
// a script) is kept.
bool variant_no_randomise(const entity_base* e) {
  variant_interface* v = entity_variant_interface(e);
  return v == nullptr || v->changed != 0;
}

void variant_set_random(entity_base* e) {
  if (variant_interface* v = entity_variant_interface(e)) v->set_variant(compute_string_hash("__random"));
}

}  // namespace

void install_variant_services() {
  entity_draw_services draw = entity_draw();
  draw.variant_value = variant_value;
  draw.card_fields = card_fields;
  draw.card_create_materials = card_create_materials;
  entity_draw.install(draw);

  actor_interface_services actor = actor_interfaces();
  actor.simple_variant = simple_variant;
  actor.set_simple_variant = set_simple_variant;
  actor.variant_no_randomise = variant_no_randomise;
  actor.variant_set_random = variant_set_random;
  actor_interfaces.install(actor);

  towing_interface_install_mocomp_services();
}

void remove_variant_services() {
  entity_draw_services draw = entity_draw();
  draw.variant_value = entity_draw.defaults().variant_value;
  draw.card_fields = entity_draw.defaults().card_fields;
  draw.card_create_materials = entity_draw.defaults().card_create_materials;
  entity_draw.install(draw);

  actor_interface_services actor = actor_interfaces();
  actor.simple_variant = actor_interfaces.defaults().simple_variant;
  actor.set_simple_variant = actor_interfaces.defaults().set_simple_variant;
  actor.variant_no_randomise = actor_interfaces.defaults().variant_no_randomise;
  actor.variant_set_random = actor_interfaces.defaults().variant_set_random;
  actor_interfaces.install(actor);

  mocomp_interface_services tow = mocomp_interfaces();
  tow.get_tow_link = mocomp_interfaces.defaults().get_tow_link;
  tow.get_tow_attach_point = mocomp_interfaces.defaults().get_tow_attach_point;
  mocomp_interfaces.install(tow);

  // The world's entities are gone, and with them every draw of a merged mesh.
  variant_release_deferred_all();
}

void variant_link_render_frame() {
  card_interface_render_queued();
  variant_release_deferred();
}
