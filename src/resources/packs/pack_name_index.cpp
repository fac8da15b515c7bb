/*
 * Hashes a directory's entries into a linearly probed table and looks them up there; build and
 * find must start and step alike, or stored entries become unreachable.
 */
#include "resources/packs/pack_name_index.h"

#include "resources/packs/pack_format.h"

void pack_name_index::build(const pack_directory* d) {
  clear();
  if (d == nullptr) return;
  uint32_t entries = 0;
  for (uint32_t t = 0; t < resource_type_count; ++t) entries += d->count[t];
  // Keeps at least half the slots empty so that every probe ends: 341 entries need 682 slots and
  // get 1024, none still get 16.
  uint32_t size = 16;
  while (size < entries * 2) size <<= 1;
  slots_.assign(size, nullptr);
  mask_ = size - 1;
  for (uint32_t t = 0; t < resource_type_count; ++t) {
    for (uint32_t i = d->first_index[t]; i < d->first_index[t] + d->count[t]; ++i) {
      resource_entry* e = d->entries.data[i];
      uint32_t at = hash(t, e->name) & mask_;
      bool present = false;
      while (slots_[at] != nullptr) {
        if (slots_[at]->name == e->name && slots_[at]->type == t) {
          present = true;
          break;
        }
        at = (at + 1) & mask_;
      }
      if (!present) slots_[at] = e;
    }
  }
  // Set last, so an allocation that throws leaves lookups on the binary search.
  indexed_ = d;
}

void pack_name_index::clear() {
  indexed_ = nullptr;
  mask_ = 0;
  slots_.clear();
  slots_.shrink_to_fit();
}

resource_entry* pack_name_index::find(uint32_t type, uint32_t name) const {
  if (slots_.empty()) return nullptr;
  for (uint32_t at = hash(type, name) & mask_;; at = (at + 1) & mask_) {
    resource_entry* e = slots_[at];
    // An empty slot proves absence, since entries are never removed singly.
    if (e == nullptr || (e->name == name && e->type == type)) return e;
  }
}
