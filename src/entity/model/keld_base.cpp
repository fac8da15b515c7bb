#include "entity/model/keld_base.h"

#include "core/memory/heap.h"
#include "entity/entity_image.h"

keld_base::keld_base() {
  handle = 0;
  handle = entity_handle_alloc(this);
}

keld_base::~keld_base() { tear_down(0); }

void keld_base::unmash(mash_info& info, void* owner, uint32_t section) {
  // Images never carry a valid handle: every load takes a fresh one.
  handle = entity_handle_alloc(this);
}

void keld_base::tear_down(int mode) {
  entity_handle_release(&handle);
  handle = 0;
  // An entity also settles the memory of its image; this object may be
  // freed by it, so nothing may follow.
  if (mode == 1 && is_entity_base()) entity_image_settle(this);
}

void keld_base::release_members() { tear_down(1); }
