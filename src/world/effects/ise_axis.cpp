#include "world/effects/ise_axis.h"

#include <cstring>

namespace Ise {

ClampedAxis::ClampedAxis(uint32_t axis_name, float range_start, float range_end) {
  name = axis_name;
  value = 0.0f;
  SetRange(range_start, range_end);
}

void ClampedAxis::SetRange(float range_start, float range_end) {
  start = range_start;
  end = range_end;
  length = static_cast<float>(static_cast<double>(range_end) - range_start);
  inverse_length = static_cast<float>(1.0 / static_cast<double>(length));
}

float ClampedAxis::ToLocal(float t) const {
  // A range of no length has an infinite inverse; its value stays 0 rather
  // than becoming infinite or NaN in every curve that reads it.
  if (length == 0.0f) return 0.0f;
  return static_cast<float>((static_cast<double>(t) - start) * inverse_length);
}

float ClampedAxis::ToOuter(float u) const {
  return static_cast<float>(static_cast<double>(length) * u + start);
}

InfiniteAxis::InfiniteAxis(uint32_t axis_name) {
  name = axis_name;
  value = 0.0f;
}

void NamedCollection::init() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void NamedCollection::unmash(mash_info& info, void* owner, uint32_t section) {
  objects.unmash_count(info, owner, section);
  objects.unmash(info, owner, section);
  const uint32_t stored = info.read_prefix();
  index.count = 0;
  index.root = nullptr;
  for (uint32_t i = 0; i < stored && info.ok(); ++i) {
    auto* node = reinterpret_cast<mash_avl_node*>(info.take(section, 4, sizeof(mash_avl_node)));
    if (node == nullptr) return;
    if (!info.read_presence()) {
      info.fail(mash_fault_bad_marker);
      return;
    }
    auto* entry = reinterpret_cast<mash_avl_entry*>(info.take(section, 4, sizeof(mash_avl_entry)));
    if (entry == nullptr) return;
    // The stored object word is meaningless here: the entry names one of the
    // collection's own objects.
    entry->object = nullptr;
    for (mash_virtual_base* object : objects)
      if (object != nullptr && object->is_a(Axis::mash_class_hash) &&
          static_cast<Axis*>(object)->name == entry->key) {
        entry->object = object;
        break;
      }
    node->entry = entry;
    index.insert(node);
  }
  index.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                                reinterpret_cast<uintptr_t>(&index));
}

void NamedCollection::release() {
  index.dismantle();
  index.in_place_extent = 0;
  // The objects are not the collection's: only its slot array goes.
  objects.owns_elements = 0;
  objects.clear();
}

void RegisterAxis(NamedCollection& collection, Axis* axis) {
  if (axis == nullptr) return;
  collection.objects.push_back(axis);
  // A name already present keeps its first axis; the vector keeps both.
  collection.index.insert_new(axis->name, axis);
}

Axis* FindAxis(const NamedCollection& collection, uint32_t name) {
  return static_cast<Axis*>(collection.index.find(name));
}

}  // namespace Ise
