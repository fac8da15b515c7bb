#include "entity/entity_image.h"

#include <cstring>

#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/kinds/door.h"
#include "entity/kinds/fakir.h"
#include "entity/kinds/marker.h"
#include "entity/kinds/sign.h"
#include "entity/kinds/vehicle.h"
#include "entity/kinds/water_box.h"
#include "entity/model/entity.h"
#include "entity/events/entity_collision_event.h"
#include "entity/events/event.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_object.h"

entity_base* create_entity_from_image(uint32_t setup_argument, uint8_t* image, uint32_t size, const uint32_t* id,
                                      uint8_t* shared, uint32_t shared_size) {
  if (!image) return nullptr;
  mash_info info(2, image, size, shared == nullptr);
  if (shared) info.set_section(1, shared, shared_size);
  uint8_t* copy = nullptr;
  if (!mash_begin_instance(info, &copy)) {
    debug_printf("entity image at %p: bad header or no memory for a copy\n", static_cast<void*>(image));
    return nullptr;
  }
  // The object lies at the data stream's cursor, past any fill.
  info.skip_padding(0);
  uint8_t* object = info.here(0);
  if (copy && object != copy) {
    // The entity frees its copy by the object's address, so the copy must
    // begin with it; moving the bytes would break their alignment.
    debug_printf("entity image at %p: fill in front of the object, no second instance\n",
                 static_cast<void*>(image));
    mash_aligned_free(copy);
    return nullptr;
  }
  if (id && info.room(0) >= 12) std::memcpy(object + 8, id, sizeof(uint32_t));
  entity_base* e = mash_read_object<entity_base>(info, nullptr, 0);
  if (!e || !info.ok()) {
    debug_printf("entity image at %p: not a readable entity (fault %u)\n", static_cast<void*>(image), info.fault);
    // A walk that started took a handle; nothing else is live yet.
    if (e) {
      entity_handle_release(&e->handle);
      e->handle = 0;
    }
    if (copy)
      mash_aligned_free(copy);
    else if (info.header)
      info.header->in_use = 0;
    return nullptr;
  }
  mash_construct_loaded(e);
  // The memory bits say what this instance did with the bytes, whatever the
  // image held there: a heap copy it owns, the image in place (its header's
  // in-use mark cleared at release), or headerless bytes that are not its own.
  e->flags2 &= ~(entity_base::flags2_image_heap_copy | entity_base::flags2_image_not_owned);
  if (copy)
    e->flags2 |= entity_base::flags2_image_heap_copy;
  else if (!info.header)
    e->flags2 |= entity_base::flags2_image_not_owned;
  // An actor's set-up pass takes the argument; other entities bind their
  // interfaces.
  if (e->is_actor())
    static_cast<actor*>(e)->setup(setup_argument);
  else
    e->bind_interfaces();
  return e;
}

namespace {

template <class X>
void bind_class() {
  // The glue's listing checks are not constant expressions in every build;
  // sizes are asserted beside each class.
  mash_class_bind(X::mash_class_hash, &X::mash_construct_in_place);
}

}  // namespace

void bind_entity_mash_classes() {
  bind_class<keld_base>();
  bind_class<entity_base>();
  bind_class<entity>();
  bind_class<actor>();
  bind_class<conglomerate>();
  bind_class<conglomerate_clone>();
  bind_class<dynamic_conglomerate_clone>();
  bind_class<door>();
  bind_class<sign>();
  bind_class<water_box>();
  bind_class<vehicle>();
  bind_class<marker>();
  bind_class<anchor_marker>();
  bind_class<line_marker_base>();
  bind_class<line_anchor>();
  bind_class<fakir>();
  bind_class<event>();
  bind_class<anim_event>();
  bind_class<indirect_event>();
  bind_class<entity_collision_event>();
}
