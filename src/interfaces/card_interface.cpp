/*
 * Keeps the cards' materials and two process-wide collections: a registry that each card joins on
 * start, and a bounded queue of cards waiting to be rendered. Queueing only stores a raw pointer;
 * the render pass later makes missing materials, draws the planes that own their texture, and
 * empties the queue. A card must therefore leave both collections before its memory goes, which
 * the destructor and release_members see to. A recursive lock guards the queue.
 */
#include "interfaces/card_interface.h"

#include <algorithm>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/live_registry.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/mash/mash_inline.h"

namespace {

live_registry<card_interface> registry;

// The pointers are not owned, and the lock covers count and refused as well as the array.
struct card_queue {
  recursive_lock lock;
  card_interface* cards[card_interface::queue_capacity];
  uint32_t count;
  bool refused;  // this frame's overflow has been reported
};
card_queue queue = {};

// Closes the gaps in place and keeps the order of the rest. Nothing stops a card from being queued
// twice, so the loop runs to the end and drops every entry of it.
void queue_forget(card_interface* card) {
  recursive_lock_guard guard(&queue.lock);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < queue.count; ++i)
    if (queue.cards[i] != card) queue.cards[kept++] = queue.cards[i];
  queue.count = kept;
}

// Bits 0x10, 0x20 and 0x40 mark planes 0, 1 and 2 as owning their texture.
bool owns_texture(const card_draw_fields& f, uint32_t k) { return (f.flags & (16u << k)) != 0; }

}  // namespace

card_interface::card_interface() : fields{}, start_words{} {
  fields.size[0] = fields.size[1] = fields.size[2] = 1.0f;
  fields.image_names = new mString[3];
  start();
}

card_interface::~card_interface() {
  release_cards();
  queue_forget(this);
  registry.remove(this);
  // Names that came with loaded data lie inside that data, so delete[] may run only on the array
  // made by the constructor.
  if (constructed != 0) delete[] fields.image_names;
  fields.image_names = nullptr;
}

void card_interface::start() {
  fields.flags &= ~1u;
  registry.add(this);
  start_words[0] = start_words[1] = start_words[2] = 0;
}

void card_interface::post_unmash() {
  entity_interface::post_unmash();
  owner = nullptr;
  // release_cards deletes whatever is not null, so this must come before anything that can reach
  // it.
  for (pcuv_material*& p : fields.planes) p = nullptr;  // stale words of the image
  start();
}

void card_interface::release_members() {
  release_cards();
  queue_forget(this);
  registry.remove(this);
  owner = nullptr;
}

void card_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  fields.image_names = mash_inline_records_unmash<mString>(3, info, owner_object, section);
}

const matrix4x4* card_interface::get_owner_po() const { return owner != nullptr ? owner->world_po : nullptr; }

// One plane is enough for true; create_render_data fills all three together.
bool card_interface::has_render_data() const {
  return fields.planes[0] != nullptr || fields.planes[1] != nullptr || fields.planes[2] != nullptr;
}

void card_interface::release_cards() {
  for (uint32_t k = 0; k < 3; ++k) {
    pcuv_material* m = fields.planes[k];
    if (m == nullptr) continue;
    // TODO(render): the format of a plane's render-target texture is not
    // known, so a plane rendered from the model gets none (create_render_data
    // makes a plain material) and none is released here; a loaded image is
    // the pack's.
    if (owns_texture(fields, k)) m->render_target = nullptr;
    delete m;
    fields.planes[k] = nullptr;
  }
}

void card_interface::create_render_data() {
  release_cards();
  for (uint32_t k = 0; k < 3; ++k) {
    auto* m = new pcuv_material;
    pcuv_material_init(m);
    // A plane that owns its texture, or has no image name, keeps the material as
    // pcuv_material_init left it.
    if (!owns_texture(fields, k) && fields.image_names != nullptr && fields.image_names[k].c_str()[0] != '\0')
      m->texture = nglGetTexture(string_hash(fields.image_names[k].c_str()).value);
    fields.planes[k] = m;
  }
}

card_interface* entity_card_interface(const entity_base* e) {
  if (!interface_table_has(e, interface_type_card)) return nullptr;
  return static_cast<card_interface*>(entity_get_interface(e, interface_type_card));
}

card_interface* create_card_interface_on_demand(entity_base* e) {
  return static_cast<card_interface*>(
      interface_table_get_or_create(e, interface_type_card, []() -> generic_interface* { return new card_interface(); }));
}

bool card_interface_queue(card_interface* card) {
  if (card == nullptr) return false;
  recursive_lock_guard guard(&queue.lock);
  if (queue.count >= card_interface::queue_capacity) {
    // The flag holds back further lines until the render pass clears it, so a frame with five
    // cards too many prints once.
    if (!queue.refused)
      debug_printf("card_interface: more than %u cards queued this frame; the rest wait for a later frame\n",
                   card_interface::queue_capacity);
    queue.refused = true;
    return false;
  }
  queue.cards[queue.count++] = card;
  return true;
}

void card_interface_render_queued() {
  recursive_lock_guard guard(&queue.lock);
  for (uint32_t i = 0; i < queue.count; ++i) {
    card_interface* card = queue.cards[i];
    entity_base* owner = card->get_owner_entity();
    if (!card->has_render_data()) card->create_render_data();
    // Tested after the materials are made, so a card without an owner still gets its render data
    // and only the drawing is skipped.
    if (owner == nullptr) continue;
    for (uint32_t k = 0; k < 3; ++k)
      if (owns_texture(card->fields, k) && card->fields.planes[k] != nullptr)
        card_interface_render_entity(owner, card->fields.planes[k], k, card->fields.widths[k],
                                     card->fields.heights[k]);
  }
  queue.count = 0;
  queue.refused = false;
}

uint32_t card_interface_queued_count() {
  recursive_lock_guard guard(&queue.lock);
  return queue.count;
}

uint32_t card_interface_registry_count() { return registry.count(); }
