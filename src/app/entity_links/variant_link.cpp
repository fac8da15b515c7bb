#include "app/entity_links/variant_link.h"

#include <unordered_map>

#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "interfaces/card_interface.h"
#include "interfaces/variant/variant_interface.h"
#include "interfaces/variant/variant_services.h"
#include "render/render_game_services.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/shaders/kinds/palette_draw.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_context.h"
#include "resources/resource_type_table.h"

namespace {

constexpr uint32_t mesh_resource_type = 17;

// ---- what the variant interface asks when it applies a variant ----

// An actor's part meshes lie in the pack it was loaded from.
// TODO(entity): an actor made on the heap (a clone, a spawned copy) keeps no
// pack slot, so its variants merge nothing; which pack such an actor's part
// meshes come from is not known.
void* variant_mesh_set(entity_base* owner) {
  if (owner == nullptr || !owner->is_actor()) return nullptr;
  return static_cast<actor*>(owner)->pack_slot;
}

// The "MESH" of that name as the actor's own mesh was found: in the pack's
// merged packages, with the pack's fall-backs.
nglMesh* variant_find_mesh(void* mesh_set, uint32_t name_hash) {
  auto* slot = static_cast<resource_pack_slot*>(mesh_set);
  if (slot == nullptr || !slot->is_searchable()) return nullptr;
  resource_context_scope scope(slot);
  void* handle = nullptr;
  resource_renderer_lookup(&handle, name_hash, resource_type_code_word(mesh_resource_type), nullptr);
  return static_cast<nglMesh*>(handle);
}

// The render override: the merged mesh the drawing takes in place of the
// owner's own. Only the drawing reads it: the owner's mesh word stays its
// own for everything else that asks (its pieces, bounds and hit tests).
recursive_lock override_lock = {};
std::unordered_map<const entity_base*, nglMesh*>* overrides = nullptr;

void variant_set_render_override(entity_base* owner, nglMesh* mesh) {
  if (owner == nullptr) return;
  recursive_lock_guard guard(&override_lock);
  if (mesh == nullptr) {
    if (overrides != nullptr) overrides->erase(owner);
    return;
  }
  if (overrides == nullptr) overrides = new std::unordered_map<const entity_base*, nglMesh*>();
  (*overrides)[owner] = mesh;
}

nglMesh* variant_render_override(const entity_base* e) {
  recursive_lock_guard guard(&override_lock);
  if (overrides == nullptr) return nullptr;
  auto found = overrides->find(e);
  return found != overrides->end() ? found->second : nullptr;
}

void forget_render_overrides() {
  recursive_lock_guard guard(&override_lock);
  delete overrides;
  overrides = nullptr;
}

// A merged mesh may go once neither it nor any of its levels of detail was
// drawn in this frame or the one before.
bool variant_render_data_released(const nglMesh* mesh) {
  if (mesh == nullptr) return true;
  if (!nglMeshUnusedSincePreviousFrame(mesh)) return false;
  if (mesh->lods != nullptr)
    for (uint32_t l = 0; l < mesh->lod_count; ++l)
      if (!variant_render_data_released(mesh->lods[l].mesh)) return false;
  return true;
}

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

void variant_draw_answers(render_game_services& draw) {
  draw.variant_value = variant_value;
  draw.card_fields = card_fields;
  draw.card_create_materials = card_create_materials;
  draw.render_override = variant_render_override;
}

void variant_actor_answers(entity_interface_services& actor) {
  actor.simple_variant = simple_variant;
  actor.set_simple_variant = set_simple_variant;
  actor.variant_no_randomise = variant_no_randomise;
  actor.variant_set_random = variant_set_random;
}

void variant_mesh_answers(interfaces_game_services& v) {
  v.mesh_set = variant_mesh_set;
  v.find_mesh = variant_find_mesh;
  v.set_render_override = variant_set_render_override;
  v.render_data_released = variant_render_data_released;
  v.mesh_palette_usable = palette_mesh_drawable;
  v.material_palette_value = palette_material_value;
}

void remove_variant_services() {
  // The world's entities are gone, and with them every draw of a merged mesh.
  variant_release_deferred_all();
  forget_render_overrides();
}

void variant_link_render_frame() {
  card_interface_render_queued();
  variant_release_deferred();
}
